#include "cli/cli.h"

#include "freqplan/plan_format.h"
#include "freqplan/plan_sync.h"
#include "link/line_detection.h"
#include "link/session.h"
#include "module/codes.h"
#include "platform/conversions.h"
#include "platform/exceptions.h"
#include "platform/inifile.h"
#include "platform/ports.h"
#include "platform/serial/transport.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace radioset::cli {

namespace {

// A failure that ends the command with its exit code.
struct Failure {
    int code;
    QString message;
};

// The parity labels as arguments spell them: "none", "odd", "even".
QString ParityName(int index)
{
    return QLatin1String(kParityLabels[static_cast<std::size_t>(index)]).toString().toLower();
}

constexpr int kDefaultTimeoutMs = 1000;
// The window gives each setting of its sweep one tick of this length.
constexpr int kDetectWaitMs = 500;
constexpr int kDefaultRetries = 2;

const QString kHelp = QStringLiteral(R"(Usage: radioset-cli COMMAND [options]

Configures the serial data radio module from scripts and production lines.

Commands:
  ports                          list the COM ports and their devices
  detect --port COMn             try the 18 line settings (1200..38400 baud,
                                 none/odd/even) from --baud/--parity on;
                                 prints "BAUD PARITY" of the one that answers
  get --port COMn                read air rate, working channel, power level
      [--json]                   ... as one JSON object
  set --port COMn OPTIONS        set, in this order, any of:
      --air-rate RATE            1200|2400|4800|9600|19200|38400
      --channel N                1..255
      --power DB                 0|5|10|15 (dB, "DB" suffix allowed)
      --mode MODE                transparent|frame-head
      --frame-head HH            one or two hexadecimal digits
      --serial-rate RATE         the module's own baud rate, sent last; the
      --serial-parity PARITY     module then listens at the new setting only
                                 (each defaults to the current --baud/--parity)
  plan read --port COMn -o FILE  read all 32 channels into an INI plan file
  plan write --port COMn FILE    write all 32 channels of an INI plan file;
      [--verify]                 then read them back and compare

Line options (every command that talks to the module):
  --port COMn                    the port (COMn or n)
  --baud RATE                    1200|2400|4800|9600|19200|38400 (default 9600)
  --parity PARITY                none|odd|even (default none)
  --timeout MS                   wait for each answer (default 1000; detect 500)
  --retries N                    resend an unanswered request up to N times
                                 (default 2; never for --serial-rate)
  --link-folder DIR              folder of COMn links (default
                                 ~/.local/share/radioset/ports)
  --help                         this text

Progress and errors go to stderr, results to stdout.

Exit codes:
  0  success
  1  unexpected internal error
  2  bad arguments or bad plan file contents; nothing was sent
  3  port not found, cannot be opened, or lost
  4  no answer: the module stayed silent through time-outs and retries
     (detect: no setting answered)
  5  bad answers: replies came, but none passed the frame check or was the
     expected answer (often a wrong baud rate or parity)
  6  plan write --verify: the module's plan differs from the file
  7  the plan file cannot be read or written
)");

[[noreturn]] void Usage(const QString& message)
{
    throw Failure{ExitUsage, message};
}

// --- argument values ---------------------------------------------------

int RateIndex(const QString& option, const QString& text)
{
    QString t = text.trimmed().toLower();
    if (t.endsWith(QLatin1String("bps")))
        t.chop(3);
    bool ok = false;
    const int rate = t.toInt(&ok);
    if (const std::optional<int> index = RateIndexOf(rate); ok && index)
        return *index;
    QStringList rates;
    for (const int r : kLineRates)
        rates << QString::number(r);
    const QString last = rates.takeLast();
    Usage(QStringLiteral("--%1 '%2': expected %3 or %4").arg(option, text, rates.join(QStringLiteral(", ")), last));
}

int ParityIndex(const QString& option, const QString& text)
{
    const QString t = text.trimmed().toLower();
    for (int i = 0; i < kLineParityCount; ++i)
        if (t == ParityName(i) || t == ParityName(i).left(1))
            return i;
    Usage(QStringLiteral("--%1 '%2': expected none, odd or even").arg(option, text));
}

int PortNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    const int port = ok ? n : PortNo(text);
    if (port < 1)
        Usage(QStringLiteral("--port '%1': expected COMn or n, n at least 1").arg(text));
    return port;
}

