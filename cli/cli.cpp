// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include "core/plan/plan_format.h"
#include "core/session/plan_sync.h"
#include "core/session/line_detection.h"
#include "core/session/session.h"
#include "core/protocol/codes.h"
#include "core/base/conversions.h"
#include "core/base/exceptions.h"
#include "core/base/inifile.h"
#include "core/serial/port_environment.h"
#include "core/serial/ports.h"
#include "core/serial/transport.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <functional>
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
  detect --port PORT             try the 18 line settings (1200..38400 baud,
                                 none/odd/even) from --baud/--parity on;
                                 prints "BAUD PARITY" of the one that answers
  get --port PORT                read air rate, working channel, power level
  set --port PORT OPTIONS        set, in this order, any of:
      --air-rate RATE            1200|2400|4800|9600|19200|38400
      --channel N                1..255
      --power DB                 0|5|10|15 (dB, "DB" suffix allowed)
      --mode MODE                transparent|frame-head
      --frame-head HH            one or two hexadecimal digits
      --serial-rate RATE         the module's own baud rate, sent last; the
      --serial-parity PARITY     module then listens at the new setting only
                                 (each defaults to the current --baud/--parity)
  plan read --port PORT -o FILE  read all 32 channels into an INI plan file
  plan write --port PORT FILE    write all 32 channels of an INI plan file;
      [--verify]                 then read them back and compare

Line options (every command that talks to the module):
  --port PORT                    COMn, n, or a network serial port
                                 rfc2217://host:port; give it several times
                                 to run the command on all ports at once
  --baud RATE                    1200|2400|4800|9600|19200|38400 (default 9600)
  --parity PARITY                none|odd|even (default none)
  --timeout MS                   wait for each answer (default 1000; detect 500)
  --retries N                    resend an unanswered request up to N times
                                 (default 2; never for --serial-rate)
  --link-folder DIR              folder of COMn links (default
                                 ~/.local/share/radioset/ports)
  --json                         results as JSON: get prints one object; with
                                 several ports, or any other command, one
                                 document {"exit": N, "results": [...]} with
                                 a result per port
  --help                         this text

Progress and errors go to stderr, results to stdout.

Several ports: each port prints one line "PORT: ok: RESULT" or
"PORT: failed (exit N): MESSAGE", in the order given; progress lines on
stderr begin with "PORT: ". A port failing never stops the others. plan
read writes one file per port: FILE with "-PORT" before its extension
(plan.ini: plan-COM3.ini, plan-10.0.0.7-4011.ini), or wherever "{port}"
in FILE says. The exit code is the highest of the ports' codes.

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

// One --port value: a COM number, or a network port's address.
struct PortTarget {
    QString label;   // "COMn", or the address as given
    int portNo = 0;  // 0 for a network port
    QString address; // rfc2217://host:port
};

// An address is taken when a transport is registered for its scheme.
PortTarget ParsePort(const QString& text, const TransportRegistry& transports)
{
    const QString trimmed = text.trimmed();
    if (const TransportRegistry::Scheme* scheme = transports.schemeOf(trimmed)) {
        if (scheme->accepts && !scheme->accepts(trimmed))
            Usage(QStringLiteral("--port '%1': expected %2").arg(text, scheme->form));
        return {trimmed, 0, trimmed};
    }
    bool ok = false;
    const int n = text.toInt(&ok);
    const int port = ok ? n : PortNo(text);
    if (port < 1)
        Usage(QStringLiteral("--port '%1': expected %2")
                  .arg(text, (QStringList{QStringLiteral("COMn, n (at least 1)")} + transports.forms())
                                 .join(QStringLiteral(" or "))));
    return {PortName(port), port, {}};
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
    // Lives through the whole run, every port's thread included.
    const PortEnvironment* ports = nullptr;
    QString command;
    QStringList positional;
    PortTarget port;
    LineChoice line;
    int timeoutMs = kDefaultTimeoutMs;
    bool timeoutGiven = false;
    int retries = kDefaultRetries;
};

