// SPDX-License-Identifier: Apache-2.0
#pragma once

// The line time of a baud rate (10 bits a byte), both ways, for a simulated
// module on a pty, which passes bytes at once: a request is acted on once
// its bytes would have arrived, and replies leave no faster than the line
// carries them. When not paced, everything passes at once.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <utility>

namespace radioset {

class LinePacer : public QObject {
    Q_OBJECT
public:
    // What a paced line holds at most: requests waiting for the time their
    // bytes take to arrive, and output waiting to leave. A host that keeps
    // to the line's pace, or waits for its answers, comes nowhere near
    // either (a whole frequency plan is 480 bytes); beyond them a frame or a
    // write is lost whole, as when a receive or transmit buffer overruns.
    static constexpr qsizetype MaxInput = qsizetype{4} * 1024;
    static constexpr qsizetype MaxOutput = qsizetype{16} * 1024;

    explicit LinePacer(QObject* parent = nullptr);

    // Turning pacing off delivers and sends everything held at once.
    void setPaced(bool paced);
    bool paced() const { return paced_; }
    void setBaud(int baud) { baud_ = baud; }

    // A frame heard; arrived() gives it once its bytes would have come.
    void receive(const QByteArray& frame);
    // Bytes to send; transmit() hands them over as the line carries them.
    void send(const QByteArray& bytes);

    bool outputIdle() const { return output_.isEmpty(); }
    // Bytes held now, both ways.
    qsizetype backlog() const { return inputBytes_ + output_.size(); }
    // Drops whatever is on its way, both ways.
    void clear();

signals:
    void arrived(const QByteArray& frame);
    void transmit(const QByteArray& bytes);
    // The last byte held for sending has been handed over.
    void outputDrained();

private:
    void deliverArrived();
    void release();

    bool paced_ = false;
    int baud_ = 9600;
    QElapsedTimer lineClock_;
    // Frames heard, each with the time its last byte would have arrived.
    QList<std::pair<QByteArray, qint64>> input_;
    qsizetype inputBytes_ = 0;
    qint64 inputDue_ = 0;
    QTimer inputTimer_;
    QByteArray output_;
    QElapsedTimer outputClock_;
    qint64 outputSent_ = 0;
    QTimer outputTimer_;
};

} // namespace radioset
