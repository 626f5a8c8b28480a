// SPDX-License-Identifier: Apache-2.0
// apply and capture in-process against simulated modules on ptys: whole
// configurations, the record of each run, files checked before anything is
// sent, hints that fit the case, and progress on a terminal.

#include "cli/cli.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/numbered_plan.h"
#include "support/run_line.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <tuple>

using namespace radioset;

namespace {

using radioset::test::NumberedPlanText;

// Fixture for one test: a fresh temporary folder plus two simulated modules attached as ptys
// inside it, which the tests reach as COM51 and COM52 through a PortEnvironment built on the same
// folder. Every config, log and output file a test writes also goes into this folder, so nothing
// outlives the test.
class CliApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything else depends on the folder: the ptys are created in it and every helper
        // writes into it, so the test is stopped here if the folder could not be made.
        ASSERT_TRUE(folder_.isValid());
        first_.attachPty(folder_.path(), 51);
        second_.attachPty(folder_.path(), 52);
    }
    void TearDown() override
    {
        // Both modules are detached after each test, so each test starts from freshly attached
        // modules.
        first_.detach();
        second_.detach();
    }

    // Runs the command line in process, with the program name put in front. The terminal flag is
    // passed through to cli::Run, which tells it whether to draw progress as on a terminal. When
    // any --port is given, it adds --timeout 200 and --retries 0, so a silent module fails after
    // one attempt of 200 ms; that is exactly the text "no answer after 1 attempt of 200 ms" that
    // the log test expects.
    int run(const QStringList& args, bool terminal = false)
    {
        const bool line = args.contains(QLatin1String("--port"));
        // Both buffers are emptied so that each assertion sees only what the latest run printed.
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        const int rc = cli::Run(QStringList{QStringLiteral("radioset-cli")} + args +
                            (line ? QStringList{QStringLiteral("--timeout"), QStringLiteral("200"),
                                                QStringLiteral("--retries"), QStringLiteral("0")}
                                  : QStringList()),
                        out, err, PortEnvironment(folder_.path()), terminal);
        // Takes the run id from this run's stderr text; the log tests compare it with the "run"
        // field of the JSON output and of each record.
        runId_ = test::TakeRunLine(err_);
        return rc;
    }

    // Writes the bytes into the folder and returns the full path. A failed open is recorded as a
    // non-fatal expectation, and the path is still returned, so the test carries on. The QFile
    // closes when it leaves scope, which flushes the bytes before the CLI reads them.
    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Returns an empty array when the file cannot be opened, so a missing log or output shows up
    // as an empty comparison rather than an error.
    QByteArray read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Takes byte 3 of each frame the module received, in the order they arrived. The tests treat
    // this byte as the request code and compare the list against the exact sequence of requests
    // they expect.
    QList<std::uint8_t> commandsHeard(const SimulatedModule& module) const
    {
        QList<std::uint8_t> codes;
        for (const QByteArray& frame : module.receivedFrames())
            codes << static_cast<std::uint8_t>(frame.at(3));
        return codes;
    }

    // Declared first, so it is destroyed last, after both modules and the captured text.
    QTemporaryDir folder_;
    SimulatedModule first_;
    SimulatedModule second_;
    QString out_;
    QString err_;
    // Left holding whatever TakeRunLine returned for the last run, so a test must read it straight
    // after the run it cares about.
    QString runId_; // of the last run, when it talked to a module
};

