// SPDX-License-Identifier: Apache-2.0
#include "support/serial_test_support.h"
#include "support/window_fixture.h"
#include "window/form/dispatch.h"
#include "window/form/transmit.h"

#include <QLineEdit>
#include <QTimer>

namespace radioset {
namespace {

using test::Wire;
using test::pick;
using test::bytes;
using test::WindowFixture;

// Fixture whose port starts closed; tests open it by clicking or through openPort.
class SerialLink : public ::testing::Test, public WindowFixture {};

TEST_F(SerialLink, OpenAndCloseFollowTheButton)
{
    TForm1& w = f();
    // The caption reads Closed while the port is open and Open while it is closed.
    w.Button1->click();
    EXPECT_TRUE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Closed"));
    w.Button1->click();
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(SerialLink, LineSettingChangeReopensWithItsPackageGap)
{
    TForm1& w = f();
    // Picking a line setting opens a closed port with it. At 1200 baud the package interval is 100
    // ms, and line->host() shows what the other end of the wire was set to.
    pick(w.ComboBox2, 0); // 1200, port was closed
    ASSERT_TRUE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.ZelCommDevice1->Baud(), br1200);
    EXPECT_EQ(w.ZelCommDevice1->PackageInterval(), 100);
    EXPECT_EQ(line->host().settings().baud, 1200);

    pick(w.ComboBox4, 2);
    pick(w.ComboBox5, 1);
    pick(w.ComboBox3, 0);
    // The four picks together give 9600 baud, 7 data bits, even parity and two stop bits; at 9600
    // the package interval drops to 50 ms.
    pick(w.ComboBox2, 3);
    ASSERT_TRUE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.ZelCommDevice1->PackageInterval(), 50);
    const LineSettings expected{9600, 7, ptEvenParity, sbTwoStopBit};
    EXPECT_EQ(line->host().settings(), expected);
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Closed"));
}

TEST_F(SerialLink, TypedTextThatBeginsNoItemKeepsTheSetting)
{
    TForm1& w = f();
    pick(w.ComboBox2, 1); // 2400
    // The typed "x" matches no item, so the index becomes -1 and the port reopens with the last
    // baud, 2400.
    QTest::keyClicks(w.ComboBox2->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(w.ComboBox2->currentIndex(), -1);
    EXPECT_TRUE(w.ZelCommDevice1->Active()); // closed and reopened all the same
    EXPECT_EQ(w.ZelCommDevice1->Baud(), br2400);
}

TEST_F(SerialLink, NewPortClosesAndStaysClosed)
{
    TForm1& w = f();
    openPort();
    w.ComboBox1->addItem(QStringLiteral("COM9"));
    // Changing the port closes the link and, unlike a line setting, does not reopen it; the number
    // 9 comes from the item text COM9.
    pick(w.ComboBox1, 1);
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    EXPECT_EQ(w.ZelCommDevice1->PortNo(), 9);
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));

    // A typed name that begins no port leaves port number 0: the open fails.
    w.ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(w.ComboBox1->lineEdit(), QStringLiteral("x"));
    EXPECT_EQ(w.ZelCommDevice1->PortNo(), 0);
    // With port number 0 the open fails and is reported through the open-failure box.
    w.Button1->click();
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts().front(), QStringLiteral("错误类型: Cannot open COM port"));
    EXPECT_EQ(boxes.informativeTexts().front(), QStringLiteral("no port is chosen"));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
}

TEST_F(SerialLink, RefusedSettingsLeaveThePortClosedWithTheReason)
{
    TForm1& w = f();
    openPort();
    pick(w.ComboBox3, 2); // 9 data bits: no such thing on Linux
    // The refused setting closes the port and names the reason in the box's informative text.
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_EQ(boxes.texts().front(), QStringLiteral("错误类型: Cannot set COM port parameters"));
    EXPECT_EQ(boxes.informativeTexts().front(), QStringLiteral("9 data bits are not supported"));
    EXPECT_EQ(w.Button1->text(), QStringLiteral("Open"));
    EXPECT_EQ(w.ZelCommDevice1->ByteSize(), 9); // kept for the next attempt
}

