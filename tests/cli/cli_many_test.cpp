// SPDX-License-Identifier: Apache-2.0
// radioset-cli on several ports at once, in-process: a module on a pty, one
// served over RFC 2217 on 127.0.0.1 from a thread of its own, a silent one,
// and ports that cannot be opened. Each port's result stands on its own.

#include "cli/cli.h"
#include "core/protocol/frame.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/run_line.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace radioset;
using radioset::test::ModuleThread;

namespace {

// Each test gets a pty module on COM47, a pty on COM48 that never answers, a module served over
// RFC 2217 from its own thread, and a temporary folder. COM49 is never attached, so naming it
// gives a port that cannot be opened.
class CliManyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        local_.attachPty(folder_.path(), 47);
        silent_.attachPty(folder_.path(), 48);
        silent_.setFault(SimulatedModule::Fault::Silent);
        network_ = std::make_unique<ModuleThread>();
        address_ = network_->address();
    }
    void TearDown() override
    {
        // The network module's thread is stopped before the pty modules are detached.
        network_.reset();
        local_.detach();
        silent_.detach();
    }

    // Runs cli::Run in the same process with its output captured in out_ and err_. Both are
    // cleared first, so each run's checks see only that run.
    int run(const QStringList& args)
    {
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        // --timeout 200 and --retries 0 are added to every run, so the silent module fails after
        // one short try.
        const int rc = cli::Run(QStringList{QStringLiteral("radioset-cli")} + args +
                            QStringList{QStringLiteral("--timeout"), QStringLiteral("200"), QStringLiteral("--retries"),
                                        QStringLiteral("0")},
                        out, err, PortEnvironment(folder_.path()));
        runId_ = test::TakeRunLine(err_);
        return rc;
    }

    // Writes a 32-channel plan whose values differ on every channel. TXn is 400+n with n*2111 as
    // five zero-padded decimals, so TX1 is 401.02111 and TX32 is 432.67552. RXn is 500+n with
    // .12500, so RX3 is 503.12500.
    QString writePlan()
    {
        QByteArray text = "[TX]\r\n";
        for (int n = 1; n <= 32; ++n)
            text += QStringLiteral("TX%1=%2.%3\r\n").arg(n).arg(400 + n).arg(n * 2111, 5, 10, QLatin1Char('0')).toLatin1();
        text += "[RX]\r\n";
        for (int n = 1; n <= 32; ++n)
            text += QStringLiteral("RX%1=%2.12500\r\n").arg(n).arg(500 + n).toLatin1();
        // The file is closed when f goes out of scope, so the plan is on disk before the caller
        // uses its name.
        QFile f(folder_.filePath(QStringLiteral("plan.ini")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    // Every progress line names its port in front, whole.
    void expectErrLinesNamePorts(const QStringList& labels) const
    {
        // Each nonempty stderr line must start with one of the labels followed by ": ", so output
        // from ports running side by side never appears without its port.
        for (const QString& line : err_.split(u'\n', Qt::SkipEmptyParts)) {
            const bool named = std::any_of(labels.begin(), labels.end(),
                                           [&](const QString& l) { return line.startsWith(l + QStringLiteral(": ")); });
            EXPECT_TRUE(named) << line.toStdString();
        }
    }

    QTemporaryDir folder_;
    SimulatedModule local_;
    SimulatedModule silent_;
    std::unique_ptr<ModuleThread> network_;
    QString address_;
    QString out_;
    QString err_;
    QString runId_; // of the last run, when it talked to a module
};

TEST_F(CliManyTest, PlanWriteVerifyRunsOnEveryPortAndTheWorstCodeWins)
{
    const QString plan = writePlan();
    // The ports are COM47, the network address, a bare 48 that is reported as COM48, and the
    // unattached COM49. The run returns ExitNoAnswer from the silent port, not COM49's exit 3.
    EXPECT_EQ(run({"plan", "write", plan, "--verify", "--port", "COM47", "--port", address_, "--port", "48", "--port",
                   "COM49"}),
              cli::ExitNoAnswer)
        << err_.toStdString();
    // stdout has one line per port, in the order the ports were given.
    const QStringList lines = out_.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out_.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("COM47: ok: verified 32 channels"));
    EXPECT_EQ(lines[1], address_ + QStringLiteral(": ok: verified 32 channels"));
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("COM48: failed (exit 4): write channel 1 frequencies: no answer")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QLatin1String("COM49: failed (exit 3): COM49: no such port"))) << lines[3].toStdString();
    expectErrLinesNamePorts({"COM47", address_, "COM48", "COM49"});
    EXPECT_TRUE(err_.contains(address_ + QStringLiteral(": writing channel 32 of 32")));
    // 32 writes and 32 reads on each module that answers.
    EXPECT_EQ(local_.receivedFrames().size(), 64);
    // Only ports that answer are counted: 32 frequency writes and 32 reads for verify on each.
    EXPECT_EQ(network_->call([](SimulatedModule& m, Rfc2217Server&) { return m.receivedFrames().size(); }), 64);
}

