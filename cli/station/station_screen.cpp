// SPDX-License-Identifier: Apache-2.0
#include "cli/station/station_screen.h"

#include "cli/commands/console.h"
#include "cli/commands/failure.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace radioset::cli {

namespace {

// A row longer than the terminal wraps, and the picture would no longer be
// redrawn over itself; 80 columns is the narrowest terminal still in use.
constexpr qsizetype kRowWidth = 79;
// Erases from the cursor to the end of the screen.
constexpr const char* kClearDown = "\033[J";

// Cuts a row longer than kRowWidth to its first 76 characters plus "...", so a 100-character row
// comes out exactly 79 wide and never wraps.
QString Fit(const QString& text)
{
    return text.size() <= kRowWidth ? text : text.left(kRowWidth - 3) + QStringLiteral("...");
}

} // namespace

// `err` is held by reference, so the stream must outlive the screen.
StationScreen::StationScreen(QTextStream& err, bool terminal) : err_(err), terminal_(terminal) {}

int StationScreen::addSlot(const QString& label)
{
    // No method of this class removes a slot, so each number returned stays a valid index into
    // slots_ for the screen's life.
    const QMutexLocker lock(&mutex_);
    Slot fresh;
    fresh.label = label;
    slots_.push_back(std::move(fresh));
    const int slot = static_cast<int>(slots_.size()) - 1;
    // Prints the slot's first line and redraws the picture, now one row longer.
    event(slot, QStringLiteral("waiting for a module"));
    return slot;
}

// Resets the slot as removed() does, but only redraws and prints no event line.
void StationScreen::waiting(int slot)
{
    const QMutexLocker lock(&mutex_);
    // `slot` must be a number addSlot returned.
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.state = State::Waiting;
    s.text.clear();
    s.console.reset();
    s.made = s.expected = 0;
    draw();
}

