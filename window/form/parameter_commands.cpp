// SPDX-License-Identifier: Apache-2.0
#include "window/form/parameter_commands.h"

#include "core/base/conversions.h"
#include "core/protocol/codes.h"
#include "core/protocol/decoder.h"
#include "core/protocol/requests.h"
#include "window/controls/dialogs.h"
#include "window/form/form1.h"
#include "window/form/transmit.h"

#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cstdint>

namespace radioset {

namespace {

// The code of the selected item, or 0 when none is selected.
template <std::size_t N>
std::uint8_t codeOf(const ComboBox* box, const std::array<std::uint8_t, N>& codes)
{
    const int index = box->currentIndex();
    return index >= 0 && static_cast<std::size_t>(index) < N ? codes[static_cast<std::size_t>(index)] : 0;
}

// The low byte of a number's two's complement: 256 is 00, -1 is FF.
std::uint8_t lowByte(int value)
{
    return static_cast<std::uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

void askToChoose(TForm1& f)
{
    f.Prompts.ShowMessage(QStringLiteral("请选择"));
}

} // namespace

void SetSerialRate(TForm1& f)
{
    SendRequest(f, SetSerialRateRequest(SerialRatePayload(f.ComboBox6->currentIndex(), f.ComboBox8->currentIndex())));
}

void ReadAirRate(TForm1& f)
{
    f.ComboBox7->setCurrentIndex(-1);
    SendRequest(f, ReadAirRateRequest());
}

void SetAirRate(TForm1& f)
{
    // Without a chosen rate the frame would carry whatever byte the last
    // command left in the buffer: refuse, as the power level does.
    if (f.ComboBox7->currentIndex() < 0) {
        askToChoose(f);
        return;
    }
    SendRequest(f, SetAirRateRequest(codeOf(f.ComboBox7, kAirRateCodes)));
}

void ReadChannel(TForm1& f, QLineEdit* edit)
{
    edit->setText(QString());
    SendRequest(f, ReadChannelRequest());
}

void SetChannel(TForm1& f, QLineEdit* edit)
{
    BeginRequest(f, SetChannelRequest(0));
    SendRequest(f, SetChannelRequest(lowByte(StrToInt(edit->text())))); // may throw: nothing is sent
}

void ReadPower(TForm1& f)
{
    f.ComboBox10->setCurrentIndex(-1);
    SendRequest(f, ReadPowerRequest());
}

void SetPower(TForm1& f)
{
    if (f.ComboBox10->currentText().isEmpty()) {
        askToChoose(f);
        return;
    }
    SendRequest(f, SetPowerRequest(lowByte(f.ComboBox10->currentIndex() + 1)));
}

void SetWorkMode(TForm1& f)
{
    SendRequest(f, SetWorkModeRequest(f.ComboBox9->currentIndex() == 0 ? kTransparentMode : kFrameHeadMode));
}

void WorkModeChanged(TForm1& f)
{
    // The frame head only means something in frame-head detection mode.
    const bool frameHead = f.ComboBox9->currentIndex() != 0;
    f.Edit3->setEnabled(frameHead);
    f.Button25->setEnabled(frameHead);
}

void SetFrameHead(TForm1& f)
{
    BeginRequest(f, SetFrameHeadRequest(0));
    SendRequest(f, SetFrameHeadRequest(lowByte(StrToInt(QStringLiteral("0x") + f.Edit3->text())))); // may throw
}

void HandleReply(TForm1& f, const AirRateReply& reply)
{
    if (const int index = IndexOfCode(kAirRateCodes, reply.code); index >= 0)
        f.ComboBox7->setCurrentIndex(index);
}

void HandleReply(TForm1& f, const ChannelReply& reply)
{
    f.Edit1->setText(QString::number(reply.channel));
    f.Edit4->setText(QString::number(reply.channel));
}

void HandleReply(TForm1& f, const PowerReply& reply)
{
    const int level = reply.level;
    f.ComboBox10->setCurrentIndex(level >= kPowerLevelMin && level <= kPowerLevelMax ? level - kPowerLevelMin : -1);
}

} // namespace radioset
