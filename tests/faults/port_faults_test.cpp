// SPDX-License-Identifier: Apache-2.0
// The serial side under faults: the port vanishing under an open window,
// replies cut and glued at the package gap, bursts beyond a package, a
// flood of packages while a box is open, and line errors in a detection
// sweep. Everything runs through the real window, serial component and
// simulated module.

#include "support/serial_test_support.h"
#include "support/window_fixture.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include <memory>
#include <string>

namespace radioset {
namespace {

using test::Wire;
using test::bytes;
using test::WindowFixture;

const QByteArray ChannelFiveReply = bytes({0x55, 0xAA, 0x03, 0x24, 0x05, 0x00, 0x2C});
const QByteArray Acknowledgement = bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22});

std::string WireName(const ::testing::TestParamInfo<Wire>& param)
{
    return param.param == Wire::Pty ? "Pty" : "VirtualLine";
}

std::array<std::uint8_t, 4> Packed(std::uint32_t tensOfHz) { return SimulatedModule::PackedFrequency(tensOfHz); }

// --- the port vanishes -----------------------------------------------------

class PortVanishes : public ::testing::TestWithParam<Wire> {
protected:
    PortVanishes() : fx(std::make_unique<WindowFixture>(GetParam()))
    {
        QObject::connect(fx->f().ZelCommDevice1, &TZelCommDevice::PortLost, &fx->f(), [this] { ++losses; });
    }

    // The adapter is pulled (or the program at the other end of the pty
    // quits): the device is gone, not just closed.
    void pull()
    {
        if (GetParam() == Wire::Pty) {
            fx->module.detach();
        } else {
            fx->line->cut();
            fx->line->unpublish();
        }
    }
    void plugBackIn()
    {
        if (GetParam() == Wire::Pty)
            fx->module.attachPty(fx->links.path(), WindowFixture::Port);
        else
            fx->line->publish(fx->links.path(), WindowFixture::Port);
    }

    // After the loss: closed, said so once, quiet; an open fails while the
    // port is away and works again once it is back.
    void expectClosedQuietAndReopenable()
    {
        TForm1& w = fx->f();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Button1->text() == QStringLiteral("Open"); }, test::PatienceMs));
        EXPECT_FALSE(w.ZelCommDevice1->Active());
        // A port that kept failing after its device went would fire its
        // notifier, and report the loss again, on every turn of the loop.
        // (Its CPU share, bench_quiet prints.)
        {
            const test::NotifierActivity activity;
            test::TurnEventLoop(5);
            EXPECT_EQ(activity.count(), 0) << "the lost port must not spin";
        }
        EXPECT_EQ(losses, 1);
        EXPECT_TRUE(fx->boxes.texts().isEmpty()) << fx->boxes.texts().join(" | ").toStdString();

        w.Button1->click();
        EXPECT_FALSE(w.ZelCommDevice1->Active());
        EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
        ASSERT_EQ(fx->boxes.texts().size(), 1);
        EXPECT_TRUE(fx->boxes.texts().front().startsWith(QStringLiteral("错误类型: ")));
        fx->boxes.clear();

        plugBackIn();
        fx->openPort();
        EXPECT_EQ(w.Button1->text(), QStringLiteral("Closed"));
        EXPECT_EQ(losses, 1);
    }

    std::unique_ptr<WindowFixture> fx;
    int losses = 0;
};

TEST_P(PortVanishes, WhileIdle)
{
    fx->openPort();
    pull();
    expectClosedQuietAndReopenable();
    // The link works as before.
    fx->module.clearReceived();
    fx->f().Button5->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fx->f().ComboBox7->currentIndex() == 3; }, test::PatienceMs));
}

