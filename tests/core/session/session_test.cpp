// SPDX-License-Identifier: Apache-2.0
// The request/answer session over the in-process virtual line, against a
// scripted peer on the line's device end: answers, time-outs and resends,
// replies that are no answer, the late answer to a resent request, a lost
// port, and the detection and plan algorithms built on it.

#include "core/session/line_detection.h"
#include "core/session/plan_sync.h"
#include "core/session/session.h"
#include "support/request_table.h"
#include "support/serial_test_support.h"
#include "support/virtual_line.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>
#include <map>

using namespace radioset;
using radioset::test_support::Golden;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QByteArray kAck = Hex("55 AA 02 20 00 22");

// Hears frames on the device end and answers as `script` says.
class Peer : public QObject {
public:
    explicit Peer(VirtualLine& line, LineSettings settings = LineChoice{}.settings()) : line_(line)
    {
        line_.device().setSettings(settings);
        connect(&line_.device(), &LineEnd::readyRead, this, [this] {
            extractor_.push(line_.device().readAll());
            while (const auto frame = extractor_.next()) {
                heard.push_back(*frame);
                if (script)
                    script(*frame);
            }
        });
    }

    void send(const QByteArray& bytes, int delayMs = 0)
    {
        QTimer::singleShot(delayMs, this, [this, bytes] { line_.device().write(bytes); });
    }

    std::function<void(const QByteArray& frame)> script;
    QList<QByteArray> heard;

private:
    VirtualLine& line_;
    FrameExtractor extractor_;
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : peer_(line_), session_(std::make_unique<VirtualPortTransport>(line_), SessionOptions{100, 2})
    {
        session_.open(LineChoice{}.settings());
    }

    VirtualLine line_;
    Peer peer_;
    ModuleSession session_;
};

TEST_F(SessionTest, TakesTheAnswerAsSoonAsItsFrameIsComplete)
{
    // The reply comes in two pieces with a pause longer than any package gap.
    peer_.script = [this](const QByteArray&) {
        peer_.send(Hex("55 AA 03 24"));
        peer_.send(Hex("05 00 2C"), 60);
    };
    const ExchangeResult r = session_.exchange(Golden("read channel").request, 0, 500);
    ASSERT_EQ(r.status, ExchangeStatus::Answered);
    EXPECT_EQ(r.response, Response(ChannelReply{5}));
    EXPECT_EQ(r.sends, 1);
    EXPECT_EQ(peer_.heard, QList<QByteArray>{Hex(Golden("read channel").bytes)});
    EXPECT_EQ(session_.bytesSent(), 7u);
    EXPECT_EQ(session_.bytesReceived(), 7u);
}

TEST_F(SessionTest, ResendsAfterEachTimeOutAndTellsSilenceFromBadReplies)
{
    QList<int> resends;
    session_.onResend = [&](int copy, int copies) { resends << copy * 10 + copies; };
    ExchangeResult r = session_.exchange(Golden("read power").request);
    EXPECT_EQ(r.status, ExchangeStatus::NoAnswer);
    EXPECT_EQ(r.sends, 3);
    EXPECT_EQ(resends, (QList<int>{23, 33}));
    EXPECT_EQ(peer_.heard.size(), 3);

    // Replies that are not the answer: another module reply, and noise.
    peer_.script = [this](const QByteArray&) { peer_.send(kAck); };
    r = session_.exchange(Golden("read power").request, 0);
    EXPECT_EQ(r.status, ExchangeStatus::BadAnswer);
    EXPECT_EQ(r.otherFrames, 1);
    peer_.script = [this](const QByteArray&) { peer_.send(Hex("55 AA 03 53 04 00 00")); };
    r = session_.exchange(Golden("read power").request, 0);
    EXPECT_EQ(r.status, ExchangeStatus::BadAnswer);
    EXPECT_EQ(r.badBytes, 7u);
    // A reply cut off before its checksum is a bad reply too, not silence.
    // (A longer wait: a reply held up past the time-out would be silence.)
    peer_.script = [this](const QByteArray&) { peer_.send(Hex("55 AA 03 53")); };
    r = session_.exchange(Golden("read power").request, 0, 500);
    EXPECT_EQ(r.status, ExchangeStatus::BadAnswer);
    EXPECT_EQ(r.badBytes, 4u);

    // Answered on the second copy.
    int copies = 0;
    peer_.script = [&](const QByteArray&) {
        if (++copies == 2)
            peer_.send(Hex("55 AA 03 53 04 00 5A"));
    };
    r = session_.exchange(Golden("read power").request);
    EXPECT_EQ(r.status, ExchangeStatus::Answered);
    EXPECT_EQ(r.sends, 2);
}

