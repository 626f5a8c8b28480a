// SPDX-License-Identifier: Apache-2.0
// Plan files as the programs that send them read them: each failure of its
// own kind, missing texts named, CSV rows judged by line, and the round
// trip from INI to CSV and back.

#include "core/plan/plan_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace radioset {
namespace {

// GBK bytes of the company entry every save writes first: [公司] 名称=Kelvorin.
const QByteArray Company = "[\xB9\xAB\xCB\xBE]\r\n\xC3\xFB\xB3\xC6=Kelvorin\r\n";

// Each test gets a temporary folder of its own, removed with the fixture. put fails the test on a
// short write and returns the full path for ReadPlanFile.
class PlanFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QString put(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

    QTemporaryDir dir_;
};

// What a failure says, with its kind; "(none)" when there is none.
std::pair<PlanFileError, QString> FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PlanFileFailure& e) {
        return {e.kind(), e.message()};
    }
    // Missing here is only filler; callers tell success apart by the "(none)" message.
    return {PlanFileError::Missing, QStringLiteral("(none)")};
}

// The CSV that ExportPlanCsv gives for the rows named, every other channel
// empty.
QByteArray CsvOf(const std::map<int, const char*>& rows)
{
    // Always 32 rows after the header. A channel not named is written as "n,,", which is its
    // number, the "," given here and the row's own separating comma.
    QByteArray text = "channel,tx_mhz,rx_mhz\r\n";
    for (int channel = 1; channel <= 32; ++channel) {
        const auto row = rows.find(channel);
        text += QByteArray::number(channel) + "," + (row == rows.end() ? QByteArray(",") : QByteArray(row->second)) +
                "\r\n";
    }
    return text;
}

