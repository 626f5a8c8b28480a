// SPDX-License-Identifier: Apache-2.0
#include "core/plan/codec.h"
#include "support/window_fixture.h"
#include "window/form/transfer.h"
#include "window/form/transmit.h"

#include <QLineEdit>

namespace radioset {
namespace {

using test::WindowFixture;
using Ack = SimulatedModule::FrequencyAck;

using test::bytes;

// Builds the read request for one channel with a zero second payload byte. For channel 1 the test
// below expects 55 AA 04 59 01 00 00 5E. The trailing 00 5E is the sum 0x04 + 0x59 + 0x01 of the
// length, the command and the payload.
QByteArray ReadRequest(int channel)
{
    return MakeFrame(CmdReadFrequency, {static_cast<std::uint8_t>(channel), 0x00});
}

// Frequencies in units of 10 Hz, packed by the simulated module's own rule.
QByteArray SetRequest(int channel, std::uint32_t tx, std::uint32_t rx)
{
    // The module's packing turns tens of hertz into four bytes: 43392500, shown as 433.92500,
    // becomes 43 39 25 00, as the exact frame in the write test spells out.
    const auto t = SimulatedModule::PackedFrequency(tx);
    const auto r = SimulatedModule::PackedFrequency(rx);
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(channel), t[0], t[1], t[2], t[3], r[0], r[1], r[2], r[3]};
    return MakeFrame(CmdSetFrequency, payload);
}

// Same payload layout as a set request (channel, then transmit and receive frequency) but under
// the response code, so the window takes it as the module's answer to a read.
QByteArray Reply(int channel, std::uint32_t tx, std::uint32_t rx)
{
    const auto t = SimulatedModule::PackedFrequency(tx);
    const auto r = SimulatedModule::PackedFrequency(rx);
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(channel), t[0], t[1], t[2], t[3], r[0], r[1], r[2], r[3]};
    return MakeFrame(RspFrequency, payload);
}

// The text the window is expected to put in an edit for a packed frequency, made by the same
// formatting function the window uses.
QString Shown(const std::array<std::uint8_t, 4>& bytes)
{
    return FrequencyText(bytes);
}

// Fixture for the 32 channel rows. The edits TxEditN and RxEditN are looked up by name on every
// call. The rows split into halves 1–16 and 17–32, and each half has its own read and set button.
class FrequencyTransfer : public ::testing::Test, public WindowFixture {
protected:
    QLineEdit* tx(int k) { return f().FindEdit(QStringLiteral("TxEdit%1").arg(k)); }
    QLineEdit* rx(int k) { return f().FindEdit(QStringLiteral("RxEdit%1").arg(k)); }

    // Collects the transmit and receive texts of the sixteen rows from first on, 32 strings in row
    // order, so a whole half can be compared before and after.
    QStringList halfTexts(int first)
    {
        QStringList texts;
        for (int k = first; k < first + 16; ++k)
            texts << tx(k)->text() << rx(k)->text();
        return texts;
    }

    void fillHalf(int first, const QString& prefix)
    {
        for (int k = first; k < first + 16; ++k) {
            tx(k)->setText(prefix + QString::number(k));
            rx(k)->setText(prefix + QString::number(k));
        }
    }

    // Button13 and Button14 read and set channels 1–16; Button15 and Button16 do so for 17–32. Any
    // first other than 1 picks the second half.
    QPushButton* readButton(int first) { return first == 1 ? f().Button13 : f().Button15; }
    QPushButton* setButton(int first) { return first == 1 ? f().Button14 : f().Button16; }

    // Once this returns, every frame the window sent before it has reached
    // the module, so "nothing more was sent" can be checked without a clock.
    void fence()
    {
        // The fence's own read-power request lands in receivedFrames too, which is why the checks
        // below pick frames by command rather than by position.
        const qsizetype n = module.receivedFrames().size();
        SendRequest(f(), CmdReadPower, {0x00});
        ASSERT_TRUE(waitForFrames(static_cast<int>(n + 1)));
    }

