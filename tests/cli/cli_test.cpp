// SPDX-License-Identifier: Apache-2.0
// radioset-cli's commands run in-process against a simulated module on a
// pty, for what needs the module's faults: silence, bad checksums, a module
// that acknowledges and stores something else, and refusals that must send
// nothing.

#include "cli/cli.h"
#include "core/protocol/frame.h"
#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "ends/rfc2217_server.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/port_fence.h"
#include "support/request_table.h"
#include "support/serial_test_support.h"
#include "support/run_line.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

using namespace radioset;
using radioset::test::FenceMarker;
using radioset::test::Hex;
using radioset::test::WaitFor;

namespace {

constexpr int kPort = 47;

// The exact bytes of a request from the one table of request frames.
QByteArray Golden(const char* name)
{
    return Hex(test_support::Golden(name).bytes);
}

// Each test gets a fresh temporary folder that serves as the port environment and as space for
// plan files, plus a simulated module whose pty is reachable as COM47 inside that folder.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must exist before the pty entry can be made inside it; an ASSERT in SetUp
        // stops the test before any command runs against a missing folder.
        ASSERT_TRUE(folder_.isValid());
        // After this call, folder_/COM47 leads to the module's pty. The ports test finds COM47
        // listed with sim_.slavePath() as its device.
        sim_.attachPty(folder_.path(), kPort);
    }
    void TearDown() override { sim_.detach(); }

    // Runs one command line; the port and a short time-out are added unless
    // the case names its own.
    int run(QStringList args, bool addLine = true)
    {
        // Cases that give their own --port or --timeout pass addLine false. Adding the defaults as
        // well would make the command fail as a usage error, with the option "given more than
        // once".
        if (addLine)
            args << QStringLiteral("--port") << QStringLiteral("COM%1").arg(kPort) << QStringLiteral("--timeout")
                 << QStringLiteral("200");
        // Both buffers are emptied before each run, so the checks that follow, including exact
        // comparisons of err_, see only this run's text.
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        // "radioset-cli" is put first as the program name. PortEnvironment(folder_) makes COM
        // names and port listings resolve inside the temporary folder.
        const int rc = cli::Run(QStringList{QStringLiteral("radioset-cli")} + args, out, err, PortEnvironment(folder_.path()));
        // TakeRunLine reads the run identifier out of err_ and stores it in runId_.
        runId_ = test::TakeRunLine(err_);
        return rc;
    }

    // Once this returns, whatever the commands run so far put on the line
    // has reached the module: a marker it ignores, written to the port
    // behind them, has been heard (and is taken out of what it heard).
    bool fence() { return test::FenceThroughPort(folder_.path(), kPort, sim_); }

    // A file that cannot be opened reads as "(missing)" rather than as empty bytes. That way it
    // never equals an expected empty or real content, and it shows plainly in failure output.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    // EXPECT_TRUE is used here rather than ASSERT_TRUE because gtest's ASSERT macros return void
    // and cannot be used in a function that returns a value. The full path is returned for use as
    // a command argument.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // The same plan as CSV, its rows last to first.
    static QByteArray PlanCsv()
    {
        // Header row first, then channels 32 down to 1, so line k holds channel 34-k. Receive
        // cells are quoted, so both row order and quoting are exercised.
        QByteArray text = "channel,tx_mhz,rx_mhz\r\n";
        for (int n = 32; n >= 1; --n)
            text += QStringLiteral("%1,%2.%3,\"%4.12500\"\r\n").arg(n).arg(400 + n).arg(n * 1111, 5, 10, QLatin1Char('0')).arg(500 + n).toLatin1();
        return text;
    }

    // A canonical plan: channel n transmits at 4xx.nnnnn, receives at 5xx.
    static QByteArray Plan()
    {
        // The section and key before [TX] are non-ASCII bytes. The export/import round trip
        // comparing against Plan() shows they pass through unchanged.
        QByteArray text = "[\xb9\xab\xcb\xbe]\r\n\xc3\xfb\xb3\xc6=Kelvorin\r\n[TX]\r\n"; // 公司 / 名称 in GBK
        for (int n = 1; n <= 32; ++n)
            text += QStringLiteral("TX%1=%2.%3\r\n").arg(n).arg(400 + n).arg(n * 1111, 5, 10, QLatin1Char('0')).toLatin1();
        text += "[RX]\r\n";
        for (int n = 1; n <= 32; ++n)
            text += QStringLiteral("RX%1=%2.12500\r\n").arg(n).arg(500 + n).toLatin1();
        return text;
    }

    QTemporaryDir folder_;
    SimulatedModule sim_;
    QString out_;
    QString err_;
    QString runId_; // of the last run, when it talked to a module
};

