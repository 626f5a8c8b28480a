// SPDX-License-Identifier: Apache-2.0
#include "core/serial/ports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace radioset {
namespace {

TEST(Ports, PortNoReadsTheNumberAfterCom)
{
    // Each case pairs a name with the number PortNo is expected to read. The letters "COM" match
    // in any case, and spaces or tabs after them are skipped. A leading '+' is accepted, but '-'
    // gives 0. Digits stop at the first non-digit ("COM4x" gives 4). A name with no digit right
    // after "COM" gives 0. A value past the int range gives 0 rather than wrapping, so
    // "COM2147483648" yields 0.
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"COM3", 3},   {"com12", 12}, {"Com 7", 7},  {"COM4x", 4},     {"COM", 0},     {"COM0", 0},
        {"", 0},       {"LPT1", 0},   {"CO", 0},     {"COM-2", 0},     {"COM+5", 5},   {"COM\t9", 9},
        {"COMx1", 0},  {"COM007", 7}, {"COM2147483647", 2147483647}, {"COM2147483648", 0},
        {"COM99999999999999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortNo(QString::fromLatin1(c.name)), c.number) << c.name;
    // PortName goes the other way and builds the canonical upper-case name.
    EXPECT_EQ(PortName(15), QStringLiteral("COM15"));
}

TEST(Ports, KernelNamesMapToComNumbers)
{
    // Serial devices count from COM1, USB adapters from 101 and ACM devices from 201, so ttyUSB12
    // maps to 101 + 12 = 113. Unknown families, missing digits and ttyS100 all give 0.
    const struct {
        const char* device;
        int number;
    } cases[] = {
        {"ttyS0", 1},     {"ttyS3", 4},     {"ttyUSB0", 101}, {"ttyUSB12", 113}, {"ttyACM0", 201},
        {"ttyAMA0", 0},   {"ttyS", 0},      {"ttyUSBx", 0},   {"tty0", 0},       {"ttyS100", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComNumberOfDevice(QString::fromLatin1(c.device)), c.number) << c.device;
}

TEST(Ports, ListRulesSortNumericallyAndSkipUnusableNames)
{
    using L = QStringList;
    // The sort is by number, not text, so COM10 comes after COM3.
    EXPECT_EQ(TCommSerialPortInfo::Build(L{"COM10", "COM3", "COM1"}), (L{"COM1", "COM3", "COM10"}));
    // Names are normalised to "COMn"; LPT1 and COM0 are dropped.
    EXPECT_EQ(TCommSerialPortInfo::Build(L{"com2", "LPT1", "COM0", "COM 5"}), (L{"COM2", "COM5"}));
    // No usable name, an empty list or no list at all gives COM1 to COM4.
    const L fallback{"COM1", "COM2", "COM3", "COM4"};
    EXPECT_EQ(TCommSerialPortInfo::Build(L{}), fallback);
    EXPECT_EQ(TCommSerialPortInfo::Build(L{"LPT1"}), fallback);
    EXPECT_EQ(TCommSerialPortInfo::Build(std::nullopt), fallback);
}

TEST(Ports, LinksInTheLinkFolderArePorts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The link folder is process-wide, so the test clears it again at the end.
    SetPortLinkFolder(folder.path());
    const QDir dir(folder.path());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM42"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM43.bak"))));
    // This link points at a file that was never created.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("COM44"))));

    // A port only counts as a link named exactly "COMn" whose target exists.
    EXPECT_EQ(PortDevice(42), dir.filePath(QStringLiteral("COM42")));
    EXPECT_TRUE(PortDevice(43).isEmpty());
    EXPECT_TRUE(PortDevice(44).isEmpty()); // dangling link
    EXPECT_TRUE(PortDevice(0).isEmpty());
    SetPortLinkFolder(QString());
}

TEST(Ports, ListSourceReplacesTheSystemList)
{
    // The list source is also process-wide; the empty function restores the system list.
    SetPortListSource([] { return QStringList{QStringLiteral("COM9")}; });
    EXPECT_EQ(TCommSerialPortInfo().Names(), QStringList{QStringLiteral("COM9")});
    SetPortListSource({});
}

} // namespace
} // namespace radioset
