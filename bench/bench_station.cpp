// SPDX-License-Identifier: Apache-2.0
// radioset-cli station against radioset-sim programs seated and taken out
// behind a COM link, each a process of its own as on a line.
//
//   bench_station [modules] [seatings] [seconds]   (defaults 10, 50, 10)
//
// Prints, with the goals:
//   - time per module: station (from the module's link appearing to its
//     record) against apply run on a module already seated, the same paced
//     modules and configuration (plan, Channel, --verify): at most 1.05;
//   - time from a seating to the module hearing its first request, over
//     that many seatings: p99 at most 0.5 s;
//   - the station's CPU share with 16 idle slots, over that many seconds:
//     at most 1% of one core; beside it, for what it costs, 16 adapters
//     present whose modules do not answer (each asked about twice a second)
//     and 16 programmed modules still seated (each asked once a second).

#include "support/numbered_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPatienceMs = 120000;
QElapsedTimer clock_;

// Runs the event loop until `done` holds; false on time-out.
bool Until(const std::function<bool()>& done, int ms = kPatienceMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        // Lines are taken, and timed, as they arrive while the loop waits.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A process whose lines are taken as they come, each with when it came.
class Lines {
public:
    explicit Lines(QProcess::ProcessChannelMode mode = QProcess::MergedChannels)
    {
        process.setProcessChannelMode(mode);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { take(process.readAllStandardOutput(), out_); });
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] { take(process.readAllStandardError(), err_); });
    }
    ~Lines()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kPatienceMs);
        }
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    struct Line {
        QString text;
        qint64 at;
    };
    // The first line after `from` that starts with `start`, or nullptr.
    const Line* find(const QString& start, bool err = false, std::size_t from = 0) const
    {
        const std::vector<Line>& lines = err ? err_.lines : out_.lines;
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].text.startsWith(start))
                return &lines[i];
        return nullptr;
    }
    std::size_t count(bool err = false) const { return (err ? err_ : out_).lines.size(); }
    void signal(int sig) const { ::kill(static_cast<pid_t>(process.processId()), sig); }

    QProcess process;

private:
    struct Stream {
        QByteArray pending;
        std::vector<Line> lines;
    };
    void take(const QByteArray& bytes, Stream& s)
    {
        s.pending += bytes;
        qsizetype end = 0;
        while ((end = s.pending.indexOf('\n')) >= 0) {
            s.lines.push_back({QString::fromUtf8(s.pending.left(end)), clock_.elapsed()});
            s.pending.remove(0, end + 1);
        }
    }
    Stream out_;
    Stream err_;
};

std::unique_ptr<Lines> StartSim(const QString& folder, int port, const QStringList& extra = {})
{
    auto sim = std::make_unique<Lines>();
    sim->process.start(QStringLiteral(RADIOSET_SIM),
                       QStringList{"--port", QString::number(port), "--link-folder", folder} + extra);
    if (!Until([&] { return sim->count() > 0; }))
        std::fprintf(stderr, "radioset-sim did not start\n");
    return sim;
}

void StopSim(std::unique_ptr<Lines>& sim)
{
    sim->process.terminate();
    sim->process.waitForFinished(kPatienceMs);
    sim.reset();
}

std::unique_ptr<Lines> StartStation(const QString& folder, const QStringList& args)
{
    auto station = std::make_unique<Lines>(QProcess::SeparateChannels);
    station->process.start(QStringLiteral(RADIOSET_CLI), QStringList{"station"} + args + QStringList{"--link-folder", folder});
    Until([&] { return station->find(QStringLiteral("radioset-cli: station:"), true) != nullptr; });
    return station;
}

// CPU time of a process so far, in seconds.
double CpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return static_cast<double>(values[std::min(index, values.size() - 1)]);
}

// One module seated behind the station's slot and taken out once its
// record is there; returns the sim's lines and the station's record count.
struct Seating {
    qint64 linked = 0;    // the link is there
    qint64 firstHeard = 0;
    qint64 recorded = 0;
    bool passed = false;
};