// Every case must exit with ExitUsage and put nothing on the line. The refusal comes from the
// arguments or the plan file alone.
TEST_F(CliTest, BadArgumentsExitTwoAndSendNothing)
{
    // Each file differs from the good plan in one value: a transmit value that is not a number, a
    // receive value of 1000 MHz, a transmit value with six decimal places, and, next, a missing
    // TX3 line.
    const QString plan = writeFile(QStringLiteral("bad.ini"), QByteArray(Plan()).replace("TX5=405.05555", "TX5=abc"));
    const QString range = writeFile(QStringLiteral("range.ini"), QByteArray(Plan()).replace("RX9=509.12500", "RX9=1000"));
    const QString fine = writeFile(QStringLiteral("fine.ini"), QByteArray(Plan()).replace("TX2=402.02222", "TX2=402.022225"));
    // Channel 3 missing: named, not judged as the window's "000000".
    const QString missing = writeFile(QStringLiteral("missing.ini"), QByteArray(Plan()).replace("TX3=403.03333\r\n", ""));
    const QString badRows = writeFile(QStringLiteral("bad.csv"), "channel,tx_mhz,rx_mhz\r\n1,433.92500,434\r\n40,,\r\n");
    const QString holes = writeFile(QStringLiteral("holes.csv"), QByteArray(PlanCsv()).replace("\r\n5,405.05555,\"505.12500\"", "\r\n5,405.05555,").replace("\r\n7,407.07777,\"507.12500\"", ""));
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"set"}, "nothing to set"},
        {{"get", "--channel", "5"}, "does not apply"},
        {{"get", "--baud", "9601"}, "--baud"},
        {{"get", "--parity", "mark"}, "--parity"},
        {{"get", "--retries", "-1"}, "--retries"},
        {{"get", "--retries", "11"}, "--retries"},
        {{"set", "--channel", "0"}, "1 to 255"},
        {{"set", "--channel", "256"}, "1 to 255"},
        {{"set", "--channel", "-1"}, "1 to 255"},
        {{"set", "--channel", "abc"}, "not a valid integer"},
        {{"set", "--channel", "5", "--air-rate", "9601"}, "--air-rate"},
        {{"set", "--power", "20"}, "--power"},
        {{"set", "--mode", "fast"}, "--mode"},
        {{"set", "--frame-head", "17E"}, "--frame-head"},
        {{"set", "--frame-head", "G1"}, "--frame-head"},
        {{"set", "--frame-head", ""}, "--frame-head"},
        {{"set", "--serial-rate", "57600"}, "--serial-rate"},
        {{"set", "--channel", "5", "--channel", "6"}, "more than once"},
        {{"plan", "read"}, "-o FILE"},
        {{"plan", "write"}, "one plan file"},
        {{"plan", "write", plan}, "channel 5 transmit frequency 'abc' is not a number"},
        {{"plan", "write", range}, "channel 9 receive frequency '1000' is outside"},
        {{"plan", "write", fine}, "channel 2 transmit frequency '402.022225' is finer"},
        {{"plan", "write", missing}, "missing.ini: nothing sent\n  TX3 missing in [TX]\n"},
        {{"plan", "write", badRows}, "bad.csv: bad CSV\n  line 3, column 1: channel 40 is outside 1 to 32\n"},
        {{"plan", "write", holes}, "holes.csv: nothing sent\n  channel 7 has no row\n  line 28, column 3: channel 5 rx_mhz is empty\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // run() adds the port and time-out, so options such as --channel on get are judged against
        // a complete command line.
        EXPECT_EQ(run(c.args), cli::ExitUsage);
        EXPECT_TRUE(err_.contains(QLatin1String(c.mentions))) << err_.toStdString();
    }
    // Without the fence, an empty list could mean only that the bytes were still in flight. The
    // marker is written behind anything the commands sent, so once it has been heard, emptiness is
    // final.
    ASSERT_TRUE(fence());
    EXPECT_TRUE(sim_.receivedFrames().isEmpty());
}

