// SPDX-License-Identifier: Apache-2.0
// radioset-cli station against radioset-sim programs that come and go
// behind the same COM links, as modules are seated in a fixture and taken
// out: each is programmed once, a replaced one again, a failed one waits
// for the next, and a stop signal part-way leaves a record that the module
// read back confirms.

#include "support/numbered_plan.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The limit for every wait on a process or a line in these tests.
constexpr int kPatienceMs = 120000;

QString Factory(int n)
{
    // This is the value a channel the station never wrote must still hold. For example, n = 1
    // gives "430.00000" and n = 32 gives "445.50000".
    return QString::asprintf("%.5f", 430.0 + 0.5 * (n - 1));
}

// One radioset-sim, published as COMn in the test's folder.
class Module {
public:
    // Waits for the simulator's first line and keeps the device part after " -> ". Records report
    // that device as "device".
    Module(const QString& folder, int port, QStringList extra = {})
    {
        process_.start(QStringLiteral(RADIOSET_SIM),
                       QStringList{"--port", QString::number(port), "--link-folder", folder} + extra);
        EXPECT_TRUE(process_.waitForReadyRead(kPatienceMs)) << process_.readAllStandardError().toStdString();
        // "COM81 /folder/COM81 -> /dev/pts/7"
        device_ = QString::fromUtf8(process_.readLine()).trimmed().section(QStringLiteral(" -> "), 1);
    }
    ~Module()
    {
        // A module frozen by SIGSTOP is resumed before it is killed.
        signal(SIGCONT);
        process_.kill();
        process_.waitForFinished(kPatienceMs);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void signal(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }
    const QString& device() const { return device_; }

private:
    QProcess process_;
    QString device_;
};

// SetUp writes line.ini as the numbered plan plus a [Module] section. The records later expect
// channel 7 to be verified.
class CliStationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        QFile config(path("line.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The [Module] section sets Channel=7, which passing records later report as
        // verified.channel.
        config.write(radioset::test::NumberedPlanText() + "[Module]\r\nChannel=7\r\n");
    }
    void TearDown() override
    {
        if (station_.state() != QProcess::NotRunning) {
            station_.kill();
            station_.waitForFinished(kPatienceMs);
        }
    }

    QString path(const char* name) const { return folder_.filePath(QLatin1String(name)); }

    // The station, its stderr seen line by line through `watch`.
    void startStation(const QStringList& args)
    {
        // Reads stderr by whole lines. Each line is trimmed, added to err_ and passed to watch_
        // when one is set.
        QObject::connect(&station_, &QProcess::readyReadStandardError, [this] {
            while (station_.canReadLine()) {
                const QString line = QString::fromUtf8(station_.readLine()).trimmed();
                err_ += line + QLatin1Char('\n');
                if (watch_)
                    watch_(line);
            }
        });
        // records_ is rebuilt from all of out_ on every chunk, one object per non-empty line.
        QObject::connect(&station_, &QProcess::readyReadStandardOutput, [this] {
            out_ += station_.readAllStandardOutput();
            records_.clear();
            for (const QByteArray& line : out_.split('\n'))
                if (!line.isEmpty())
                    records_.push_back(QJsonDocument::fromJson(line).object());
        });
        // canReadLine and readLine act on the current read channel, so this makes them read
        // stderr.
        station_.setReadChannel(QProcess::StandardError);
        station_.start(QStringLiteral(RADIOSET_CLI),
                       QStringList{"station", path("line.ini"), "--link-folder", folder_.path()} + args);
        ASSERT_TRUE(station_.waitForStarted(kPatienceMs));
    }

    // Runs the event loop until `done` holds; false when the station ended
    // or the patience ran out first.
    bool until(const std::function<bool()>& done)
    {
        // Waits in 100 ms steps, processing events so the handlers above run. When time runs out
        // or the station has ended, done() is checked once more and returned.
        const QDeadlineTimer deadline(kPatienceMs);
        while (!done()) {
            if (deadline.hasExpired() || station_.state() == QProcess::NotRunning)
                return done();
            station_.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return true;
    }
    bool untilRecords(std::size_t count)
    {
        return until([&] { return records_.size() >= count; });
    }
    bool untilLine(const QString& line)
    {
        return until([&] { return err_.contains(line + QLatin1Char('\n')); });
    }

    int stopStation(int sig)
    {
        ::kill(static_cast<pid_t>(station_.processId()), sig);
        return ended();
    }
    // The station's exit code once it has ended, its output all taken.
    int ended()
    {
        EXPECT_TRUE(station_.waitForFinished(kPatienceMs));
        out_ += station_.readAllStandardOutput();
        err_ += QString::fromUtf8(station_.readAllStandardError());
        records_.clear();
        for (const QByteArray& line : out_.split('\n'))
            if (!line.isEmpty())
                records_.push_back(QJsonDocument::fromJson(line).object());
        return station_.exitStatus() == QProcess::NormalExit ? station_.exitCode() : -1;
    }

    QTemporaryDir folder_;
    QProcess station_;
    QString err_;
    QByteArray out_;
    std::vector<QJsonObject> records_;
    std::function<void(const QString&)> watch_;
};

TEST_F(CliStationTest, EachSeatingProgrammedOnceAFailedModuleWaitsAndTheNextPasses)
{
    // Two slots, verified and logged, with one tag. The 300 ms timeout and one retry let a frozen
    // module fail quickly.
    startStation({"--port", "COM81", "--port", "COM82", "--verify", "--json", "--log", path("line.jsonl"), "--tag",
                  "station=3", "--timeout", "300", "--retries", "1"});

    // Seated, programmed; it stays while the others come and go.
    auto first = std::make_unique<Module>(folder_.path(), 81);
    ASSERT_TRUE(untilRecords(1)) << err_.toStdString();

    // Frozen part-way: it fails, and the slot waits for it to go.
    auto frozen = std::make_unique<Module>(folder_.path(), 82, QStringList{"--pace"});
    // COM82 is frozen on its channel-3 progress line. Its write then gets no answer, and it fails
    // with exit 4.
    watch_ = [&](const QString& line) {
        if (line == QLatin1String("COM82: writing channel 3 of 32"))
            frozen->signal(SIGSTOP);
    };
    ASSERT_TRUE(untilRecords(2)) << err_.toStdString();
    // watch_ refers to frozen, so it is cleared before frozen is reset. This keeps a later line
    // from calling through an empty pointer.
    watch_ = {};
    // Removing the failed module frees the slot, and the next module on COM82 is taken and passes.
    frozen.reset();
    const Module good(folder_.path(), 82);
    ASSERT_TRUE(untilRecords(3)) << err_.toStdString();

    // Another module behind COM81 while the first one still runs: the link
    // now leads elsewhere.
    const Module second(folder_.path(), 81);
    // The first module still runs, but COM81 now leads to the new one, so a fourth record appears
    // with a different device.
    ASSERT_TRUE(untilRecords(4)) << err_.toStdString();

    // The station exits 4, the failed module's code, though three modules passed.
    EXPECT_EQ(stopStation(SIGTERM), 4) << err_.toStdString();
    ASSERT_EQ(records_.size(), 4U) << out_.toStdString();
    const struct {
        const char* port;
        QString device;
        int exit;
    } expected[] = {{"COM81", first->device(), 0}, {"COM82", {}, 4}, {"COM82", good.device(), 0},
                    {"COM81", second.device(), 0}};
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const QJsonObject& r = records_[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r["port"].toString(), QLatin1String(expected[i].port));
        EXPECT_EQ(r["exit"].toInt(-1), expected[i].exit);
        if (!expected[i].device.isEmpty()) {
            EXPECT_EQ(r["device"].toString(), expected[i].device);
        }
        EXPECT_EQ(r["command"].toString(), QStringLiteral("station"));
        // Every record carries the run value of the first.
        EXPECT_EQ(r["run"].toString(), records_[0]["run"].toString());
        EXPECT_EQ(r["tags"].toObject(), QJsonObject({{"station", "3"}}));
        if (expected[i].exit == 0) {
            EXPECT_EQ(r["channels_verified"].toInt(), 32);
            EXPECT_EQ(r["verified"].toObject()["channel"].toInt(), 7);
        }
    }
    EXPECT_NE(records_[0]["device"], records_[3]["device"]);
    // The failed record names the step it stopped at and marks its outcome unknown.
    EXPECT_EQ(records_[1]["stopped_at"].toString(), QStringLiteral("write channel 3 frequencies"));
    EXPECT_TRUE(records_[1]["unknown"].toBool());

    // The log holds the same records, line for line.
    QFile log(path("line.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log file must equal stdout byte for byte.
    EXPECT_EQ(log.readAll(), out_);
    EXPECT_TRUE(err_.contains(QLatin1String("COM82: FAIL (exit 4) write channel 3 frequencies: no answer")))
        << err_.toStdString();
    EXPECT_TRUE(err_.contains(QLatin1String("radioset-cli: station stopped: 3 passed, 1 failed")))
        << err_.toStdString();
}

// The first SIGINT stops new modules from being taken while the one under way goes on. The second
// cuts it off, and the station exits 8.
TEST_F(CliStationTest, AStopLetsTheModuleGoOnTakesNoOtherAndASecondCutsItOffTruly)
{
    // Slow enough at 1200 baud, paced, for both signals to land part-way.
    startStation({"--port", "COM83", "--port", "COM84", "--baud", "1200", "--json"});
    // The station and the module must use the same 1200 baud.
    const Module slow(folder_.path(), 83, {"--baud", "1200", "--pace"});
    ASSERT_TRUE(untilLine(QStringLiteral("COM83: writing channel 4 of 32"))) << err_.toStdString();
    ::kill(static_cast<pid_t>(station_.processId()), SIGINT);
    ASSERT_TRUE(untilLine(QStringLiteral("radioset-cli: stopping: no new module is taken; a module under way has "
                                         "30 s to finish (stop again to cut it off)")))
        << err_.toStdString();
    // Seated after the stop: never touched.
    const Module late(folder_.path(), 84, {"--baud", "1200"});
    // Waiting for channel 12 before the second SIGINT ensures at least 11 channels were written.
    ASSERT_TRUE(untilLine(QStringLiteral("COM83: writing channel 12 of 32"))) << err_.toStdString();
    EXPECT_EQ(stopStation(SIGINT), 8) << err_.toStdString();

    ASSERT_EQ(records_.size(), 1U) << out_.toStdString();
    const QJsonObject r = records_[0];
    EXPECT_EQ(r["port"].toString(), QStringLiteral("COM83"));
    EXPECT_EQ(r["exit"].toInt(), 8);
    const int written = r["channels_written"].toInt();
    EXPECT_GE(written, 11);
    EXPECT_LT(written, 32);
    // Cut off before the next request went out: nothing is unknown.
    EXPECT_EQ(r["stopped_channel"].toInt(), written + 1);
    EXPECT_EQ(r["stopped_at"].toString(), QStringLiteral("write channel %1 frequencies").arg(written + 1));
    EXPECT_FALSE(r["unknown"].toBool());
    EXPECT_FALSE(err_.contains(QLatin1String("COM84: module"))) << err_.toStdString();

    // What the module holds bears the record out.
    QProcess read;
    // plan read shows what the module actually holds. Channels up to written must hold the plan's
    // value, and the rest must hold Factory(n).
    read.start(QStringLiteral(RADIOSET_CLI), {"plan", "read", "-o", path("back.ini"), "--port", "COM83", "--baud",
                                              "1200", "--link-folder", folder_.path()});
    ASSERT_TRUE(read.waitForFinished(kPatienceMs));
    ASSERT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    QFile back(path("back.ini"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(back.readAll());
    for (int n = 1; n <= 32; ++n) {
        // When no line matches, captured(1) is empty and the comparison fails.
        const QString holds = QRegularExpression(QStringLiteral("\\bTX%1=([0-9.]+)").arg(n)).match(text).captured(1);
        EXPECT_EQ(holds, n <= written ? radioset::test::NumberedTx(n) : Factory(n)) << "channel " << n;
    }
}

TEST_F(CliStationTest, OnceTheGraceTimeIsOverTheModuleUnderWayIsCutOff)
{
    // With --grace 1, one SIGINT is enough: after 1 s the module under way is cut off, and the
    // exit is 8.
    startStation({"--port", "COM89", "--baud", "1200", "--grace", "1", "--json"});
    const Module slow(folder_.path(), 89, {"--baud", "1200", "--pace"});
    ASSERT_TRUE(untilLine(QStringLiteral("COM89: writing channel 4 of 32"))) << err_.toStdString();
    ::kill(static_cast<pid_t>(station_.processId()), SIGINT);
    // About 28 channels are left, some 6 s of line time: far more than 1 s.
    EXPECT_EQ(ended(), 8) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QLatin1String(
        "radioset-cli: the grace time is over: cutting off the modules still under way\n")))
        << err_.toStdString();
    ASSERT_EQ(records_.size(), 1U) << out_.toStdString();
    const int written = records_[0]["channels_written"].toInt();
    // The station had reached channel 4's writing line, so at least 3 channels were written.
    EXPECT_GE(written, 3);
    EXPECT_LT(written, 32);
    EXPECT_EQ(records_[0]["stopped_at"].toString(), QStringLiteral("write channel %1 frequencies").arg(written + 1));
    EXPECT_FALSE(records_[0]["unknown"].toBool());
}

// The README's stations as they stand there, on modules behind the
// fixture's links and behind COM links.
TEST_F(CliStationTest, TheReadmesStationsRunAsWritten)
{
    QFile readme(QStringLiteral(README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Commands are taken from this section up to the next line starting with "#". Dropping two
    // words removes the program name and "station".
    const qsizetype section = text.indexOf(QLatin1String("#### A programming station"));
    ASSERT_GE(section, 0);
    QList<QStringList> commands;
    for (const QString& line : text.mid(section).split(u'\n').mid(1)) {
        if (line.startsWith(QLatin1String("#")))
            break;
        if (line.startsWith(QLatin1String("    radioset-cli station ")))
            commands << line.trimmed().split(u' ').mid(2);
    }
    // The section must hold exactly two station commands.
    ASSERT_EQ(commands.size(), 2);

    // slot1 and slot2 are links to the two simulators' pty devices.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("fixture")));
    const Module a(folder_.path(), 87);
    const Module b(folder_.path(), 88);
    ASSERT_TRUE(QFile::link(a.device(), path("fixture/slot1")));
    ASSERT_TRUE(QFile::link(b.device(), path("fixture/slot2")));
    // Maps each README name to this test's own file, link or port. Names not in the map are kept
    // as they are.
    const QMap<QString, QString> local{{"line.ini", path("line.ini")},
                                       {"line.jsonl", path("line.jsonl")},
                                       {"/dev/fixture/slot1", path("fixture/slot1")},
                                       {"/dev/fixture/slot2", path("fixture/slot2")},
                                       {"COM3", "COM87"},
                                       {"COM4", "COM88"}};
    for (QStringList arguments : commands) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // The shell's redirection is the shell's.
        if (const qsizetype redirect = arguments.indexOf(QStringLiteral(">>")); redirect >= 0)
            arguments = arguments.mid(0, redirect);
        for (QString& argument : arguments)
            argument = local.value(argument, argument);
        ASSERT_EQ(arguments.takeFirst(), path("line.ini"));
        out_.clear();
        err_.clear();
        startStation(arguments);
        // With --json, the test waits for two records on stdout; otherwise it waits for the log
        // file to hold two lines.
        ASSERT_TRUE(arguments.contains(QLatin1String("--json")) ? untilRecords(2)
                                                                 : until([&] {
                                                                       QFile log(path("line.jsonl"));
                                                                       return log.open(QIODevice::ReadOnly) &&
                                                                              log.readAll().count('\n') == 2;
                                                                   }))
            << err_.toStdString();
        // After both modules passed, SIGINT ends the station with exit 0.
        EXPECT_EQ(stopStation(SIGINT), 0) << err_.toStdString();
        // Each of the two modules must print this PASS line once.
        EXPECT_EQ(err_.count(QLatin1String(": PASS: set 1 parameter, wrote 32 channels, verified 1 parameter and 32 "
                                           "channels; remove the module\n")),
                  2)
            << err_.toStdString();
        // startStation connects its handlers again for each command, so they are removed here to
        // keep them from running twice.
        station_.disconnect();
    }
}

TEST_F(CliStationTest, PortAutoWithNoAdapterPluggedInIsAMissingPort)
{
    // Skipped when /dev/serial/by-id has any entry, since "auto" would then find adapters.
    if (!QDir(QStringLiteral("/dev/serial/by-id")).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        GTEST_SKIP() << "this machine has USB serial adapters";
    QProcess get;
    get.start(QStringLiteral(RADIOSET_CLI), {"get", "--port", "auto"});
    ASSERT_TRUE(get.waitForFinished(kPatienceMs));
    // Finding no adapter counts as a missing port: exit 3.
    EXPECT_EQ(get.exitCode(), 3);
    EXPECT_EQ(QString::fromUtf8(get.readAllStandardError()),
              QStringLiteral("radioset-cli: --port auto: no USB serial adapter is plugged in (see radioset-cli ports)\n"));

    // A station waits for them.
    startStation({"--port", "auto"});
    ASSERT_TRUE(untilLine(QStringLiteral("radioset-cli: station: every USB serial adapter is a slot, those plugged "
                                         "in later too; SIGINT or SIGTERM stops")))
        << err_.toStdString();
    // The station stopped with nothing done and exits 0, reporting 0 passed and 0 failed.
    EXPECT_EQ(stopStation(SIGTERM), 0) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QLatin1String("radioset-cli: stopping: no new module is taken"))) << err_.toStdString();
    EXPECT_TRUE(err_.endsWith(QLatin1String("radioset-cli: station stopped: 0 passed, 0 failed\n")))
        << err_.toStdString();
}

} // namespace
