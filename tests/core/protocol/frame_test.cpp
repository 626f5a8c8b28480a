// SPDX-License-Identifier: Apache-2.0
#include "core/protocol/frame.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>
#include <ostream>
#include <vector>

using namespace radioset;

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

TEST(FrameChecksum, SumsUnsignedBytesWithoutOverflow)
{
    std::vector<std::uint8_t> full(255, 0xFF);
    EXPECT_EQ(FrameChecksum(full.data(), 255), 255 * 255);
    const std::uint8_t some[] = {0x06, 0x07, 0xFF, 0x00};
    EXPECT_EQ(FrameChecksum(some, 4), 0x10C);
    EXPECT_EQ(FrameChecksum(some, 0), 0);
}

TEST(FrameChecksum, StoresFromTheLengthByte)
{
    // The checksum is computed over as many bytes as the stored length byte
    // says, even when later positions hold leftovers of a longer frame.
    std::uint8_t buffer[10] = {0x55, 0xAA, 0x03, 0x24, 0x05, 0x99, 0x99, 0x77, 0x77, 0x77};
    StoreFrameChecksum(buffer);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer), 10), Hex("55 AA 03 24 05 00 2C 77 77 77"));
}

struct PackageCase {
    const char* name;
    const char* bytes;
    bool valid;
    int command;
    const char* payload;
};

void PrintTo(const PackageCase& c, std::ostream* os)
{
    *os << c.bytes;
}

class Packages : public ::testing::TestWithParam<PackageCase> {};

TEST_P(Packages, AreExactlyOneFrameOrNothing)
{
    const PackageCase& c = GetParam();
    const auto parsed = ParseFrame(Hex(c.bytes));
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(parsed->command, c.command);
        EXPECT_EQ(parsed->payload, Hex(c.payload));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Validation, Packages,
    ::testing::Values(
        PackageCase{"Channel5", "55 AA 03 24 05 00 2C", true, 0x24, "05"},
        PackageCase{"Ack", "55 AA 02 20 00 22", true, 0x20, ""},
        PackageCase{"LastByteChanged", "55 AA 03 24 05 00 2D", false, 0, ""},
        PackageCase{"TrailingByte", "55 AA 03 24 05 00 2C 00", false, 0, ""},
        PackageCase{"TwoFramesMerged", "55 AA 03 24 05 00 2C 55 AA 02 20 00 22", false, 0, ""},
        // Ends in the checksum of the frame it starts with.
        PackageCase{"SameFrameTwice", "55 AA 03 24 05 00 2C 55 AA 03 24 05 00 2C", false, 0, ""},
        PackageCase{"ChecksumSwapped", "55 AA 03 24 05 2C 00", false, 0, ""},
        PackageCase{"HighChecksumByteChanged", "55 AA 03 24 05 01 2C", false, 0, ""},
        PackageCase{"OneByteShort", "55 AA 03 24 05 00", false, 0, ""},
        PackageCase{"WrongHead", "AA 55 03 24 05 00 2C", false, 0, ""},
        // Checksum right over the rest: only the second head byte is wrong.
        PackageCase{"SecondHeadByteWrong", "55 AB 03 24 05 00 2C", false, 0, ""},
        PackageCase{"HeadOnly", "55 AA", false, 0, ""},
        PackageCase{"HeadAndZeroLength", "55 AA 00", false, 0, ""},
        PackageCase{"Empty", "", false, 0, ""},
        // The command byte of these shortest frames is a checksum byte too.
        PackageCase{"FourByteMinimal", "55 AA 00 00", true, 0x00, ""},
        PackageCase{"FiveByteMinimal", "55 AA 01 00 01", true, 0x00, ""},
        PackageCase{"CarryAccepted", "55 AA 06 07 FF 00 00 00 01 0C", true, 0x07, "FF 00 00 00"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ParseFrame, NeverReadsPastThePackage)
{
    // A frame with L = 3 cut before its checksum: the parser must not look
    // at the bytes that follow in the caller's buffer.
    std::vector<std::uint8_t> heap = {0x55, 0xAA, 0x03, 0x24, 0x05};
    EXPECT_FALSE(ParseFrame(heap.data(), static_cast<int>(heap.size())));
    EXPECT_FALSE(ParseFrame(QByteArray(1200, '\x55')));
}

} // namespace
