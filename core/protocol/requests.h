// SPDX-License-Identifier: Apache-2.0
#pragma once

// Every request of the module protocol, each built by one function from
// the command table. WriteRequest puts the frame into
// a caller's buffer (the window's TxBuffer, which keeps whatever lies past
// the frame), RequestBytes returns it.

#include "core/protocol/commands.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <span>

namespace radioset {

Request DetectRequest();
Request ReadAirRateRequest();
// `code` is one of kAirRateCodes.
Request SetAirRateRequest(std::uint8_t code);
Request ReadChannelRequest();
Request SetChannelRequest(std::uint8_t channel);
// `payload` is SerialRatePayload(rate, parity).
Request SetSerialRateRequest(std::uint8_t payload);
// kTransparentMode or kFrameHeadMode.
Request SetWorkModeRequest(std::uint8_t mode);
Request SetFrameHeadRequest(std::uint8_t head);
Request ReadPowerRequest();
// Level 1..4 ("0DB".."15DB"); 0 when the window has no level chosen.
Request SetPowerRequest(std::uint8_t level);
Request ReadFrequencyRequest(std::uint8_t channel);
Request SetFrequencyRequest(const ChannelFrequencies& entry);
Request CarrierTestRequest();
Request ZeroOneTestRequest();
Request RxTestRequest();
Request StopTestRequest();
Request TrimUpFineRequest();
Request TrimDownFineRequest();
Request TrimUpCoarseRequest();
Request TrimDownCoarseRequest();

// Writes the complete frame at out[0 .. FrameLength()) and returns its
// length; nothing past it is touched.
[[nodiscard]] int WriteRequest(const Request& request, std::span<std::uint8_t> out);
QByteArray RequestBytes(const Request& request);

} // namespace radioset