TEST_P(PortVanishes, InTheMiddleOfASixteenChannelRead)
{
    TForm1& w = fx->f();
    for (std::size_t i = 0; i < 16; ++i)
        fx->module.frequencies()[i] = {Packed(43300000u + 100u * static_cast<std::uint32_t>(i)), Packed(43400000)};
    fx->module.setReplyDelay(60);
    int replies = 0;
    QObject::connect(&fx->module, &SimulatedModule::replied, &fx->module, [&] { ++replies; });
    fx->openPort();
    w.Button13->click();
    ASSERT_TRUE(fx->waitForFrames(4));
    pull();
    // Replies still on their way when the port went are lost with it: the
    // module sends them into the void before the port is back, the answer
    // to a request that was already on the line included.
    test::TurnEventLoop();
    const qsizetype heard = fx->module.receivedFrames().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies == heard; }, test::PatienceMs)) << replies << " of " << heard;
    expectClosedQuietAndReopenable();
    EXPECT_GT(w.NextReadChannel, 1);
    EXPECT_LT(w.NextReadChannel, 17) << "the read waits where the port went";
    EXPECT_EQ(w.FindEdit(QStringLiteral("TxEdit16"))->text(), QString());

    // Read again from the start: all sixteen arrive.
    w.Button13->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.NextReadChannel == 17; }, test::PatienceMs));
    EXPECT_EQ(w.FindEdit(QStringLiteral("TxEdit1"))->text(), QStringLiteral("433.00000"));
    EXPECT_EQ(w.FindEdit(QStringLiteral("TxEdit16"))->text(), QStringLiteral("433.01500"));
    EXPECT_EQ(w.FindEdit(QStringLiteral("RxEdit16"))->text(), QStringLiteral("434.00000"));
    EXPECT_TRUE(fx->boxes.texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Wires, PortVanishes, ::testing::Values(Wire::VirtualLine, Wire::Pty),
                         WireName);

// --- packages cut at the idle gap -------------------------------------------

class Packaging : public ::testing::TestWithParam<Wire> {
protected:
    Packaging() : fx(std::make_unique<WindowFixture>(GetParam())) {}

    std::unique_ptr<WindowFixture> fx;
};

// The gaps are far from the 50 ms interval either way: none at all (the
// halves written one right after the other), or one that lasts until the
// first half has been handled as a package of its own.
TEST_P(Packaging, NoGapJoinsAFrameAndAGapThatEndsAPackageBreaksIt)
{
    TForm1& w = fx->f();
    fx->openPort();
    ASSERT_EQ(w.ZelCommDevice1->PackageInterval(), 50);
    const QByteArray first = ChannelFiveReply.left(3);
    const QByteArray second = ChannelFiveReply.mid(3);

    fx->module.sendRaw(first);
    fx->module.sendRaw(second);
    ASSERT_TRUE(fx->waitForPackages(1));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("5")) << "one package, routed";

    w.Edit1->clear();
    fx->module.sendRaw(first);
    ASSERT_TRUE(fx->waitForPackages(2));
    fx->module.sendRaw(second);
    ASSERT_TRUE(fx->waitForPackages(3));
    EXPECT_EQ(w.Edit1->text(), QString()) << "two packages, neither a frame";
    EXPECT_TRUE(fx->boxes.texts().isEmpty());
}

TEST_P(Packaging, BurstBeyondAPackageIsDroppedWithWhatFollowsItWithoutAGap)
{
    TForm1& w = fx->f();
    fx->openPort();
    // A pty passes 5000 bytes in more than one read; a long interval keeps
    // a slow turn of the loop between the reads from ending the package.
    w.ZelCommDevice1->SetPackageInterval(1000);
    // 5000 bytes and a valid frame, all without a gap: one package that the
    // component cuts at 4096 bytes, the frame among the bytes it drops.
    fx->module.sendRaw(QByteArray(5000, '\x33') + ChannelFiveReply);
    ASSERT_TRUE(fx->waitForPackages(1));
    EXPECT_EQ(w.Edit1->text(), QString());
    EXPECT_EQ(w.ZelCommDevice1->PackagesWaiting(), 0);
    // The next reply after a gap is a package of its own.
    fx->module.sendRaw(ChannelFiveReply);
    ASSERT_TRUE(fx->waitForPackages(2));
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("5"));
    EXPECT_TRUE(fx->boxes.texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Wires, Packaging, ::testing::Values(Wire::VirtualLine, Wire::Pty),
                         WireName);

// --- a box open while packages keep coming ----------------------------------

class BoxOpen : public ::testing::Test, public WindowFixture {};

