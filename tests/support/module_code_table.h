// SPDX-License-Identifier: Apache-2.0
#pragma once

// The module's setting codes and the whole frames that carry them, written
// out byte by byte from the module's documented code lists. Nothing here
// comes from the program's own tables or builders: a code swapped in the
// program must disagree with these rows wherever it shows (the builders,
// the window, radioset-cli, the simulated module).
//
// An item is the position in the window's list: the rate lists read
// "1200bps" .. "38400bps", the parity list "None", "Odd", "Even", the power
// list "0DB" .. "15DB", the mode list transparent forwarding, then
// frame-head detection.

namespace radioset::test_support {

// CmdSetSerialRate 0x28: one byte, the parity bits (None 00, Odd 20,
// Even 30) OR the rate bits (1200 03, 2400 02, 4800 01, 9600 00, 19200 06,
// 38400 07).
struct SerialRateCode {
    int baud;
    int rateItem;
    const char* parity;
    int parityItem;
    const char* set;
};

inline constexpr SerialRateCode kSerialRateFrames[] = {
    {1200, 0, "None", 0, "55 AA 03 28 03 00 2E"},
    {1200, 0, "Odd", 1, "55 AA 03 28 23 00 4E"},
    {1200, 0, "Even", 2, "55 AA 03 28 33 00 5E"},
    {2400, 1, "None", 0, "55 AA 03 28 02 00 2D"},
    {2400, 1, "Odd", 1, "55 AA 03 28 22 00 4D"},
    {2400, 1, "Even", 2, "55 AA 03 28 32 00 5D"},
    {4800, 2, "None", 0, "55 AA 03 28 01 00 2C"},
    {4800, 2, "Odd", 1, "55 AA 03 28 21 00 4C"},
    {4800, 2, "Even", 2, "55 AA 03 28 31 00 5C"},
    {9600, 3, "None", 0, "55 AA 03 28 00 00 2B"},
    {9600, 3, "Odd", 1, "55 AA 03 28 20 00 4B"},
    {9600, 3, "Even", 2, "55 AA 03 28 30 00 5B"},
    {19200, 4, "None", 0, "55 AA 03 28 06 00 31"},
    {19200, 4, "Odd", 1, "55 AA 03 28 26 00 51"},
    {19200, 4, "Even", 2, "55 AA 03 28 36 00 61"},
    {38400, 5, "None", 0, "55 AA 03 28 07 00 32"},
    {38400, 5, "Odd", 1, "55 AA 03 28 27 00 52"},
    {38400, 5, "Even", 2, "55 AA 03 28 37 00 62"},
};

// CmdSetAirRate 0x20 carries 05 and the code; RspAirRate 0x23 carries the
// code alone. 1200 12, 2400 24, 4800 48, 9600 96, 19200 19, 38400 38.
struct AirRateCode {
    int baud;
    int item;
    const char* set;
    const char* reply;
};

inline constexpr AirRateCode kAirRateFrames[] = {
    {1200, 0, "55 AA 04 20 05 12 00 3B", "55 AA 03 23 12 00 38"},
    {2400, 1, "55 AA 04 20 05 24 00 4D", "55 AA 03 23 24 00 4A"},
    {4800, 2, "55 AA 04 20 05 48 00 71", "55 AA 03 23 48 00 6E"},
    {9600, 3, "55 AA 04 20 05 96 00 BF", "55 AA 03 23 96 00 BC"},
    {19200, 4, "55 AA 04 20 05 19 00 42", "55 AA 03 23 19 00 3F"},
    {38400, 5, "55 AA 04 20 05 38 00 61", "55 AA 03 23 38 00 5E"},
};

// CmdSetPower 0x33 and RspPower 0x53 carry the level, item + 1.
struct PowerCode {
    const char* name;
    int item;
    const char* set;
    const char* reply;
};

inline constexpr PowerCode kPowerFrames[] = {
    {"0DB", 0, "55 AA 03 33 01 00 37", "55 AA 03 53 01 00 57"},
    {"5DB", 1, "55 AA 03 33 02 00 38", "55 AA 03 53 02 00 58"},
    {"10DB", 2, "55 AA 03 33 03 00 39", "55 AA 03 53 03 00 59"},
    {"15DB", 3, "55 AA 03 33 04 00 3A", "55 AA 03 53 04 00 5A"},
};

// CmdSetWorkMode 0x81: transparent forwarding 11, frame-head detection 22.
struct WorkModeCode {
    const char* name; // as radioset-cli takes it
    int item;
    const char* set;
};

inline constexpr WorkModeCode kWorkModeFrames[] = {
    {"transparent", 0, "55 AA 03 81 11 00 95"},
    {"frame-head", 1, "55 AA 03 81 22 00 A6"},
};

// CmdSetFrameHead 0x82: the one or two hexadecimal digits the operator
// types, as a byte.
struct FrameHeadCode {
    const char* text;
    unsigned char value;
    const char* set;
};

inline constexpr FrameHeadCode kFrameHeadFrames[] = {
    {"7E", 0x7E, "55 AA 03 82 7E 01 03"},
    {"7e", 0x7E, "55 AA 03 82 7E 01 03"},
    {"00", 0x00, "55 AA 03 82 00 00 85"},
    {"FF", 0xFF, "55 AA 03 82 FF 01 84"},
    {"A", 0x0A, "55 AA 03 82 0A 00 8F"},
};

// The module's plain acknowledgement, RspCmdOk 0x20 with no payload.
inline constexpr const char* kAckFrame = "55 AA 02 20 00 22";

} // namespace radioset::test_support
