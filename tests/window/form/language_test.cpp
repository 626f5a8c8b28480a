// SPDX-License-Identifier: Apache-2.0
#include "core/local/ports.h"
#include "support/gui_test.h"
#include "window/form/form1.h"
#include "window/form/language_switch.h"
#include "window/texts/texts.h"
#include "window/texts/translations.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

namespace radioset {
namespace {

// Builds a window whose port list offers only COM350 and whose dialogs are recorded in boxes
// instead of shown, so every test can read the message texts.
class LanguageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowEnvironment environment{PortEnvironment(links.path()), test::RecordedDialogs(boxes)};
        // No device stands behind this number on any machine.
        environment.ports.portList = [] { return QStringList{"COM350"}; };
        // The environment is moved into the form. Each test starts from the designer's captions,
        // since the form is built anew for every test.
        form = std::make_unique<TForm1>(std::move(environment));
    }
    // language must be 0, 1 or 2; any other value indexes past the three-entry array. Triggering
    // the menu action runs the same path as the operator's choice: N2 is simplified Chinese, N3
    // traditional Chinese, English1 English.
    void choose(int language)
    {
        QAction* items[] = {form->N2, form->N3, form->English1};
        items[language]->trigger();
    }

    // Declared before form, so form is destroyed first and the recorder and folder outlive the
    // window that uses them.
    QTemporaryDir links;
    test::MessageRecorder boxes;
    std::unique_ptr<TForm1> form;
};

using Caption = std::function<QString(const TForm1&)>;

// Each helper turns a pointer to a TForm1 member into a Caption that reads that control's visible
// text from whichever form it is given. One table row therefore works for any form instance.
Caption title(QGroupBox* TForm1::*member)
{
    return [member](const TForm1& f) { return (f.*member)->title(); };
}
Caption text(QLabel* TForm1::*member)
{
    return [member](const TForm1& f) { return (f.*member)->text(); };
}
Caption text(QPushButton* TForm1::*member)
{
    return [member](const TForm1& f) { return (f.*member)->text(); };
}
Caption page(QWidget* TForm1::*member)
{
    // A tab's caption belongs to the tab widget, not the page, so the page's index in PageControl1
    // is looked up and its tab text read.
    return [member](const TForm1& f) { return f.PageControl1->tabText(f.PageControl1->indexOf(f.*member)); };
}
Caption menu(QMenu* TForm1::*member)
{
    // For a QMenu the visible caption is its title, not text, so menus need their own helper.
    return [member](const TForm1& f) { return (f.*member)->title(); };
}
Caption item(QAction* TForm1::*member)
{
    return [member](const TForm1& f) { return (f.*member)->text(); };
}

