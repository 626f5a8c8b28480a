// SPDX-License-Identifier: Apache-2.0
#include "core/base/exceptions.h"
#include "core/base/inifile.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace radioset {
namespace {

// GBK bytes of the names the plan file uses.
const QByteArray CompanyGbk = "\xB9\xAB\xCB\xBE"; // 公司
const QByteArray NameGbk = "\xC3\xFB\xB3\xC6";    // 名称

// Each test gets a fresh temporary folder; Path names a file in it, "plan.ini" by default.
class IniFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name = "plan.ini") const { return dir_.filePath(name); }

    static void Put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The check makes sure the whole byte string reached the file.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray Get(const QString& path)
    {
        QFile file(path);
        // The "<missing>" marker makes an absent file fail comparisons visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Turns the outcome of UpdateFile into a string: the EInOutError message, or "no error" when
    // the save succeeds.
    static QString WriteFailure(IniFile& ini)
    {
        try {
            ini.UpdateFile();
        } catch (const EInOutError& e) {
            return e.message();
        }
        return "no error";
    }

    QTemporaryDir dir_;
};

TEST_F(IniFileTest, SavesThePlanLayoutAndReadsItBackInMixedCase)
{
    // Writes change only memory until UpdateFile; the check after the writes relies on this.
    IniFile ini(Path());
    ini.WriteString(QString::fromUtf8("公司"), QString::fromUtf8("名称"), "Kelvorin");
    ini.WriteString("TX", "TX1", "433.92500");
    ini.WriteString("TX", "TX2", "434.00000");
    ini.WriteString("RX", "RX1", "433.92500");
    ini.WriteString("RX", "RX2", "434.00000");
    EXPECT_FALSE(QFile::exists(Path())) << "nothing reaches the disk before the save";
    ini.UpdateFile();

    // A new file is GBK with CRLF line ends, and its sections appear in the order they were first
    // written.
    EXPECT_EQ(Get(Path()), "[" + CompanyGbk + "]\r\n" + NameGbk + "=Kelvorin\r\n"
                               "[TX]\r\nTX1=433.92500\r\nTX2=434.00000\r\n"
                               "[RX]\r\nRX1=433.92500\r\nRX2=434.00000\r\n");

    const IniFile again(Path());
    // Section and key names match whatever their case, and a key that is missing gives the
    // default.
    EXPECT_EQ(again.ReadString("Tx", "Tx1", "000000"), "433.92500");
    EXPECT_EQ(again.ReadString("rx", "rX2", "000000"), "434.00000");
    EXPECT_EQ(again.ReadString("Tx", "Tx3", "000000"), "000000");
    EXPECT_EQ(again.ReadString(QString::fromUtf8("公司"), QString::fromUtf8("名称"), ""), "Kelvorin");
}

TEST_F(IniFileTest, ValuesComeBackAsWritten)
{
    // Each value must survive a save and a read unchanged. The cases are blanks at either end,
    // single or mismatched quotes, "=", bracket and semicolon text, Chinese text, and a value of
    // exactly MaxValueLength.
    const QString values[] = {
        "",
        " 433.9",
        "433.9\t",
        "\"quoted\"",
        "'x'",
        "\"",
        "\"x'",
        "'x\"",
        "\"'x'\"",
        "a=b",
        "[RX]",
        "; not a comment",
        QString::fromUtf8("第5信道"),
        QString(IniFile::MaxValueLength, u'9'),
    };
    {
        IniFile ini(Path());
        int n = 0;
        for (const QString& value : values)
            ini.WriteString("TX", QString("TX%1").arg(++n), value);
        // CR and LF each become a space on the way in, which is why "\r\n" reads back as two
        // spaces.
        ini.WriteString("TX", "Broken", "one\r\ntwo\nthree");
        // The entry written after the broken value proves that value neither split nor swallowed
        // what follows.
        ini.WriteString("TX", "Last", "still here");
        ini.UpdateFile();
    }
    const IniFile ini(Path());
    int n = 0;
    for (const QString& value : values) {
        const QString key = QString("TX%1").arg(++n);
        EXPECT_EQ(ini.ReadString("TX", key, "<default>"), value) << key.toStdString();
    }
    // A line break cannot be stored; it must not split the entry either.
    EXPECT_EQ(ini.ReadString("TX", "Broken", ""), "one  two three");
    EXPECT_EQ(ini.ReadString("TX", "Last", ""), "still here");
}