int BoundedInt(const QString& option, const QString& text, int min, int max)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < min || n > max)
        Usage(QStringLiteral("--%1 '%2': expected a whole number from %3 to %4").arg(option, text).arg(min).arg(max));
    return n;
}

// The window's number rules (StrToInt), then the range its spinner allows:
// the window would send 256 as channel 0, which nobody typing 256 means.
std::uint8_t ChannelValue(const QString& text)
{
    int value = 0;
    try {
        value = StrToInt(text);
    } catch (const EConvertError& e) {
        Usage(QStringLiteral("--channel: %1").arg(e.message()));
    }
    if (value < 1 || value > 255)
        Usage(QStringLiteral("--channel '%1': expected 1 to 255").arg(text));
    return static_cast<std::uint8_t>(value);
}

std::uint8_t PowerLevel(const QString& text)
{
    QString t = text.trimmed().toUpper();
    if (!t.endsWith(QLatin1String("DB")))
        t += QLatin1String("DB");
    for (std::size_t i = 0; i < kPowerNames.size(); ++i)
        if (t == QLatin1String(kPowerNames[i]))
            return static_cast<std::uint8_t>(static_cast<int>(i) + kPowerLevelMin);
    Usage(QStringLiteral("--power '%1': expected 0, 5, 10 or 15 (dB)").arg(text));
}

// The window reads "0x" + its two-character edit with StrToInt; the CLI
// keeps the edit's limit too, so "17E" is refused rather than sent as 7E.
std::uint8_t FrameHeadValue(const QString& text)
{
    int value = -1;
    if (!text.isEmpty() && text.size() <= 2) {
        try {
            value = StrToInt(QStringLiteral("0x") + text);
        } catch (const EConvertError&) {
            value = -1;
        }
    }
    if (value < 0 || value > 0xFF)
        Usage(QStringLiteral("--frame-head '%1': expected one or two hexadecimal digits").arg(text));
    return static_cast<std::uint8_t>(value);
}

QString AirRateText(std::uint8_t code)
{
    const int index = IndexOfCode(kAirRateCodes, code);
    return index < 0 ? QStringLiteral("unknown (code 0x%1)").arg(code, 2, 16, QLatin1Char('0'))
                     : QString::number(kLineRates[static_cast<std::size_t>(index)]);
}

// --- the module link ---------------------------------------------------

QString LineText(const LineChoice& line)
{
    return QStringLiteral("%1 %2").arg(line.baud()).arg(ParityName(line.parityIndex));
}

struct Options {
    QString command;
    QStringList positional;
    int portNo = 0;
    LineChoice line;
    int timeoutMs = kDefaultTimeoutMs;
    bool timeoutGiven = false;
    int retries = kDefaultRetries;
};

// The session on the chosen port, not yet open. A script waits for every
// answer, and has to know when to give up.
std::unique_ptr<ModuleSession> MakeSession(const Options& o, int timeoutMs, int retries)
{
    std::unique_ptr<SerialTransport> transport = CreateTransport(o.portNo);
    if (!transport)
        throw Failure{ExitPort, QStringLiteral("%1: no such port (see radioset-cli ports)").arg(PortName(o.portNo))};
    return std::make_unique<ModuleSession>(std::move(transport), SessionOptions{timeoutMs, retries});
}

// Throws Failure(ExitPort) when the port cannot be opened at `line`.
void Open(ModuleSession& session, const Options& o, const LineChoice& line)
{
    try {
        session.open(line.settings());
    } catch (const ECommError& e) {
        throw Failure{ExitPort, QStringLiteral("%1 at %2: %3").arg(PortName(o.portNo), LineText(line), e.message())};
    }
}

