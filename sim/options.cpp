// SPDX-License-Identifier: Apache-2.0
#include "sim/options.h"

#include "core/base/exceptions.h"
#include "ends/rfc2217_server.h"
#include "core/stream/tls_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <cmath>

namespace radioset {

namespace {

// Field is the member filled and Least its smallest allowed value; the table instantiates one
// reader per option.
template <int SimOptions::*Field, int Least>
bool ReadNumber(const QString& value, SimOptions& options)
{
    bool ok = false;
    // The field is written even when parsing fails; the false return then refuses the whole
    // command line.
    options.*Field = value.toInt(&ok);
    // toInt gives 0 and ok false on bad text, so with Least 1 both "abc" and "0" are refused.
    return ok && options.*Field >= Least;
}

template <bool SimOptions::*Field>
bool ReadSwitch(const QString&, SimOptions& options)
{
    // A switch has no value; it is only read when given, since rows without a default are skipped
    // when absent.
    options.*Field = true;
    return true;
}

// A file or folder, taken as given: whether it can be used is found out
// when it is.
template <std::optional<QString> SimOptions::*Field>
bool ReadPath(const QString& value, SimOptions& options)
{
    // An empty value still sets the optional, so later checks see the option as given.
    options.*Field = value;
    return true;
}

bool ReadParity(const QString& value, SimOptions& options)
{
    // Case-insensitive, full word or initial: "E" and "even" both give even parity.
    const QString t = value.toLower();
    if (t == QLatin1String("none") || t == QLatin1String("n"))
        options.parity = ptNoParity;
    else if (t == QLatin1String("odd") || t == QLatin1String("o"))
        options.parity = ptOddParity;
    else if (t == QLatin1String("even") || t == QLatin1String("e"))
        options.parity = ptEvenParity;
    else
        return false;
    return true;
}

// Anything but ok leaves the answer the module gives by itself.
bool ReadFrequencyAck(const QString& value, SimOptions& options)
{
    // Any other text, "set" or a typo alike, gives FrequencySet; this reader never refuses.
    options.frequencyAck = value == QLatin1String("ok") ? SimulatedModule::FrequencyAck::CmdOk
                                                        : SimulatedModule::FrequencyAck::FrequencySet;
    return true;
}

bool ReadTcpPort(const QString& value, SimOptions& options)
{
    bool ok = false;
    const uint port = value.toUInt(&ok);
    // toUInt refuses negatives, and more than 65535 does not fit a TCP port; 0 passes and means
    // any free port.
    if (!ok || port > 65535)
        return false;
    // Setting the optional, even to 0, is what the TLS check and ReadAddress later take as
    // --rfc2217 given.
    options.rfc2217Port = static_cast<quint16>(port);
    return true;
}

// Only the server listens on it, so it must be an address only with
// --rfc2217, whose row comes before.
bool ReadAddress(const QString& value, SimOptions& options)
{
    // A string that is no IP address gives a null QHostAddress.
    options.address = QHostAddress(value);
    return !options.rfc2217Port || !options.address.isNull();
}

// Fractions are taken too, so that a test need not wait whole seconds.
bool ReadIdleTimeout(const QString& value, SimOptions& options)
{
    bool ok = false;
    // Negative, NaN and infinite values are refused.
    const double seconds = value.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return false;
    // Clamped to 1e9 seconds so the product fits llround's long long: 2.5 gives 2500 ms.
    options.idleTimeout = std::chrono::milliseconds(std::llround(std::min(seconds, 1e9) * 1000.0));
    return true;
}

// Back to back only makes sense on a line that keeps the pace of its baud
// rate; unpaced it would be a flood as fast as the machine can write.
bool ReadRssiInterval(const QString& value, SimOptions& options)
{
    bool ok = false;
    options.rssiIntervalMs = value.toInt(&ok);
    // --pace is read earlier in the table, so options.pace is already set here; 0 without it is
    // refused.
    return ok && options.rssiIntervalMs >= 0 && (options.rssiIntervalMs > 0 || options.pace);
}

std::vector<SimOptionRow> MakeTable()
{
    const QString file = QStringLiteral("file");
    // Rows are read in this order, so a reader that looks at another option needs that option's
    // row earlier: rfc2217 before address, pace before rssi-interval. Each row gives name, value
    // name, help with %1 for the default, default, reader and refusal.
    return {
        // COM1 is the kernel console on many machines; a stale link there
        // would send the program to it, so the default keeps clear of the low
        // numbers.
        {QStringLiteral("port"), QStringLiteral("n"), QStringLiteral("COM number to publish (default %1)."),
         QStringLiteral("9"), ReadNumber<&SimOptions::port, 1>, QStringLiteral("needs a number of at least 1")},
        {QStringLiteral("baud"), QStringLiteral("rate"), QStringLiteral("Module baud rate (default %1)."),
         QStringLiteral("9600"), ReadNumber<&SimOptions::baud, 1>, QStringLiteral("needs a positive number")},
        {QStringLiteral("parity"), QStringLiteral("parity"),
         QStringLiteral("Module parity: none, odd or even (default %1). A pty cannot carry parity; it is only "
                        "reported."),
         QStringLiteral("none"), ReadParity, QStringLiteral("is none, odd or even")},
        {QStringLiteral("link-folder"), QStringLiteral("dir"),
         QStringLiteral("Folder of the COMn links (default: radioset's)."), {}, ReadPath<&SimOptions::linkFolder>},
        {QStringLiteral("frequency-ack"), QStringLiteral("kind"),
         QStringLiteral("Answer to a frequency set: ok (0x20) or set (0x58, default)."), QStringLiteral("set"),
         ReadFrequencyAck},
        {QStringLiteral("rfc2217"), QStringLiteral("tcp-port"),
         QStringLiteral("Serve the module as a network serial port (RFC 2217) on this TCP port instead of a pty; 0 "
                        "picks a free one. The client's baud rate, data bits, parity and stop bits all reach the "
                        "module."),
         {}, ReadTcpPort, QStringLiteral("needs a TCP port number (0 to 65535)")},
        {QStringLiteral("address"), QStringLiteral("ip"),
         QStringLiteral("Address to listen on with --rfc2217 (default %1)."), QStringLiteral("127.0.0.1"),
         ReadAddress, QStringLiteral("needs an IP address")},
        {QStringLiteral("idle-timeout"), QStringLiteral("seconds"),
         QStringLiteral("With --rfc2217, hang up on a client that has sent nothing for this many seconds, so that "
                        "the next one can connect; 0 never does (default %1)."),
         QString::number(Rfc2217Server::DefaultIdleTimeout.count()), ReadIdleTimeout,
         QStringLiteral("needs a number of seconds, 0 for none")},
        {QStringLiteral("verbose"), {}, QStringLiteral("Print every frame heard and every reply as it goes."), {},
         ReadSwitch<&SimOptions::verbose>},
        {QStringLiteral("pace"), {},
         QStringLiteral("Send no faster than the baud rate carries bytes (10 bits a byte), as a real line does."),
         {}, ReadSwitch<&SimOptions::pace>},
        {QStringLiteral("state"), file,
         QStringLiteral("Keep the module's parameters and plan in this file, as the module keeps them through a "
                        "loss of power: loaded at start when it exists, saved to the disk after each change before "
                        "the change is acknowledged. A change that cannot be saved (a full disk) is not made and "
                        "not acknowledged, and a line on stderr says why."),
         {}, ReadPath<&SimOptions::stateFile>},
        {QStringLiteral("tls-cert"), file,
         QStringLiteral("With --rfc2217, serve inside TLS (rfc2217+tls://) with this PEM certificate (its chain "
                        "may follow it); needs --tls-key."),
         {}, ReadPath<&SimOptions::tlsCert>},
        {QStringLiteral("tls-key"), file, QStringLiteral("The unencrypted PEM private key of --tls-cert."), {},
         ReadPath<&SimOptions::tlsKey>},
        {QStringLiteral("tls-client-ca"), file,
         QStringLiteral("With --tls-cert, take only clients whose certificate this PEM CA signed."), {},
         ReadPath<&SimOptions::tlsClientCa>},
        {QStringLiteral("rssi"), QStringLiteral("source"),
         QStringLiteral("What the receive test streams as signal strength, one byte a reading: N (0 to 255) "
                        "always, LOW..HIGH a random walk between the two, or file:PATH the decimal values of a file "
                        "in a loop (default: values spread over 48 to 111)."),
         {}, ReadPath<&SimOptions::rssiText>},
        {QStringLiteral("rssi-interval"), QStringLiteral("ms"),
         QStringLiteral("Milliseconds between two signal-strength readings (default %1); 0 sends them back to back "
                        "as fast as the line carries them, with --pace."),
         QStringLiteral("100"), ReadRssiInterval,
         QStringLiteral("needs a number of milliseconds (0 only with --pace)")},
    };
}

SimCommandLine Refused(const QString& why)
{
    // No options, the reason, and exit status 2.
    return {std::nullopt, why, 2};
}

} // namespace

QString SimOptionRow::description() const
{
    // Every %1 in the help becomes the default: "Module baud rate (default 9600)."
    return QString(help).replace(QLatin1String("%1"), defaultValue);
}

const std::vector<SimOptionRow>& SimOptionTable()
{
    // Built once on first use and shared by the help text and the parsing loop.
    static const std::vector<SimOptionRow> rows = MakeTable();
    return rows;
}

SimCommandLine ParseSimCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated radio module on a pseudo-terminal, published as a COM port for radioset."));
    parser.addHelpOption();
    parser.addVersionOption();
    // A row with an empty value name becomes a flag that takes no value.
    for (const SimOptionRow& row : SimOptionTable())
        parser.addOption(QCommandLineOption(row.name, row.description(), row.valueName));
    // QCommandLineParser::process handles --help, --version and unknown options itself and exits
    // the program.
    parser.process(arguments);