TEST_F(CliApplyTest, AppliesParametersThenPlanThenVerifiesAndSendsTheLineLast)
{
    // SerialParity comes first in the file and SerialRate last. The order heard below shows that
    // the order of keys in the file does not set the order of sending: the serial line goes out
    // alone, at the very end, and parity is folded into it.
    const QByteArray config = NumberedPlanText() + "[Module]\r\nSerialParity=even\r\nAirRate=2400\r\nChannel=12\r\n"
                                           "Power=10\r\nMode=frame-head\r\nFrameHead=3C\r\nSerialRate=19200\r\n";
    const QString path = file(QStringLiteral("line.ini"), config);
    ASSERT_EQ(run({"apply", path, "--verify", "--json", "--port", "COM51"}), cli::ExitOk) << err_.toStdString();

    // set air rate, channel, power, mode, frame head; 32 frequency sets;
    // the three reads; 32 frequency reads; the serial line.
    QList<std::uint8_t> expected{0x20, 0x07, 0x33, 0x81, 0x82};
    // That makes 5 sets, then 32 channel writes, 3 parameter reads, 32 channel reads, and finally
    // one 0x28, for 73 requests in all. The serial line comes only after verification, because
    // changing it first would cut the tool off from the module before the reads.
    expected << QList<std::uint8_t>(32, 0x58) << 0x23 << 0x24 << 0x53 << QList<std::uint8_t>(32, 0x59) << 0x28;
    EXPECT_EQ(commandsHeard(first_), expected);
    // AirRate=2400 is stored as code 0x24, which is 36 in decimal, the same value the records
    // report as air_rate_code.
    EXPECT_EQ(first_.parameters().airRate, 0x24);
    EXPECT_EQ(first_.parameters().channel, 12);

    // In --json output, the "results" array holds one object per port; with one port, entry 0 is
    // that port's record.
    const QJsonObject result = QJsonDocument::fromJson(out_.toUtf8()).object()["results"].toArray()[0].toObject();
    EXPECT_EQ(result["exit"].toInt(-1), 0);
    EXPECT_EQ(result["command"].toString(), QStringLiteral("apply"));
    EXPECT_EQ(result["config"].toString(), path);
    // The hash is the hex SHA-256 of the exact bytes written to the file, CRLFs included, so any
    // edit to the file changes it.
    EXPECT_EQ(result["config_sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(config, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(result["channels_written"].toInt(), 32);
    EXPECT_EQ(result["channels_verified"].toInt(), 32);
    // A run that finished has a null stopped_at. The default of true passed to toBool makes a
    // missing "unknown" key fail the check, instead of reading as false.
    EXPECT_TRUE(result["stopped_at"].isNull());
    EXPECT_FALSE(result["unknown"].toBool(true));
    const QJsonObject set = result["set"].toObject();
    EXPECT_EQ(set["air_rate"].toInt(), 2400);
    EXPECT_EQ(set["channel"].toInt(), 12);
    // A power of 10 in the file is echoed as "10DB", and the rate and parity are reported together
    // as one serial_rate string.
    EXPECT_EQ(set["power"].toString(), QStringLiteral("10DB"));
    EXPECT_EQ(set["mode"].toString(), QStringLiteral("frame-head"));
    EXPECT_EQ(set["frame_head"].toString(), QStringLiteral("3C"));
    EXPECT_EQ(set["serial_rate"].toString(), QStringLiteral("19200 even"));
    const QJsonObject verified = result["verified"].toObject();
    EXPECT_EQ(verified["air_rate"].toInt(), 2400);
    EXPECT_EQ(verified["channel"].toInt(), 12);
    EXPECT_EQ(verified["power"].toString(), QStringLiteral("10DB"));
    EXPECT_FALSE(verified.contains(QStringLiteral("mode"))) << "the module cannot report its mode";
}

// The [Module] lines of the first example configuration in a text, each
// line taken after the indentation the text gives the example.
QStringList ExampleModuleLines(const QString& text, const QString& indent)
{
    // Gathers the [Module] lines of the first example whose header sits at exactly the given
    // indent.
    QStringList lines;
    bool inModule = false;
    for (const QString& line : text.split(u'\n')) {
        // Only a line equal to the indent plus "[Module]" opens the section; the same header at
        // any other indent is passed over.
        if (line == indent + QStringLiteral("[Module]")) {
            inModule = true;
            continue;
        }
        // The section ends at the first line that lacks the indent or is indented further. With an
        // indent of four spaces, an empty line, an unindented paragraph, or a line of six spaces
        // each end it. After the break, any later example is never reached.
        if (inModule && (!line.startsWith(indent) || line.mid(indent.size()).startsWith(u' ')))
            break;
        // Kept lines have the indent stripped, so they read as plain INI lines.
        if (inModule)
            lines << line.mid(indent.size());
    }
    return lines;
}

TEST_F(CliApplyTest, TheExampleConfigurationsOfTheReadmeAndTheHelpApply)
{
    QFile readme(QStringLiteral(README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // The help text lands in out_, and the second example is parsed from it below before any other
    // run clears it.
    ASSERT_EQ(run({"--help"}), cli::ExitOk);
    // One module each: an example that sets the serial line leaves its
    // module on the new line.
    const QList<std::tuple<const char*, QStringList, const char*>> examples{
        {"README", ExampleModuleLines(QString::fromUtf8(readme.readAll()), QStringLiteral("    ")), "COM51"},
        {"--help", ExampleModuleLines(out_, QStringLiteral("  ")), "COM52"},
    };
    for (const auto& [where, lines, port] : examples) {
        SCOPED_TRACE(where);
        // Fewer than five lines means the parse did not find the example's section, so the loop
        // stops here instead of applying a near-empty file.
        ASSERT_GE(lines.size(), 5) << "no example [Module] section found";
        // The example's lines are joined with CRLF after the numbered plan, the same shape the
        // other tests use, so the example is applied together with a complete plan.
        const QByteArray config =
            NumberedPlanText() + "[Module]\r\n" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        // On failure, the message shows the example's lines and the CLI's stderr, so a broken
        // README or help text points at itself.
        EXPECT_EQ(run({"apply", file(QStringLiteral("example.ini"), config), "--verify", "--port", port}), cli::ExitOk)
            << lines.join(u' ').toStdString() << '\n'
            << err_.toStdString();
    }
}

TEST_F(CliApplyTest, ACapturedModuleIsAppliedToAnother)
{
    // The first module is given values that differ from the second module's as it starts (9600 and
    // channel 1, as the verify test shows), so the copy is visible.
    first_.parameters().airRate = 0x48; // 4800
    first_.parameters().channel = 200;
    first_.parameters().power = 2;
    // Channel index 4 takes the entry from index 20, so the final table comparison also covers a
    // channel that was changed by hand.
    first_.frequencies()[4] = first_.frequencies()[20];
    const QString captured = folder_.filePath(QStringLiteral("captured.ini"));
    // With -o, capture writes the INI file and prints only "saved <path>".
    ASSERT_EQ(run({"capture", "-o", captured, "--port", "COM51"}), cli::ExitOk) << err_.toStdString();
    EXPECT_EQ(out_, QStringLiteral("saved %1\n").arg(captured));
    const QByteArray text = read(captured);
    // The captured [Module] section lists AirRate, Channel and Power in that order, with CRLF line
    // ends. Only the start is matched, because the text of the power value is not checked here.
    EXPECT_TRUE(text.contains("[Module]\r\nAirRate=4800\r\nChannel=200\r\nPower="))
        << text.right(80).toStdString();

    ASSERT_EQ(run({"apply", captured, "--verify", "--port", "COM52"}), cli::ExitOk) << err_.toStdString();
    // The captured file carries three parameters and 32 channels, and applying it with --verify
    // both sets and reads back each of them.
    EXPECT_EQ(out_, QStringLiteral("set 3 parameters, wrote 32 channels, verified 3 parameters and 32 channels\n"));
    EXPECT_EQ(second_.parameters().airRate, 0x48);
    EXPECT_EQ(second_.parameters().channel, 200);
    EXPECT_EQ(second_.parameters().power, 2);
    EXPECT_EQ(second_.frequencies(), first_.frequencies());
}

// What capture writes, verify and apply take as it stands; verify only reads.
TEST_F(CliApplyTest, CaptureVerifyApplyAndVerifyAgainAgree)
{
    first_.parameters().airRate = 0x48; // 4800
    first_.parameters().channel = 200;
    // Frequencies are packed in units of 10 Hz: 45012500 is printed below as 450.12500.
    first_.frequencies()[4].tx = SimulatedModule::PackedFrequency(45012500);
    const QString captured = folder_.filePath(QStringLiteral("captured.ini"));
    ASSERT_EQ(run({"capture", "-o", captured, "--port", "COM51"}), cli::ExitOk) << err_.toStdString();
    // Clears what capture sent, so the list compared below holds only the requests of verify.
    first_.clearReceived();
    ASSERT_EQ(run({"verify", captured, "--port", "COM51"}), cli::ExitOk) << err_.toStdString();
    EXPECT_EQ(out_, QStringLiteral("matches: 3 parameters and 32 channels\n"));
    // Verify sends the three parameter reads and the 32 channel reads, and no set of any kind.
    QList<std::uint8_t> reads{0x23, 0x24, 0x53};
    reads << QList<std::uint8_t>(32, 0x59);
    EXPECT_EQ(commandsHeard(first_), reads) << "read requests only";

    // Another module: each difference as key, expected and found, in the
    // order of the module's table and then the plan's.
    second_.frequencies()[4].tx = SimulatedModule::PackedFrequency(40512500);
    // A copy of the table taken before verify, so the comparison afterwards shows that verify
    // wrote nothing.
    const auto before = second_.frequencies();
    ASSERT_EQ(run({"verify", captured, "--port", "COM52", "--log", folder_.filePath(QStringLiteral("v.jsonl"))}),
              cli::ExitMismatch);
    // Differences are printed as key, expected and found, with the parameters first.
    EXPECT_TRUE(out_.startsWith(QLatin1String("AirRate: expected 4800, found 9600\n"
                                              "Channel: expected 200, found 1\n")))
        << out_.toStdString();
    EXPECT_TRUE(out_.contains(QLatin1String("\nTX5: expected 450.12500, found 405.12500\n"))) << out_.toStdString();
    // The closing stderr line counts the differences, and the count must equal the number of
    // stdout lines, so stdout holds nothing but differences.
    EXPECT_TRUE(err_.endsWith(QStringLiteral("radioset-cli: differs from %1: %2 differences\n")
                                  .arg(captured)
                                  .arg(out_.count(u'\n'))))
        << err_.toStdString();
    EXPECT_EQ(second_.frequencies(), before) << "verify wrote something";
    const QJsonObject record = QJsonDocument::fromJson(read(folder_.filePath(QStringLiteral("v.jsonl")))).object();
    EXPECT_EQ(record["exit"].toInt(), cli::ExitMismatch);
    EXPECT_EQ(record["differences"].toArray()[0].toObject(),
              (QJsonObject{{"key", "AirRate"}, {"expected", "4800"}, {"found", "9600"}}));
    // A parameter that differs is left out of "verified" entirely, not listed with its found
    // value.
    EXPECT_FALSE(record["verified"].toObject().contains(QStringLiteral("air_rate")))
        << "a parameter that differs is never verified";
    // channels_verified is expected to be 32 less the number of TX and RX difference lines on
    // stdout.
    EXPECT_EQ(record["channels_verified"].toInt(-1), 32 - (out_.count(QLatin1String("\nTX")) +
                                                           out_.count(QLatin1String("\nRX"))));

    // After apply, a fresh verify of the same file matches, and a matching run has no
    // "differences" key at all.
    ASSERT_EQ(run({"apply", captured, "--port", "COM52"}), cli::ExitOk) << err_.toStdString();
    ASSERT_EQ(run({"verify", captured, "--port", "COM52", "--json"}), cli::ExitOk) << err_.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(out_.toUtf8()).object()["results"].toArray()[0].toObject();
    EXPECT_EQ(result["channels_verified"].toInt(), 32);
    EXPECT_EQ(result["verified"].toObject()["channel"].toInt(), 200);
    EXPECT_FALSE(result.contains(QStringLiteral("differences")));
}

TEST_F(CliApplyTest, VerifyNamesWhatTheModuleCannotReportAndRefusesAFileOfNothingElse)
{
    // The file names only Mode, which the module cannot report. Verify refuses it as a usage error
    // before opening the port.
    const QString modeOnly = file(QStringLiteral("mode.ini"), "[Module]\r\nMode=transparent\r\n");
    EXPECT_EQ(run({"verify", modeOnly, "--port", "COM51"}), cli::ExitUsage);
    EXPECT_TRUE(err_.contains(QLatin1String("holds nothing the module can report"))) << err_.toStdString();
    EXPECT_TRUE(first_.receivedFrames().isEmpty());

    // The file mixes one readable parameter with two that cannot be read. Verify checks the one it
    // can and lists the others as "unchecked".
    const QString config =
        file(QStringLiteral("c.ini"), "[Module]\r\nChannel=1\r\nMode=transparent\r\nSerialRate=9600\r\n");
    ASSERT_EQ(run({"verify", config, "--port", "COM51", "--json"}), cli::ExitOk) << err_.toStdString();
    const QJsonObject result = QJsonDocument::fromJson(out_.toUtf8()).object()["results"].toArray()[0].toObject();
    EXPECT_EQ(result["unchecked"].toArray(), (QJsonArray{"Mode", "SerialRate"}));
    EXPECT_TRUE(err_.contains(QLatin1String("not checked, the module cannot report them: Mode, SerialRate")))
        << err_.toStdString();
    // Only the channel read is sent. Verify reads just the parameters the file names, and with no
    // plan in the file it reads no channels.
    EXPECT_EQ(commandsHeard(first_), QList<std::uint8_t>{0x24});
}

// A line's loop: a run whose records share an id and the station's tags,
// and the next run redoing only the ports that failed.
TEST_F(CliApplyTest, ARunsRecordsShareItsIdAndTagsAndOnlyItsFailedPortsAreRedone)
{
    // The log starts out existing and empty, so every line in it comes from these runs.
    const QString log = file(QStringLiteral("line.jsonl"), "");
    const QString plan = file(QStringLiteral("plan.ini"), NumberedPlanText());
    // The silent second module makes the whole two-port run end with ExitNoAnswer, while COM51
    // still completes.
    second_.setFault(SimulatedModule::Fault::Silent);
    // Each --tag is a key=value pair, and a value may contain a space.
    EXPECT_EQ(run({"apply", plan, "--log", log, "--json", "--tag", "station=3", "--tag", "operator=ana b", "--port",
                   "COM51", "--port", "COM52"}),
              cli::ExitNoAnswer);
    ASSERT_FALSE(runId_.isEmpty()) << "no run line on stderr";
    // The --json output carries the same run id as the line on stderr.
    EXPECT_EQ(QJsonDocument::fromJson(out_.toUtf8()).object()["run"].toString(), runId_);
    QList<QByteArray> lines = read(log).split('\n');
    // Splitting on newlines gives three pieces: the two records and the empty piece after the
    // final newline.
    ASSERT_EQ(lines.size(), 3) << read(log).toStdString();
    for (int i = 0; i < 2; ++i) {
        const QJsonObject record = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(record["run"].toString(), runId_);
        EXPECT_EQ(record["tags"].toObject(), (QJsonObject{{"station", "3"}, {"operator", "ana b"}}));
    }
    // Kept so the next run can be shown to get a different id.
    const QString firstRun = runId_;

    // A line cut short by a crash is passed over.
    QFile append(log);
    // An unterminated JSON fragment is appended as the log's third line, standing for a write cut
    // off by a crash.
    ASSERT_TRUE(append.open(QIODevice::Append));
    append.write("{\"port\":\"COM5");
    append.close();
    second_.setFault(SimulatedModule::Fault::None);
    first_.clearReceived();
    // No --port is given: --failed-in reads the log to find which ports to redo, while --log
    // appends this run's record to the same file.
    EXPECT_EQ(run({"apply", plan, "--failed-in", log, "--log", log}), cli::ExitOk) << err_.toStdString();
    // The broken line is reported by file name and its number in the file, then skipped, and the
    // run carries on.
    EXPECT_TRUE(err_.contains(QLatin1String("line.jsonl:3: not a record; skipped"))) << err_.toStdString();
    // With a single port, the summary is printed bare, without the "COMxx: ok:" prefix used when
    // several ports run.
    EXPECT_EQ(out_, QStringLiteral("wrote 32 channels\n"));
    EXPECT_TRUE(first_.receivedFrames().isEmpty()) << "a port that passed was written again";
    EXPECT_NE(runId_, firstRun);
    lines = read(log).split('\n');
    // The redo's record follows the three earlier lines, so it is the fourth piece of the split.
    const QJsonObject redone = QJsonDocument::fromJson(lines.value(3)).object();
    EXPECT_EQ(redone["port"].toString(), QStringLiteral("COM52")) << read(log).toStdString();
    EXPECT_EQ(redone["exit"].toInt(-1), 0);

    second_.clearReceived();
    // The earlier failure of COM52 was redone successfully, so this log yields no failed port. The
    // run reports that, exits OK and sends nothing.
    EXPECT_EQ(run({"apply", plan, "--failed-in", log}), cli::ExitOk);
    EXPECT_TRUE(err_.contains(QLatin1String("no port failed in"))) << err_.toStdString();
    EXPECT_TRUE(second_.receivedFrames().isEmpty());

    // Each case below is refused before any port is used: a tag without '=', an empty key, a key
    // with a space, a key given twice, --failed-in combined with --port, and a log that does not
    // exist (a file error rather than a usage error).
    const QList<std::pair<QStringList, int>> refused{
        {{"--tag", "station"}, cli::ExitUsage},
        {{"--tag", "=3"}, cli::ExitUsage},
        {{"--tag", "a b=3"}, cli::ExitUsage},
        {{"--tag", "a=1", "--tag", "a=2"}, cli::ExitUsage},
        {{"--failed-in", log, "--port", "COM51"}, cli::ExitUsage},
        {{"--failed-in", folder_.filePath(QStringLiteral("none.jsonl"))}, cli::ExitFile},
    };
    for (const auto& [options, code] : refused) {
        first_.clearReceived();
        // --port COM51 is added only to cases without --failed-in, because that pairing is itself
        // one of the refused cases.
        EXPECT_EQ(run(QStringList{"apply", plan} + options + (options.contains(QLatin1String("--failed-in"))
                                                                  ? QStringList()
                                                                  : QStringList{"--port", "COM51"})),
                  code)
            << options.join(u' ').toStdString() << ": " << err_.toStdString();
        // A refusal must come before the port is opened, so COM51 hears nothing in any case.
        EXPECT_TRUE(first_.receivedFrames().isEmpty()) << options.join(u' ').toStdString();
    }
}

// The README's loop, command by command as it stands there, on a shelf of
// two modules, the second silent on the first day.
TEST_F(CliApplyTest, TheReadmesDailyLoopRunsAsWritten)
{
    QFile readme(QStringLiteral(README_PATH));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The README section is found by its heading. Commands are the lines indented four spaces that
    // start with the program name, up to the next line that starts with '#'.
    const qsizetype section = text.indexOf(QLatin1String("#### A line's daily loop"));
    ASSERT_GE(section, 0);
    QList<QStringList> commands;
    for (const QString& line : text.mid(section).split(u'\n').mid(1)) {
        if (line.startsWith(QLatin1String("#")))
            break;
        // Arguments are split on single spaces, and the program name is dropped, because run()
        // adds its own.
        if (line.startsWith(QLatin1String("    radioset-cli ")))
            commands << line.trimmed().split(u' ').mid(1);
    }
    // The loop must hold exactly four commands, since the steps below each expect a specific
    // outcome in order.
    ASSERT_EQ(commands.size(), 4);

    const QString config = file(QStringLiteral("line.ini"), NumberedPlanText() + "[Module]\r\nChannel=9\r\n");
    const QString log = folder_.filePath(QStringLiteral("line.jsonl"));
    // The README's file names and COM3/COM4 are mapped onto the temporary files and the simulated
    // ports; any other argument is passed as written.
    const QMap<QString, QString> local{
        {"line.ini", config}, {"line.jsonl", log}, {"COM3", "COM51"}, {"COM4", "COM52"}};
    const auto runStep = [&](QStringList arguments) {
        for (QString& a : arguments)
            a = local.value(a, a);
        return run(arguments);
    };
    second_.setFault(SimulatedModule::Fault::Silent);
    // Each step's outcome is set by the modules alone. The first step runs while the second module
    // is silent; the second finds that module still differing (it printed exit 6), while COM51
    // matches.
    EXPECT_EQ(runStep(commands[0]), cli::ExitNoAnswer) << err_.toStdString();
    second_.setFault(SimulatedModule::Fault::None);
    EXPECT_EQ(runStep(commands[1]), cli::ExitMismatch) << err_.toStdString();
    EXPECT_TRUE(out_.startsWith(QLatin1String("COM51: ok: matches: 1 parameter and 32 channels\n"
                                              "COM52: failed (exit 6): differs from ")))
        << out_.toStdString();
    first_.clearReceived();
    // The third step must leave the module that passed untouched; the fourth leaves the second
    // module holding the file's Channel=9.
    EXPECT_EQ(runStep(commands[2]), cli::ExitOk) << err_.toStdString();
    EXPECT_TRUE(first_.receivedFrames().isEmpty()) << "the module that passed was written again";
    EXPECT_EQ(runStep(commands[3]), cli::ExitOk) << out_.toStdString();
    EXPECT_EQ(second_.parameters().channel, 9);
    // Seven newline-terminated records: two each from the first, second and fourth steps, and one
    // from the third, which touched only the failed port.
    EXPECT_EQ(read(log).count('\n'), 2 + 2 + 1 + 2);
}

TEST_F(CliApplyTest, BadConfigurationsAreRefusedBeforeAnythingIsSent)
{
    QByteArray holed = NumberedPlanText();
    // Removing the RX17 line leaves a plan with one channel's receive frequency missing.
    holed.replace("RX17=418.17125\r\n", "");
    // Each case gives a file name, its contents, the exit code expected, and text that stderr must
    // contain.
    const struct {
        const char* name;
        QByteArray text;
        int code;
        const char* says;
    } cases[] = {
        {"rate.ini", NumberedPlanText() + "[Module]\r\nAirRate=9601\r\n", cli::ExitUsage, "[Module] AirRate '9601': expected"},
        {"power.ini", "[Module]\r\nPower=loud\r\n", cli::ExitUsage, "[Module] Power 'loud': expected"},
        {"channel.ini", "[Module]\r\nChannel=abc\r\n", cli::ExitUsage,
         "channel.ini: [Module] Channel: 'abc' is not a valid integer value"},
        {"typo.ini", NumberedPlanText() + "[Module]\r\nchannel=12\r\nChanel=13\r\n", cli::ExitUsage,
         "typo.ini: [Module] Chanel is no parameter (AirRate, Channel, Power, Mode, FrameHead, SerialRate, "
         "SerialParity)\n"},
        {"empty.ini", "[Module]\r\n; nothing\r\n", cli::ExitUsage, "holds no channel and no [Module] parameter"},
        {"comment.ini", "; nothing\r\n", cli::ExitFile, "is not an INI file"},
        {"frequency.ini", NumberedPlanText().replace("TX3=403.03125", "TX3=99.5"), cli::ExitUsage, "nothing sent"},
        {"holed.ini", holed, cli::ExitUsage, "nothing sent\n  RX17 missing in [RX]\n"},
        {"rows.csv", "channel,tx_mhz,rx_mhz\r\n1,433.92500,434\r\n40,,\r\n", cli::ExitUsage,
         "rows.csv: bad CSV\n  line 3, column 1: channel 40 is outside 1 to 32\n"},
        {"holed.csv", "channel,tx_mhz,rx_mhz\r\n1,433.92500,434\r\n", cli::ExitUsage,
         "holed.csv: nothing sent\n  channel 2 has no row\n"},
    };
    // Every case runs against COM51, and none of them may send anything, as checked after the
    // loop.
    for (const auto& c : cases) {
        const QString path = file(QLatin1String(c.name), c.text);
        EXPECT_EQ(run({"apply", path, "--port", "COM51"}), c.code) << c.name << err_.toStdString();
        EXPECT_TRUE(err_.contains(QLatin1String(c.says))) << c.name << ": " << err_.toStdString();
    }
    // Eight bytes that are not INI text are refused as a file error, the same as the comment-only
    // file, not as a usage error.
    const QString binary = file(QStringLiteral("binary.ini"), QByteArray("\xFF\xFE[\0M\0o\0", 8));
    EXPECT_EQ(run({"apply", binary, "--port", "COM51"}), cli::ExitFile);
    EXPECT_TRUE(err_.contains(QLatin1String("not an INI file"))) << err_.toStdString();
    EXPECT_EQ(run({"apply", folder_.filePath(QStringLiteral("absent.ini")), "--port", "COM51"}), cli::ExitFile);
    EXPECT_TRUE(err_.contains(QLatin1String("no such file"))) << err_.toStdString();
    // After every refusal above, COM51 has still received no frame.
    EXPECT_TRUE(first_.receivedFrames().isEmpty());
}

// Every reader takes the first of two equal names; a file that gives one
// twice says two things, and none of them is sent.
TEST_F(CliApplyTest, AKeyOrSectionGivenTwiceIsRefusedByEveryCommandThatReadsIt)
{
    QByteArray thrice = NumberedPlanText();
    thrice.replace("TX3=403.03125\r\n", "TX3=403.03125\r\nTX3=403.03125\r\n tx3 = 499.5\r\n");
    // Eight Channel lines: the message lists the first six line numbers and sums up the rest as
    // "and 2 more".
    QByteArray eight = "[Module]\r\n";
    for (int n = 1; n <= 8; ++n)
        eight += "Channel=" + QByteArray::number(n) + "\r\n";
    const struct {
        const char* name;
        QByteArray text;
        const char* says;
    } cases[] = {
        {"module.ini", "[Module]\r\nAirRate=9600\r\nChannel=3\r\nPower=20\r\n; later\r\nPower=10\r\nchannel=7\r\n",
         "[Module] Channel given twice, on lines 3 and 7\n  [Module] Power given twice, on lines 4 and 6"},
        {"thrice.ini", thrice, "[TX] TX3 given 3 times, on lines 4, 5 and 6"},
        {"rx.ini", NumberedPlanText() + "[RX]\r\nRX1=500\r\n", "[RX] given twice, on lines 34 and 67"},
        {"eight.ini", eight, "[Module] Channel given 8 times, on lines 2, 3, 4, 5, 6, 7 and 2 more"},
    };
    for (const auto& c : cases) {
        const QString path = file(QLatin1String(c.name), c.text);
        // apply, plan write and plan export each read the file, and each must refuse it with the
        // very same message.
        for (const QStringList& command : {QStringList{"apply", path, "--port", "COM51"},
                                           QStringList{"plan", "write", path, "--port", "COM51"},
                                           QStringList{"plan", "export", path, "-o", path + ".csv"}}) {
            SCOPED_TRACE(command.join(u' ').toStdString());
            EXPECT_EQ(run(command), cli::ExitUsage);
            // The whole of stderr is compared, so a refusal prints only this one entry, which may
            // run over several indented lines.
            EXPECT_EQ(err_, QStringLiteral("radioset-cli: %1: %2\n").arg(path, QLatin1String(c.says)));
        }
    }
    // The refused export left no CSV behind.
    EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("module.ini.csv"))));
    EXPECT_TRUE(first_.receivedFrames().isEmpty());

    // A section the module is not given from may say what it likes.
    const QString other = file(QStringLiteral("other.ini"), NumberedPlanText() + "[Other]\r\nk=1\r\nk=2\r\n");
    EXPECT_EQ(run({"apply", other, "--port", "COM51"}), cli::ExitOk) << err_.toStdString();
}

TEST_F(CliApplyTest, ACsvPlanIsAppliedAsItsChannels)
{
    QByteArray csv = "channel,tx_mhz,rx_mhz\r\n";
    // The rows go from channel 32 down to 1, which shows that row order does not matter. For n=3
    // the row is "3,403.03125,404.03125".
    for (int n = 32; n >= 1; --n)
        csv += QString::asprintf("%d,%d.%02d125,%d.%02d125\r\n", n, 400 + n, n, 401 + n, n).toLatin1();
    ASSERT_EQ(run({"apply", file(QStringLiteral("plan.csv"), csv), "--port", "COM51"}), cli::ExitOk) << err_.toStdString();
    EXPECT_EQ(out_, QStringLiteral("wrote 32 channels\n"));
    // Index 2 is channel 3, whose TX 403.03125 packs to 40303125. Index 31 is channel 32, whose RX
    // is 401+32 = 433 MHz with fraction .32125, so 433.32125.
    EXPECT_EQ(first_.frequencies()[2].tx, SimulatedModule::PackedFrequency(40303125));
    EXPECT_EQ(first_.frequencies()[31].rx, SimulatedModule::PackedFrequency(43332125));
}

TEST_F(CliApplyTest, OutputsAndTheLogAreOpenedBeforeAnythingIsSent)
{
    const QString plan = file(QStringLiteral("plan.ini"), NumberedPlanText());
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"plan", "read", "-o", "/proc/radioset-no.ini", "--port", "COM51"}, "Unable to write to /proc/radioset-no.ini"},
        {{"capture", "-o", "/proc/radioset-no.ini", "--port", "COM51"}, "Unable to write to /proc/radioset-no.ini"},
        {{"plan", "write", plan, "--log", "/proc/radioset-no.log", "--port", "COM51"}, "cannot open the log"},
        {{"get", "--log", folder_.path(), "--port", "COM51"}, "it is a folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), cli::ExitFile) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(err_.contains(QLatin1String(c.says))) << err_.toStdString();
    }
    // A CSV holds no [Module] section and no window layout: made by export.
    for (const char* command : {"capture", "plan read"}) {
        EXPECT_EQ(run(QString::fromLatin1(command).split(u' ') +
                      QStringList{"-o", folder_.filePath(QStringLiteral("x.csv")), "--port", "COM51"}),
                  cli::ExitUsage);
        EXPECT_TRUE(err_.contains(QLatin1String("make a CSV from it with plan export"))) << err_.toStdString();
    }
    EXPECT_TRUE(first_.receivedFrames().isEmpty());
}

