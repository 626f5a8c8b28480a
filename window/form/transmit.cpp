// SPDX-License-Identifier: Apache-2.0
#include "window/form/transmit.h"

#include "core/protocol/frame.h"
#include "core/protocol/requests.h"
#include "core/comm/comm_device.h"
#include "window/controls/dialogs.h"
#include "window/form/form1.h"
#include "window/form/serial_link.h"
#include "window/texts/texts.h"

#include <algorithm>
#include <span>

namespace radioset {

void BeginRequest(TForm1& f, const Request& request)
{
    WriteFrameHead(f.TxBuffer.data(), request.command, request.payloadLength);
}

void SendRequest(TForm1& f, const Request& request)
{
    // WriteRequest fills TxBuffer through a span over it and returns the frame's byte count, which
    // is exactly what SendFrame puts on the line.
    const int length = WriteRequest(request, std::span<std::uint8_t>(f.TxBuffer));
    SendFrame(f, f.TxBuffer.data(), length);
}

void SendRequest(TForm1& f, std::uint8_t command, std::initializer_list<std::uint8_t> payload)
{
    Request request;
    request.command = command;
    // Payload bytes beyond the Request's fixed capacity are dropped rather than overflowing it,
    // and payloadLength records only the bytes actually copied.
    const std::size_t count = std::min(payload.size(), request.payload.size());
    request.payloadLength = static_cast<std::uint8_t>(count);
    std::copy_n(payload.begin(), count, request.payload.begin());
    SendRequest(f, request);
}

void SendFrame(TForm1& f, const std::uint8_t* frame, int length)
{
    // The port check comes first, so with the port closed neither status panel 2 nor the line is
    // touched.
    if (!PortReady(f)) {
        f.Prompts.ShowMessage(LocalizedText(StrOpenPortFirst, f.LanguageIndex()));
        return;
    }
    f.StatusBar1->SetPanelText(2, QStringLiteral(" "));
    f.ZelCommDevice1->WritePackage(frame, length);
}

} // namespace radioset
