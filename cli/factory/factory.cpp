// SPDX-License-Identifier: Apache-2.0
#include "cli/factory/factory.h"

#include "cli/commands/exit_codes.h"
#include "core/base/exceptions.h"
#include "core/base/stop_signal.h"
#include "core/link/transport.h"
#include "core/protocol/commands.h"
#include "core/session/session.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace radioset::cli {

namespace {

// MakeTestCommand looks modes up by name in this table, and TestModes returns it in this order.
constexpr TestMode kTestModes[] = {
    {"carrier", CmdCarrierTest},
    {"pattern", CmdZeroOneTest},
    {"rx", CmdRxTest},
    {"stop", CmdStopTest},
};

// How often a wait looks for a stop signal: soon enough for a person at
// Ctrl+C, seldom enough to cost nothing.
constexpr int kPollMs = 50;
// A USB adapter unplugged and plugged back in, or a network port's server
// that hung up, is back within this; a port that is not is gone.
constexpr qint64 kReopenMs = 3000;
// The pause between attempts to open the port while kReopenMs lasts.
constexpr int kReopenEveryMs = 250;

// FindCommand's result is dereferenced, so `code` must be a command it knows.
QString What(std::uint8_t code)
{
    return QLatin1String(FindCommand(code)->what);
}

// The magnitude is split so that negatives print correctly: -23 gives "-2.3 kHz", where -23 % 10
// would give -3.
QString TrimText(int tenths)
{
    const int magnitude = std::abs(tenths);
    return QStringLiteral("%1%2.%3 kHz")
        .arg(tenths < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(magnitude / 10)
        .arg(magnitude % 10);
}

QString StopHint(const PortOptions& o)
{
    return QStringLiteral("the module may still be in its test mode: stop it with radioset-cli test stop --port %1")
        .arg(o.port.label);
}

Outcome RunTestMode(const PortOptions& o, const TestMode& mode, std::optional<std::chrono::milliseconds> duration,
                    const StopSignalCatcher& stop, Trace& t)
{
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    const QString what = What(mode.code);
    t.record.testMode = QLatin1String(mode.name);
    // Stopping is a single request and starts nothing, so no stop is owed afterwards.
    if (mode.code == CmdStopTest) {
        t.begin(what, true);
        session->request(MakeRequest(CmdStopTest), what);
        t.done();
        t.record.testStopped = true;
        return {QStringLiteral("test stopped\n"), QStringLiteral("test stopped"), {}};
    }
    QElapsedTimer clock;
    bool owed = true; // from the moment the start may have left
    try {
        t.begin(QStringLiteral("start ") + what, true);
        try {
            session->request(MakeRequest(mode.code), t.current);
        } catch (const Failure& e) {
            // A failure raised before the request's bytes left (sent false) owes the module no
            // stop.
            owed = e.sent;
            throw;
        }
        t.done();
        clock.start();
        // Without --seconds the function returns from inside the try, so no stop is sent and the
        // module stays in the test.
        if (!duration) {
            const QString running = QStringLiteral("%1 running").arg(what);
            return {QStringLiteral("%1: the module stays in it until it is stopped (radioset-cli test stop --port "
                                   "%2)\n")
                        .arg(running, o.port.label),
                    running,
                    {}};
        }
        const WaitEnd end = WaitInTest(*session, clock, duration->count(), stop);
        t.record.testMs = clock.elapsed();
        // The catch below, with owed still true, then gives the stop on a port opened again.
        if (end == WaitEnd::PortLost)
            throw Failure{FailureKind::Port,
                          QStringLiteral("%1: the port went away after %2").arg(what, SecondsText(clock.elapsed()))};
        // owed is cleared before the stop, so a stop failure that StopFailed throws is not
        // answered with a second stop by the catch.
        owed = false;
        if (const std::optional<Failure> e = SendStop(*session, o, t))
            StopFailed(*e, what, o);
        const QString text = end == WaitEnd::Signal
                                 ? QStringLiteral("%1 stopped after %2 (interrupted)").arg(what, SecondsText(*t.record.testMs))
                                 : QStringLiteral("%1 for %2, then stopped").arg(what, SecondsText(*t.record.testMs));
        return {text + QLatin1Char('\n'), text, {}};
    } catch (...) {
        if (owed) {
            // The clock is valid only once the start was acknowledged; before that no test time is
            // recorded.
            if (clock.isValid())
                t.record.testMs = clock.elapsed();
            StopAfterFailure(*session, o, t);
        }
        throw;
    }
}

// Worked example: tenths 23 gives 2 coarse and 3 fine steps, reported as "trimmed +2.3 kHz: 2
// coarse and 3 fine steps up".
Outcome RunTrim(const PortOptions& o, int tenths, Trace& t)
{
    const std::vector<std::uint8_t> steps = TrimSteps(tenths);
    const int count = static_cast<int>(steps.size());
    t.record.trimTenths = tenths;
    t.record.trimSteps = count;
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t code = steps[static_cast<std::size_t>(i)];
        const QString what = QStringLiteral("%1 (step %2 of %3)").arg(What(code)).arg(i + 1).arg(count);
        t.progress(what);
        t.begin(what, true);
        // Never resent: a step the module took and whose answer was lost
        // would be taken twice.
        try {
            session->request(MakeRequest(code), what, 0);
        } catch (Failure& e) {
            // The count of steps already taken goes with the failure; failing at i = 3 of 5 reads
            // "3 of 5 steps acknowledged".
            e.cause += QStringLiteral("; %1 of %2 steps acknowledged").arg(i).arg(count);
            throw;
        }
        t.done();
        // The record is updated after each acknowledgement, so it shows the progress when a later
        // step fails.
        t.record.trimStepsAcknowledged = i + 1;
    }
    const int coarse = std::abs(tenths) / 10;
    const int fine = std::abs(tenths) % 10;
    const QString text = QStringLiteral("trimmed %1: %2 coarse and %3 fine steps %4")
                             .arg(TrimText(tenths))
                             .arg(coarse)
                             .arg(fine)
                             .arg(tenths < 0 ? QStringLiteral("down") : QStringLiteral("up"));
    return {text + QLatin1Char('\n'), text, {}};
}

} // namespace