TEST_F(CliTest, PortProblemsExitThree)
{
    // A port another program holds: every open fails and says why.
    TZelCommDevice holder{PortEnvironment(folder_.path())};
    holder.SetPortNo(kPort);
    holder.SetActive(true);
    // A network port that opens and goes away: its server hangs up on each
    // client as soon as data comes, and takes the next.
    test::ModuleThread hangsUp;
    // The handler runs on the module thread's server. The first data from a client drops it, so
    // get fails at its first request, "read air rate", and detect finds every setting gone.
    hangsUp.call([](SimulatedModule&, Rfc2217Server& s) {
        QObject::connect(&s, &DeviceEnd::received, &s, [&s] { s.dropClient(); });
    });
    const QString network = hangsUp.address();
    const struct {
        QStringList args;
        QString mentions;
    } cases[] = {
        {{"get", "--port", "COM48"}, "COM48: no such port"},
        {{"detect", "--port", "COM48"}, "COM48: no such port"},
        {{"get", "--port", "COM47", "--parity", "even"}, "COM47 at 9600 even: Cannot open COM port: the port is in use"},
        {{"detect", "--port", "COM47"}, "COM47: could not be opened at any setting"},
        {{"get", "--port", network}, "read air rate: the port went away"},
        {{"detect", "--port", network}, network + ": could not be opened, or went away, at every setting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // Each case names its own port, so the defaults are off and the time-out is appended by
        // hand. COM48 has no entry in the folder.
        EXPECT_EQ(run(QStringList(c.args) << "--timeout" << "200", false), cli::ExitPort);
        EXPECT_TRUE(err_.contains(c.mentions)) << err_.toStdString();
    }
}

TEST_F(CliTest, ADevicePathReachesTheModuleLikeItsComNumber)
{
    const QString slave = sim_.slavePath();
    const QString link = folder_.filePath(QStringLiteral("COM47"));
    const QString dangling = folder_.filePath(QStringLiteral("COM48"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/99999"), dangling));

    // The answer through the plain COM number is the reference that the slave path and the folder
    // entry must match exactly.
    ASSERT_EQ(run({"get"}), cli::ExitOk) << err_.toStdString();
    const QString byNumber = out_;
    for (const QString& path : {slave, link}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(run({"get", "--port", path, "--timeout", "200"}, false), cli::ExitOk) << err_.toStdString();
        EXPECT_EQ(out_, byNumber);
    }

    // The three gets above are cleared after the fence, so the refusals below are checked against
    // an empty list. Duplicate --port values are caught even when spelled differently, for example
    // 47 for COM47.
    ASSERT_TRUE(fence());
    sim_.clearReceived();
    const struct {
        QStringList args;
        int code;
        QString mentions;
    } cases[] = {
        {{"get", "--port", "COM47", "--port", slave}, cli::ExitUsage,
         "--port COM47 given more than once (as " + slave + ")"},
        {{"get", "--port", link, "--port", "47"}, cli::ExitUsage, "--port " + link + " given more than once (as COM47)"},
        {{"get", "--port", "/dev/pts/99999"}, cli::ExitPort, "/dev/pts/99999: no such device"},
        {{"detect", "--port", dangling}, cli::ExitPort, dangling + ": link to /dev/pts/99999, which does not exist"},
        {{"get", "--port", "COM48"}, cli::ExitPort,
         "COM48: " + dangling + " is a link to /dev/pts/99999, which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(run(QStringList(c.args) << "--timeout" << "200", false), c.code);
        EXPECT_TRUE(err_.contains(c.mentions)) << err_.toStdString();
    }
    ASSERT_TRUE(fence());
    EXPECT_TRUE(sim_.receivedFrames().isEmpty());
}

TEST_F(CliTest, PortsListsEachPortsDeviceAndSaysWhatItLeavesOut)
{
    // The dangling COM48 link and the COM12 file holding an RFC 2217 address give the listing one
    // broken entry and one network entry beside the module's pty.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/99999"), folder_.filePath(QStringLiteral("COM48"))));
    writeFile(QStringLiteral("COM12"), "rfc2217://127.0.0.1:4011\n");

    ASSERT_EQ(run({"ports"}, false), cli::ExitOk);
    // The first two columns, as scripts read them.
    QStringList columns;
    for (const QString& line : out_.split(u'\n', Qt::SkipEmptyParts))
        columns << line.section(u'\t', 0, 1);
    EXPECT_TRUE(columns.contains(QStringLiteral("COM47\t") + sim_.slavePath())) << out_.toStdString();
    EXPECT_TRUE(out_.contains(QStringLiteral("COM12\t%1\trfc2217://127.0.0.1:4011\n").arg(folder_.filePath("COM12"))))
        << out_.toStdString();
    // In text form a broken port appears only on err_, with the reason it was left out. In JSON
    // form it stays in the list with a "problem" field, and err_ stays empty.
    EXPECT_FALSE(out_.contains(QLatin1String("COM48")));
    EXPECT_EQ(err_, QStringLiteral("left out: COM48 (%1): link to /dev/pts/99999, which does not exist\n")
                        .arg(folder_.filePath("COM48")));

    ASSERT_EQ(run({"ports", "--json"}, false), cli::ExitOk);
    EXPECT_TRUE(err_.isEmpty()) << err_.toStdString();
    const QJsonDocument document = QJsonDocument::fromJson(out_.toUtf8());
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue& port : document.object().value(QStringLiteral("ports")).toArray())
        byName.insert(port.toObject().value(QStringLiteral("name")).toString(), port.toObject());
    EXPECT_EQ(byName.value("COM47").value("device").toString(), sim_.slavePath());
    EXPECT_EQ(byName.value("COM12").value("address").toString(), QStringLiteral("rfc2217://127.0.0.1:4011"));
    EXPECT_EQ(byName.value("COM48").value("problem").toString(),
              QStringLiteral("link to /dev/pts/99999, which does not exist"));
    // A port that works has no problem value at all, so the key reads as null.
    EXPECT_TRUE(byName.value("COM47").value("problem").isNull());
}

TEST_F(CliTest, SilentModuleTimesOutAfterItsRetriesAndNamesTheRequest)
{
    sim_.setFault(SimulatedModule::Fault::Silent);
    // Two retries mean three attempts. Each attempt resends the identical read-air-rate frame, as
    // the three equal golden frames show.
    EXPECT_EQ(run({"get", "--retries", "2"}), cli::ExitNoAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("read air rate: no answer after 3 attempts of 200 ms"))) << err_.toStdString();
    EXPECT_EQ(sim_.receivedFrames(), QList<QByteArray>(3, Golden("read air rate")));
    EXPECT_TRUE(out_.isEmpty());

    sim_.clearReceived();
    // With no retries, plan write stops at channel 1 after one frame instead of going on to the
    // other channels.
    EXPECT_EQ(run({"plan", "write", writeFile(QStringLiteral("p.ini"), Plan()), "--retries", "0"}), cli::ExitNoAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("write channel 1 frequencies: no answer after 1 attempt"))) << err_.toStdString();
    EXPECT_EQ(sim_.receivedFrames().size(), 1);

    // The module may already listen at the new setting: never resent.
    sim_.clearReceived();
    // Even with three retries allowed, the serial-rate request goes out exactly once.
    EXPECT_EQ(run({"set", "--serial-rate", "19200", "--retries", "3"}), cli::ExitNoAnswer);
    EXPECT_EQ(sim_.receivedFrames().size(), 1);

    // The short 20 ms time-out keeps the sweep over every detect setting quick. The message
    // reports the count of settings tried.
    EXPECT_EQ(run({"detect", "--port", "47", "--timeout", "20"}, false), cli::ExitNoAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("no answer at any of the 18 settings"))) << err_.toStdString();
}