    QList<QByteArray> framesOf(std::uint8_t command)
    {
        QList<QByteArray> out;
        for (const QByteArray& frame : module.receivedFrames()) {
            // Byte 3 is the command code after the 55 AA head and the length byte. Byte 4, which
            // channelsOf reads, is the first payload byte, the channel.
            if (static_cast<std::uint8_t>(frame[3]) == command)
                out << frame;
        }
        return out;
    }

    QList<int> channelsOf(std::uint8_t command)
    {
        QList<int> out;
        for (const QByteArray& frame : framesOf(command))
            out << static_cast<std::uint8_t>(frame[4]);
        return out;
    }

    QString panel2() { return f().StatusBar1->PanelText(2); }

    // Answers every read request the module has heard, one reply at a time
    // and each with a value of its own, until none is left; returns the
    // number of replies.
    int answerReadsByHand()
    {
        // answered walks the module's frame list across passes, so each read request is answered
        // exactly once, even when two are outstanding for the same channel.
        int answered = 0;
        int replies = 0;
        for (;;) {
            // Fencing first makes any request triggered by the previous reply already visible. The
            // loop ends when a fence turns up no unanswered read request.
            fence();
            const QList<QByteArray>& frames = module.receivedFrames();
            while (answered < frames.size() && static_cast<std::uint8_t>(frames[answered][3]) != CmdReadFrequency)
                ++answered;
            if (answered == frames.size())
                return replies;
            const int channel = static_cast<std::uint8_t>(frames[answered++][4]);
            if (channel < 1 || channel > 32) {
                ADD_FAILURE() << "read ran on to channel " << channel;
                return replies;
            }
            // replies counts up before use, so the first reply carries 20000010 and the third
            // 20000030. Every reply differs from the others and from the module's own plan.
            const std::uint32_t tens = 20000000u + static_cast<std::uint32_t>(++replies) * 10u;
            module.sendRaw(Reply(channel, tens, tens));
            const QString shown = FrequencyText(SimulatedModule::PackedFrequency(tens));
            // Waiting until the channel's edit shows the value makes sure the window has handled
            // this reply, and sent whatever request follows it, before the next fence counts
            // frames.
            if (!QTest::qWaitFor([&] { return tx(channel)->text() == shown; }, test::PatienceMs)) {
                ADD_FAILURE() << "reply for channel " << channel << " not shown";
                return replies;
            }
        }
    }
};

class HalfTransfer : public FrequencyTransfer, public ::testing::WithParamInterface<int> {};