// Files written by hand or by other programs: a value loses one pair of
// quotes around it only when the pair is made of the same character.
TEST_F(IniFileTest, OnlyTheSameQuoteOnBothEndsComesOff)
{
    const struct {
        QByteArray written;
        QString read;
    } cases[] = {
        {"\"433.9\"", "433.9"},
        {"'433.9'", "433.9"},
        {"\"433.9'", "\"433.9'"},
        {"'433.9\"", "'433.9\""},
        {"\"", "\""},
        {"'\"", "'\""},
        {"\"\"", ""},
        {"  \" 433.9 \"  ", " 433.9 "},
        {"\"'433.9'\"", "'433.9'"},
    };
    // These lines end in LF only and are written by hand, not by IniFile.
    QByteArray text = "[TX]\n";
    int n = 0;
    for (const auto& c : cases)
        text += "TX" + QByteArray::number(++n) + "=" + c.written + "\n";
    Put(Path(), text);
    const IniFile ini(Path());
    n = 0;
    for (const auto& c : cases) {
        const QString key = QString("TX%1").arg(++n);
        EXPECT_EQ(ini.ReadString("TX", key, "<default>"), c.read) << c.written.toStdString();
    }
}

TEST_F(IniFileTest, ValuesAreReadUpTo2047Characters)
{
    {
        IniFile ini(Path());
        // Two characters more than MaxValueLength are saved, and the read drops them.
        ini.WriteString("TX", "TX1", QString(IniFile::MaxValueLength, u'1') + "23");
        ini.UpdateFile();
    }
    EXPECT_EQ(IniFile(Path()).ReadString("TX", "TX1", ""), QString(IniFile::MaxValueLength, u'1'));
}

TEST_F(IniFileTest, EditsInPlaceKeepingEveryOtherLine)
{
    // A hand-made file with comments, blank lines, a lowercase section, blanks around "=" and
    // bytes that are not GBK.
    Put(Path(), "; plan made by hand\n"
                "\n"
                "[Other]\n"
                "TX1=keep me\n"
                "\n"
                "[tx]\n"
                "tx1 = 100.00000\n"
                "# note\n"
                "tx3=300\n"
                "\n"
                "[" + CompanyGbk + "]\n"
                "\xFF\xFE not GBK \x81\n");
    IniFile ini(Path());
    ini.WriteString("TX", "TX1", "433.92500");
    ini.WriteString("TX", "TX2", "434");
    ini.WriteString("RX", "RX1", "1");
    // A second write to TX2 replaces the first one instead of adding another line.
    ini.WriteString("TX", "TX2", "435");
    ini.UpdateFile();

    // The existing key keeps its spelling and its blank before "=", and only its value changes. A
    // new key goes after the section's last entry, before the blank line. A new section is
    // appended at the end. Every other byte is kept as it was, LF ends and non-GBK bytes included.
    EXPECT_EQ(Get(Path()), "; plan made by hand\n"
                           "\n"
                           "[Other]\n"
                           "TX1=keep me\n"
                           "\n"
                           "[tx]\n"
                           "tx1 =433.92500\n"
                           "# note\n"
                           "tx3=300\n"
                           "TX2=435\n"
                           "\n"
                           "[" + CompanyGbk + "]\n"
                           "\xFF\xFE not GBK \x81\n"
                           "[RX]\n"
                           "RX1=1\n");
}

