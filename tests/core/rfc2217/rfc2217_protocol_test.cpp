// SPDX-License-Identifier: Apache-2.0
// The Telnet/COM-port codec both ends of a network serial port share:
// escaping, decoding in arbitrary chunks, and a negotiation that settles.

#include "core/rfc2217/rfc2217_protocol.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QList>

#include <tuple>

using namespace radioset;
using namespace radioset::rfc2217;
using radioset::test::Hex;

namespace {

// Everything a decoder reported, in order, as text: "D:<hex>" for data,
// "N:<verb>,<option>" and "S:<option>:<hex>".
struct Recorder {
    QStringList events;
    QByteArray data;

    Decoder::Handler handler()
    {
        Decoder::Handler h;
        h.data = [this](const QByteArray& d) {
            data += d;
            // Data split over several calls is one run of data.
            if (!events.isEmpty() && events.last().startsWith(u'D'))
                events.last() += QString::fromLatin1(d.toHex());
            else
                events << QStringLiteral("D:") + QString::fromLatin1(d.toHex());
        };
        h.negotiation = [this](std::uint8_t verb, std::uint8_t option) {
            events << QStringLiteral("N:%1,%2").arg(verb).arg(option);
        };
        h.subnegotiation = [this](std::uint8_t option, const QByteArray& payload) {
            events << QStringLiteral("S:%1:%2").arg(option).arg(QString::fromLatin1(payload.toHex()));
        };
        return h;
    }
};

QStringList DecodeWhole(const QByteArray& wire)
{
    Recorder r;
    Decoder d;
    d.feed(wire, r.handler());
    return r.events;
}

QStringList DecodeByteByByte(const QByteArray& wire)
{
    Recorder r;
    Decoder d;
    const Decoder::Handler h = r.handler();
    for (char c : wire)
        d.feed(QByteArray(1, c), h);
    return r.events;
}

TEST(Rfc2217Codec, EscapingRoundTripsEveryByteValueAndRunsOf0xFF)
{
    QByteArray data;
    for (int v = 0; v < 256; ++v)
        data.append(static_cast<char>(v));
    data += QByteArray(7, '\xFF') + "\x55\xAA" + QByteArray(1, '\xFF');
    const QByteArray wire = EscapeData(data);
    EXPECT_EQ(wire.size(), data.size() + data.count('\xFF'));
    EXPECT_EQ(DecodeWhole(wire), QStringList{QStringLiteral("D:") + QString::fromLatin1(data.toHex())});
    EXPECT_EQ(DecodeByteByByte(wire), DecodeWhole(wire));
}

TEST(Rfc2217Codec, CommandsKeepTheirPlaceInTheDataInAnyChunking)
{
    // Data, a line-state notice carrying 0xFF in its value, data, an
    // option request, data with an escaped 0xFF at the very end.
    const QByteArray wire = Hex("55 AA 03") + ComPortCommand(NotifyLineState + ServerOffset, Hex("FF")) +
                            Hex("24 05") + Negotiation(WILL, OptEcho) + Hex("00 2C FF FF");
    EXPECT_EQ(ComPortCommand(NotifyLineState + ServerOffset, Hex("FF")), Hex("FF FA 2C 6A FF FF FF F0"));
    const QStringList expected = {QStringLiteral("D:55aa03"), QStringLiteral("S:44:6aff"), QStringLiteral("D:2405"),
                                  QStringLiteral("N:251,1"), QStringLiteral("D:002cff")};
    EXPECT_EQ(DecodeWhole(wire), expected);
    EXPECT_EQ(DecodeByteByByte(wire), expected);
    // And split at every position into two chunks.
    for (qsizetype cut = 1; cut < wire.size(); ++cut) {
        Recorder r;
        Decoder d;
        const Decoder::Handler h = r.handler();
        d.feed(wire.left(cut), h);
        d.feed(wire.mid(cut), h);
        EXPECT_EQ(r.events, expected) << "cut at " << cut;
    }
}

TEST(Rfc2217Codec, MalformedInputEndsCleanly)
{
    // A subnegotiation its sender never closed ends at the next command.
    EXPECT_EQ(DecodeWhole(Hex("FF FA 2C 65 00 FF FB 03 41")),
              (QStringList{QStringLiteral("S:44:6500"), QStringLiteral("N:251,3"), QStringLiteral("D:41")}));
    // NOP and an empty subnegotiation carry nothing.
    EXPECT_EQ(DecodeWhole(Hex("41 FF F1 42 FF FA FF F0 43")), QStringList{QStringLiteral("D:414243")});
    // An endless subnegotiation is cut at its limit and the stream goes on.
    Recorder r;
    Decoder d;
    d.feed(Hex("FF FA 2C") + QByteArray(100000, '\x01') + Hex("FF F0 44"), r.handler());
    ASSERT_EQ(r.events.size(), 2);
    EXPECT_EQ(r.events[0].size(), QStringLiteral("S:44:").size() + 2 * (Decoder::MaxSubnegotiation - 1));
    EXPECT_EQ(r.events[1], QStringLiteral("D:44"));
}

TEST(Rfc2217Codec, LineSettingCodes)
{
    EXPECT_EQ(BaudValue(19200), Hex("00 00 4B 00"));
    EXPECT_EQ(BaudOfValue(BaudValue(0x01FFFFFF)), 0x01FFFFFFu);
    EXPECT_EQ(ComPortCommand(SetBaudRate, BaudValue(0xFF)), Hex("FF FA 2C 01 00 00 00 FF FF FF F0"));
    EXPECT_EQ(BaudOfValue(Hex("4B 00")), 0u);
    for (TParity p : {ptNoParity, ptOddParity, ptEvenParity, ptMarkParity, ptSpaceParity})
        EXPECT_EQ(ParityOfCode(ParityCode(p)), p);
    EXPECT_EQ(ParityCode(ptEvenParity), 3);
    for (TStopBits s : {sbOneStopBit, sbOne_5_StopBits, sbTwoStopBit})
        EXPECT_EQ(StopBitsOfCode(StopSizeCode(s)), s);
    EXPECT_EQ(StopSizeCode(sbTwoStopBit), 2);
    EXPECT_FALSE(ParityOfCode(0));
    EXPECT_FALSE(StopBitsOfCode(9));
}

// Two ends exchange their requests and answers until nothing is left to say.
int Settle(Options& a, Options& b, QByteArray toB, QByteArray toA)
{
    int rounds = 0;
    while ((!toA.isEmpty() || !toB.isEmpty()) && rounds < 20) {
        ++rounds;
        QByteArray nextToA;
        QByteArray nextToB;
        Decoder da;
        Decoder db;
        Decoder::Handler ha;
        ha.negotiation = [&](std::uint8_t verb, std::uint8_t option) { nextToB += a.answer(verb, option); };
        Decoder::Handler hb;
        hb.negotiation = [&](std::uint8_t verb, std::uint8_t option) { nextToA += b.answer(verb, option); };
        da.feed(toA, ha);
        db.feed(toB, hb);
        toA = nextToA;
        toB = nextToB;
    }
    return rounds;
}

TEST(Rfc2217Codec, NegotiationSettlesWithoutLooping)
{
    // Client and server as configured by the two ends of this program.
    Options client({OptBinary, OptSuppressGoAhead, OptComPort}, {OptBinary, OptSuppressGoAhead});
    Options server({OptBinary, OptSuppressGoAhead}, {OptBinary, OptSuppressGoAhead, OptComPort});
    // The server also tries an option the client refuses, as ser2net does
    // with ECHO.
    const int rounds = Settle(client, server, client.start(), server.start() + Negotiation(WILL, OptEcho));
    EXPECT_LT(rounds, 4);
    EXPECT_TRUE(client.localOn(OptComPort));
    EXPECT_TRUE(server.remoteOn(OptComPort));
    EXPECT_TRUE(client.localOn(OptBinary) && client.remoteOn(OptBinary));
    EXPECT_FALSE(client.remoteOn(OptEcho));
    // Repeated requests for what is already on are not answered again.
    EXPECT_TRUE(client.answer(DO, OptComPort).isEmpty());
    EXPECT_EQ(client.answer(WILL, OptEcho), Negotiation(DONT, OptEcho));

    // A server without COM port control turns it down.
    Options plain({}, {});
    Options refusedClient({OptComPort}, {});
    Settle(refusedClient, plain, refusedClient.start(), {});
    EXPECT_TRUE(refusedClient.localRefused(OptComPort));
    EXPECT_FALSE(refusedClient.localOn(OptComPort));
}

} // namespace