// The own half starts with stale text to prove it is overwritten; the other half starts with text
// of its own to prove it is left untouched. The module answers every request itself from its plan.
TEST_P(HalfTransfer, ReadAsksSixteenChannelsInOrderAndFillsOnlyItsHalf)
{
    const int first = GetParam();
    const int other = first == 1 ? 17 : 1;
    fillHalf(first, QStringLiteral("stale"));
    fillHalf(other, QStringLiteral("mine"));
    const QStringList otherBefore = halfTexts(other);
    openPort();

    readButton(first)->click();
    // The counter reaches first + 16 (17 or 33) once the last reply of the half is handled. The
    // frame count printed on failure shows how far the read got.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f().NextReadChannel == first + 16; }, test::PatienceMs))
        << int(f().NextReadChannel) << " " << module.receivedFrames().size();
    fence();

    QList<QByteArray> expected;
    for (int k = first; k < first + 16; ++k)
        expected << ReadRequest(k);
    EXPECT_EQ(framesOf(CmdReadFrequency), expected);
    // For channel 17 the channel byte is 0x11, and the sum 0x04 + 0x59 + 0x11 gives the 6E.
    EXPECT_EQ(expected.front(), first == 1 ? bytes({0x55, 0xAA, 0x04, 0x59, 0x01, 0x00, 0x00, 0x5E})
                                           : bytes({0x55, 0xAA, 0x04, 0x59, 0x11, 0x00, 0x00, 0x6E}));
    for (int k = first; k < first + 16; ++k) {
        SCOPED_TRACE(k);
        // The module's plan is indexed from zero, so channel k is entry k − 1.
        const ChannelFrequency& plan = module.frequencies()[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(tx(k)->text(), Shown(plan.tx));
        EXPECT_EQ(rx(k)->text(), Shown(plan.rx));
    }
    EXPECT_EQ(halfTexts(other), otherBefore);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

// Names each instance by its half instead of by the parameter's index.
INSTANTIATE_TEST_SUITE_P(Halves, HalfTransfer, ::testing::Values(1, 17),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 1 ? "Channels1to16" : "Channels17to32";
                         });

class HalfWrite : public FrequencyTransfer, public ::testing::WithParamInterface<std::tuple<int, Ack>> {};

TEST_P(HalfWrite, WritesSixteenExactFramesAndTheModuleHoldsTheEdits)
{
    // Runs each half once with each kind of acknowledgement the simulated module can give a set
    // request.
    const auto [first, ack] = GetParam();
    const int other = first == 1 ? 17 : 1;
    // Texts as typed: short forms, a sign, blanks; the first channel as
    // the protocol example spells it.
    auto txTens = [](int k) { return static_cast<std::uint32_t>((400 + k) * 100000 + 12345); };
    auto rxTens = [](int k) { return static_cast<std::uint32_t>((500 + k) * 100000 + 50000); };
    // Starts after first because the first row is set separately to the protocol example's
    // 433.92500.
    for (int k = first + 1; k < first + 16; ++k) {
        tx(k)->setText(QStringLiteral("%1.12345").arg(400 + k));
        rx(k)->setText(k % 2 ? QStringLiteral("+%1.5").arg(500 + k) : QStringLiteral(" %1.50 ").arg(500 + k));
    }
    tx(first)->setText(QStringLiteral("433.92500"));
    rx(first)->setText(QStringLiteral("433.92500"));
    // The other half holds text that is no number, so the empty box list and the exact frame list
    // below show it was not touched.
    fillHalf(other, QStringLiteral("not sent "));
    // Snapshot so the final comparison can demand that exactly this half changed and the rest of
    // the plan stayed as it was.
    const auto planBefore = module.frequencies();
    module.setFrequencyAck(ack);
    openPort();

    setButton(first)->click();
    // A structured binding is not captured by every compiler this builds with.
    const int next = first + 16;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f().NextWriteChannel == next; }, test::PatienceMs));
    EXPECT_FALSE(f().BulkWriteActive);
    // After a CmdOk acknowledgement the panel shows the generic success. After a frequency-set
    // acknowledgement it keeps the progress text of the last channel written, 16 or 32.
    EXPECT_EQ(panel2(), ack == Ack::CmdOk ? QStringLiteral("Cmd succeed")
                                          : QStringLiteral("设置第%1信道频率").arg(first + 15));
    fence();

    QList<QByteArray> expected{SetRequest(first, 43392500, 43392500)};
    for (int k = first + 1; k < first + 16; ++k)
        expected << SetRequest(k, txTens(k), rxTens(k));
    EXPECT_EQ(framesOf(CmdSetFrequency), expected);
    if (first == 1) {
        // Length 0x0B is the nine payload bytes plus two. The checksum 01 A6 is 0x0B + 0x58 + 0x01
        // + 2 × (0x43 + 0x39 + 0x25 + 0x00), which is 422.
        EXPECT_EQ(expected.front(), bytes({0x55, 0xAA, 0x0B, 0x58, 0x01, 0x43, 0x39, 0x25, 0x00, 0x43, 0x39, 0x25,
                                           0x00, 0x01, 0xA6}));
    }

    // Expected plan: the snapshot with this half's sixteen entries replaced by the packed
    // frequencies that were sent.
    auto plan = planBefore;
    plan[static_cast<std::size_t>(first - 1)] = {SimulatedModule::PackedFrequency(43392500),
                                                 SimulatedModule::PackedFrequency(43392500)};
    for (int k = first + 1; k < first + 16; ++k)
        plan[static_cast<std::size_t>(k - 1)] = {SimulatedModule::PackedFrequency(txTens(k)),
                                                 SimulatedModule::PackedFrequency(rxTens(k))};
    EXPECT_TRUE(module.frequencies() == plan);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(HalvesAndAcks, HalfWrite,
                         ::testing::Combine(::testing::Values(1, 17), ::testing::Values(Ack::CmdOk, Ack::FrequencySet)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Ack>>& param) {
                             return std::string(std::get<0>(param.param) == 1 ? "Channels1to16" : "Channels17to32") +
                                    (std::get<1>(param.param) == Ack::CmdOk ? "AckedCmdOk" : "AckedFrequencySet");
                         });