// Every caption the switch writes, with the entry it shows and that entry's
// texts as the operator reads them (Button1 with the port closed).
const struct {
    // The name printed with a failing comparison.
    const char* control;
    Caption caption;
    // The text-table entry expected under each language, through LocalizedText.
    TextId entry;
    // The literal captions in language order 0, 1, 2, checked independently of the text table.
    std::array<const char*, 3> shown;
} kCaptions[] = {
    {"GroupBox1", title(&TForm1::GroupBox1), StrComPortSetting, {"端口设置", "端口設置", "COM Port Setting"}},
    {"Label1", text(&TForm1::Label1), StrComPort, {"端口:", "端口:", "COM Port:"}},
    {"Label2", text(&TForm1::Label2), StrBaudRate, {"波特率:", "波特率:", "Baud Rate:"}},
    {"Label3", text(&TForm1::Label3), StrDataBit, {"数据位:", "數據位:", "Data Bit:"}},
    {"Label4", text(&TForm1::Label4), StrParity, {"校验位:", "校驗位:", "Parity:"}},
    {"Label5", text(&TForm1::Label5), StrStopBits, {"停止位:", "停止位:", "Stop Bits;"}},
    {"Button1", text(&TForm1::Button1), StrOpen, {"打开", "打開", "Open"}},
    {"N1", menu(&TForm1::N1), StrLanguage, {"语言", "語言", "Language"}},
    {"Button2", text(&TForm1::Button2), StrDetectRadio, {"检测电台", "檢測電臺", "Detect Radio"}},
    {"GroupBox13", title(&TForm1::GroupBox13), StrDetectRadio, {"检测电台", "檢測電臺", "Detect Radio"}},
    {"Button3", text(&TForm1::Button3), StrRead, {"读取", "讀取", "Read"}},
    {"Button5", text(&TForm1::Button5), StrRead, {"读取", "讀取", "Read"}},
    {"Button7", text(&TForm1::Button7), StrRead, {"读取", "讀取", "Read"}},
    {"Button11", text(&TForm1::Button11), StrRead, {"读取", "讀取", "Read"}},
    {"Button13", text(&TForm1::Button13), StrRead, {"读取", "讀取", "Read"}},
    {"Button15", text(&TForm1::Button15), StrRead, {"读取", "讀取", "Read"}},
    {"Button23", text(&TForm1::Button23), StrRead, {"读取", "讀取", "Read"}},
    {"Button4", text(&TForm1::Button4), StrSet, {"设置", "設置", "Set"}},
    {"Button6", text(&TForm1::Button6), StrSet, {"设置", "設置", "Set"}},
    {"Button8", text(&TForm1::Button8), StrSet, {"设置", "設置", "Set"}},
    {"Button12", text(&TForm1::Button12), StrSet, {"设置", "設置", "Set"}},
    {"Button24", text(&TForm1::Button24), StrSet, {"设置", "設置", "Set"}},
    {"Button14", text(&TForm1::Button14), StrSet, {"设置", "設置", "Set"}},
    {"Button16", text(&TForm1::Button16), StrSet, {"设置", "設置", "Set"}},
    {"Button25", text(&TForm1::Button25), StrSet, {"设置", "設置", "Set"}},
    {"GroupBox2", title(&TForm1::GroupBox2), StrComBaudRate, {"串口速率", "串口速率", "Com Baud Rate"}},
    {"GroupBox3", title(&TForm1::GroupBox3), StrRfBaud, {"空中速率", "空中速率", "RF baud"}},
    {"GroupBox4", title(&TForm1::GroupBox4), StrRfChannel, {"工作信道", "工作信道", "RF channel"}},
    {"GroupBox12", title(&TForm1::GroupBox12), StrPowerLevel, {"功率等级", "功率等級", "Power level"}},
    {"GroupBox8", title(&TForm1::GroupBox8), StrWorkingMode, {"工作模式", "工作模式", "Working Mode"}},
    {"TabSheet1", page(&TForm1::TabSheet1), StrParameterSetting, {"参数设置", "參數設置", "Parameter Setting"}},
    {"TabSheet2", page(&TForm1::TabSheet2), StrFrequencySetting, {"频点设置", "頻點設置", "Frequency Setting"}},
    {"TabSheet3", page(&TForm1::TabSheet3), StrFactoryTest, {"出厂测试", "出廠測試", "Factory test"}},
    {"GroupBox7", title(&TForm1::GroupBox7), StrTestMode, {"测试模式", "測試模式", "Texst mode"}},
    {"Button9", text(&TForm1::Button9), StrCarrierTest, {"载波测试", "載波測試", "carrier test"}},
    {"Button17", text(&TForm1::Button17), StrRxTest, {"接收测试", "接收測試", "RX test"}},
    {"Button10", text(&TForm1::Button10), StrZeroOneTest, {"01码测试", "01碼測試", "0 1 test"}},
    {"Button18", text(&TForm1::Button18), StrStopTest, {"停止测试", "停止測試", "Stop test"}},
    {"GroupBox9", title(&TForm1::GroupBox9), StrFrequencyAdjust, {"频率调整", "頻率調整", "Frequency adjust"}},
    {"GroupBox10", title(&TForm1::GroupBox10), StrStepFine, {"0.1KHZ步进调整", "0.1KHZ步進調整", "0.1KHZ step adjust"}},
    {"GroupBox11", title(&TForm1::GroupBox11), StrStepCoarse, {"1KHZ步进调整", "1KHZ步進調整", "1KHZ step adjust"}},
    {"Button19", text(&TForm1::Button19), StrAdd, {"增加", "增加", "Add"}},
    {"Button21", text(&TForm1::Button21), StrAdd, {"增加", "增加", "Add"}},
    {"Button20", text(&TForm1::Button20), StrSubtract, {"减小", "減小", "Subtraction"}},
    {"Button22", text(&TForm1::Button22), StrSubtract, {"减小", "減小", "Subtraction"}},
    {"GroupBox5", title(&TForm1::GroupBox5), StrChannels1To16, {"1-16频点设置（单位：1MHZ）", "1-16頻點設置（單位：1MHZ）", "1-16CH frequency (unit:1MHZ)"}},
    {"GroupBox6", title(&TForm1::GroupBox6), StrChannels17To32, {"17-32频点设置（单位：1MHZ）", "17-32頻點設置（單位：1MHZ）", "17-32CH frequency (unit:1MHZ)"}},
    {"Label6", text(&TForm1::Label6), StrTxFrequency, {"发射频点", "發射頻點", "TX frequency "}},
    {"Label24", text(&TForm1::Label24), StrTxFrequency, {"发射频点", "發射頻點", "TX frequency "}},
    {"Label23", text(&TForm1::Label23), StrRxFrequency, {"接收频点", "接收頻點", "RX frequency "}},
    {"Label41", text(&TForm1::Label41), StrRxFrequency, {"接收频点", "接收頻點", "RX frequency "}},
    {"ComboBox9[0]", [](const TForm1& f) { return f.ComboBox9->itemText(0); }, StrTransparentMode, {"透明传输模式", "透明傳輸模式", "Transparent Forward Mode "}},
    {"ComboBox9[1]", [](const TForm1& f) { return f.ComboBox9->itemText(1); }, StrFrameHeadMode, {"帧头检测模式", "幀頭檢測模式", "Frame Head Detection Mode"}},
    {"N4", menu(&TForm1::N4), StrFrequencyParameter, {"频率参数", "頻率參數", "Frequency parameter"}},
    {"N5", item(&TForm1::N5), StrSaveConfig, {"保存配置...", "保存配置...", "Save config..."}},
    {"N6", item(&TForm1::N6), StrReadConfig, {"读取配置...", "讀取配置...", "Read config..."}},
    {"N7", menu(&TForm1::N7), StrAbout, {"关于", "關於", "About"}},
    {"N8", item(&TForm1::N8), StrAboutEllipsis, {"关于...", "關於...", "About..."}},
    {"Form1", [](const TForm1& f) { return f.windowTitle(); }, StrAppTitle, {"电台设置软件", "電臺設置軟件", "Data Radio Setting Software"}},
    {"Label42", text(&TForm1::Label42), StrFrameHeader, {"帧头", "幀頭", "Frame Header:"}},
};

