// SPDX-License-Identifier: Apache-2.0
// Every item of the parameter page's lists, chosen and set by the operator,
// reaches the module as the module's own code, and every code the module
// answers with selects its item again.

#include "support/module_code_table.h"
#include "support/window_fixture.h"

#include <QLineEdit>

#include <functional>
#include <stdexcept>

namespace radioset {
namespace {

using test::Hex;
using test::pick;
using test::WindowFixture;
namespace codes = test_support;

class ModuleCodes : public ::testing::Test, public WindowFixture {
protected:
    ModuleCodes()
    {
        // Only the frames the test itself puts on the line answer.
        module.setFault(SimulatedModule::Fault::Silent);
        openPort();
    }

    // The window's control of that name, as the form builds it.
    template <class Widget>
    Widget* control(const char* name)
    {
        auto* widget = f().findChild<Widget*>(QLatin1String(name));
        if (!widget)
            throw std::runtime_error(std::string("no control ") + name);
        return widget;
    }

    void click(const char* button) { control<QPushButton>(button)->click(); }

    // Clicks the button and returns the frame the module heard, as text.
    QByteArray sent(const char* button)
    {
        const qsizetype before = module.receivedFrames().size();
        click(button);
        if (!waitForFrames(static_cast<int>(before) + 1))
            return "nothing sent";
        return module.receivedFrames().last().toHex(' ');
    }

    static QByteArray hex(const char* frame) { return Hex(frame).toHex(' '); }
};

TEST_F(ModuleCodes, EverySerialRateWithEveryParity)
{
    ComboBox* rate = control<ComboBox>("ComboBox6");
    ComboBox* parity = control<ComboBox>("ComboBox8");
    for (const codes::SerialRateCode& c : codes::kSerialRateFrames) {
        SCOPED_TRACE(std::to_string(c.baud) + " " + c.parity);
        pick(rate, c.rateItem);
        EXPECT_EQ(rate->currentText(), QStringLiteral("%1bps").arg(c.baud));
        pick(parity, c.parityItem);
        EXPECT_EQ(parity->currentText(), QLatin1String(c.parity));
        EXPECT_EQ(sent("Button4"), hex(c.set));
        // The module has moved to the new setting; the window stays at its own.
        module.setLineSettings(9600, ptNoParity);
    }
}

TEST_F(ModuleCodes, EveryAirRateIsSentAndShown)
{
    ComboBox* box = control<ComboBox>("ComboBox7");
    for (const codes::AirRateCode& c : codes::kAirRateFrames) {
        SCOPED_TRACE(c.baud);
        pick(box, c.item);
        EXPECT_EQ(box->currentText(), QStringLiteral("%1bps").arg(c.baud));
        EXPECT_EQ(sent("Button6"), hex(c.set));

        EXPECT_EQ(sent("Button5"), hex("55 AA 03 23 00 00 26"));
        EXPECT_EQ(box->currentIndex(), -1);
        module.sendRaw(Hex(c.reply));
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->currentIndex() == c.item; }, test::PatienceMs)) << box->currentIndex();
    }
}

TEST_F(ModuleCodes, EveryPowerLevelIsSentAndShown)
{
    ComboBox* box = control<ComboBox>("ComboBox10");
    for (const codes::PowerCode& c : codes::kPowerFrames) {
        SCOPED_TRACE(c.name);
        pick(box, c.item);
        EXPECT_EQ(box->currentText(), QLatin1String(c.name));
        EXPECT_EQ(sent("Button24"), hex(c.set));

        EXPECT_EQ(sent("Button23"), hex("55 AA 03 53 00 00 56"));
        EXPECT_EQ(box->currentIndex(), -1);
        module.sendRaw(Hex(c.reply));
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->currentIndex() == c.item; }, test::PatienceMs)) << box->currentIndex();
    }
}

TEST_F(ModuleCodes, BothWorkingModesAndTheFrameHead)
{
    ComboBox* mode = control<ComboBox>("ComboBox9");
    for (const codes::WorkModeCode& c : codes::kWorkModeFrames) {
        pick(mode, c.item);
        EXPECT_EQ(sent("Button12"), hex(c.set)) << c.name;
    }
    pick(mode, 1); // frame-head detection lets the frame head be set
    QLineEdit* head = control<QLineEdit>("Edit3");
    for (const codes::FrameHeadCode& c : codes::kFrameHeadFrames) {
        head->setText(QLatin1String(c.text));
        EXPECT_EQ(sent("Button25"), hex(c.set)) << c.text;
    }
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

} // namespace
} // namespace radioset
