// SPDX-License-Identifier: Apache-2.0
#include "support/window_fixture.h"
#include "window/form/dispatch.h"

#include <QLineEdit>

#include <functional>

namespace radioset {
namespace {

using test::Hex;
using test::pick;
using test::WindowFixture;

// Opens the port on a module set to Silent. The module's list of received frames then holds only
// the window's requests, and no reply changes the controls.
class ModuleCommands : public ::testing::Test, public WindowFixture {
protected:
    ModuleCommands()
    {
        module.setFault(SimulatedModule::Fault::Silent); // replies would only add noise here
        openPort();
    }

    // Runs the operator's action and returns the frame the module heard.
    QByteArray sent(const std::function<void(TForm1&)>& action)
    {
        // Counting first makes the wait target exactly one new frame. For example, with 3 frames
        // already heard it waits for 4 and returns the last.
        const int before = static_cast<int>(module.receivedFrames().size());
        action(f());
        if (!waitForFrames(before + 1, 1000))
            return QByteArray("nothing sent");
        return module.receivedFrames().last();
    }

    // Feeds a reply straight to DispatchResponse as raw bytes and a length, without the serial
    // line. The handler therefore runs before the call returns.
    void dispatch(const char* package)
    {
        const QByteArray bytes = Hex(package);
        DispatchResponse(f(), reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    }
};

TEST_F(ModuleCommands, RequestsGoOutByteExact)
{
    // As the case names give, the channel goes out as one byte. 256 wraps to the frame of 0, and
    // -1 sends the same frame as 255.
    const struct {
        const char* what;
        std::function<void(TForm1&)> action;
        const char* frame;
    } cases[] = {
        {"serial rate, nothing chosen", [](TForm1& w) { w.Button4->click(); }, "55aa0328 00 002b"},
        {"channel 1", [](TForm1& w) { w.Edit1->setText("1"); w.Button8->click(); }, "55aa060701000000000e"},
        {"channel 255 carries", [](TForm1& w) { w.Edit1->setText("255"); w.Button8->click(); }, "55aa0607ff000000010c"},
        {"channel 256 wraps", [](TForm1& w) { w.Edit1->setText("256"); w.Button8->click(); }, "55aa060700000000000d"},
        {"channel 300", [](TForm1& w) { w.Edit1->setText("300"); w.Button8->click(); }, "55aa06072c0000000039"},
        {"channel -1", [](TForm1& w) { w.Edit1->setText("-1"); w.Button8->click(); }, "55aa0607ff000000010c"},
        {"mode, nothing chosen", [](TForm1& w) { w.ComboBox9->setCurrentIndex(-1); w.Button12->click(); }, "55aa03812200a6"},
        {"read air rate", [](TForm1& w) { w.Button5->click(); }, "55aa0323000026"},
        {"read channel", [](TForm1& w) { w.Button7->click(); }, "55aa0324000027"},
        {"read power", [](TForm1& w) { w.Button23->click(); }, "55aa0353000056"},
        {"carrier test", [](TForm1& w) { w.Button9->click(); }, "55aa036700006a"},
        {"01 pattern test", [](TForm1& w) { w.Button10->click(); }, "55aa036900006c"},
        {"stop test", [](TForm1& w) { w.Button18->click(); }, "55aa036800006b"},
        {"fine trim up", [](TForm1& w) { w.Button19->click(); }, "55aa0371000074"},
        {"fine trim down", [](TForm1& w) { w.Button20->click(); }, "55aa0372000075"},
        {"coarse trim up", [](TForm1& w) { w.Button21->click(); }, "55aa0351 0a005e"},
        {"coarse trim down", [](TForm1& w) { w.Button22->click(); }, "55aa03520a005f"},
        {"factory channel read", [](TForm1& w) { w.Button26->click(); }, "55aa0324000027"},
        {"factory channel 255", [](TForm1& w) { w.Edit4->setText("255"); w.Button27->click(); }, "55aa0607ff000000010c"},
    };
    // Hex with spaces on both sides, so a failing case shows which byte differs.
    for (const auto& c : cases)
        EXPECT_EQ(sent(c.action).toHex(' '), Hex(c.frame).toHex(' ')) << c.what;
    // None of the requests raises a box.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

TEST_F(ModuleCommands, TextsThatAreNoNumberSendNothing)
{
    const struct {
        const char* what;
        std::function<void(TForm1&)> action;
        const char* message;
        const char* head; // what the unfinished frame left in the buffer
    } cases[] = {
        {"channel abc", [](TForm1& w) { w.Edit1->setText("abc"); w.Button8->click(); },
         "'abc' is not a valid integer value.", "55aa0607"},
        {"channel empty", [](TForm1& w) { w.Edit1->setText(""); w.Button8->click(); },
         "'' is not a valid integer value.", "55aa0607"},
        {"factory channel x1y", [](TForm1& w) { w.Edit4->setText("x1y"); w.Button27->click(); },
         "'x1y' is not a valid integer value.", "55aa0607"},
        {"frame head G1", [](TForm1& w) { w.Edit3->setText("G1"); w.Button25->click(); },
         "'0xG1' is not a valid integer value.", "55aa0382"},
        {"frame head empty", [](TForm1& w) { w.Edit3->setText(""); w.Button25->click(); },
         "'0x' is not a valid integer value.", "55aa0382"},
        {"power, nothing chosen", [](TForm1& w) { w.ComboBox10->setCurrentIndex(-1); w.Button24->click(); },
         "请选择", nullptr},
        {"air rate, nothing chosen", [](TForm1& w) { w.ComboBox7->setCurrentIndex(-1); w.Button6->click(); },
         "请选择", nullptr},
    };
    pick(f().ComboBox9, 1); // enables the frame-head controls
    // Each case clears the recorder and expects exactly one box, carrying the case's message.
    for (const auto& c : cases) {
        boxes.clear();
        c.action(f());
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message)}) << c.what;
        if (c.head) {
            // The first four bytes of TxBuffer show the frame was begun before the text was
            // parsed. The frame-head messages show the edit's text with 0x put in front of it.
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(f().TxBuffer.data()), 4), Hex(c.head)) << c.what;
        }
    }
    ASSERT_TRUE(fence());
    // Across all seven cases the module heard no frame.
    EXPECT_TRUE(module.receivedFrames().isEmpty());
}

