// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a programming station shows on stderr. On a terminal: one line per
// slot, redrawn in place, and the totals under them; what a run says beyond
// its progress (resends, errors) prints above them. Elsewhere (a log file,
// a pipe): one line per event, behind the slot's name. Any thread may call
// it.

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <vector>

namespace radioset {
struct Failure;
}

namespace radioset::cli {

class Console;

class StationScreen {
public:
    StationScreen(QTextStream& err, bool terminal);
    StationScreen(const StationScreen&) = delete;
    StationScreen& operator=(const StationScreen&) = delete;

    bool terminal() const { return terminal_; }

    // A new slot, waiting; returns its number.
    int addSlot(const QString& label);

    void waiting(int slot);
    // `console` counts the run's channels until passed() or failed().
    void programming(int slot, const QString& module, std::shared_ptr<Console> console);
    void passed(int slot, const QString& summary);
    void failed(int slot, const Failure& failure);
    void removed(int slot);
    // Whole lines a slot's run printed.
    void lines(int slot, const QString& text);
    // A line for the whole station.
    void note(const QString& text);
    // Redraws the channel counts; only a terminal needs it.
    void refresh();
    // Leaves the last picture in place, the cursor below it.
    void finish();

    int passes();
    int failures();

private:
    enum class State { Waiting, Programming, Passed, Failed };
    struct Slot {
        QString label;
        State state = State::Waiting;
        QString text; // the module, the summary, or the reason
        // Read outside mutex_: a run holds its console's lock while it
        // prints here.
        std::shared_ptr<Console> console;
        int made = 0;
        int expected = 0;
    };

    // All with mutex_ held.
    void event(int slot, const QString& text);
    void draw();
    QString row(const Slot& slot) const;
    QString totals() const;

    QTextStream& err_;
    const bool terminal_;
    QMutex mutex_;
    std::vector<Slot> slots_;
    int passes_ = 0;
    int failures_ = 0;
    int drawn_ = 0; // lines of the picture on the screen
    bool finished_ = false;
};

} // namespace radioset::cli