TEST_F(FrequencyTransfer, WriteStopsAtAChannelThatFailsItsCheckAndStaysStopped)
{
    for (int k = 1; k <= 16; ++k) {
        tx(k)->setText(QStringLiteral("433.92500"));
        rx(k)->setText(QStringLiteral("434.00000"));
    }
    // Channel 4's transmit text fails the range check, so the write must stop after channels 1–3
    // with one box and leave the counter on 4.
    tx(4)->setText(QStringLiteral("000000")); // what a load puts into a missing channel
    module.setFrequencyAck(Ack::CmdOk);
    openPort();

    f().Button14->click();
    // The box appears while the write is under way; once it is up, channel 4 has been refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.texts().isEmpty(); }, test::PatienceMs));
    module.setFault(SimulatedModule::Fault::Silent); // no reply of its own to mix with ours
    fence();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("第4信道发射频率超出允许范围！")});
    EXPECT_EQ(channelsOf(CmdSetFrequency), (QList<int>{1, 2, 3}));
    EXPECT_EQ(f().NextWriteChannel, 4);
    EXPECT_FALSE(f().BulkWriteActive);

    // An acknowledgement of some later command must not carry on with
    // channel 5 behind the operator's back.
    f().StatusBar1->SetPanelText(2, QStringLiteral("-"));
    // The panel was reset so the wait can see this hand-sent acknowledgement handled. With
    // BulkWriteActive false, it may only update the panel.
    module.sendRaw(MakeFrame(RspCmdOk, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel2() == QStringLiteral("Cmd succeed"); }, test::PatienceMs));
    fence();
    EXPECT_EQ(channelsOf(CmdSetFrequency), (QList<int>{1, 2, 3}));
    // Still one box, so the stray acknowledgement did not retry channel 4 either.
    EXPECT_EQ(boxes.texts().size(), 1);
}

// No time-out: a write whose acknowledgement never comes waits, and the next
// acknowledgement of any command carries it on with the following channel.
TEST_F(FrequencyTransfer, ASilentModuleStallsTheWriteAndAnUnrelatedAcknowledgementResumesIt)
{
    for (int k = 1; k <= 16; ++k) {
        tx(k)->setText(QStringLiteral("433.92500"));
        rx(k)->setText(QStringLiteral("434.00000"));
    }
    module.setFrequencyAck(Ack::CmdOk);
    module.setFault(SimulatedModule::Fault::Silent);
    openPort();

    f().Button14->click();
    for (int k = 1; k <= 2; ++k) { // acknowledged by hand; channel 3 is not
        // With a silent module the k-th frame is the set request for channel k, and the hand-sent
        // acknowledgement answers it.
        ASSERT_TRUE(waitForFrames(k));
        module.sendRaw(MakeFrame(RspFrequencySet, {}));
    }
    ASSERT_TRUE(waitForFrames(3));
    fence();
    EXPECT_EQ(channelsOf(CmdSetFrequency), (QList<int>{1, 2, 3}));
    // The write is still active and waiting on channel 3; nothing times it out.
    EXPECT_TRUE(f().BulkWriteActive);
    EXPECT_EQ(f().NextWriteChannel, 3);

    // The module speaks again; the operator sets the working channel, and
    // its acknowledgement moves the write on to channel 4 and to the end.
    module.setFault(SimulatedModule::Fault::None);
    f().Edit1->setText(QStringLiteral("12"));
    // Button8 sends the set-channel request for 12. Its CmdOk acknowledgement carries the bulk
    // write on to channel 4, and the module, now speaking, acknowledges each of the rest itself.
    f().Button8->click();
    // 17 is one past the last channel of the first half.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f().NextWriteChannel == 17; }, test::PatienceMs)) << int{f().NextWriteChannel};
    fence();
    QList<int> expected;
    for (int k = 1; k <= 16; ++k)
        expected << k;
    EXPECT_EQ(channelsOf(CmdSetFrequency), expected);
    EXPECT_EQ(channelsOf(CmdSetChannel), QList<int>{12});
    EXPECT_FALSE(f().BulkWriteActive);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

TEST_F(FrequencyTransfer, TextThatIsNoNumberEndsTheWriteThroughTheErrorBox)
{
    // "abc" cannot be parsed for channel 1, so the error box appears during the click itself, no
    // frame is built into TxBuffer and no write starts.
    tx(1)->setText(QStringLiteral("abc"));
    rx(1)->setText(QStringLiteral("433.92500"));
    openPort();
    const auto bufferBefore = f().TxBuffer;

    f().Button14->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("'abc' is not a valid floating point value.")});
    EXPECT_EQ(f().TxBuffer, bufferBefore);
    EXPECT_FALSE(f().BulkWriteActive);
    fence();
    EXPECT_TRUE(framesOf(CmdSetFrequency).isEmpty());
}

