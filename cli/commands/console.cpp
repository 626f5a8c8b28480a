// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/console.h"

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

Console::Console(QTextStream& err, bool terminal) : err_(err), terminal_(terminal)
{
    clock_.start();
}

void Console::lines(const QString& text)
{
    const QMutexLocker lock(&mutex_);
    if (shown_)
        err_ << kClearLine;
    err_ << text;
    shown_ = false;
    draw(true);
    err_.flush();
}

void Console::setPorts(int ports)
{
    const QMutexLocker lock(&mutex_);
    ports_ = ports;
}

void Console::portStarted()
{
    const QMutexLocker lock(&mutex_);
    ++portsStarted_;
}

void Console::expectChannels(int count)
{
    const QMutexLocker lock(&mutex_);
    ++expecting_;
    channels_ += count;
    draw(false);
}

void Console::channelDone(qint64 tookNs)
{
    const QMutexLocker lock(&mutex_);
    ++channelsDone_;
    channelsNs_ += tookNs;
    draw(false);
}

void Console::portDone()
{
    const QMutexLocker lock(&mutex_);
    ++portsDone_;
    draw(true);
}

int Console::channelsExpected()
{
    const QMutexLocker lock(&mutex_);
    return channels_;
}

int Console::channelsMade()
{
    const QMutexLocker lock(&mutex_);
    return channelsDone_;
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
    ports_ = 0; // nothing more to draw
}

std::optional<qint64> Console::msLeft() const
{
    // The time since the run began holds the opening and the parameters as
    // well, and while many ports work at once one answer comes in long
    // before the others: neither tells how long a channel takes.
    if (channelsDone_ == 0 || channelsDone_ >= channels_)
        return std::nullopt;
    // Ports still waiting for their turn will make as many as those started.
    const double waiting = static_cast<double>(ports_ - portsStarted_) * channels_ / expecting_;
    const double left = channels_ - channelsDone_ + std::max(waiting, 0.0);
    const double perChannelNs = static_cast<double>(channelsNs_) / channelsDone_;
    const int atOnce = std::max(portsStarted_ - portsDone_, 1);
    return static_cast<qint64>(left * perChannelNs / atOnce / 1e6);
}

QString Console::status() const
{
    if (!custom_.isEmpty())
        return custom_;
    QString text = QStringLiteral("%1/%2 ports done").arg(portsDone_).arg(ports_);
    if (channels_ > 0) {
        text += QStringLiteral(", %1/%2 channels").arg(channelsDone_).arg(channels_);
        if (const std::optional<qint64> left = msLeft())
            text += QStringLiteral(", about %1 s left").arg((*left + 999) / 1000);
    }
    return text;
}

void Console::draw(bool force)
{
    if (!terminal_ || ports_ == 0)
        return;
    const qint64 now = clock_.elapsed();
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
    open(QIODevice::WriteOnly);
}

ConsoleLines::~ConsoleLines()
{
    if (!pending_.isEmpty())
        emitLines(pending_ + '\n');
}

qint64 ConsoleLines::writeData(const char* data, qint64 size)
{
    pending_.append(data, static_cast<qsizetype>(size));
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
    for (const QByteArray& line : lines.chopped(1).split('\n'))
        text += prefix_ + QString::fromUtf8(line) + QLatin1Char('\n');
    console_.lines(text);
}

} // namespace radioset::cli