    SimOptions options;
    for (const SimOptionRow& row : SimOptionTable()) {
        const bool given = parser.isSet(row.name);
        // An absent option with a default is read as if given with it, so defaults go through the
        // same checks.
        if (!given && row.defaultValue.isEmpty())
            continue;
        if (!row.read(given ? parser.value(row.name) : row.defaultValue, options))
            return Refused(QStringLiteral("--%1 %2").arg(row.name, row.refusal));
    }

    // An empty file name asks for TLS too, and is refused when it is read.
    if (options.tlsCert || options.tlsKey || options.tlsClientCa) {
        // Any one TLS option without --rfc2217, a certificate and a key is refused.
        if (!options.rfc2217Port || !options.tlsCert || !options.tlsKey)
            return Refused(QStringLiteral("TLS needs --rfc2217, --tls-cert and --tls-key"));
        try {
            // The files are loaded now, so a bad certificate or key refuses the start with the
            // loader's message.
            options.tls = LoadTlsServerConfiguration(*options.tlsCert, *options.tlsKey,
                                                     options.tlsClientCa.value_or(QString()));
        } catch (const Exception& e) {
            return Refused(e.message());
        }
    }
    if (options.rssiText) {
        QString why;
        // A null result means the text was refused; its reason follows "--rssi ".
        options.rssi = RssiSource::Parse(*options.rssiText, why);
        if (!options.rssi)
            return Refused(QStringLiteral("--rssi ") + why);
    }
    // Parsed options, no message, exit status 0.
    return {options, {}, 0};
}

} // namespace radioset