TEST_F(FrequencyTransfer, ClosedPortAtReadOrSet)
{
    fillHalf(17, QStringLiteral("x"));
    // With the port closed, read empties the half's 32 edits, leaves the counter on 17 and shows
    // one box.
    f().Button15->click();
    EXPECT_EQ(halfTexts(17), QStringList(32, QString()));
    EXPECT_EQ(f().NextReadChannel, 17);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("COM Err")});

    boxes.clear();
    tx(1)->setText(QStringLiteral("433.92500"));
    rx(1)->setText(QStringLiteral("433.92500"));
    f().Button14->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("COM Err")});
    // The progress text for channel 1 is shown before the send fails.
    EXPECT_EQ(panel2(), QStringLiteral("设置第1信道频率"));
    // Nothing went out, so no acknowledgement can belong to this write.
    EXPECT_FALSE(f().BulkWriteActive);

    // Silent, so the only acknowledgement is the one sent by hand; no set request may follow it.
    module.setFault(SimulatedModule::Fault::Silent);
    openPort();
    module.sendRaw(MakeFrame(RspCmdOk, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel2() == QStringLiteral("Cmd succeed"); }, test::PatienceMs));
    fence();
    EXPECT_TRUE(framesOf(CmdSetFrequency).isEmpty());
}

TEST_F(FrequencyTransfer, RepliesShowWhereTheyBelongAndMoveTheReadOn)
{
    // clearReceived below leaves only the requests caused by the hand-sent replies.
    module.setFault(SimulatedModule::Fault::Silent); // the test answers by hand
    openPort();
    f().Button13->click();
    ASSERT_TRUE(waitForFrames(1));
    module.clearReceived();
    tx(6)->setText(QStringLiteral("keep6"));
    rx(6)->setText(QStringLiteral("keep6"));

    // A reply for channel 5 while the read waits for channel 9.
    f().NextReadChannel = 9;
    // The reply's channel decides which edits show it, but the next request follows the counter.
    // From 9 it asks for channel 10 (0x0A), with sum 0x04 + 0x59 + 0x0A = 0x67.
    module.sendRaw(Reply(5, 43392500, 43400000));
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(module.receivedFrames().back(), bytes({0x55, 0xAA, 0x04, 0x59, 0x0A, 0x00, 0x00, 0x67}));
    EXPECT_EQ(tx(5)->text(), QStringLiteral("433.92500"));
    EXPECT_EQ(rx(5)->text(), QStringLiteral("434.00000"));

    // Too short to hold both frequencies: nothing past its end is shown,
    // and the read goes on.
    module.sendRaw(MakeFrame(RspFrequency, {0x06, 0x43, 0x39, 0x25}));
    ASSERT_TRUE(waitForFrames(2));
    // The counter moved from 10 to 11 even though nothing was shown.
    EXPECT_EQ(module.receivedFrames().back(), ReadRequest(11));
    EXPECT_EQ(tx(6)->text(), QStringLiteral("keep6"));
    EXPECT_EQ(rx(6)->text(), QStringLiteral("keep6"));

    // A channel without edits: nothing shown, the read goes on.
    const QStringList before = halfTexts(1) + halfTexts(17);
    module.sendRaw(Reply(40, 43392500, 43400000));
    ASSERT_TRUE(waitForFrames(3));
    EXPECT_EQ(module.receivedFrames().back(), ReadRequest(12));
    EXPECT_EQ(halfTexts(1) + halfTexts(17), before);

    // The reply that ends the half asks for nothing more; one that comes
    // after it is shown and moves the read on all the same.
    f().NextReadChannel = 16;
    module.sendRaw(Reply(16, 43316000, 43316000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tx(16)->text() == QStringLiteral("433.16000"); }, test::PatienceMs));
    fence();
    // The reply at counter 16 moved it to 17 and asked for nothing.
    EXPECT_EQ(channelsOf(CmdReadFrequency), (QList<int>{10, 11, 12}));
    EXPECT_EQ(f().NextReadChannel, 17);
    module.sendRaw(Reply(3, 43312300, 43345600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tx(3)->text() == QStringLiteral("433.12300"); }, test::PatienceMs));
    fence();
    // The late reply for channel 3 still advanced the counter past 17 and asked for channel 18.
    EXPECT_EQ(channelsOf(CmdReadFrequency), (QList<int>{10, 11, 12, 18}));
}

