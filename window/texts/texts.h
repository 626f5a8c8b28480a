// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <array>
#include <cstddef>

namespace radioset {

// Entry numbers of the text table. Readers always name an entry by one of
// these constants; the numbers are fixed because some entries have no reader
// and only hold their place.
enum TextId : int {
    StrOk = 0,
    StrCancel = 1,
    StrComPortSetting = 2,
    StrComPort = 3,
    StrBaudRate = 4,
    StrParity = 5,
    StrDataBit = 6,
    StrStopBits = 7,
    StrOpen = 8,
    StrClose = 9,
    StrFile = 10,
    StrDetectRadio = 11,
    StrRead = 12,
    StrSet = 13,
    StrComBaudRate = 14,
    StrRfBaud = 15,
    StrRfChannel = 16,
    StrPowerLevel = 17,
    StrWorkingMode = 18,
    StrParameterSetting = 19,
    StrFrequencySetting = 20,
    StrFactoryTest = 21,
    StrTestMode = 22,
    StrCarrierTest = 23,
    StrRxTest = 24,
    StrZeroOneTest = 25,
    StrStopTest = 26,
    StrFrequencyAdjust = 27,
    StrStepFine = 28,
    StrStepCoarse = 29,
    StrAdd = 30,
    StrSubtract = 31,
    StrChannels1To16 = 32,
    StrChannels17To32 = 33,
    StrTxFrequency = 34,
    StrRxFrequency = 35,
    StrTransparentMode = 36,
    StrFrameHeadMode = 37,
    StrFrequencyParameter = 38,
    StrSaveConfig = 39,
    StrReadConfig = 40,
    StrAboutEllipsis = 41,
    StrAbout = 42,
    StrLanguage = 43,
    StrUserGuide = 44,
    StrConnectOk = 45,
    StrConnectErr = 46,
    StrCmdSucceed = 47,
    StrAppTitle = 48,
    StrOpenPortFirst = 49,
    StrFrameHeader = 50,
    StrNoComPort = 51,
};

inline constexpr std::size_t TextCount = 52;

// Languages are numbered 0 Simplified Chinese, 1 Traditional Chinese,
// 2 English. Which one is in use belongs to the window (TForm1), which
// passes it to every lookup.
inline constexpr int LanguageCount = 3;

// One entry: the same text in the three languages, UTF-8 encoded, and the
// window's controls that show it as their caption.
struct TextEntry {
    std::array<const char*, LanguageCount> texts;
    // Object names separated by blanks; "Name[i]" is item i of a list, and
    // the window's own name stands for its title. The language switch writes
    // the text into each, so a new caption is a name here and nothing more.
    // Empty for a message, and for StrOpen and StrClose: which of the two
    // Button1 shows follows the port, not the table.
    const char* captions;
};

const std::array<TextEntry, TextCount>& TextTable();

// The text of an entry in the given language. Readers pass the window's
// language at the moment they show the text.
QString LocalizedText(TextId entry, int language);

} // namespace radioset
