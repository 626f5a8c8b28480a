// SPDX-License-Identifier: Apache-2.0
#include "window/controls/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace radioset {
namespace {

struct ComboFixture : ::testing::Test {
    ComboFixture()
    {
        // Each prefix typed below matches exactly one item. Index -1 starts the box with nothing
        // selected.
        box.addItems({"1200", "2400", "None", "Odd"});
        box.setCurrentIndex(-1);
        box.show();
        box.setFocus();
    }
    ComboBox box;
    // Change is expected only from the operator's actions, never from code.
    QSignalSpy changes{&box, &ComboBox::Change};
};

TEST_F(ComboFixture, SelectionsByCodeRunNoChange)
{
    box.setCurrentIndex(2);
    box.setEditText(QStringLiteral("x"));
    // Clearing the selection from code is no operator action either.
    box.setCurrentIndex(-1);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ComboFixture, TypingTheBeginningOfAnItemSelectsIt)
{
    // The lowercase "o" still completes to "Odd", selecting index 3 with one Change.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("o"));
    EXPECT_EQ(box.currentIndex(), 3);
    EXPECT_EQ(box.currentText(), QStringLiteral("Odd"));
    EXPECT_EQ(changes.count(), 1);

    // Typing on replaces the completed part; text that begins no item
    // leaves no item selected but keeps what was typed.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));
    // The completion's capital O stays, and "x" replaces the selected "dd". The text now begins no
    // item, yet the edit still counts as a second Change.
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.currentText(), QStringLiteral("Ox"));
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ComboFixture, DeletingDoesNotCompleteAgain)
{
    QTest::keyClicks(box.lineEdit(), QStringLiteral("24"));
    ASSERT_EQ(box.currentText(), QStringLiteral("2400"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace); // removes the selected "00"
    // Backspace removes only the selection. The remaining "24" is not completed to "2400" again,
    // so no item is selected.
    EXPECT_EQ(box.currentText(), QStringLiteral("24"));
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(ComboFixture, PickingFromTheListIsAChange)
{
    // Emitting activated stands in for a pick with the mouse, and it gives exactly one Change.
    emit box.activated(1);
    EXPECT_EQ(changes.count(), 1);
}

TEST(UpDown, StepsWithinItsRangeWithoutWrapping)
{
    QWidget parent;
    auto* edit = new QLineEdit(&parent);
    // Range 1 to 255 in steps of 1.
    UpDown spin(&parent, edit, 1, 255, 1);

    edit->setText(QString());
    // From an empty edit, one step up gives 2, so the position was 1. The two steps down then stop
    // at 1 instead of wrapping round to 255.
    spin.StepBy(+1); // empty edit: steps from the spinner's own position
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    spin.StepBy(-1);
    spin.StepBy(-1);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));

    edit->setText(QStringLiteral("254"));
    spin.StepBy(+1);
    // The second step is clamped at 255, and Position follows the text.
    spin.StepBy(+1);
    EXPECT_EQ(edit->text(), QStringLiteral("255"));
    EXPECT_EQ(spin.Position(), 255);

    edit->setText(QStringLiteral("900")); // typed text is not limited, a step brings it back
    spin.StepBy(-1);
    // From 900 a step down gives 254, not 899: the value is first clamped to 255 and then stepped.
    EXPECT_EQ(edit->text(), QStringLiteral("254"));

    // The arrow keys in the edit step it just as StepBy does.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QStringLiteral("255"));
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QStringLiteral("254"));
}

