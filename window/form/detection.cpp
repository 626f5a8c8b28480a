// SPDX-License-Identifier: Apache-2.0
#include "window/form/detection.h"

#include "core/protocol/line_table.h"
#include "core/protocol/requests.h"
#include "core/comm/comm_device.h"
#include "window/controls/dialogs.h"
#include "window/form/form1.h"
#include "window/form/serial_link.h"
#include "window/form/transmit.h"
#include "window/texts/texts.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <array>

namespace radioset {

namespace {

constexpr auto kSettings = static_cast<std::uint32_t>(kSweepSettingCount);
constexpr int kTickMs = 500;

// A list the operator typed into has no selected item. The sweep then
// starts from the setting the port really uses, which is what the first
// attempt goes out at, so the first memo line names it truthfully.
template <class Value, std::size_t N>
std::uint32_t indexFor(const ComboBox* box, const std::array<Value, N>& values, Value current)
{
    const int selected = box->currentIndex();
    if (selected >= 0 && static_cast<std::size_t>(selected) < N)
        return static_cast<std::uint32_t>(selected);
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == current)
            return static_cast<std::uint32_t>(i);
    return 0;
}

void logAttempt(TForm1& f)
{
    f.SweepLine.clear();
    f.SweepLine += SweepLabels().at(static_cast<qsizetype>(f.SweepIndex));
    f.SweepLine += LocalizedText(StrDetectRadio, f.LanguageIndex());
    f.Memo1->AppendLine(f.SweepLine);
}

} // namespace

void StartDetection(TForm1& f)
{
    if (!PortReady(f)) {
        f.Prompts.ShowMessage(LocalizedText(StrOpenPortFirst, f.LanguageIndex()));
        return;
    }
    SendRequest(f, DetectRequest());
    f.Memo1->clear();
    f.Timer1->stop();
    f.Timer1->setInterval(kTickMs);
    f.Timer1->start();
    f.SweepTries = 0;
    const LineChoice start{static_cast<int>(indexFor(f.ComboBox2, kLineBauds, f.ZelCommDevice1->Baud())),
                           static_cast<int>(indexFor(f.ComboBox4, kLineParities, f.ZelCommDevice1->Parity()))};
    f.SweepIndex = static_cast<std::uint32_t>(start.sweepIndex());
    logAttempt(f);
    f.RadioDetected = 0;
}

void DetectionTick(TForm1& f)
{
    if (f.DetectionTickRunning)
        return;
    const QScopedValueRollback<bool> running(f.DetectionTickRunning, true);

    if (f.RadioDetected) {
        f.Timer1->stop();
        return;
    }
    f.SweepIndex += 1;
    if (f.SweepIndex > kSettings - 1)
        f.SweepIndex = 0;
    logAttempt(f);
    const LineChoice choice = LineChoice::FromSweepIndex(static_cast<int>(f.SweepIndex));
    f.ComboBox2->setCurrentIndex(choice.rateIndex);
    f.ComboBox4->setCurrentIndex(choice.parityIndex);
    ClosePort(f);
    OpenPortFromSettings(f);
    // The detect request's length of the buffer as it stands: a command sent
    // since the click has replaced the detect request, and goes out instead.
    SendFrame(f, f.TxBuffer.data(), DetectRequest().FrameLength());
    f.SweepTries += 1;
    if (f.SweepTries > kSettings - 1) {
        f.Timer1->stop();
        f.Prompts.ShowMessage(LocalizedText(StrConnectErr, f.LanguageIndex()));
    }
}

void HandleReply(TForm1& f, const DetectReply&)
{
    if (f.RadioDetected)
        return;
    f.RadioDetected = 1;
    f.Memo1->AppendLine(LocalizedText(StrConnectOk, f.LanguageIndex()));
    // The module's own rate and parity lists mirror the line-setting lists.
    f.ComboBox6->setCurrentIndex(f.ComboBox2->currentIndex());
    f.ComboBox8->setCurrentIndex(f.ComboBox4->currentIndex());
}

} // namespace radioset
