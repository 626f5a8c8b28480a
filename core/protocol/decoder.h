// SPDX-License-Identifier: Apache-2.0
#pragma once

// The module's responses, decoded once: a package or a stream of bytes in,
// typed responses out. The window applies them to its controls,
// radioset-cli matches them to its requests, the simulated module's tests
// check its replies with them.

#include "core/protocol/commands.h"
#include "core/protocol/frame.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace radioset {

// The typed response a checked frame carries.
Response DecodeFrame(const ParsedFrame& frame);

// A package that is exactly one valid frame; nothing for anything else
// (trailing bytes, two frames, a wrong checksum).
[[nodiscard]] std::optional<Response> DecodePackage(const std::uint8_t* data, int count);
[[nodiscard]] std::optional<Response> DecodePackage(const QByteArray& package);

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
    // Everything held after the last frame taken, as it came; nothing is
    // held afterwards. For bytes that are no frames of the protocol.
    QByteArray takeRest();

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