TEST_F(IniFileTest, ReadsCrLfAndLfAlikeAndTheFirstOfTwinsWins)
{
    Put(Path(), "Stray=before any section\r\n"
                "[TX]\r\n"
                "TX1 =  \"  433.9 \"  \r\n"
                "TX1=second\r\n"
                "\t[ Rx ]  trailing words\n"
                "rx5=433.92500\n"
                "[tx]\n"
                "TX2=in the twin section\n"
                "[empty]\r\n"
                "RX6=no final line end");
    // Blanks outside the quotes are dropped. A header with a leading tab, inner blanks and
    // trailing words still names Rx. The second [tx] section is ignored when reading. A key placed
    // before any section belongs to none.
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Tx", "Tx1", "d"), "  433.9 ");
    EXPECT_EQ(ini.ReadString("Rx", "Rx5", "d"), "433.92500");
    EXPECT_EQ(ini.ReadString("EMPTY", "rx6", "d"), "no final line end");
    EXPECT_EQ(ini.ReadString("Tx", "Tx2", "d"), "d");
    EXPECT_EQ(ini.ReadString("Tx", "Stray", "d"), "d");
    EXPECT_EQ(ini.ReadString("Rx", "Rx1", "d"), "d");
    EXPECT_EQ(ini.ReadString("Missing", "Tx1", "d"), "d");
}

TEST(IniDocument, WorksOnBytesInMemoryAndChangesOnlyWhatIsWritten)
{
    // IniDocument works on bytes with no file. Unchanged, it serializes to the very same bytes and
    // reports that it is not modified.
    const QByteArray text = "; kept\n[tx]\ntx5 = 433.92500 \n\xff\xfe junk\n[Other]\nk=v";
    IniDocument doc(text);
    EXPECT_EQ(doc.Serialize(), text);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(doc.ReadString("TX", "TX5", ""), "433.92500");
    doc.WriteString("TX", "TX6", "434");
    doc.WriteString("Tx", "TX5", " padded ");
    EXPECT_TRUE(doc.Modified());
    // The padded value is written in quotes, so its blanks survive the trimming on read. The key
    // keeps its spelling and the blank before "=". The new key follows the section's last entry.
    EXPECT_EQ(doc.Serialize(), "; kept\n[tx]\ntx5 =\" padded \"\nTX6=434\n\xff\xfe junk\n[Other]\nk=v");
    EXPECT_EQ(IniDocument(doc.Serialize()).ReadString("tx", "tx5", ""), " padded ");

    // A last line without its end, ending in CR: adding after it must not
    // change what it reads as.
    IniDocument crAtEnd(QByteArray("[TX]\r)\nTX1=\r\r"));
    // The header line "[TX]\r)" still names TX, and the final CR counts as the line end, leaving
    // one CR as the value.
    ASSERT_EQ(crAtEnd.ReadString("Tx", "Tx1", "-"), "\r");
    // No section named "TX1" exists, so it is appended after the line that has no end.
    crAtEnd.WriteString("TX1", "v", "");
    EXPECT_EQ(IniDocument(crAtEnd.Serialize()).ReadString("Tx", "Tx1", "-"), "\r");
}

TEST(IniDocument, EntriesCommentedOutMeanNothing)
{
    // Commented out with ";" or "#", blanks before it or not: not read under
    // any spelling, and not where a new key goes (after the last entry).
    IniDocument doc(QByteArray("[TX]\nTX1=1\n;TX2=2\n  #TX3=3\n"));
    for (const char* key : {";TX2", "TX2", "#TX3", "TX3"})
        EXPECT_EQ(doc.ReadString("TX", key, "d"), "d") << key;
    // TX4 goes right after TX1, ahead of the commented lines.
    doc.WriteString("TX", "TX4", "4");
    EXPECT_EQ(doc.Serialize(), "[TX]\nTX1=1\nTX4=4\n;TX2=2\n  #TX3=3\n");
}

