// SPDX-License-Identifier: Apache-2.0
#include "sim/line_pacer.h"

#include <algorithm>

namespace radioset {

namespace {

// A byte on the line: start bit, 8 data bits, stop bit.
constexpr qint64 BitsPerByte = 10;

} // namespace

LinePacer::LinePacer(QObject* parent) : QObject(parent)
{
    lineClock_.start();
    inputTimer_.setSingleShot(true);
    inputTimer_.setTimerType(Qt::PreciseTimer);
    connect(&inputTimer_, &QTimer::timeout, this, &LinePacer::deliverArrived);
    outputTimer_.setTimerType(Qt::PreciseTimer);
    outputTimer_.setInterval(1);
    connect(&outputTimer_, &QTimer::timeout, this, &LinePacer::release);
}

void LinePacer::setPaced(bool paced)
{
    paced_ = paced;
    if (!paced_) {
        deliverArrived();
        release();
    }
}

void LinePacer::clear()
{
    inputTimer_.stop();
    input_.clear();
    inputBytes_ = 0;
    inputDue_ = 0;
    outputTimer_.stop();
    output_.clear();
}

void LinePacer::receive(const QByteArray& frame)
{
    if (!paced_ || baud_ <= 0) {
        emit arrived(frame);
        return;
    }
    if (inputBytes_ + frame.size() > MaxInput)
        return;
    // On a real line the frame's last byte arrives its line time after the
    // first, and no sooner than the frames before it.
    const qint64 byteNs = BitsPerByte * 1'000'000'000 / baud_;
    inputDue_ = std::max(lineClock_.nsecsElapsed(), inputDue_) + byteNs * frame.size();
    input_.append({frame, inputDue_});
    inputBytes_ += frame.size();
    if (!inputTimer_.isActive())
        deliverArrived();
}

void LinePacer::deliverArrived()
{
    const qint64 now = lineClock_.nsecsElapsed();
    // A handler may clear the line (the module leaves it): the loop then
    // finds nothing more.
    while (!input_.isEmpty() && (!paced_ || input_.front().second <= now)) {
        const QByteArray frame = input_.takeFirst().first;
        inputBytes_ -= frame.size();
        emit arrived(frame);
    }
    if (!input_.isEmpty()) {
        const qint64 waitNs = input_.front().second - now;
        inputTimer_.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
    }
}

void LinePacer::send(const QByteArray& bytes)
{
    if (!paced_ && output_.isEmpty()) {
        emit transmit(bytes);
        return;
    }
    if (output_.size() + bytes.size() > MaxOutput)
        return;
    if (output_.isEmpty()) {
        // The line was idle: its time starts with these bytes.
        outputClock_.start();
        outputSent_ = 0;
    }
    output_.append(bytes);
    release();
}

void LinePacer::release()
{
    qint64 count = output_.size();
    if (paced_ && baud_ > 0) {
        // A byte is handed over once the line has had the time to carry it.
        const qint64 carried = outputClock_.nsecsElapsed() * baud_ / (BitsPerByte * 1'000'000'000);
        count = std::min(count, carried - outputSent_);
    }
    if (count > 0) {
        const QByteArray chunk = output_.left(count);
        output_.remove(0, count);
        outputSent_ += count;
        emit transmit(chunk);
    }
    if (output_.isEmpty()) {
        outputTimer_.stop();
        emit outputDrained();
    } else if (!outputTimer_.isActive()) {
        outputTimer_.start();
    }
}

} // namespace radioset
