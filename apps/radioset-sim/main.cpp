// SPDX-License-Identifier: Apache-2.0
// radioset-sim: plays the radio module behind a pseudo-terminal published as
// a COM port, or behind a network serial port (RFC 2217), until interrupted.

#include "core/local/ports.h"
#include "ends/rfc2217_server.h"
#include "core/stream/tls_options.h"
#include "sim/drop_report.h"
#include "sim/simulated_module.h"

#include "core/base/exceptions.h"
#include "radioset_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool ParseParity(const QString& text, radioset::TParity& parity)
{
    const QString t = text.toLower();
    if (t == QLatin1String("none") || t == QLatin1String("n"))
        parity = radioset::ptNoParity;
    else if (t == QLatin1String("odd") || t == QLatin1String("o"))
        parity = radioset::ptOddParity;
    else if (t == QLatin1String("even") || t == QLatin1String("e"))
        parity = radioset::ptEvenParity;
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radioset-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RADIOSET_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated radio module on a pseudo-terminal, published as a COM port for radioset."));
    parser.addHelpOption();
    parser.addVersionOption();
    // COM1 is the kernel console on many machines; a stale link there would
    // send the program to it, so the default keeps clear of the low numbers.
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("COM number to publish (default 9)."),
                                        QStringLiteral("n"), QStringLiteral("9"));
    const QCommandLineOption baudOption(QStringLiteral("baud"), QStringLiteral("Module baud rate (default 9600)."),
                                        QStringLiteral("rate"), QStringLiteral("9600"));
    const QCommandLineOption parityOption(QStringLiteral("parity"),
                                          QStringLiteral("Module parity: none, odd or even (default none). A pty "
                                                         "cannot carry parity; it is only reported."),
                                          QStringLiteral("parity"), QStringLiteral("none"));
    const QCommandLineOption folderOption(QStringLiteral("link-folder"),
                                          QStringLiteral("Folder of the COMn links (default: radioset's)."),
                                          QStringLiteral("dir"));
    const QCommandLineOption ackOption(QStringLiteral("frequency-ack"),
                                       QStringLiteral("Answer to a frequency set: ok (0x20) or set (0x58, default)."),
                                       QStringLiteral("kind"), QStringLiteral("set"));
    const QCommandLineOption rfc2217Option(
        QStringLiteral("rfc2217"),
        QStringLiteral("Serve the module as a network serial port (RFC 2217) on this TCP port instead of a pty; 0 "
                       "picks a free one. The client's baud rate, data bits, parity and stop bits all reach the "
                       "module."),
        QStringLiteral("tcp-port"));
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Address to listen on with --rfc2217 (default 127.0.0.1)."),
                                           QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption idleOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("With --rfc2217, hang up on a client that has sent nothing for this many seconds, so that "
                       "the next one can connect; 0 never does (default %1).")
            .arg(radioset::Rfc2217Server::DefaultIdleTimeout.count()),
        QStringLiteral("seconds"), QString::number(radioset::Rfc2217Server::DefaultIdleTimeout.count()));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Print every frame heard and every reply as it goes."));
    const QCommandLineOption paceOption(QStringLiteral("pace"),
                                        QStringLiteral("Send no faster than the baud rate carries bytes (10 bits "
                                                       "a byte), as a real line does."));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("Keep the module's parameters and plan in this file, as the module keeps them through a loss "
                       "of power: loaded at start when it exists, saved to the disk after each change before the "
                       "change is acknowledged. A change that cannot be saved (a full disk) is not made and not "
                       "acknowledged, and a line on stderr says why."),
        QStringLiteral("file"));
    const QCommandLineOption tlsCertOption(
        QStringLiteral("tls-cert"),
        QStringLiteral("With --rfc2217, serve inside TLS (rfc2217+tls://) with this PEM certificate (its chain may "
                       "follow it); needs --tls-key."),
        QStringLiteral("file"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
                                          QStringLiteral("The unencrypted PEM private key of --tls-cert."),
                                          QStringLiteral("file"));
    const QCommandLineOption tlsClientCaOption(
        QStringLiteral("tls-client-ca"),
        QStringLiteral("With --tls-cert, take only clients whose certificate this PEM CA signed."),
        QStringLiteral("file"));
    parser.addOptions({portOption, baudOption, parityOption, folderOption, ackOption, rfc2217Option, addressOption,
                       idleOption, verboseOption, paceOption, stateOption, tlsCertOption, tlsKeyOption,
                       tlsClientCaOption});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 1) {
        err << "radioset-sim: --port needs a number of at least 1\n";
        return 2;
    }
    const int baud = parser.value(baudOption).toInt(&ok);
    if (!ok || baud <= 0) {
        err << "radioset-sim: --baud needs a positive number\n";
        return 2;
    }
    radioset::TParity parity = radioset::ptNoParity;
    if (!ParseParity(parser.value(parityOption), parity)) {
        err << "radioset-sim: --parity is none, odd or even\n";
        return 2;
    }
    const bool network = parser.isSet(rfc2217Option);
    const uint tcpPort = parser.value(rfc2217Option).toUInt(&ok);
    if (network && (!ok || tcpPort > 65535)) {
        err << "radioset-sim: --rfc2217 needs a TCP port number (0 to 65535)\n";
        return 2;
    }
    const QHostAddress address(parser.value(addressOption));
    if (network && address.isNull()) {
        err << "radioset-sim: --address needs an IP address\n";
        return 2;
    }
    // Fractions are taken too, so that a test need not wait whole seconds.
    const double idleSeconds = parser.value(idleOption).toDouble(&ok);
    if (!ok || !std::isfinite(idleSeconds) || idleSeconds < 0) {
        err << "radioset-sim: --idle-timeout needs a number of seconds, 0 for none\n";
        return 2;
    }
    const bool tls = parser.isSet(tlsCertOption) || parser.isSet(tlsKeyOption) || parser.isSet(tlsClientCaOption);
    QSslConfiguration tlsConfiguration;
    if (tls) {
        if (!network || !parser.isSet(tlsCertOption) || !parser.isSet(tlsKeyOption)) {
            err << "radioset-sim: TLS needs --rfc2217, --tls-cert and --tls-key\n";
            return 2;
        }
        try {
            tlsConfiguration = radioset::LoadTlsServerConfiguration(
                parser.value(tlsCertOption), parser.value(tlsKeyOption), parser.value(tlsClientCaOption));
        } catch (const radioset::Exception& e) {
            err << "radioset-sim: " << e.message() << '\n';
            return 2;
        }
    }
    const QString linkFolder =
        parser.isSet(folderOption) ? parser.value(folderOption) : radioset::DefaultPortLinkFolder();

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        err << "radioset-sim: cannot create the signal pipe\n";
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // A file size limit (ulimit -f) fails a save of the module's memory as a
    // full disk does, which is told, instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);

    radioset::SimulatedModule module;
    module.setLineSettings(baud, parity);
    if (parser.value(ackOption) == QLatin1String("ok"))
        module.setFrequencyAck(radioset::SimulatedModule::FrequencyAck::CmdOk);
    module.setLinePaced(parser.isSet(paceOption));
    if (parser.isSet(stateOption)) {
        try {
            module.setMemoryFile(parser.value(stateOption));
        } catch (const radioset::Exception& e) {
            err << "radioset-sim: " << e.message() << '\n';
            return 1;
        }
    }
    if (parser.isSet(verboseOption)) {
        QObject::connect(&module, &radioset::SimulatedModule::frameReceived, &app, [&out](const QByteArray& frame) {
            out << "<- " << frame.toHex(' ').toUpper() << '\n';
            out.flush();
        });
        QObject::connect(&module, &radioset::SimulatedModule::replied, &app, [&out](const QByteArray& bytes) {
            out << "-> " << bytes.toHex(' ').toUpper() << '\n';
            out.flush();
        });
    }

    radioset::Rfc2217Server server;
    server.setIdleTimeout(std::chrono::milliseconds(std::llround(std::min(idleSeconds, 1e9) * 1000.0)));
    radioset::DropReport drops([&err](const QString& line) {
        err << line << '\n';
        err.flush();
    });
    QObject::connect(&server, &radioset::Rfc2217Server::peerDropped, &drops, &radioset::DropReport::dropped);
    if (tls)
        server.setTls(tlsConfiguration);
    // What is still on its way on the line belonged to the client before.
    QObject::connect(&server, &radioset::Rfc2217Server::clientConnected, &module,
                     &radioset::SimulatedModule::clearLine);
    try {
        if (network) {
            server.listen(static_cast<quint16>(tcpPort), address);
            module.attach(server);
            out << server.describe() << '\n';
        } else {
            const QString slave = module.attachPty(linkFolder, port);
            out << radioset::PortName(port) << ' ' << module.linkPath() << " -> " << slave << '\n';
        }
        out.flush();
    } catch (const radioset::Exception& e) {
        err << "radioset-sim: " << e.message() << '\n';
        return 1;
    }

    const int rc = QCoreApplication::exec();
    drops.flush();
    module.detach(); // removes the link
    return rc;
}
