// SPDX-License-Identifier: Apache-2.0
#include "cli/port_list.h"

#include "core/local/port_details.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace radioset::cli {

namespace {

// Joins whichever of description, USB vendor and product, serial number, stable link and address
// are set, in that order, with ", "; a port with only serial number "A1" gives "serial A1", and
// one with none gives an empty string.
QString Details(const PortDetails& p)
{
    QStringList parts;
    if (!p.description.isEmpty())
        parts << p.description;
    if (!p.vendorProduct.isEmpty())
        parts << QStringLiteral("USB ") + p.vendorProduct;
    if (!p.serialNumber.isEmpty())
        parts << QStringLiteral("serial ") + p.serialNumber;
    if (!p.byId.isEmpty())
        parts << p.byId;
    if (!p.address.isEmpty())
        parts << p.address;
    return parts.join(QStringLiteral(", "));
}

} // namespace

void ListPorts(const PortEnvironment& environment, bool json, QTextStream& out, QTextStream& err)
{
    const QList<PortDetails> ports = DescribePorts(environment.linkFolder);
    // JSON lists every port, those with a problem included, in one compact document on a single
    // line.
    if (json) {
        QJsonArray list;
        for (const PortDetails& p : ports)
            list.append(PortDetailsJson(p));
        out << QJsonDocument(QJsonObject{{QStringLiteral("ports"), list}}).toJson(QJsonDocument::Compact) << '\n';
        return;
    }
    for (const PortDetails& p : ports) {
        const QString name = p.name.isEmpty() ? p.device : p.name;
        // In text, a port with a problem goes only to err, so stdout holds usable ports alone.
        if (!p.problem.isEmpty()) {
            err << "left out: " << name << " (" << p.device << "): " << p.problem << '\n';
            continue;
        }
        out << name << '\t' << p.device;
        // Empty details add no trailing tab, leaving just the two columns.
        if (const QString details = Details(p); !details.isEmpty())
            out << '\t' << details;
        out << '\n';
    }
}

} // namespace radioset::cli
