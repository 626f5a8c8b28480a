// SPDX-License-Identifier: Apache-2.0
#include "sim/simulated_module.h"

#include "core/protocol/frame.h"
#include "core/base/exceptions.h"
#include "core/serial/ports.h"
#include "core/serial/pty_device_end.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace radioset {

namespace {

// A partial frame older than this is noise; the module starts afresh.
constexpr int StaleFrameMs = 200;
// A byte on the line: start bit, 8 data bits, stop bit.
constexpr qint64 BitsPerByte = 10;

} // namespace

SimulatedModule::SimulatedModule(QObject* parent) : QObject(parent)
{
    for (int i = 0; i < ChannelCount; ++i) {
        // A plan that tells channels apart: 430.00000 MHz upward in 0.5 MHz
        // steps, receive 1 MHz above transmit.
        const std::uint32_t tx = 43000000u + static_cast<std::uint32_t>(i) * 50000u;
        state_.plan[static_cast<std::size_t>(i)].tx = PackedFrequency(tx);
        state_.plan[static_cast<std::size_t>(i)].rx = PackedFrequency(tx + 100000u);
    }
    staleTimer_.setSingleShot(true);
    connect(&staleTimer_, &QTimer::timeout, this, [this] { rx_.clear(); });
    rssiTimer_.setInterval(100);
    connect(&rssiTimer_, &QTimer::timeout, this, &SimulatedModule::sendRssi);
    lineClock_.start();
    inboundTimer_.setSingleShot(true);
    inboundTimer_.setTimerType(Qt::PreciseTimer);
    connect(&inboundTimer_, &QTimer::timeout, this, &SimulatedModule::handleArrived);
    paceTimer_.setTimerType(Qt::PreciseTimer);
    paceTimer_.setInterval(1);
    connect(&paceTimer_, &QTimer::timeout, this, &SimulatedModule::releasePaced);
}

SimulatedModule::~SimulatedModule()
{
    detach();
}

void SimulatedModule::attach(DeviceEnd& end)
{
    if (&end != ownedEnd_)
        detach();
    end_ = &end;
    end.setModuleSettings(line_);
    connect(&end, &DeviceEnd::received, this, &SimulatedModule::onBytes);
}

void SimulatedModule::adopt(DeviceEnd* end)
{
    ownedEnd_ = end;
    attach(*end);
}

void SimulatedModule::attach(std::unique_ptr<DeviceEnd> end)
{
    detach();
    end->setParent(this);
    adopt(end.release());
}

QString SimulatedModule::attachPty()
{
    return attachPty(QString(), 0);
}

QString SimulatedModule::attachPty(const QString& linkFolder, int portNo)
{
    detach();
    auto pty = std::make_unique<PtyDeviceEnd>(this);
    pty->open();
    if (portNo > 0)
        published_ = PublishedPort::Link(linkFolder, portNo, pty->slavePath());
    pty_ = pty.get();
    adopt(pty.release());
    return pty_->slavePath();
}

void SimulatedModule::detach()
{
    rssiTimer_.stop();
    pendingSwitch_.reset(); // a switch for a line that is going away
    clearLine();
    if (end_)
        end_->disconnect(this);
    end_ = nullptr;
    if (pty_)
        pty_->close(); // at once: the port vanishes under an open program
    pty_ = nullptr;
    // Later, not now: the end may be in the middle of telling us its bytes.
    if (ownedEnd_)
        ownedEnd_->deleteLater();
    ownedEnd_ = nullptr;
    published_.withdraw();
}

bool SimulatedModule::attached() const
{
    return !end_.isNull();
}

QString SimulatedModule::slavePath() const
{
    return pty_ ? pty_->slavePath() : QString();
}

QString SimulatedModule::linkPath() const
{
    return published_.path();
}

void SimulatedModule::setLineSettings(int baud, TParity parity)
{
    line_.baud = baud;
    line_.parity = parity;
    if (end_)
        end_->setModuleSettings(line_);
}

