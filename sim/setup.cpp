// SPDX-License-Identifier: Apache-2.0
#include "sim/setup.h"

#include "core/local/ports.h"
#include "ends/rfc2217_server.h"
#include "sim/simulated_module.h"

namespace radioset {

void SetUpModule(SimulatedModule& module, const SimOptions& options)
{
    module.setLineSettings(options.baud, options.parity);
    module.setFrequencyAck(options.frequencyAck);
    module.setLinePaced(options.pace);
    if (options.stateFile)
        module.setMemoryFile(*options.stateFile);
}

void EchoExchanges(SimulatedModule& module, QTextStream& out)
{
    QObject::connect(&module, &SimulatedModule::frameReceived, &module, [&out](const QByteArray& frame) {
        out << "<- " << frame.toHex(' ').toUpper() << '\n';
        out.flush();
    });
    QObject::connect(&module, &SimulatedModule::replied, &module, [&out](const QByteArray& bytes) {
        out << "-> " << bytes.toHex(' ').toUpper() << '\n';
        out.flush();
    });
}

QString Publish(SimulatedModule& module, Rfc2217Server& server, const SimOptions& options)
{
    server.setIdleTimeout(options.idleTimeout);
    if (options.tls)
        server.setTls(*options.tls);
    if (options.rfc2217Port) {
        server.listen(*options.rfc2217Port, options.address);
        module.attach(server);
        return server.describe();
    }
    const QString slave = module.attachPty(options.linkFolder.value_or(DefaultPortLinkFolder()), options.port);
    return PortName(options.port) + QLatin1Char(' ') + module.linkPath() + QStringLiteral(" -> ") + slave;
}

} // namespace radioset