// The session on the chosen port, not yet open. A script waits for every
// answer, and has to know when to give up.
std::unique_ptr<ModuleSession> MakeSession(const Options& o, int timeoutMs, int retries)
{
    std::unique_ptr<SerialTransport> transport = o.port.address.isEmpty() ? o.ports->transport(o.port.portNo)
                                                                           : o.ports->transports.address(o.port.address);
    if (!transport)
        throw Failure{ExitPort, QStringLiteral("%1: no such port (see radioset-cli ports)").arg(o.port.label)};
    return std::make_unique<ModuleSession>(std::move(transport), SessionOptions{timeoutMs, retries});
}

// Throws Failure(ExitPort) when the port cannot be opened at `line`.
void Open(ModuleSession& session, const Options& o, const LineChoice& line)
{
    try {
        session.open(line.settings());
    } catch (const ECommError& e) {
        throw Failure{ExitPort, QStringLiteral("%1 at %2: %3").arg(o.port.label, LineText(line), e.fullText())};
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

int Ports(const PortEnvironment& environment, QTextStream& out)
{
    QList<SystemPort> ports = SystemPorts(environment.linkFolder);
    std::sort(ports.begin(), ports.end(),
              [](const SystemPort& a, const SystemPort& b) { return PortNo(a.name) < PortNo(b.name); });
    for (const SystemPort& p : ports)
        out << p.name << '\t' << p.device << '\n';
    return ExitOk;
}

// What a command found on one port: what one port prints on stdout, the
// one line that stands for it among several ports, and its JSON fields.
struct Outcome {
    QString text;
    QString summary;
    QJsonObject fields;
};

Outcome Detect(const Options& o, QTextStream& err)
{
    const std::unique_ptr<ModuleSession> session = MakeSession(o, o.timeoutMs, 0);
    // A port that opens and goes away again at once (a server that hangs up
    // on every connection) is as unusable as one that does not open: each
    // setting is judged when the next begins, and the last at the end.
    int lost = 0;
    bool stepOpened = false;
    const auto endStep = [&] {
        if (stepOpened && !session->isOpen()) {
            ++lost;
            err << "  the port went away\n" << Qt::flush;
        }
        stepOpened = false;
    };
    DetectProgress progress;
    progress.trying = [&](const LineChoice& line) {
        endStep();
        stepOpened = true;
        err << "detect: trying " << LineText(line) << '\n' << Qt::flush;
    };
    // A pty refuses even parity; a real adapter may refuse a rate.
    progress.openFailed = [&](const LineChoice&, const QString& error) {
        stepOpened = false;
        err << "  " << error << '\n' << Qt::flush;
    };
    const DetectResult result =
        DetectLine(*session, o.line, o.timeoutGiven ? o.timeoutMs : kDetectWaitMs, progress);
    if (result.found) {
        QJsonObject fields;
        fields.insert(QStringLiteral("baud"), result.found->baud());
        fields.insert(QStringLiteral("parity"), ParityName(result.found->parityIndex));
        return {LineText(*result.found) + QLatin1Char('\n'), LineText(*result.found), fields};
    }
    endStep();
    if (result.unopened == kSweepSettingCount)
        throw Failure{ExitPort, QStringLiteral("%1: could not be opened at any setting").arg(o.port.label)};
    if (result.unopened + lost == kSweepSettingCount)
        throw Failure{ExitPort, QStringLiteral("%1: could not be opened, or went away, at every setting").arg(o.port.label)};
    throw Failure{ExitNoAnswer, QStringLiteral("detect: no answer at any of the %1 settings").arg(kSweepSettingCount)};
}

Outcome Get(const Options& o, bool json, QTextStream& err)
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
    Outcome outcome;
    outcome.fields.insert(QStringLiteral("port"), o.port.label);
    outcome.fields.insert(QStringLiteral("air_rate"),
                          airIndex < 0 ? QJsonValue() : QJsonValue(kLineRates[static_cast<std::size_t>(airIndex)]));
    outcome.fields.insert(QStringLiteral("air_rate_code"), air);
    outcome.fields.insert(QStringLiteral("channel"), channel);
    outcome.fields.insert(QStringLiteral("power"), powerKnown ? QJsonValue(powerText) : QJsonValue());
    outcome.fields.insert(QStringLiteral("power_level"), power);
    outcome.summary = QStringLiteral("air-rate %1, channel %2, power %3").arg(AirRateText(air)).arg(channel).arg(powerText);
    if (json)
        outcome.text = QString::fromUtf8(QJsonDocument(outcome.fields).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
    else
        outcome.text = QStringLiteral("air-rate %1\nchannel %2\npower %3\n").arg(AirRateText(air)).arg(channel).arg(powerText);
    return outcome;
}

struct SetRequest {
    QString what;
    Request request;
    bool changesLine = false;
};

Outcome Set(const Options& o, const std::vector<SetRequest>& requests, QTextStream& err)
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
    return {{}, QStringLiteral("done"), {}};
}

EncodedPlan ReadPlan(ModuleSession& session, QString& current, QTextStream& err)
{
    return ReadPlanFromModule(session, [&](int channel) {
        err << "reading channel " << channel << " of " << PlanChannelCount << '\n' << Qt::flush;
        current = QStringLiteral("read channel %1 frequencies").arg(channel);
    });
}

Outcome PlanRead(const Options& o, const QString& file, QTextStream& err)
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
    return {{}, QStringLiteral("saved %1").arg(file), QJsonObject{{QStringLiteral("file"), file}}};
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

Outcome PlanWrite(const Options& o, const EncodedPlan& plan, bool verify, QTextStream& err)
{
    QString current;
    const std::unique_ptr<ModuleSession> session = OpenSession(o, err, current);
    WritePlanToModule(*session, plan, [&](int channel) {
        err << "writing channel " << channel << " of " << PlanChannelCount << '\n' << Qt::flush;
        current = QStringLiteral("write channel %1 frequencies").arg(channel);
    });
    if (!verify) {
        err << "done\n" << Qt::flush;
        return {{}, QStringLiteral("written %1 channels").arg(PlanChannelCount), {}};
    }
    const QStringList differences = ComparePlans(plan, ReadPlan(*session, current, err));
    if (!differences.isEmpty())
        throw Failure{ExitMismatch, QStringLiteral("verify failed:\n  ") + differences.join(QStringLiteral("\n  "))};
    err << "verified " << PlanChannelCount << " channels\n" << Qt::flush;
    return {{}, QStringLiteral("verified %1 channels").arg(PlanChannelCount), {}};
}

// --- several ports -----------------------------------------------------

// Runs `body`; a failure becomes its exit code and message.
int Guarded(const std::function<void()>& body, QString& message)
{
    try {
        body();
        return ExitOk;
    } catch (const Failure& f) {
        message = f.message;
        return f.code;
    } catch (const SessionFailure& e) {
        message = e.message();
        return ExitFor(e.status());
    } catch (const Exception& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    return ExitInternal;
}

// A port's progress and errors: whole lines only, each behind the port's
// name, so that lines from ports working at once never mix. What one write
// brings (a message of several lines) stays together.
class PortLines final : public QIODevice {
public:
    PortLines(QTextStream& target, QMutex& mutex, QString prefix)
        : target_(target), mutex_(mutex), prefix_(std::move(prefix))
    {
        open(QIODevice::WriteOnly);
    }
    ~PortLines() override
    {
        if (!pending_.isEmpty())
            emitLines(pending_ + '\n');
    }
    PortLines(const PortLines&) = delete;
    PortLines& operator=(const PortLines&) = delete;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        pending_.append(data, static_cast<qsizetype>(size));
        const qsizetype end = pending_.lastIndexOf('\n');
        if (end >= 0) {
            emitLines(pending_.left(end + 1));
            pending_.remove(0, end + 1);
        }
        return size;
    }

private:
    // `lines` ends in a line end.
    void emitLines(const QByteArray& lines)
    {
        QString text;
        for (const QByteArray& line : lines.chopped(1).split('\n'))
            text += prefix_ + QString::fromUtf8(line) + QLatin1Char('\n');
        const QMutexLocker lock(&mutex_);
        target_ << text << Qt::flush;
    }

    QTextStream& target_;
    QMutex& mutex_;
    QString prefix_;
    QByteArray pending_;
};

using Command = std::function<Outcome(const Options&, QTextStream& err)>;

struct PortRun {
    Options options;
    int code = ExitInternal;
    QString message;
    Outcome outcome;
};

// One thread a port, each with its own session and transport, created,
// used and destroyed on that thread. This thread keeps its event loop
// running meanwhile, for whatever else lives on it.
void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, QTextStream& err)
{
    QMutex mutex;
    QEventLoop loop;
    std::size_t running = runs.size();
    std::vector<std::unique_ptr<QThread>> threads;
    for (PortRun& run : runs) {
        threads.emplace_back(QThread::create([&run, &command, &err, &mutex] {
            PortLines lines(err, mutex, run.options.port.label + QStringLiteral(": "));
            QTextStream portErr(&lines);
            run.code = Guarded([&] { run.outcome = command(run.options, portErr); }, run.message);
            if (run.code != ExitOk)
                portErr << "failed: " << run.message << '\n';
            portErr.flush();
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&running, &loop] {
            if (--running == 0)
                loop.quit();
        });
    }
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->start();
    loop.exec();
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->wait();
}

// One result line a port, in the order the ports were given, or one JSON
// document; the exit code is the highest of the ports'.
int ReportRuns(const std::vector<PortRun>& runs, bool json, QTextStream& out)
{
    int worst = ExitOk;
    QJsonArray results;
    for (const PortRun& run : runs) {
        worst = std::max(worst, run.code);
        if (json) {
            QJsonObject result = run.outcome.fields;
            result.insert(QStringLiteral("port"), run.options.port.label);
            result.insert(QStringLiteral("exit"), run.code);
            result.insert(QStringLiteral("error"), run.code == ExitOk ? QJsonValue() : QJsonValue(run.message));
            results.append(result);
        } else if (run.code == ExitOk) {
            out << run.options.port.label << ": ok: " << run.outcome.summary << '\n';
        } else {
            QString message = run.message;
            message.replace(QRegularExpression(QStringLiteral(":\\s*\\n\\s*")), QStringLiteral(": "));
            message.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral("; "));
            out << run.options.port.label << ": failed (exit " << run.code << "): " << message << '\n';
        }
    }
    if (json) {
        const QJsonObject document{{QStringLiteral("exit"), worst}, {QStringLiteral("results"), results}};
        out << QJsonDocument(document).toJson(QJsonDocument::Compact) << '\n';
    }
    return worst;
}

