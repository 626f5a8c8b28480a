// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <initializer_list>

namespace radioset {

class TForm1;
struct Request;

// Every request is built in the window's TxBuffer, which is never cleared:
// a request overwrites only its own frame's positions, and the detection
// sweep re-sends the first 8 bytes as they stand.
//
// A handler whose payload comes from a control that may throw commits the
// head, length and command first (BeginRequest); when the control throws,
// those bytes stay and nothing is sent. SendRequest writes the whole frame
// and sends it.
void BeginRequest(TForm1& form, const Request& request);
void SendRequest(TForm1& form, const Request& request);

// A request from its command and payload (at most the longest request's).
void SendRequest(TForm1& form, std::uint8_t command, std::initializer_list<std::uint8_t> payload);

// With the port open: a blank in status panel 2, then the bytes to the
// line. With it closed: "open the port first" in a box, nothing sent.
void SendFrame(TForm1& form, const std::uint8_t* frame, int length);

} // namespace radioset
