// SPDX-License-Identifier: Apache-2.0
// radioset-cli rssi in-process against a simulated module: each byte of
// the stream one reading, the figures and the verdict, the CSV and the
// chart, and the stop at the end of every run.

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
using radioset::test::Hex;

namespace {

// Each run addresses this port as COM43.
constexpr int kPort = 43;
// sendOnStart waits for this reply. The same bytes also close the stop's answer in
// ReadingsBeforeTheStopsAnswerCountEvenInItsChunk.
constexpr const char* kAck = "55 AA 02 20 00 22";

// Runs the program in-process through cli::Run. The simulated module is attached to a pty
// published in the temporary folder, and PortEnvironment points the program at that folder.
class CliRssiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        sim_.attachPty(folder_.path(), kPort);
        // Readings come only when a test sends them.
        sim_.setRssiInterval(600000);
    }
    void TearDown() override { sim_.detach(); }

    // Once the receive test is acknowledged, the module sends these bytes
    // at once, in one write: one package, as the window would see it.
    void sendOnStart(const char* bytes)
    {
        // The connection fires on every reply but sends only after the acknowledgement in
        // receive-test mode. It stays connected, so each run in a test gets the same bytes again.
        QObject::connect(&sim_, &SimulatedModule::replied, &sim_, [this, bytes](const QByteArray& reply) {
            if (sim_.testMode() == CmdRxTest && reply == Hex(kAck))
                sim_.sendRaw(Hex(bytes));
        });
    }

    // Each call appends COM43 and a 300 ms timeout and prepends the program name as the first
    // argument. It also clears out_ and err_, so each call's output stands alone.
    int run(QStringList args)
    {
        args << QStringLiteral("--port") << QStringLiteral("COM43") << QStringLiteral("--timeout")
             << QStringLiteral("300");
        out_.clear();
        err_.clear();
        // The streams flush into out_ and err_ when they are destroyed at return, so both are
        // complete once run returns.
        QTextStream out(&out_);
        QTextStream err(&err_);
        return cli::Run(QStringList{QStringLiteral("radioset-cli")} + args, out, err, PortEnvironment(folder_.path()));
    }

    QString path(const char* name) const { return folder_.filePath(QLatin1String(name)); }
    static QByteArray Read(const QString& file)
    {
        QFile f(file);
        // An unreadable file yields "(missing)", so a failing check shows plain text.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // Formats each received frame as uppercase, space-separated hex, the form kStartAndStop uses.
    QStringList frames() const
    {
        QStringList hex;
        for (const QByteArray& f : sim_.receivedFrames())
            hex << QString::fromLatin1(f.toHex(' ').toUpper());
        return hex;
    }

    QTemporaryDir folder_;
    SimulatedModule sim_;
    QString out_;
    QString err_;
};

// These two frames, in this order, are all a run may send to the module.
const QStringList kStartAndStop{"55 AA 03 66 00 00 69", "55 AA 03 68 00 00 6B"};

// Three bytes give three readings, 1, 2 and 187; the mean is 190 / 3 = 63.3.
TEST_F(CliRssiTest, EachByteOfAPackageIsOneReading)
{
    sendOnStart("01 02 BB");
    const QString log = path("run.jsonl");
    EXPECT_EQ(run({"rssi", "--seconds", "0.3", "--csv", path("rssi.csv"), "--log", log}), cli::ExitOk)
        << err_.toStdString();
    EXPECT_EQ(out_, QStringLiteral("count 3, min 1, median 2, max 187, mean 63.3\n"));
    EXPECT_EQ(frames(), kStartAndStop);
    EXPECT_EQ(sim_.testMode(), 0);
    // The CSV lines end in CRLF, so splitting on LF leaves "\r" on each line. A header, three rows
    // and the empty piece after the last newline make 5 parts.
    const QList<QByteArray> csv = Read(path("rssi.csv")).split('\n');
    ASSERT_EQ(csv.size(), 5) << Read(path("rssi.csv")).toStdString();
    EXPECT_EQ(csv[0], "seconds,value\r");
    EXPECT_TRUE(csv[1].endsWith(",1\r") && csv[2].endsWith(",2\r") && csv[3].endsWith(",187\r"));
    EXPECT_EQ(csv[4], "");
    // The log holds one JSON record. Its rssi object is compared in compact form, whose keys come
    // out sorted.
    const QJsonObject record = QJsonDocument::fromJson(Read(log)).object();
    EXPECT_EQ(QJsonDocument(record.value(QStringLiteral("rssi")).toObject()).toJson(QJsonDocument::Compact),
              R"({"count":3,"max":187,"mean":63.3,"median":2,"min":1})");
    EXPECT_EQ(record.value(QStringLiteral("test_mode")).toString(), QStringLiteral("rx"));
    EXPECT_TRUE(record.value(QStringLiteral("test_stopped")).toBool());
    // --seconds 0.3 means the test ran at least 300 ms.
    EXPECT_GE(record.value(QStringLiteral("test_ms")).toInt(), 300);
}