TEST_F(ModuleCommands, ReadsClearTheirControlEvenWithThePortClosed)
{
    TForm1& w = f();
    pick(w.ComboBox7, 2);
    pick(w.ComboBox10, 2);
    w.Edit1->setText("9");
    w.Edit4->setText("9");
    w.Button1->click(); // close
    w.Button5->click();
    w.Button23->click();
    w.Button7->click();
    // Each read clears its control before the closed port makes it fail, so the earlier choices 2
    // and "9" are gone.
    EXPECT_EQ(w.ComboBox7->currentIndex(), -1);
    EXPECT_EQ(w.ComboBox10->currentIndex(), -1);
    EXPECT_EQ(w.Edit1->text(), QString());
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("9")); // only the asking page's edit
    // Three reads give three "COM Err" boxes; the list is built by replacing each "Open".
    EXPECT_EQ(boxes.texts(), (QStringList{"Open", "Open", "Open"}).replaceInStrings("Open", "COM Err"));
}

TEST_F(ModuleCommands, RepliesShowTheirValue)
{
    TForm1& w = f();
    dispatch("55aa0323960 0bc");
    EXPECT_EQ(w.ComboBox7->currentText(), QStringLiteral("9600bps"));
    dispatch("55aa0323550 07b"); // no such code: the selection stays
    EXPECT_EQ(w.ComboBox7->currentIndex(), 3);

    // The channel reply fills both the parameter page's Edit1 and the factory page's Edit4.
    dispatch("55aa032405002c");
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("5"));
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("5"));
    dispatch("55aa0324000027");
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("0")); // below the spinner's range, shown all the same

    dispatch("55aa0353020058");
    EXPECT_EQ(w.ComboBox10->currentText(), QStringLiteral("5DB"));
    // Power code 5 matches no item, and unlike the air-rate list, the power list drops its
    // selection to -1.
    dispatch("55aa0353050 05b");
    EXPECT_EQ(w.ComboBox10->currentIndex(), -1);
    pick(w.ComboBox10, 0);
    // Code 0 matches no power item either, so the item picked just before is cleared.
    dispatch("55aa0353000056");
    EXPECT_EQ(w.ComboBox10->currentIndex(), -1);

    // A reply too short to carry its value changes nothing: no byte past
    // the frame is read.
    w.Edit1->setText("7");
    dispatch("55aa02240026");
    EXPECT_EQ(w.Edit1->text(), QStringLiteral("7"));
}