TEST_F(CliManyTest, AServerHangingUpMidPlanFailsItsPortOnly)
{
    // Run on the server's thread through call, this hangs up on the client when the module
    // receives a set-frequency frame whose byte 4 is 5, which the expected output names as channel
    // 5.
    network_->call([](SimulatedModule& m, Rfc2217Server& server) {
        QObject::connect(&m, &SimulatedModule::frameReceived, &server, [&server](const QByteArray& frame) {
            if (static_cast<std::uint8_t>(frame.at(3)) == CmdSetFrequency && frame.at(4) == 5)
                server.dropClient();
        });
    });
    // Only the network port fails, with ExitPort; COM47 still verifies all 32 channels.
    EXPECT_EQ(run({"plan", "write", writePlan(), "--verify", "--port", address_, "--port", "COM47"}), cli::ExitPort);
    EXPECT_EQ(out_, QStringLiteral("%1: failed (exit 3): write channel 5 frequencies: the port went away\n"
                                   "COM47: ok: verified 32 channels\n")
                        .arg(address_));
    // Closed once, and quiet from then on: the loss is that port's last word.
    QStringList lines = err_.split(u'\n', Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^") +
                                                                                     QRegularExpression::escape(address_)));
    // Only stderr lines for the network port are kept, matched by an anchored prefix that is
    // escaped because the address has dots in it.
    ASSERT_GE(lines.size(), 2) << err_.toStdString();
    ASSERT_GE(lines.size(), 3) << err_.toStdString();
    // The two lines before the last are the progress line for channel 5 and the failure. The hint
    // is the last line, so nothing is printed for that port after the loss.
    EXPECT_EQ(lines.mid(lines.size() - 3, 2),
              (QStringList{address_ + QStringLiteral(": writing channel 5 of 32"),
                           address_ + QStringLiteral(": failed: write channel 5 frequencies: the port went away")}))
        << err_.toStdString();
    EXPECT_TRUE(lines.last().startsWith(address_ + QStringLiteral(":   hint: the port closed under the run")))
        << err_.toStdString();
}

TEST_F(CliManyTest, AMismatchStaysOnItsPortsOneLine)
{
    // The module acknowledges channels 3 and 4 but keeps other receive frequencies.
    QObject::connect(&local_, &SimulatedModule::replied, &local_, [this] {
        // After each reply, if the frame just answered set channel 3 or 4, that channel's stored
        // receive frequency is overwritten. The write was acknowledged, but verify reads
        // 433.92500. The array index is the channel minus one.
        const QByteArray& last = local_.receivedFrames().constLast();
        if (static_cast<std::uint8_t>(last.at(3)) == CmdSetFrequency && (last.at(4) == 3 || last.at(4) == 4))
            local_.frequencies()[static_cast<std::size_t>(last.at(4) - 1)].rx = SimulatedModule::PackedFrequency(43392500);
    });
    // Only COM47 mismatches. The whole run returns ExitMismatch, and the stdout line joins both
    // differences with "; ".
    EXPECT_EQ(run({"plan", "write", writePlan(), "--verify", "--port", address_, "--port", "COM47"}), cli::ExitMismatch);
    EXPECT_EQ(out_, QStringLiteral("%1: ok: verified 32 channels\n"
                                   "COM47: failed (exit 6): verify failed: RX3: expected 503.12500, found 433.92500; "
                                   "RX4: expected 504.12500, found 433.92500\n")
                        .arg(address_));
    // On stderr the same failure spans several lines, each with the "COM47: " prefix and the
    // details indented.
    EXPECT_TRUE(err_.contains(QLatin1String("COM47: failed: verify failed:\nCOM47:   RX3: expected 503.12500"))) << err_.toStdString();
}

