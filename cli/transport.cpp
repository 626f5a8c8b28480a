// SPDX-License-Identifier: Apache-2.0
#include "cli/transport.h"

#include "cli/cli.h"
#include "cli/failure.h"
#include "cli/parameters.h"
#include "core/base/exceptions.h"
#include "core/serial/ports.h"
#include "core/serial/transport.h"

namespace radioset::cli {

PortTarget ParsePort(const QString& text, const TransportRegistry& transports)
{
    const QString trimmed = text.trimmed();
    // A text a registered scheme claims is taken whole once the scheme's own check passes, if it
    // has one; the trimmed text serves as both label and address, with number 0.
    if (const TransportRegistry::Scheme* scheme = transports.schemeOf(trimmed)) {
        if (scheme->accepts && !scheme->accepts(trimmed))
            Usage(QStringLiteral("--port '%1': expected %2").arg(text, scheme->form));
        return {trimmed, 0, trimmed};
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    // Otherwise the text is read as a plain integer, or failing that by PortNo. Any result below 1
    // is refused with "COMn, n (at least 1)" and each scheme's form joined by " or ".
    const int port = ok ? n : PortNo(text);
    if (port < 1)
        Usage(QStringLiteral("--port '%1': expected %2")
                  .arg(text, (QStringList{QStringLiteral("COMn, n (at least 1)")} + transports.forms())
                                 .join(QStringLiteral(" or "))));
    // An empty address marks a numbered port, which MakeSession looks up by number.
    return {PortName(port), port, {}};
}

std::unique_ptr<ModuleSession> MakeSession(const PortOptions& o, int timeoutMs, int retries)
{
    std::unique_ptr<SerialTransport> transport = o.port.address.isEmpty() ? o.ports->transport(o.port.portNo)
                                                                           : o.ports->transports.address(o.port.address);
    if (!transport)
        throw Failure{ExitPort, QStringLiteral("%1: no such port (see radioset-cli ports)").arg(o.port.label)};
    return std::make_unique<ModuleSession>(std::move(transport), SessionOptions{timeoutMs, retries});
}

std::unique_ptr<ModuleSession> OpenSession(const PortOptions& o, QTextStream& err, QString& current)
{
    std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, o.retries);
    // The handler holds `err` and `current` by reference: both must outlive the session, and each
    // resend names whatever `current` holds at that moment.
    session->onResend = [&err, &current](int copy, int copies) {
        err << "  " << current << ": no answer, sending again (" << copy << " of " << copies << ")\n" << Qt::flush;
    };
    try {
        session->open(o.line.settings());
    } catch (const ECommError& e) {
        // An open failure becomes a port Failure naming the port label, the line settings and the
        // error's full text.
        throw Failure{ExitPort, QStringLiteral("%1 at %2: %3").arg(o.port.label, LineText(o.line), e.fullText())};
    }
    return session;
}

} // namespace radioset::cli
