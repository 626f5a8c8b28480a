// SPDX-License-Identifier: Apache-2.0
#include "cli/factory/rssi.h"

#include "cli/commands/exit_codes.h"
#include "cli/factory/factory.h"
#include "cli/commands/failure.h"
#include "cli/commands/output_file.h"
#include "cli/commands/parameters.h"
#include "cli/factory/svg_plot.h"
#include "core/base/stop_signal.h"
#include "core/link/transport.h"
#include "core/protocol/commands.h"
#include "core/protocol/frame.h"
#include "core/protocol/requests.h"
#include "core/session/session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

namespace radioset::cli {

namespace {

// The figures of the readings so far, kept as counts of each value: a
// reading costs one increment, and a median is a walk over 256 counts,
// however long the run.
class RssiFigures {
public:
    void add(std::uint8_t value)
    {
        ++counts_[value];
        ++count_;
        sum_ += value;
    }
    quint64 count() const { return count_; }
    int min() const { return nth(0); }
    int max() const { return nth(count_ - 1); }
    // Of an even count, halfway between the two middle readings.
    double median() const { return (nth((count_ - 1) / 2) + nth(count_ / 2)) / 2.0; }
    double mean() const { return count_ == 0 ? 0 : static_cast<double>(sum_) / static_cast<double>(count_); }

    QString text() const
    {
        return QStringLiteral("count %1, min %2, median %3, max %4, mean %5")
            .arg(count_)
            .arg(min())
            .arg(median())
            .arg(max())
            .arg(mean(), 0, 'f', 1);
    }
    QJsonObject json() const
    {
        return {{QStringLiteral("count"), static_cast<qint64>(count_)},
                {QStringLiteral("min"), min()},
                {QStringLiteral("median"), median()},
                {QStringLiteral("max"), max()},
                {QStringLiteral("mean"), std::round(mean() * 10) / 10}};
    }

private:
    // The value of the reading at `rank` in ascending order.
    int nth(quint64 rank) const
    {
        quint64 seen = 0;
        for (std::size_t v = 0; v < counts_.size(); ++v) {
            seen += counts_[v];
            if (seen > rank)
                return static_cast<int>(v);
        }
        return 0;
    }

    std::array<quint64, 256> counts_{};
    quint64 count_ = 0;
    quint64 sum_ = 0;
};

// The stream after the receive test's acknowledgement: every byte is one
// reading until the stop has been sent; from then on the stop's
// acknowledgement ends it, and the bytes before it are the last readings.
// (Readings that happened to spell out an acknowledgement after the stop
// was sent would end it early: six given bytes in a row.)
class StreamCutter {
public:
    explicit StreamCutter(QByteArray ack) : ack_(std::move(ack)) {}

