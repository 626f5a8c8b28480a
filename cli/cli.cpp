// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"

#include "cli/commands/commands.h"
#include "cli/commands/console.h"
#include "cli/commands/failure.h"
#include "cli/runs/multi_port.h"
#include "cli/options.h"
#include "cli/commands/parameters.h"
#include "cli/runs/report.h"
#include "cli/runs/run_log.h"
#include "cli/station/station.h"
#include "cli/tls.h"
#include "cli/commands/transport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace radioset::cli {

namespace {

// "20261213T222255Z-9f86d081": when it started, and enough chance to tell
// apart runs started in the same second on other stations.
QString NewRunId()
{
    // UTC time as yyyyMMdd'T'HHmmss'Z', a dash, then a 32-bit random number in hex padded to eight
    // digits. For example, 0x1a2b becomes 00001a2b.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) + QLatin1Char('-') +
           QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
}

// --tag KEY=VALUE, each key once.
QJsonObject Tags(const QStringList& values)
{
    // Static, so the expression is built once for every call.
    static const QRegularExpression key(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    QJsonObject tags;
    for (const QString& value : values) {
        // The split is at the first '=': "a=b=c" gives key "a" and value "b=c", and "a=" gives an
        // empty value. Without any '=', indexOf gives -1 and the tag is refused.
        const qsizetype equals = value.indexOf(u'=');
        const QString name = value.left(equals);
        if (equals < 0 || !key.match(name).hasMatch())
            Usage(QStringLiteral("--tag '%1': expected KEY=VALUE, the key of letters, digits, '_', '.' or '-'")
                      .arg(value));
        // A repeated key is refused rather than letting the last value win.
        if (tags.contains(name))
            Usage(QStringLiteral("--tag %1 given more than once").arg(name));
        tags.insert(name, value.mid(equals + 1));
    }
    return tags;
}

int Dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment& environment,
             bool errIsTerminal)
{
    const CommandLine line = ParseCommandLine(arguments);
    // --help and --version are answered before the command is looked at or any port is judged.
    if (line.help) {
        out << HelpText();
        return ExitOk;
    }
    if (line.version) {
        out << "radioset-cli " << QCoreApplication::applicationVersion() << '\n';
        return ExitOk;
    }
    // The link folder is replaced first, because ParsePort below resolves ports through this
    // environment.
    if (line.isSet(opt::linkFolder))
        environment.linkFolder = line.value(opt::linkFolder);
    const CommandRow& row = *FindCommandRow(line.command);
    // Commands that don't talk to the module run whole here, and no port option is judged for
    // them.
    if (!row.talksToModule)
        return row.run(line, out, err, environment);

    QStringList portValues = line.values(opt::port);
    // --failed-in takes its ports from an earlier run's failures, so giving it together with
    // --port is a usage error.
    if (line.isSet(opt::failedIn)) {
        if (line.isSet(opt::port))
            Usage(QStringLiteral("%1: --port and --failed-in: give one").arg(line.command));
        portValues = FailedPorts(line.value(opt::failedIn), err);
    } else if (!line.isSet(opt::port)) {
        Usage(QStringLiteral("%1: --port is required").arg(line.command));
    }
    // Every USB serial adapter: a station takes those plugged in later too.
    const bool autoPorts = portValues.removeAll(QStringLiteral("auto")) > 0;
    if (autoPorts && !row.loop)
        portValues += AutoPorts();
    const QJsonObject tags = Tags(line.values(opt::tag));
    std::vector<PortTarget> ports;
    // Each target is compared with every earlier one. The message names the earlier spelling when
    // the two differ by more than case, such as a COM name and its device path.
    for (const QString& value : portValues) {
        PortTarget target = ParsePort(value, environment);
        for (const PortTarget& earlier : ports)
            if (SamePort(earlier, target))
                Usage(earlier.label.compare(target.label, Qt::CaseInsensitive) == 0
                          ? QStringLiteral("--port %1 given more than once").arg(target.label)
                          : QStringLiteral("--port %1 given more than once (as %2)").arg(earlier.label, target.label));
        ports.push_back(std::move(target));
    }
    ApplyTlsOptions(line, ports, environment);
    PortOptions o;
    o.ports = &environment;
    // Only options given on the line override the defaults in o.line.
    if (line.isSet(opt::baud))
        o.line.rateIndex = RateIndex(OptionLabel(opt::baud), line.value(opt::baud));
    if (line.isSet(opt::parity))
        o.line.parityIndex = ParityIndex(OptionLabel(opt::parity), line.value(opt::parity));
    if (line.isSet(opt::timeout)) {
        // The time-out is bounded to 10..60000 ms, and retries to 0..10. timeoutGiven records that
        // the value was chosen explicitly.
        o.timeoutMs = BoundedInt(OptionLabel(opt::timeout), line.value(opt::timeout), 10, 60000);
        o.timeoutGiven = true;
    }
    if (line.isSet(opt::retries))
        o.retries = BoundedInt(OptionLabel(opt::retries), line.value(opt::retries), 0, 10);
    // The command is made before any port opens, so a bad plan or configuration is refused before
    // anything is sent.
    const Command command = row.make(line, o, ports);
    // Every argument was judged: nothing left to redo is no failure.
    if (ports.empty() && !autoPorts) {
        err << "radioset-cli: no port failed in " << line.value(opt::failedIn) << "; nothing to do\n";
        return ExitOk;
    }
    // One log for every port; the ports get a raw pointer, while the unique_ptr keeps the log
    // alive until Dispatch returns.
    std::unique_ptr<RunLog> log;
    if (line.isSet(opt::log))
        log = std::make_unique<RunLog>(line.value(opt::log));

    // One id for every port of this invocation, so that a run's records can
    // be told from the next run's in a shared log.
    const QString runId = NewRunId();
    // Flushed so the id shows before a long run starts.
    err << "radioset-cli: run " << runId << '\n' << Qt::flush;
    // A loop row, such as station, takes ownership of the ports and returns its own exit code.
    if (row.loop)
        return row.loop(line, command, o, std::move(ports), autoPorts, tags, runId, log.get(), out, err,
                        errIsTerminal);
    std::vector<PortRun> runs;
    // Each port gets its own copy of the options with only the port changed, plus the shared run
    // id and tags.
    for (const PortTarget& p : ports) {
        runs.emplace_back();
        runs.back().options = o;
        runs.back().options.port = p;
        runs.back().record.runId = runId;
        runs.back().record.tags = tags;
    }
    Console console(err, errIsTerminal);
    console.setPorts(static_cast<int>(runs.size()));
    // One port prints as it always has; --json, but for a command whose one
    // result stands alone, or several ports give the document of results.
    const bool json = line.isSet(opt::json);
    if (runs.size() == 1 && (!json || row.jsonAlone)) {
        PortRun& run = runs.front();
        RunPort(run, command, line.command, console, log.get(), {});
        console.finish();
        if (const std::optional<Failure>& f = run.failure) {
            // A comparison's differences are its result, for scripts to read.
            if (row.differencesOnStdout && !json && !f->differences.empty()) {
                for (const Difference& d : f->differences)
                    out << d.text() << '\n';
                err << "radioset-cli: " << f->cause << ": " << f->differences.size()
                    << (f->differences.size() == 1 ? " difference" : " differences") << '\n';
            } else {
                err << "radioset-cli: " << FailureText(*f) << '\n';
            }
            if (!f->hint.isEmpty())
                err << "radioset-cli: hint: " << f->hint << '\n';
            // The exit code comes from the failure itself; for example, a mismatch exits 6.
            return f->exitCode();
        }
        ReportOne(run, json, out);
        return ExitOk;
    }
    // Ports beyond what the descriptors allow wait their turn.
    RunOnEachPort(runs, command, line.command, console, log.get(), PortsAtOnce(runs.size()));
    console.finish();
    // ReportRuns turns the runs' results into the one exit code of the invocation.
    return ReportRuns(runs, json, out);
}

} // namespace

// rc starts at ExitInternal and is replaced by Dispatch's result. When Guard reports a failure,
// its text goes to err and its exit code is returned. Both streams are flushed in every case,
// since QTextStream buffers.
int Run(const QStringList& arguments, QTextStream& out, QTextStream& err, PortEnvironment ports, bool errIsTerminal)
{
    int rc = ExitInternal;
    if (const std::optional<Failure> failed =
            Guard([&] { rc = Dispatch(arguments, out, err, ports, errIsTerminal); })) {
        err << "radioset-cli: " << FailureText(*failed) << '\n';
        rc = failed->exitCode();
    }
    out.flush();
    err.flush();
    return rc;
}

} // namespace radioset::cli