std::span<const TestMode> TestModes()
{
    return kTestModes;
}

int ParseTrimTenths(const QString& text)
{
    // Only the first fraction digit counts, and any digits after it must be zeros: "2.30" is
    // accepted and "2.35" rejected. Six integer digits keep 999999 × 10 within an int.
    static const QRegularExpression number(QStringLiteral(R"(^([+-]?)(\d{1,6})(?:\.(\d+))?$)"));
    const QRegularExpressionMatch m = number.match(text);
    const QString fraction = m.captured(3);
    if (!m.hasMatch() || fraction.mid(1).contains(QRegularExpression(QStringLiteral("[^0]"))))
        Usage(QStringLiteral("--khz '%1': expected kHz in steps of 0.1, such as 2.3 or -0.5").arg(text));
    // Worked example: "-0.5" gives 0 × 10 + 5 = 5, and the sign then makes it -5.
    int tenths = m.captured(2).toInt() * 10 + (fraction.isEmpty() ? 0 : fraction.at(0).digitValue());
    if (m.captured(1) == QLatin1String("-"))
        tenths = -tenths;
    if (tenths == 0)
        Usage(QStringLiteral("--khz '%1': trims nothing").arg(text));
    if (std::abs(tenths) > kTrimLimitTenths)
        Usage(QStringLiteral("--khz '%1': at most %2.%3 kHz either way")
                  .arg(text)
                  .arg(kTrimLimitTenths / 10)
                  .arg(kTrimLimitTenths % 10));
    return tenths;
}

std::vector<std::uint8_t> TrimSteps(int tenths)
{
    const bool up = tenths > 0;
    // Worked example: -23 gives two CmdTrimDownCoarse followed by three CmdTrimDownFine. Zero
    // gives an empty list.
    std::vector<std::uint8_t> steps(static_cast<std::size_t>(std::abs(tenths) / 10),
                                    up ? CmdTrimUpCoarse : CmdTrimDownCoarse);
    steps.insert(steps.end(), static_cast<std::size_t>(std::abs(tenths) % 10), up ? CmdTrimUpFine : CmdTrimDownFine);
    return steps;
}

std::chrono::milliseconds ParseSeconds(const QString& text)
{
    constexpr double kDay = 86400;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > kDay)
        Usage(QStringLiteral("--seconds '%1': expected a number of seconds above 0, at most %2").arg(text).arg(kDay));
    // Rounding could give 0 ms for tiny values such as "0.0004", so the result is raised to at
    // least 1 ms. "1.5" gives 1500.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
}

std::optional<std::chrono::milliseconds> SecondsOption(const CommandLine& line)
{
    if (!line.isSet(opt::seconds))
        return std::nullopt;
    return ParseSeconds(line.value(opt::seconds));
}

Command MakeTrimCommand(const CommandLine& line)
{
    if (!line.isSet(opt::khz))
        Usage(QStringLiteral("trim: --khz is required"));
    const int tenths = ParseTrimTenths(line.value(opt::khz));
    return [tenths](const PortOptions& p, Trace& t) { return RunTrim(p, tenths, t); };
}