TEST_F(SerialLink, VanishedPortClosesOnceAndTheCaptionTellsTheTruth)
{
    TForm1& w = f();
    openPort();
    // cut() takes the port away under an open link. The window must notice by itself, set the
    // caption back and show no box.
    line->cut();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Button1->text() == QStringLiteral("Open"); }, test::PatienceMs));
    EXPECT_FALSE(w.ZelCommDevice1->Active());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(SerialLink, LanguageSwitchKeepsThePortStateOnTheButton)
{
    TForm1& w = f();
    openPort();
    // N3 switches the language. The caption comes out in that language and still reflects the open
    // port, and the click after it closes the port under the translated caption.
    w.N3->trigger();
    EXPECT_EQ(w.Button1->text(), QStringLiteral("關閉"));
    w.Button1->click();
    EXPECT_EQ(w.Button1->text(), QStringLiteral("打開"));
}

class Transmit : public ::testing::Test, public WindowFixture {};

TEST_F(Transmit, ClosedPortShowsOneMessageAndSendsNothing)
{
    TForm1& w = f();
    w.StatusBar1->SetPanelText(2, QStringLiteral("before"));
    // A send on a closed port shows one box and leaves the panel as it was. After N2 switches the
    // language, the box text follows it.
    SendRequest(w, 0x23, {0x00});
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("COM Err")});
    EXPECT_EQ(w.StatusBar1->PanelText(2), QStringLiteral("before"));
    w.N2->trigger();
    SendRequest(w, 0x23, {0x00});
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("请打开串口"));
    // Nothing was kept for later either: once the port is open, a marker
    // is the first thing the module hears.
    openPort();
    ASSERT_TRUE(fence());
    EXPECT_TRUE(module.receivedFrames().isEmpty());
    // The frame stays built in the buffer.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(w.TxBuffer.data()), 7), bytes({0x55, 0xAA, 0x03, 0x23, 0x00, 0x00, 0x26}));
}

TEST_F(Transmit, FramesGoOutByteExactAndTheBufferIsNeverCleared)
{
    TForm1& w = f();
    openPort();
    w.StatusBar1->SetPanelText(2, QStringLiteral("old"));
    SendRequest(w, 0x27, {0x00, 0x00});
    // Sending clears panel 2 to a single space.
    EXPECT_EQ(w.StatusBar1->PanelText(2), QStringLiteral(" "));
    SendRequest(w, 0x07, {0xFF, 0x00, 0x00, 0x00}); // the sum carries into the high byte
    SendRequest(w, 0x24, {0x00});
    ASSERT_TRUE(waitForFrames(3));
    EXPECT_EQ(module.receivedFrames().at(0), bytes({0x55, 0xAA, 0x04, 0x27, 0x00, 0x00, 0x00, 0x2B}));
    // 0x06 + 0x07 + 0xFF = 0x10C, so the checksum's high byte is 01.
    EXPECT_EQ(module.receivedFrames().at(1), bytes({0x55, 0xAA, 0x06, 0x07, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x0C}));
    EXPECT_EQ(module.receivedFrames().at(2), bytes({0x55, 0xAA, 0x03, 0x24, 0x00, 0x00, 0x27}));
    // Positions past the 7-byte frame keep what the 10-byte one left.
    EXPECT_EQ(w.TxBuffer[7], 0x00);
    EXPECT_EQ(w.TxBuffer[8], 0x01);
    EXPECT_EQ(w.TxBuffer[9], 0x0C);
}

TEST(TransmitOverPty, FramesReachTheModuleOverARealPseudoTerminal)
{
    // Wire::Pty runs the link over a real pseudo-terminal; on failure the message names the
    // mismatched chunks and the slave path.
    WindowFixture fixture(Wire::Pty);
    fixture.openPort();
    SendRequest(fixture.f(), 0x53, {0x00});
    ASSERT_TRUE(fixture.waitForFrames(1)) << fixture.module.mismatchedChunks() << " " << fixture.module.slavePath().toStdString();
    EXPECT_EQ(fixture.module.receivedFrames().front(), bytes({0x55, 0xAA, 0x03, 0x53, 0x00, 0x00, 0x56}));
    // The module's acknowledgement travels back through the same layer, in
    // a package of its own: once the power reply has come as one.
    ASSERT_TRUE(fixture.waitForPackages(1));
    fixture.module.sendRaw(bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.f().StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); }, test::PatienceMs));

    // An open, silent port wakes nobody: no descriptor fires while the
    // receive guard, restarted by the last package, runs out 300 ms later.
    // (What it costs in CPU, bench_quiet prints.)
    const test::NotifierActivity activity;
    const int packages = fixture.packagesHandled;
    // Timer2 is the receive guard. Until it stops, no notifier may fire and no new package may be
    // handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.f().Timer2->isActive(); }, test::PatienceMs));
    EXPECT_EQ(activity.count(), 0);
    EXPECT_EQ(fixture.packagesHandled, packages);
}