// ReadPlanFile rejects a file before parsing when the path is missing or a dangling link, a folder
// or a FIFO, or larger than the limit. It then gives CSV or INI a specific reason for text it
// cannot take. The name "empty.CSV" shows the extension is matched in any case.
TEST_F(PlanFileTest, EachWayAFileCannotBeAPlanHasItsOwnMessage)
{
    const QByteArray plan = Company + "[TX]\r\nTX1=433.92500\r\n";
    ASSERT_TRUE(QDir().mkdir(path("folder.ini")));
    ASSERT_EQ(::mkfifo(path("fifo.ini").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("gone.ini"), path("link.ini")));
    QByteArray big = plan;
    // Pads the file with ';' to exactly 4 MiB plus one byte (4194305 bytes), one byte over the
    // limit.
    big.append(4 * 1024 * 1024 + 1 - big.size(), ';');
    // UTF-16 little-endian: the FF FE mark, then each ASCII byte followed by a zero byte.
    QByteArray utf16 = "\xFF\xFE";
    for (const char c : plan)
        utf16 += QByteArray(1, c) + '\0';

    const struct {
        QString file;
        std::optional<QByteArray> bytes; // written first, unless set up above
        PlanFileError kind;
        QString message;
    } cases[] = {
        {"absent.ini", {}, PlanFileError::Missing, "{file}: no such file"},
        {"link.ini", {}, PlanFileError::Missing, "{file}: no such file (a link to {gone}, which does not exist)"},
        {"folder.ini", {}, PlanFileError::Unreadable, "{file} cannot be read: it is a folder"},
        {"fifo.ini", {}, PlanFileError::Unreadable, "{file} cannot be read: it is not a regular file"},
        {"big.ini", big, PlanFileError::TooLarge, "{file} is larger than 4 MiB"},
        {"empty.ini", "", PlanFileError::NotIni, "{file} is not an INI file: it is empty"},
        {"blank.ini", " \r\n\t\n", PlanFileError::NotIni, "{file} is not an INI file: it is empty"},
        {"notes.txt", "channel,tx_mhz,rx_mhz\nTX1=433.92500\n", PlanFileError::NotIni,
         "{file} is not an INI file: it has no [section] line"},
        {"binary.ini", QByteArrayLiteral("[TX]\nTX1=4\0\x01\x02"), PlanFileError::NotIni,
         "{file} is not an INI file: it holds NUL bytes, as binary files do"},
        {"unicode.ini", utf16, PlanFileError::NotIni,
         "{file} is not an INI file: it is UTF-16 text; save it as UTF-8 or GBK"},
        {"empty.CSV", "", PlanFileError::BadCsv, "{file}: bad CSV\n  no header row channel,tx_mhz,rx_mhz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString file = path(c.file);
        if (c.bytes)
            put(c.file, *c.bytes);
        const auto [kind, message] = FailureOf([&] { ReadPlanFile(file); });
        EXPECT_EQ(kind, c.kind);
        // The message templates have {file} and {gone} replaced by full paths before comparing.
        EXPECT_EQ(message, QString(c.message).replace("{file}", file).replace("{gone}", path("gone.ini")));
    }
    // An empty name has its own message, with no path in it.
    EXPECT_EQ(FailureOf([] { ReadPlanFile(QString()); }).second, "the plan file's name is empty");
    // A well-formed plan, as a control, reads with its text kept as written.
    EXPECT_EQ(ReadPlanFile(put("fine.ini", plan)).plan.tx[0], "433.92500");
}

// Section and key names match in any case. Keys past 32 are ignored, and a repeated key keeps its
// first value, so tx[0] stays "433.92500". Parsing itself judges nothing; EncodePlanFile reports
// what is missing, empty or not a number.
TEST_F(PlanFileTest, WhatAnIniFileLacksIsNamedAndTheRestJudged)
{
    // TX3 missing, RX5 empty, TX7 no number, TX40 and a twin mean nothing.
    QByteArray text = Company + "[tx]\r\n";
    for (int n = 1; n <= 32; ++n)
        if (n != 3)
            text += "tx" + QByteArray::number(n) + (n == 7 ? "=abc\r\n" : "=433.92500\r\n");
    text += "TX40=1\r\nTX1=twin\r\n[RX]\r\n";
    for (int n = 1; n <= 32; ++n)
        text += "RX" + QByteArray::number(n) + (n == 5 ? "=\r\n" : "=434.00000\r\n");
    // ParseIniPlan works on bytes already read; the name only labels messages.
    const PlanFile file = ParseIniPlan("plan.ini", text);
    // The window's texts, "000000" included, stay as they were.
    EXPECT_EQ(file.plan.tx[2], "000000");
    EXPECT_EQ(file.plan.rx[4], "");
    EXPECT_EQ(file.plan.tx[0], "433.92500");
    EXPECT_EQ(EncodePlanFile(file).problems,
              (QStringList{"TX3 missing in [TX]", "channel 7 transmit frequency 'abc' is not a number", "RX5 in [RX] is empty"}));

    // A section that is not there at all is one problem.
    const PlanFile noRx = ParseIniPlan("plan.ini", Company + "[TX]\r\nTX1=433.92500\r\n");
    const QStringList problems = EncodePlanFile(noRx).problems;
    EXPECT_EQ(problems.mid(0, 3), (QStringList{"TX2 missing in [TX]", "TX3 missing in [TX]", "TX4 missing in [TX]"}));
    EXPECT_EQ(problems.count("no [RX] section"), 1);
    // That is 31 missing TX keys plus one line for the whole [RX] section, rather than 32 missing
    // RX keys.
    EXPECT_EQ(problems.size(), 31 + 1);

    // Nothing lacking: the plan encodes whole.
    QByteArray full = Company + "[TX]\r\n";
    for (int n = 1; n <= 32; ++n)
        full += "TX" + QByteArray::number(n) + "=433.92500\r\n";
    full += "[RX]\r\n";
    for (int n = 1; n <= 32; ++n)
        full += "RX" + QByteArray::number(n) + "=100\r\n";
    // "100" encodes as 10 00 00 00, and encoded holds channel n at index n-1.
    const PlanEncoding encoding = EncodePlanFile(ParseIniPlan("full.ini", full));
    EXPECT_TRUE(encoding.problems.isEmpty()) << encoding.problems.join('\n').toStdString();
    EXPECT_EQ(encoding.encoded[31].channel, 32);
    EXPECT_EQ(encoding.encoded[31].rx, (FrequencyBytes{0x10, 0x00, 0x00, 0x00}));
}

// The UTF-8 mark is stripped before the sections are read. The serialized document has no mark and
// no company entry, because it holds only what the file held.
TEST_F(PlanFileTest, AUtf8FileWithAByteOrderMarkKeepsItsSections)
{
    // The mark right before "[TX]": read as GBK it takes the bracket along.
    const PlanFile file = ReadPlanFile(put("marked.ini", "\xEF\xBB\xBF[TX]\r\nTX1=433.92500\r\n[RX]\r\nRX1=434.00000\r\n"));
    EXPECT_EQ(file.plan.tx[0], "433.92500");
    EXPECT_EQ(file.plan.rx[0], "434.00000");
    EXPECT_EQ(file.absent.tx[0], "");
    EXPECT_EQ(file.document.Serialize(), "[TX]\r\nTX1=433.92500\r\n[RX]\r\nRX1=434.00000\r\n");
}

TEST_F(PlanFileTest, CsvFromASpreadsheetReadsAsThePlanImportWrites)
{
    // A mark, CR LF, a header in capitals with blanks, rows out of order,
    // quotes, blanks around cells, a row of empty cells and a blank line.
    const QByteArray csv = "\xEF\xBB\xBF"
                           " Channel , TX_MHz,rx_mhz\r\n"
                           "17,\"450.12500\",\r\n"
                           ",,\r\n"
                           "\r\n"
                           " 2 , 434.00000 ,\"434.10000\"\r\n"
                           "1,433.92500,\"  433.9 \"\r\n"
                           "3,,\n";
    const PlanFile file = ReadPlanFile(put("sheet.csv", csv));
    EXPECT_EQ(file.document.Serialize(), Company + "[TX]\r\nTX1=433.92500\r\nTX2=434.00000\r\nTX17=450.12500\r\n"
                                                   "[RX]\r\nRX1=\"  433.9 \"\r\nRX2=434.10000\r\n");
    EXPECT_EQ(file.plan.rx[0], "  433.9 ");
    EXPECT_EQ(file.plan.rx[16], "000000"); // as the window would load the imported file
    const QStringList problems = EncodePlanFile(file).problems;
    EXPECT_EQ(problems.mid(0, 3), (QStringList{"line 7, column 2: channel 3 tx_mhz is empty", "channel 4 has no row",
                                               "channel 5 has no row"}));
    EXPECT_TRUE(problems.contains("line 2, column 3: channel 17 rx_mhz is empty"));
    EXPECT_EQ(problems.size(), 2 + 29);

    // GBK text, as a spreadsheet saves "ANSI" on a Chinese system, is named
    // as such in the message: 频率 is C6 B5 C2 CA (its first half alone
    // would pass for UTF-8).
    EXPECT_EQ(FailureOf([&] { ParseCsvPlan("gbk.csv", "channel,tx_mhz,rx_mhz\n1,\xC6\xB5\xC2\xCA,\n"); }).second,
              QString::fromUtf8("gbk.csv: bad CSV\n  line 2, column 2: channel 1 transmit frequency '频率' is not a number"));
}

// The header decides the separator. With a semicolon or a tab, a decimal comma reads as a point.
// With a comma, a quoted decimal comma is not a number. Rows of separators alone may come before
// the header. A header mixing separators, or a row using another separator, is refused.
TEST_F(PlanFileTest, EachSpreadsheetDialectReadsAsItsCommaTwin)
{
    // Every file that reads holds the same plan: channel 1 both ways,
    // channel 2 receive only.
    const QByteArray twin = Company + "[TX]\r\nTX1=433.92500\r\n[RX]\r\nRX1=434.00000\r\nRX2=434.10000\r\n";
    const struct {
        const char* what;
        QByteArray csv;
        const char* problems; // empty: it reads as `twin`
    } cases[] = {
        {"comma, LF", "channel,tx_mhz,rx_mhz\n1,433.92500,434.00000\n2,,434.10000\n", ""},
        {"comma, mark and CR LF", "\xEF\xBB\xBF" "channel,tx_mhz,rx_mhz\r\n1,433.92500,434.00000\r\n2,,434.10000\r\n", ""},
        {"semicolon, decimal comma, mark and CR LF",
         "\xEF\xBB\xBF" "channel;tx_mhz;rx_mhz\r\n1;433,92500;434,00000\r\n2;;434,10000\r\n", ""},
        {"semicolon, decimal point", "channel;tx_mhz;rx_mhz\n1;433.92500;434.00000\n2;;434.10000\n", ""},
        {"semicolon, all quoted",
         "\"channel\";\"tx_mhz\";\"rx_mhz\"\r\n\"1\";\"433,92500\";\"434,00000\"\r\n\"2\";\"\";\"434,10000\"\r\n", ""},
        {"semicolon, rows of separators skipped", ";;\r\nChannel ; TX_MHz;rx_mhz\r\n;;\r\n2;;434,10000\r\n1;433,92500;434,00000",
         ""},
        {"tab, decimal comma", "channel\ttx_mhz\trx_mhz\r\n1\t433,92500\t434,00000\r\n2\t\t434,10000\r\n", ""},
        {"tab, blanks around cells", "channel \t tx_mhz\trx_mhz\n\t\t\n1\t 433.92500 \t434.00000\n2\t\t434.10000\n", ""},
        {"comma, quoted decimal comma", "channel,tx_mhz,rx_mhz\r\n1,\"433,92500\",\r\n",
         "line 2, column 2: channel 1 transmit frequency '433,92500' is not a number"},
        {"comma, doubled quote", "channel,tx_mhz,rx_mhz\r\n1,,\"434\"\".1\"\r\n",
         "line 2, column 3: channel 1 receive frequency '434\".1' is not a number"},
        {"semicolon, comma and point", "channel;tx_mhz;rx_mhz\r\n1;1.433,925;\r\n",
         "line 2, column 2: channel 1 transmit frequency '1.433,925' is not a number"},
        {"semicolon, out of range as written", "channel;tx_mhz;rx_mhz\r\n1;;1000,5\r\n",
         "line 2, column 3: channel 1 receive frequency '1000,5' is outside 100 to 999.99999 MHz"},
        {"semicolon file, comma row", "channel;tx_mhz;rx_mhz\r\n1,433.92500,434\r\n",
         "line 2, column 2: 1 cells, where a row has 3 (channel,tx_mhz,rx_mhz)"},
        {"semicolon, quote open", "channel;tx_mhz;rx_mhz\r\n1;433,92500;\"434,0\r\n",
         "line 2, column 3: a quote is not closed (a quoted cell cannot span lines)"},
        {"tab, bad channel", "channel\ttx_mhz\trx_mhz\r\n\r\n1 2\t433,92500\t\r\n",
         "line 3, column 1: channel '1 2' is not a whole number"},
        {"header with two separators", "channel;tx_mhz,rx_mhz\r\n1;433,92500;\r\n",
         "line 1, column 1: the first row must be the header channel,tx_mhz,rx_mhz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [kind, message] = FailureOf([&] {
            // An EXPECT inside the call compares the plan only when parsing succeeds. A failure
            // instead returns its message, which is then checked against the expected problems.
            EXPECT_EQ(ParseCsvPlan("p.csv", c.csv).document.Serialize(), twin);
        });
        EXPECT_EQ(message, *c.problems ? QStringLiteral("p.csv: bad CSV\n  ") + QString::fromUtf8(c.problems)
                                       : QStringLiteral("(none)"));
    }
}