TEST(IniDocument, Utf8WithAByteOrderMarkKeepsEverySectionAndSavesAsGbk)
{
    // As an editor saves a plan in UTF-8: the mark, then 公司 / 名称.
    const QByteArray utf8 = "\xEF\xBB\xBF[\xE5\x85\xAC\xE5\x8F\xB8]\r\n\xE5\x90\x8D\xE7\xA7\xB0=Kelvorin\r\n"
                            "[TX]\r\nTX1=433.92500\r\n[RX]\r\nRX1=434.00000\r\n";
    const QByteArray gbk = "[" + CompanyGbk + "]\r\n" + NameGbk + "=Kelvorin\r\n"
                           "[TX]\r\nTX1=433.92500\r\n[RX]\r\nRX1=434.00000\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        QByteArray saved; // what Serialize gives before any write
    } cases[] = {
        {"plan", utf8, gbk},
        {"mark alone", "\xEF\xBB\xBF", ""},
        // No GBK form (U+1F600) and not UTF-8 (a lone C0): both "?".
        {"unconvertible", "\xEF\xBB\xBF[TX]\nTX1=\xF0\x9F\x98\x80|\xC0|\n", "[TX]\nTX1=?|?|\n"},
        // Without the mark the bytes are GBK as ever, kept as they are.
        {"no mark", utf8.mid(3), utf8.mid(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With the mark, the document serializes as GBK without the mark, and the mark alone
        // serializes to nothing. Without the mark, the bytes stay exactly as they were.
        EXPECT_EQ(IniDocument(c.bytes).Serialize(), c.saved);
    }

    // Read as GBK, the mark would take the first section's "[" with it.
    EXPECT_EQ(IniDocument(QByteArray("\xEF\xBB\xBF[TX]\r\nTX1=433.92500\r\n")).ReadString("Tx", "Tx1", "d"), "433.92500");

    IniDocument doc(utf8);
    EXPECT_EQ(doc.ReadString("Tx", "Tx1", "d"), "433.92500");
    EXPECT_EQ(doc.ReadString("Rx", "Rx1", "d"), "434.00000");
    EXPECT_EQ(doc.ReadString(QString::fromUtf8("公司"), QString::fromUtf8("名称"), "d"), "Kelvorin");
    // Sections are listed in file order under their names as read through the mark.
    EXPECT_EQ(doc.Sections(), (QStringList{QString::fromUtf8("公司"), "TX", "RX"}));
    EXPECT_FALSE(doc.Modified());
    doc.WriteString("TX", "TX2", QString::fromUtf8("频"));
    // The file was already GBK after loading, so the write adds only the new value's GBK bytes and
    // changes nothing else.
    EXPECT_EQ(doc.Serialize(), "[" + CompanyGbk + "]\r\n" + NameGbk + "=Kelvorin\r\n"
                               "[TX]\r\nTX1=433.92500\r\nTX2=\xC6\xB5\r\n[RX]\r\nRX1=434.00000\r\n");
}

TEST(IniDocument, ListsSectionsAndKeysInFileOrderAsSpelled)
{
    // Sections and keys keep the spelling of their first appearance, trimmed. Twins, commented
    // keys and keys before any section are left out.
    IniDocument doc(QByteArray("k0=before any section\n[TX]\n tx2 = a\nTX1=b\nTx2=twin\n;TX9=comment\n"
                               "[ Module ]\nChannel=5\n[tx]\nTX5=twin section\n"));
    EXPECT_EQ(doc.Sections(), (QStringList{"TX", "Module"}));
    EXPECT_EQ(doc.Keys("Tx"), (QStringList{"tx2", "TX1"}));
    EXPECT_EQ(doc.Keys("MODULE"), QStringList{"Channel"});
    EXPECT_EQ(doc.Keys("Missing"), QStringList());

    // The new key goes last, the changed key keeps its old spelling, and the new section's name is
    // trimmed.
    doc.WriteString("TX", "TX3", "c");
    doc.WriteString("tx", "TX1", "changed, keeps its spelling");
    doc.WriteString(" New ", "Power", "20");
    EXPECT_EQ(doc.Keys("tx"), (QStringList{"tx2", "TX1", "TX3"}));
    EXPECT_EQ(doc.Sections(), (QStringList{"TX", "Module", "New"}));
    EXPECT_EQ(doc.Keys("new"), QStringList{"Power"});
    EXPECT_EQ(IniDocument().Sections(), QStringList());
}

TEST(IniDocument, RepeatsAreToldByTheirLinesAndChangeNothingThatIsRead)
{
    // The comments number the lines from 1; CRLF and LF lines count alike.
    const QByteArray text = "k0=before any section\n"  // 1
                            "k0=again, in no section\n" // 2
                            "[TX]\r\n"                 // 3
                            " tx2 = a\r\n"             // 4
                            "TX1=b\n"                   // 5
                            "Tx2=twin\n"                // 6
                            ";TX1=comment\n"            // 7
                            "[ Module ]\n"              // 8
                            "Channel=5\n"               // 9
                            "[tx]\n"                    // 10
                            "TX5=in the twin section\n" // 11
                            "tx5=again there\n"         // 12
                            "TX2=in the twin too\n"     // 13
                            "TX2 = third time\n";       // 14
    IniDocument doc(text);
    // Each Repeat is shown as its key, or "[]" for a repeated section header, then the line of the
    // first occurrence, then the line that repeats it.
    const auto lines = [&doc](const char* section) {
        QStringList found;
        for (const IniDocument::Repeat& r : doc.Repeats(QLatin1String(section)))
            found << QStringLiteral("%1 %2 %3").arg(r.key.isEmpty() ? QStringLiteral("[]") : r.key).arg(r.firstLine).arg(r.line);
        return found;
    };
    // The twin section's own keys are its own: its header is the repeat.
    EXPECT_EQ(lines("tx"), (QStringList{"tx2 4 6", "[] 3 10", "TX5 11 12", "TX2 13 14"}));
    EXPECT_EQ(lines("Module"), QStringList());
    EXPECT_EQ(lines("Missing"), QStringList());

    // Read as ever: the first wins, and nothing else is told.
    EXPECT_EQ(doc.ReadString("TX", "TX2", "d"), "a");
    EXPECT_EQ(doc.ReadString("TX", "TX5", "d"), "d");
    EXPECT_EQ(doc.Keys("TX"), (QStringList{"tx2", "TX1"}));
    EXPECT_EQ(doc.Sections(), (QStringList{"TX", "Module"}));
    // Reporting repeats changes neither reads nor the bytes.
    EXPECT_EQ(doc.Serialize(), text);

    // A write replaces a key, never repeats it.
    doc.WriteString("Module", "Channel", "7");
    doc.WriteString("Module", "Power", "20");
    // "power" matches "Power" without case, so this write updates the same line and no repeat
    // arises.
    doc.WriteString("Module", "power", "10");
    EXPECT_EQ(lines("Module"), QStringList());
    EXPECT_EQ(IniDocument(doc.Serialize()).Repeats("Module").size(), 0);
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreated)
{
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Tx", "Tx1", "000000"), "000000");
    // With no writes and no file, UpdateFile creates nothing.
    ini.UpdateFile();
    EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(IniFileTest, UnwritablePlacesRaiseTheWriteError)
{
    // A plain file stands where a folder is expected. LooksSaveable predicts the failure without
    // writing anything.
    Put(Path("file"), "x");
    const QString inFile = Path("file") + "/plan.ini";
    IniFile underFile(inFile);
    EXPECT_FALSE(underFile.LooksSaveable());
    EXPECT_FALSE(IniFile(Path("no/such/folder.ini")).LooksSaveable());
    EXPECT_TRUE(IniFile(Path("new.ini")).LooksSaveable());
    underFile.WriteString("TX", "TX1", "1");
    // The message names the path exactly as it was given.
    EXPECT_EQ(WriteFailure(underFile), "Unable to write to " + inFile);

    // A folder where the file should be: unreadable, and kept whole.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("folder.ini/inside"));
    IniFile folder(Path("folder.ini"));
    EXPECT_FALSE(folder.LooksSaveable());
    EXPECT_EQ(folder.ReadString("Tx", "Tx1", "000000"), "000000");
    folder.WriteString("TX", "TX1", "1");
    EXPECT_EQ(WriteFailure(folder), "Unable to write to " + Path("folder.ini"));
    // The failed save left the folder and its contents in place.
    EXPECT_TRUE(QFileInfo(Path("folder.ini/inside")).isDir());
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFileAsItWas)
{
    const QByteArray old = "[TX]\r\nTX1=433.92500\r\n";
    Put(Path(), old);
    IniFile ini(Path());
    // Thirty-two entries make the saved file larger than the 64-byte limit below.
    for (int n = 1; n <= 32; ++n)
        ini.WriteString("RX", QString("RX%1").arg(n), "434.00000");

    // The file size limit fails the write part-way even for root.
    QString error;
    {
        const test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        error = WriteFailure(ini);
    }

    EXPECT_EQ(error, "Unable to write to " + Path());
    // The old file is intact, and the listing shows that no temporary file was left.
    EXPECT_EQ(Get(Path()), old);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"plan.ini"}) << "no half-written file left";

    ini.UpdateFile(); // the changes are still there to save
    // The second save, with no limit, writes the changes that were kept in memory after the
    // failure.
    EXPECT_EQ(IniFile(Path()).ReadString("Rx", "Rx32", ""), "434.00000");
}

