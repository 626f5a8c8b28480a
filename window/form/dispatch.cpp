// SPDX-License-Identifier: Apache-2.0
#include "window/form/dispatch.h"

#include "core/protocol/decoder.h"
#include "core/comm/comm_device.h"
#include "window/form/detection.h"
#include "window/form/form1.h"
#include "window/form/parameter_commands.h"
#include "window/form/transfer.h"
#include "window/texts/texts.h"

#include <QTimer>

#include <variant>

namespace radioset {

namespace {

// The acknowledgement answers many commands, a channel's write among them.
void HandleReply(TForm1& f, const AckResponse&)
{
    f.StatusBar1->SetPanelText(2, LocalizedText(StrCmdSucceed, f.LanguageIndex()));
    if (f.BulkWriteActive)
        AdvanceFrequencyWrite(f);
}

// A frame whose code has no route is dropped.
void HandleReply(TForm1&, const OtherFrame&) {}

} // namespace

void ReceivePackage(TForm1& f, int notifyType)
{
    // Always consume first, so a package that is about to be discarded does
    // not stay in the queue and crowd out later ones.
    const int n = f.ZelCommDevice1->ReadPackage(f.RxBuffer.data(), static_cast<int>(f.RxBuffer.size()));
    if (notifyType & TZelCommDevice::NotifyLineError)
        f.ReceiveHold = true;
    // The hold lasts until 300 ms pass without any notification at all.
    f.Timer2->stop();
    f.Timer2->setInterval(300);
    f.Timer2->start();
    if (n <= 0 || f.ReceiveHold)
        return;
    DispatchResponse(f, f.RxBuffer.data(), n);
}

void DispatchResponse(TForm1& f, const std::uint8_t* buffer, int n)
{
    // A long receive test keeps its newest samples in view.
    if (f.RssiDumpOn) {
        for (int i = 0; i < n; ++i)
            f.Memo1->AppendLine(QStringLiteral("RSSI:%1").arg(buffer[i]), Memo::Overflow::DropOldest);
    }
    const std::optional<Response> response = DecodePackage(buffer, n);
    if (!response)
        return;
    // Each reply's effect is the HandleReply overload its handlers declare
    // beside them; a response type without one does not compile.
    std::visit([&f](const auto& reply) { HandleReply(f, reply); }, *response);
}

} // namespace radioset
