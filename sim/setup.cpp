// SPDX-License-Identifier: Apache-2.0
#include "sim/setup.h"

#include "core/local/ports.h"
#include "ends/rfc2217_server.h"
#include "sim/simulated_module.h"

namespace radioset {

void SetUpModule(SimulatedModule& module, const SimOptions& options)
{
    // The line settings are pushed to any end that is already attached.
    module.setLineSettings(options.baud, options.parity);
    module.setFrequencyAck(options.frequencyAck);
    // Pacing is set before the interval because an interval of 0 picks its timer period from
    // pacing: 10 ms paced, 1 ms unpaced.
    module.setLinePaced(options.pace);
    module.setRssiInterval(options.rssiIntervalMs);
    if (options.rssi)
        module.setRssiSource(*options.rssi);
    // This reads an existing file into the module's state and saves it at once, throwing if either
    // step fails.
    if (options.stateFile)
        module.setMemoryFile(*options.stateFile);
}

void EchoExchanges(SimulatedModule& module, QTextStream& out)
{
    // The module is the connection's context, so the connection ends with the module; `out` is
    // captured by reference. Each line is flushed so that a reader sees it at once.
    QObject::connect(&module, &SimulatedModule::frameReceived, &module, [&out](const QByteArray& frame) {
        out << "<- " << frame.toHex(' ').toUpper() << '\n';
        out.flush();
    });
    QObject::connect(&module, &SimulatedModule::replied, &module, [&out](const QByteArray& bytes) {
        out << "-> " << bytes.toHex(' ').toUpper() << '\n';
        out.flush();
    });
}

namespace {

// Steps of 0.1 kHz as kHz with a sign, as radioset-cli trim takes them.
QString TrimText(int steps)
{
    // Given -23, the magnitude is 23, which gives "-2.3 kHz" (23/10 and 23%10). Zero takes no
    // sign: "0.0 kHz".
    const int magnitude = steps < 0 ? -steps : steps;
    return QStringLiteral("%1%2.%3 kHz")
        .arg(steps < 0 ? QStringLiteral("-") : steps > 0 ? QStringLiteral("+") : QString())
        .arg(magnitude / 10)
        .arg(magnitude % 10);
}

} // namespace

void ReportModuleEvents(SimulatedModule& module, QTextStream& err)
{
    const auto trim = [&err](int steps) {
        err << "radioset-sim: trim offset " << TrimText(steps) << '\n';
        err.flush();
    };
    // A trim that is already away from the factory setting, for example one loaded from the memory
    // file, is told once before changes are followed.
    if (module.parameters().trim != 0)
        trim(module.parameters().trim);
    QObject::connect(&module, &SimulatedModule::trimChanged, &module, trim);
    QObject::connect(&module, &SimulatedModule::signalStreamEnded, &module, [&err](quint64 sent) {
        err << "radioset-sim: receive test stopped after " << sent << " signal-strength bytes\n";
        err.flush();
    });
}

QString Publish(SimulatedModule& module, Rfc2217Server& server, const SimOptions& options)
{
    server.setIdleTimeout(options.idleTimeout);
    if (options.tls)
        server.setTls(*options.tls);
    // A given port, even 0, chooses the network. Without one the module goes on a pty.
    if (options.rfc2217Port) {
        server.listen(*options.rfc2217Port, options.address);
        module.attach(server);
        return server.describe();
    }
    // Without a link folder, the default one is used. attachPty publishes a link only when the
    // port number is above 0.
    const QString slave = module.attachPty(options.linkFolder.value_or(DefaultPortLinkFolder()), options.port);
    return PortName(options.port) + QLatin1Char(' ') + module.linkPath() + QStringLiteral(" -> ") + slave;
}

} // namespace radioset
