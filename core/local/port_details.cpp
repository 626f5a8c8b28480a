// SPDX-License-Identifier: Apache-2.0
#include "core/local/port_details.h"

#include "core/local/ports.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace radioset {

namespace {

// canonicalFilePath() is empty for a path that does not exist, a dangling link included, so such a
// path is kept as given rather than lost.
QString Resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// "COMn" for an entry named exactly so, whatever its letter case; empty
// otherwise ("COM7.bak", "ttyUSB0").
QString EntryName(const QFileInfo& entry)
{
    const QString file = entry.fileName();
    const int n = PortNo(file);
    return n > 0 && PortName(n).compare(file, Qt::CaseInsensitive) == 0 ? PortName(n) : QString();
}

// Follows a link that leads nowhere to the first path that is missing.
QString WhereItLeads(const QFileInfo& link)
{
    // symLinkTarget() gives an absolute path, so the comparison below can tell a link that fails
    // at once from a chain. For example, COM5 pointing at a missing /dev/pts/99 gives "link to
    // /dev/pts/99, which does not exist".
    const QString target = link.symLinkTarget();
    QFileInfo next(target);
    // The cap of 40 hops ends a cycle of links, which would otherwise loop for ever.
    for (int hops = 0; next.isSymLink(); ++hops) {
        if (hops == 40)
            return QStringLiteral("link to %1, which goes round in a loop").arg(target);
        next = QFileInfo(next.symLinkTarget());
    }
    if (next.absoluteFilePath() == target)
        return QStringLiteral("link to %1, which does not exist").arg(target);
    return QStringLiteral("link to %1, which leads to %2, which does not exist").arg(target, next.absoluteFilePath());
}

// Entries without a COM number get INT_MAX so that they sort after every numbered port.
int SortKey(const PortDetails& d)
{
    const int n = PortNo(d.name);
    return n > 0 ? n : INT_MAX;
}

} // namespace

PortSurvey PortSurvey::Take(const QString& byIdFolder)
{
    PortSurvey survey;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        Adapter a{info.portName(), info.systemLocation(), Resolved(info.systemLocation()), info.description(), {},
                  info.serialNumber()};
        // Each id is written as four lower-case hex digits: vendor 0x403 and product 0x6001 give
        // "0403:6001".
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            a.vendorProduct = QStringLiteral("%1:%2")
                                  .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                                  .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        survey.adapters_ << a;
    }
    const QDir links(byIdFolder);
    // Only links whose target resolves are kept, stored by canonical path so describe() can match
    // them against Adapter::device.
    for (const QFileInfo& link : links.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString device = link.canonicalFilePath();
        if (link.isSymLink() && !device.isEmpty())
            survey.byId_.append({device, link.absoluteFilePath()});
    }
    return survey;
}

// The checks run in order: missing, folder, port file, then device. The name is read before the
// existence check, so a dangling COMn link still reports its name.
PortDetails PortSurvey::describe(const QString& path) const
{
    PortDetails d;
    const QFileInfo entry(path);
    // A device node is neither; only a link or a port file carries a name
    // of its own.
    if (entry.isSymLink() || entry.isFile())
        d.name = EntryName(entry);
    if (!entry.exists()) {
        d.device = entry.absoluteFilePath();
        d.problem = entry.isSymLink() ? WhereItLeads(entry) : QStringLiteral("%1 does not exist").arg(d.device);
        return d;
    }
    if (entry.isDir()) {
        d.device = entry.absoluteFilePath();
        d.problem = QStringLiteral("%1 is a folder, not a device").arg(d.device);
        return d;
    }
    // A port file is checked before resolving, so its device stays the file's own path.
    if (const QString address = PortFileAddress(path); !address.isEmpty()) {
        d.device = entry.absoluteFilePath();
        d.address = address;
        return d;
    }
    d.device = Resolved(path);
    const QFileInfo device(d.device);
    // Only a node directly in /dev is named from its kernel name. For example, /dev/ttyUSB3 gives
    // 101 + 3 = COM104.
    if (d.name.isEmpty() && device.path() == QLatin1String("/dev"))
        if (const int n = ComNumberOfDevice(device.fileName()); n > 0)
            d.name = PortName(n);
    // The first adapter whose resolved device matches supplies the description and USB ids.
    for (const Adapter& a : adapters_) {
        if (a.device == d.device) {
            d.description = a.description;
            d.vendorProduct = a.vendorProduct;
            d.serialNumber = a.serialNumber;
            break;
        }
    }
    for (const auto& [target, link] : byId_) {
        if (target == d.device) {
            d.byId = link;
            break;
        }
    }
    return d;
}

