// SPDX-License-Identifier: Apache-2.0
// The Telnet decoder and both ends' option negotiation on arbitrary bytes:
// the parsers a network peer feeds.
//
// Input: a Telnet stream as a peer might send it. Its first bytes also pick
// where the stream is cut, and a COM port command and a negotiation to
// build; its length picks which end answers it; its data picks which end
// each of its first negotiations reaches when two ends talk.
//
// The decoder must give the same data, negotiations and subnegotiations in
// the same order however the stream is cut, make up nothing, keep within
// its subnegotiation limit, and read back what the sending side builds.
// An end answers every negotiation by the rules that keep two ends from
// looping (RFC 1143): one reply at most, about the option asked; none to a
// request for the state already in force, nor to the reply to its own
// request; a disable always obeyed and acknowledged; only wanted options
// on, and a refusal of its own request reported. Client and server, opened
// together in any order, turn on every option both want without a word
// more; a change of mind of either reaching the other settles within two
// replies, with both ends of one view.

#include "core/rfc2217/rfc2217_protocol.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace radioset::rfc2217;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "telnet invariant broken: %s\n", what);
    std::abort();
}

std::uint8_t Byte(const QByteArray& bytes, qsizetype i)
{
    return static_cast<std::uint8_t>(bytes[i]);
}