// Hands a package straight to DispatchResponse with no port involved, so each case sees exactly
// these bytes.
class Dispatch : public ::testing::Test, public WindowFixture {
protected:
    void dispatch(const QByteArray& package)
    {
        DispatchResponse(f(), reinterpret_cast<const std::uint8_t*>(package.constData()), static_cast<int>(package.size()));
    }
};

TEST_F(Dispatch, OnlyExactlyOneValidFrameIsRouted)
{
    // 0x02 + 0x20 = 0x22 makes the acknowledgement valid. Each other case breaks one thing. The
    // unknown code 0x99 carries a valid sum, 0x03 + 0x99 + 0x00 = 0x9C, so only the missing route
    // keeps it from being handled.
    const struct {
        const char* what;
        QByteArray package;
        bool acknowledged;
    } cases[] = {
        {"acknowledgement", bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}), true},
        {"wrong checksum", bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x23}), false},
        {"checksum bytes swapped", bytes({0x55, 0xAA, 0x02, 0x20, 0x22, 0x00}), false},
        {"trailing byte", bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22, 0x00}), false},
        {"two frames", bytes({0x55, 0xAA, 0x03, 0x24, 0x05, 0x00, 0x2C, 0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}), false},
        {"wrong head", bytes({0x55, 0xAB, 0x02, 0x20, 0x00, 0x22}), false},
        {"one byte", bytes({0x55}), false},
        {"minimal frame, no route", bytes({0x55, 0xAA, 0x00, 0x00}), false},
        {"5-byte frame, no route", bytes({0x55, 0xAA, 0x01, 0x00, 0x01}), false},
        {"unknown code", QByteArray::fromHex("55aa03990000 9c"), false},
    };
    for (const auto& c : cases) {
        // The panel is reset before each case so an earlier acknowledgement cannot make a later
        // case look routed.
        f().StatusBar1->SetPanelText(2, QStringLiteral(" "));
        dispatch(c.package);
        EXPECT_EQ(f().StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"), c.acknowledged) << c.what;
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(Dispatch, SignalStrengthDumpShowsEveryByteValidOrNot)
{
    f().RssiDumpOn = true;
    // The dump prints each byte as a decimal line whether or not the bytes form a frame; 0xBB
    // prints as 187.
    dispatch(bytes({0x01, 0x02, 0xBB}));
    EXPECT_EQ(f().Memo1->toPlainText(), QStringLiteral("RSSI:1\nRSSI:2\nRSSI:187"));
    dispatch(bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
    EXPECT_EQ(f().StatusBar1->PanelText(2), QStringLiteral("Cmd succeed")); // dumped and routed
    // The acknowledgement's last two bytes, 0x00 and 0x22, appear as RSSI:0 and RSSI:34.
    EXPECT_TRUE(f().Memo1->toPlainText().endsWith(QStringLiteral("RSSI:0\nRSSI:34")));
}

TEST_F(Dispatch, LineErrorHoldsReceptionUntilThreeHundredQuietMilliseconds)
{
    TForm1& w = f();
    openPort();
    const QByteArray ack = bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22});

    // Raising the line-error notification directly sets the hold and starts Timer2 at 300 ms.
    w.ZelCommDevice1Package(w.ZelCommDevice1, TZelCommDevice::NotifyLineError);
    EXPECT_TRUE(w.ReceiveHold);
    EXPECT_EQ(w.Timer2->interval(), 300);
    // The acknowledgement's package event comes within a hold: one package
    // gap after the error above, and right after another.
    test::LineErrorAhead errorAhead(w);
    errorAhead.arm();
    module.sendRaw(ack);
    // This package arrives inside the hold, so it is dropped and the hold is put off again.
    ASSERT_TRUE(waitForPackages(1));
    EXPECT_NE(w.StatusBar1->PanelText(2), QStringLiteral("Cmd succeed"));
    EXPECT_TRUE(w.ReceiveHold) << "the package event put the end of the hold off";

    // After 300 quiet milliseconds the hold ends and the timer stops; the same acknowledgement is
    // then routed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ReceiveHold; }, test::PatienceMs));
    EXPECT_FALSE(w.Timer2->isActive());
    module.sendRaw(ack);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); }, test::PatienceMs));
}