TEST_F(IniFileTest, OversizedFileIsNeitherReadNorReplaced)
{
    QByteArray big = "[TX]\nTX1=433.92500\n";
    // Five MiB of padding makes the file unreadable here: reads give defaults, the save is
    // refused, and the bytes stay untouched.
    big.append(5 * 1024 * 1024, ';');
    Put(Path(), big);
    IniFile ini(Path());
    EXPECT_FALSE(ini.Readable());
    EXPECT_FALSE(ini.LooksSaveable());
    EXPECT_EQ(ini.ReadString("Tx", "Tx1", "000000"), "000000");
    ini.WriteString("TX", "TX2", "1");
    EXPECT_EQ(WriteFailure(ini), "Unable to write to " + Path());
    EXPECT_EQ(Get(Path()), big);
}

TEST_F(IniFileTest, BinaryGarbageIsKeptByteForByte)
{
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(20240501);
    QByteArray garbage(256 * 1024, '\0');
    for (char& byte : garbage)
        byte = static_cast<char>(random() & 0xFF);
    Put(Path(), garbage);
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Tx", "Tx1", "000000"), "000000");
    ini.WriteString("Plan", "Key", "value");
    ini.UpdateFile();
    const QByteArray saved = Get(Path());
    // The old bytes are kept as a prefix, and the new section appended after them is found when
    // the file is read again.
    EXPECT_TRUE(saved.startsWith(garbage));
    EXPECT_EQ(IniFile(Path()).ReadString("plan", "key", ""), "value");
}