void StationScreen::programming(int slot, const QString& module, std::shared_ptr<Console> console)
{
    const QMutexLocker lock(&mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.state = State::Programming;
    s.text = module;
    s.console = std::move(console);
    event(slot, QStringLiteral("module %1: programming").arg(module));
}

void StationScreen::passed(int slot, const QString& summary)
{
    const QMutexLocker lock(&mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.state = State::Passed;
    s.text = summary;
    s.console = nullptr;
    // Counted before event(), so the totals row it redraws already includes this pass.
    ++passes_;
    event(slot, QStringLiteral("PASS: %1; remove the module").arg(summary));
}

void StationScreen::failed(int slot, const Failure& failure)
{
    const QMutexLocker lock(&mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.state = State::Failed;
    // The row keeps only the one-line FailureLine, while the event gets FailureText and the hint
    // on a line of its own; event() gives each of those lines the slot's label.
    const QString exit = QStringLiteral("(exit %1) ").arg(failure.exitCode());
    // The slot's row has room for one line only.
    s.text = exit + FailureLine(failure);
    s.console = nullptr;
    ++failures_;
    QString text = QStringLiteral("FAIL %1%2; remove the module").arg(exit, FailureText(failure));
    if (!failure.hint.isEmpty())
        text += QStringLiteral("\nhint: ") + failure.hint;
    event(slot, text);
}

void StationScreen::removed(int slot)
{
    const QMutexLocker lock(&mutex_);
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.state = State::Waiting;
    s.text.clear();
    s.console.reset();
    s.made = s.expected = 0;
    event(slot, QStringLiteral("module removed; waiting for a module"));
}

void StationScreen::lines(int slot, const QString& text)
{
    const QMutexLocker lock(&mutex_);
    // Drops one trailing newline; otherwise "a\n" would split into "a" and an empty piece and
    // print a bare "label: " line.
    event(slot, text.endsWith(u'\n') ? text.chopped(1) : text);
}

void StationScreen::note(const QString& text)
{
    const QMutexLocker lock(&mutex_);
    // Slot -1 selects the station-wide "radioset-cli: " prefix.
    event(-1, text);
}

void StationScreen::refresh()
{
    if (!terminal_)
        return;
    // The consoles are copied under mutex_ and asked for counts with it released, because a run
    // holds its console's lock while it calls this screen.
    std::vector<std::shared_ptr<Console>> consoles;
    {
        const QMutexLocker lock(&mutex_);
        for (const Slot& s : slots_)
            consoles.push_back(s.console);
    }
    // Nothing moves on an idle station's screen.
    if (std::ranges::none_of(consoles, [](const std::shared_ptr<Console>& c) { return c != nullptr; }))
        return;
    std::vector<std::pair<int, int>> counts;
    counts.reserve(consoles.size());
    for (const std::shared_ptr<Console>& c : consoles)
        counts.emplace_back(c ? c->channelsMade() : 0, c ? c->channelsExpected() : 0);
    const QMutexLocker lock(&mutex_);
    // A slot whose console changed while unlocked (passed, failed, removed or a new run) keeps its
    // values, since the counts belong to the earlier run.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (slots_[i].console != consoles[i])
            continue;
        slots_[i].made = counts[i].first;
        slots_[i].expected = counts[i].second;
    }
    draw();
}

void StationScreen::finish()
{
    const QMutexLocker lock(&mutex_);
    // The picture's last row has no newline, so this moves the cursor below it; finished_ then
    // makes event() print plainly and draw() do nothing.
    if (terminal_ && drawn_ > 0)
        err_ << '\n';
    err_ << Qt::flush;
    drawn_ = 0;
    finished_ = true;
}

int StationScreen::passes()
{
    const QMutexLocker lock(&mutex_);
    return passes_;
}

int StationScreen::failures()
{
    const QMutexLocker lock(&mutex_);
    return failures_;
}

void StationScreen::event(int slot, const QString& text)
{
    const QString prefix = slot < 0 ? QStringLiteral("radioset-cli: ")
                                    : slots_[static_cast<std::size_t>(slot)].label + QStringLiteral(": ");
    QString out;
    for (const QString& line : text.split(u'\n'))
        out += prefix + line + QLatin1Char('\n');
    if (!terminal_ || finished_) {
        err_ << out << Qt::flush;
        return;
    }
    // Above the picture, which is drawn again under it.
    if (drawn_ > 1)
        err_ << "\033[" << (drawn_ - 1) << 'A';
    err_ << '\r' << kClearDown << out;
    drawn_ = 0;
    draw();
}

void StationScreen::draw()
{
    if (!terminal_ || finished_)
        return;
    if (drawn_ > 1)
        err_ << "\033[" << (drawn_ - 1) << 'A';
    // A one-row picture needs only the carriage return; drawn_ 0 means nothing is on screen yet,
    // so drawing starts at the cursor.
    if (drawn_ > 0)
        err_ << '\r';
    QStringList rows;
    for (const Slot& s : slots_)
        rows << row(s);
    rows << totals();
    err_ << kClearDown << rows.join(QLatin1Char('\n')) << Qt::flush;
    // The rows are joined without a final newline, so drawn_ counts rows and the cursor stays on
    // the last one.
    drawn_ = static_cast<int>(rows.size());
}

QString StationScreen::row(const Slot& s) const
{
    QString text;
    switch (s.state) {
    case State::Waiting:
        text = QStringLiteral("waiting");
        break;
    case State::Programming: {
        text = QStringLiteral("programming");
        // The count appears only once the console reports expected channels, for example
        // "programming, 3/12 channels".
        if (s.expected > 0)
            text += QStringLiteral(", %1/%2 channels").arg(s.made).arg(s.expected);
        break;
    }
    case State::Passed:
        text = QStringLiteral("PASS, remove the module: ") + s.text;
        break;
    case State::Failed:
        text = QStringLiteral("FAIL, remove the module: ") + s.text;
        break;
    }
    // leftJustified pads the label to 8 columns but never shortens a longer one; Fit then trims
    // the whole row.
    return Fit(s.label.leftJustified(8) + QLatin1Char(' ') + text);
}

QString StationScreen::totals() const
{
    int programming = 0;
    for (const Slot& s : slots_)
        programming += s.state == State::Programming ? 1 : 0;
    // Passed and failed count every module since the start, while programming counts the slots
    // busy now; 1 slot reads "1 slot", 2 read "2 slots".
    return Fit(QStringLiteral("%1 slot%2: %3 passed, %4 failed, %5 programming")
                   .arg(slots_.size())
                   .arg(slots_.size() == 1 ? "" : "s")
                   .arg(passes_)
                   .arg(failures_)
                   .arg(programming));
}

} // namespace radioset::cli
