// SPDX-License-Identifier: Apache-2.0
// The protocol core without a port: request builders against the golden
// table, the decoder, what answers what, the stream extractor and the line
// table.

#include "core/protocol/codes.h"
#include "core/protocol/decoder.h"
#include "core/protocol/line_table.h"
#include "core/protocol/requests.h"
#include "support/module_code_table.h"
#include "support/request_table.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>

using namespace radioset;
using radioset::test_support::Golden;
using radioset::test_support::GoldenRequest;
using radioset::test_support::GoldenRequests;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class RequestFrames : public ::testing::TestWithParam<GoldenRequest> {};

TEST_P(RequestFrames, AreTheBytesOnTheLine)
{
    const GoldenRequest& g = GetParam();
    const QByteArray expected = Hex(g.bytes);
    EXPECT_EQ(RequestBytes(g.request).toHex(' '), expected.toHex(' '));

    // Written into a dirty buffer, as the window's transmit buffer is never
    // cleared: only the frame's own positions may change.
    std::array<std::uint8_t, 50> buffer{};
    buffer.fill(0xEE);
    ASSERT_EQ(WriteRequest(g.request, buffer), expected.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), expected.size()), expected);
    EXPECT_TRUE(std::all_of(buffer.begin() + expected.size(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    // A buffer too small for the frame is left alone.
    std::array<std::uint8_t, 6> small{};
    EXPECT_EQ(WriteRequest(g.request, small), 0);
}

INSTANTIATE_TEST_SUITE_P(Golden, RequestFrames, ::testing::ValuesIn(GoldenRequests()), [](const auto& p) {
    std::string name = p.param.name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

struct DecodeCase {
    const char* package;
    std::optional<Response> expected;
};

TEST(DecodePackage, GivesOneTypedResponsePerValidFrame)
{
    const ChannelFrequencies ch1{1, {0x43, 0x39, 0x25, 0x00}, {0x43, 0x40, 0x00, 0x00}};
    const DecodeCase cases[] = {
        {"55 AA 02 20 00 22", AckResponse{}},
        {"55 AA 03 23 96 00 BC", AirRateReply{0x96}},
        {"55 AA 03 24 05 00 2C", ChannelReply{5}},
        {"55 AA 03 53 02 00 58", PowerReply{2}},
        {"55 AA 02 27 00 29", DetectReply{}},
        {"55 AA 02 58 00 5A", FrequencySetAck{}},
        {"55 AA 0B 59 01 43 39 25 00 43 40 00 00 01 89", FrequencyReply{ch1}},
        // Too short for both frequencies: a reply all the same, with nothing
        // to show.
        {"55 AA 04 59 05 00 00 62", FrequencyReply{}},
        // A value reply without its value, and a code nobody sends.
        {"55 AA 02 23 00 25", OtherFrame{0x23}},
        {"55 AA 03 99 01 00 9D", OtherFrame{0x99}},
        {"55 AA 00 00", OtherFrame{0x00}},
        // Not exactly one valid frame.
        {"55 AA 03 24 05 00 2D", std::nullopt},
        {"55 AA 03 24 05 00 2C 00", std::nullopt},
        {"55 AA 03 24 05 00 2C 55 AA 02 20 00 22", std::nullopt},
        {"", std::nullopt},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(DecodePackage(Hex(c.package)), c.expected) << c.package;
}

TEST(Answers, MatchesEachRequestToItsOwnReplyOnly)
{
    const ChannelFrequencies ch3{3, {}, {}};
    const ChannelFrequencies ch4{4, {}, {}};
    struct Case {
        const char* request;
        Response response;
        bool answers;
    };
    const Case cases[] = {
        {"detect", DetectReply{}, true},
        {"detect", AckResponse{}, false},
        {"read air rate", AirRateReply{0x96}, true},
        {"read air rate", AckResponse{}, false},
        {"read channel", ChannelReply{1}, true},
        {"read power", PowerReply{4}, true},
        {"read power", ChannelReply{4}, false},
        {"set frequency 1 433.925", FrequencySetAck{}, true},
        {"set frequency 1 433.925", AckResponse{}, true},
        {"set channel 1", AckResponse{}, true},
        {"set channel 1", FrequencySetAck{}, false},
        {"trim up coarse", AckResponse{}, true},
        {"set air rate 9600", AirRateReply{0x96}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answers(Golden(c.request).request, c.response), c.answers) << c.request;

    // A frequency read wants its own channel, with both frequencies.
    const Request read3 = ReadFrequencyRequest(3);
    EXPECT_TRUE(Answers(read3, FrequencyReply{ch3}));
    EXPECT_FALSE(Answers(read3, FrequencyReply{ch4}));
    EXPECT_FALSE(Answers(read3, FrequencyReply{}));
}

QList<QByteArray> Drain(FrameExtractor& x)
{
    QList<QByteArray> frames;
    while (auto f = x.next())
        frames << *f;
    return frames;
}

TEST(FrameExtractor, TakesEachFrameAsSoonAsItIsComplete)
{
    const QByteArray ack = Hex("55 AA 02 20 00 22");
    const QByteArray channel = Hex("55 AA 03 24 05 00 2C");
    FrameExtractor x;
    // Byte by byte: nothing until the last checksum byte is in.
    const QByteArray both = channel + ack;
    QList<QByteArray> got;
    for (qsizetype i = 0; i < both.size(); ++i) {
        x.push(both.mid(i, 1));
        got += Drain(x);
        if (i == channel.size() - 2) {
            EXPECT_TRUE(got.isEmpty());
        }
    }
    EXPECT_EQ(got, (QList<QByteArray>{channel, ack}));
    EXPECT_EQ(x.discarded(), 0u);
    EXPECT_EQ(x.pending(), 0);
}

TEST(FrameExtractor, DropsWhatIsNoFrameAndStillFindsTheFramesInIt)
{
    const QByteArray ack = Hex("55 AA 02 20 00 22");
    const QByteArray channel = Hex("55 AA 03 24 05 00 2C");
    // Held bytes move to the front of the buffer once more than 4 KiB lie
    // before them; this much noise puts the next bytes past that point.
    const QByteArray noise(5000, '\0');
    // Bytes as they come in, and the frames that must be out once they are.
    struct Push {
        QByteArray bytes;
        QList<QByteArray> frames;
    };
    struct Case {
        const char* name;
        QList<Push> pushes;
        std::uint64_t discarded;
    };
    const Case cases[] = {
        {"noise before", {{Hex("00 FF 55 13") + ack, {ack}}}, 4},
        // A wrong checksum gives up its head only: the real frame that
        // starts inside it is found.
        {"bad checksum around a frame", {{Hex("55 AA 06 20") + ack, {ack}}}, 4},
        // Only the high checksum byte is wrong: the whole frame is noise.
        {"wrong high checksum byte", {{Hex("55 AA 03 24 05 01 2C") + ack, {ack}}}, 7},
        // A head whose length promises more than ever comes must not hold
        // back the complete frame behind it.
        {"false head with a long length", {{Hex("55 AA F0 01") + ack, {ack}}}, 4},
        // Lengths below 2 carry no command byte.
        {"length below two", {{Hex("55 AA 00 00") + ack, {ack}}}, 4},
        // The frame behind the false head is still short when first seen,
        // and completes only with a later byte.
        {"false head, then a frame that completes late", {{Hex("55 AA F0 01 55 AA 02"), {}}, {Hex("20 00 22"), {ack}}}, 4},
        // Of two heads still waiting, the later one completes first.
        {"two false heads, then a frame that completes late",
         {{Hex("55 AA F0 01 55 AA 10 02 55 AA 03 24"), {}}, {Hex("05 00 2C"), {channel}}}, 8},
        // A waiting head that completes with a wrong checksum is given up;
        // the real frame after it is found.
        {"false head, a broken frame, then a real one",
         {{Hex("55 AA F0 01 55 AA 02 20 00"), {}}, {Hex("00") + ack, {ack}}}, 10},
        {"past 4 KiB: a frame in pieces", {{noise + Hex("55 AA 03"), {}}, {Hex("24 05 00 2C"), {channel}}}, 5000},
        {"past 4 KiB: false head, then a frame that completes late",
         {{noise + Hex("55 AA F0 01 55 AA 02"), {}}, {Hex("20 00 22"), {ack}}}, 5004},
        {"past 4 KiB: false head, then a whole frame later", {{noise + Hex("55 AA F0 01"), {}}, {ack, {ack}}}, 5004},
        // Frames taken until more than 4 KiB lie behind, with the next one
        // cut in two across that point.
        {"past 4 KiB: a frame straddles the move",
         {{ack.repeated(683) + ack.left(3), QList<QByteArray>(683, ack)}, {ack.mid(3), {ack}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameExtractor x;
        for (qsizetype i = 0; i < c.pushes.size(); ++i) {
            x.push(c.pushes[i].bytes);
            EXPECT_EQ(Drain(x), c.pushes[i].frames) << "after push " << i + 1;
        }
        EXPECT_EQ(x.discarded(), c.discarded);
        EXPECT_EQ(x.pending(), 0);
    }
}

TEST(FrameExtractor, HoldsAPartialFrameAndCountsItWhenCleared)
{
    FrameExtractor x;
    x.push(Hex("55 AA 0B 59 01 43"));
    EXPECT_FALSE(x.next());
    EXPECT_EQ(x.pending(), 6);
    x.clear();
    EXPECT_EQ(x.discarded(), 6u);
    EXPECT_EQ(x.pending(), 0);
}

TEST(LineTable, SweepOrderLabelsAndGaps)
{
    EXPECT_EQ(kSweepSettingCount, 18);
    EXPECT_EQ(SweepLabel(0), QStringLiteral("1200  None "));
    EXPECT_EQ(SweepLabel(9), QStringLiteral("9600  None "));
    EXPECT_EQ(SweepLabel(13), QStringLiteral("19200  Odd "));
    EXPECT_EQ(SweepLabel(17), QStringLiteral("38400  Even "));
    EXPECT_EQ(SweepLabel(18), QString());
    EXPECT_EQ(SweepLabel(-1), QString());
    EXPECT_EQ(LineChoice::FromSweepIndex(17), (LineChoice{5, 2}));
    EXPECT_EQ(LineChoice::FromSweepIndex(17).settings().baud, 38400);
    EXPECT_EQ(LineChoice::FromSweepIndex(17).settings().parity, ptEvenParity);

    EXPECT_EQ(PackageGapMs(1200), 100);
    EXPECT_EQ(PackageGapMs(4800), 100);
    EXPECT_EQ(PackageGapMs(9600), 50);
    EXPECT_EQ(PackageGapMs(38400), 50);
    EXPECT_EQ(RateIndexOf(19200), 4);
    EXPECT_EQ(RateIndexOf(14400), std::nullopt);
    EXPECT_EQ(ParityIndexOf(ptEvenParity), 2);
    EXPECT_EQ(ParityIndexOf(ptMarkParity), std::nullopt);
}

QByteArray Bytes(const Request& request)
{
    return RequestBytes(request).toHex(' ');
}

TEST(ModuleCodes, EverySettingGoesOutAsTheModulesOwnCode)
{
    const std::map<std::string, TParity> parities{{"None", ptNoParity}, {"Odd", ptOddParity}, {"Even", ptEvenParity}};
    for (const test_support::SerialRateCode& c : test_support::kSerialRateFrames) {
        SCOPED_TRACE(std::to_string(c.baud) + " " + c.parity);
        const QByteArray frame = Hex(c.set);
        EXPECT_EQ(Bytes(SetSerialRateRequest(SerialRatePayload(c.rateItem, c.parityItem))), frame.toHex(' '));
        // The way back, by which a request names the line the module moves to.
        const std::optional<LineChoice> line = SerialRateChoice(static_cast<std::uint8_t>(frame.at(4)));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->settings().baud, c.baud);
        EXPECT_EQ(line->settings().parity, parities.at(c.parity));
    }
    // Bits that name no rate or no parity name no line.
    EXPECT_EQ(SerialRateChoice(0x04), std::nullopt);
    EXPECT_EQ(SerialRateChoice(0x10), std::nullopt);
    EXPECT_EQ(SerialRateChoice(0x40), std::nullopt);

    for (const test_support::AirRateCode& c : test_support::kAirRateFrames) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(kModuleRates[static_cast<std::size_t>(c.item)], c.baud);
        EXPECT_EQ(Bytes(SetAirRateRequest(kAirRateCodes[static_cast<std::size_t>(c.item)])), Hex(c.set).toHex(' '));
        const std::optional<Response> reply = DecodePackage(Hex(c.reply));
        ASSERT_TRUE(reply && std::holds_alternative<AirRateReply>(*reply));
        EXPECT_EQ(IndexOfCode(kAirRateCodes, std::get<AirRateReply>(*reply).code), c.item);
    }

    for (const test_support::PowerCode& c : test_support::kPowerFrames) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(kPowerNames[static_cast<std::size_t>(c.item)], c.name);
        EXPECT_EQ(Bytes(SetPowerRequest(static_cast<std::uint8_t>(kPowerLevelMin + c.item))), Hex(c.set).toHex(' '));
        EXPECT_EQ(DecodePackage(Hex(c.reply)), Response(PowerReply{static_cast<std::uint8_t>(kPowerLevelMin + c.item)}));
    }

    const std::uint8_t modes[] = {kTransparentMode, kFrameHeadMode};
    for (const test_support::WorkModeCode& c : test_support::kWorkModeFrames)
        EXPECT_EQ(Bytes(SetWorkModeRequest(modes[c.item])), Hex(c.set).toHex(' ')) << c.name;

    for (const test_support::FrameHeadCode& c : test_support::kFrameHeadFrames)
        EXPECT_EQ(Bytes(SetFrameHeadRequest(c.value)), Hex(c.set).toHex(' ')) << c.text;
}

} // namespace