TEST_F(CliTest, RepliesThatFailTheirCheckAreBadAnswers)
{
    sim_.setFault(SimulatedModule::Fault::WrongChecksum);
    // A reply that arrives but fails its check exits with ExitBadAnswer, not ExitNoAnswer. The
    // message still counts the attempts (one retry, two attempts) and says that the bytes it got
    // formed no valid frame.
    EXPECT_EQ(run({"set", "--channel", "9", "--retries", "1"}), cli::ExitBadAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("set channel 9: no answer after 2 attempts of 200 ms; 12 bytes formed no valid frame")))
        << err_.toStdString();
    sim_.setFault(SimulatedModule::Fault::Garbage);
    EXPECT_EQ(run({"get"}), cli::ExitBadAnswer);
}

TEST_F(CliTest, SetSendsTheWindowsFramesInOrderWithTheLineChangeLast)
{
    EXPECT_EQ(run({"set", "--serial-rate", "38400", "--serial-parity", "even", "--frame-head", "7e", "--mode",
                   "frame-head", "--power", "15dB", "--channel", "255", "--air-rate", "9600bps"}),
              cli::ExitOk)
        << err_.toStdString();
    // The frames follow a fixed order whatever the order on the command line, with the serial-line
    // change last. The baud check shows the module switched to 38400 after it.
    EXPECT_EQ(sim_.receivedFrames(), (QList<QByteArray>{
                                         Golden("set air rate 9600"),
                                         Golden("set channel 255"),
                                         Golden("set power 15DB"),
                                         Golden("set mode frame head"),
                                         Golden("set frame head 7E"),
                                         Golden("set serial rate 38400 even"),
                                     }));
    EXPECT_EQ(sim_.lineSettings().baud, 38400);

    // Rate alone keeps the line's parity; transparent mode is 0x11.
    sim_.setLineSettings(9600, ptNoParity);
    sim_.clearReceived();
    EXPECT_EQ(run({"set", "--mode", "transparent", "--serial-rate", "1200"}), cli::ExitOk) << err_.toStdString();
    EXPECT_EQ(sim_.receivedFrames(),
              (QList<QByteArray>{Golden("set mode transparent"), Hex("55 AA 03 28 03 00 2E")}));
}

