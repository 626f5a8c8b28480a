// SPDX-License-Identifier: Apache-2.0
// The radioset-cli program against the radioset-sim program over a pty, as
// a production line would run them.

#include "core/local/ports.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace radioset;

namespace {

// code holds the exit code only for a normal exit; cli() stores -1 for a crash, so a crash never
// matches any expected code.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Each test gets its own temporary folder, which is handed both to the simulator and to every
// program run as --link-folder, so a COM name resolves only inside that folder; sim_ is stopped in
// TearDown when it was started.
class CliProcessTest : public ::testing::Test {
protected:
    // The module at a setting other than the default, so detect must sweep.
    void startSim(const QString& baud = QStringLiteral("19200"))
    {
        // With "--port 45" the simulator is published in the folder, and every run below reaches
        // it as COM45.
        sim_.start(QStringLiteral(RADIOSET_SIM), {QStringLiteral("--port"), QStringLiteral("45"), QStringLiteral("--baud"),
                                                  baud, QStringLiteral("--link-folder"), folder_.path()});
        // The simulator's first output is the sign that it is ready; if none comes in 30 s, its
        // stderr is printed with the failure.
        ASSERT_TRUE(sim_.waitForReadyRead(30000)) << sim_.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        // Tests that never call startSim, such as the help test, leave sim_ NotRunning and skip
        // the stop.
        if (sim_.state() != QProcess::NotRunning) {
            sim_.terminate();
            sim_.waitForFinished(30000);
        }
    }