// Rows run from 32 down to 1. With n = 2, "%05d" of 2468 gives "02468", so transmit is
// "402.02468", and receive stays "502.5" as written. The semicolon file's decimal commas become
// points, so both files give the same document, plan, bytes and export in every dialect.
TEST_F(PlanFileTest, ASemicolonFileIsSentAndWrittenAsItsCommaTwin)
{
    QByteArray comma = "channel,tx_mhz,rx_mhz\r\n";
    QByteArray semicolon = "channel;tx_mhz;rx_mhz\r\n";
    for (int n = 32; n >= 1; --n) {
        comma += QString::asprintf("%d,%d.%05d,%d.5\r\n", n, 400 + n, 1234 * n, 500 + n).toLatin1();
        semicolon += QString::asprintf("%d;%d,%05d;%d,5\r\n", n, 400 + n, 1234 * n, 500 + n).toLatin1();
    }
    const PlanFile a = ParseCsvPlan("a.csv", comma);
    const PlanFile b = ParseCsvPlan("b.csv", semicolon);
    EXPECT_EQ(a.document.Serialize(), b.document.Serialize());
    EXPECT_EQ(a.plan, b.plan);
    EXPECT_EQ(a.plan.tx[1], "402.02468");
    EXPECT_EQ(a.plan.rx[1], "502.5");
    const PlanEncoding sentA = EncodePlanFile(a);
    const PlanEncoding sentB = EncodePlanFile(b);
    EXPECT_EQ(sentA.problems, QStringList());
    EXPECT_EQ(sentB.problems, QStringList());
    EXPECT_EQ(sentA.encoded, sentB.encoded);
    for (const CsvSeparator separator : {CsvSeparator::Comma, CsvSeparator::Semicolon, CsvSeparator::Tab})
        EXPECT_EQ(ExportPlanCsv(a.document, separator), ExportPlanCsv(b.document, separator));
}

