// SPDX-License-Identifier: Apache-2.0
#pragma once

// stderr shared by the ports of a run. Lines from ports working at once
// come out whole. On a terminal one status line at the bottom shows how far
// the run is and is redrawn in place; the lines that only said so
// ("writing channel 5 of 32") are left out there.

#include <QElapsedTimer>
#include <QIODevice>
#include <QMutex>
#include <QString>
#include <QTextStream>

#include <optional>

namespace radioset::cli {

class Console {
public:
    Console(QTextStream& err, bool terminal);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool terminal() const { return terminal_; }

    // Whole lines, each ending in a line end, kept together.
    void lines(const QString& text);

    // The status line's counts: ports in the run, started and done, and
    // channel requests (reads and writes) a port expects to make and has
    // made, each with the time it took from its request to its answer.
    void setPorts(int ports);
    void portStarted();
    void expectChannels(int count);
    void channelDone(qint64 tookNs);
    void portDone();
    // How many channel requests were expected so far, and made.
    int channelsExpected();
    int channelsMade();
    // Puts `text` (a meter) in place of the counts on the status line,
    // redrawn no more often than they are.
    void setStatus(const QString& text);
    // Clears the status line, for what comes after the run.
    void finish();

private:
    // Both with mutex_ held.
    void draw(bool force);
    // "2/8 ports done, 412/512 channels, about 12 s left"
    QString status() const;
    // Milliseconds left by the requests measured so far; nothing before the
    // first has been answered.
    std::optional<qint64> msLeft() const;

    QTextStream& err_;
    const bool terminal_;
    QMutex mutex_;
    QElapsedTimer clock_;
    qint64 drawnAt_ = -1;
    bool shown_ = false;
    int ports_ = 0;
    int portsStarted_ = 0;
    int portsDone_ = 0;
    int expecting_ = 0; // ports that said how many channels they make
    int channels_ = 0;
    int channelsDone_ = 0;
    qint64 channelsNs_ = 0; // what the channels done took, one after another
    QString custom_;
};

// A port's share of the console: what is written to it goes out in whole
// lines, each behind `prefix`.
class ConsoleLines final : public QIODevice {
public:
    ConsoleLines(Console& console, QString prefix);
    ~ConsoleLines() override;
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void emitLines(const QByteArray& lines); // ends in a line end

    Console& console_;
    QString prefix_;
    QByteArray pending_;
};

} // namespace radioset::cli
