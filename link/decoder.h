// SPDX-License-Identifier: Apache-2.0
#pragma once

// The module's responses, decoded once: a package or a stream of bytes in,
// typed responses out. The window applies them to its controls,
// radioset-cli matches them to its requests, the simulated module's tests
// check its replies with them.

#include "freqplan/channel_frame.h"
#include "link/frame.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace radioset {

struct Request;

// RspCmdOk: names no request, so it answers any set or test command.
struct AckResponse {
    friend bool operator==(const AckResponse&, const AckResponse&) = default;
};
struct AirRateReply {
    std::uint8_t code = 0;
    friend bool operator==(const AirRateReply&, const AirRateReply&) = default;
};
struct ChannelReply {
    std::uint8_t channel = 0;
    friend bool operator==(const ChannelReply&, const ChannelReply&) = default;
};
struct PowerReply {
    std::uint8_t level = 0;
    friend bool operator==(const PowerReply&, const PowerReply&) = default;
};
struct DetectReply {
    friend bool operator==(const DetectReply&, const DetectReply&) = default;
};
struct FrequencySetAck {
    friend bool operator==(const FrequencySetAck&, const FrequencySetAck&) = default;
};
// RspFrequency. A reply too short to carry the channel and both
// frequencies has no entry: nothing past the frame's end belongs to it.
struct FrequencyReply {
    std::optional<ChannelFrequencies> entry;
    friend bool operator==(const FrequencyReply&, const FrequencyReply&) = default;
};
// A valid frame that carries no response the module is known to send, or a
// value reply too short to hold its value.
struct OtherFrame {
    std::uint8_t command = 0;
    friend bool operator==(const OtherFrame&, const OtherFrame&) = default;
};

using Response = std::variant<AckResponse, AirRateReply, ChannelReply, PowerReply, DetectReply, FrequencySetAck,
                              FrequencyReply, OtherFrame>;

// The typed response a checked frame carries.
Response DecodeFrame(const ParsedFrame& frame);
Response DecodeFrame(std::uint8_t command, std::span<const std::uint8_t> payload);

// A package that is exactly one valid frame; nothing for anything else
// (trailing bytes, two frames, a wrong checksum).
std::optional<Response> DecodePackage(const std::uint8_t* data, int count);
std::optional<Response> DecodePackage(const QByteArray& package);

// Whether `response` is the answer `request` waits for: its own reply for
// the reads and the detect request (for a frequency read, of the channel
// asked for, with both frequencies), RspFrequencySet or RspCmdOk for a
// frequency set, RspCmdOk for every other command.
bool Answers(const Request& request, const Response& response);

// Cuts a byte stream into frames as each one completes: head, length and
// checksum, with no wait for an idle line. Bytes that cannot start a valid
// frame are dropped and counted. A frame whose checksum fails gives up only
// its first byte, so a real frame that began inside it is still found.
class FrameExtractor {
public:
    void push(std::span<const std::uint8_t> bytes);
    void push(const QByteArray& bytes);
    // The oldest complete valid frame, whole (head to checksum).
    std::optional<QByteArray> next();

    // Bytes dropped so far, and bytes held for a frame still incomplete.
    std::uint64_t discarded() const { return discarded_; }
    qsizetype pending() const { return buffer_.size() - start_; }
    // Drops everything held, counting it as discarded.
    void clear();

private:
    // Length of the frame starting at `at` once complete (head and L >= 2),
    // or nothing when no frame can start there or its length byte has not
    // come yet.
    std::optional<int> lengthAt(qsizetype at) const;
    bool checksumOk(qsizetype at, int length) const;
    std::optional<QByteArray> take(qsizetype at, int length);
    void compact();

    QByteArray buffer_;
    qsizetype start_ = 0;
    std::uint64_t discarded_ = 0;
    // While the frame at start_ is incomplete, later heads are looked at
    // once each: those before scanned_ have been, and of them the ones whose
    // frame is still incomplete wait here, in order.
    qsizetype scanned_ = 0;
    struct Waiting {
        qsizetype at;
        qsizetype end; // where its frame will be complete
    };
    // A QList rather than a std::deque: it takes from the front in place
    // as well, and allocates nothing until a head has to wait (a deque
    // allocates a block on construction, for every extractor).
    QList<Waiting> waiting_;
    // No waiting frame is complete before the buffer reaches this size.
    qsizetype waitingEnd_ = 0;
    void dropWaitingBefore(qsizetype at);
    void updateWaitingEnd();
};

} // namespace radioset
