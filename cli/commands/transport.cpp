// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/transport.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "cli/commands/parameters.h"
#include "core/base/exceptions.h"
#include "core/local/port_details.h"
#include "core/local/ports.h"
#include "core/link/transport.h"

#include <QFileInfo>

namespace radioset::cli {

namespace {

// The device (or port file) a target reaches, links resolved; empty for an
// address or when nothing is there.
QString ResolvedDevice(const PortTarget& target, const PortEnvironment& ports)
{
    // Turns a --port value into a PortTarget and opens a module session on it. ParsePort first
    // classifies the text as a registered address, a path starting with "/", or a port number,
    // then records the device it reaches so that SamePort can compare targets without looking
    // anything up. MakeSession picks the transport from the first of address, device and port
    // number that is set, and turns a missing transport into a port failure that names the link,
    // the device or the port. OpenSession adds resend reporting under the current request's name,
    // then opens the line and turns a communication error into a port failure.
    const QString path = !target.device.isEmpty() ? target.device
                         : target.portNo > 0      ? PortDevice(target.portNo, ports.linkFolder)
                                                  : QString();
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

PortTarget Parsed(const QString& text, const TransportRegistry& transports)
{
    const QString trimmed = text.trimmed();
    // Address schemes are tried before the "/" test, so text a scheme claims is never treated as a
    // device path.
    if (const TransportRegistry::Scheme* scheme = transports.schemeOf(trimmed)) {
        // A scheme without an accepts check takes any text it claims.
        if (scheme->accepts && !scheme->accepts(trimmed))
            Usage(QStringLiteral("--port '%1': expected %2").arg(text, scheme->form));
        return {trimmed, 0, trimmed, {}, {}};
    }
    if (trimmed.startsWith(u'/'))
        return {trimmed, 0, {}, trimmed, {}};
    bool ok = false;
    const int n = text.toInt(&ok);
    // A plain number is taken as the port number itself, and anything else goes to PortNo.
    const int port = ok ? n : PortNo(text);
    // Ports count from 1, so 0 and negative numbers are refused.
    if (port < 1)
        Usage(QStringLiteral("--port '%1': expected %2")
                  .arg(text, (QStringList{QStringLiteral("COMn, n (at least 1), a device path /dev/...")} +
                              transports.forms())
                                 .join(QStringLiteral(" or "))));
    return {PortName(port), port, {}, {}, {}};
}

} // namespace

PortTarget ParsePort(const QString& text, const PortEnvironment& ports)
{
    PortTarget target = Parsed(text, ports.transports);
    target.reaches = ResolvedDevice(target, ports);
    return target;
}

bool SamePort(const PortTarget& a, const PortTarget& b)
{
    // Labels match case-insensitively, so "com3" matches "COM3". Resolved devices are compared
    // only when non-empty, so two targets that resolved to nothing do not count as the same port.
    return a.label.compare(b.label, Qt::CaseInsensitive) == 0 || (!a.reaches.isEmpty() && a.reaches == b.reaches);
}

std::unique_ptr<ModuleSession> MakeSession(const PortOptions& o, int timeoutMs, int retries)
{
    // The order is address, then device path, then port number, matching how Parsed fills only one
    // of them.
    std::unique_ptr<SerialTransport> transport = !o.port.address.isEmpty() ? o.ports->transports.address(o.port.address)
                                                 : !o.port.device.isEmpty() ? o.ports->transportAt(o.port.device)
                                                                            : o.ports->transport(o.port.portNo);
    // A link that leads nowhere says where it leads: the link itself is
    // what the user must mend.
    const QString entry = !o.port.device.isEmpty() ? o.port.device
                          : o.port.portNo > 0      ? PortEntryPath(o.ports->linkFolder, o.port.portNo)
                                                   : QString();
    // When the entry is itself the label, as with a device path given as a link, the message names
    // it once. For a COM number it names the link file behind it.
    if (!transport && QFileInfo(entry).isSymLink()) {
        const QString problem = DescribeDevice(entry).problem;
        throw Failure{FailureKind::Port, entry == o.port.label
                                             ? QStringLiteral("%1: %2").arg(entry, problem)
                                             : QStringLiteral("%1: %2 is a %3").arg(o.port.label, entry, problem)};
    }
    if (!transport && !o.port.device.isEmpty())
        throw Failure{FailureKind::Port,
                      QStringLiteral("%1: no such device (see radioset-cli ports)").arg(o.port.label)};
    if (!transport)
        throw Failure{FailureKind::Port, QStringLiteral("%1: no such port (see radioset-cli ports)").arg(o.port.label)};
    return std::make_unique<ModuleSession>(std::move(transport), SessionOptions{timeoutMs, retries});
}

std::unique_ptr<ModuleSession> OpenSession(const PortOptions& o, QTextStream& err, QString& current)
{
    std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, o.retries);
    // err and current are captured by reference, so both must outlive the session. Each resend
    // message names whatever request current holds at that moment.
    session->onResend = [&err, &current](int copy, int copies) {
        err << "  " << current << ": no answer, sending again (" << copy << " of " << copies << ")\n" << Qt::flush;
    };
    try {
        // For example, a failed open reads as "COM3 at 9600 none: ..." followed by the error's
        // full text.
        session->open(o.line.settings());
    } catch (const ECommError& e) {
        throw Failure{FailureKind::Port,
                      QStringLiteral("%1 at %2: %3").arg(o.port.label, LineText(o.line), e.fullText())};
    }
    return session;
}

} // namespace radioset::cli
