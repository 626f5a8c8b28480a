// SPDX-License-Identifier: Apache-2.0
#pragma once

// A stand-in for the radio module: it listens on any device end of a line
// (a pseudo-terminal, a network serial server, a test's own line), takes
// requests frame by frame as the module's firmware does, answers them from
// the protocol's own tables, and keeps the module's parameters and
// frequency plan. It answers only when a request arrives at its own line
// settings.

#include "core/protocol/commands.h"
#include "core/protocol/decoder.h"
#include "core/protocol/line_settings.h"
#include "core/local/ports.h"
#include "sim/faults.h"
#include "sim/line_pacer.h"
#include "sim/noise.h"
#include "sim/rssi_source.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace radioset {

class DeviceEnd;
class PtyDeviceEnd;

class SimulatedModule : public QObject {
    Q_OBJECT
public:
    static constexpr int ChannelCount = ModuleChannelCount;

    using Fault = ModuleFault;
    static constexpr int SplitGapMs = radioset::SplitGapMs;
    enum class FrequencyAck { CmdOk, FrequencySet };

    explicit SimulatedModule(QObject* parent = nullptr);
    ~SimulatedModule() override;

    // Listens on a device end: a pty master, a network serial server (it
    // must outlive the attachment or be detached first), and sets it to the
    // module's line settings.
    void attach(DeviceEnd& end);
    // The same on an end the module takes over, and deletes once it leaves.
    void attach(std::unique_ptr<DeviceEnd> end);
    // Creates a pseudo-terminal and listens on its master. Returns the
    // slave's path; throws radioset::Exception on failure.
    QString attachPty();
    // The same, and publishes the slave as COM<portNo> in linkFolder (see
    // PublishedPort) until it detaches.
    QString attachPty(const QString& linkFolder, int portNo);
    // Leaves the line, or closes the pty master (the port vanishes under an
    // open program) and withdraws its publication.
    void detach();
    bool attached() const;
    QString slavePath() const;
    QString linkPath() const;

    // The module's own serial settings; only baud and parity matter (a pty
    // carries the baud rate only). The end attached to follows them.
    LineSettings lineSettings() const { return line_; }
    void setLineSettings(int baud, TParity parity);

    ModuleParameters& parameters() { return state_.parameters; }
    const ModuleParameters& parameters() const { return state_.parameters; }
    std::array<ChannelFrequency, ChannelCount>& frequencies() { return state_.plan; }
    const std::array<ChannelFrequency, ChannelCount>& frequencies() const { return state_.plan; }

    // Keeps the parameters and the plan in `file`, as the module keeps them
    // through a loss of power: loads them from it when it exists, and
    // saves it after each change (SaveWholeFileDurably), before the change
    // is acknowledged. A change that cannot be saved is undone and not
    // acknowledged, and a warning names the file and the reason.
    // Throws radioset::Exception when the file cannot be read or written.
    void setMemoryFile(const QString& file);

    void setFault(Fault fault) { fault_ = fault; }
    void setReplyDelay(int ms) { replyDelayMs_ = ms; }
    void setFrequencyAck(FrequencyAck ack) { state_.frequencySetAck = ack == FrequencyAck::FrequencySet; }
    // The receive test's stream: a reading every `ms`; 0 sends them back to
    // back as fast as a paced line carries them (unpaced, one a
    // millisecond).
    void setRssiInterval(int ms);
    // What the stream carries; by default readings spread over 0x30..0x6F.
    void setRssiSource(RssiSource source) { rssi_ = std::move(source); }
    // Signal-strength bytes sent since the receive test last started.
    quint64 rssiSent() const { return rssiSent_; }
    // Takes the line time of the module's baud rate both ways (LinePacer),
    // so a host over a pty sees a real line. Off by default.
    void setLinePaced(bool paced) { pacer_.setPaced(paced); }
    bool linePaced() const { return pacer_.paced(); }
    static constexpr qsizetype MaxPacedInput = LinePacer::MaxInput;
    static constexpr qsizetype MaxPacedOutput = LinePacer::MaxOutput;
    // Bytes a paced line holds now, both ways.
    qsizetype pacedBacklog() const { return pacer_.backlog(); }
    // Drops whatever is on its way on the line, both ways, and any frame
    // half heard: a new host at the other end has nothing to do with it.
    // A serial rate change waiting for its acknowledgement to leave is
    // made now.
    void clearLine();
    bool rxTestRunning() const { return rssiTimer_.isActive(); }
    // 0 none, else the request code of the running carrier/01/receive test.
    std::uint8_t testMode() const { return state_.testMode; }

    // The valid frames heard at the right settings most recently, oldest
    // first: at most HeardRecordLength of them (under 300 KiB), so that a
    // host that talks for days does not grow the module. A test that looks
    // at a whole exchange sees a few hundred frames at most.
    static constexpr qsizetype HeardRecordLength = 1024;
    const QList<QByteArray>& receivedFrames() const { return received_; }
    void clearReceived() { received_.clear(); }
    // Takes every copy of a frame out of those heard (a test's marker).
    void forgetReceived(const QByteArray& frame) { received_.removeAll(frame); }
    // Chunks of bytes ignored because they came at other line settings.
    int mismatchedChunks() const { return mismatched_; }

    // Puts bytes on the line as they are, bypassing the protocol.
    void sendRaw(const QByteArray& bytes);

    // Packed decimal of the frequency in units of 10 Hz (433.92500 MHz is
    // 43392500 -> 43 39 25 00).
    static FrequencyBytes PackedFrequency(std::uint32_t tensOfHz);

signals:
    void frameReceived(const QByteArray& frame);
    void replied(const QByteArray& bytes);
    // The frequency trim moved; in 0.1 kHz steps from the factory setting.
    void trimChanged(int steps);
    // The receive test's stream stopped after `sent` bytes, every one of
    // them handed to the line before the answer that stopped it.
    void signalStreamEnded(quint64 sent);

private:
    void onBytes(const QByteArray& bytes, bool atOwnSettings);
    void extractFrames();
    void handle(const QByteArray& frame);
    void reply(const ModuleAnswer& answer);
    void write(const QByteArray& bytes);
    void switchLineNow();
    void sendRssi();
    void stopRssi();
    void adopt(DeviceEnd* end); // an end this module made, and deletes

    bool remember(QString& why); // false, with the reason, when the file could not be saved

    LineSettings line_;
    ModuleState state_;
    QString memoryFile_;
    QByteArray remembered_;
    Fault fault_ = Fault::None;
    int replyDelayMs_ = 0;

    QPointer<DeviceEnd> end_;
    QPointer<DeviceEnd> ownedEnd_;
    QPointer<PtyDeviceEnd> pty_;
    PublishedPort published_;

    // Holds less than a frame (MaxFrameLength) once a chunk is cut, and a
    // partial frame only until StaleFrameMs passes.
    FrameExtractor rx_;
    LinePacer pacer_;
    std::optional<LineSettings> pendingSwitch_; // once the paced output is out
    QTimer staleTimer_;
    QTimer rssiTimer_;
    ModuleNoise noise_;
    std::optional<RssiSource> rssi_;
    int rssiIntervalMs_ = 100;
    quint64 rssiSent_ = 0;
    QList<QByteArray> received_;
    int mismatched_ = 0;
};

} // namespace radioset