std::unique_ptr<ModuleSession> OpenSession(const Options& o, QTextStream& err, QString& current)
{
    std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, o.retries);
    session->onResend = [&err, &current](int copy, int copies) {
        err << "  " << current << ": no answer, sending again (" << copy << " of " << copies << ")\n" << Qt::flush;
    };
    Open(*session, o, o.line);
    return session;
}

int ExitFor(ExchangeStatus status)
{
    switch (status) {
    case ExchangeStatus::NoAnswer:
        return ExitNoAnswer;
    case ExchangeStatus::BadAnswer:
        return ExitBadAnswer;
    case ExchangeStatus::PortLost:
        return ExitPort;
    case ExchangeStatus::Answered:
        break;
    }
    return ExitInternal;
}

// --- commands ----------------------------------------------------------

int Ports(QTextStream& out)
{
    QList<SystemPort> ports = SystemPorts();
    std::sort(ports.begin(), ports.end(),
              [](const SystemPort& a, const SystemPort& b) { return PortNo(a.name) < PortNo(b.name); });
    for (const SystemPort& p : ports)
        out << p.name << '\t' << p.device << '\n';
    return ExitOk;
}

int Detect(const Options& o, QTextStream& out, QTextStream& err)
{
    const std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, 0);
    DetectProgress progress;
    progress.trying = [&err](const LineChoice& line) { err << "detect: trying " << LineText(line) << '\n' << Qt::flush; };
    // A pty refuses even parity; a real adapter may refuse a rate.
    progress.openFailed = [&err](const LineChoice&, const QString& error) { err << "  " << error << '\n' << Qt::flush; };
    const DetectResult result =
        DetectLine(*session, o.line, o.timeoutGiven ? o.timeoutMs : kDetectWaitMs, progress);
    if (result.found) {
        out << LineText(*result.found) << '\n';
        return ExitOk;
    }
    if (result.unopened == kSweepSettingCount)
        throw Failure{ExitPort, QStringLiteral("%1: could not be opened at any setting").arg(PortName(o.portNo))};
    throw Failure{ExitNoAnswer, QStringLiteral("detect: no answer at any of the %1 settings").arg(kSweepSettingCount)};
}

int Get(const Options& o, bool json, QTextStream& out, QTextStream& err)
{
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    const auto ask = [&](const Request& request, const QString& what) {
        current = what;
        return session->request(request, what);
    };
    const std::uint8_t air = std::get<AirRateReply>(ask(ReadAirRateRequest(), QStringLiteral("read air rate"))).code;
    const std::uint8_t channel = std::get<ChannelReply>(ask(ReadChannelRequest(), QStringLiteral("read channel"))).channel;
    const std::uint8_t power = std::get<PowerReply>(ask(ReadPowerRequest(), QStringLiteral("read power"))).level;
    const bool powerKnown = power >= kPowerLevelMin && power <= kPowerLevelMax;
    const QString powerText = powerKnown ? QLatin1String(kPowerNames[static_cast<std::size_t>(power - kPowerLevelMin)])
                                         : QStringLiteral("unknown (level %1)").arg(power);
    const int airIndex = IndexOfCode(kAirRateCodes, air);
    if (json) {
        QJsonObject o2;
        o2.insert(QStringLiteral("port"), PortName(o.portNo));
        o2.insert(QStringLiteral("air_rate"),
                  airIndex < 0 ? QJsonValue() : QJsonValue(kLineRates[static_cast<std::size_t>(airIndex)]));
        o2.insert(QStringLiteral("air_rate_code"), air);
        o2.insert(QStringLiteral("channel"), channel);
        o2.insert(QStringLiteral("power"), powerKnown ? QJsonValue(powerText) : QJsonValue());
        o2.insert(QStringLiteral("power_level"), power);
        out << QJsonDocument(o2).toJson(QJsonDocument::Compact) << '\n';
    } else {
        out << "air-rate " << AirRateText(air) << '\n'
            << "channel " << channel << '\n'
            << "power " << powerText << '\n';
    }
    return ExitOk;
}

struct SetRequest {
    QString what;
    Request request;
    bool changesLine = false;
};

