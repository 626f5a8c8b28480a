// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include "cli/commands.h"
#include "cli/failure.h"
#include "cli/multi_port.h"
#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/port_list.h"
#include "cli/report.h"
#include "cli/transport.h"
#include "core/serial/ports.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace radioset::cli {

namespace {

// Each command's work on one port, every argument judged before any port
// is opened.
Command MakeCommand(const CommandLine& line, const PortOptions& o, const std::vector<PortTarget>& ports)
{
    if (line.command == QLatin1String("detect"))
        return [](const PortOptions& p, QTextStream& e) { return Detect(p, e); };
    if (line.command == QLatin1String("get"))
        return [](const PortOptions& p, QTextStream& e) { return Get(p, e); };
    if (line.command == QLatin1String("plan read")) {
        const QString file = line.value(QStringLiteral("output"));
        if (file.isEmpty())
            Usage(QStringLiteral("plan read: -o FILE is required"));
        const bool several = ports.size() > 1;
        QStringList files;
        for (const PortTarget& p : ports) {
            files << OutputFor(file, p, several);
            if (files.indexOf(files.constLast()) != files.size() - 1)
                Usage(QStringLiteral("plan read: two ports would write %1 (put {port} in the name)").arg(files.constLast()));
        }
        return [file, several](const PortOptions& p, QTextStream& e) {
            return PlanRead(p, OutputFor(file, p.port, several), e);
        };
    }
    if (line.command == QLatin1String("plan write")) {
        const bool verifying = line.isSet(QStringLiteral("verify"));
        auto plan = std::make_shared<const EncodedPlan>(LoadPlanFile(line.arguments.constFirst()));
        return [plan, verifying](const PortOptions& p, QTextStream& e) { return PlanWrite(p, *plan, verifying, e); };
    }
    const std::vector<SetRequest> requests = SetRequests(
        [&line](const QString& name) {
            return line.isSet(name) ? std::optional<QString>(line.value(name)) : std::nullopt;
        },
        o.line);
    if (requests.empty())
        Usage(QStringLiteral("set: nothing to set (see --help)"));
    return [requests](const PortOptions& p, QTextStream& e) { return Set(p, requests, e); };
}

int Dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment& environment)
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

    // One port prints as it always has; --json with any other command than
    // get, or several ports, gives the document of results.
    const bool json = line.isSet(QStringLiteral("json"));
    const bool get = line.command == QLatin1String("get");
    if (ports.size() == 1 && (!json || get)) {
        o.port = ports.front();
        ReportOne(command(o, err), json, out);
        return ExitOk;
    }
    std::vector<PortRun> runs;
    for (const PortTarget& p : ports) {
        runs.push_back({o, ExitInternal, {}, {}});
        runs.back().options.port = p;
    }
    RunOnEachPort(runs, command, err);
    return ReportRuns(runs, json, out);
}

} // namespace

int Run(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment ports)
{
    int rc = ExitInternal;
    QString message;
    if (const int failed = Guarded([&] { rc = Dispatch(arguments, out, err, ports); }, message); failed != ExitOk) {
        err << "radioset-cli: " << message << '\n';
        rc = failed;
    }
    out.flush();
    err.flush();
    return rc;
}

} // namespace radioset::cli
