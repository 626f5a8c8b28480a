// SPDX-License-Identifier: Apache-2.0
// radioset-sim --rfc2217 checked by a client that is not ours: pyserial's
// RFC 2217 implementation (Debian's python3-serial).

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include <csignal>

namespace {

// Passes only if the pyserial script exits with 0 and prints "ok " exactly seven times.
TEST(RadiosetSimOverRfc2217, PyserialTalksToTheModuleAtItsSettingsOnly)
{
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/bin/python3"))) << "python3 is not installed";
    QProcess sim;
    // With port 0, the client learns the port only from the address the simulator prints.
    sim.start(QStringLiteral(RADIOSET_SIM), {QStringLiteral("--rfc2217"), QStringLiteral("0"), QStringLiteral("--baud"),
                                             QStringLiteral("19200"), QStringLiteral("--parity"), QStringLiteral("even")});
    ASSERT_TRUE(sim.waitForReadyRead(5000)) << sim.readAllStandardError().toStdString();
    const QString address = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(address.startsWith(QStringLiteral("rfc2217://127.0.0.1:"))) << address.toStdString();

    QProcess client;
    // Merged channels, so the script's stderr appears in the failure output.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PYSERIAL_CHECK), address});
    // Bounded at 30 s. A client still running is killed so that the test cannot hang.
    const bool finished = client.waitForFinished(30000);
    if (!finished)
        client.kill();
    const QString output = QString::fromLocal8Bit(client.readAll());
    EXPECT_TRUE(finished);
    EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count(QStringLiteral("ok ")), 7) << output.toStdString();

    ::kill(static_cast<pid_t>(sim.processId()), SIGTERM);
    // The simulator must still stop with code 0 after serving the client.
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitCode(), 0);
}

} // namespace
