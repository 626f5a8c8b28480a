// SPDX-License-Identifier: Apache-2.0
// Real pseudo-terminals and other processes: slower than the rest,
// labelled "slow". (What a silent or a vanished port costs in CPU,
// bench_quiet prints.)

#include "core/comm/comm_device.h"

#include "core/base/exceptions.h"
#include "core/local/ports.h"
#include "sim/simulated_module.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace radioset;
using radioset::test::NotifierActivity;
using radioset::test::WaitFor;

namespace {

constexpr int Port = 42;

class PtyPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        slave_ = module_.attachPty(folder_.path(), Port);
        device_.SetPortNo(Port);
    }
    void TearDown() override
    {
        device_.SetActive(false);
        module_.detach();
    }

    QTemporaryDir folder_;
    SimulatedModule module_;
    QString slave_;
    TZelCommDevice device_{PortEnvironment(folder_.path())};
};

// The port's notifier fires for bytes and for nothing else: across a
// package, the read that brings it and the idle gap that ends it, a
// handful of activations in all, where a port that spun would
// fire on every turn of the loop through the gap.
TEST_F(PtyPort, AnOpenPortWakesOnlyForWhatArrives)
{
    int packages = 0;
    QObject::connect(&device_, &TZelCommDevice::OnPackage, [&](int type) {
        if (type == TZelCommDevice::NotifyPackage)
            ++packages;
    });
    device_.SetActive(true);
    const NotifierActivity activity;
    module_.sendRaw("ping");
    ASSERT_TRUE(WaitFor([&] { return packages == 1; }));
    EXPECT_LE(activity.count(), 4);
}

TEST_F(PtyPort, APortThatVanishesIsClosedOnceWithoutSpinning)
{
    int lost = 0;
    int packages = 0;
    QObject::connect(&device_, &TZelCommDevice::PortLost, [&] { ++lost; });
    QObject::connect(&device_, &TZelCommDevice::OnPackage, [&](int) { ++packages; });
    device_.SetActive(true);

    module_.detach(); // the pty master closes under the open port
    ASSERT_TRUE(WaitFor([&] { return lost == 1; }));
    EXPECT_FALSE(device_.Active());

    // A port that kept failing would fire its notifier, and report the
    // loss again, on every turn of the loop.
    {
        const NotifierActivity activity;
        radioset::test::TurnEventLoop(5);
        EXPECT_EQ(activity.count(), 0) << "the lost port must not spin";
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(packages, 0);
    std::uint8_t buffer[8];
    EXPECT_EQ(device_.ReadPackage(buffer, 8), 0);
    EXPECT_EQ(device_.WritePackage(buffer, 8), 0);
    EXPECT_THROW(device_.SetActive(true), ECommError);
}

TEST_F(PtyPort, APortHeldByAnotherProgramCannotBeOpened)
{
    QProcess holder;
    holder.start(QStringLiteral(PORT_HOLDER), {slave_});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), "ready");

    try {
        device_.SetActive(true);
        ADD_FAILURE() << "opened a port held by another program";
    } catch (const ECommError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open COM port"));
        // The cause names the holder (its name as the kernel keeps it, cut
        // to 15 characters) and its process.
        EXPECT_EQ(e.cause(), QStringLiteral("the port is in use by another program: serial_port_hol (process %1)")
                                 .arg(holder.processId()));
    }
    EXPECT_FALSE(device_.Active());

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_NO_THROW(device_.SetActive(true));
}

} // namespace