TEST_F(CliTest, GetReportsUnknownCodesAsSuch)
{
    // The values are put straight into the module's parameters; 0x77 is one the tool has no name
    // for, and zero is used for both power and channel.
    sim_.parameters().airRate = 0x77;
    sim_.parameters().power = 0;
    sim_.parameters().channel = 0;
    EXPECT_EQ(run({"get", "--json"}), cli::ExitOk) << err_.toStdString();
    const QJsonObject got = QJsonDocument::fromJson(out_.toUtf8()).object();
    const QJsonObject values{{"air_rate", QJsonValue()}, {"air_rate_code", 119}, {"channel", 0},
                             {"port", "COM47"},          {"power", QJsonValue()}, {"power_level", 0}};
    // Only the listed keys are compared. In JSON an unknown air rate is null beside its raw code,
    // 119, and an unknown power is null beside its level, 0.
    for (auto value = values.begin(); value != values.end(); ++value)
        EXPECT_EQ(got.value(value.key()), value.value()) << value.key().toStdString();
    EXPECT_EQ(run({"get"}), cli::ExitOk);
    // The text form says "unknown" and gives the code in hex, 0x77 for 119.
    EXPECT_EQ(out_, QStringLiteral("air-rate unknown (code 0x77)\nchannel 0\npower unknown (level 0)\n"));
}