TEST_F(Dispatch, SettingsThatDisagreeRaiseALineErrorAndTheHold)
{
    TForm1& w = f();
    // The module uses even parity while the window uses none, so the bytes arrive with line errors
    // and the acknowledgement is held back instead of routed.
    module.setLineSettings(9600, ptEvenParity);
    openPort(); // we are at no parity
    module.sendRaw(bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ReceiveHold; }, test::PatienceMs));
    EXPECT_NE(w.StatusBar1->PanelText(2), QStringLiteral("Cmd succeed"));
}

// Replies that do not arrive as exactly one frame in one package change nothing.
TEST_F(Dispatch, BrokenRepliesFromTheModuleAreDropped)
{
    TForm1& w = f();
    openPort();
    const struct {
        SimulatedModule::Fault fault;
        bool shown;
    } cases[] = {
        {SimulatedModule::Fault::WrongChecksum, false},
        {SimulatedModule::Fault::Garbage, false},
        {SimulatedModule::Fault::Split, false},
        {SimulatedModule::Fault::Merged, false},
        {SimulatedModule::Fault::None, true},
    };
    for (const auto& c : cases) {
        module.setFault(c.fault);
        // A split reply comes as two packages, any other as one.
        const int packages = packagesHandled + (c.fault == SimulatedModule::Fault::Split ? 2 : 1);
        // Button5 clears ComboBox7 to index -1; only a valid reply selects index 3, 9600bps.
        w.Button5->click(); // read the air rate: clears the list, the reply selects 9600bps
        ASSERT_TRUE(waitForPackages(packages)) << static_cast<int>(c.fault);
        EXPECT_EQ(w.ComboBox7->currentIndex(), c.shown ? 3 : -1) << static_cast<int>(c.fault);
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(Dispatch, OversizedPackageIsIgnoredAndTheNextOneHandled)
{
    TForm1& w = f();
    openPort();
    // One package of 1200 bytes, all 0x55.
    module.sendRaw(QByteArray(1200, '\x55'));
    ASSERT_TRUE(waitForPackages(1));
    module.sendRaw(bytes({0x55, 0xAA, 0x02, 0x20, 0x00, 0x22}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); }, test::PatienceMs));
}

TEST_F(Dispatch, NotificationWithoutAPackageOnlyRestartsTheGuard)
{
    TForm1& w = f();
    openPort();
    w.StatusBar1->SetPanelText(2, QStringLiteral("as it was"));
    // A TxEmpty notification restarts Timer2 at 300 ms without touching the hold or the panel.
    w.ZelCommDevice1Package(w.ZelCommDevice1, TZelCommDevice::NotifyTxEmpty);
    EXPECT_TRUE(w.Timer2->isActive());
    EXPECT_EQ(w.Timer2->interval(), 300);
    EXPECT_FALSE(w.ReceiveHold);
    EXPECT_EQ(w.StatusBar1->PanelText(2), QStringLiteral("as it was"));
}

TEST_F(Dispatch, LongSignalStrengthDumpKeepsTheNewestSamples)
{
    TForm1& w = f();
    w.RssiDumpOn = true;
    // 1500 samples cycling through 0–199. Memo1 stays at or under 5000 characters and ends with
    // the last two samples, 1498 % 200 = 98 and 1499 % 200 = 99.
    for (int i = 0; i < 1500; ++i) {
        const std::uint8_t sample = static_cast<std::uint8_t>(i % 200);
        DispatchResponse(w, &sample, 1);
    }
    EXPECT_LE(w.Memo1->Length(), 5000);
    EXPECT_TRUE(w.Memo1->toPlainText().endsWith(QStringLiteral("RSSI:98\nRSSI:99")));
}

} // namespace
} // namespace radioset
