// SPDX-License-Identifier: Apache-2.0
// A production line: radioset-cli applies one configuration to eight
// radioset-sim programs at once, six on ptys and two over RFC 2217, each
// keeping its memory in a file. One module is killed and one frozen part-way
// through the plan. Their records must say exactly how far each got, and the
// modules, started again or woken, are read back to prove it.

#include "support/numbered_plan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <csignal>
#include <memory>

namespace {

// Modules 0 to 5 run on ptys and 6 and 7 over RFC 2217, as Module::network() decides from the
// index, so kFrozen and kKilled pick one module of each kind.
constexpr int kModules = 8;
constexpr int kFrozen = 2; // on a pty
constexpr int kKilled = 6; // over RFC 2217
// Every wait on a child process, whether for its first line, its end or its exit, is bounded by
// this many milliseconds, so a stuck program fails the test instead of hanging it.
constexpr int kPatienceMs = 120000;

// The numbered plan followed by a [Module] section, so apply sets the channel and power as well as
// the 32 channels; that power later shows as 10DB in each stopped record's set object.
QByteArray PlanText()
{
    return radioset::test::NumberedPlanText() + "[Module]\r\nChannel=7\r\nPower=10\r\n";
}

// What the configuration gives channel n, and what the module held before.
QString Applied(int n)
{
    return radioset::test::NumberedTx(n);
}
// Five decimals, as a read-back plan writes them: channel 1 gives 430.00000, channel 3 gives
// 431.00000 and channel 32 gives 445.50000.
QString Factory(int n)
{
    return QString::asprintf("%.5f", 430.0 + 0.5 * (n - 1));
}

// One radioset-sim child process, its memory file memory-<index>.json in the shared folder, and
// the label radioset-cli needs to reach it. A Module can be started again after a kill; it owns
// its QProcess and cannot be copied.
class Module {
public:
    Module(const QString& folder, int index) : folder_(folder), index_(index) {}
    // A stopped module is sent SIGCONT before it is killed and waited for, so no module outlives
    // the test, whatever state it was left in.
    ~Module()
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_->processId()), SIGCONT);
            process_->kill();
            process_->waitForFinished(kPatienceMs);
        }
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool network() const { return index_ >= 6; }

    // Starts the program; a network module takes the TCP port it had before.
    void start()
    {
        // The state file is named by index, so a restarted module reopens the same memory it had
        // when it was killed.
        QStringList args{"--pace", "--state", QDir(folder_).filePath(QStringLiteral("memory-%1.json").arg(index_)),
                         "--link-folder", folder_};
        // Port 0 on a network module's first start lets the program choose. That port is kept in
        // tcpPort_ and asked for again on a restart, so the label in the records still reaches the
        // module. Pty modules get 61 + index, so module 0 is on 61 and module 5 on 66.
        if (network())
            args << "--rfc2217" << (tcpPort_.isEmpty() ? QStringLiteral("0") : tcpPort_);
        else
            args << "--port" << QString::number(61 + index_);
        process_ = std::make_unique<QProcess>();
        process_->start(QStringLiteral(RADIOSET_SIM), args);
        // The first line on stdout tells where the module can be reached; without it nothing can
        // talk to the module, so the test stops here.
        ASSERT_TRUE(process_->waitForReadyRead(kPatienceMs)) << process_->readAllStandardError().toStdString();
        const QString first = QString::fromUtf8(process_->readLine()).trimmed();
        if (network()) {
            // A network module prints its whole address, which becomes the label; its TCP port is
            // the text after the last colon.
            label_ = first;
            tcpPort_ = first.section(u':', -1);
        } else {
            // A pty module's label is the first word of that line.
            label_ = first.section(u' ', 0, 0);
        }
    }
    // Sends a raw signal to the running child; the test uses SIGSTOP to freeze a module and
    // SIGCONT to wake it.
    void signal(int sig) { ::kill(static_cast<pid_t>(process_->processId()), sig); }
    // Waiting for the end makes sure the old process is gone before start() is called again on
    // this Module.
    void killNow()
    {
        process_->kill();
        process_->waitForFinished(kPatienceMs);
    }
    const QString& label() const { return label_; }

private:
    QString folder_;
    int index_;
    std::unique_ptr<QProcess> process_;
    QString label_;
    QString tcpPort_;
};

struct Result {
    int code = -1;
    QByteArray out;
    QString err;
};

class CliLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        for (int i = 0; i < kModules; ++i) {
            modules_[static_cast<std::size_t>(i)] = std::make_unique<Module>(folder_.path(), i);
            modules_[static_cast<std::size_t>(i)]->start();
        }
    }

    Module& module(int i) { return *modules_[static_cast<std::size_t>(i)]; }

    // One --port pair per module, in index order, which is also the order of the JSON results
    // checked below.
    QStringList ports()
    {
        QStringList args;
        for (int i = 0; i < kModules; ++i)
            args << "--port" << module(i).label();
        return args;
    }

    // Runs radioset-cli; `watch` sees each line of its stderr as it comes.
    Result cli(QStringList args, const std::function<void(const QString&)>& watch = {})
    {
        // radioset-cli gets the same link folder the modules were started with.
        args << "--link-folder" << folder_.path();
        QProcess p;
        QString err;
        // Lines are handled as they arrive, not after the exit, so watch can kill or freeze a
        // module while the run is still going.
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            while (p.canReadLine()) {
                const QString line = QString::fromUtf8(p.readLine());
                err += line;
                if (watch)
                    watch(line.trimmed());
            }
        });
        // Points canReadLine and readLine at stderr, which the slot above relies on.
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(RADIOSET_CLI), args);
        EXPECT_TRUE(p.waitForFinished(kPatienceMs));
        // Picks up whatever the slot had not read when the process ended.
        err += QString::fromUtf8(p.readAllStandardError());
        // If radioset-cli itself crashes or is killed, the code is reported as -1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), err};
    }

    QString path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    std::array<std::unique_ptr<Module>, kModules> modules_;
};