// Two requests stay outstanding: the counter meets 17 on one reply and the
// other carries it on through the second half.
TEST_F(FrequencyTransfer, ReadPressedAgainWhileWaitingRunsOnThroughTheOtherHalf)
{
    module.setFault(SimulatedModule::Fault::Silent);
    fillHalf(17, QStringLiteral("mine"));
    openPort();

    f().Button13->click();
    ASSERT_TRUE(waitForFrames(1));
    f().Button13->click(); // the first request is still unanswered
    ASSERT_TRUE(waitForFrames(2));

    // Both requests for channel 1 get their answer: two replies are in
    // flight from then on, each moving the read one channel on.
    const int replies = answerReadsByHand();
    // Channel 1 twice, then one request per channel. 17 is missing because the reply that brought
    // the counter to 17 asked for nothing, and the other outstanding reply moved it on to 18.
    QList<int> expected{1};
    for (int k = 1; k <= 32; ++k)
        if (k != 17)
            expected << k;
    EXPECT_EQ(channelsOf(CmdReadFrequency), expected);
    // 32 replies: two for channel 1 and one for each of the other 30 requests.
    EXPECT_EQ(replies, 32);
    EXPECT_EQ(f().NextReadChannel, 33);
    EXPECT_FALSE(halfTexts(1).contains(QString()));
}

TEST_F(FrequencyTransfer, SetPressedAgainWhileWaitingEndsWithItsHalf)
{
    module.setFault(SimulatedModule::Fault::Silent);
    // All 32 rows hold valid text, so the second half would go out if the write ran past its half.
    for (int k = 1; k <= 32; ++k) {
        tx(k)->setText(QStringLiteral("433.92500"));
        rx(k)->setText(QStringLiteral("434.00000"));
    }
    openPort();

    f().Button14->click();
    ASSERT_TRUE(waitForFrames(1));
    f().Button14->click();
    ASSERT_TRUE(waitForFrames(2));

    int answered = 0;
    // guard bounds the loop. Each pass answers one set request with CmdOk after resetting the
    // panel to "-", and waiting for the panel to change proves the window handled it.
    for (int guard = 0; guard < 40; ++guard) {
        fence();
        const QList<QByteArray>& frames = module.receivedFrames();
        while (answered < frames.size() && static_cast<std::uint8_t>(frames[answered][3]) != CmdSetFrequency)
            ++answered;
        // Ends once a fence finds no unanswered set request.
        if (answered == frames.size())
            break;
        ++answered;
        f().StatusBar1->SetPanelText(2, QStringLiteral("-"));
        module.sendRaw(MakeFrame(RspCmdOk, {}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel2() != QStringLiteral("-"); }, test::PatienceMs));
    }
    // Channel 1 twice, then 2–16. The second outstanding acknowledgement at the end of the half
    // did not carry the write into channel 17.
    QList<int> expected{1};
    for (int k = 1; k <= 16; ++k)
        expected << k;
    EXPECT_EQ(channelsOf(CmdSetFrequency), expected);
    EXPECT_EQ(f().NextWriteChannel, 17);
    EXPECT_FALSE(f().BulkWriteActive);
}

} // namespace
} // namespace radioset