QString SerialByIdFolder()
{
    return QStringLiteral("/dev/serial/by-id");
}

PortDetails DescribeDevice(const QString& path, const QString& byIdFolder)
{
    return PortSurvey::Take(byIdFolder).describe(path);
}

// There are three passes: the ports SystemPorts lists, then adapters whose number a link has
// taken, then link-folder entries SystemPorts dropped; the sort runs last.
QList<PortDetails> DescribePorts(const QString& linkFolder, const QString& byIdFolder)
{
    const PortSurvey survey = PortSurvey::Take(byIdFolder);
    QList<PortDetails> ports;
    std::map<int, QString> listed; // number -> the entry or device listed for it
    QSet<QString> listedPaths;
    for (const SystemPort& p : SystemPorts(linkFolder)) {
        PortDetails d = survey.describe(p.device);
        d.name = p.name;
        ports << d;
        // The resolved device is kept per number so the adapter pass can tell a link to that same
        // adapter from one that hides it.
        listed[PortNo(p.name)] = d.device;
        listedPaths << QFileInfo(p.device).absoluteFilePath();
    }

    // A link named after a kernel device's number hides that device; one
    // the system has no number for is still a port a device path reaches.
    for (const PortSurvey::Adapter& a : survey.adapters()) {
        const int n = ComNumberOfDevice(a.kernelName);
        // count() is checked first so operator[] never inserts. For example, with COM101 linked to
        // /dev/pts/4 while ttyUSB0 exists, n is 101 and the devices differ, so ttyUSB0 is reported
        // with a problem.
        if (n > 0 && (!listed.count(n) || listed[n] == a.device))
            continue;
        PortDetails d = survey.describe(a.location);
        if (n > 0) {
            d.name = PortName(n);
            d.problem = QStringLiteral("its number is taken by the link %1; reach it as %2")
                            .arg(PortEntryPath(linkFolder, n), d.device);
        } else {
            // describe() may have named it from its location; an unnumbered adapter stays nameless
            // so it sorts last.
            d.name.clear();
        }
        ports << d;
    }

    const QDir links(linkFolder);
    for (const QFileInfo& entry :
         links.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = EntryName(entry);
        // Entries SystemPorts already listed are skipped by absolute path. What remains includes
        // folders, entries whose target is missing, and a second entry for one number: with "COM7"
        // and "com7" both present, SystemPorts keeps only one.
        if (name.isEmpty() || listedPaths.contains(entry.absoluteFilePath()))
            continue;
        PortDetails d = survey.describe(entry.absoluteFilePath());
        d.name = name;
        if (d.problem.isEmpty())
            d.problem = QStringLiteral("another entry of %1 stands for %2").arg(links.absolutePath(), name);
        ports << d;
    }

    // Ports are ordered by COM number, then usable before problematic, then unnumbered ones by
    // device path. stable_sort keeps the pass order among numbered ties.
    std::stable_sort(ports.begin(), ports.end(), [](const PortDetails& a, const PortDetails& b) {
        const int ka = SortKey(a);
        const int kb = SortKey(b);
        if (ka != kb)
            return ka < kb;
        if (a.problem.isEmpty() != b.problem.isEmpty())
            return a.problem.isEmpty();
        return ka == INT_MAX && a.device < b.device;
    });
    return ports;
}

QJsonObject PortDetailsJson(const PortDetails& port)
{
    // Empty fields become JSON null rather than "".
    const auto value = [](const QString& text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    return {
        {QStringLiteral("name"), value(port.name)},
        {QStringLiteral("device"), value(port.device)},
        {QStringLiteral("address"), value(port.address)},
        {QStringLiteral("description"), value(port.description)},
        {QStringLiteral("vendor_product"), value(port.vendorProduct)},
        {QStringLiteral("serial_number"), value(port.serialNumber)},
        {QStringLiteral("by_id"), value(port.byId)},
        {QStringLiteral("problem"), value(port.problem)},
    };
}

} // namespace radioset
