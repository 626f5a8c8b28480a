// SPDX-License-Identifier: Apache-2.0
// radioset-cli's factory commands in-process against a simulated module:
// the frames of each test mode and trim, each step waited for, refusals
// that send nothing, and the stop a started test owes the module on each
// way out.

#include "cli/cli.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace radioset;

namespace {

// Runs radioset-cli's factory commands in this process against a module simulated on a pty link in
// a temporary folder, and checks the exact frames the module hears, what the program prints and
// the state the module is left in. SetUp attaches the module before any run and TearDown detaches
// it. run appends the port and a 200 ms timeout, Frames turns received bytes into the hex the
// tables use, and logged reads one JSON line of a --log file. One test instead reaches a module
// over a network port, served from its own thread.
constexpr int kPort = 47;
// The frame that ends a test mode, written as Frames prints it, so it serves both in expected
// lists and against the last frame a module heard.
constexpr const char* kStop = "55 AA 03 68 00 00 6B";

class CliFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        sim_.attachPty(folder_.path(), kPort);
    }
    void TearDown() override { sim_.detach(); }

    // Options go after the caller's, so a case's own --retries or --log come first. COM names are
    // found in the folder the module was attached to. The exit code is returned, and stdout and
    // stderr are left in out_ and err_.
    int run(QStringList args, const QString& port = QStringLiteral("COM47"))
    {
        args << QStringLiteral("--port") << port << QStringLiteral("--timeout") << QStringLiteral("200");
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        return cli::Run(QStringList{QStringLiteral("radioset-cli")} + args, out, err, PortEnvironment(folder_.path()));
    }

    // Upper-case hex with spaces: bytes 0x55 0xAA 0x03 0x68 0x00 0x00 0x6B become "55 AA 03 68 00
    // 00 6B".
    static QStringList Frames(const QList<QByteArray>& frames)
    {
        QStringList hex;
        for (const QByteArray& f : frames)
            hex << QString::fromLatin1(f.toHex(' ').toUpper());
        return hex;
    }

    // An unopenable log, a missing line or a line that is not JSON all give an empty object, so
    // the checks on its fields fail instead of the test.
    QJsonObject logged(int line = 0)
    {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll().split('\n').value(line)).object();
    }

    QTemporaryDir folder_;
    SimulatedModule sim_;
    // Declared after folder_, so the folder already exists when this path is built from it.
    QString log_ = folder_.filePath(QStringLiteral("run.jsonl"));
    QString out_;
    QString err_;
};

TEST_F(CliFactoryTest, EachTestModeAndTrimSendsItsFramesEachAcknowledged)
{
    const struct {
        QStringList args;
        QStringList frames;
        QString out;
        int testMode;
        int trim;
    } cases[] = {
        // Coarse steps first, then fine: 2.3 kHz is two and three.
        {{"trim", "--khz", "2.3"},
         {"55 AA 03 51 0A 00 5E", "55 AA 03 51 0A 00 5E", "55 AA 03 71 00 00 74", "55 AA 03 71 00 00 74",
          "55 AA 03 71 00 00 74"},
         "trimmed +2.3 kHz: 2 coarse and 3 fine steps up\n", 0, 23},
        {{"trim", "--khz", "-1.20"},
         {"55 AA 03 52 0A 00 5F", "55 AA 03 72 00 00 75", "55 AA 03 72 00 00 75"},
         "trimmed -1.2 kHz: 1 coarse and 2 fine steps down\n", 0, 11},
        {{"trim", "--khz", "+0.1"}, {"55 AA 03 71 00 00 74"}, "trimmed +0.1 kHz: 0 coarse and 1 fine steps up\n", 0, 12},
        // Without --seconds the module is left in the test, and told so.
        {{"test", "carrier"}, {"55 AA 03 67 00 00 6A"},
         "carrier test running: the module stays in it until it is stopped (radioset-cli test stop --port COM47)\n",
         0x67, 12},
        {{"test", "stop"}, {kStop}, "test stopped\n", 0, 12},
        {{"test", "pattern", "--seconds", "0.2"}, {"55 AA 03 69 00 00 6C", kStop}, "01 test for 0.2 s, then stopped\n",
         0, 12},
        {{"test", "rx", "--seconds", "0.2"}, {"55 AA 03 66 00 00 69", kStop}, "receive test for 0.2 s, then stopped\n",
         0, 12},
    };
    // Cases share one module and run in order, so its trim carries over in tenths of a kHz: 23
    // after +2.3, 23 − 12 = 11 after −1.2, then 11 + 1 = 12, and it stays 12 through the test
    // modes. Carrier leaves test mode 0x67 until the next case stops it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Only this case's frames are compared, not those of the cases before it.
        sim_.clearReceived();
        EXPECT_EQ(run(c.args), cli::ExitOk) << err_.toStdString();
        EXPECT_EQ(Frames(sim_.receivedFrames()), c.frames);
        EXPECT_EQ(out_, c.out);
        EXPECT_EQ(sim_.testMode(), c.testMode);
        EXPECT_EQ(sim_.parameters().trim, c.trim);
    }
}

