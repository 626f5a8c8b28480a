// SPDX-License-Identifier: Apache-2.0
// radioset-sim: plays the radio module behind a pseudo-terminal published as
// a COM port, or behind a network serial port (RFC 2217), until interrupted.

#include "core/base/exceptions.h"
#include "ends/rfc2217_server.h"
#include "sim/drop_report.h"
#include "sim/options.h"
#include "sim/quit_on_signal.h"
#include "sim/setup.h"
#include "sim/simulated_module.h"

#include "radioset_version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <exception>

namespace {

// Main builds the application, reads the command line, sets up the module and the server, prints
// where the module is published, then runs the event loop until interrupted; a radioset::Exception
// during setup ends it with exit 1, and any other exception escapes to main.
int Main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radioset-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RADIOSET_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Each early exit goes through fail, which writes one line prefixed with the program's name
    // and returns the given code.
    const auto fail = [&err](const QString& why, int exitCode) {
        err << "radioset-sim: " << why << '\n';
        return exitCode;
    };
    const radioset::SimCommandLine line = radioset::ParseSimCommandLine(QCoreApplication::arguments());
    // Without options, the parser's own message and exit code are passed on unchanged.
    if (!line.options)
        return fail(line.error, line.exitCode);
    const radioset::SimOptions& options = *line.options;
    // A false return means no signal pipe, so the program stops before it publishes anything.
    if (!radioset::QuitOnSignal())
        return fail(QStringLiteral("cannot create the signal pipe"), 1);
    radioset::SurviveFileSizeLimit();

    radioset::SimulatedModule module;
    radioset::Rfc2217Server server;
    // Each drop report becomes one line on stderr and is flushed at once.
    radioset::DropReport drops([&err](const QString& text) {
        err << text << '\n';
        err.flush();
    });
    QObject::connect(&server, &radioset::Rfc2217Server::peerDropped, &drops, &radioset::DropReport::dropped);
    // What is still on its way on the line belonged to the client before.
    QObject::connect(&server, &radioset::Rfc2217Server::clientConnected, &module,
                     &radioset::SimulatedModule::clearLine);
    if (options.verbose)
        radioset::EchoExchanges(module, out);
    try {
        radioset::SetUpModule(module, options);
        radioset::ReportModuleEvents(module, err);
        // The published address is flushed as a single line, so a parent process reading stdout,
        // as the hostile-client benchmark does, learns the port before any client connects.
        out << radioset::Publish(module, server, options) << '\n';
        out.flush();
    } catch (const radioset::Exception& e) {
        return fail(e.message(), 1);
    }

    const int rc = QCoreApplication::exec();
    // Reports still held back are written once the loop has ended.
    drops.flush();
    module.detach(); // removes the link
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    // Anything Main lets through still ends the program with a message on stderr and exit 1.
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "radioset-sim: " << e.what() << '\n';
    } catch (...) {
        QTextStream(stderr) << "radioset-sim: an unexpected error ended the program\n";
    }
    return 1;
}
