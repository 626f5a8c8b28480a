// SPDX-License-Identifier: Apache-2.0
#pragma once

// The simulated module's source of bytes that are not protocol: the signal
// strength of the receive test, which wanders like a real one, and the
// noise of a garbling fault. One generator for both, so that a run is the
// same byte for byte every time.

#include <cstdint>

namespace radioset {

class ModuleNoise {
public:
    // 0x30 .. 0x6F.
    std::uint8_t signalStrength() { return static_cast<std::uint8_t>(0x30 + (step() % 0x40)); }
    // 0x80 .. 0xFF: never a frame head, so noise never starts a frame.
    std::uint8_t garbage() { return static_cast<std::uint8_t>(0x80 | (step() & 0x7F)); }

private:
    std::uint32_t step()
    {
        seed_ = seed_ * 1103515245u + 12345u;
        return seed_ >> 16;
    }
    std::uint32_t seed_ = 0x1234567u;
};

} // namespace radioset
