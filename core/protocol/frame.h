// SPDX-License-Identifier: Apache-2.0
#pragma once

// The framed message of the module protocol:
//
//   55 AA | L | command | payload (L-2 bytes) | S high | S low
//
// L counts the length byte, the command byte and the payload; S is the plain
// sum of those L bytes, sent high byte first. A frame is L + 4 bytes long.

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

namespace radioset {

inline constexpr std::uint8_t FrameHead0 = 0x55;
inline constexpr std::uint8_t FrameHead1 = 0xAA;
// Head, length, command and the two checksum bytes.
inline constexpr int FrameOverhead = 6;
inline constexpr int MaxFramePayload = 253;
inline constexpr int MaxFrameLength = MaxFramePayload + FrameOverhead;

// Sum of count bytes from data, each unsigned. Never overflows for the
// count of one frame (at most 255 bytes of at most 255).
int FrameChecksum(const std::uint8_t* data, int count);

// Computes S over the L bytes starting at frame[2], reading L from frame[2]
// itself, and stores it at frame[L+2] (high) and frame[L+3] (low). The
// buffer must hold L + 4 bytes.
void StoreFrameChecksum(std::uint8_t* frame);

// Writes head, length (payload + 2) and command at positions 0..3, the
// part of a frame that does not depend on its payload.
void WriteFrameHead(std::uint8_t* out, std::uint8_t command, int payloadLength);

// Writes a complete frame into out and returns its length (payload + 6).
// out must hold that many bytes; a payload above MaxFramePayload writes
// nothing and returns 0.
[[nodiscard]] int BuildFrame(std::uint8_t* out, std::uint8_t command, std::span<const std::uint8_t> payload);

// The same frame as a byte array, for tests and the simulated module.
QByteArray MakeFrame(std::uint8_t command, std::span<const std::uint8_t> payload);
QByteArray MakeFrame(std::uint8_t command, std::initializer_list<std::uint8_t> payload);

struct ParsedFrame {
    std::uint8_t command = 0;
    // Bytes 4 .. L+1; empty when L <= 2. Never reaches past the package.
    QByteArray payload;
};

// The package as exactly one frame: head 55 AA, n == L + 4, checksum in the
// last two bytes high byte first. Anything else (trailing bytes, two frames,
// a truncated frame) gives nothing. The shortest packages that pass are the
// 4-byte 55 AA 00 00 and the 5-byte 55 AA 01 00 01; their command byte
// doubles as a checksum byte.
[[nodiscard]] std::optional<ParsedFrame> ParseFrame(const std::uint8_t* data, int count);
[[nodiscard]] std::optional<ParsedFrame> ParseFrame(const QByteArray& package);

} // namespace radioset
