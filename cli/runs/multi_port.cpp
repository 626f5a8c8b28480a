// SPDX-License-Identifier: Apache-2.0
#include "cli/runs/multi_port.h"

#include "cli/runs/run_log.h"
#include "core/base/descriptors.h"
#include "core/base/joinable_thread.h"
#include "core/local/port_details.h"
#include "core/local/ports.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>


#include <algorithm>
#include <functional>
#include <system_error>

namespace radioset::cli {

namespace {

// Where the port leads, and the adapter's serial number, so that the record
// names the unit even when COM numbers move between adapters.
void Describe(const PortOptions& o, const PortSurvey& survey, RunRecord& record)
{
    if (!o.port.address.isEmpty()) {
        record.device = o.port.address;
        return;
    }
    const PortDetails details =
        survey.describe(o.port.device.isEmpty() ? PortDevice(o.port.portNo, o.ports->linkFolder) : o.port.device);
    record.device = details.address.isEmpty() ? details.device : details.address;
    record.usbSerial = details.serialNumber;
}

// What one port holds open while it runs, at most. Measured: 3 for the
// whole run on a pty (its thread's event loop wakeup, the device, the
// device's lock file), 2 behind RFC 2217, TLS or not (the wakeup, the
// socket), and brief peaks of one or two more while a file is read or
// saved. (The system's list of serial ports, which also opens files, is
// read once for the whole run, before any port starts.)
constexpr std::size_t kDescriptorsPerPort = 5;
// Left for this thread and the libraries: the log, the TLS library and the
// certificate store loaded on first use, Qt's name-lookup threads (each
// with its own wakeup).
constexpr std::size_t kDescriptorsKept = 32;

// Whatever failed in a port's run is that port's failure.
std::optional<Failure> OnPort(std::optional<Failure> failure, const PortOptions& o)
{
    if (failure)
        failure->port = o.port.label;
    return failure;
}

// A port reached by address has no adapter to describe.
bool NeedsSurvey(const PortRun& run)
{
    return run.options.port.address.isEmpty();
}

// The system's adapters, looked at once for the whole run: listing them
// reads every tty there is, and a look for each port of a run on many made
// the run slower the more ports it had.
PortSurvey SurveyIf(bool needed)
{
    return needed ? PortSurvey::Take() : PortSurvey();
}

void RunDescribed(PortRun& run, const PortSurvey& survey, const Command& command, const QString& commandName,
                  Console& console, RunLog* log, const QString& prefix)
{
    RunRecord& record = run.record;
    record.started = QDateTime::currentDateTimeUtc();
    record.command = commandName;
    record.port = run.options.port.label;
    console.portStarted();
    Describe(run.options, survey, record);
    QElapsedTimer clock;
    clock.start();
    {
        ConsoleLines lines(console, prefix);
        QTextStream err(&lines);
        Trace trace(err, console, record);
        run.failure = OnPort(Guard([&] { run.outcome = command(run.options, trace); }), run.options);
        if (run.failure) {
            trace.stopped(*run.failure);
            // One port alone says it as the program's last word.
            if (!prefix.isEmpty()) {
                err << "failed: " << FailureText(*run.failure) << '\n';
                if (!run.failure->hint.isEmpty())
                    err << "  hint: " << run.failure->hint << '\n';
            }
        }
        err.flush();
    }
    record.exit = run.exitCode();
    if (run.failure) {
        record.error = FailureText(*run.failure);
        for (const Difference& d : run.failure->differences)
            record.differences.append(QJsonObject{{QStringLiteral("key"), d.key},
                                                  {QStringLiteral("expected"), d.expected},
                                                  {QStringLiteral("found"), d.found}});
        record.hint = run.failure->hint;
    }
    record.durationMs = clock.elapsed();
    if (log) {
        std::optional<Failure> logged = OnPort(Guard([&] { log->append(record.toJson()); }), run.options);
        if (logged && !run.failure)
            run.failure = std::move(logged);
    }
    console.portDone();
}

} // namespace

void RunPort(PortRun& run, const Command& command, const QString& commandName, Console& console, RunLog* log,
             const QString& prefix)
{
    RunDescribed(run, SurveyIf(NeedsSurvey(run)), command, commandName, console, log, prefix);
}

void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, const QString& commandName, Console& console,
                   RunLog* log, std::size_t atOnce)
{
    // Taken before any port's thread starts, and only read by them.
    const PortSurvey survey = SurveyIf(std::any_of(runs.begin(), runs.end(), NeedsSurvey));
    const auto runOne = [&](PortRun& run) {
        RunDescribed(run, survey, command, commandName, console, log, run.options.port.label + QStringLiteral(": "));
    };
    if (atOnce == 0) {
        for (PortRun& run : runs)
            runOne(run);
        return;
    }
    QEventLoop loop;
    std::vector<JoinableThread> threads(runs.size());
    std::size_t started = 0;
    std::size_t running = 0;
    std::size_t ended = 0;
    // Starts ports until `atOnce` run or none is left to start.
    std::function<void()> fill;
    const auto portEnded = [&](std::size_t i) {
        // Joined before the next port starts: a thread's descriptors (its
        // event loop's wakeup among them) are closed only once it has ended.
        threads[i].join();
        --running;
        ++ended;
        fill();
    };
    fill = [&] {
        while (started < runs.size() && running < atOnce) {
            const std::size_t i = started;
            try {
                threads[i] = JoinableThread([&, i] {
                    runOne(runs[i]);
                    QMetaObject::invokeMethod(&loop, [&portEnded, i] { portEnded(i); }, Qt::QueuedConnection);
                });
                ++running;
            } catch (const std::system_error&) {
                // No thread to be had (the system's limit on threads): the
                // port waits for one to end, or runs here when none runs.
                if (running > 0)
                    return;
                runOne(runs[i]);
                ++ended;
            }
            ++started;
        }
        if (ended == runs.size())
            loop.quit();
    };
    fill();
    if (ended < runs.size())
        loop.exec();
}

std::size_t PortsAtOnce(std::size_t ports)
{
    const std::size_t limit = DescriptorLimit();
    if (limit == 0)
        return ports;
    const std::size_t open = OpenDescriptors();
    const std::size_t usable = limit > open + kDescriptorsKept ? limit - open - kDescriptorsKept : 0;
    return std::min(ports, usable / kDescriptorsPerPort);
}

} // namespace radioset::cli