TEST_F(SessionTest, TheLateAnswerToAResentRequestIsNotTheNextRequestsAnswer)
{
    // The module is slow: it answers the first copy of the channel request
    // just as the time-out sends the second, and the second 100 ms later,
    // after the session has taken the first answer and moved on. The next
    // request is never answered; the straggler must not pass for its answer.
    // Margins for a loaded machine: the session waits for a straggler until
    // the time the first answer took, and a quarter more, has passed since
    // the last copy (375 ms, where it comes after 100), and the next
    // request waits 500 ms (where the straggler would come after 100).
    int copies = 0;
    peer_.script = [&](const QByteArray& frame) {
        if (frame == Hex("55 AA 06 07 01 00 00 00 00 0E") && ++copies == 2) {
            peer_.send(kAck);
            peer_.send(kAck, 100);
        }
    };
    const ExchangeResult first = session_.exchange(Golden("set channel 1").request, 1, 300);
    ASSERT_EQ(first.status, ExchangeStatus::Answered);
    EXPECT_EQ(first.sends, 2);

    const ExchangeResult second = session_.exchange(Golden("set power 15DB").request, 0, 500);
    EXPECT_EQ(second.status, ExchangeStatus::NoAnswer);
    EXPECT_EQ(peer_.heard.size(), 3);

    // A request that is answered still gets its own answer afterwards.
    peer_.script = [this](const QByteArray&) { peer_.send(kAck); };
    EXPECT_EQ(session_.exchange(Golden("set power 15DB").request, 0).status, ExchangeStatus::Answered);
}

TEST_F(SessionTest, WhatCameBetweenRequestsIsNoAnswer)
{
    // An acknowledgement nobody asked for arrives while the session is idle
    // (a module that answers twice, a reply meant for another program that
    // had the port before). It answers any set command, so it must be gone
    // before the next request goes out.
    peer_.script = [this](const QByteArray&) { peer_.send(kAck); };
    ASSERT_EQ(session_.exchange(Golden("set channel 1").request, 0).status, ExchangeStatus::Answered);
    peer_.script = nullptr;
    peer_.send(kAck);
    ASSERT_TRUE(test::WaitFor([this] { return session_.bytesReceived() == 12u; }));

    const ExchangeResult r = session_.exchange(Golden("set power 15DB").request, 0, 200);
    EXPECT_EQ(r.status, ExchangeStatus::NoAnswer);
    EXPECT_EQ(peer_.heard.size(), 2);
}

TEST_F(SessionTest, ALostPortEndsTheWaitAtOnce)
{
    peer_.script = [this](const QByteArray&) { QTimer::singleShot(10, &line_, [this] { line_.cut(); }); };
    QElapsedTimer clock;
    clock.start();
    const ExchangeResult r = session_.exchange(Golden("detect").request, 5, 5000);
    EXPECT_EQ(r.status, ExchangeStatus::PortLost);
    EXPECT_LT(clock.elapsed(), 2000);
    try {
        session_.request(Golden("detect").request, QStringLiteral("detect"));
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::Port);
        EXPECT_EQ(e.cause, QStringLiteral("detect: the port went away"));
        EXPECT_EQ(e.hint, QStringLiteral("the port closed under the run: an adapter unplugged, a module without "
                                         "power, or a network port's server hanging up"));
        EXPECT_FALSE(e.channel);
    }
}