Seating Seat(Lines& station, const QString& folder, int port, const QStringList& simArgs)
{
    Seating s;
    const std::size_t records = station.count();
    const std::size_t removals = station.count(true);
    auto sim = StartSim(folder, port, simArgs);
    s.linked = sim->find(QStringLiteral("COM"))->at;
    Until([&] { return station.count() > records; });
    s.recorded = station.find(QStringLiteral("{"), false, records)->at;
    s.passed = station.find(QStringLiteral("{"), false, records)->text.contains(QLatin1String("\"exit\":0"));
    if (const Lines::Line* heard = sim->find(QStringLiteral("<- ")))
        s.firstHeard = heard->at;
    StopSim(sim);
    const QString removed = QStringLiteral("COM%1: module removed").arg(port);
    Until([&] { return station.find(removed, true, removals) != nullptr; });
    return s;
}

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    clock_.start();
    const int modules = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int seatings = argc > 2 ? std::max(2, std::atoi(argv[2])) : 50;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    QTemporaryDir folder;
    const QString dir = folder.path();
    const QString full = folder.filePath("full.ini");
    WriteFile(full, radioset::test::NumberedPlanText() + "[Module]\r\nChannel=7\r\n");
    const QString small = folder.filePath("small.ini");
    WriteFile(small, "[Module]\r\nChannel=7\r\n");

    // Time per module.
    qint64 applyMs = 0;
    for (int i = 0; i < modules; ++i) {
        auto sim = StartSim(dir, 100, {"--pace"});
        QProcess apply;
        QElapsedTimer t;
        t.start();
        apply.start(QStringLiteral(RADIOSET_CLI),
                    {"apply", full, "--verify", "--port", "COM100", "--link-folder", dir});
        apply.waitForFinished(kPatienceMs);
        applyMs += t.elapsed();
        if (apply.exitCode() != 0)
            std::fprintf(stderr, "apply failed: %s\n", apply.readAllStandardError().constData());
        StopSim(sim);
    }
    qint64 stationMs = 0;
    {
        auto station = StartStation(dir, {full, "--verify", "--json", "--port", "COM100"});
        for (int i = 0; i < modules; ++i) {
            const Seating s = Seat(*station, dir, 100, {"--pace"});
            stationMs += s.recorded - s.linked;
            if (!s.passed)
                std::fprintf(stderr, "station: module %d failed\n", i);
        }
    }
    const double perApply = static_cast<double>(applyMs) / modules;
    const double perStation = static_cast<double>(stationMs) / modules;
    std::printf("time per module (plan, Channel, --verify, paced at 9600), %d modules:\n", modules);
    std::printf("  apply on a seated module  %8.1f ms\n", perApply);
    std::printf("  station, seating to record %7.1f ms\n", perStation);
    std::printf("  station / apply            %7.3f   (goal <= 1.05)\n", perStation / perApply);

    // Seating to the first request.
    {
        std::vector<qint64> latencies;
        auto station = StartStation(dir, {small, "--json", "--port", "COM101"});
        for (int i = 0; i < seatings; ++i) {
            const Seating s = Seat(*station, dir, 101, {"--verbose"});
            if (s.firstHeard > 0)
                latencies.push_back(s.firstHeard - s.linked);
        }
        std::printf("seating to first request, %zu seatings: p50 %.0f ms, p99 %.0f ms, max %.0f ms   (goal p99 <= "
                    "500 ms)\n",
                    latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.99),
                    Percentile(latencies, 1.0));
    }

    // CPU with 16 slots.
    QStringList slots16;
    for (int i = 0; i < 16; ++i)
        slots16 << "--port" << QStringLiteral("COM%1").arg(110 + i);
    const auto share = [&](Lines& station) {
        const double before = CpuSeconds(station.process.processId());
        QElapsedTimer t;
        t.start();
        Until([&] { return t.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
        return 100.0 * (CpuSeconds(station.process.processId()) - before) / (static_cast<double>(t.elapsed()) / 1000.0);
    };
    {
        auto station = StartStation(dir, QStringList{small, "--json"} + slots16);
        std::printf("station CPU over %d s, 16 slots:\n", seconds);
        std::printf("  idle (no module)                       %6.2f %% of one core   (goal <= 1 %%)\n", share(*station));
        std::vector<std::unique_ptr<Lines>> silent;
        for (int i = 0; i < 16; ++i)
            silent.push_back(StartSim(dir, 110 + i, {"--baud", "1200"}));
        std::printf("  adapters present, modules not answering %6.2f %%\n", share(*station));
        for (auto& s : silent)
            StopSim(s);
        std::vector<std::unique_ptr<Lines>> seated;
        for (int i = 0; i < 16; ++i)
            seated.push_back(StartSim(dir, 110 + i));
        Until([&] { return station->count() >= 16; });
        std::printf("  16 programmed modules still seated      %6.2f %%\n", share(*station));
        for (auto& s : seated)
            StopSim(s);
    }
    return 0;
}