// Where plan read writes for one port. "{port}" in the name stands for the
// port; otherwise, with several ports, the port goes before the extension:
// plan.ini becomes plan-COM3.ini, plan-192.168.1.20-4001.ini.
QString OutputFor(const QString& file, const PortTarget& port, bool several)
{
    QString tag = port.label;
    if (!port.address.isEmpty())
        tag = tag.mid(tag.indexOf(QLatin1String("//")) + 2);
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._]+")), QStringLiteral("-"));
    while (tag.startsWith(u'-'))
        tag.remove(0, 1);
    while (tag.endsWith(u'-'))
        tag.chop(1);
    if (file.contains(QLatin1String("{port}")))
        return QString(file).replace(QLatin1String("{port}"), tag);
    if (!several)
        return file;
    const qsizetype slash = file.lastIndexOf(u'/');
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot > slash + 1)
        return file.left(dot) + QLatin1Char('-') + tag + file.mid(dot);
    return file + QLatin1Char('-') + tag;
}

// --- command line ------------------------------------------------------

int Dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment& environment)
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
    o.ports = &environment;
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
    } else if (o.command == QLatin1String("detect") || o.command == QLatin1String("get")) {
        allowed = line;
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
    if (o.command != QLatin1String("ports"))
        allowed << QStringLiteral("json");
    for (const QString& name : parser.optionNames())
        if (!allowed.contains(name))
            Usage(QStringLiteral("%1: option --%2 does not apply").arg(o.command, name));
    if (o.positional.size() != positionalCount)
        Usage(positionalCount == 0 ? QStringLiteral("%1: unexpected argument '%2'").arg(o.command, o.positional.value(0))
                                   : QStringLiteral("%1: expected one plan file").arg(o.command));
    for (const QCommandLineOption* single : {&baud, &parity, &timeout, &retries, &linkFolder, &airRate, &channel,
                                             &power, &mode, &frameHead, &serialRate, &serialParity, &output})
        if (parser.values(*single).size() > 1)
            Usage(QStringLiteral("--%1 given more than once").arg(single->names().constLast()));

    if (parser.isSet(linkFolder))
        environment.linkFolder = parser.value(linkFolder);
    if (o.command == QLatin1String("ports"))
        return Ports(environment, out);

    if (!parser.isSet(port))
        Usage(QStringLiteral("%1: --port is required").arg(o.command));
    std::vector<PortTarget> ports;
    for (const QString& value : parser.values(port)) {
        PortTarget target = ParsePort(value, environment.transports);
        for (const PortTarget& earlier : ports)
            if (earlier.label.compare(target.label, Qt::CaseInsensitive) == 0)
                Usage(QStringLiteral("--port %1 given more than once").arg(target.label));
        ports.push_back(std::move(target));
    }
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

    const bool several = ports.size() > 1;
    const bool jsonOutput = parser.isSet(json);
    Command command;
    if (o.command == QLatin1String("detect")) {
        command = [](const Options& p, QTextStream& e) { return Detect(p, e); };
    } else if (o.command == QLatin1String("get")) {
        command = [jsonOutput](const Options& p, QTextStream& e) { return Get(p, jsonOutput, e); };
    } else if (o.command == QLatin1String("plan read")) {
        if (!parser.isSet(output) || parser.value(output).isEmpty())
            Usage(QStringLiteral("plan read: -o FILE is required"));
        const QString file = parser.value(output);
        QStringList files;
        for (const PortTarget& p : ports) {
            files << OutputFor(file, p, several);
            if (files.indexOf(files.constLast()) != files.size() - 1)
                Usage(QStringLiteral("plan read: two ports would write %1 (put {port} in the name)").arg(files.constLast()));
        }
        command = [file, several](const Options& p, QTextStream& e) {
            return PlanRead(p, OutputFor(file, p.port, several), e);
        };
    } else if (o.command == QLatin1String("plan write")) {
        const bool verifying = parser.isSet(verify);
        auto plan = std::make_shared<const EncodedPlan>(LoadPlanFile(o.positional.constFirst()));
        command = [plan, verifying](const Options& p, QTextStream& e) { return PlanWrite(p, *plan, verifying, e); };
    } else {
        // set: every value is judged before any port is opened.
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
        command = [requests](const Options& p, QTextStream& e) { return Set(p, requests, e); };
    }

    // One port prints as it always has; --json with any other command than
    // get, or several ports, gives the document of results.
    if (!several && (!jsonOutput || o.command == QLatin1String("get"))) {
        o.port = ports.front();
        out << command(o, err).text;
        return ExitOk;
    }
    std::vector<PortRun> runs;
    for (const PortTarget& p : ports) {
        runs.push_back({o, ExitInternal, {}, {}});
        runs.back().options.port = p;
    }
    RunOnEachPort(runs, command, err);
    return ReportRuns(runs, jsonOutput, out);
}

} // namespace

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment ports)
{
    int rc = ExitInternal;
    try {
        rc = Dispatch(arguments, out, err, ports);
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