// What capture writes from a network module, verify and apply take as it
// stands on both kinds of port.
TEST_F(CliManyTest, ACaptureOverTheNetworkVerifiesAndAppliesOnAPty)
{
    const QString captured = folder_.filePath(QStringLiteral("net.ini"));
    // The plan is written to the network module first, so the capture holds the plan's values.
    ASSERT_EQ(run({"plan", "write", writePlan(), "--port", address_}), cli::ExitOk) << err_.toStdString();
    ASSERT_EQ(run({"capture", "-o", captured, "--port", address_}), cli::ExitOk) << err_.toStdString();
    // Nothing has been written to COM47, so its TX1 differs from the captured 401.02111, while the
    // network module matches; the capture also carries 3 parameters.
    EXPECT_EQ(run({"verify", captured, "--port", address_, "--port", "COM47"}), cli::ExitMismatch);
    EXPECT_TRUE(out_.startsWith(QStringLiteral("%1: ok: matches: 3 parameters and 32 channels\n"
                                               "COM47: failed (exit 6): differs from %2: TX1: expected 401.02111")
                                    .arg(address_, captured)))
        << out_.toStdString();
    // After apply, both ports match the capture, so verify passes on both.
    ASSERT_EQ(run({"apply", captured, "--port", "COM47"}), cli::ExitOk) << err_.toStdString();
    EXPECT_EQ(run({"verify", captured, "--port", address_, "--port", "COM47"}), cli::ExitOk) << out_.toStdString();
}

TEST_F(CliManyTest, JsonGivesOneDocumentWithAResultPerPort)
{
    // A port nobody listens on any more: the connection is refused.
    quint16 closed = 0;
    {
        // The server closes at the end of the scope, leaving a port that was just free and now has
        // no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed = probe.serverPort();
    }
    const QString refused = QStringLiteral("rfc2217://127.0.0.1:%1").arg(closed);
    // Set directly on the pty module, so the get result for COM47 can be checked against it.
    local_.parameters().channel = 17;
    EXPECT_EQ(run({"get", "--json", "--port", "COM47", "--port", refused, "--port", address_}), cli::ExitPort);
    const QJsonDocument document = QJsonDocument::fromJson(out_.toUtf8());
    ASSERT_TRUE(document.isObject()) << out_.toStdString();
    EXPECT_EQ(document[QStringLiteral("exit")].toInt(), cli::ExitPort);
    const QJsonArray results = document[QStringLiteral("results")].toArray();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0][QStringLiteral("port")].toString(), QStringLiteral("COM47"));
    EXPECT_EQ(results[0][QStringLiteral("exit")].toInt(), 0);
    EXPECT_TRUE(results[0][QStringLiteral("error")].isNull());
    EXPECT_EQ(results[0][QStringLiteral("channel")].toInt(), 17);
    EXPECT_EQ(results[1][QStringLiteral("port")].toString(), refused);
    EXPECT_EQ(results[1][QStringLiteral("exit")].toInt(), cli::ExitPort);
    EXPECT_TRUE(results[1][QStringLiteral("error")].toString().contains(QLatin1String("refused the connection")))
        << results[1][QStringLiteral("error")].toString().toStdString();
    // A failed port's record has its exit and error but none of the module's values.
    EXPECT_FALSE(results[1].toObject().contains(QStringLiteral("channel")));
    EXPECT_EQ(results[2][QStringLiteral("port")].toString(), address_);
    EXPECT_EQ(results[2][QStringLiteral("power")].toString(), QStringLiteral("15DB"));

    // Other commands take --json too, one port included.
    EXPECT_EQ(run({"set", "--channel", "9", "--json", "--port", "COM47"}), cli::ExitOk) << err_.toStdString();
    // Even with one port, --json gives the same shape: an exit code and a results array, here with
    // one entry.
    const QJsonObject one = QJsonDocument::fromJson(out_.toUtf8()).object();
    EXPECT_EQ(one.value(QStringLiteral("exit")).toInt(-1), 0) << out_.toStdString();
    const QJsonArray oneResult = one.value(QStringLiteral("results")).toArray();
    ASSERT_EQ(oneResult.size(), 1) << out_.toStdString();
    EXPECT_EQ(oneResult[0][QStringLiteral("port")].toString(), QStringLiteral("COM47"));
    // The set object lists only what was asked for.
    EXPECT_EQ(oneResult[0][QStringLiteral("set")].toObject(), (QJsonObject{{"channel", 9}}));
    EXPECT_EQ(local_.parameters().channel, 9);
}

