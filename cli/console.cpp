// SPDX-License-Identifier: Apache-2.0
#include "cli/console.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace radioset::cli {

namespace {

// Often enough to look alive, seldom enough to cost nothing with 64 ports.
constexpr qint64 kRedrawMs = 100;
// Erases the line the cursor is on and returns to its start.
constexpr const char* kClearLine = "\r\033[K";

} // namespace

// The clock starts here and serves both the redraw throttle and the time-left estimate.
Console::Console(QTextStream& err, bool terminal) : err_(err), terminal_(terminal)
{
    clock_.start();
}

void Console::lines(const QString& text)
{
    // Every public method takes this mutex, and draw and status run only with it held. The status
    // line therefore cannot interleave with text from another thread.
    const QMutexLocker lock(&mutex_);
    if (shown_)
        err_ << kClearLine;
    err_ << text;
    // shown_ is cleared before the forced draw. If draw returns early (not a terminal, or no
    // ports), the state correctly says nothing is on screen.
    shown_ = false;
    draw(true);
    err_.flush();
}

void Console::setPorts(int ports)
{
    const QMutexLocker lock(&mutex_);
    ports_ = ports;
}

void Console::expectChannels(int count)
{
    const QMutexLocker lock(&mutex_);
    // Counts add up across calls, so each port's channels add to one shared total.
    channels_ += count;
    draw(false);
}

void Console::channelDone()
{
    const QMutexLocker lock(&mutex_);
    ++channelsDone_;
    draw(false);
}

void Console::portDone()
{
    const QMutexLocker lock(&mutex_);
    ++portsDone_;
    draw(true);
}

void Console::setStatus(const QString& text)
{
    const QMutexLocker lock(&mutex_);
    custom_ = text;
    draw(false);
}

void Console::finish()
{
    const QMutexLocker lock(&mutex_);
    if (shown_)
        err_ << kClearLine << Qt::flush;
    shown_ = false;
    // With ports_ at 0, draw returns at once, so later calls write nothing more to the screen.
    ports_ = 0; // nothing more to draw
}

QString Console::status() const
{
    if (!custom_.isEmpty())
        return custom_;
    QString text = QStringLiteral("%1/%2 ports done").arg(portsDone_).arg(ports_);
    if (channels_ > 0) {
        text += QStringLiteral(", %1/%2 channels").arg(channelsDone_).arg(channels_);
        if (channelsDone_ > 0 && channelsDone_ < channels_) {
            // Worked example: 20 s elapsed with 40 of 100 channels done gives 20000 × 60 / 40 =
            // 30000 ms. Rounding up then gives "about 30 s left".
            const qint64 left = clock_.elapsed() * (channels_ - channelsDone_) / channelsDone_;
            text += QStringLiteral(", about %1 s left").arg((left + 999) / 1000);
        }
    }
    return text;
}

void Console::draw(bool force)
{
    if (!terminal_ || ports_ == 0)
        return;
    const qint64 now = clock_.elapsed();
    // Unforced draws within 100 ms of the last one only flush what was written.
    if (!force && drawnAt_ >= 0 && now - drawnAt_ < kRedrawMs) {
        err_.flush();
        return;
    }
    drawnAt_ = now;
    err_ << kClearLine << status() << Qt::flush;
    shown_ = true;
}

ConsoleLines::ConsoleLines(Console& console, QString prefix) : console_(console), prefix_(std::move(prefix))
{
    // Opening as write-only lets QIODevice accept writes, which arrive in writeData.
    open(QIODevice::WriteOnly);
}

ConsoleLines::~ConsoleLines()
{
    // A last line without its newline still goes out, with the newline added.
    if (!pending_.isEmpty())
        emitLines(pending_ + '\n');
}

qint64 ConsoleLines::writeData(const char* data, qint64 size)
{
    pending_.append(data, static_cast<qsizetype>(size));
    // Only complete lines are passed on: writing "a\nb" emits "a\n" and keeps "b" until more
    // arrives.
    const qsizetype end = pending_.lastIndexOf('\n');
    if (end >= 0) {
        emitLines(pending_.left(end + 1));
        pending_.remove(0, end + 1);
    }
    return size;
}

void ConsoleLines::emitLines(const QByteArray& lines)
{
    QString text;
    // chopped(1) drops the final newline, so split gives no empty trailing line to prefix.
    for (const QByteArray& line : lines.chopped(1).split('\n'))
        text += prefix_ + QString::fromUtf8(line) + QLatin1Char('\n');
    console_.lines(text);
}

} // namespace radioset::cli
