// SPDX-License-Identifier: Apache-2.0
#include "sim/simulated_module.h"

#include "core/base/exceptions.h"
#include "core/base/file_save.h"
#include "core/protocol/frame.h"
#include "core/local/ports.h"
#include "ends/pty_device_end.h"
#include "sim/module_memory.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <span>
#include <utility>

namespace radioset {

namespace {

// A partial frame older than this is noise; the module starts afresh.
constexpr int StaleFrameMs = 200;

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
    rssiTimer_.setInterval(rssiIntervalMs_);
    connect(&rssiTimer_, &QTimer::timeout, this, &SimulatedModule::sendRssi);
    pacer_.setBaud(line_.baud);
    connect(&pacer_, &LinePacer::arrived, this, &SimulatedModule::handle);
    connect(&pacer_, &LinePacer::transmit, this, [this](const QByteArray& bytes) {
        if (end_)
            end_->write(bytes);
    });
    // A serial rate change waits for its acknowledgement to leave whole.
    connect(&pacer_, &LinePacer::outputDrained, this, &SimulatedModule::switchLineNow);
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
    stopRssi();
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
    pacer_.setBaud(baud);
    if (end_)
        end_->setModuleSettings(line_);
}

namespace {

// Back to back: the stream is topped up this often, to this much line time
// waiting in the pacer, so that the line never falls idle between ticks and
// the pacer never holds more than a fraction of what it may.
constexpr int kTopUpMs = 10;
constexpr int kTopUpLineMs = 50;

} // namespace

void SimulatedModule::setRssiInterval(int ms)
{
    rssiIntervalMs_ = ms;
    rssiTimer_.setInterval(ms > 0 ? ms : (pacer_.paced() ? kTopUpMs : 1));
}

void SimulatedModule::clearLine()
{
    staleTimer_.stop();
    rx_.clear();
    pacer_.clear();
    switchLineNow();
}

void SimulatedModule::switchLineNow()
{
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
    pacer_.send(bytes);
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
        pacer_.receive(*frame);
        if (!attached())
            return;
    }
    if (rx_.pending() == 0)
        staleTimer_.stop();
    else
        staleTimer_.start(StaleFrameMs);
}

void SimulatedModule::handle(const QByteArray& frame)
{
    received_.append(frame);
    if (received_.size() > HeardRecordLength)
        received_.removeFirst();
    emit frameReceived(frame);

    const auto parsed = ParseFrame(frame);
    const QByteArray& p = parsed->payload;
    const ModuleState before = state_;
    const std::optional<ModuleAnswer> answer = Simulate(
        state_, parsed->command,
        std::span(reinterpret_cast<const std::uint8_t*>(p.constData()), static_cast<std::size_t>(p.size())));
    if (!answer)
        return;
    // A change is acknowledged only once it is kept: one that could not be
    // saved is not made, and the host, hearing nothing, knows it was not
    // taken, as after a module that lost power before it answered.
    QString why;
    if (!remember(why)) {
        state_ = before;
        qWarning("radioset-sim: cannot save the module's memory to %s: %s; the request is not acknowledged",
                 qPrintable(memoryFile_), qPrintable(why));
        return;
    }
    if (answer->signalStream == ModuleAnswer::SignalStream::Stop)
        stopRssi();
    reply(*answer);
    // The stream starts once its acknowledgement is on its way.
    if (answer->signalStream == ModuleAnswer::SignalStream::Start && !rssiTimer_.isActive()) {
        rssiSent_ = 0;
        setRssiInterval(rssiIntervalMs_); // pacing may have changed since
        rssiTimer_.start();
    }
    if (state_.parameters.trim != before.parameters.trim)
        emit trimChanged(state_.parameters.trim);
}

void SimulatedModule::setMemoryFile(const QString& file)
{
    QFile stored(file);
    if (stored.exists()) {
        if (!stored.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("%1: %2").arg(file, stored.errorString()));
        LoadModuleMemory(stored.read(qint64{64} * 1024), file, state_);
    }
    memoryFile_ = file;
    remembered_.clear();
    if (QString why; !remember(why))
        throw Exception(QStringLiteral("cannot save the module's memory to %1: %2").arg(file, why));
}

bool SimulatedModule::remember(QString& why)
{
    if (memoryFile_.isEmpty())
        return true;
    QByteArray memory = SaveModuleMemory(state_);
    if (memory == remembered_)
        return true;
    if (!SaveWholeFileDurably(memoryFile_, memory, why))
        return false;
    remembered_ = std::move(memory);
    return true;
}

void SimulatedModule::reply(const ModuleAnswer& answer)
{
    const FaultyReply bytes = ApplyFault(fault_, answer.reply, noise_);
    const std::optional<LineChoice> next = answer.lineAfterReply;
    auto send = [this, bytes, next] {
        write(bytes.now);
        if (!bytes.later.isEmpty())
            QTimer::singleShot(SplitGapMs, this, [this, later = bytes.later] { write(later); });
        if (!bytes.now.isEmpty())
            emit replied(bytes.whole());
        if (next) {
            // The acknowledgement leaves whole at the old settings first.
            pendingSwitch_ = next->settings();
            if (pacer_.outputIdle())
                switchLineNow();
        }
    };
    if (replyDelayMs_ > 0)
        QTimer::singleShot(replyDelayMs_, this, send);
    else
        send();
}

void SimulatedModule::sendRssi()
{
    qsizetype count = 1;
    if (rssiIntervalMs_ == 0 && pacer_.paced())
        count = std::max<qsizetype>(0, qsizetype{line_.baud} / 10 * kTopUpLineMs / 1000 - pacer_.backlog());
    if (count == 0 || !end_)
        return;
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(rssi_ ? rssi_->next() : noise_.signalStrength());
    write(bytes);
    rssiSent_ += static_cast<quint64>(count);
}

void SimulatedModule::stopRssi()
{
    if (!rssiTimer_.isActive())
        return;
    rssiTimer_.stop();
    emit signalStreamEnded(rssiSent_);
}

} // namespace radioset
