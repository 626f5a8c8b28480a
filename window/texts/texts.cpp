// SPDX-License-Identifier: Apache-2.0
#include "window/texts/texts.h"

namespace radioset {

namespace {

// Simplified Chinese, Traditional Chinese, English. Trailing blanks, ASCII
// versus full-width punctuation and the odd English wording ("Stop Bits;",
// "Texst mode") are the product's texts and are kept as they are. The last
// column names the controls that show the text as their caption.
constexpr std::array<TextEntry, TextCount> kTexts{{
    /* StrOk                 */ {{"确定", "確定", "OK"}, ""},
    /* StrCancel             */ {{"取消", "取消", "Cancel"}, ""},
    /* StrComPortSetting     */ {{"端口设置", "端口設置", "COM Port Setting"}, "GroupBox1"},
    /* StrComPort            */ {{"端口:", "端口:", "COM Port:"}, "Label1"},
    /* StrBaudRate           */ {{"波特率:", "波特率:", "Baud Rate:"}, "Label2"},
    /* StrParity             */ {{"校验位:", "校驗位:", "Parity:"}, "Label4"},
    /* StrDataBit            */ {{"数据位:", "數據位:", "Data Bit:"}, "Label3"},
    /* StrStopBits           */ {{"停止位:", "停止位:", "Stop Bits;"}, "Label5"},
    /* StrOpen               */ {{"打开", "打開", "Open"}, ""},
    /* StrClose              */ {{"关闭", "關閉", "Closed"}, ""},
    /* StrFile               */ {{"文件", "文件", "File "}, ""},
    /* StrDetectRadio        */ {{"检测电台", "檢測電臺", "Detect Radio"}, "Button2 GroupBox13"},
    /* StrRead               */ {{"读取", "讀取", "Read"}, "Button3 Button5 Button7 Button11 Button13 Button15 Button23"},
    /* StrSet                */ {{"设置", "設置", "Set"}, "Button4 Button6 Button8 Button12 Button24 Button14 Button16 Button25"},
    /* StrComBaudRate        */ {{"串口速率", "串口速率", "Com Baud Rate"}, "GroupBox2"},
    /* StrRfBaud             */ {{"空中速率", "空中速率", "RF baud"}, "GroupBox3"},
    /* StrRfChannel          */ {{"工作信道", "工作信道", "RF channel"}, "GroupBox4"},
    /* StrPowerLevel         */ {{"功率等级", "功率等級", "Power level"}, "GroupBox12"},
    /* StrWorkingMode        */ {{"工作模式", "工作模式", "Working Mode"}, "GroupBox8"},
    /* StrParameterSetting   */ {{"参数设置", "參數設置", "Parameter Setting"}, "TabSheet1"},
    /* StrFrequencySetting   */ {{"频点设置", "頻點設置", "Frequency Setting"}, "TabSheet2"},
    /* StrFactoryTest        */ {{"出厂测试", "出廠測試", "Factory test"}, "TabSheet3"},
    /* StrTestMode           */ {{"测试模式", "測試模式", "Texst mode"}, "GroupBox7"},
    /* StrCarrierTest        */ {{"载波测试", "載波測試", "carrier test"}, "Button9"},
    /* StrRxTest             */ {{"接收测试", "接收測試", "RX test"}, "Button17"},
    /* StrZeroOneTest        */ {{"01码测试", "01碼測試", "0 1 test"}, "Button10"},
    /* StrStopTest           */ {{"停止测试", "停止測試", "Stop test"}, "Button18"},
    /* StrFrequencyAdjust    */ {{"频率调整", "頻率調整", "Frequency adjust"}, "GroupBox9"},
    /* StrStepFine           */ {{"0.1KHZ步进调整", "0.1KHZ步進調整", "0.1KHZ step adjust"}, "GroupBox10"},
    /* StrStepCoarse         */ {{"1KHZ步进调整", "1KHZ步進調整", "1KHZ step adjust"}, "GroupBox11"},
    /* StrAdd                */ {{"增加", "增加", "Add"}, "Button19 Button21"},
    /* StrSubtract           */ {{"减小", "減小", "Subtraction"}, "Button20 Button22"},
    /* StrChannels1To16      */ {{"1-16频点设置（单位：1MHZ）", "1-16頻點設置（單位：1MHZ）", "1-16CH frequency (unit:1MHZ)"}, "GroupBox5"},
    /* StrChannels17To32     */ {{"17-32频点设置（单位：1MHZ）", "17-32頻點設置（單位：1MHZ）", "17-32CH frequency (unit:1MHZ)"}, "GroupBox6"},
    /* StrTxFrequency        */ {{"发射频点", "發射頻點", "TX frequency "}, "Label6 Label24"},
    /* StrRxFrequency        */ {{"接收频点", "接收頻點", "RX frequency "}, "Label23 Label41"},
    /* StrTransparentMode    */ {{"透明传输模式", "透明傳輸模式", "Transparent Forward Mode "}, "ComboBox9[0]"},
    /* StrFrameHeadMode      */ {{"帧头检测模式", "幀頭檢測模式", "Frame Head Detection Mode"}, "ComboBox9[1]"},
    /* StrFrequencyParameter */ {{"频率参数", "頻率參數", "Frequency parameter"}, "N4"},
    /* StrSaveConfig         */ {{"保存配置...", "保存配置...", "Save config..."}, "N5"},
    /* StrReadConfig         */ {{"读取配置...", "讀取配置...", "Read config..."}, "N6"},
    /* StrAboutEllipsis      */ {{"关于...", "關於...", "About..."}, "N8"},
    /* StrAbout              */ {{"关于", "關於", "About"}, "N7"},
    /* StrLanguage           */ {{"语言", "語言", "Language"}, "N1"},
    /* StrUserGuide          */ {{"使用说明", "使用說明", "User means"}, ""},
    /* StrConnectOk          */ {{"检测到电台", "檢測到電臺", "Connect ok"}, ""},
    /* StrConnectErr         */ {{"检测失败", "檢測失敗", "Connect err"}, ""},
    /* StrCmdSucceed         */ {{"命令响应成功", "命令響應成功", "Cmd succeed"}, ""},
    /* StrAppTitle           */ {{"电台设置软件", "電臺設置軟件", "Data Radio Setting Software"}, "Form1"},
    /* StrOpenPortFirst      */ {{"请打开串口", "請打開串口", "COM Err"}, ""},
    /* StrFrameHeader        */ {{"帧头", "幀頭", "Frame Header:"}, "Label42"},
    /* StrNoComPort          */ {{"无串口", "無串口", "NO COM"}, ""},
}};

} // namespace

const std::array<TextEntry, TextCount>& TextTable()
{
    return kTexts;
}

QString LocalizedText(TextId entry, int language)
{
    return QString::fromUtf8(kTexts.at(static_cast<std::size_t>(entry)).texts.at(static_cast<std::size_t>(language)));
}

} // namespace radioset
