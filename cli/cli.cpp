// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include "cli/apply.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/failure.h"
#include "cli/multi_port.h"
#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/plan_files.h"
#include "cli/port_list.h"
#include "cli/report.h"
#include "cli/run_log.h"
#include "cli/station.h"
#include "cli/tls.h"
#include "cli/transport.h"
#include "core/plan/plan_file.h"
#include "core/local/ports.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace radioset::cli {

namespace {

// "20261213T222255Z-9f86d081": when it started, and enough chance to tell
// apart runs started in the same second on other stations.
QString NewRunId()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
}

// --tag KEY=VALUE, each key once.
QJsonObject Tags(const QStringList& values)
{
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    QJsonObject tags;
    for (const QString& value : values) {
        const qsizetype equals = value.indexOf(u'=');
        const QString name = value.left(equals);
        if (equals < 0 || !key.match(name).hasMatch())
            Usage(QStringLiteral("--tag '%1': expected KEY=VALUE, the key of letters, digits, '_', '.' or '-'")
                      .arg(value));
        if (tags.contains(name))
            Usage(QStringLiteral("--tag %1 given more than once").arg(name));
        tags.insert(name, value.mid(equals + 1));
    }
    return tags;
}

// Each command's work on one port, every argument judged before any port
// is opened.
Command MakeCommand(const CommandLine& line, const PortOptions& o, const std::vector<PortTarget>& ports)
{
    if (line.command == QLatin1String("detect"))
        return [](const PortOptions& p, Trace& t) { return Detect(p, t); };
    if (line.command == QLatin1String("get"))
        return [](const PortOptions& p, Trace& t) { return Get(p, t); };
    if (line.command == QLatin1String("plan read") || line.command == QLatin1String("capture")) {
        const QString file = line.value(QStringLiteral("output"));
        if (file.isEmpty())
            Usage(QStringLiteral("%1: -o FILE is required").arg(line.command));
        // What is read keeps the window's INI layout (and capture's [Module]
        // section, which a CSV cannot hold); a CSV is made from it.
        if (IsCsvFileName(file))
            Usage(QStringLiteral("%1: -o %2: writes an INI file; make a CSV from it with plan export")
                      .arg(line.command, file));
        const bool several = ports.size() > 1;
        QStringList files;
        for (const PortTarget& p : ports) {
            files << OutputFor(file, p, several);
            if (files.indexOf(files.constLast()) != files.size() - 1)
                Usage(QStringLiteral("%1: two ports would write %2 (put {port} in the name)")
                          .arg(line.command, files.constLast()));
        }
        // A run that cannot keep what it reads is refused before it starts,
        // not after. Each port's thread writes its own output only.
        auto outputs = std::make_shared<std::map<QString, std::unique_ptr<OutputFile>>>();
        for (const QString& name : files)
            outputs->emplace(name, std::make_unique<OutputFile>(name));
        const bool capture = line.command == QLatin1String("capture");
        return [file, several, outputs, capture](const PortOptions& p, Trace& t) {
            OutputFile& output = *outputs->at(OutputFor(file, p.port, several));
            return capture ? Capture(p, output, t) : PlanRead(p, output, t);
        };
    }
    if (line.command == QLatin1String("verify")) {
        auto configuration =
            std::make_shared<const Configuration>(LoadConfiguration(line.arguments.constFirst(), o.line));
        if (!configuration->plan && std::ranges::none_of(configuration->parameters, [](const SetRequest& r) {
                return std::ranges::any_of(ReadCommands(), [&r](const CommandDef* read) {
                    return qstrcmp(read->cliName, r.command->cliName) == 0;
                });
            }))
            Usage(QStringLiteral("verify: %1 holds nothing the module can report (no channel, no AirRate, Channel "
                                 "or Power)")
                      .arg(configuration->name));
        return [configuration](const PortOptions& p, Trace& t) { return Verify(p, *configuration, t); };
    }
    const bool verifying = line.isSet(QStringLiteral("verify"));
    if (line.command == QLatin1String("plan write")) {
        auto plan = std::make_shared<const EncodedPlan>(LoadPlanFile(line.arguments.constFirst()));
        return [plan, verifying](const PortOptions& p, Trace& t) { return PlanWrite(p, *plan, verifying, t); };
    }
    if (line.command == QLatin1String("apply") || line.command == QLatin1String("station")) {
        auto configuration =
            std::make_shared<const Configuration>(LoadConfiguration(line.arguments.constFirst(), o.line));
        return [configuration, verifying](const PortOptions& p, Trace& t) {
            return Apply(p, *configuration, verifying, t);
        };
    }
    const std::vector<SetRequest> requests = SetRequests(
        [&line](const QString& name) {
            return line.isSet(name) ? std::optional<QString>(line.value(name)) : std::nullopt;
        },
        o.line);
    if (requests.empty())
        Usage(QStringLiteral("set: nothing to set (see --help)"));
    return [requests](const PortOptions& p, Trace& t) { return Set(p, requests, t); };
}

int Dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment& environment,
             bool errIsTerminal)
{
    const CommandLine line = ParseCommandLine(arguments);
    if (line.help) {
        out << HelpText();
        return ExitOk;
    }
    if (line.version) {
        out << "radioset-cli " << QCoreApplication::applicationVersion() << '\n';
        return ExitOk;
    }
    if (line.isSet(QStringLiteral("link-folder")))
        environment.linkFolder = line.value(QStringLiteral("link-folder"));
    if (line.command == QLatin1String("ports")) {
        ListPorts(environment, line.isSet(QStringLiteral("json")), out, err);
        return ExitOk;
    }
    if (IsPlanFileCommand(line.command))
        return RunPlanFileCommand(line, out, err);

    QStringList portValues = line.values(QStringLiteral("port"));
    if (line.isSet(QStringLiteral("failed-in"))) {
        if (line.isSet(QStringLiteral("port")))
            Usage(QStringLiteral("%1: --port and --failed-in: give one").arg(line.command));
        portValues = FailedPorts(line.value(QStringLiteral("failed-in")), err);
    } else if (!line.isSet(QStringLiteral("port"))) {
        Usage(QStringLiteral("%1: --port is required").arg(line.command));
    }
    // Every USB serial adapter: a station takes those plugged in later too.
    const bool autoPorts = portValues.removeAll(QStringLiteral("auto")) > 0;
    if (autoPorts && line.command != QLatin1String("station"))
        portValues += AutoPorts();
    const QJsonObject tags = Tags(line.values(QStringLiteral("tag")));
    std::vector<PortTarget> ports;
    for (const QString& value : portValues) {
        PortTarget target = ParsePort(value, environment.transports);
        for (const PortTarget& earlier : ports)
            if (SamePort(earlier, target, environment))
                Usage(earlier.label.compare(target.label, Qt::CaseInsensitive) == 0
                          ? QStringLiteral("--port %1 given more than once").arg(target.label)
                          : QStringLiteral("--port %1 given more than once (as %2)").arg(earlier.label, target.label));
        ports.push_back(std::move(target));
    }
    ApplyTlsOptions(line, ports, environment);
    PortOptions o;
    o.ports = &environment;
    if (line.isSet(QStringLiteral("baud")))
        o.line.rateIndex = RateIndex(QStringLiteral("baud"), line.value(QStringLiteral("baud")));
    if (line.isSet(QStringLiteral("parity")))
        o.line.parityIndex = ParityIndex(QStringLiteral("parity"), line.value(QStringLiteral("parity")));
    if (line.isSet(QStringLiteral("timeout"))) {
        o.timeoutMs = BoundedInt(QStringLiteral("timeout"), line.value(QStringLiteral("timeout")), 10, 60000);
        o.timeoutGiven = true;
    }
    if (line.isSet(QStringLiteral("retries")))
        o.retries = BoundedInt(QStringLiteral("retries"), line.value(QStringLiteral("retries")), 0, 10);
    const Command command = MakeCommand(line, o, ports);
    // Every argument was judged: nothing left to redo is no failure.
    if (ports.empty() && !autoPorts) {
        err << "radioset-cli: no port failed in " << line.value(QStringLiteral("failed-in")) << "; nothing to do\n";
        return ExitOk;
    }
    std::unique_ptr<RunLog> log;
    if (line.isSet(QStringLiteral("log")))
        log = std::make_unique<RunLog>(line.value(QStringLiteral("log")));

    // One id for every port of this invocation, so that a run's records can
    // be told from the next run's in a shared log.
    const QString runId = NewRunId();
    err << "radioset-cli: run " << runId << '\n' << Qt::flush;
    if (line.command == QLatin1String("station"))
        return RunStation(line, command, o, std::move(ports), autoPorts, tags, runId, log.get(), out, err,
                          errIsTerminal);
    std::vector<PortRun> runs;
    for (const PortTarget& p : ports) {
        runs.emplace_back();
        runs.back().options = o;
        runs.back().options.port = p;
        runs.back().record.runId = runId;
        runs.back().record.tags = tags;
    }
    Console console(err, errIsTerminal);
    console.setPorts(static_cast<int>(runs.size()));
    // One port prints as it always has; --json with any other command than
    // get, or several ports, gives the document of results.
    const bool json = line.isSet(QStringLiteral("json"));
    const bool get = line.command == QLatin1String("get");
    if (runs.size() == 1 && (!json || get)) {
        PortRun& run = runs.front();
        RunPort(run, command, line.command, console, log.get(), {});
        console.finish();
        if (run.ending.code != ExitOk) {
            // A comparison's differences are its result, for scripts to read.
            if (line.command == QLatin1String("verify") && !json && !run.ending.differences.empty()) {
                for (const Difference& d : run.ending.differences)
                    out << d.text() << '\n';
                err << "radioset-cli: " << run.ending.message << ": " << run.ending.differences.size()
                    << (run.ending.differences.size() == 1 ? " difference" : " differences") << '\n';
            } else {
                err << "radioset-cli: " << run.ending.text() << '\n';
            }
            if (!run.ending.hint.isEmpty())
                err << "radioset-cli: hint: " << run.ending.hint << '\n';
            return run.ending.code;
        }
        ReportOne(run, json, out);
        return ExitOk;
    }
    // Ports beyond what the descriptors allow wait their turn.
    RunOnEachPort(runs, command, line.command, console, log.get(), PortsAtOnce(runs.size()));
    console.finish();
    return ReportRuns(runs, json, out);
}

} // namespace

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment ports, bool errIsTerminal)
{
    int rc = ExitInternal;
    if (const Ending failed = Guard([&] { rc = Dispatch(arguments, out, err, ports, errIsTerminal); });
        failed.code != ExitOk) {
        err << "radioset-cli: " << failed.message << '\n';
        rc = failed.code;
    }
    out.flush();
    err.flush();
    return rc;
}

} // namespace radioset::cli
