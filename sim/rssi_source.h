// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the simulated module streams as signal strength during a receive
// test: a fixed value, a walk that wanders between two values as a real
// reading does while someone turns an antenna, or the values of a file (a
// recording from the field) played in a loop. Every source is the same byte
// for byte on every run, so that a test can predict it.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace radioset {

class RssiSource {
public:
    static RssiSource Constant(std::uint8_t value);
    // Starts half-way and moves by at most kWalkStep a reading, never past
    // either end; `low` <= `high`.
    static RssiSource Walk(std::uint8_t low, std::uint8_t high);
    // Plays `values` in a loop; must not be empty.
    static RssiSource Sequence(std::vector<std::uint8_t> values);

    // Reads the form --rssi takes: "N" (0..255), "LOW..HIGH", or "file:PATH"
    // with decimal values 0..255 apart by white space. Nothing, with the
    // reason in `why`, when it is none of them or the file cannot be used.
    static std::optional<RssiSource> Parse(const QString& text, QString& why);

    static constexpr int kWalkStep = 3;

    std::uint8_t next();

private:
    RssiSource() = default;
    enum class Kind { Constant, Walk, Sequence };
    Kind kind_ = Kind::Constant;
    std::uint8_t low_ = 0;
    std::uint8_t high_ = 0;
    int at_ = 0; // the walk's value, or the place in the sequence
    std::vector<std::uint8_t> values_;
    std::uint32_t seed_ = 0x2545F49u;
    std::uint32_t random();
};

} // namespace radioset