// Every refusal is BadCsv, with one problem per line indented by two blanks. The column points at
// the offending cell, or one past the last cell when a row has too few; "05" counts as channel 5
// again. A channel too large for an int is still named as written, and the INI filler "000000" is
// refused here.
TEST_F(PlanFileTest, BadCsvRowsAreRefusedByLine)
{
    const QByteArray header = "channel,tx_mhz,rx_mhz\r\n";
    const struct {
        const char* what;
        QByteArray csv;
        const char* problems;
    } cases[] = {
        {"no header", "1,433.92500,434.00000\r\n", "line 1, column 1: the first row must be the header channel,tx_mhz,rx_mhz"},
        {"header of two cells", "\"channel,tx_mhz\",rx_mhz\r\n",
         "line 1, column 1: the first row must be the header channel,tx_mhz,rx_mhz"},
        {"header misnamed", "channel;tx;rx_mhz\r\n", "line 1, column 2: the first row must be the header channel,tx_mhz,rx_mhz"},
        {"header too long", "channel\ttx_mhz\trx_mhz\tnote\r\n",
         "line 1, column 4: the first row must be the header channel,tx_mhz,rx_mhz"},
        {"only blank lines", "\r\n,,\r\n", "no header row channel,tx_mhz,rx_mhz"},
        {"two cells", header + "1,433.92500\r\n", "line 2, column 3: 2 cells, where a row has 3 (channel,tx_mhz,rx_mhz)"},
        {"four cells", header + "\r\n1,433.92500,434,\r\n",
         "line 3, column 4: 4 cells, where a row has 3 (channel,tx_mhz,rx_mhz)"},
        {"channel no number", header + "one,433.92500,\r\n", "line 2, column 1: channel 'one' is not a whole number"},
        {"channel empty", header + ",433.92500,\r\n", "line 2, column 1: channel '' is not a whole number"},
        {"channel fraction", header + "1.0,433.92500,\r\n", "line 2, column 1: channel '1.0' is not a whole number"},
        {"channel 0", header + "0,433.92500,\r\n", "line 2, column 1: channel 0 is outside 1 to 32"},
        {"channel 33", header + "33,433.92500,\r\n", "line 2, column 1: channel 33 is outside 1 to 32"},
        {"channel huge", header + "99999999999,433.92500,\r\n", "line 2, column 1: channel 99999999999 is outside 1 to 32"},
        {"duplicate", header + "5,433.92500,\r\n6,,\r\n05,,434\r\n", "line 4, column 1: channel 5 again (first on line 2)"},
        {"no number", header + "5,abc,\r\n", "line 2, column 2: channel 5 transmit frequency 'abc' is not a number"},
        {"out of range", header + "5,,1000\r\n",
         "line 2, column 3: channel 5 receive frequency '1000' is outside 100 to 999.99999 MHz"},
        {"the window's filler", header + "5,000000,\r\n",
         "line 2, column 2: channel 5 transmit frequency '000000' is outside 100 to 999.99999 MHz"},
        {"too fine", header + "5,433.925001,\r\n", "line 2, column 2: channel 5 transmit frequency '433.925001' is finer than 10 Hz"},
        {"quote open", header + "5,\"433.925,\r\n",
         "line 2, column 2: a quote is not closed (a quoted cell cannot span lines)"},
        {"text after quote", header + "5,\"433\".925,\r\n", "line 2, column 2: text after the closing quote"},
        {"UTF-16", QByteArrayLiteral("\xFF\xFE" "c\0h\0"), "it holds NUL bytes (UTF-16 text? save it as UTF-8)"},
        {"several", header + "1,abc,\r\n2,433.92500\r\n40,,\r\n",
         "line 2, column 2: channel 1 transmit frequency 'abc' is not a number\n"
         "  line 3, column 3: 2 cells, where a row has 3 (channel,tx_mhz,rx_mhz)\n"
         "  line 4, column 1: channel 40 is outside 1 to 32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [kind, message] = FailureOf([&] { ParseCsvPlan("p.csv", c.csv); });
        EXPECT_EQ(kind, PlanFileError::BadCsv);
        EXPECT_EQ(message, QStringLiteral("p.csv: bad CSV\n  ") + QString::fromUtf8(c.problems));
    }

    // Thousands of bad rows: the first twenty tell what is wrong.
    QByteArray many = header;
    for (int n = 0; n < 1000; ++n)
        many += "x,,\r\n";
    const QStringList lines = FailureOf([&] { ParseCsvPlan("p.csv", many); }).second.split('\n');
    ASSERT_EQ(lines.size(), 1 + 20 + 1);
    EXPECT_EQ(lines[20], "  line 21, column 1: channel 'x' is not a whole number");
    EXPECT_EQ(lines[21], "  and 980 more");
}

TEST_F(PlanFileTest, SavedPlanFilesSurviveCsvAndBackByteForByte)
{
    // As a save into a new file writes them: channels 1..16 transmit then
    // receive, then 17..32; sections in the order first written.
    const struct {
        const char* what;
        QByteArray ini;
        std::map<int, const char*> rows; // of the CSV
    } cases[] = {
        {"gaps",
         Company + "[TX]\r\nTX1=433.92500\r\nTX2=434.00000\r\nTX17=450.12500\r\n"
                   "[RX]\r\nRX1=433.92500\r\nRX3=435.00000\r\nRX32=999.99999\r\n",
         {{1, "433.92500,433.92500"}, {2, "434.00000,"}, {3, ",435.00000"}, {17, "450.12500,"}, {32, ",999.99999"}}},
        {"receive first",
         Company + "[RX]\r\nRX2=100.00000\r\n[TX]\r\nTX20=200\r\n", {{2, ",100.00000"}, {20, "200,"}}},
        {"blanks kept in quotes", Company + "[TX]\r\nTX1=\" 433.9\"\r\n[RX]\r\nRX1=\"433.9  \"\r\n",
         {{1, "\" 433.9\",\"433.9  \""}}},
        {"empty plan", Company, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Export followed by import gives back the INI bytes exactly, company entry included.
        // Values such as "200" are not padded to five decimals.
        const QByteArray csv = ExportPlanCsv(ParseIniPlan("plan.ini", c.ini).document);
        EXPECT_EQ(csv, CsvOf(c.rows));
        EXPECT_EQ(ParseCsvPlan("plan.csv", csv).document.Serialize(), c.ini);
        for (const CsvSeparator separator : {CsvSeparator::Semicolon, CsvSeparator::Tab}) {
            // Each separator gets a freshly parsed document, so one export cannot affect the next.
            const IniDocument saved = ParseIniPlan("plan.ini", c.ini).document;
            EXPECT_EQ(ParseCsvPlan("plan.csv", ExportPlanCsv(saved, separator)).document.Serialize(), c.ini);
        }
    }
    // A decimal comma where the cells are apart by semicolons, as a German
    // spreadsheet expects; the point between tabs.
    const IniDocument gaps = ParseIniPlan("plan.ini", cases[0].ini).document;
    const QByteArray semicolon = ExportPlanCsv(gaps, CsvSeparator::Semicolon);
    // The semicolon export writes decimal commas, while the tab export keeps points.
    EXPECT_TRUE(semicolon.startsWith("channel;tx_mhz;rx_mhz\r\n1;433,92500;433,92500\r\n2;434,00000;\r\n3;;435,00000\r\n"
                                     "4;;\r\n")) << semicolon.data();
    const QByteArray tab = ExportPlanCsv(gaps, CsvSeparator::Tab);
    EXPECT_TRUE(tab.startsWith("channel\ttx_mhz\trx_mhz\r\n1\t433.92500\t433.92500\r\n2\t434.00000\t\r\n")) << tab.data();

    // A cell the reading would change goes out quoted.
    const QByteArray odd = ExportPlanCsv(IniDocument(QByteArray("[TX]\nTX1=a,b\nTX2=say \"hi\"\n[RX]\nRX1=\"\"\n")));
    EXPECT_TRUE(odd.startsWith("channel,tx_mhz,rx_mhz\r\n1,\"a,b\",\r\n2,\"say \"\"hi\"\"\",\r\n3,,\r\n")) << odd.data();
    const IniDocument separators(QByteArray("[TX]\nTX1=a;b\nTX2=x\ty\n"));
    // Only the separator in use forces quotes: a tab stays bare between semicolons, and a
    // semicolon stays bare between tabs.
    EXPECT_TRUE(ExportPlanCsv(separators, CsvSeparator::Semicolon).startsWith("channel;tx_mhz;rx_mhz\r\n1;\"a;b\";\r\n2;x\ty;\r\n"));
    EXPECT_TRUE(ExportPlanCsv(separators, CsvSeparator::Tab).startsWith("channel\ttx_mhz\trx_mhz\r\n1\ta;b\t\r\n2\t\"x\ty\"\t\r\n"));
}

} // namespace
} // namespace radioset