// Compares every caption with the text table after each switch.
TEST_F(LanguageFixture, EveryCaptionFollowsTheChosenLanguage)
{
    // The order comes back to 0 after 2 and repeats 2. A switch must therefore overwrite captions
    // left by any earlier language, not only the designer's.
    for (int language : {0, 1, 2, 0, 2}) {
        choose(language);
        // LanguageIndex reports the language last chosen.
        EXPECT_EQ(form->LanguageIndex(), language);
        for (const auto& c : kCaptions)
            EXPECT_EQ(c.caption(*form), LocalizedText(c.entry, language)) << c.control << " in " << language;
    }
}

// The switch finds each control by the name its text's row gives; written
// out here, a row that names the wrong control, or none, shows as a
// caption in the wrong language or text.
TEST_F(LanguageFixture, EveryCaptionReadsAsWrittenInEachLanguage)
{
    // Checking against the literal strings catches a text-table entry that is itself wrong, which
    // the previous test would pass because it reads the same table.
    for (int language : {1, 0, 2}) {
        choose(language);
        for (const auto& c : kCaptions)
            EXPECT_EQ(c.caption(*form), QString::fromUtf8(c.shown.at(static_cast<std::size_t>(language))))
                << c.control << " in " << language;
    }
}

TEST_F(LanguageFixture, CheckMarkFollowsTheLastChoice)
{
    // The final repeat of 2 chooses the already checked language again, and exactly one mark must
    // remain.
    for (int language : {1, 0, 2, 2}) {
        choose(language);
        // Exactly one of the three actions is checked at any time: the one last chosen.
        EXPECT_EQ(form->N2->isChecked(), language == 0);
        EXPECT_EQ(form->N3->isChecked(), language == 1);
        EXPECT_EQ(form->English1->isChecked(), language == 2);
    }
}

