// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace radioset {

namespace {

// The first position from `from` on that holds FrameHead0, or `size`.
qsizetype NextHead0(const std::uint8_t* d, qsizetype from, qsizetype size)
{
    if (from >= size)
        return size;
    const void* head = std::memchr(d + from, FrameHead0, static_cast<std::size_t>(size - from));
    return head ? static_cast<const std::uint8_t*>(head) - d : size;
}

} // namespace

Response DecodeFrame(const ParsedFrame& frame)
{
    return DecodeFrame(frame.command, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(frame.payload.constData()),
                                                                     static_cast<std::size_t>(frame.payload.size())));
}

std::optional<Response> DecodePackage(const std::uint8_t* data, int count)
{
    const std::optional<ParsedFrame> frame = ParseFrame(data, count);
    if (!frame)
        return std::nullopt;
    return DecodeFrame(*frame);
}

std::optional<Response> DecodePackage(const QByteArray& package)
{
    const std::optional<ParsedFrame> frame = ParseFrame(package);
    if (!frame)
        return std::nullopt;
    return DecodeFrame(*frame);
}

void FrameExtractor::push(std::span<const std::uint8_t> bytes)
{
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

void FrameExtractor::push(const QByteArray& bytes)
{
    buffer_.append(bytes);
}

void FrameExtractor::clear()
{
    discarded_ += static_cast<std::uint64_t>(pending());
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    waiting_.clear();
    waitingEnd_ = 0;
}

QByteArray FrameExtractor::takeRest()
{
    QByteArray rest = buffer_.mid(start_);
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
    waiting_.clear();
    waitingEnd_ = 0;
    return rest;
}

void FrameExtractor::dropWaitingBefore(qsizetype at)
{
    bool dropped = false;
    while (!waiting_.empty() && waiting_.front().at < at) {
        waiting_.pop_front();
        dropped = true;
    }
    if (dropped)
        updateWaitingEnd();
}

void FrameExtractor::updateWaitingEnd()
{
    waitingEnd_ = std::numeric_limits<qsizetype>::max();
    for (const Waiting& w : waiting_)
        waitingEnd_ = std::min(waitingEnd_, w.end);
}

std::optional<int> FrameExtractor::lengthAt(qsizetype at) const
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(buffer_.constData());
    const qsizetype available = buffer_.size() - at;
    // A frame carries at least its command byte (L >= 2); shorter "frames"
    // would make any 55 AA 00 00 in the noise a frame.
    if (available < 3 || d[at] != FrameHead0 || d[at + 1] != FrameHead1 || d[at + 2] < 2)
        return std::nullopt;
    return d[at + 2] + 4;
}

bool FrameExtractor::checksumOk(qsizetype at, int length) const
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(buffer_.constData()) + at;
    const int sum = FrameChecksum(d + 2, d[2]);
    return d[length - 2] == ((sum >> 8) & 0xFF) && d[length - 1] == (sum & 0xFF);
}

std::optional<QByteArray> FrameExtractor::take(qsizetype at, int length)
{
    discarded_ += static_cast<std::uint64_t>(at - start_);
    QByteArray frame = buffer_.mid(at, length);
    start_ = at + length;
    dropWaitingBefore(start_);
    scanned_ = std::max(scanned_, start_);
    compact();
    return frame;
}

void FrameExtractor::compact()
{
    // Keeps the buffer from growing with a long stream while sparing a move
    // of the held bytes for every frame taken.
    if (start_ == 0 || (start_ < buffer_.size() && start_ <= 4096))
        return;
    buffer_.remove(0, start_);
    scanned_ = std::max<qsizetype>(0, scanned_ - start_);
    for (Waiting& w : waiting_) {
        w.at -= start_;
        w.end -= start_;
    }
    if (!waiting_.empty())
        waitingEnd_ -= start_;
    start_ = 0;
}

std::optional<QByteArray> FrameExtractor::next()
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(buffer_.constData());
    const qsizetype size = buffer_.size();
    while (start_ < size) {
        if (d[start_] != FrameHead0) {
            // Noise: dropped up to the next byte that may start a head.
            const qsizetype to = NextHead0(d, start_, size);
            discarded_ += static_cast<std::uint64_t>(to - start_);
            start_ = to;
            dropWaitingBefore(start_);
            continue;
        }
        const qsizetype available = size - start_;
        // Not a head, as far as the bytes so far show: drop one byte.
        if ((available >= 2 && d[start_ + 1] != FrameHead1) ||
            (available >= 3 && d[start_ + 2] < 2)) {
            ++start_;
            ++discarded_;
            dropWaitingBefore(start_);
            continue;
        }
        const std::optional<int> length = lengthAt(start_);
        if (length && available >= *length) {
            if (checksumOk(start_, *length))
                return take(start_, *length);
            ++start_;
            ++discarded_;
            dropWaitingBefore(start_);
            continue;
        }
        // An incomplete candidate may be noise that happens to start with
        // the head; a complete valid frame behind it shows that it was.
        // Earlier heads first: those still waiting, then the new ones.
        if (!waiting_.empty() && size >= waitingEnd_) {
            for (auto it = waiting_.begin(); it != waiting_.end();) {
                if (size < it->end) {
                    ++it;
                    continue;
                }
                const Waiting w = *it;
                if (checksumOk(w.at, static_cast<int>(w.end - w.at)))
                    return take(w.at, static_cast<int>(w.end - w.at));
                it = waiting_.erase(it);
            }
            updateWaitingEnd();
        }
        for (scanned_ = NextHead0(d, std::max(scanned_, start_ + 1), size); scanned_ < size;
             scanned_ = NextHead0(d, scanned_ + 1, size)) {
            const qsizetype at = scanned_;
            if (size - at < 3)
                break; // its length byte has not come: look again later
            const std::optional<int> l = lengthAt(at);
            if (!l)
                continue;
            if (size - at < *l) {
                waiting_.push_back({at, at + *l});
                waitingEnd_ = waiting_.size() == 1 ? at + *l : std::min(waitingEnd_, at + *l);
                continue;
            }
            if (checksumOk(at, *l))
                return take(at, *l);
        }
        break;
    }
    compact();
    return std::nullopt;
}

} // namespace radioset