    // Runs the program to its end, with a two-minute limit. --link-folder is appended so each run
    // sees this test's folder. Both streams are decoded as UTF-8 only after the process exits.
    Result cli(QStringList args)
    {
        args << QStringLiteral("--link-folder") << folder_.path();
        QProcess p;
        p.start(QStringLiteral(RADIOSET_CLI), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    QString path(const char* name) const { return folder_.filePath(QLatin1String(name)); }

    QTemporaryDir folder_;
    QProcess sim_;
};

// The simulator starts at 19200, so detect has to sweep. Its progress, starting with 9600, goes to
// stderr, and only the setting it found goes to stdout.
TEST_F(CliProcessTest, DetectThenGetAndSetRoundTrip)
{
    startSim();
    const Result found = cli({"detect", "--port", "COM45"});
    ASSERT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_EQ(found.out, QStringLiteral("19200 none\n"));
    EXPECT_TRUE(found.err.contains(QLatin1String("trying 9600 none"))) << found.err.toStdString();

    const QStringList line{"--port", "COM45", "--baud", "19200"};
    // The common port and rate arguments, held in line, are appended after each command's own
    // options.
    const Result set = cli(QStringList{"set", "--air-rate", "2400", "--channel", "200", "--power", "10"} + line);
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_EQ(set.out, QStringLiteral("done\n"));

    const Result got = cli(QStringList{"get", "--json"} + line);
    ASSERT_EQ(got.code, 0) << got.err.toStdString();
    // If stdout is not a JSON object, o is empty, and each value reads as 0 or empty, so the
    // checks below fail instead of crashing.
    const QJsonObject o = QJsonDocument::fromJson(got.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("air_rate")).toInt(), 2400);
    EXPECT_EQ(o.value(QStringLiteral("channel")).toInt(), 200);
    // The power is set as 10 but reads back as the text "10DB".
    EXPECT_EQ(o.value(QStringLiteral("power")).toString(), QStringLiteral("10DB"));

    // After a serial-rate change the module answers only at the new rate.
    ASSERT_EQ(cli(QStringList{"set", "--serial-rate", "4800"} + line).code, 0);
    // The module now answers only at 4800, so a get at 19200 ends with exit 4 ("no answer" in the
    // help). Setting timeout 100 and retries 0 keeps this failing run short.
    EXPECT_EQ(cli(QStringList{"get", "--timeout", "100", "--retries", "0"} + line).code, 4);
    const Result moved = cli({"get", "--port", "COM45", "--baud", "4800"});
    ASSERT_EQ(moved.code, 0) << moved.err.toStdString();
    // Without --json, get prints one "name value" line per setting.
    EXPECT_EQ(moved.out, QStringLiteral("air-rate 2400\nchannel 200\npower 10DB\n"));
}

TEST_F(CliProcessTest, PlanWriteVerifyThenReadGivesTheSameFile)
{
    startSim(QStringLiteral("9600"));
    QByteArray plan = "[\xb9\xab\xcb\xbe]\r\n\xc3\xfb\xb3\xc6=Kelvorin\r\n[TX]\r\n"; // 公司 / 名称 in GBK
    for (int n = 1; n <= 32; ++n)
        plan += QStringLiteral("TX%1=%2.%3\r\n").arg(n).arg(100 + 27 * n).arg(n * 3119 % 100000, 5, 10, QLatin1Char('0')).toLatin1();
    plan += "[RX]\r\n";
    for (int n = 1; n <= 32; ++n)
        plan += QStringLiteral("RX%1=%2.99990\r\n").arg(n).arg(999 - n).toLatin1();
    {
        // The file is closed at the end of this scope, so it is complete on disk before the
        // program reads it.
        QFile f(path("source.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(plan);
    }

    // With --verify, the channels are read back after writing. Progress lines go to stderr, and
    // only the verdict goes to stdout.
    const Result written = cli({"plan", "write", path("source.ini"), "--verify", "--port", "COM45"});
    ASSERT_EQ(written.code, 0) << written.err.toStdString();
    EXPECT_TRUE(written.err.contains(QLatin1String("writing channel 32 of 32")));
    // The result goes to stdout with one port too.
    EXPECT_EQ(written.out, QStringLiteral("verified 32 channels\n"));

    const Result read = cli({"plan", "read", "-o", path("back.ini"), "--port", "COM45"});
    ASSERT_EQ(read.code, 0) << read.err.toStdString();
    QFile back(path("back.ini"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The file read back must match the source byte for byte, including the GBK section names and
    // the CRLF line ends.
    EXPECT_EQ(back.readAll(), plan);
}

TEST_F(CliProcessTest, DetectOnALocalAndANetworkPortAtOnce)
{
    startSim();
    // Over the network the module sees the parity too, which a pty cannot carry.
    QProcess network;
    // The network simulator is not given a fixed port. Its address is read from its first output
    // line and checked to be on 127.0.0.1.
    network.start(QStringLiteral(RADIOSET_SIM), {QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--baud"),
                                                 QStringLiteral("19200"), QStringLiteral("--parity"), QStringLiteral("even")});
    ASSERT_TRUE(network.waitForReadyRead(30000)) << network.readAllStandardError().toStdString();
    const QString address = QString::fromUtf8(network.readLine()).trimmed();
    ASSERT_TRUE(address.startsWith(QLatin1String("rfc2217://127.0.0.1:"))) << address.toStdString();

    // With two --port options, each stdout line is prefixed by its port and "ok:". The local pty
    // reports parity none, and the network port reports the even parity it was started with.
    const Result found = cli({"detect", "--port", "COM45", "--port", address});
    network.terminate();
    network.waitForFinished(30000);
    EXPECT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_EQ(found.out, QStringLiteral("COM45: ok: 19200 none\n%1: ok: 19200 even\n").arg(address));
    // On the network port, detect tries odd parity before it finds even. Each stderr line is
    // prefixed by the address and "detect:".
    EXPECT_TRUE(found.err.contains(address + QStringLiteral(": detect: trying 19200 odd"))) << found.err.toStdString();
}

// No simulator is started here, so COM45 does not exist in the folder.
TEST_F(CliProcessTest, HelpListsTheExitCodesAndAMissingPortExitsThree)
{
    const Result help = cli({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* code : {"0  success", "2  bad arguments", "3  port", "4  no answer", "5  bad answers", "6  --verify",
                             "7  a plan"})
        EXPECT_TRUE(help.out.contains(QLatin1String(code))) << code;

    const Result missing = cli({"get", "--port", "COM45"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_TRUE(missing.err.contains(QLatin1String("COM45: no such port"))) << missing.err.toStdString();
    // Even with the port missing, an unknown option gives exit 2, not 3.
    EXPECT_EQ(cli({"get", "--port", "COM45", "--bogus"}).code, 2);
}

// The tests run as root, whom no mode refuses: another user is staged
// for the one real refusal.
TEST_F(CliProcessTest, ADeviceOnlyItsOwnerMayOpenIsRefusedWithItsFacts)
{
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    // Root passes every mode check, so the refusal can only be seen from another uid; without root
    // or setpriv the test is skipped.
    if (::geteuid() != 0 || !QFile::exists(setpriv))
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    startSim(QStringLiteral("9600"));
    // Resolving the COM45 link gives the pty device the simulator serves.
    const QString slave = QFileInfo(path("COM45")).canonicalFilePath();
    ASSERT_TRUE(slave.startsWith(QLatin1String("/dev/pts/"))) << slave.toStdString();
    // With mode 0600, only the device's owner, root, may open it.
    ASSERT_EQ(::chmod(QFile::encodeName(slave).constData(), 0600), 0);

    QProcess p;
    // setpriv runs the program under uid and gid 65534 with no supplementary groups, so no group
    // membership can grant access.
    p.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                      QStringLiteral(RADIOSET_CLI), QStringLiteral("get"), QStringLiteral("--port"), slave,
                      QStringLiteral("--timeout"), QStringLiteral("200")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The error names the owner, group and mode of the device, and says who may open it.
    EXPECT_EQ(p.exitCode(), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("permission denied on %1 (owner root, group ").arg(slave))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("mode 0600): only root may open it"))) << err.toStdString();
}

} // namespace