    // The readings among `bytes`.
    QByteArray push(const QByteArray& bytes)
    {
        if (ended_)
            return {};
        if (!stopping_)
            return bytes;
        held_ += bytes;
        if (const qsizetype at = held_.indexOf(ack_); at >= 0) {
            ended_ = true;
            return std::exchange(held_, {}).left(at);
        }
        // What may be the start of the acknowledgement waits for the rest.
        const qsizetype readings = held_.size() - std::min(held_.size(), ack_.size() - 1);
        QByteArray taken = held_.left(readings);
        held_.remove(0, readings);
        return taken;
    }
    void stopSent() { stopping_ = true; }
    bool ended() const { return ended_; }
    // A stop whose acknowledgement never came: what waited was readings.
    QByteArray flush()
    {
        ended_ = true;
        return std::exchange(held_, {});
    }

private:
    QByteArray ack_;
    QByteArray held_;
    bool stopping_ = false;
    bool ended_ = false;
};

struct RssiRequest {
    std::optional<std::chrono::milliseconds> duration;
    std::optional<int> minimum;
    std::shared_ptr<OutputFile> csv;
    std::shared_ptr<OutputFile> plot;
    std::shared_ptr<StopSignalCatcher> stop;
};

// How often the meter is drawn at most; the console draws no more often.
constexpr qint64 kMeterMs = 100;
constexpr int kMeterWidth = 32;
constexpr qint64 kProgressLineMs = 1000;

QString Meter(std::uint8_t last, const RssiFigures& f)
{
    const int filled = (last * kMeterWidth + 127) / 255;
    return QStringLiteral("RSSI %1 [%2%3] min %4, median %5, max %6 (%7 readings)")
        .arg(last, 3)
        .arg(QString(filled, u'#'), QString(kMeterWidth - filled, u'.'))
        .arg(f.min())
        .arg(f.median())
        .arg(f.max())
        .arg(f.count());
}

// Sends the stop while the stream is still being read, so that the
// readings on their way before its acknowledgement are counted too; true
// once acknowledged.
bool StopWhileReading(ModuleSession& session, StreamCutter& cutter, std::function<void()>& wake, const PortOptions& o)
{
    const QByteArray bytes = RequestBytes(MakeRequest(CmdStopTest));
    cutter.stopSent();
    for (int copy = 0; copy <= o.retries && session.isOpen() && !cutter.ended(); ++copy) {
        session.transport().write(bytes);
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&session.transport(), &SerialTransport::lost, &loop, &QEventLoop::quit);
        wake = [&] {
            if (cutter.ended())
                loop.quit();
        };
        timeout.start(o.timeoutMs);
        if (!cutter.ended())
            loop.exec();
        wake = nullptr;
    }
    return cutter.ended();
}

Outcome RunRssi(const PortOptions& o, const RssiRequest& r, Trace& t)
{
    const std::unique_ptr<ModuleSession> session = OpenTraced(o, t);
    t.record.testMode = QStringLiteral("rx");
    RssiFigures figures;
    std::vector<PlotPoint> points;
    const bool keep = r.csv || r.plot;
    StreamCutter cutter(MakeFrame(RspCmdOk, {}));
    QElapsedTimer clock;
    QElapsedTimer drawn;
    std::function<void()> wake;
    const auto take = [&](const QByteArray& readings) {
        if (readings.isEmpty())
            return;
        const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        for (const char byte : readings) {
            figures.add(static_cast<std::uint8_t>(byte));
            if (keep)
                points.push_back({seconds, static_cast<std::uint8_t>(byte)});
        }
        // The meter redrawn in place on a terminal; elsewhere the same as a
        // line now and then, as a log shows other commands' progress.
        if (!drawn.isValid() || drawn.elapsed() >= (t.terminal() ? kMeterMs : kProgressLineMs)) {
            drawn.start();
            const QString meter = Meter(static_cast<std::uint8_t>(readings.back()), figures);
            if (t.terminal())
                t.status(meter);
            else
                t.progress(meter);
        }
    };

    bool owed = true;
    try {
        t.begin(QStringLiteral("start receive test"), true);
        try {
            session->request(MakeRequest(CmdRxTest), t.current);
        } catch (const Failure& e) {
            owed = e.sent;
            throw;
        }
        t.done();
        clock.start();
        session->divert([&](const QByteArray& bytes) {
            take(cutter.push(bytes));
            if (wake)
                wake();
        });
        const WaitEnd end = WaitInTest(*session, clock, r.duration ? r.duration->count() : -1, *r.stop);
        t.record.testMs = clock.elapsed();
        if (end == WaitEnd::PortLost) {
            session->divert({});
            throw Failure{FailureKind::Port, QStringLiteral("receive test: the port went away after %1, %2 readings")
                                        .arg(SecondsText(clock.elapsed()))
                                        .arg(figures.count())};
        }
        owed = false;
        const bool stopped = StopWhileReading(*session, cutter, wake, o);
        take(cutter.flush());
        session->divert({});
        t.record.testStopped = stopped;
        if (!stopped)
            if (const std::optional<Failure> e = SendStop(*session, o, t))
                StopFailed(*e, QStringLiteral("receive test"), o);
    } catch (...) {
        session->divert({}); // the stop's answer is a frame again
        if (owed) {
            if (clock.isValid())
                t.record.testMs = clock.elapsed();
            StopAfterFailure(*session, o, t);
        }
        throw;
    }
    t.status(QString());

    if (figures.count() == 0)
        throw Failure{FailureKind::NoAnswer,
                      QStringLiteral("receive test: no signal-strength reading in %1").arg(SecondsText(*t.record.testMs))};
    QJsonObject record = figures.json();
    const bool pass = !r.minimum || figures.median() >= *r.minimum;
    if (r.minimum) {
        record.insert(QStringLiteral("min_required"), *r.minimum);
        record.insert(QStringLiteral("verdict"), pass ? QStringLiteral("pass") : QStringLiteral("fail"));
    }
    t.record.rssi = record;
    // The files are kept whatever the verdict: a failed module's chart is
    // the one that is looked at.
    if (r.csv) {
        QByteArray csv = "seconds,value\r\n";
        for (const PlotPoint& p : points)
            csv += QByteArray::number(p.seconds, 'f', 3) + ',' + QByteArray::number(p.value) + "\r\n";
        r.csv->write(csv);
    }
    if (r.plot)
        r.plot->write(SvgChart(QStringLiteral("Signal strength on %1, %2")
                                   .arg(o.port.label, t.record.started.toUTC().toString(
                                                          QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))),
                               QStringLiteral("signal strength (0 to 255)"), points, r.minimum));
    const QString summary = figures.text();
    if (!pass)
        throw Failure{FailureKind::Mismatch,
                      QStringLiteral("fail: median %1 is below --min %2 (%3)").arg(figures.median()).arg(*r.minimum).arg(summary)};
    QString text = summary + QLatin1Char('\n');
    if (r.minimum)
        text += QStringLiteral("pass: median %1 is at least %2\n").arg(figures.median()).arg(*r.minimum);
    return {text, summary, {}};
}

} // namespace

Command MakeRssiCommand(const CommandLine& line, std::size_t ports)
{
    if (ports > 1)
        Usage(QStringLiteral("rssi: one --port at a time"));
    RssiRequest r;
    r.duration = SecondsOption(line);
    if (line.isSet(opt::min))
        r.minimum = BoundedInt(OptionLabel(opt::min), line.value(opt::min), 0, 255);
    if (line.isSet(opt::plot)) {
        // Its text needs the system's fonts, which only a GUI application
        // object reaches; the program makes one when --plot is given.
        if (!QCoreApplication::instance()->inherits("QGuiApplication"))
            throw Failure{FailureKind::Internal, QStringLiteral("--plot: the program was started without its fonts")};
        r.plot = std::make_shared<OutputFile>(line.value(opt::plot));
    }
    if (line.isSet(opt::csv))
        r.csv = std::make_shared<OutputFile>(line.value(opt::csv));
    r.stop = std::make_shared<StopSignalCatcher>();
    return [r](const PortOptions& p, Trace& t) { return RunRssi(p, r, t); };
}

} // namespace radioset::cli