TEST_F(IniFileTest, VeryLongLastLineWithoutLineEnd)
{
    // A 3 MiB value with no line end is read cut to MaxValueLength. Appending first ends that
    // line, then writes the new key with its own end.
    const QByteArray original = "[TX]\nTX1=" + QByteArray(3 * 1024 * 1024, '7');
    Put(Path(), original);
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Tx", "Tx1", ""), QString(IniFile::MaxValueLength, u'7'));
    ini.WriteString("TX", "TX2", "434");
    ini.UpdateFile();
    EXPECT_EQ(Get(Path()), original + "\nTX2=434\n");
}

TEST_F(IniFileTest, ThousandsOfSections)
{
    QByteArray text;
    for (int s = 0; s < 20000; ++s)
        text += "[S" + QByteArray::number(s) + "]\nK=" + QByteArray::number(s) + "\n";
    Put(Path(), text);
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("s19999", "k", ""), "19999");
    ini.WriteString("S10000", "K", "changed");
    ini.WriteString("S10000", "K2", "added");
    ini.UpdateFile();
    const QByteArray saved = Get(Path());
    EXPECT_TRUE(saved.contains("[S10000]\nK=changed\nK2=added\n[S10001]\nK=10001\n"));
    // The size changes only by the difference between the replaced "10000\n" and
    // "changed\nK2=added\n", so the other 19999 sections are untouched.
    EXPECT_EQ(saved.size(), text.size() + QByteArray("changed\nK2=added\n").size() - QByteArray("10000\n").size());
}

TEST_F(IniFileTest, InvalidGbkInAValueReadsWithoutFailing)
{
    // The 0x81 bytes start no complete character before the line end, and the value "\xB9" is a
    // single byte. Each broken byte reads as U+FFFD, and the read still succeeds.
    Put(Path(), "[TX]\nTX1=43\x81\n\x81=x\nTX2=\xB9\n");
    const IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Tx", "Tx1", ""), QString("43") + QChar(0xFFFD));
    EXPECT_EQ(ini.ReadString("Tx", "Tx2", ""), QString(QChar(0xFFFD)));
}

} // namespace
} // namespace radioset
