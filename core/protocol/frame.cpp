// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/frame.h"

#include <algorithm>
#include <numeric>

namespace radioset {

// The sum is kept in an int that starts at 0, so each byte adds 0..255. A count of zero or less
// gives 0 and reads nothing from data.
int FrameChecksum(const std::uint8_t* data, int count)
{
    if (count <= 0)
        return 0;
    return std::accumulate(data, data + count, 0);
}

void StoreFrameChecksum(std::uint8_t* frame)
{
    // L is read back from the buffer, so the length byte must already be stored (WriteFrameHead
    // does this). For L = 3, the sum covers frame[2..4] and lands at frame[5] and frame[6].
    const int length = frame[2];
    const int sum = FrameChecksum(frame + 2, length);
    frame[length + 2] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    frame[length + 3] = static_cast<std::uint8_t>(sum & 0xFF);
}

// BuildFrame keeps payloadLength at most 253, so the stored L of payloadLength + 2 never exceeds
// 255 and the cast does not wrap.
void WriteFrameHead(std::uint8_t* out, std::uint8_t command, int payloadLength)
{
    out[0] = FrameHead0;
    out[1] = FrameHead1;
    out[2] = static_cast<std::uint8_t>(payloadLength + 2);
    out[3] = command;
}

int BuildFrame(std::uint8_t* out, std::uint8_t command, std::span<const std::uint8_t> payload)
{
    // The size check runs before any write, so an oversized payload leaves out untouched.
    if (payload.size() > static_cast<std::size_t>(MaxFramePayload))
        return 0;
    const int payloadLength = static_cast<int>(payload.size());
    WriteFrameHead(out, command, payloadLength);
    // The payload sits right after the command byte. It must be in place before
    // StoreFrameChecksum, which sums it.
    std::copy(payload.begin(), payload.end(), out + 4);
    StoreFrameChecksum(out);
    // Two payload bytes give 8: the six bytes of FrameOverhead plus two.
    return payloadLength + FrameOverhead;
}

QByteArray MakeFrame(std::uint8_t command, std::span<const std::uint8_t> payload)
{
    if (payload.size() > static_cast<std::size_t>(MaxFramePayload))
        return {};
    // MaxFrameLength is 259 bytes, enough for any payload that passed the check above, so
    // BuildFrame stays inside this buffer.
    std::uint8_t buffer[MaxFrameLength];
    const int length = BuildFrame(buffer, command, payload);
    return {reinterpret_cast<const char*>(buffer), length};
}

QByteArray MakeFrame(std::uint8_t command, std::initializer_list<std::uint8_t> payload)
{
    return MakeFrame(command, std::span<const std::uint8_t>(payload.begin(), payload.size()));
}

std::optional<ParsedFrame> ParseFrame(const std::uint8_t* data, int count)
{
    if (count < 2 || data[0] != FrameHead0 || data[1] != FrameHead1)
        return std::nullopt;
    if (count < 3)
        return std::nullopt;
    const int length = data[2];
    // The count must be exactly L + 4. With L = 3 only a 7-byte package passes; 6 or 8 bytes fail.
    if (count != length + 4)
        return std::nullopt;
    const int sum = FrameChecksum(data + 2, length);
    // S is compared high byte first, against the last two bytes of the package.
    if (data[count - 2] != ((sum >> 8) & 0xFF) || data[count - 1] != (sum & 0xFF))
        return std::nullopt;
    ParsedFrame frame;
    frame.command = data[3];
    // The payload is the L - 2 bytes after the command. For L of 2 or less it stays empty.
    if (length > 2)
        frame.payload = QByteArray(reinterpret_cast<const char*>(data + 4), length - 2);
    return frame;
}

std::optional<ParsedFrame> ParseFrame(const QByteArray& package)
{
    // Anything longer than MaxFrameLength cannot be one frame. Rejecting it before the cast to int
    // also keeps a huge array from wrapping the count.
    if (package.size() > MaxFrameLength)
        return std::nullopt;
    return ParseFrame(reinterpret_cast<const std::uint8_t*>(package.constData()), static_cast<int>(package.size()));
}

} // namespace radioset