TEST_F(CliManyTest, PlanReadWritesOneFilePerPort)
{
    const QString tag = address_.mid(QStringLiteral("rfc2217://").size()).replace(u':', u'-');
    // With two ports, -o plan.ini works as a pattern: each port's file gets -<tag> before the
    // extension, and plan.ini itself is never written.
    EXPECT_EQ(run({"plan", "read", "-o", folder_.filePath(QStringLiteral("plan.ini")), "--port", "COM47", "--port",
                   address_}),
              cli::ExitOk)
        << err_.toStdString();
    EXPECT_TRUE(QFile::exists(folder_.filePath(QStringLiteral("plan-COM47.ini"))));
    EXPECT_TRUE(QFile::exists(folder_.filePath(QStringLiteral("plan-%1.ini").arg(tag)))) << out_.toStdString();
    EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("plan.ini"))));

    // {port} names the place, one port included.
    EXPECT_EQ(run({"plan", "read", "-o", folder_.filePath(QStringLiteral("{port}.ini")), "--port", address_}), cli::ExitOk)
        << err_.toStdString();
    // With a single port, the {port} placeholder in the path is replaced by the tag.
    EXPECT_TRUE(QFile::exists(folder_.filePath(tag + QStringLiteral(".ini"))));
}

TEST_F(CliManyTest, PortListsThatCannotWorkAreRefusedBeforeAnythingIsSent)
{
    // Each list must be refused with ExitUsage and nothing on stdout. The cases are the same pty
    // written two ways, an RFC 2217 address without a port or with a path, an unknown scheme, -o
    // given twice, and two hosts that differ only in letter case.
    const struct {
        QStringList args;
        const char* mentions;
    } cases[] = {
        {{"get", "--port", "COM47", "--port", "47"}, "--port COM47 given more than once"},
        {{"get", "--port", "rfc2217://127.0.0.1"}, "expected rfc2217://host:port"},
        {{"get", "--port", "rfc2217://127.0.0.1:4001/x"}, "expected rfc2217://host:port"},
        {{"get", "--port", "COM47", "--port", "tcp://127.0.0.1:4001"}, "--port 'tcp://127.0.0.1:4001'"},
        {{"plan", "read", "-o", "/tmp/same.ini", "--port", "COM47", "--port", "COM48", "-o", "x"}, "more than once"},
        {{"plan", "read", "-o", "{port}", "--port", "rfc2217://a:1", "--port", "rfc2217://A:1"}, "given more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(run(c.args), cli::ExitUsage);
        EXPECT_TRUE(err_.contains(QLatin1String(c.mentions))) << err_.toStdString();
        EXPECT_TRUE(out_.isEmpty());
    }
    // Every case fails before any port is opened, so neither pty module has received a frame.
    EXPECT_TRUE(local_.receivedFrames().isEmpty());
    EXPECT_TRUE(silent_.receivedFrames().isEmpty());
}

} // namespace