QByteArray View(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

struct Negotiated {
    std::uint8_t verb;
    std::uint8_t option;
};

// What a decoder gave out, data apart from the rest so that data split over
// several calls compares equal to data given in one. Each other event notes
// how much data came before it, which keeps the order. The buffers live as
// long as the process: an input costs no allocation for its events.
struct Events {
    std::string data;
    std::vector<std::uint8_t> log;
    std::vector<Negotiated> negotiations;
    std::size_t subnegotiations = 0;
    std::size_t payloadBytes = 0;

    void clear()
    {
        data.clear();
        log.clear();
        negotiations.clear();
        subnegotiations = 0;
        payloadBytes = 0;
    }
    bool operator==(const Events& other) const { return data == other.data && log == other.log; }
    void position()
    {
        log.push_back(static_cast<std::uint8_t>(data.size()));
        log.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    }
    void negotiation(std::uint8_t verb, std::uint8_t option)
    {
        if (verb != WILL && verb != WONT && verb != DO && verb != DONT)
            Fail("a negotiation with a verb that is none");
        log.push_back(1);
        log.push_back(verb);
        log.push_back(option);
        position();
        negotiations.push_back({verb, option});
    }
    void subnegotiation(std::uint8_t option, QByteArrayView payload)
    {
        if (1 + payload.size() > Decoder::MaxSubnegotiation)
            Fail("a subnegotiation longer than the decoder keeps");
        const auto size = static_cast<std::size_t>(payload.size());
        log.push_back(2);
        log.push_back(option);
        log.push_back(static_cast<std::uint8_t>(size));
        log.push_back(static_cast<std::uint8_t>(size >> 8));
        position();
        log.insert(log.end(), payload.cbegin(), payload.cend());
        ++subnegotiations;
        payloadBytes += size;
    }
};

Decoder::Handler Recorder(Events& into)
{
    Decoder::Handler handler;
    handler.data = [&into](const QByteArray& data) {
        if (data.isEmpty())
            Fail("empty data given out");
        into.data.append(data.constData(), static_cast<std::size_t>(data.size()));
    };
    handler.negotiation = [&into](std::uint8_t verb, std::uint8_t option) { into.negotiation(verb, option); };
    handler.subnegotiation = [&into](std::uint8_t option, const QByteArray& payload) {
        into.subnegotiation(option, payload);
    };
    return handler;
}

// One end's negotiation as its program sets it up, with what the target
// needs to judge its answers: the options it wants and the requests it
// sent that no message has answered yet.
enum class Side { Client, Server };

struct Party {
    explicit Party(Side side);
    // The end right after its opening requests, which both programs send
    // before they read anything. Copied into a party that already exists,
    // it costs no allocation: the option tables reuse their nodes.
    static const Party& Opened(Side side);
    // The answer to a received negotiation, held to the rules.
    QByteArray answer(std::uint8_t verb, std::uint8_t option);
    bool on(bool local, std::uint8_t option) const
    {
        return local ? options.localOn(option) : options.remoteOn(option);
    }

    Options options;
    std::bitset<256> wantLocal;
    std::bitset<256> wantRemote;
    std::bitset<256> askedLocal;
    std::bitset<256> askedRemote;
    QByteArray opening;
};

Party::Party(Side side)
    : options(side == Side::Client ? Options({OptBinary, OptSuppressGoAhead, OptComPort}, {OptBinary, OptSuppressGoAhead})
                                   : Options({OptBinary, OptSuppressGoAhead}, {OptBinary, OptSuppressGoAhead, OptComPort}))
{
    wantLocal.set(OptBinary).set(OptSuppressGoAhead);
    wantRemote.set(OptBinary).set(OptSuppressGoAhead);
    (side == Side::Client ? wantLocal : wantRemote).set(OptComPort);
}

const Party& Party::Opened(Side side)
{
    static const auto open = [](Side s) {
        Party party(s);
        party.opening = party.options.start();
        const QByteArray& requests = party.opening;
        if (requests.size() % 3 != 0)
            Fail("the opening requests are not whole negotiations");
        for (qsizetype i = 0; i < requests.size(); i += 3) {
            const std::uint8_t verb = Byte(requests, i + 1);
            const std::uint8_t option = Byte(requests, i + 2);
            auto& asked = verb == WILL ? party.askedLocal : party.askedRemote;
            if (Byte(requests, i) != IAC || (verb != WILL && verb != DO) || asked[option])
                Fail("an opening request that is not one WILL or DO each");
            asked.set(option);
        }
        if (party.askedLocal != party.wantLocal || party.askedRemote != party.wantRemote)
            Fail("the opening requests are not the options wanted");
        return party;
    };
    static const Party client = open(Side::Client);
    static const Party server = open(Side::Server);
    return side == Side::Client ? client : server;
}

QByteArray Party::answer(std::uint8_t verb, std::uint8_t option)
{
    // DO and DONT are about our side of an option, WILL and WONT about the
    // peer's.
    const bool local = verb == DO || verb == DONT;
    const bool enable = verb == DO || verb == WILL;
    const std::uint8_t agree = local ? WILL : DO;
    const std::uint8_t decline = local ? WONT : DONT;
    const bool wanted = (local ? wantLocal : wantRemote)[option];
    auto asked = (local ? askedLocal : askedRemote)[option];
    const bool wasAsked = asked;
    const bool wasOn = on(local, option);

    QByteArray reply = options.answer(verb, option);
    const bool isOn = on(local, option);
    if (!reply.isEmpty() && (reply.size() != 3 || Byte(reply, 0) != IAC ||
                             (Byte(reply, 1) != agree && Byte(reply, 1) != decline) || Byte(reply, 2) != option))
        Fail("an answer is not one reply about the option asked");
    const bool agreed = !reply.isEmpty() && Byte(reply, 1) == agree;
    const bool declined = !reply.isEmpty() && Byte(reply, 1) == decline;

    if (enable) {
        if (wasOn && !reply.isEmpty())
            Fail("a request for an option already on was answered");
        if (isOn != wanted)
            Fail("an enable request left a wanted option off or turned an unwanted one on");
        if (!wanted && !declined)
            Fail("a request for an option not wanted was not refused");
        if (wanted && !wasOn && wasAsked && !reply.isEmpty())
            Fail("the reply to our own request was answered");
        if (wanted && !wasOn && !wasAsked && !agreed)
            Fail("a request for a wanted option was not agreed to");
    } else {
        if (isOn)
            Fail("a disable request was not obeyed");
        if (!wasOn && !reply.isEmpty())
            Fail("a request for an option already off was answered");
        if (wasOn && !declined)
            Fail("turning an option off was not acknowledged");
        if (local && wanted && wasAsked && !options.localRefused(option))
            Fail("a refusal of our request is not reported");
    }
    if (local && isOn && options.localRefused(option))
        Fail("an option is on and refused at once");
    asked = false;
    return reply;
}

bool Agree(const Party& client, const Party& server, std::uint8_t option)
{
    return client.options.localOn(option) == server.options.remoteOn(option) &&
           client.options.remoteOn(option) == server.options.localOn(option);
}

// Client and server opened together, their requests crossing in every
// order there is: one end's requests keep their order, as on TCP. Each
// request crosses the other end's and needs no answer; after all of them
// every option both want is on at both ends. Checked once, as it does not
// depend on the input; the two ends as they then are, the same in every
// order, are where the exchanges start.
const std::array<Party, 2>& OpenedTogether()
{
    static const std::array<Party, 2> opened = [] {
        const Party& client = Party::Opened(Side::Client);
        const Party& server = Party::Opened(Side::Server);
        const auto requests = [](const Party& party) {
            std::vector<Negotiated> out;
            for (qsizetype i = 0; i < party.opening.size(); i += 3)
                out.push_back({Byte(party.opening, i + 1), Byte(party.opening, i + 2)});
            return out;
        };
        const std::vector<Negotiated> fromClient = requests(client);
        const std::vector<Negotiated> fromServer = requests(server);
        const std::size_t total = fromClient.size() + fromServer.size();
        std::array<Party, 2> result{client, server};
        // Bit i of an order set: the i-th message delivered goes to the
        // server.
        for (std::uint32_t order = 0; order < (1u << total); ++order) {
            if (static_cast<std::size_t>(std::popcount(order)) != fromClient.size())
                continue;
            Party c = client;
            Party s = server;
            std::size_t nextFromClient = 0;
            std::size_t nextFromServer = 0;
            for (std::size_t i = 0; i < total; ++i) {
                const bool toServer = ((order >> i) & 1) != 0;
                const Negotiated m = toServer ? fromClient[nextFromClient++] : fromServer[nextFromServer++];
                if (!(toServer ? s : c).answer(m.verb, m.option).isEmpty())
                    Fail("an opening request was answered although the two crossed");
            }
            for (const std::uint8_t option : {OptBinary, OptSuppressGoAhead, OptComPort}) {
                if (!Agree(c, s, option))
                    Fail("client and server opened with different views of an option");
            }
            if (!(c.options.localOn(OptComPort) && c.options.localOn(OptBinary) &&
                  c.options.localOn(OptSuppressGoAhead) && c.options.remoteOn(OptBinary) &&
                  c.options.remoteOn(OptSuppressGoAhead)))
                Fail("client and server opened without every option both want");
            result = {c, s};
        }
        return result;
    }();
    return opened;
}

// Bits taken in turn from the decoded data, over and over; none without
// data.
class Schedule {
public:
    explicit Schedule(const std::string& bits) : bits_(bits) {}
    bool next()
    {
        if (bits_.empty())
            return false;
        const auto byte = static_cast<std::uint8_t>(bits_[(at_ / 8) % bits_.size()]);
        return ((byte >> (at_++ % 8)) & 1) != 0;
    }

private:
    const std::string& bits_;
    std::size_t at_ = 0;
};

// The stream's first negotiations about the options the two ends
// negotiate reach the opened client or server, one at a time, as if the
// other end had changed its mind, and each reply goes to the other end.
// Only when both are quiet: the other end does not know it sent the
// request, and one slipped in while replies are on their way makes up a
// history no end keeping to the rules can have, in which two such ends can
// answer each other for ever.
void Exchange(const std::vector<Negotiated>& stream, const std::string& scheduleBits)
{
    static Party client(Side::Client);
    static Party server(Side::Server);
    Schedule schedule(scheduleBits);
    constexpr std::size_t MaxRequests = 8;
    std::size_t requests = 0;
    for (const Negotiated& n : stream) {
        // An option neither end wants is refused at once, and the refusal
        // asks for nothing: the single end has seen to that.
        if (n.option != OptBinary && n.option != OptSuppressGoAhead && n.option != OptComPort)
            continue;
        if (requests++ == MaxRequests)
            break;
        if (requests == 1) {
            client = OpenedTogether()[0];
            server = OpenedTogether()[1];
        }
        Party* to = schedule.next() ? &client : &server;
        QByteArray reply = to->answer(n.verb, n.option);
        // The end asked replies with its new state; the other end takes it
        // on and replies only if that changed its own; then the first has
        // nothing more to say.
        for (int replies = 0; !reply.isEmpty(); ++replies) {
            if (replies == 2)
                Fail("the two ends answer each other without end");
            to = to == &client ? &server : &client;
            reply = to->answer(Byte(reply, 1), Byte(reply, 2));
        }
        if (!Agree(client, server, n.option))
            Fail("the two ends fell quiet with different views of an option");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Events whole;
    static Events pieces;
    static Events expected;
    static const Decoder::Handler wholeHandler = Recorder(whole);
    static const Decoder::Handler piecesHandler = Recorder(pieces);

    whole.clear();
    Decoder decoder;
    decoder.feed(View(data, size), wholeHandler);

    // Every data byte, negotiation (verb and option), subnegotiation (SB,
    // option and the IAC that closes it) and payload byte came from bytes of
    // its own. The IAC in front of a command is not counted: it can be the
    // one that closed a subnegotiation left open.
    if (whole.data.size() + 2 * whole.negotiations.size() + 3 * whole.subnegotiations + whole.payloadBytes > size)
        Fail("more was decoded than the input holds");

    // Every cut through a command is tried across the corpus, at a cost per
    // input near one pass over its bytes.
    pieces.clear();
    Decoder cut;
    const std::size_t cut1 = size > 0 ? data[0] % (size + 1) : 0;
    const std::size_t cut2 = size > 1 ? cut1 + data[1] % (size - cut1 + 1) : size;
    std::size_t at = 0;
    for (const std::size_t end : {cut1, cut2, size}) {
        cut.feed(View(data + at, end - at), piecesHandler);
        at = end;
    }
    if (!(pieces == whole))
        Fail("the stream cut into pieces decoded differently");

    // What the sending side builds reads back as it was built: the middle
    // piece as data, a COM port command and a negotiation. The command's
    // value is the input over and over, as long as the third byte says:
    // short (its low five bits), or, for three values that are no Telnet
    // command, a byte short of the longest subnegotiation the decoder keeps,
    // the longest, and a byte over, which must come out cut by that byte.
    // Long values are kept rare, as one costs more than a whole short input:
    // the commands, 0xF0 and up, are what a stream is full of.
    if (size >= 3) {
        static std::string payload;
        // The option and the command take two bytes of a subnegotiation.
        constexpr qsizetype Longest = Decoder::MaxSubnegotiation - 2;
        constexpr std::uint8_t PicksLong = 0xE0;
        const qsizetype length =
            data[2] >= PicksLong && data[2] <= PicksLong + 2 ? Longest - 1 + (data[2] - PicksLong) : data[2] % 32;
        payload.resize(static_cast<std::size_t>(1 + length));
        payload[0] = static_cast<char>(data[0]);
        for (std::size_t i = 1; i < payload.size(); ++i)
            payload[i] = static_cast<char>(data[(i - 1) % size]);
        const std::uint8_t verb = std::array{WILL, WONT, DO, DONT}[data[1] % 4];
        const std::uint8_t option = data[size - 1];
        const QByteArray piece = View(data + cut1, cut2 - cut1);

        pieces.clear();
        Decoder back;
        back.feed(EscapeData(piece), piecesHandler);
        back.feed(ComPortCommand(data[0], QByteArray::fromRawData(payload.data() + 1, length)), piecesHandler);
        back.feed(Negotiation(verb, option), piecesHandler);
        expected.clear();
        expected.data.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        expected.subnegotiation(OptComPort,
                                QByteArrayView(payload.data(), std::min(1 + length, Decoder::MaxSubnegotiation - 1)));
        expected.negotiation(verb, option);
        if (!(pieces == expected))
            Fail("escaped data, a COM port command and a negotiation did not read back as sent");
    }

    // One end on its own, picked by the input's length, answering everything
    // the stream asks.
    static std::array<Party, 2> alone{Party(Side::Client), Party(Side::Server)};
    if (!whole.negotiations.empty()) {
        Party& end = alone[size % 2];
        end = Party::Opened(size % 2 == 0 ? Side::Client : Side::Server);
        for (const Negotiated& n : whole.negotiations)
            (void)end.answer(n.verb, n.option);
    }

    Exchange(whole.negotiations, whole.data);
    return 0;
}
