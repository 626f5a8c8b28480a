// SPDX-License-Identifier: Apache-2.0
// What a programming station shows: on a terminal one row per slot redrawn
// in place under the lines of events, the totals last; elsewhere one line
// per event.

#include "cli/commands/console.h"
#include "cli/station/station_screen.h"
#include "core/session/failure.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextStream>

#include <memory>

using radioset::Failure;
using radioset::FailureKind;
using radioset::cli::Console;
using radioset::cli::StationScreen;

namespace {

// Each test gets a fresh fixture. The screen writes to err_, and taken() hands that text out and
// clears it, so each expectation sees only the calls made since the previous one. Consoles write
// to sink_, which no test reads.
class StationScreenTest : public ::testing::Test {
protected:
    // What was written since the last call.
    QString taken()
    {
        // A QTextStream buffers its output, so without this flush the most recent writes would not
        // yet be in text_.
        err_.flush();
        QString t = text_;
        // Clearing is what makes the next taken() return only newer output.
        text_.clear();
        return t;
    }

    QString text_;
    QTextStream err_{&text_};
    // Console output goes here, apart from err_, so it never mixes with the screen's own text.
    QString sink_;
    QTextStream consoleErr_{&sink_};
};

TEST_F(StationScreenTest, OnATerminalEachSlotIsOneRowRedrawnInPlaceUnderTheEvents)
{
    // true selects the terminal layout: escape sequences and a picture of rows that is redrawn in
    // place.
    StationScreen screen(err_, true);
    screen.addSlot(QStringLiteral("COM1"));
    // The first event has no picture above it, so it only returns to the line start ("\r") and
    // clears to the end of the screen ("\033[J"). The totals line is left without a line end, so
    // the cursor stays on it for the next redraw.
    EXPECT_EQ(taken(), QStringLiteral("\r\033[JCOM1: waiting for a module\n"
                                      "\033[JCOM1     waiting\n"
                                      "1 slot: 0 passed, 0 failed, 0 programming"));
    // The picture is now one slot row plus the totals line, with the cursor on the totals, so the
    // redraw below moves up one line ("\033[1A").
    screen.addSlot(QStringLiteral("COM2"));
    // Up to the picture's first row, the event, the picture again.
    EXPECT_EQ(taken(), QStringLiteral("\033[1A\r\033[JCOM2: waiting for a module\n"
                                      "\033[JCOM1     waiting\n"
                                      "COM2     waiting\n"
                                      "2 slots: 0 passed, 0 failed, 0 programming"));

    // An idle screen is not redrawn.
    screen.refresh();
    // Nothing has changed since the last draw, so refresh writes nothing at all.
    EXPECT_EQ(taken(), QString());

    auto console = std::make_shared<Console>(consoleErr_, true);
    // Slot 1 is COM2. The programming event's own output is discarded so that the refresh below is
    // checked alone.
    screen.programming(1, QStringLiteral("/dev/pts/4"), console);
    taken();
    // Sixty-four expected channels and five channelDone calls give the "5/64 channels" progress.
    // Only the count reaches the row here.
    console->expectChannels(64);
    for (int i = 0; i < 5; ++i)
        console->channelDone(1000000);
    screen.refresh();
    // The picture is two rows plus the totals, so the cursor moves up two lines to the first row
    // before clearing.
    EXPECT_EQ(taken(), QStringLiteral("\033[2A\r\033[JCOM1     waiting\n"
                                      "COM2     programming, 5/64 channels\n"
                                      "2 slots: 0 passed, 0 failed, 1 programming"));

    // A row never wraps, or the next redraw would land a line too low.
    screen.failed(0, Failure{FailureKind::NoAnswer,
                             QStringLiteral("write channel 3 frequencies: no answer after 2 attempts of 300 ms")});
    // Only the slot's row is checked, with contains. It is cut to a fixed width that ends in
    // "...", so it fits on one terminal line.
    const QString failed = taken();
    EXPECT_TRUE(failed.contains(QStringLiteral(
        "\033[JCOM1     FAIL, remove the module: (exit 4) write channel 3 frequencies: no a...\n")))
        << failed.toStdString();
    // The totals count this pass and the earlier failure: 1 passed, 1 failed, 0 programming.
    screen.passed(1, QStringLiteral("set 1 parameter"));
    EXPECT_TRUE(taken().endsWith(QStringLiteral("COM2     PASS, remove the module: set 1 parameter\n"
                                                 "2 slots: 1 passed, 1 failed, 0 programming")));
    // After the removal, COM2 shows "waiting" again.
    screen.removed(1);
    // finish ends the totals line with a line end, so any later output starts on a fresh line.
    screen.finish();
    EXPECT_TRUE(taken().endsWith(QStringLiteral("COM2     waiting\n2 slots: 1 passed, 1 failed, 0 programming\n")));
}

// A mismatch's differences are lines of their own among the events, and
// follow the cause on the slot's one row.
TEST_F(StationScreenTest, AFailuresDifferencesAreLinesAsAnEventAndOneRowOnTheScreen)
{
    StationScreen screen(err_, true);
    screen.addSlot(QStringLiteral("COM1"));
    taken();
    // A Mismatch shows exit 6, while NoAnswer above shows exit 4.
    Failure failure{FailureKind::Mismatch, QStringLiteral("differs")};
    failure.differences = {{QStringLiteral("RX3"), QStringLiteral("1"), QStringLiteral("2")},
                           {QStringLiteral("TX4"), QStringLiteral("3"), QStringLiteral("4")}};
    // Each difference becomes its own event line with the slot prefix, and "remove the module"
    // goes on the last one. The row joins the cause to the first difference before it is cut to
    // width.
    screen.failed(0, failure);
    EXPECT_EQ(taken(), QStringLiteral("\033[1A\r\033[JCOM1: FAIL (exit 6) differs:\n"
                                      "COM1:   RX3: expected 1, found 2\n"
                                      "COM1:   TX4: expected 3, found 4; remove the module\n"
                                      "\033[JCOM1     FAIL, remove the module: (exit 6) differs: RX3: expected 1, found 2...\n"
                                      "1 slot: 0 passed, 1 failed, 0 programming"));
}

TEST_F(StationScreenTest, ElsewhereEachEventIsALineBehindItsSlot)
{
    // false gives the plain layout: no escapes and no picture, just one line per event, each
    // behind its slot name.
    StationScreen screen(err_, false);
    screen.addSlot(QStringLiteral("COM1"));
    screen.programming(0, QStringLiteral("/dev/pts/4"), std::make_shared<Console>(consoleErr_, false));
    // Text passed to lines comes out behind the slot prefix.
    screen.lines(0, QStringLiteral("writing channel 1 of 32\n"));
    // On a non-terminal, refresh adds nothing; the full expected text below proves it.
    screen.refresh();
    Failure failure{FailureKind::NoAnswer, QStringLiteral("write channel 3 frequencies: no answer")};
    // The hint comes out as its own line, right after the failure line.
    failure.hint = QStringLiteral("check the module");
    screen.failed(0, failure);
    screen.removed(0);
    // A null console is accepted, and the programming line still appears.
    screen.programming(0, QStringLiteral("/dev/pts/5"), nullptr);
    screen.passed(0, QStringLiteral("set 1 parameter, wrote 32 channels"));
    // A note carries the program name instead of a slot name.
    screen.note(QStringLiteral("stopping"));
    screen.finish();
    EXPECT_EQ(taken(), QStringLiteral("COM1: waiting for a module\n"
                                      "COM1: module /dev/pts/4: programming\n"
                                      "COM1: writing channel 1 of 32\n"
                                      "COM1: FAIL (exit 4) write channel 3 frequencies: no answer; remove the module\n"
                                      "COM1: hint: check the module\n"
                                      "COM1: module removed; waiting for a module\n"
                                      "COM1: module /dev/pts/5: programming\n"
                                      "COM1: PASS: set 1 parameter, wrote 32 channels; remove the module\n"
                                      "radioset-cli: stopping\n"));
    // passes and failures count events over the whole run, not the slots as they stand now.
    EXPECT_EQ(screen.passes(), 1);
    EXPECT_EQ(screen.failures(), 1);
}

} // namespace
