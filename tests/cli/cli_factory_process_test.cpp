// SPDX-License-Identifier: Apache-2.0
// The real radioset-cli against the real radioset-sim for what only a
// process shows: a stop signal in the middle of a test, which the program
// answers by stopping the module's test before it ends.

#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using radioset::test::WaitFor;

namespace {

class CliFactoryProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_.start(QStringLiteral(RADIOSET_SIM), {QStringLiteral("--port"), QStringLiteral("44"),
                                                  QStringLiteral("--link-folder"), folder_.path(),
                                                  QStringLiteral("--verbose"), QStringLiteral("--rssi-interval"),
                                                  QStringLiteral("1")});
        ASSERT_TRUE(sim_.waitForReadyRead(30000)) << sim_.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        sim_.terminate();
        sim_.waitForFinished(30000);
    }

    // What the simulated module heard and answered, so far.
    const QString& simOut()
    {
        simOut_ += QString::fromUtf8(sim_.readAllStandardOutput());
        return simOut_;
    }

    void startCli(QStringList args)
    {
        args << QStringLiteral("--port") << QStringLiteral("COM44") << QStringLiteral("--link-folder") << folder_.path();
        cli_.start(QStringLiteral(RADIOSET_CLI), args);
        ASSERT_TRUE(cli_.waitForStarted());
    }

    QTemporaryDir folder_;
    QProcess sim_;
    QString simOut_;
    QProcess cli_;
};

TEST_F(CliFactoryProcessTest, AStopSignalStopsTheTestBeforeTheProgramEnds)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        simOut_.clear();
        startCli({QStringLiteral("test"), QStringLiteral("carrier"), QStringLiteral("--seconds"), QStringLiteral("60")});
        ASSERT_TRUE(WaitFor([&] { return simOut().contains(QLatin1String("<- 55 AA 03 67 00 00 6A\n-> 55 AA 02 20 00 22\n")); }))
            << simOut().toStdString();
        ::kill(static_cast<pid_t>(cli_.processId()), sig);
        ASSERT_TRUE(cli_.waitForFinished(10000));
        EXPECT_EQ(cli_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli_.exitCode(), 0) << cli_.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(cli_.readAllStandardOutput()).startsWith(QLatin1String("carrier test stopped after ")));
        EXPECT_TRUE(WaitFor([&] { return simOut().endsWith(QLatin1String("<- 55 AA 03 68 00 00 6B\n-> 55 AA 02 20 00 22\n")); }))
            << simOut().toStdString();
    }
}

TEST_F(CliFactoryProcessTest, CtrlCEndsAnRssiRunWithItsSummaryAndTheStop)
{
    startCli({QStringLiteral("rssi")});
    // Off a terminal, the meter comes as a line once readings have come.
    QString progress;
    ASSERT_TRUE(WaitFor([&] {
        progress += QString::fromUtf8(cli_.readAllStandardError());
        return progress.contains(QLatin1String("RSSI "));
    })) << progress.toStdString();
    ::kill(static_cast<pid_t>(cli_.processId()), SIGINT);
    ASSERT_TRUE(cli_.waitForFinished(10000));
    EXPECT_EQ(cli_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli_.exitCode(), 0) << cli_.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return simOut().endsWith(QLatin1String("<- 55 AA 03 68 00 00 6B\n-> 55 AA 02 20 00 22\n")); }))
        << simOut().toStdString();
    // Every byte the module sent before its stop was read, and none else.
    QString simErr;
    ASSERT_TRUE(WaitFor([&] {
        simErr += QString::fromUtf8(sim_.readAllStandardError());
        return simErr.contains(QLatin1Char('\n'));
    }));
    const QString sent = simErr.section(QLatin1String("after "), 1).section(u' ', 0, 0);
    EXPECT_TRUE(QString::fromUtf8(cli_.readAllStandardOutput()).startsWith(QStringLiteral("count %1, ").arg(sent)))
        << simErr.toStdString();
}

} // namespace