TEST_F(BoxOpen, PackagesAndClicksAreHandledWhileABoxIsOpen)
{
    TForm1& w = f();
    openPort();
    int packages = 0;
    QObject::connect(w.ZelCommDevice1, &TZelCommDevice::OnPackage, &w, [&](int type) {
        if (type == TZelCommDevice::NotifyPackage)
            ++packages;
    });
    // The signal-strength stream, one sample each 150 ms, three package
    // gaps apart: as a rule each sample is a package of its own.
    module.setRssiInterval(150);
    w.Button17->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return module.rxTestRunning(); }, test::PatienceMs));

    // The box runs its own loop, like a modal box left open, until five
    // packages and a click have been handled in it (or a bound runs out).
    const QByteArray readAirRate = QByteArray::fromHex("55aa0323000026");
    int packagesDuringBox = 0;
    bool clickHandledDuringBox = false;
    const MessageSink previous = std::exchange(w.Prompts.messages, [&](const QString&, const QString&) {
        const int before = packages;
        QTimer::singleShot(0, &w, [&] { w.Button5->click(); }); // read the air rate meanwhile
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (packages - before >= 5 && module.receivedFrames().contains(readAirRate))
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(test::PatienceMs, &loop, &QEventLoop::quit);
        loop.exec();
        packagesDuringBox = packages - before;
        // (Its reply may share a package with a sample and be dropped; the
        // click itself must have gone through.)
        clickHandledDuringBox = module.receivedFrames().contains(readAirRate);
    });
    w.N8->trigger(); // About: a box
    w.Prompts.messages = previous;

    EXPECT_GE(packagesDuringBox, 5) << packagesDuringBox;
    EXPECT_TRUE(clickHandledDuringBox);
    EXPECT_TRUE(w.Memo1->toPlainText().contains(QStringLiteral("RSSI:")));
    // Nothing piles up: every package is taken as it comes (one may be on
    // its way at any instant while samples stream).
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ZelCommDevice1->PackagesWaiting() == 0; }, test::PatienceMs));
    w.Button18->click(); // stop the test
    EXPECT_TRUE(QTest::qWaitFor([&] { return !module.rxTestRunning(); }, test::PatienceMs));
}

// --- line errors during the detection sweep ---------------------------------

class DetectionUnderLineErrors : public ::testing::Test, public WindowFixture {};

TEST_F(DetectionUnderLineErrors, ErrorsAtWrongSettingsHoldReceptionThenTheSweepFindsTheModule)
{
    TForm1& w = f();
    module.setLineSettings(9600, ptEvenParity);
    openPort(); // 9600, no parity: the sweep starts at index 9
    // The window's state right after it has handled each line error.
    bool held = false;
    QObject::connect(w.ZelCommDevice1, &TZelCommDevice::OnPackage, &w, [&](int type) {
        if ((type & TZelCommDevice::NotifyLineError) != 0)
            held = held || w.ReceiveHold;
    });

    // Each tick waits for the module to have taken in the attempt before it
    // and for the hold to be over, as on a machine that keeps up: 300 ms
    // after the last event, well inside a 500 ms tick.
    test::SweepGate gate(w, module, packagesHandled);
    gate.alsoWaitFor = [&] { return !w.ReceiveHold; };
    w.Button2->click();
    gate.clicked();
    // Something talks at the module's settings as the sweep starts: at ours
    // it arrives garbled, with a line error.
    module.sendRaw(bytes({0x01, 0x02, 0x03}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.RadioDetected == 1; }, test::PatienceMs));
    EXPECT_TRUE(held) << "the garbled noise raised a line error and held reception";
    EXPECT_EQ(w.Memo1->toPlainText(), QStringList({QStringLiteral("9600  None Detect Radio"),
                                                   QStringLiteral("9600  Odd Detect Radio"),
                                                   QStringLiteral("9600  Even Detect Radio"),
                                                   QStringLiteral("Connect ok")})
                                          .join(u'\n'));
    EXPECT_EQ(w.ComboBox6->currentIndex(), 3);
    EXPECT_EQ(w.ComboBox8->currentIndex(), 2);
    EXPECT_TRUE(w.ZelCommDevice1->Active());
    EXPECT_TRUE(boxes.texts().isEmpty()) << "line errors are never shown to the operator";
}

} // namespace
} // namespace radioset
