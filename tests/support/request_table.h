// SPDX-License-Identifier: Apache-2.0
#pragma once

// The request frames of the protocol with their exact bytes on the line,
// one table for every test that checks what goes out: the builders', the
// window's (by clicks on its controls) and radioset-cli's (by arguments).
// Every code of every setting list is in module_code_table.h.

#include "core/plan/codec.h"
#include "core/protocol/codes.h"
#include "core/protocol/requests.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace radioset::test_support {

struct GoldenRequest {
    const char* name;
    Request request;
    const char* bytes; // hexadecimal, blanks between bytes
};

inline const std::array<GoldenRequest, 25>& GoldenRequests()
{
    static const std::array<GoldenRequest, 25> table{{
        {"detect", DetectRequest(), "55 AA 04 27 00 00 00 2B"},
        {"read air rate", ReadAirRateRequest(), "55 AA 03 23 00 00 26"},
        {"set air rate 9600", SetAirRateRequest(0x96), "55 AA 04 20 05 96 00 BF"},
        {"read channel", ReadChannelRequest(), "55 AA 03 24 00 00 27"},
        {"set channel 1", SetChannelRequest(1), "55 AA 06 07 01 00 00 00 00 0E"},
        {"set channel 255", SetChannelRequest(255), "55 AA 06 07 FF 00 00 00 01 0C"},
        {"set serial rate 38400 even", SetSerialRateRequest(SerialRatePayload(5, 2)), "55 AA 03 28 37 00 62"},
        {"set serial rate none chosen", SetSerialRateRequest(SerialRatePayload(-1, -1)), "55 AA 03 28 00 00 2B"},
        {"set mode transparent", SetWorkModeRequest(kTransparentMode), "55 AA 03 81 11 00 95"},
        {"set mode frame head", SetWorkModeRequest(kFrameHeadMode), "55 AA 03 81 22 00 A6"},
        {"set frame head 7E", SetFrameHeadRequest(0x7E), "55 AA 03 82 7E 01 03"},
        {"read power", ReadPowerRequest(), "55 AA 03 53 00 00 56"},
        {"set power 15DB", SetPowerRequest(4), "55 AA 03 33 04 00 3A"},
        {"read frequency 1", ReadFrequencyRequest(1), "55 AA 04 59 01 00 00 5E"},
        {"read frequency 16", ReadFrequencyRequest(16), "55 AA 04 59 10 00 00 6D"},
        {"read frequency 17", ReadFrequencyRequest(17), "55 AA 04 59 11 00 00 6E"},
        {"set frequency 1 433.925", SetFrequencyRequest({1, EncodeFrequency(QStringLiteral("433.925")),
                                                         EncodeFrequency(QStringLiteral("433.925"))}),
         "55 AA 0B 58 01 43 39 25 00 43 39 25 00 01 A6"},
        {"carrier test", CarrierTestRequest(), "55 AA 03 67 00 00 6A"},
        {"01 test", ZeroOneTestRequest(), "55 AA 03 69 00 00 6C"},
        {"receive test", RxTestRequest(), "55 AA 03 66 00 00 69"},
        {"stop test", StopTestRequest(), "55 AA 03 68 00 00 6B"},
        {"trim up fine", TrimUpFineRequest(), "55 AA 03 71 00 00 74"},
        {"trim down fine", TrimDownFineRequest(), "55 AA 03 72 00 00 75"},
        {"trim up coarse", TrimUpCoarseRequest(), "55 AA 03 51 0A 00 5E"},
        {"trim down coarse", TrimDownCoarseRequest(), "55 AA 03 52 0A 00 5F"},
    }};
    return table;
}

// The entry of that name; the table's names are fixed, so a typo fails loudly.
inline const GoldenRequest& Golden(const char* name)
{
    for (const GoldenRequest& g : GoldenRequests())
        if (std::string_view(g.name) == name)
            return g;
    throw std::out_of_range(name);
}

} // namespace radioset::test_support