TEST_F(CliTest, VerifyFindsAChannelTheModuleStoredWrongly)
{
    // The module acknowledges channel 3 but keeps another receive frequency.
    QObject::connect(&sim_, &SimulatedModule::replied, &sim_, [this] {
        // The handler runs after each reply, so the acknowledgement already carried the plan's
        // value. Byte 3 is compared with the set-frequency command and byte 4 with channel 3,
        // which is stored at index 2.
        const QByteArray& last = sim_.receivedFrames().constLast();
        if (static_cast<std::uint8_t>(last.at(3)) == CmdSetFrequency && last.at(4) == 3)
            sim_.frequencies()[2].rx = SimulatedModule::PackedFrequency(43392500);
    });
    EXPECT_EQ(run({"plan", "write", "--verify", writeFile(QStringLiteral("p.ini"), Plan())}), cli::ExitMismatch);
    // Only the read-back of --verify can catch this change. The command exits with ExitMismatch
    // and ends err_ with the one differing channel.
    EXPECT_TRUE(err_.endsWith(QLatin1String("verify failed:\n  RX3: expected 503.12500, found 433.92500\n")))
        << err_.toStdString();
}

TEST_F(CliTest, ALateAcknowledgementIsNeverTakenForTheNextAnswer)
{
    // Every answer comes 300 ms after its request, past the 200 ms time-out:
    // the channel request goes out twice and earns two acknowledgements.
    // The module never answers the power request; the channel's second
    // acknowledgement must not pass for its answer. (100 ms of margin on
    // either side keeps the order on a loaded machine.)
    sim_.setReplyDelay(300);
    const QByteArray power = Golden("set power 15DB");
    // Silence starts when the power frame arrives, so the channel request still gets both of its
    // late acknowledgements.
    QObject::connect(&sim_, &SimulatedModule::frameReceived, &sim_, [this, power](const QByteArray& frame) {
        if (frame == power)
            sim_.setFault(SimulatedModule::Fault::Silent);
    });
    EXPECT_EQ(run({"set", "--channel", "9", "--power", "15", "--port", QStringLiteral("COM%1").arg(kPort), "--timeout",
                   "200", "--retries", "1"},
                  false),
              cli::ExitNoAnswer)
        << err_.toStdString();
    // Channel is sent around 0 ms and again at 200 ms; its acknowledgements come around 300 ms and
    // 500 ms. Power goes out after the first one, so the second falls inside power's wait. The
    // failure must name power.
    EXPECT_TRUE(err_.contains(QLatin1String("set power 15DB: no answer after 2 attempts"))) << err_.toStdString();
}

