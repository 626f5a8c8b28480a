// SPDX-License-Identifier: Apache-2.0
#include "cli/multi_port.h"

#include "cli/run_log.h"
#include "core/serial/port_details.h"
#include "core/serial/ports.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <memory>

namespace radioset::cli {

namespace {

// Where the port leads, and the adapter's serial number, so that the record
// names the unit even when COM numbers move between adapters.
void Describe(const PortOptions& o, RunRecord& record)
{
    // A port given by address is recorded as it stands, with no device lookup and no USB serial
    // number.
    if (!o.port.address.isEmpty()) {
        record.device = o.port.address;
        return;
    }
    // Without an explicit device path, the device is derived from the port number and the link
    // folder.
    const PortDetails details =
        DescribeDevice(o.port.device.isEmpty() ? PortDevice(o.port.portNo, o.ports->linkFolder) : o.port.device);
    // The address wins over the device path when the lookup reports one.
    record.device = details.address.isEmpty() ? details.device : details.address;
    record.usbSerial = details.serialNumber;
}

} // namespace

void RunPort(PortRun& run, const Command& command, const QString& commandName, Console& console, RunLog* log,
             const QString& prefix)
{
    RunRecord& record = run.record;
    record.started = QDateTime::currentDateTimeUtc();
    record.command = commandName;
    record.port = run.options.port.label;
    Describe(run.options, record);
    QElapsedTimer clock;
    clock.start();
    {
        // This scope destroys the console stream and trace before the record's final fields are
        // filled and portDone is called.
        ConsoleLines lines(console, prefix);
        QTextStream err(&lines);
        Trace trace(err, console, record);
        // Guard turns anything thrown into the ending; outcome is assigned only when the command
        // returns.
        run.ending = Guard([&] { run.outcome = command(run.options, trace); });
        if (run.ending.code != ExitOk) {
            trace.stopped(run.ending.sent);
            // One port alone says it as the program's last word.
            if (!prefix.isEmpty()) {
                err << "failed: " << run.ending.message << '\n';
                if (!run.ending.hint.isEmpty())
                    err << "  hint: " << run.ending.hint << '\n';
            }
        }
        err.flush();
    }
    record.exit = run.ending.code;
    record.error = run.ending.message;
    record.hint = run.ending.hint;
    // The duration covers the command only, not the log append below.
    record.durationMs = clock.elapsed();
    if (log) {
        // A failed log write replaces the ending only when the command itself succeeded, so the
        // command's own failure code is never hidden.
        const Ending logged = Guard([&] { log->append(record.toJson()); });
        if (logged.code != ExitOk && run.ending.code == ExitOk)
            run.ending = logged;
    }
    console.portDone();
}

void RunOnEachPort(std::vector<PortRun>& runs, const Command& command, const QString& commandName, Console& console,
                   RunLog* log)
{
    QEventLoop loop;
    // Counts threads not yet finished. The finished handlers run with loop as their context object
    // on this thread, so only this thread changes it.
    std::size_t running = runs.size();
    std::vector<std::unique_ptr<QThread>> threads;
    for (PortRun& run : runs) {
        // Each thread holds references to its own run and to shared objects, so runs must not be
        // resized or destroyed until every thread has been waited on.
        threads.emplace_back(QThread::create([&run, &command, &commandName, &console, log] {
            RunPort(run, command, commandName, console, log, run.options.port.label + QStringLiteral(": "));
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&running, &loop] {
            if (--running == 0)
                loop.quit();
        });
    }
    // All threads are created and connected before any starts, so no finished signal can come
    // before its handler exists.
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->start();
    // Runs this thread's events until the last port's thread has finished.
    loop.exec();
    // Waiting ensures every thread has fully ended before its QThread is destroyed with the
    // vector.
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->wait();
}

} // namespace radioset::cli
