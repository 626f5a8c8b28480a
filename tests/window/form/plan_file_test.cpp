// SPDX-License-Identifier: Apache-2.0
#include "core/base/gbk.h"
#include "core/base/inifile.h"
#include "core/plan/plan_file.h"
#include "support/file_size_limit.h"
#include "support/window_fixture.h"
#include "window/controls/dialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace radioset {
namespace {

using test::WindowFixture;

// Turns a UTF-8 literal into GBK bytes through ToGbk, so expected file contents can be written as
// readable text here and still compared byte for byte with what a save puts on disk.
QByteArray Gbk(const char* utf8)
{
    return ToGbk(QString::fromUtf8(utf8));
}

// Each test gets a fresh window from WindowFixture and its own temporary folder, and every file
// dialog the window opens is answered by this fixture, not by a person.
class PlanFile : public ::testing::Test, public WindowFixture {
protected:
    PlanFile()
    {
        // Each request is recorded in order and answered with whatever chosen holds at that
        // moment; an empty chosen answers as a cancelled dialog, which CancelDoesNothing relies
        // on.
        form->Prompts.files = [this](const FileDialogRequest& request) {
            requests.append(request);
            return chosen;
        };
    }

    // Files live in the temporary folder, which goes away with the fixture; path(QString()) gives
    // the folder itself, which CancelDoesNothing lists to prove nothing was written.
    QString path(const QString& name = QStringLiteral("plan.ini")) const { return dir_.filePath(name); }