TEST_F(CliFactoryTest, BadArgumentsExitTwoAndSendNothing)
{
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"trim"}, "trim: --khz is required"},
        {{"trim", "--khz", "2.35"}, "--khz '2.35': expected kHz in steps of 0.1"},
        {{"trim", "--khz", "1e1"}, "--khz '1e1': expected kHz in steps of 0.1"},
        {{"trim", "--khz", "abc"}, "--khz 'abc': expected kHz in steps of 0.1"},
        {{"trim", "--khz", "50.1"}, "--khz '50.1': at most 50.0 kHz either way"},
        {{"trim", "--khz", "-51"}, "--khz '-51': at most 50.0 kHz either way"},
        {{"trim", "--khz", "-0.0"}, "--khz '-0.0': trims nothing"},
        {{"test", "sweep"}, "test: expected carrier, pattern, rx or stop, not 'sweep'"},
        {{"test"}, "test: expected one test mode"},
        {{"test", "stop", "--seconds", "1"}, "test stop: --seconds does not apply"},
        {{"test", "carrier", "--seconds", "0"}, "--seconds '0': expected a number of seconds above 0"},
        {{"test", "carrier", "--khz", "1"}, "test: option --khz does not apply"},
        {{"trim", "--khz", "1", "--seconds", "1"}, "trim: option --seconds does not apply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(run(c.args), cli::ExitUsage);
        EXPECT_TRUE(err_.contains(QLatin1String(c.mentions))) << err_.toStdString();
    }
    // Whatever a run sent has been heard by the time it returns: each
    // request waits for its answer in this thread's event loop.
    EXPECT_TRUE(sim_.receivedFrames().isEmpty());
}

TEST_F(CliFactoryTest, ATrimThatStopsPartWaySaysHowManyStepsWereAcknowledged)
{
    // The third step goes unanswered; it is never sent again, since the
    // module may have taken it.
    QObject::connect(&sim_, &SimulatedModule::frameReceived, &sim_, [this] {
        // The count includes the frame that raised the signal, so silence starts with the third
        // step, after two have been answered.
        if (sim_.receivedFrames().size() == 3)
            sim_.setFault(SimulatedModule::Fault::Silent);
    });
    // Two retries are allowed, yet the message reports one attempt: the unanswered step is not
    // sent again.
    EXPECT_EQ(run({"trim", "--khz", "2.3", "--retries", "2", "--log", log_}), cli::ExitNoAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("trim up (step 3 of 5): no answer after 1 attempt of 200 ms; 2 of 5 "
                                            "steps acknowledged")))
        << err_.toStdString();
    EXPECT_EQ(sim_.receivedFrames().size(), 3);
    const QJsonObject record = logged();
    EXPECT_EQ(record.value(QStringLiteral("trim_khz")).toDouble(), 2.3);
    // 2.3 kHz is 2 coarse and 3 fine steps, 5 in all, of which the first 2 were answered.
    EXPECT_EQ(record.value(QStringLiteral("trim_steps")).toInt(), 5);
    EXPECT_EQ(record.value(QStringLiteral("trim_steps_acknowledged")).toInt(), 2);
    EXPECT_EQ(record.value(QStringLiteral("stopped_at")).toString(), QStringLiteral("trim up (step 3 of 5)"));
    EXPECT_TRUE(record.value(QStringLiteral("unknown")).toBool());
}

