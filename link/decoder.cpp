/*
 * Turns the module's frames into typed responses and cuts a received byte stream into frames.
 * DecodePackage runs ParseFrame on one whole package and hands the checked frame to DecodeFrame,
 * which picks the response by its command byte. Answers then matches a response to the request
 * waiting for it. FrameExtractor keeps pushed bytes in one buffer with a read offset, start_;
 * next() hands out valid frames in order, counts every skipped byte in discarded_, and lets
 * compact() trim the bytes already consumed.
 */
#include "link/decoder.h"

#include "link/requests.h"

namespace radioset {

Response DecodeFrame(std::uint8_t command, std::span<const std::uint8_t> payload)
{
    const bool hasValue = !payload.empty();
    // Value replies read only payload[0], so an empty payload breaks out to OtherFrame instead of
    // reading past the end.
    switch (command) {
    case RspCmdOk:
        return AckResponse{};
    case RspAirRate:
        if (hasValue)
            return AirRateReply{payload[0]};
        break;
    case RspChannel:
        if (hasValue)
            return ChannelReply{payload[0]};
        break;
    case RspDetect:
        return DetectReply{};
    case RspPower:
        if (hasValue)
            return PowerReply{payload[0]};
        break;
    case RspFrequencySet:
        return FrequencySetAck{};
    case RspFrequency:
        return FrequencyReply{ReadChannelPayload(payload)};
    default:
        break;
    }
    // Unknown commands, and value replies lacking their byte, keep their command here.
    return OtherFrame{command};
}

Response DecodeFrame(const ParsedFrame& frame)
{
    // The span views the frame's payload without copying and is only used during the call.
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

bool Answers(const Request& request, const Response& response)
{
    switch (request.command) {
    case CmdDetect:
        return std::holds_alternative<DetectReply>(response);
    case CmdReadAirRate:
        return std::holds_alternative<AirRateReply>(response);
    case CmdReadChannel:
        return std::holds_alternative<ChannelReply>(response);
    case CmdReadPower:
        return std::holds_alternative<PowerReply>(response);
    case CmdReadFrequency:
        if (const auto* reply = std::get_if<FrequencyReply>(&response))
            return reply->entry && reply->entry->channel == request.payload[0];
        return false;
    case CmdSetFrequency:
        return std::holds_alternative<FrequencySetAck>(response) || std::holds_alternative<AckResponse>(response);
    default:
        return std::holds_alternative<AckResponse>(response);
    }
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
    // Held bytes still count as discarded, so the total stays consistent after a clear.
    discarded_ += static_cast<std::uint64_t>(pending());
    buffer_.clear();
    start_ = 0;
}

void FrameExtractor::compact()
{
    // Keeps the buffer from growing with a long stream while sparing a move
    // of the held bytes for every frame taken.
    if (start_ > 0 && (start_ >= buffer_.size() || start_ > 4096)) {
        buffer_.remove(0, start_);
        start_ = 0;
    }
}

std::optional<int> FrameExtractor::frameAt(qsizetype at) const
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(buffer_.constData()) + at;
    const qsizetype available = buffer_.size() - at;
    // A frame carries at least its command byte (L >= 2); shorter "frames"
    // would make any 55 AA 00 00 in the noise a frame.
    if (available < 4 || d[0] != FrameHead0 || d[1] != FrameHead1 || d[2] < 2)
        return std::nullopt;
    // The length byte L counts the bytes after it up to the checksum: for L = 3, the frame is 7
    // bytes, and its last two hold the checksum, high byte first.
    const int total = d[2] + 4;
    if (available < total)
        return std::nullopt;
    const int sum = FrameChecksum(d + 2, d[2]);
    if (d[total - 2] != ((sum >> 8) & 0xFF) || d[total - 1] != (sum & 0xFF))
        return std::nullopt;
    return total;
}

std::optional<QByteArray> FrameExtractor::next()
{
    const auto* d = reinterpret_cast<const std::uint8_t*>(buffer_.constData());
    while (start_ < buffer_.size()) {
        const qsizetype available = buffer_.size() - start_;
        // Each test runs only once its byte has arrived, so a lone head byte at the buffer's end
        // waits for more.
        if (d[start_] != FrameHead0 || (available >= 2 && d[start_ + 1] != FrameHead1) ||
            (available >= 3 && d[start_ + 2] < 2)) {
            ++start_;
            ++discarded_;
            continue;
        }
        const bool complete = available >= 3 && available >= d[start_ + 2] + 4;
        if (complete) {
            if (const std::optional<int> length = frameAt(start_)) {
                QByteArray frame = buffer_.mid(start_, *length);
                start_ += *length;
                compact();
                return frame;
            }
            // Giving up only the first byte lets a real frame that starts inside this one still be
            // found.
            ++start_;
            ++discarded_;
            continue;
        }
        // An incomplete candidate may be noise that happens to start with
        // the head; a complete valid frame behind it shows that it was.
        for (qsizetype later = start_ + 1; later + 4 <= buffer_.size(); ++later) {
            if (const std::optional<int> length = frameAt(later)) {
                discarded_ += static_cast<std::uint64_t>(later - start_);
                QByteArray frame = buffer_.mid(later, *length);
                start_ = later + *length;
                compact();
                return frame;
            }
        }
        // With no later frame complete, start_ stays on the candidate and the next push retries.
        break;
    }
    compact();
    return std::nullopt;
}

} // namespace radioset