TEST_F(CliApplyTest, TheLogGainsOneLinePerPortAndKeepsWhatWasThere)
{
    // The log already holds a line; the run must append after it, not replace it.
    const QString log = file(QStringLiteral("line.jsonl"), "{\"earlier\":true}\n");
    const QString plan = file(QStringLiteral("plan.ini"), NumberedPlanText());
    second_.setFault(SimulatedModule::Fault::Silent);
    EXPECT_EQ(run({"apply", plan, "--log", log, "--port", "COM51", "--port", "COM52"}), cli::ExitNoAnswer);
    // With several ports, each port gets its own stdout line. The failure text names the step
    // where it stopped and the retries and timeout that run() added.
    EXPECT_EQ(out_, QStringLiteral("COM51: ok: wrote 32 channels\n"
                                   "COM52: failed (exit 4): write channel 1 frequencies: no answer after 1 attempt "
                                   "of 200 ms\n"));
    const QList<QByteArray> lines = read(log).split('\n');
    ASSERT_EQ(lines.size(), 4) << read(log).toStdString(); // three lines and the end of the last
    EXPECT_EQ(lines[0], "{\"earlier\":true}");
    // The two new records are matched by port, since the order between ports is not fixed here.
    QJsonObject byPort[2];
    for (int i = 1; i <= 2; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        byPort[o["port"].toString() == QLatin1String("COM52") ? 1 : 0] = o;
    }
    EXPECT_EQ(byPort[0]["exit"].toInt(-1), 0);
    EXPECT_EQ(byPort[0]["channels_written"].toInt(), 32);
    // "device" is the pty path behind the COM name, not the name itself.
    EXPECT_EQ(byPort[0]["device"].toString(), first_.slavePath()) << "the device behind the link";
    EXPECT_TRUE(QDateTime::fromString(byPort[0]["time"].toString(), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(byPort[1]["exit"].toInt(), cli::ExitNoAnswer);
    // The silent module acknowledged no channel, so none counts as written. The write of channel 1
    // was sent but never answered, so its state is "unknown".
    EXPECT_EQ(byPort[1]["channels_written"].toInt(-1), 0);
    EXPECT_EQ(byPort[1]["stopped_at"].toString(), QStringLiteral("write channel 1 frequencies"));
    EXPECT_EQ(byPort[1]["stopped_channel"].toInt(), 1);
    EXPECT_TRUE(byPort[1]["unknown"].toBool());
    EXPECT_TRUE(byPort[1]["hint"].toString().contains(QLatin1String("nothing came back")));
}

TEST_F(CliApplyTest, AStopWhileReadingBackLeavesNothingUnknown)
{
    // When the read-back request for channel 3 arrives, the module goes silent, so the verify
    // stops partway through the reads.
    QObject::connect(&first_, &SimulatedModule::frameReceived, &first_, [this](const QByteArray& frame) {
        if (static_cast<std::uint8_t>(frame.at(3)) == 0x59 && frame.at(4) == 3)
            first_.setFault(SimulatedModule::Fault::Silent);
    });
    const QString plan = file(QStringLiteral("plan.ini"), NumberedPlanText());
    EXPECT_EQ(run({"apply", plan, "--verify", "--json", "--port", "COM51"}), cli::ExitNoAnswer);
    const QJsonObject result = QJsonDocument::fromJson(out_.toUtf8()).object()["results"].toArray()[0].toObject();
    EXPECT_EQ(result["channels_written"].toInt(), 32);
    // Two read-backs were answered, yet channels_verified stays 0: the test holds that no channel
    // counts as verified when the reads stop short.
    EXPECT_EQ(result["channels_verified"].toInt(-1), 0) << "nothing was compared";
    EXPECT_EQ(result["stopped_at"].toString(), QStringLiteral("read channel 3 frequencies"));
    EXPECT_EQ(result["stopped_channel"].toInt(), 3);
    EXPECT_FALSE(result["unknown"].toBool(true)) << "a read changes nothing";
}

// The record counts what the module acknowledged: a channel sent and
// never answered is not written, whichever it is.
TEST_F(CliApplyTest, AModuleThatStopsAnsweringPartWayHasOnlyTheChannelsBeforeWritten)
{
    const QString plan = file(QStringLiteral("plan.ini"), NumberedPlanText());
    // The silence comes at the first, a middle and the last channel write.
    for (const int silentAt : {1, 9, 32}) {
        SCOPED_TRACE(silentAt);
        // Each round starts by clearing the fault, because the previous round left the module
        // silent.
        first_.setFault(SimulatedModule::Fault::None);
        // The connection is kept so it can be removed after the run; otherwise the hooks of
        // earlier rounds would still fire and silence the module at their own, earlier channels.
        const QMetaObject::Connection hook =
            QObject::connect(&first_, &SimulatedModule::frameReceived, &first_, [this, silentAt](const QByteArray& frame) {
                if (static_cast<std::uint8_t>(frame.at(3)) == 0x58 && frame.at(4) == silentAt)
                    first_.setFault(SimulatedModule::Fault::Silent);
            });
        EXPECT_EQ(run({"apply", plan, "--verify", "--json", "--port", "COM51"}), cli::ExitNoAnswer);
        QObject::disconnect(hook);
        const QJsonObject result = QJsonDocument::fromJson(out_.toUtf8()).object()["results"].toArray()[0].toObject();
        // Only the channels acknowledged before the silent one count: silence at channel 9 leaves
        // 8 written.
        EXPECT_EQ(result["channels_written"].toInt(-1), silentAt - 1);
        EXPECT_EQ(result["stopped_at"].toString(), QStringLiteral("write channel %1 frequencies").arg(silentAt));
        EXPECT_TRUE(result["unknown"].toBool()) << "the channel under way was sent";
        // Unlike a stop during read-back, where the key is present and 0, here there is no
        // channels_verified key at all.
        EXPECT_FALSE(result.contains(QStringLiteral("channels_verified"))) << "nothing was read back";
    }
}

// A module that acknowledges a parameter and then reports another value
// holds what it reports: that parameter is a difference, never verified.
TEST_F(CliApplyTest, AParameterThatReadsBackDifferentIsADifferenceAndNotVerified)
{
    const QString config =
        file(QStringLiteral("module.ini"), "[Module]\r\nAirRate=2400\r\nChannel=12\r\nPower=10\r\n");
    const struct {
        std::uint8_t read; // the request the module answers with its other value
        // Runs on the module's parameters when the watched read arrives, so that read answers with
        // the other value after the set was acknowledged.
        void (*holdOther)(ModuleParameters&);
        const char* differences;
        const char* verified;
    } cases[] = {
        {0x23, [](ModuleParameters& p) { p.airRate = 0x48; }, R"([{"expected":"2400","found":"4800","key":"AirRate"}])",
         R"({"channel":12,"power":"10DB","power_level":3})"},
        {0x24, [](ModuleParameters& p) { p.channel = 13; }, R"([{"expected":"12","found":"13","key":"Channel"}])",
         R"({"air_rate":2400,"air_rate_code":36,"power":"10DB","power_level":3})"},
        {0x53, [](ModuleParameters& p) { p.power = 4; }, R"([{"expected":"10DB","found":"15DB","key":"Power"}])",
         R"({"air_rate":2400,"air_rate_code":36,"channel":12})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.differences);
        const QMetaObject::Connection hook =
            QObject::connect(&first_, &SimulatedModule::frameReceived, &first_, [this, &c](const QByteArray& frame) {
                if (static_cast<std::uint8_t>(frame.at(3)) == c.read)
                    c.holdOther(first_.parameters());
            });
        EXPECT_EQ(run({"apply", config, "--verify", "--json", "--port", "COM51"}), cli::ExitMismatch);
        QObject::disconnect(hook);
        const QJsonObject result = QJsonDocument::fromJson(out_.toUtf8()).object()["results"].toArray()[0].toObject();
        // QJsonObject keeps its keys sorted, so the compact JSON is a stable string to compare
        // against.
        EXPECT_EQ(QJsonDocument(result["verified"].toObject()).toJson(QJsonDocument::Compact).toStdString(), c.verified);
        // "set" holds all three parameters, with the power level beside the power text, in every
        // case.
        EXPECT_EQ(QJsonDocument(result["set"].toObject()).toJson(QJsonDocument::Compact).toStdString(),
                  R"({"air_rate":2400,"air_rate_code":36,"channel":12,"power":"10DB","power_level":3})")
            << "each was acknowledged";
        EXPECT_EQ(QJsonDocument(result["differences"].toArray()).toJson(QJsonDocument::Compact).toStdString(),
                  c.differences);
    }
}

TEST_F(CliApplyTest, HintsTellAWrongLineFromAModuleThatStopped)
{
    // Each fault is paired with the exit code and the hint text expected on stderr.
    const struct {
        SimulatedModule::Fault fault;
        int code;
        const char* hint;
    } cases[] = {
        {SimulatedModule::Fault::CutShort, cli::ExitBadAnswer, "the module fell silent in the middle of its answer"},
        {SimulatedModule::Fault::Garbage, cli::ExitBadAnswer, "often a wrong baud rate or parity"},
        {SimulatedModule::Fault::Silent, cli::ExitNoAnswer, "nothing came back"},
    };
    for (const auto& c : cases) {
        first_.setFault(c.fault);
        // A bare get is enough to show the fault; the hint follows the error on stderr.
        EXPECT_EQ(run({"get", "--port", "COM51"}), c.code);
        EXPECT_TRUE(err_.contains(QStringLiteral("radioset-cli: hint: ") + QLatin1String(c.hint))) << err_.toStdString();
    }
    // A module that answered, then stopped part-way through a plan.
    first_.setFault(SimulatedModule::Fault::None);
    // Silence begins at the write of channel 9. The plan has no [Module] section, so the requests
    // answered before it are the writes of channels 1 to 8, which is the 8 named in the hint.
    QObject::connect(&first_, &SimulatedModule::frameReceived, &first_, [this](const QByteArray& frame) {
        if (static_cast<std::uint8_t>(frame.at(3)) == 0x58 && frame.at(4) == 9)
            first_.setFault(SimulatedModule::Fault::Silent);
    });
    EXPECT_EQ(run({"plan", "write", file(QStringLiteral("plan.ini"), NumberedPlanText()), "--port", "COM51"}), cli::ExitNoAnswer);
    EXPECT_TRUE(err_.contains(QLatin1String("hint: the module answered 8 requests, then fell silent")))
        << err_.toStdString();
}

TEST_F(CliApplyTest, OnATerminalProgressIsOneLineRedrawnInPlace)
{
    const QString plan = file(QStringLiteral("plan.ini"), NumberedPlanText());
    // The final argument to run() makes cli::Run behave as if stderr were a terminal.
    ASSERT_EQ(run({"plan", "write", plan, "--verify", "--port", "COM51", "--port", "COM52"}, true), cli::ExitOk)
        << err_.toStdString();
    // On a terminal, stderr holds no per-channel lines and no newline, only a status line redrawn
    // after carriage return and erase-to-end-of-line.
    EXPECT_FALSE(err_.contains(QLatin1String("writing channel"))) << err_.toStdString();
    EXPECT_FALSE(err_.contains(u'\n')) << "nothing but the status line: " << err_.toStdString();
    // 128 counts both ports, each with 32 channels written and 32 read back: 2 × (32 + 32).
    EXPECT_TRUE(err_.contains(QLatin1String("\r\033[K2/2 ports done, 128/128 channels"))) << err_.toStdString();
    // The status line is erased at the end, so the terminal is left clean.
    EXPECT_TRUE(err_.endsWith(QLatin1String("\r\033[K"))) << "cleared at the end";
    // The per-port summaries still go to stdout, one line each.
    EXPECT_EQ(out_, QStringLiteral("COM51: ok: verified 32 channels\nCOM52: ok: verified 32 channels\n"));

    // Errors still print, above the status line.
    second_.setFault(SimulatedModule::Fault::Silent);
    EXPECT_EQ(run({"plan", "write", plan, "--port", "COM51", "--port", "COM52"}, true), cli::ExitNoAnswer);
    // The error is printed after the status line is erased, so it starts at the left edge and does
    // not mix with the progress text.
    EXPECT_TRUE(err_.contains(QLatin1String("\r\033[KCOM52: failed: write channel 1 frequencies: no answer")))
        << err_.toStdString();
}

} // namespace
