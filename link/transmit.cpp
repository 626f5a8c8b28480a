// SPDX-License-Identifier: Apache-2.0
#include "link/transmit.h"

#include "link/frame.h"
#include "platform/dialogs.h"
#include "platform/serial/comm_device.h"
#include "shell/form1.h"
#include "texts/texts.h"

namespace radioset {

void BeginFrame(TForm1& f, std::uint8_t length, std::uint8_t command)
{
    // Bytes 0 to 3 of every frame: the two head bytes, the length byte, then the command.
    f.TxBuffer[0] = FrameHead0;
    f.TxBuffer[1] = FrameHead1;
    f.TxBuffer[2] = length;
    f.TxBuffer[3] = command;
}

void FinishFrame(TForm1& f)
{
    // The checksum is stored before sending so the frame on the line includes it. TxBuffer[2] + 4
    // bytes are sent: a one-byte payload has length 3 and goes out as 7 bytes.
    StoreFrameChecksum(f.TxBuffer.data());
    SendFrame(f, f.TxBuffer.data(), f.TxBuffer[2] + 4);
}

void SendRequest(TForm1& f, std::uint8_t command, std::initializer_list<std::uint8_t> payload)
{
    // The length byte is two more than the payload size, so {0x00} gives 3.
    BeginFrame(f, static_cast<std::uint8_t>(2 + payload.size()), command);
    std::size_t at = 4;
    // at() checks bounds, so a payload too long for TxBuffer throws before FinishFrame and nothing
    // is sent.
    for (std::uint8_t byte : payload)
        f.TxBuffer.at(at++) = byte;
    FinishFrame(f);
}

void SendFrame(TForm1& f, const std::uint8_t* frame, int length)
{
    // With the port closed the operator is told to open it and the frame is dropped.
    if (!f.ZelCommDevice1->Active()) {
        ShowMessage(LocalizedText(StrOpenPortFirst));
        return;
    }
    // Status panel 2 is blanked just before each write.
    f.StatusBar1->SetPanelText(2, QStringLiteral(" "));
    f.ZelCommDevice1->WritePackage(frame, length);
}

} // namespace radioset