TEST_F(CliFactoryTest, AStartThatFailsIsFollowedByTheStop)
{
    // The start is heard and left unanswered; the stop is answered.
    sim_.setFault(SimulatedModule::Fault::Silent);
    QObject::connect(&sim_, &SimulatedModule::frameReceived, &sim_, [this] {
        // Lifted on the next turn of the loop, so the start that raised the signal still meets
        // silence and only the stop that follows is answered.
        QTimer::singleShot(0, &sim_, [this] { sim_.setFault(SimulatedModule::Fault::None); });
    });
    EXPECT_EQ(run({"test", "carrier", "--seconds", "30", "--retries", "0", "--log", log_}), cli::ExitNoAnswer);
    EXPECT_EQ(Frames(sim_.receivedFrames()), (QStringList{"55 AA 03 67 00 00 6A", kStop}));
    EXPECT_EQ(sim_.testMode(), 0);
    EXPECT_TRUE(err_.contains(QLatin1String("  the test was stopped\n"))) << err_.toStdString();
    EXPECT_EQ(logged().value(QStringLiteral("test_mode")).toString(), QStringLiteral("carrier"));
    EXPECT_TRUE(logged().value(QStringLiteral("test_stopped")).toBool());
}

TEST(CliFactory, ATestWhosePortWentAwayIsStoppedOnceItIsBack)
{
    // A network port whose server hangs up once the carrier test has been
    // acknowledged, and takes the next connection.
    test::ModuleThread module;
    module.call([](SimulatedModule& m, Rfc2217Server& s) {
        // The call runs on the module's thread, so the connection and the drop it schedules belong
        // to that thread.
        QObject::connect(&m, &SimulatedModule::replied, &s, [&m, &s] {
            // The server hangs up 100 ms after the module answers the carrier start, while the 30
            // second test is still running.
            if (m.testMode() == CmdCarrierTest)
                QTimer::singleShot(100, &s, [&s] { s.dropClient(); });
        });
    });
    QTemporaryDir folder;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const QString log = folder.filePath(QStringLiteral("run.jsonl"));
    const int rc = cli::Run({QStringLiteral("radioset-cli"), QStringLiteral("test"), QStringLiteral("carrier"),
                             QStringLiteral("--seconds"), QStringLiteral("30"), QStringLiteral("--port"),
                             module.address(), QStringLiteral("--log"), log},
                            outStream, errStream, PortEnvironment(folder.path()));
    // A lost port is reported as ExitPort, even though the stop reached the module afterwards.
    EXPECT_EQ(rc, cli::ExitPort) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("carrier test: the port went away after"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("  the test was stopped\n"))) << err.toStdString();
    const QList<QByteArray> heard =
        module.call([](SimulatedModule& m, Rfc2217Server&) { return m.receivedFrames(); });
    ASSERT_FALSE(heard.isEmpty());
    // The last frame is the stop, sent on a new connection once the port was back.
    EXPECT_EQ(heard.constLast().toHex(' ').toUpper(), QByteArray(kStop));
    // testMode is wrapped in int so that the value returned from the module's thread compares with
    // 0.
    EXPECT_EQ(module.call([](SimulatedModule& m, Rfc2217Server&) { return int{m.testMode()}; }), 0);
}

} // namespace
