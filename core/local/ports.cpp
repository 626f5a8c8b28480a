// SPDX-License-Identifier: Apache-2.0
#include "core/local/ports.h"

#include "core/base/exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <utility>

namespace radioset {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "ttyUSB12" -> 12 when the prefix matches and the rest is all digits.
int kernelIndex(QStringView name, QStringView prefix)
{
    if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() - prefix.size() > 4)
        return -1;
    int index = 0;
    for (QChar c : name.mid(prefix.size())) {
        if (!isDigit(c))
            return -1;
        index = index * 10 + (c.unicode() - u'0');
    }
    return index;
}

} // namespace

// Kernel name prefix and the COM number of its device 0; 100 devices each.
constexpr std::pair<QStringView, int> kBands[] = {
    {u"ttyUSB", 101},
    {u"ttyACM", 201},
    {u"ttyS", 1},
};

int ComNumberOfDevice(QStringView kernelName)
{
    for (const auto& [prefix, first] : kBands) {
        const int index = kernelIndex(kernelName, prefix);
        if (index >= 0 && index < 100)
            return first + index;
    }
    return 0;
}

QString DefaultPortLinkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/radioset/ports");
}

QString PortEntryPath(const QString& linkFolder, int portNo)
{
    return QDir(linkFolder).filePath(PortName(portNo));
}

QList<SystemPort> SystemPorts(const QString& linkFolder)
{
    std::map<int, QString> byNumber;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const int n = ComNumberOfDevice(info.portName());
        if (n > 0)
            byNumber[n] = info.systemLocation();
    }
    const QDir links(linkFolder);
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const int n = PortNo(link.fileName());
        // Only exact names ("COM7", not "COM7.bak") and links whose target is there.
        if (n > 0 && PortName(n).compare(link.fileName(), Qt::CaseInsensitive) == 0 && link.exists())
            byNumber[n] = link.absoluteFilePath();
    }
    QList<SystemPort> ports;
    for (const auto& [n, device] : byNumber)
        ports.append({PortName(n), device});
    return ports;
}

QString PortDevice(int portNo, const QString& linkFolder)
{
    // Straight from the number, without enumerating every port: this runs
    // at each open, and the detection sweep opens twice a second.
    if (portNo < 1)
        return {};
    const QFileInfo link(PortEntryPath(linkFolder, portNo));
    if (link.exists())
        return link.absoluteFilePath();
    for (const auto& [prefix, first] : kBands) {
        if (portNo >= first && portNo < first + 100) {
            const QString device = QStringLiteral("/dev/") + prefix.toString() + QString::number(portNo - first);
            return QFileInfo::exists(device) ? device : QString();
        }
    }
    return {};
}

QString PortFileAddress(const QString& entry)
{
    // A regular file, never a device or a link to one: reading a tty would
    // take bytes meant for the program that opens it.
    const QFileInfo info(entry);
    if (info.isSymLink() || !info.isFile())
        return {};
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An address is one short line; a stray big file is not read whole.
    const QByteArray line = file.readLine(1024);
    const QString address = QString::fromUtf8(line).trimmed();
    return address.isEmpty() ? QCoreApplication::translate("SerialPort", "(empty file %1)").arg(entry) : address;
}

namespace {

// A link an earlier publication left behind (its program gone without
// withdrawing it) is replaced. A port file stays: the user may have written
// it by hand, and publishing fails instead.
QString preparedEntry(const QString& linkFolder, int portNo)
{
    QDir().mkpath(linkFolder);
    QString path = PortEntryPath(linkFolder, portNo);
    if (QFileInfo(path).isSymLink())
        QFile::remove(path);
    return path;
}

} // namespace

PublishedPort PublishedPort::Link(const QString& linkFolder, int portNo, const QString& device)
{
    const QString path = preparedEntry(linkFolder, portNo);
    if (!QFile::link(device, path))
        throw Exception(QStringLiteral("cannot create the port link %1").arg(path));
    return {path, QFileInfo(path).symLinkTarget(), QString()};
}

PublishedPort PublishedPort::Address(const QString& linkFolder, int portNo, const QString& address)
{
    const QString path = preparedEntry(linkFolder, portNo);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Exception(QStringLiteral("cannot create the port file %1").arg(path));
    if (file.write(address.toUtf8() + '\n') < 0 || !file.flush()) {
        file.remove();
        throw Exception(QStringLiteral("cannot write the port file %1").arg(path));
    }
    return {path, QString(), PortFileAddress(path)};
}

PublishedPort::PublishedPort(PublishedPort&& other) noexcept
    : path_(std::exchange(other.path_, QString())), device_(std::move(other.device_)),
      address_(std::move(other.address_))
{
}

PublishedPort& PublishedPort::operator=(PublishedPort&& other) noexcept
{
    if (this != &other) {
        withdraw();
        path_ = std::exchange(other.path_, QString());
        device_ = std::move(other.device_);
        address_ = std::move(other.address_);
    }
    return *this;
}

PublishedPort::~PublishedPort()
{
    withdraw();
}

void PublishedPort::withdraw()
{
    const QString path = std::exchange(path_, QString());
    if (path.isEmpty())
        return;
    // A second publisher of the same number takes the link over as one left
    // behind; when this one then goes, the other's port must not go with it.
    const QFileInfo entry(path);
    const bool ours = entry.isSymLink() ? entry.symLinkTarget() == device_
                                        : device_.isEmpty() && PortFileAddress(path) == address_;
    if (ours)
        QFile::remove(path);
}

} // namespace radioset