int Set(const Options& o, const std::vector<SetRequest>& requests, QTextStream& err)
{
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    for (const SetRequest& r : requests) {
        err << r.what << '\n' << Qt::flush;
        current = r.what;
        // A resent serial-rate request would go out at settings the module
        // may already have left; it is sent once.
        session->request(r.request, r.what, r.changesLine ? std::optional<int>(0) : std::nullopt);
    }
    err << "done\n" << Qt::flush;
    return ExitOk;
}

EncodedPlan ReadPlan(ModuleSession& session, QString& current, QTextStream& err)
{
    return ReadPlanFromModule(session, [&](int channel) {
        err << "reading channel " << channel << " of " << PlanChannelCount << '\n' << Qt::flush;
        current = QStringLiteral("read channel %1 frequencies").arg(channel);
    });
}

int PlanRead(const Options& o, const QString& file, QTextStream& err)
{
    // Refused before the first request: 32 channels read for nothing would
    // only hide the mistake.
    IniFile ini(file);
    if (!ini.LooksSaveable())
        throw Failure{ExitFile, QStringLiteral("Unable to write to %1").arg(file)};
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    WritePlan(ini.Document(), PlanTexts(ReadPlan(*session, current, err)));
    try {
        ini.UpdateFile();
    } catch (const EInOutError& e) {
        throw Failure{ExitFile, e.message()};
    }
    err << "saved " << file << '\n' << Qt::flush;
    return ExitOk;
}

// Every text of the file is judged before anything is sent: the window
// stops half-way through a plan at the first bad channel, which leaves the
// module with a mix of old and new channels.
EncodedPlan LoadPlanFile(const QString& file)
{
    const QFileInfo info(file);
    const IniFile ini(file);
    if (!info.isFile() || !info.isReadable() || !ini.Readable())
        throw Failure{ExitFile, QStringLiteral("cannot read plan file %1").arg(file)};
    PlanEncoding plan = EncodePlan(ReadPlan(ini.Document()));
    if (!plan.problems.isEmpty())
        throw Failure{ExitUsage, QStringLiteral("%1: nothing sent\n  %2").arg(file, plan.problems.join(QStringLiteral("\n  ")))};
    return plan.encoded;
}

int PlanWrite(const Options& o, const QString& file, bool verify, QTextStream& err)
{
    const EncodedPlan plan = LoadPlanFile(file);
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    WritePlanToModule(*session, plan, [&](int channel) {
        err << "writing channel " << channel << " of " << PlanChannelCount << '\n' << Qt::flush;
        current = QStringLiteral("write channel %1 frequencies").arg(channel);
    });
    if (!verify) {
        err << "done\n" << Qt::flush;
        return ExitOk;
    }
    const QStringList differences = ComparePlans(plan, ReadPlan(*session, current, err));
    if (!differences.isEmpty())
        throw Failure{ExitMismatch, QStringLiteral("verify failed:\n  ") + differences.join(QStringLiteral("\n  "))};
    err << "verified " << PlanChannelCount << " channels\n" << Qt::flush;
    return ExitOk;
}

// --- command line ------------------------------------------------------

int Dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const auto valueOption = [](const QString& name, const QString& valueName) {
        return QCommandLineOption(name, QString(), valueName);
    };
    const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    const QCommandLineOption port = valueOption(QStringLiteral("port"), QStringLiteral("COMn"));
    const QCommandLineOption baud = valueOption(QStringLiteral("baud"), QStringLiteral("rate"));
    const QCommandLineOption parity = valueOption(QStringLiteral("parity"), QStringLiteral("parity"));
    const QCommandLineOption timeout = valueOption(QStringLiteral("timeout"), QStringLiteral("ms"));
    const QCommandLineOption retries = valueOption(QStringLiteral("retries"), QStringLiteral("n"));
    const QCommandLineOption linkFolder = valueOption(QStringLiteral("link-folder"), QStringLiteral("dir"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption airRate = valueOption(QStringLiteral("air-rate"), QStringLiteral("rate"));
    const QCommandLineOption channel = valueOption(QStringLiteral("channel"), QStringLiteral("n"));
    const QCommandLineOption power = valueOption(QStringLiteral("power"), QStringLiteral("db"));
    const QCommandLineOption mode = valueOption(QStringLiteral("mode"), QStringLiteral("mode"));
    const QCommandLineOption frameHead = valueOption(QStringLiteral("frame-head"), QStringLiteral("hh"));
    const QCommandLineOption serialRate = valueOption(QStringLiteral("serial-rate"), QStringLiteral("rate"));
    const QCommandLineOption serialParity = valueOption(QStringLiteral("serial-parity"), QStringLiteral("parity"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("file"));
    const QCommandLineOption verify(QStringLiteral("verify"));
    parser.addOptions({help, port, baud, parity, timeout, retries, linkFolder, json, airRate, channel, power, mode,
                       frameHead, serialRate, serialParity, output, verify});
    if (!parser.parse(arguments))
        Usage(parser.errorText());
    if (parser.isSet(help)) {
        out << kHelp;
        return ExitOk;
    }

    Options o;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        Usage(QStringLiteral("no command given (see --help)"));
    o.command = positional.takeFirst();
    if (o.command == QLatin1String("plan")) {
        if (positional.isEmpty())
            Usage(QStringLiteral("plan: expected read or write"));
        o.command += QLatin1Char(' ') + positional.takeFirst();
    }
    o.positional = positional;

    // Which options each command takes; anything else is refused so that a
    // mistyped command line never half-happens.
    const QStringList line{QStringLiteral("port"), QStringLiteral("baud"), QStringLiteral("parity"),
                           QStringLiteral("timeout"), QStringLiteral("retries"), QStringLiteral("link-folder")};
    QStringList allowed;
    int positionalCount = 0;
    if (o.command == QLatin1String("ports")) {
        allowed = {QStringLiteral("link-folder")};
    } else if (o.command == QLatin1String("detect")) {
        allowed = line;
    } else if (o.command == QLatin1String("get")) {
        allowed = line + QStringList{QStringLiteral("json")};
    } else if (o.command == QLatin1String("set")) {
        allowed = line + QStringList{QStringLiteral("air-rate"), QStringLiteral("channel"), QStringLiteral("power"),
                                     QStringLiteral("mode"), QStringLiteral("frame-head"), QStringLiteral("serial-rate"),
                                     QStringLiteral("serial-parity")};
    } else if (o.command == QLatin1String("plan read")) {
        allowed = line + QStringList{QStringLiteral("o"), QStringLiteral("output")};
    } else if (o.command == QLatin1String("plan write")) {
        allowed = line + QStringList{QStringLiteral("verify")};
        positionalCount = 1;
    } else {
        Usage(QStringLiteral("unknown command '%1' (see --help)").arg(o.command));
    }
    for (const QString& name : parser.optionNames())
        if (!allowed.contains(name))
            Usage(QStringLiteral("%1: option --%2 does not apply").arg(o.command, name));
    if (o.positional.size() != positionalCount)
        Usage(positionalCount == 0 ? QStringLiteral("%1: unexpected argument '%2'").arg(o.command, o.positional.value(0))
                                   : QStringLiteral("%1: expected one plan file").arg(o.command));
    for (const QCommandLineOption* single : {&port, &baud, &parity, &timeout, &retries, &linkFolder, &airRate, &channel,
                                             &power, &mode, &frameHead, &serialRate, &serialParity, &output})
        if (parser.values(*single).size() > 1)
            Usage(QStringLiteral("--%1 given more than once").arg(single->names().constLast()));

    if (parser.isSet(linkFolder))
        SetPortLinkFolder(parser.value(linkFolder));
    if (o.command == QLatin1String("ports"))
        return Ports(out);

    if (!parser.isSet(port))
        Usage(QStringLiteral("%1: --port is required").arg(o.command));
    o.portNo = PortNumber(parser.value(port));
    if (parser.isSet(baud))
        o.line.rateIndex = RateIndex(QStringLiteral("baud"), parser.value(baud));
    if (parser.isSet(parity))
        o.line.parityIndex = ParityIndex(QStringLiteral("parity"), parser.value(parity));
    if (parser.isSet(timeout)) {
        o.timeoutMs = BoundedInt(QStringLiteral("timeout"), parser.value(timeout), 10, 60000);
        o.timeoutGiven = true;
    }
    if (parser.isSet(retries))
        o.retries = BoundedInt(QStringLiteral("retries"), parser.value(retries), 0, 10);

    if (o.command == QLatin1String("detect"))
        return Detect(o, out, err);
    if (o.command == QLatin1String("get"))
        return Get(o, parser.isSet(json), out, err);
    if (o.command == QLatin1String("plan read")) {
        if (!parser.isSet(output) || parser.value(output).isEmpty())
            Usage(QStringLiteral("plan read: -o FILE is required"));
        return PlanRead(o, parser.value(output), err);
    }
    if (o.command == QLatin1String("plan write"))
        return PlanWrite(o, o.positional.constFirst(), parser.isSet(verify), err);

    // set: every value is judged before the port is opened.
    std::vector<SetRequest> requests;
    if (parser.isSet(airRate)) {
        const int i = RateIndex(QStringLiteral("air-rate"), parser.value(airRate));
        requests.push_back({QStringLiteral("set air rate %1").arg(kLineRates[static_cast<std::size_t>(i)]),
                            SetAirRateRequest(kAirRateCodes[static_cast<std::size_t>(i)])});
    }
    if (parser.isSet(channel)) {
        const std::uint8_t c = ChannelValue(parser.value(channel));
        requests.push_back({QStringLiteral("set channel %1").arg(c), SetChannelRequest(c)});
    }
    if (parser.isSet(power)) {
        const std::uint8_t level = PowerLevel(parser.value(power));
        requests.push_back({QStringLiteral("set power %1").arg(QLatin1String(kPowerNames[level - kPowerLevelMin])),
                            SetPowerRequest(level)});
    }
    if (parser.isSet(mode)) {
        const QString m = parser.value(mode).trimmed().toLower();
        if (m != QLatin1String("transparent") && m != QLatin1String("frame-head"))
            Usage(QStringLiteral("--mode '%1': expected transparent or frame-head").arg(parser.value(mode)));
        requests.push_back({QStringLiteral("set mode %1").arg(m),
                            SetWorkModeRequest(m == QLatin1String("transparent") ? kTransparentMode : kFrameHeadMode)});
    }
    if (parser.isSet(frameHead)) {
        const std::uint8_t head = FrameHeadValue(parser.value(frameHead));
        requests.push_back({QStringLiteral("set frame head %1").arg(QString::number(head, 16).toUpper().rightJustified(2, QLatin1Char('0'))),
                            SetFrameHeadRequest(head)});
    }
    if (parser.isSet(serialRate) || parser.isSet(serialParity)) {
        LineChoice next = o.line;
        if (parser.isSet(serialRate))
            next.rateIndex = RateIndex(QStringLiteral("serial-rate"), parser.value(serialRate));
        if (parser.isSet(serialParity))
            next.parityIndex = ParityIndex(QStringLiteral("serial-parity"), parser.value(serialParity));
        requests.push_back({QStringLiteral("set serial rate %1").arg(LineText(next)),
                            SetSerialRateRequest(SerialRatePayload(next.rateIndex, next.parityIndex)), true});
    }
    if (requests.empty())
        Usage(QStringLiteral("set: nothing to set (see --help)"));
    return Set(o, requests, err);
}

} // namespace

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    int rc = ExitInternal;
    try {
        rc = Dispatch(arguments, out, err);
    } catch (const Failure& f) {
        err << "radioset-cli: " << f.message << '\n';
        rc = f.code;
    } catch (const SessionFailure& e) {
        err << "radioset-cli: " << e.message() << '\n';
        rc = ExitFor(e.status());
    } catch (const Exception& e) {
        err << "radioset-cli: " << e.message() << '\n';
        rc = ExitInternal;
    } catch (const std::exception& e) {
        err << "radioset-cli: " << e.what() << '\n';
        rc = ExitInternal;
    }
    out.flush();
    err.flush();
    return rc;
}

} // namespace radioset::cli