// The table's Chinese differs from the designer's captions in places.
TEST_F(LanguageFixture, SimplifiedChineseShowsTheTableNotTheDesigner)
{
    // Each expected string equals the first column of the matching kCaptions row. The switch must
    // replace the designer's text even where it already reads as Chinese.
    choose(0);
    EXPECT_EQ(form->GroupBox1->title(), QStringLiteral("端口设置"));
    EXPECT_EQ(form->PageControl1->tabText(2), QStringLiteral("出厂测试"));
    EXPECT_EQ(form->Button20->text(), QStringLiteral("减小"));
    EXPECT_EQ(form->ComboBox9->itemText(0), QStringLiteral("透明传输模式"));
    EXPECT_EQ(form->Label42->text(), QStringLiteral("帧头"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("数据位:"));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("校验位:"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("电台设置软件"));
}

TEST_F(LanguageFixture, LeavesUntranslatedCaptionsAlone)
{
    // These controls have no row in the switch, so their captions are the same in every language.
    // This includes the language items themselves and the open dialog's filter.
    for (int language : {0, 1, 2}) {
        choose(language);
        EXPECT_EQ(form->GroupBox14->title(), QStringLiteral("工作信道"));
        EXPECT_EQ(form->Button26->text(), QStringLiteral("读取"));
        EXPECT_EQ(form->Button27->text(), QStringLiteral("设置"));
        EXPECT_EQ(form->Label43->text(), QStringLiteral("（HEX）"));
        // Label7 and Label40 are read through findChild by object name.
        EXPECT_EQ(form->findChild<QLabel*>("Label7")->text(), QStringLiteral("1："));
        EXPECT_EQ(form->findChild<QLabel*>("Label40")->text(), QStringLiteral("32："));
        EXPECT_EQ(form->N2->text(), QStringLiteral("简体中文"));
        EXPECT_EQ(form->N3->text(), QStringLiteral("繁體中文"));
        EXPECT_EQ(form->English1->text(), QStringLiteral("English"));
        EXPECT_EQ(form->ComboBox4->itemText(2), QStringLiteral("Even"));
        // The switch retitles ComboBox9's two items in place; the count shows it adds none.
        EXPECT_EQ(form->ComboBox9->count(), 2);
        EXPECT_EQ(form->OpenDialog1.filter, QStringLiteral("*.ini|*.ini|所有文件|*.*"));
    }
}

// Button1 carries the port state across languages by its caption alone.
TEST_F(LanguageFixture, OpenCloseCaptionCarriesThePortState)
{
    // Button1's caption is the only input: before is the caption set by hand, and language is the
    // target.
    const struct {
        const char* before;
        int language;
        const char* after;
    } cases[] = {
        {"Open", 0, "打开"},  {"打開", 2, "Open"},   {"打开", 1, "打開"},
        {"Closed", 0, "关闭"}, {"關閉", 2, "Closed"}, {"关闭", 1, "關閉"},
        {"anything", 2, "Closed"},
    };
    for (const auto& c : cases) {
        form->Button1->setText(QString::fromUtf8(c.before));
        // ApplyLanguage is called directly rather than through the menu, so only the caption
        // mapping is under test.
        ApplyLanguage(*form, c.language);
        EXPECT_EQ(form->Button1->text(), QString::fromUtf8(c.after)) << c.before;
    }
}

TEST_F(LanguageFixture, ContentsAndSelectionsStayAsTheyWere)
{
    // Each value set here is content or state, not a caption, and must survive the switch
    // unchanged.
    form->Memo1->AppendLine(QStringLiteral("9600  None Detect Radio"));
    form->StatusBar1->SetPanelText(2, QStringLiteral("Cmd succeed"));
    form->ComboBox2->setCurrentIndex(1);
    form->FindEdit("TxEdit3")->setText(QStringLiteral("433.92000"));
    form->Edit3->setEnabled(true);
    choose(1);
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("9600  None Detect Radio"));
    EXPECT_EQ(form->StatusBar1->PanelText(2), QStringLiteral("Cmd succeed"));
    EXPECT_EQ(form->ComboBox2->currentIndex(), 1);
    EXPECT_EQ(form->FindEdit("TxEdit3")->text(), QStringLiteral("433.92000"));
    EXPECT_TRUE(form->Edit3->isEnabled());
    // Button3 must stay hidden within GroupBox2 even though the switch rewrites its caption.
    EXPECT_FALSE(form->Button3->isVisibleTo(form->GroupBox2));
}