TEST_F(ModuleCommands, ModeChoiceEnablesTheFrameHeadAndSendsNothing)
{
    TForm1& w = f();
    pick(w.ComboBox9, 1);
    EXPECT_TRUE(w.Edit3->isEnabled());
    EXPECT_TRUE(w.Button25->isEnabled());
    pick(w.ComboBox9, 0);
    EXPECT_FALSE(w.Edit3->isEnabled());
    EXPECT_FALSE(w.Button25->isEnabled());
    QTest::keyClicks(w.ComboBox9->lineEdit(), QStringLiteral("zz")); // no item: frame-head rules
    EXPECT_TRUE(w.Edit3->isEnabled());
    ASSERT_TRUE(fence());
    // Choosing a mode only changes which controls are enabled; no frame leaves.
    EXPECT_TRUE(module.receivedFrames().isEmpty());
}

// Unlike ModuleCommands, the module here is not silenced, so each request gets the module's reply.
class ModuleRoundTrips : public ::testing::Test, public WindowFixture {
protected:
    ModuleRoundTrips() { openPort(); }
};

TEST_F(ModuleRoundTrips, ReadsShowWhatTheModuleHolds)
{
    TForm1& w = f();
    // The module's stored values are set directly, and each read must bring them into the window:
    // 0x48 selects air-rate item 2, and power 2 selects item 1.
    module.parameters().airRate = 0x48;
    module.parameters().channel = 77;
    module.parameters().power = 2;
    w.Button5->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ComboBox7->currentIndex() == 2; }, test::PatienceMs));
    // Button26 is the factory page's read, and its reply fills Edit1 as well as Edit4.
    w.Button26->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Edit1->text() == QStringLiteral("77"); }, test::PatienceMs));
    EXPECT_EQ(w.Edit4->text(), QStringLiteral("77"));
    w.Button23->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ComboBox10->currentIndex() == 1; }, test::PatienceMs));

    // The set is checked from both ends: the status panel reports success and the module's stored
    // channel becomes 12.
    w.Edit1->setText("12");
    w.Button8->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.StatusBar1->PanelText(2) == QStringLiteral("Cmd succeed"); }, test::PatienceMs));
    EXPECT_EQ(module.parameters().channel, 12);
}

TEST_F(ModuleRoundTrips, ReceiveTestDumpsSignalStrengthUntilTheEnd)
{
    TForm1& w = f();
    module.setRssiInterval(80); // each sample a package of its own
    w.Button17->click();
    // The flag is on as soon as the click returns, before any reply.
    EXPECT_TRUE(w.RssiDumpOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Memo1->toPlainText().contains(QStringLiteral("RSSI:")); }, test::PatienceMs));
    w.Button18->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !module.rxTestRunning(); }, test::PatienceMs));
    // Stopping the test ends it on the module, but the window's dump flag stays on.
    EXPECT_TRUE(w.RssiDumpOn);
}

TEST(ReceiveTestClosed, TurnsTheDumpOnEvenWithThePortClosed)
{
    WindowFixture fixture;
    // Without openPort the click still sets the flag, and the closed port adds exactly one "COM
    // Err" box.
    fixture.f().Button17->click();
    EXPECT_TRUE(fixture.f().RssiDumpOn);
    EXPECT_EQ(fixture.boxes.texts(), QStringList{QStringLiteral("COM Err")});
}

} // namespace
} // namespace radioset
