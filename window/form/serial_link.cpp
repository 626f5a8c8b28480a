// SPDX-License-Identifier: Apache-2.0
#include "window/form/serial_link.h"

#include "core/protocol/line_table.h"
#include "core/comm/comm_device.h"
#include "window/controls/dialogs.h"
#include "window/form/form1.h"
#include "window/texts/texts.h"

#include <QPushButton>

#include <array>

namespace radioset {

namespace {

// Index 0 of the data-bits list selects 7 bits, index 1 selects 8 and index 2 selects 9.
constexpr std::array<int, 3> kDataBits{7, 8, 9};
// Index 0 of the stop-bits list selects one stop bit and index 1 selects two.
constexpr std::array<TStopBits, 2> kStopBits{sbOneStopBit, sbTwoStopBit};

// The selected index when it names an entry of the table, else nothing.
template <class Table>
const typename Table::value_type* chosen(const ComboBox* box, const Table& table)
{
    const int index = box->currentIndex();
    // A negative index (no selection) or an index past the table's end returns null, so the caller
    // leaves the port's setting unchanged.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return nullptr;
    return &table[static_cast<std::size_t>(index)];
}

} // namespace

void ClosePort(TForm1& f)
{
    f.ZelCommDevice1->SetActive(false);
    f.Button1->setText(LocalizedText(StrOpen, f.LanguageIndex()));
}

void OpenPortFromSettings(TForm1& f)
{
    TZelCommDevice& port = *f.ZelCommDevice1;
    if (const TBaudRate* baud = chosen(f.ComboBox2, kLineBauds)) {
        port.SetBaud(*baud);
        // The gap between packages depends on the baud rate, so it is updated only when a new baud
        // is chosen.
        port.SetPackageInterval(PackageGapMs(BaudRateValue(*baud)));
    }
    if (const int* bits = chosen(f.ComboBox3, kDataBits))
        port.SetByteSize(*bits);
    if (const TParity* parity = chosen(f.ComboBox4, kLineParities))
        port.SetParity(*parity);
    if (const TStopBits* stopBits = chosen(f.ComboBox5, kStopBits))
        port.SetStopBits(*stopBits);

    // If opening fails, the function returns without changing Button1: a serial failure also shows
    // its cause, and any other Exception shows only its message.
    try {
        port.SetActive(true);
    } catch (const ECommError& error) {
        PortOpenFailed(f, error);
        return;
    } catch (const Exception& error) {
        f.Prompts.ShowMessage(QStringLiteral("错误类型: ") + error.message());
        return;
    }
    // A port that is still opening gets Button1 changed later, through PortOpened.
    if (!port.Opening())
        PortOpened(f);
}

void PortOpened(TForm1& f)
{
    f.Button1->setText(LocalizedText(StrClose, f.LanguageIndex()));
}

void PortOpenFailed(TForm1& f, const ECommError& failure)
{
    // The main text is the serial layer's own; why it failed goes
    // underneath, where the operator finds what to do about it.
    f.Prompts.ShowMessage(QStringLiteral("错误类型: ") + failure.message(), failure.cause());
}

bool PortReady(const TForm1& f)
{
    return f.ZelCommDevice1->Active() || f.ZelCommDevice1->Opening();
}

} // namespace radioset
