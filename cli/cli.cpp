// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include "cli/apply.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/factory.h"
#include "cli/failure.h"
#include "cli/multi_port.h"
#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/plan_files.h"
#include "cli/port_list.h"
#include "cli/report.h"
#include "cli/run_log.h"
#include "cli/tls.h"
#include "cli/transport.h"
#include "core/plan/plan_file.h"
#include "core/local/ports.h"

#include <QCoreApplication>

#include <map>
#include <memory>
#include <vector>

namespace radioset::cli {

namespace {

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
    if (IsFactoryCommand(line.command))
        return MakeFactoryCommand(line, ports.size());
    const bool verifying = line.isSet(QStringLiteral("verify"));
    if (line.command == QLatin1String("plan write")) {
        auto plan = std::make_shared<const EncodedPlan>(LoadPlanFile(line.arguments.constFirst()));
        return [plan, verifying](const PortOptions& p, Trace& t) { return PlanWrite(p, *plan, verifying, t); };
    }
    if (line.command == QLatin1String("apply")) {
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

    if (!line.isSet(QStringLiteral("port")))
        Usage(QStringLiteral("%1: --port is required").arg(line.command));
    std::vector<PortTarget> ports;
    for (const QString& value : line.values(QStringLiteral("port"))) {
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
    std::unique_ptr<RunLog> log;
    if (line.isSet(QStringLiteral("log")))
        log = std::make_unique<RunLog>(line.value(QStringLiteral("log")));

    std::vector<PortRun> runs;
    for (const PortTarget& p : ports) {
        runs.emplace_back();
        runs.back().options = o;
        runs.back().options.port = p;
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
            err << "radioset-cli: " << run.ending.message << '\n';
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