// Beyond the table: why the port did not open, under the fixed text and the
// serial layer's own, follows the menu.
TEST_F(LanguageFixture, OwnCausesFollowTheChosenLanguage)
{
    // The languages run 0, 2, 1, 2, so each choice follows a different one.
    const struct {
        int language;
        const char* cause;
    } cases[] = {
        {0, "COM350 没有对应的设备（适配器插好了吗？）"},
        {2, "there is no device behind COM350 (is the adapter plugged in?)"},
        {1, "COM350 沒有對應的設備（適配器插好了嗎？）"},
        {2, "there is no device behind COM350 (is the adapter plugged in?)"},
    };
    for (const auto& c : cases) {
        choose(c.language);
        // Cleared per case, so each click's box is checked on its own.
        boxes.clear();
        // Opening COM350 fails. The box's main text stays fixed in every language, while the
        // informative cause follows the menu.
        form->Button1->click();
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("错误类型: Cannot open COM port")}) << c.language;
        EXPECT_EQ(boxes.informativeTexts(), QStringList{QString::fromUtf8(c.cause)}) << c.language;
    }
}

// Qt's standard buttons, as on the window's boxes, come from Qt's own
// catalogues (Debian's qt6-translations-l10n).
TEST_F(LanguageFixture, QtButtonsFollowTheChosenLanguage)
{
    // Qt's standard buttons follow the language only when the zh_CN catalogue is in Qt's default
    // folder. Without it the test is skipped rather than failed.
    if (!QFile::exists(Translations::DefaultQtFolder() + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    // A new box is built on each call, so the Ok text read is the one Qt gives under the language
    // chosen just before.
    const auto okButton = [] {
        const QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok);
        return box.button(QMessageBox::Ok)->text();
    };
    const struct {
        int language;
        const char* ok;
    } cases[] = {{0, "确定"}, {1, "確定"}, {2, "OK"}};
    for (const auto& c : cases) {
        choose(c.language);
        EXPECT_EQ(okButton(), QString::fromUtf8(c.ok)) << c.language;
    }
}

} // namespace
} // namespace radioset