void SimulatedModule::setRssiInterval(int ms)
{
    rssiTimer_.setInterval(ms);
}

void SimulatedModule::setLinePaced(bool paced)
{
    linePaced_ = paced;
    if (!linePaced_) {
        handleArrived();
        releasePaced();
    }
}

void SimulatedModule::clearLine()
{
    staleTimer_.stop();
    rx_.clear();
    inboundTimer_.stop();
    inbound_.clear();
    inboundBytes_ = 0;
    inboundDue_ = 0;
    paceTimer_.stop();
    paceQueue_.clear();
    if (const std::optional<LineSettings> next = std::exchange(pendingSwitch_, std::nullopt))
        setLineSettings(next->baud, next->parity);
}

void SimulatedModule::sendRaw(const QByteArray& bytes)
{
    write(bytes);
}

FrequencyBytes SimulatedModule::PackedFrequency(std::uint32_t tensOfHz)
{
    FrequencyBytes bytes{};
    for (int i = 3; i >= 0; --i) {
        const std::uint32_t low = tensOfHz % 10;
        tensOfHz /= 10;
        const std::uint32_t high = tensOfHz % 10;
        tensOfHz /= 10;
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return bytes;
}

void SimulatedModule::write(const QByteArray& bytes)
{
    if (!end_ || bytes.isEmpty())
        return;
    if (!linePaced_ && paceQueue_.isEmpty()) {
        end_->write(bytes);
        return;
    }
    if (paceQueue_.size() + bytes.size() > MaxPacedOutput)
        return;
    if (paceQueue_.isEmpty()) {
        // The line was idle: its time starts with these bytes.
        paceClock_.start();
        paceSent_ = 0;
    }
    paceQueue_.append(bytes);
    releasePaced();
}

void SimulatedModule::releasePaced()
{
    qint64 count = paceQueue_.size();
    if (linePaced_ && line_.baud > 0) {
        // A byte is handed over once the line has had the time to carry it.
        const qint64 carried = paceClock_.nsecsElapsed() * line_.baud / (BitsPerByte * 1'000'000'000);
        count = std::min(count, carried - paceSent_);
    }
    if (count > 0) {
        const QByteArray chunk = paceQueue_.left(count);
        paceQueue_.remove(0, count);
        paceSent_ += count;
        if (end_)
            end_->write(chunk);
    }
    if (paceQueue_.isEmpty()) {
        paceTimer_.stop();
        if (const std::optional<LineSettings> next = std::exchange(pendingSwitch_, std::nullopt))
            setLineSettings(next->baud, next->parity);
    } else if (!paceTimer_.isActive()) {
        paceTimer_.start();
    }
}

void SimulatedModule::onBytes(const QByteArray& bytes, bool atOwnSettings)
{
    if (!atOwnSettings) {
        // Heard as noise: whatever was being collected is broken too.
        ++mismatched_;
        rx_.clear();
        staleTimer_.stop();
        return;
    }
    rx_.push(bytes);
    extractFrames();
}

void SimulatedModule::extractFrames()
{
    while (const std::optional<QByteArray> frame = rx_.next()) {
        hear(*frame);
        if (!attached())
            return;
    }
    if (rx_.pending() == 0)
        staleTimer_.stop();
    else
        staleTimer_.start(StaleFrameMs);
}

void SimulatedModule::hear(const QByteArray& frame)
{
    if (!linePaced_ || line_.baud <= 0) {
        handle(frame);
        return;
    }
    if (inboundBytes_ + frame.size() > MaxPacedInput)
        return;
    // On a real line the frame's last byte arrives its line time after the
    // first, and no sooner than the frames before it.
    const qint64 byteNs = BitsPerByte * 1'000'000'000 / line_.baud;
    inboundDue_ = std::max(lineClock_.nsecsElapsed(), inboundDue_) + byteNs * frame.size();
    inbound_.append({frame, inboundDue_});
    inboundBytes_ += frame.size();
    if (!inboundTimer_.isActive())
        handleArrived();
}

void SimulatedModule::handleArrived()
{
    const qint64 now = lineClock_.nsecsElapsed();
    while (!inbound_.isEmpty() && (!linePaced_ || inbound_.front().second <= now)) {
        const QByteArray frame = inbound_.takeFirst().first;
        inboundBytes_ -= frame.size();
        handle(frame);
        if (!attached())
            return;
    }
    if (!inbound_.isEmpty()) {
        const qint64 waitNs = inbound_.front().second - now;
        inboundTimer_.start(static_cast<int>((waitNs + 999'999) / 1'000'000));
    }
}

void SimulatedModule::handle(const QByteArray& frame)
{
    received_.append(frame);
    if (received_.size() > HeardRecordLength)
        received_.removeFirst();
    emit frameReceived(frame);

    const auto parsed = ParseFrame(frame);
    const QByteArray& p = parsed->payload;
    const std::optional<ModuleAnswer> answer = Simulate(
        state_, parsed->command,
        std::span(reinterpret_cast<const std::uint8_t*>(p.constData()), static_cast<std::size_t>(p.size())));
    if (!answer)
        return;
    if (answer->signalStream == ModuleAnswer::SignalStream::Stop)
        rssiTimer_.stop();
    if (answer->lineAfterReply) {
        const LineSettings next = answer->lineAfterReply->settings();
        reply(answer->reply, &next);
    } else if (!answer->reply.isEmpty()) {
        reply(answer->reply);
    }
    // The stream starts once its acknowledgement is on its way.
    if (answer->signalStream == ModuleAnswer::SignalStream::Start)
        rssiTimer_.start();
}

void SimulatedModule::reply(const QByteArray& frame, const LineSettings* switchTo)
{
    QByteArray bytes = frame;
    switch (fault_) {
    case Fault::None:
        break;
    case Fault::Silent:
        bytes.clear();
        break;
    case Fault::WrongChecksum:
        bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] + 1);
        break;
    case Fault::Garbage:
        for (char& c : bytes) {
            rssiSeed_ = rssiSeed_ * 1103515245u + 12345u;
            c = static_cast<char>(0x80 | ((rssiSeed_ >> 16) & 0x7F)); // never a frame head
        }
        break;
    case Fault::Split:
    case Fault::Merged:
        break;
    }
    if (fault_ == Fault::Merged)
        bytes += MakeFrame(RspCmdOk, {});
    const bool split = fault_ == Fault::Split && bytes.size() > 1;
    const bool hasSwitch = switchTo != nullptr;
    const LineSettings next = hasSwitch ? *switchTo : LineSettings{};
    auto send = [this, bytes, split, hasSwitch, next] {
        if (split) {
            const QByteArray first = bytes.left(bytes.size() / 2);
            const QByteArray second = bytes.mid(bytes.size() / 2);
            write(first);
            QTimer::singleShot(SplitGapMs, this, [this, second] { write(second); });
            emit replied(bytes);
        } else if (!bytes.isEmpty()) {
            write(bytes);
            emit replied(bytes);
        }
        if (hasSwitch) {
            // The acknowledgement leaves whole at the old settings first.
            if (paceQueue_.isEmpty())
                setLineSettings(next.baud, next.parity);
            else
                pendingSwitch_ = next;
        }
    };
    if (replyDelayMs_ > 0)
        QTimer::singleShot(replyDelayMs_, this, send);
    else
        send();
}

void SimulatedModule::sendRssi()
{
    // A signal strength that wanders like a real one.
    rssiSeed_ = rssiSeed_ * 1103515245u + 12345u;
    const auto value = static_cast<char>(0x30 + ((rssiSeed_ >> 16) % 0x40));
    write(QByteArray(1, value));
}

} // namespace radioset