TEST_F(CliLineTest, AKilledAndAFrozenModuleAreRecordedExactlyAndReadBackToMatch)
{
    QFile config(path(QStringLiteral("line.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(PlanText());
    config.close();
    const QString log = path(QStringLiteral("line.jsonl"));

    // Each is stopped once its run is under way on channel 10 or 12.
    const QString killAt = module(kKilled).label() + QStringLiteral(": writing channel 10 of 32");
    // The watcher compares whole trimmed stderr lines, so each action fires on that module's
    // progress line for that channel, which is printed before the channel is acknowledged.
    const QString freezeAt = module(kFrozen).label() + QStringLiteral(": writing channel 12 of 32");
    // The run ends with 4, the frozen module's code, which is above the killed module's 3; the
    // other six modules end with 0.
    const Result run = cli(QStringList{"apply", config.fileName(), "--verify", "--json", "--log", log, "--timeout",
                                       "300", "--retries", "1"} +
                               ports(),
                           [&](const QString& line) {
                               if (line == killAt)
                                   module(kKilled).killNow();
                               if (line == freezeAt)
                                   module(kFrozen).signal(SIGSTOP);
                           });
    EXPECT_EQ(run.code, 4) << run.err.toStdString();

    const QJsonObject document = QJsonDocument::fromJson(run.out).object();
    const QJsonArray results = document["results"].toArray();
    // Each log line is one JSON record keyed by its port; a repeated port would overwrite an entry
    // and leave fewer than kModules.
    ASSERT_EQ(results.size(), kModules) << run.out.toStdString();

    // The log holds the same records, one line each, in the order ports ended.
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    QMap<QString, QJsonObject> logged;
    for (const QByteArray& line : logFile.readAll().split('\n'))
        if (!line.isEmpty())
            logged.insert(QJsonDocument::fromJson(line).object()["port"].toString(), QJsonDocument::fromJson(line).object());
    EXPECT_EQ(logged.size(), kModules);

    std::array<int, kModules> written{};
    // Results come in the order the ports were given, so results[i] belongs to module(i).
    for (int i = 0; i < kModules; ++i) {
        const QJsonObject r = results[i].toObject();
        SCOPED_TRACE(module(i).label().toStdString());
        EXPECT_EQ(r["port"].toString(), module(i).label());
        EXPECT_EQ(logged.value(module(i).label()), r);
        written[static_cast<std::size_t>(i)] = r["channels_written"].toInt(-1);
        // The six untouched modules write and verify all 32 channels and read channel 7 back.
        if (i != kKilled && i != kFrozen) {
            EXPECT_EQ(r["exit"].toInt(-1), 0);
            EXPECT_EQ(r["channels_written"].toInt(), 32);
            EXPECT_EQ(r["channels_verified"].toInt(), 32);
            EXPECT_EQ(r["verified"].toObject()["channel"].toInt(), 7);
            continue;
        }
        EXPECT_EQ(r["exit"].toInt(), i == kKilled ? 3 : 4);
        // Stopped on the first channel not acknowledged, which it may or may
        // not have taken.
        const int stopped = written[static_cast<std::size_t>(i)] + 1;
        // channels_written counts acknowledged channels, so a record with 11 written stopped on
        // channel 12. It cannot stop before the channel its watcher line named, and
        // stopped_channel, stopped_at and the read-back below all rest on this number.
        EXPECT_GE(stopped, i == kKilled ? 10 : 12);
        EXPECT_LE(stopped, 32);
        EXPECT_EQ(r["stopped_channel"].toInt(), stopped);
        EXPECT_EQ(r["stopped_at"].toString(), QStringLiteral("write channel %1 frequencies").arg(stopped));
        EXPECT_TRUE(r["unknown"].toBool());
        EXPECT_EQ(r["set"].toObject()["power"].toString(), QStringLiteral("10DB"));
        EXPECT_TRUE(r["verified"].toObject().isEmpty());
    }

    // The killed module starts again from its memory; the frozen one wakes.
    module(kKilled).start();
    // The killed module was restarted on its old TCP port with its memory file, so the same label
    // reaches it; the frozen module kept its process and only needs waking.
    module(kFrozen).signal(SIGCONT);
    for (const int i : {kKilled, kFrozen}) {
        SCOPED_TRACE(module(i).label().toStdString());
        const QString back = path(QStringLiteral("back-%1.ini").arg(i));
        const Result read = cli({"plan", "read", "-o", back, "--port", module(i).label()});
        ASSERT_EQ(read.code, 0) << read.err.toStdString();
        QFile f(back);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        const int stopped = written[static_cast<std::size_t>(i)] + 1;
        // Channels before the stop must hold the plan's values and those after it the factory
        // values. The stopped channel may hold either, since its write may have landed without an
        // acknowledgement. With a stop at 12, channels 1 to 11 must be Applied and 13 to 32
        // Factory.
        for (int n = 1; n <= 32; ++n) {
            const QRegularExpression key(QStringLiteral("\\bTX%1=([0-9.]+)").arg(n));
            const QString holds = key.match(QString::fromLatin1(text)).captured(1);
            if (n < stopped)
                EXPECT_EQ(holds, Applied(n)) << "channel " << n << " was recorded as written";
            else if (n > stopped)
                EXPECT_EQ(holds, Factory(n)) << "channel " << n << " was never sent";
            else
                EXPECT_TRUE(holds == Applied(n) || holds == Factory(n)) << holds.toStdString();
        }
    }
}

} // namespace