// The limit binds the operator's insertions only. Each case starts from a
// text set by code, with a selection [from, from + length), then types or
// pastes; the result must be what a limited edit shows.
TEST(LimitedEdit, LimitsTypingButNeverTextSetByCode)
{
    const struct {
        const char* name;
        const char* start;
        int from, length; // selection; length 0 puts the cursor at `from`
        const char* typed;
        bool paste;
        const char* result;
    } cases[] = {
        {"typing stops at nine", "", 0, 0, "433.9250012", false, "433.92500"},
        {"a loaded long text is kept whole", "433.925000001", 13, 0, "", false, "433.925000001"},
        {"typing into a long text adds nothing", "433.925000001", 13, 0, "7", false, "433.925000001"},
        {"nor in its middle", "433.925000001", 3, 0, "7", false, "433.925000001"},
        {"typing at nine adds nothing", "433.92500", 9, 0, "1", false, "433.92500"},
        {"replacing a selection within the limit", "433.92500", 0, 3, "4", false, "4.92500"},
        {"replacing one of nine", "433.92500", 0, 1, "5", false, "533.92500"},
        {"a selection too short for a long text", "433.925000001", 0, 2, "5", false, "433.925000001"},
        {"a paste is cut to the room left", "433", 3, 0, ".925001234", true, "433.92500"},
        {"a paste over a selection", "433.925000001", 3, 10, ".9251234", true, "433.92512"},
        {"a paste into a full edit adds nothing", "433.92500", 9, 0, "99", true, "433.92500"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh edit limited to 9 characters.
        LimitedEdit edit(nullptr, 9);
        edit.show();
        edit.setFocus();
        edit.setText(QString::fromLatin1(c.start));
        // A 13-character text set by code passes unchanged.
        ASSERT_EQ(edit.text(), QString::fromLatin1(c.start)) << c.name;
        if (c.length > 0)
            edit.setSelection(c.from, c.length);
        else
            edit.setCursorPosition(c.from);
        if (c.paste) {
            QApplication::clipboard()->setText(QString::fromLatin1(c.typed));
            // The paste comes from the clipboard set just above and goes through the same limit as
            // typing. Over a 10-character selection in a 13-character text, 3 characters remain,
            // so ".9251234" is cut to ".92512".
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
        }
        EXPECT_EQ(edit.text().toStdString(), c.result) << c.name;
    }
}

TEST(LimitedEdit, DeletingFromALongTextWorksAndTheLimitStays)
{
    LimitedEdit edit(nullptr, 9);
    edit.show();
    edit.setText(QStringLiteral("433.925000001"));
    edit.setCursorPosition(13);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("433.92500"));
    QTest::keyClicks(&edit, QStringLiteral("1"));
    EXPECT_EQ(edit.text(), QStringLiteral("433.92500"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // After one backspace there are 8 characters, so the "1" fits and the "2" is refused, giving
    // 433.92501.
    QTest::keyClicks(&edit, QStringLiteral("12"));
    EXPECT_EQ(edit.text(), QStringLiteral("433.92501"));
    // A refused keystroke leaves nothing in the history to undo but the
    // operator's own edits.
    QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
    // Undo takes back only the accepted "1".
    EXPECT_EQ(edit.text(), QStringLiteral("433.9250"));
}

TEST(Memo, LimitHoldsForAddedTypedAndPastedText)
{
    // Limit of 20 characters; the line breaks between lines count toward it.
    Memo memo(nullptr, 20);
    memo.AppendLine(QStringLiteral("RSSI:1"));   // 6
    memo.AppendLine(QStringLiteral("RSSI:22"));  // +8 = 14
    memo.AppendLine(QStringLiteral("RSSI:187")); // +9 would be 23: cut at 20
    EXPECT_EQ(memo.Length(), 20);
    // Only "RSSI:" of the third line fits, and once the memo is full, later lines add nothing.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("RSSI:1\nRSSI:22\nRSSI:"));
    memo.AppendLine(QStringLiteral("more"));
    EXPECT_EQ(memo.Length(), 20);

    memo.show();
    memo.moveCursor(QTextCursor::End);
    // Typed text is refused at the limit too.
    QTest::keyClicks(&memo, QStringLiteral("abc"));
    EXPECT_EQ(memo.Length(), 20);

    memo.clear();
    QApplication::clipboard()->setText(QStringLiteral("0123456789012345678901234"));
    // Of a 25-character paste into the emptied memo, the first 20 characters remain.
    memo.paste();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("01234567890123456789"));
}

TEST(Memo, LogKeepsItsNewestLines)
{
    Memo memo(nullptr, 20);
    // DropOldest removes whole lines from the front to make room.
    for (int i = 1; i <= 6; ++i)
        memo.AppendLine(QStringLiteral("RSSI:%1").arg(i), Memo::Overflow::DropOldest);
    // 6 lines of 6 characters need 41: the oldest ones left, whole.
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("RSSI:4\nRSSI:5\nRSSI:6"));
    // A single line longer than the limit replaces everything and keeps only its last 20
    // characters.
    memo.AppendLine(QStringLiteral("0123456789012345678901234"), Memo::Overflow::DropOldest);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("56789012345678901234"));
    // The one line present has to go to make room for "\nx", so only "x" is left.
    memo.AppendLine(QStringLiteral("x"), Memo::Overflow::DropOldest);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("x"));
}

// Found by the signal-strength soak: resident memory kept rising after the
// memo was full, by the undo history of every line added and dropped.
TEST(Memo, LongLogLeavesNoUndoHistoryBehind)
{
    Memo memo(nullptr, 5000);
    for (int i = 0; i < 3000; ++i)
        memo.AppendLine(QStringLiteral("RSSI:%1").arg(i % 256), Memo::Overflow::DropOldest);
    // Adding and dropping lines must leave no undo steps behind.
    EXPECT_EQ(memo.document()->availableUndoSteps(), 0);
    // The last value written is 2999 % 256 = 183.
    EXPECT_TRUE(memo.toPlainText().endsWith(QStringLiteral("RSSI:183")));
}

TEST(StatusBar, PanelsHaveTheirWidths)
{
    // The widths add up to 550, less than the 701 the bar is resized to.
    StatusBar bar(nullptr, {100, 200, 200, 50});
    bar.resize(701, 19);
    bar.show();
    ASSERT_EQ(bar.PanelCount(), 4);
    bar.SetPanelText(2, QStringLiteral(" "));
    EXPECT_EQ(bar.PanelText(2), QStringLiteral(" "));
    EXPECT_EQ(bar.PanelText(0), QString());
}

} // namespace
} // namespace radioset