    // ASSERT_TRUE inside this helper returns from put only, so a failed open reports but the
    // calling test goes on.
    static void put(const QString& file, const QByteArray& bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray get(const QString& file)
    {
        QFile in(file);
        // An unreadable or absent file reads as the text (missing), so an expected-content
        // comparison fails visibly.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }

    QLineEdit* tx(int k) { return f().FindEdit(QStringLiteral("TxEdit%1").arg(k)); }
    QLineEdit* rx(int k) { return f().FindEdit(QStringLiteral("RxEdit%1").arg(k)); }

    // The list interleaves the two columns: index 2*(k-1) is TxEdit k and the next index is RxEdit
    // k, so index 33 is RxEdit17 and index 62 is TxEdit32; setAll reads the same layout and needs
    // at least 64 entries.
    QStringList allTexts()
    {
        QStringList texts;
        for (int k = 1; k <= 32; ++k)
            texts << tx(k)->text() << rx(k)->text();
        return texts;
    }
    void setAll(const QStringList& texts)
    {
        for (int k = 1; k <= 32; ++k) {
            tx(k)->setText(texts[2 * (k - 1)]);
            rx(k)->setText(texts[2 * (k - 1) + 1]);
        }
    }

    void save() { f().N5->trigger(); }
    void load() { f().N6->trigger(); }

    // The answer the next file dialog gets; tests change it between save and load to pick which
    // file is used.
    std::optional<QString> chosen;
    QList<FileDialogRequest> requests;

private:
    QTemporaryDir dir_;
};

// The company section with its fixed name comes first, then TX and RX keys in channel order; empty
// edits write no key at all.
TEST_F(PlanFile, SaveWritesTheKnownLayoutInGbk)
{
    chosen = path();
    tx(1)->setText(QStringLiteral("433.92500"));
    rx(1)->setText(QStringLiteral("433.92500"));
    tx(2)->setText(QStringLiteral("434.00000"));
    rx(2)->setText(QStringLiteral("434.00000"));
    save();
    // New lines end in CR LF, as the files the operators already keep do.
    EXPECT_EQ(get(path()), Gbk("[公司]\r\n名称=Kelvorin\r\n"
                               "[TX]\r\nTX1=433.92500\r\nTX2=434.00000\r\n"
                               "[RX]\r\nRX1=433.92500\r\nRX2=434.00000\r\n"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Save);
    EXPECT_EQ(requests[0].filter, QStringLiteral("*.ini|*.ini"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();

    // With every edit empty only the company section is written, as the second expectation shows.
    chosen = path(QStringLiteral("empty.ini"));
    setAll(QStringList(64, QString()));
    save();
    EXPECT_EQ(get(path(QStringLiteral("empty.ini"))), Gbk("[公司]\r\n名称=Kelvorin\r\n"));
}

// Texts go out and come back unchecked, numbers or not, with their blanks and quotes intact.
TEST_F(PlanFile, SaveThenLoadGivesEveryTextBack)
{
    QStringList texts(64, QString());
    texts[0] = QStringLiteral("433.92500");
    texts[3] = QStringLiteral("434");                      // RxEdit2
    texts[20] = QStringLiteral("not a num");                // TxEdit11
    texts[33] = QStringLiteral("  433.9 ");                // RxEdit17, blanks kept
    texts[62] = QStringLiteral("999.99999");               // TxEdit32
    texts[63] = QStringLiteral("\"quoted\"");               // RxEdit32
    setAll(texts);
    chosen = path();
    save();

    // Every edit is overwritten first, so a load that left any edit alone would show typed since
    // and fail the comparison.
    setAll(QStringList(64, QStringLiteral("typed since")));
    load();
    QStringList expected = texts;
    for (QString& text : expected) {
        // Edits whose key was not in the file are filled with 000000 by the load, so empty texts
        // come back as 000000.
        if (text.isEmpty())
            text = QStringLiteral("000000");
    }
    EXPECT_EQ(allTexts(), expected);
    // The first request was the save, the second the load; only the load's filter adds the
    // all-files choice.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].kind, FileDialogRequest::Open);
    EXPECT_EQ(requests[1].filter, QStringLiteral("*.ini|*.ini|所有文件|*.*"));

    // Load then save: every edit is filled now, so all 64 keys are written.
    save();
    // Clearing before the second load proves the 000000 values were really written by the save in
    // between.
    setAll(QStringList(64, QString()));
    load();
    EXPECT_EQ(allTexts(), expected);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

TEST_F(PlanFile, LoadFindsNamesInAnyCaseAndFillsWhatIsMissing)
{
    const QString longValue = QStringLiteral("433.925000000001");
    // Section and key names in odd cases, a comment line and bare LF endings; tx5 goes to index 8,
    // rX5 to 9, RX32 to 63 and Tx1 to 0.
    put(path(), "; written by hand\n[tx]\ntx5=433.92500\nTx1=100\n[Rx]\nrX5=" + longValue.toLatin1() +
                    "\nRX32=434.00000\n");
    chosen = path();
    load();
    QStringList expected(64, QStringLiteral("000000"));
    expected[0] = QStringLiteral("100");
    expected[8] = QStringLiteral("433.92500");
    expected[9] = longValue; // whole, though typing stops at nine characters
    expected[63] = QStringLiteral("434.00000");
    EXPECT_EQ(allTexts(), expected);
    // Typing stays limited to nine characters, into the long text and after
    // a later load put a short one there.
    rx(5)->end(false);
    // The text is already sixteen characters, past the nine-character limit, so the typed 7 is
    // refused and the text stays as loaded.
    QTest::keyClicks(rx(5), QStringLiteral("7"));
    EXPECT_EQ(rx(5)->text(), longValue);

    // A file that does not exist loads as an empty plan: every edit becomes 000000 and the file is
    // not created.
    chosen = path(QStringLiteral("missing.ini"));
    setAll(QStringList(64, QStringLiteral("x")));
    load();
    EXPECT_EQ(allTexts(), QStringList(64, QStringLiteral("000000")));
    rx(5)->end(false);
    QTest::keyClicks(rx(5), QStringLiteral("1234"));
    // 000000 holds six characters, so only three of the four typed digits fit under the limit:
    // 000000 plus 123.
    EXPECT_EQ(rx(5)->text(), QStringLiteral("000000123"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.ini"))));

    // What was loaded whole is saved whole.
    chosen = path();
    load();
    save();
    // The key keeps the spelling it had in the file, rX5, and the long value is written
    // unshortened.
    EXPECT_TRUE(get(path()).contains("\nrX5=" + longValue.toLatin1() + "\n"));
}

TEST_F(PlanFile, SaveIntoAnExistingFileKeepsWhatItDoesNotWrite)
{
    // The save merges into this file: the company name is replaced, comments and other sections
    // stay, existing keys are updated in place and new keys go after the last key of their
    // section.
    put(path(), Gbk("[公司]\r\n名称=Old name\r\n"
                    "; our site\r\n"
                    "[TX]\r\nTX3=433.10000\r\nTX7=433.70000\r\n"
                    "[Notes]\r\nowner=张三\r\n"
                    "[RX]\r\nRX3=434.10000\r\n"));
    tx(7)->setText(QStringLiteral("440.00000")); // replaces
    rx(9)->setText(QStringLiteral("441.00000")); // new key, end of its section
    tx(17)->setText(QStringLiteral("442.00000"));
    // TxEdit3 and RxEdit3 are empty: their old values stay in the file.
    chosen = path();
    save();
    EXPECT_EQ(get(path()), Gbk("[公司]\r\n名称=Kelvorin\r\n"
                               "; our site\r\n"
                               "[TX]\r\nTX3=433.10000\r\nTX7=440.00000\r\nTX17=442.00000\r\n"
                               "[Notes]\r\nowner=张三\r\n"
                               "[RX]\r\nRX3=434.10000\r\nRX9=441.00000\r\n"));

    // The old TX3 and RX3 that the empty edits did not overwrite come back on the next load.
    setAll(QStringList(64, QString()));
    load();
    EXPECT_EQ(tx(3)->text(), QStringLiteral("433.10000"));
    EXPECT_EQ(rx(3)->text(), QStringLiteral("434.10000"));
}

TEST_F(PlanFile, AConfigurationLoadsAsAPlanAndASaveKeepsItsModuleSection)
{
    const QByteArray config = Gbk("[公司]\r\n名称=Kelvorin\r\n"
                                  "[TX]\r\nTX1=433.92500\r\n"
                                  "[Module]\r\nchannel=12\r\npower=15\r\n"
                                  "[RX]\r\nRX1=434.00000\r\n");
    put(path(), config);
    chosen = path();
    load();
    EXPECT_EQ(tx(1)->text(), QStringLiteral("433.92500"));
    EXPECT_EQ(rx(1)->text(), QStringLiteral("434.00000"));
    EXPECT_EQ(tx(2)->text(), QStringLiteral("000000"));

    setAll(QStringList(64, QString()));
    tx(1)->setText(QStringLiteral("440.00000"));
    save();
    // The result equals the input apart from the one value, so the Module section and the section
    // order survive the save.
    EXPECT_EQ(get(path()), QByteArray(config).replace("TX1=433.92500", "TX1=440.00000"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
}

TEST_F(PlanFile, AUtf8FileWithAByteOrderMarkLoadsWhole)
{
    // As an editor saves it: the mark right before "[TX]", then UTF-8.
    put(path(), "\xEF\xBB\xBF[TX]\r\nTX1=433.92500\r\nTX2=434.00000\r\n"
                "[RX]\r\nRX1=435.00000\r\n[\xE5\xA4\x87\xE6\xB3\xA8]\r\n\xE7\xAB\x99=\xE4\xB8\x80\r\n"); // [备注] 站=一
    chosen = path();
    load();
    EXPECT_EQ(tx(1)->text(), QStringLiteral("433.92500"));
    EXPECT_EQ(tx(2)->text(), QStringLiteral("434.00000"));
    EXPECT_EQ(rx(1)->text(), QStringLiteral("435.00000"));

    // Saved back, it is a GBK file with every line kept.
    setAll(QStringList(64, QString()));
    tx(1)->setText(QStringLiteral("440.00000"));
    save();
    // Saved back, the mark is gone, lines end in CR LF, and the company section the file lacked is
    // appended at its end.
    EXPECT_EQ(get(path()), Gbk("[TX]\r\nTX1=440.00000\r\nTX2=434.00000\r\n"
                               "[RX]\r\nRX1=435.00000\r\n[备注]\r\n站=一\r\n[公司]\r\n名称=Kelvorin\r\n"));
}

TEST_F(PlanFile, ASavedPlanSurvivesCsvAndBackByteForByte)
{
    QStringList texts(64, QString());
    texts[0] = QStringLiteral("433.92500");  // TxEdit1
    texts[3] = QStringLiteral("434.1");      // RxEdit2
    texts[34] = QStringLiteral("450.00000"); // TxEdit18
    texts[63] = QStringLiteral("999.99999"); // RxEdit32
    setAll(texts);
    chosen = path();
    save();
    const QByteArray saved = get(path());
    const QByteArray csv = ExportPlanCsv(IniDocument(saved));
    // One row per channel in channel order, with an empty cell for each empty edit, so channel 3
    // appears with both cells empty.
    EXPECT_TRUE(csv.startsWith("channel,tx_mhz,rx_mhz\r\n1,433.92500,\r\n2,,434.1\r\n3,,\r\n")) << csv.data();
    EXPECT_TRUE(csv.contains("\r\n18,450.00000,\r\n"));
    EXPECT_TRUE(csv.endsWith("\r\n32,,999.99999\r\n"));
    // Parsing the export rebuilds a document whose serialisation is exactly the saved INI bytes.
    EXPECT_EQ(ParseCsvPlan(QStringLiteral("plan.csv"), csv).document.Serialize(), saved);
}

// A spreadsheet's table is read as radioset-cli reads it for plan write; by
// its name, so the same text under another name is still an INI file.
TEST_F(PlanFile, ACsvTableLoadsItsChannels)
{
    // As a German spreadsheet saves it: a mark, semicolons, decimal commas,
    // quotes, rows in any order; channel 3 has no row, 2 no receive cell.
    const QByteArray table = "\xEF\xBB\xBF"
                             "channel;tx_mhz;rx_mhz\r\n"
                             "2;\"434,00000\";\r\n"
                             "1;433,92500;435,5\r\n"
                             "32; 999,99999 ;100\r\n";
    // The .csv name makes the load read a table: semicolons separate, decimal commas become
    // points, quotes and surrounding blanks are dropped; channel 1's receive cell 435,5 lands at
    // index 1.
    put(path(QStringLiteral("plan.csv")), table);
    chosen = path(QStringLiteral("plan.csv"));
    setAll(QStringList(64, QStringLiteral("typed since")));
    load();
    QStringList expected(64, QStringLiteral("000000"));
    expected[0] = QStringLiteral("433.92500");
    expected[1] = QStringLiteral("435.5");
    expected[2] = QStringLiteral("434.00000");
    expected[62] = QStringLiteral("999.99999");
    expected[63] = QStringLiteral("100");
    EXPECT_EQ(allTexts(), expected);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].filter, QStringLiteral("*.ini|*.ini|所有文件|*.*"));

    // The same bytes in a file named otherwise are an INI file without a
    // plan, as they always were.
    put(path(QStringLiteral("plan.txt")), table);
    chosen = path(QStringLiteral("plan.txt"));
    // Read as INI, these lines have no TX or RX section, so every edit becomes 000000.
    load();
    EXPECT_EQ(allTexts(), QStringList(64, QStringLiteral("000000")));
}

TEST_F(PlanFile, ACsvTableWithAFaultSaysWhereAndChangesNothing)
{
    const struct {
        const char* name;
        QByteArray bytes; // not written when empty
        const char* cause;
    } cases[] = {
        {"rows.csv", "channel,tx_mhz,rx_mhz\r\n1,433.92500,434\r\n40,,\r\n",
         "rows.csv: bad CSV\n  line 3, column 1: channel 40 is outside 1 to 32"},
        {"range.csv", "channel;tx_mhz;rx_mhz\n7;1000;434\n",
         "range.csv: bad CSV\n  line 2, column 2: channel 7 transmit frequency '1000' is outside 100 to 999.99999 MHz"},
        {"saved.csv", "[TX]\r\nTX1=433.92500\r\n",
         "saved.csv: bad CSV\n  line 1, column 1: the first row must be the header channel,tx_mhz,rx_mhz"},
        {"absent.csv", {}, "absent.csv: no such file"},
    };
    const QStringList typed(64, QStringLiteral("typed since"));
    // Each case starts from the same typed texts and a cleared recorder, so each must leave the
    // edits untouched and raise exactly one box of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QLatin1String(c.name));
        // absent.csv has no bytes, so no file is written and the load meets a missing file.
        if (!c.bytes.isEmpty())
            put(file, c.bytes);
        chosen = file;
        setAll(typed);
        boxes.clear();
        load();
        EXPECT_EQ(allTexts(), typed);
        EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("The plan was not read; the channels are as they were.")});
        ASSERT_EQ(boxes.informativeTexts().size(), 1);
        // The detail is the file's folder followed by a slash and the reader's cause, which itself
        // begins with the file name.
        EXPECT_EQ(boxes.informativeTexts()[0].toStdString(), (QFileInfo(file).path() + u'/').toStdString() + c.cause);
    }
    // The box speaks the window's language; the reader's cause is English.
    f().N2->trigger();
    boxes.clear();
    // chosen still names absent.csv from the last case, so this load fails again and only the
    // box's language differs.
    load();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("未读取配置，各信道保持原样。")});
}

TEST_F(PlanFile, ALoadedNumberBeyondADoubleStopsTheWriteWithTheRangeMessage)
{
    openPort();
    // 1e400 is beyond a double, yet the load keeps it as text.
    put(path(), "[TX]\nTX1=1e400\n[RX]\nRX1=433.92500\n");
    chosen = path();
    load();
    ASSERT_EQ(tx(1)->text(), QStringLiteral("1e400"));
    f().Button14->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("第1信道发射频率超出允许范围！")});
    ASSERT_TRUE(fence());
    // The range message stops the write before any frame reaches the simulated module.
    EXPECT_TRUE(module.receivedFrames().isEmpty());
}

TEST_F(PlanFile, CancelDoesNothing)
{
    tx(1)->setText(QStringLiteral("433.92500"));
    // Both dialogs are answered as cancelled, so neither the save nor the load touches a file or
    // an edit.
    chosen.reset();
    save();
    load();
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(tx(1)->text(), QStringLiteral("433.92500"));
    EXPECT_EQ(rx(1)->text(), QString());
    EXPECT_TRUE(QDir(path(QString())).entryList(QDir::Files).isEmpty());
}

TEST_F(PlanFile, UnwritableFileIsReportedAndTheOldOneStays)
{
    tx(1)->setText(QStringLiteral("433.92500"));
    // The folder does not exist, so the file cannot be opened for writing.
    chosen = path(QStringLiteral("no such folder/plan.ini"));
    save();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Unable to write to %1.").arg(*chosen)});

    // A save that fails part-way (the file size limit stops even root).
    const QByteArray old = "[TX]\r\nTX1=433.92500\r\n";
    put(path(), old);
    // Filling all 64 edits makes the saved text far longer than the 64-byte limit below, so the
    // write fails part-way.
    for (int k = 1; k <= 32; ++k) {
        tx(k)->setText(QStringLiteral("434.00000"));
        rx(k)->setText(QStringLiteral("434.00000"));
    }
    chosen = path();
    boxes.clear();
    {
        const test::FileSizeLimit limit(64);
        // Without an active limit the save would succeed and the test would prove nothing, so it
        // stops here.
        ASSERT_TRUE(limit.active());
        save();
    }

    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Unable to write to %1.").arg(path())});
    // The limit ends with its block, before this read, and the file must still hold its old bytes.
    EXPECT_EQ(get(path()), old);
}

} // namespace
} // namespace radioset