// A constant, paced stream with no gap between readings. signalStreamEnded reports how many the
// module sent, and the program's count must equal it exactly, so no reading is lost at the stop.
TEST_F(CliRssiTest, CountsEveryByteTheModuleSentBeforeItsStop)
{
    // Back to back on a paced line: when the stop is heard, the line still
    // holds readings, which reach the program after the stop has left it and
    // before its acknowledgement, some in the same chunk.
    sim_.setRssiSource(RssiSource::Constant(77));
    sim_.setLinePaced(true);
    sim_.setRssiInterval(0);
    quint64 sent = 0;
    QObject::connect(&sim_, &SimulatedModule::signalStreamEnded, &sim_, [&sent](quint64 n) { sent = n; });
    EXPECT_EQ(run({"rssi", "--seconds", "0.5", "--json"}), cli::ExitOk) << err_.toStdString();
    // The JSON output is an object whose "results" array has one entry per port; the first holds
    // rssi.
    const QJsonObject rssi =
        QJsonDocument::fromJson(out_.toUtf8()).object().value(QStringLiteral("results"))[0][QStringLiteral("rssi")].toObject();
    // More than 50 readings shows that the stream actually ran back to back.
    EXPECT_GT(sent, 50u) << out_.toStdString();
    EXPECT_EQ(rssi.value(QStringLiteral("count")).toInteger(), static_cast<qint64>(sent));
    EXPECT_EQ(rssi.value(QStringLiteral("min")).toInt(), 77);
    EXPECT_EQ(rssi.value(QStringLiteral("max")).toInt(), 77);
}

TEST_F(CliRssiTest, ReadingsBeforeTheStopsAnswerCountEvenInItsChunk)
{
    // The module answers the stop with two last readings, the first of them
    // a frame head's first byte, and the acknowledgement, all in one write.
    sendOnStart("01 02 BB");
    // When the stop arrives, the module falls silent for anything further and answers in one
    // write: two bytes ahead of the acknowledgement.
    QObject::connect(&sim_, &SimulatedModule::frameReceived, &sim_, [this](const QByteArray& frame) {
        if (frame == Hex("55 AA 03 68 00 00 6B")) {
            sim_.setFault(SimulatedModule::Fault::Silent);
            sim_.sendRaw(Hex("55 06 55 AA 02 20 00 22"));
        }
    });
    EXPECT_EQ(run({"rssi", "--seconds", "0.2", "--retries", "0"}), cli::ExitOk) << err_.toStdString();
    // Count 5 is the three readings sent at start plus the two bytes that precede the
    // acknowledgement in the stop's answer.
    EXPECT_EQ(out_, QStringLiteral("count 5, min 1, median 6, max 187, mean 56.2\n"));
}

TEST_F(CliRssiTest, MinGivesAVerdictAndTheFilesAreKeptEitherWay)
{
    sendOnStart("01 02 BB");
    // A median of 2 passes at --min 2, with the verdict on stdout. At --min 3 it fails with
    // ExitMismatch, stdout is empty, and the verdict and figures go to stderr.
    const struct {
        const char* min;
        int exit;
        QString out;
        QString err;
    } cases[] = {
        {"2", cli::ExitOk, "count 3, min 1, median 2, max 187, mean 63.3\npass: median 2 is at least 2\n", {}},
        {"3", cli::ExitMismatch, {},
         "radioset-cli: fail: median 2 is below --min 3 (count 3, min 1, median 2, max 187, mean 63.3)\n"},
    };
    // Each case removes the old chart and clears the received frames, so the checks see this run's
    // file and frames only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        QFile::remove(path("rssi.svg"));
        sim_.clearReceived();
        EXPECT_EQ(run({"rssi", "--seconds", "0.3", "--min", c.min, "--plot", path("rssi.svg")}), c.exit);
        EXPECT_EQ(out_, c.out);
        EXPECT_TRUE(err_.endsWith(c.err)) << err_.toStdString();
        EXPECT_EQ(frames(), kStartAndStop);
        const QByteArray svg = Read(path("rssi.svg"));
        EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
        // The chart must carry these axis labels and title, and the --min threshold it was given.
        for (const char* text : {"time (s)", "signal strength (0 to 255)", "Signal strength on COM43"})
            EXPECT_TRUE(svg.contains(text)) << text;
        EXPECT_TRUE(svg.contains(QByteArray("min ") + c.min));
    }
}

// SetUp's long interval and no sendOnStart mean no reading arrives in 0.2 s. The stop is still
// sent.
TEST_F(CliRssiTest, NoReadingAtAllIsAFailureAndTheTestIsStopped)
{
    EXPECT_EQ(run({"rssi", "--seconds", "0.2"}), cli::ExitNoAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("receive test: no signal-strength reading in 0.2 s"))) << err_.toStdString();
    EXPECT_EQ(frames(), kStartAndStop);
}