Command MakeTestCommand(const CommandLine& line)
{
    // --seconds is judged before the mode name, so a bad value is reported first. line.arguments
    // must hold at least one word.
    const std::optional<std::chrono::milliseconds> duration = SecondsOption(line);
    const QString name = line.arguments.constFirst();
    const auto* mode = std::find_if(std::begin(kTestModes), std::end(kTestModes),
                                    [&name](const TestMode& m) { return name == QLatin1String(m.name); });
    if (mode == std::end(kTestModes))
        Usage(QStringLiteral("test: expected carrier, pattern, rx or stop, not '%1'").arg(name));
    if (mode->code == CmdStopTest && duration)
        Usage(QStringLiteral("test stop: --seconds does not apply"));
    // Caught from before any port opens until the command is gone: a
    // signal while the start is on its way still gets its stop.
    auto stop = std::make_shared<StopSignalCatcher>();
    // The lambda holds a copy of the mode and shares the catcher, so the catcher lives as long as
    // any copy of the command.
    return [mode = *mode, duration, stop](const PortOptions& p, Trace& t) {
        return RunTestMode(p, mode, duration, *stop, t);
    };
}

WaitEnd WaitInTest(ModuleSession& session, const QElapsedTimer& clock, qint64 untilMs, const StopSignalCatcher& stop)
{
    // A deadline that has already passed ends the wait at once, before any event loop runs.
    bool timeUp = untilMs >= 0 && clock.elapsed() >= untilMs;
    // The checks run in order (signal, lost port, time up), so a signal wins when several hold at
    // once.
    const auto ended = [&]() -> std::optional<WaitEnd> {
        if (stop.caught())
            return WaitEnd::Signal;
        if (!session.isOpen())
            return WaitEnd::PortLost;
        if (timeUp)
            return WaitEnd::TimeUp;
        return std::nullopt;
    };
    if (const std::optional<WaitEnd> end = ended())
        return *end;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended())
            loop.quit();
    });
    // Losing the port quits the loop at once instead of waiting for the next poll.
    QObject::connect(&session.transport(), &SerialTransport::lost, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timeUp = true;
        loop.quit();
    });
    if (untilMs >= 0)
        deadline.start(static_cast<int>(std::max<qint64>(0, untilMs - clock.elapsed())));
    poll.start();
    // exec is repeated because the loss of the port can quit it while ended() is still false.
    while (!ended())
        loop.exec();
    return *ended();
}

// One attempt is made at once, then another every kReopenEveryMs until kReopenMs after the first.
// Only ECommError is caught; any other exception leaves the function.
bool ReopenForStop(ModuleSession& session, const PortOptions& o, Trace& t)
{
    t.err << "  the port went away: opening it again to stop the test\n" << Qt::flush;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        try {
            session.open(o.line.settings());
            return true;
        } catch (const ECommError&) {
        }
        if (clock.elapsed() >= kReopenMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(kReopenEveryMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

std::optional<Failure> SendStop(ModuleSession& session, const PortOptions& o, Trace& t)
{
    // The caller's step name is saved and restored around the stop.
    const QString was = t.current;
    t.current = What(CmdStopTest);
    std::optional<Failure> e = Guard([&] {
        if (!session.isOpen() && !ReopenForStop(session, o, t))
            throw Failure{FailureKind::Port, QStringLiteral("stop test: %1 did not come back within %2")
                                        .arg(o.port.label, SecondsText(kReopenMs))};
        session.request(MakeRequest(CmdStopTest), t.current);
    });
    t.current = was;
    // testStopped is true only when Guard returned no failure, that is, when the stop was
    // acknowledged.
    t.record.testStopped = !e;
    return e;
}

void StopAfterFailure(ModuleSession& session, const PortOptions& o, Trace& t)
{
    if (const std::optional<Failure> e = SendStop(session, o, t))
        t.err << "  " << e->cause << "\n  hint: " << StopHint(o) << '\n' << Qt::flush;
    else
        t.err << "  the test was stopped\n" << Qt::flush;
}

void StopFailed(const Failure& stop, const QString& what, const PortOptions& o)
{
    // The cause is prefixed with what was running, and the hint tells how to stop the module by
    // hand.
    Failure failure{stop.kind, QStringLiteral("%1: %2").arg(what, stop.cause)};
    failure.hint = StopHint(o);
    throw failure;
}

QString SecondsText(qint64 ms)
{
    // One decimal place: 3249 ms gives "3.2 s".
    return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000.0, 0, 'f', 1);
}

} // namespace radioset::cli