TEST_F(CliTest, PlanFilesThatCannotBeReadOrWrittenExitSevenBeforeAnythingIsSent)
{
    // Found before the first request, not after 32 channels were read.
    EXPECT_EQ(run({"plan", "read", "-o", folder_.filePath(QStringLiteral("no/such/folder/p.ini"))}), cli::ExitFile);
    EXPECT_TRUE(err_.contains(QLatin1String("Unable to write to"))) << err_.toStdString();
    // Past the size limit the file is not read at all: it is not a bad plan.
    QByteArray big = Plan();
    // 5 MiB of filler puts the file past the 4 MiB limit whatever the plan's own size.
    big.append(5 * 1024 * 1024, ';');
    const QString absent = folder_.filePath(QStringLiteral("absent.ini"));
    const QString bigFile = writeFile(QStringLiteral("big.ini"), big);
    const QString empty = writeFile(QStringLiteral("empty.ini"), "");
    // The bytes start with the UTF-16 little-endian byte order mark, followed by "[TX]" in that
    // encoding.
    const QString utf16 = writeFile(QStringLiteral("utf16.ini"), QByteArrayLiteral("\xFF\xFE[\0T\0X\0]\0"));
    const struct {
        QString file;
        QString message;
    } cases[] = {
        {absent, absent + ": no such file"},
        {folder_.path(), folder_.path() + " cannot be read: it is a folder"},
        {bigFile, bigFile + " is larger than 4 MiB"},
        {empty, empty + " is not an INI file: it is empty"},
        {utf16, utf16 + " is not an INI file: it is UTF-16 text; save it as UTF-8 or GBK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(run({"plan", "write", c.file}), cli::ExitFile);
        // The exact comparison shows this is the only line on err_. Export gets the same message,
        // run without the port because export refuses --port.
        EXPECT_EQ(err_, "radioset-cli: " + c.message + '\n');
        EXPECT_EQ(run({"plan", "export", c.file, "-o", folder_.filePath(QStringLiteral("out.csv"))}, false), cli::ExitFile);
        EXPECT_EQ(err_, "radioset-cli: " + c.message + '\n');
    }
    // No refused export leaves an out.csv behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("out.csv"))));
    ASSERT_TRUE(fence());
    EXPECT_TRUE(sim_.receivedFrames().isEmpty());

    // A readable, writable place still works, and the file holds the plan.
    const QString out = folder_.filePath(QStringLiteral("read.ini"));
    EXPECT_EQ(run({"plan", "read", "-o", out}), cli::ExitOk) << err_.toStdString();
    // A plan read makes 32 requests, as many as the plan has channels, and the file is created
    // only after they succeed.
    EXPECT_EQ(sim_.receivedFrames().size(), 32);
    EXPECT_TRUE(QFile::exists(out));
}

TEST_F(CliTest, PlansGoFromTheModuleToCsvAndBackByteForByte)
{
    const QString ini = folder_.filePath(QStringLiteral("read.ini"));
    const QString csv = folder_.filePath(QStringLiteral("read.csv"));
    const QString back = folder_.filePath(QStringLiteral("back.ini"));
    ASSERT_EQ(run({"plan", "read", "-o", ini}), cli::ExitOk) << err_.toStdString();
    // Export works on files only, so it runs without --port; it reports the path it saved to on
    // out_.
    ASSERT_EQ(run({"plan", "export", ini, "-o", csv}, false), cli::ExitOk) << err_.toStdString();
    EXPECT_EQ(out_, "saved " + csv + '\n');
    EXPECT_TRUE(err_.isEmpty()) << err_.toStdString();
    // The simulated module's plan: 430 MHz up in steps of 0.5, receive 1 MHz above.
    QByteArray expected = "channel,tx_mhz,rx_mhz\r\n";
    for (int n = 1; n <= 32; ++n)
        expected += QStringLiteral("%1,%2,%3\r\n").arg(n).arg(430 + (n - 1) * 0.5, 0, 'f', 5).arg(431 + (n - 1) * 0.5, 0, 'f', 5).toLatin1();
    EXPECT_EQ(readFile(csv), expected);
    ASSERT_EQ(run({"plan", "import", csv, "-o", back}, false), cli::ExitOk) << err_.toStdString();
    // Importing the CSV rebuilds the INI that plan read wrote, byte for byte.
    EXPECT_EQ(readFile(back), readFile(ini));

    // plan write takes the CSV as it is: rows in any order, quoted cells.
    const qsizetype before = sim_.receivedFrames().size();
    ASSERT_EQ(run({"plan", "write", writeFile(QStringLiteral("sheet.csv"), PlanCsv())}), cli::ExitOk) << err_.toStdString();
    // Reversed and quoted rows land on the right channels: channel 1 transmits at 401.01111 MHz
    // and channel 32 receives at 532.12500 MHz.
    EXPECT_EQ(sim_.frequencies()[0].tx, SimulatedModule::PackedFrequency(40101111));
    EXPECT_EQ(sim_.frequencies()[31].rx, SimulatedModule::PackedFrequency(53212500));
    EXPECT_EQ(sim_.receivedFrames().size(), before + 32);
}

TEST_F(CliTest, PlanExportWritesTheSeparatorAskedForAndImportReadsItBack)
{
    const QString plan = writeFile(QStringLiteral("plan.ini"), Plan());
    const QString csv = folder_.filePath(QStringLiteral("plan.csv"));
    const QString back = folder_.filePath(QStringLiteral("back.ini"));
    const struct {
        const char* word;
        QByteArray start;
    } cases[] = {
        {"semicolon", "channel;tx_mhz;rx_mhz\r\n1;401,01111;501,12500\r\n2;402,02222;502,12500\r\n"},
        {"tab", "channel\ttx_mhz\trx_mhz\r\n1\t401.01111\t501.12500\r\n2\t402.02222\t502.12500\r\n"},
        {"comma", "channel,tx_mhz,rx_mhz\r\n1,401.01111,501.12500\r\n2,402.02222,502.12500\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(run({"plan", "export", plan, "-o", csv, "--separator", c.word}, false), cli::ExitOk) << err_.toStdString();
        EXPECT_TRUE(err_.isEmpty()) << err_.toStdString();
        const QByteArray written = readFile(csv);
        EXPECT_TRUE(written.startsWith(c.start)) << written.left(100).data();
        // 33 line ends are the header plus 32 rows.
        EXPECT_EQ(written.count("\r\n"), 33);
        // Import is given no separator (it refuses --separator) and must recognise each one from
        // the file.
        ASSERT_EQ(run({"plan", "import", csv, "-o", back}, false), cli::ExitOk) << err_.toStdString();
        EXPECT_EQ(readFile(back), Plan());
        // Removing back.ini makes each case's comparison read a file written by its own import.
        ASSERT_TRUE(QFile::remove(back));
    }
}

TEST_F(CliTest, PlanExportAndImportRefuseBadRequestsAndWriteNothing)
{
    const QString plan = writeFile(QStringLiteral("p.ini"), Plan());
    const QString out = folder_.filePath(QStringLiteral("out.csv"));
    const QString badRows = writeFile(QStringLiteral("bad.csv"), "channel,tx_mhz,rx_mhz\r\n1,433.92500,434\r\n1,,\r\n");
    const struct {
        QStringList args;
        int exit;
        const char* message;
    } cases[] = {
        {{"plan", "export", plan}, cli::ExitUsage, "plan export: -o FILE is required"},
        {{"plan", "export", "-o", out}, cli::ExitUsage, "plan export: expected one INI plan file"},
        {{"plan", "import", "-o", out}, cli::ExitUsage, "plan import: expected one CSV plan file"},
        {{"plan", "export", plan, "-o", out, "--port", "COM47"}, cli::ExitUsage,
         "plan export: option --port does not apply"},
        {{"plan", "export", plan, "-o", folder_.filePath(QStringLiteral("./p.ini"))}, cli::ExitUsage,
         "plan export: -o {dir}/./p.ini is the file being read"},
        {{"plan", "import", badRows, "-o", out}, cli::ExitUsage, "{dir}/bad.csv: bad CSV\n  line 3, column 1: channel 1 again (first on line 2)"},
        {{"plan", "import", plan, "-o", out}, cli::ExitUsage,
         "{dir}/p.ini: bad CSV\n  line 1, column 1: the first row must be the header channel,tx_mhz,rx_mhz"},
        {{"plan", "export", plan, "-o", out, "--separator", "pipe"}, cli::ExitUsage,
         "--separator 'pipe': expected comma, semicolon or tab"},
        {{"plan", "import", badRows, "-o", out, "--separator", "tab"}, cli::ExitUsage,
         "plan import: option --separator does not apply"},
        {{"plan", "export", plan, "-o", folder_.filePath(QStringLiteral("no/such/out.csv"))}, cli::ExitFile,
         "Unable to write to {dir}/no/such/out.csv: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(run(c.args, false), c.exit);
        // {dir} is replaced by the temporary folder's path, and the whole of err_ must equal the
        // one message.
        EXPECT_EQ(err_, "radioset-cli: " + QString::fromUtf8(c.message).replace("{dir}", folder_.path()) + '\n');
    }
    // No case created the output, and the plan file is unchanged after the same-file case.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(readFile(plan), Plan());

    // A file the import would refuse is still exported, with word of it.
    const QString filler = writeFile(QStringLiteral("filler.ini"), QByteArray(Plan()).replace("RX2=502.12500", "RX2=000000"));
    EXPECT_EQ(run({"plan", "export", filler, "-o", out}, false), cli::ExitOk);
    EXPECT_TRUE(readFile(out).contains("\r\n2,402.02222,000000\r\n"));
    EXPECT_TRUE(err_.endsWith("line 3, column 3: channel 2 receive frequency '000000' is outside 100 to 999.99999 MHz\n")) << err_.toStdString();
}

} // namespace