// Each case fails before any frame goes out; this is checked once, after all cases.
TEST_F(CliRssiTest, BadArgumentsExitBeforeAnythingIsSent)
{
    const struct {
        QStringList args;
        int exit;
        const char* mentions;
    } cases[] = {
        {{"rssi", "--min", "256"}, cli::ExitUsage, "--min '256': expected a whole number from 0 to 255"},
        {{"rssi", "--seconds", "-1"}, cli::ExitUsage, "--seconds '-1'"},
        {{"rssi", "--port", "COM44"}, cli::ExitUsage, "rssi: one --port at a time"},
        {{"rssi", "--csv", "/nonexistent/rssi.csv"}, cli::ExitFile, "/nonexistent/rssi.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(run(c.args), c.exit);
        EXPECT_TRUE(err_.contains(QLatin1String(c.mentions))) << err_.toStdString();
    }
    EXPECT_TRUE(sim_.receivedFrames().isEmpty());
}

// The README's examples of test, trim and rssi, run as written but on this
// test's port, with its files in the test's folder and a fraction of a
// second for each run.
TEST_F(CliRssiTest, TheReadmesFactoryExamplesRun)
{
    QFile readme(QStringLiteral(README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QList<QStringList> examples;
    // Examples are README lines indented four spaces that start with the command. Text after "#"
    // is dropped, spaces are collapsed, and the program name is removed.
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n'))
        for (const char* command : {"test", "trim", "rssi"})
            if (line.startsWith(QStringLiteral("    radioset-cli %1 ").arg(QLatin1String(command))))
                examples << line.section(u'#', 0, 0).simplified().split(u' ').mid(1);
    ASSERT_GE(examples.size(), 5);
    // Readings between 85 and 95 every 10 ms, so every example has readings to work with.
    sim_.setRssiSource(RssiSource::Walk(85, 95));
    sim_.setRssiInterval(10);
    for (QStringList args : examples) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // The README's own port is removed because run adds COM43, runs are cut to 0.3 s, and file
        // paths are moved into the folder.
        for (qsizetype i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == QLatin1String("--port"))
                args.remove(i, 2);
            // value() is used rather than [] because removing --port may leave i past the end of
            // the list.
            if (args.value(i) == QLatin1String("--seconds"))
                args[i + 1] = QStringLiteral("0.3");
            if (args.value(i) == QLatin1String("--csv") || args.value(i) == QLatin1String("--plot"))
                args[i + 1] = folder_.filePath(args[i + 1]);
        }
        EXPECT_EQ(run(args), cli::ExitOk) << err_.toStdString();
    }
    // Both files exist only if the examples wrote rssi.svg and rssi.csv by those names.
    EXPECT_TRUE(Read(path("rssi.svg")).contains("<svg"));
    EXPECT_TRUE(Read(path("rssi.csv")).startsWith("seconds,value\r\n"));
    EXPECT_EQ(sim_.testMode(), 0);
}

// The module sits behind an RFC 2217 server. The server drops the client 200 ms after the receive
// test starts, so the program must open the port again to send the stop.
TEST(CliRssi, APortThatWentAwayIsOpenedAgainForTheStop)
{
    test::ModuleThread module;
    module.call([](SimulatedModule& m, Rfc2217Server& s) {
        m.setRssiInterval(20);
        // Every reply given in receive-test mode schedules a drop 200 ms later.
        QObject::connect(&m, &SimulatedModule::replied, &s, [&m, &s] {
            if (m.testMode() == CmdRxTest)
                QTimer::singleShot(200, &s, [&s] { s.dropClient(); });
        });
    });
    QTemporaryDir folder;
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // 30 s is far longer than 200 ms, so the drop, not the time, ends the run, with ExitPort.
    const int rc = cli::Run({QStringLiteral("radioset-cli"), QStringLiteral("rssi"), QStringLiteral("--seconds"),
                             QStringLiteral("30"), QStringLiteral("--port"), module.address()},
                            outStream, errStream, PortEnvironment(folder.path()));
    EXPECT_EQ(rc, cli::ExitPort) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("receive test: the port went away after"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("  the test was stopped\n"))) << err.toStdString();
    const QList<QByteArray> heard = module.call([](SimulatedModule& m, Rfc2217Server&) { return m.receivedFrames(); });
    ASSERT_FALSE(heard.isEmpty());
    // The last frame the module heard is the stop, the second frame of kStartAndStop.
    EXPECT_EQ(heard.constLast().toHex(' ').toUpper(), QByteArray("55 AA 03 68 00 00 6B"));
    EXPECT_FALSE(module.call([](SimulatedModule& m, Rfc2217Server&) { return m.rxTestRunning(); }));
}

} // namespace