TEST(LineDetection, SweepsFromTheStartAndConfirmsTheSettingThatAnswers)
{
    VirtualLine line;
    // The module listens at 19200 baud, odd parity (sweep index 13); at any
    // other setting it hears only garbled bytes.
    Peer peer(line, LineChoice{4, 1}.settings());
    peer.script = [&](const QByteArray&) { peer.send(Hex("55 AA 02 27 00 29")); };
    ModuleSession session(std::make_unique<VirtualPortTransport>(line), SessionOptions{100, 0});
    QList<int> tried;
    const DetectResult r = DetectLine(session, LineChoice{3, 0}, 40, {[&](const LineChoice& c) { tried << c.sweepIndex(); }, {}});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(*r.found, (LineChoice{4, 1}));
    EXPECT_EQ(tried, (QList<int>{9, 10, 11, 12, 13}));
    EXPECT_EQ(peer.heard.size(), 2); // the answer and its confirmation
    EXPECT_TRUE(session.isOpen());

    // Nobody answers: every setting once, nothing found.
    peer.script = nullptr;
    tried.clear();
    EXPECT_FALSE(DetectLine(session, LineChoice{5, 2}, 5, {[&](const LineChoice& c) { tried << c.sweepIndex(); }, {}}).found);
    ASSERT_EQ(tried.size(), 18);
    EXPECT_EQ(tried.front(), 17);
    EXPECT_EQ(tried.at(1), 0);
}

TEST(PlanSync, WritesEveryChannelAndReadsItBack)
{
    VirtualLine line;
    Peer peer(line);
    std::map<int, QByteArray> stored; // channel -> its nine payload bytes
    peer.script = [&](const QByteArray& frame) {
        const auto parsed = ParseFrame(frame);
        if (parsed->command == CmdSetFrequency) {
            stored[static_cast<std::uint8_t>(parsed->payload.at(0))] = parsed->payload;
            peer.send(Hex("55 AA 02 58 00 5A"));
        } else if (parsed->command == CmdReadFrequency) {
            const QByteArray payload = stored[static_cast<std::uint8_t>(parsed->payload.at(0))];
            peer.send(MakeFrame(RspFrequency, std::span(reinterpret_cast<const std::uint8_t*>(payload.constData()),
                                                        static_cast<std::size_t>(payload.size()))));
        }
    };
    ModuleSession session(std::make_unique<VirtualPortTransport>(line), SessionOptions{200, 0});
    session.open(LineChoice{}.settings());

    EncodedPlan plan{};
    for (int n = 1; n <= PlanChannelCount; ++n)
        plan[static_cast<std::size_t>(n - 1)] = {0, EncodeFrequency(QString::number(400 + n)), EncodeFrequency(QStringLiteral("433.925"))};
    QList<int> progress;
    WritePlanToModule(session, plan, [&](int channel) { progress << channel; });
    EXPECT_EQ(progress.size(), PlanChannelCount);
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(PlanChannelCount));

    const EncodedPlan back = ReadPlanFromModule(session);
    EXPECT_TRUE(ComparePlans(plan, back).empty()) << "channel bytes are set by the write";
    EXPECT_EQ(back[31].channel, 32);

    // A module that stops answering part-way fails naming the channel.
    int answered = 0;
    peer.script = [&](const QByteArray&) {
        if (++answered <= 4)
            peer.send(Hex("55 AA 02 58 00 5A"));
    };
    try {
        WritePlanToModule(session, plan);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(e.kind, FailureKind::NoAnswer);
        EXPECT_TRUE(e.cause.startsWith(QStringLiteral("write channel 5 frequencies: no answer"))) << e.cause.toStdString();
        EXPECT_EQ(e.channel, 5);
        EXPECT_TRUE(e.sent);
        EXPECT_EQ(e.hint, QStringLiteral("the module answered 68 requests, then fell silent: it may have lost power "
                                         "or been reset"));
    }
}

} // namespace
