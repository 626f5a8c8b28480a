// SPDX-License-Identifier: Apache-2.0
#pragma once

// The serial component the window talks to: a port chosen by number, line
// settings applied at open, and the received byte stream cut into packages
// at idle gaps. Everything runs on the thread that owns the object (the GUI
// thread), driven by the port's own notifications; nothing polls, so an
// open, silent port costs no CPU.

#include "core/base/exceptions.h"
#include "core/protocol/line_settings.h"
#include "core/comm/port_environment.h"
#include "core/link/transport.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace radioset {

class TZelCommDevice : public QObject {
    Q_OBJECT
public:
    // NotifyType bits.
    static constexpr int NotifyPackage = 0x01;
    static constexpr int NotifyTxEmpty = 0x04;
    static constexpr int NotifyLineError = 0x80;

    static constexpr int PackageSize = 4096;
    static constexpr int QueueSize = 16;
    static constexpr int MaxWaitingWrites = 4096;

    // Reaches its port numbers through `ports`: their link folder and
    // transports.
    explicit TZelCommDevice(PortEnvironment ports, QObject* parent = nullptr);
    ~TZelCommDevice() override;

    // Writing any line setting (or the port) while open closes the port; the
    // value is used at the next open.
    int PortNo() const { return portNo_; }
    void SetPortNo(int portNo);
    TBaudRate Baud() const { return baud_; }
    void SetBaud(TBaudRate baud);
    int ByteSize() const { return byteSize_; }
    void SetByteSize(int byteSize);
    TParity Parity() const { return parity_; }
    void SetParity(TParity parity);
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits stopBits);
    // Idle gap in ms that ends a package; takes effect at once.
    int PackageInterval() const { return packageInterval_; }
    void SetPackageInterval(int ms);

    bool Active() const;
    // true: opens with the current settings; throws ECommError on failure
    // and leaves the port closed. false: closes; nothing on a closed port.
    // A port behind a network opens without blocking: SetActive(true)
    // returns at once with Opening() true, and the outcome follows as
    // Opened() or OpenFailed(). Closing, or changing a setting, meanwhile
    // abandons that open without a signal.
    //
    // Closing a network port keeps its connection until control returns to
    // the event loop: an open of the same port before then (a handler that
    // closes and reopens at other settings) changes the settings within the
    // connection instead of connecting again.
    void SetActive(bool active);
    bool Opening() const { return pending_ != nullptr; }

    // Copies the bytes and queues them for the line, in order; returns the
    // count queued (0 when the port is closed). Nothing is ever dropped.
    // While the port is opening, the bytes wait for the open (up to
    // MaxWaitingWrites) and go out once it succeeds.
    int WritePackage(const std::uint8_t* data, int length);
    // Takes the oldest waiting package, copies min(its length, max) bytes and
    // returns that count; the rest of a longer package is lost. 0 when no
    // package waits or the port is closed.
    [[nodiscard]] int ReadPackage(std::uint8_t* buffer, int max);

    // Completed packages waiting to be read.
    int PackagesWaiting() const { return static_cast<int>(queue_.size()); }

signals:
    // One per completed package (NotifyType 1) and one per other port
    // notification (NotifyLineError, NotifyTxEmpty). Always delivered from
    // the event loop, in order, one call per notification.
    void OnPackage(int NotifyType);
    void OnCommNotify(int NotifyType);
    // The open port went away (unplugged, pty closed). The port is already
    // closed when this arrives; emitted once per loss.
    void PortLost();
    // The outcome of an open that did not finish in SetActive(true).
    void Opened();
    void OpenFailed(const radioset::ECommError& failure);

private:
    enum class NoteKind { Package, Comm, Lost, Opened, OpenFailed };
    struct Note {
        NoteKind kind;
        int type;
    };

    void closePort();
    void adopt(std::unique_ptr<SerialTransport> transport);
    void onOpened();
    void onOpenFailed(const ECommError& failure);
    // Closes a transport whose signals may still be on the stack.
    void discard(std::unique_ptr<SerialTransport> transport);
    void releaseParked();
    void onReadyRead();
    void onIdle();
    void onAllWritten();
    void onLost();
    void post(NoteKind kind, int type);
    void deliverOne();
    LineSettings currentSettings() const;

    PortEnvironment ports_;
    int portNo_ = 1;
    TBaudRate baud_ = br9600;
    int byteSize_ = 8;
    TParity parity_ = ptNoParity;
    TStopBits stopBits_ = sbOneStopBit;
    int packageInterval_ = 50;

    std::unique_ptr<SerialTransport> transport_;
    std::unique_ptr<SerialTransport> pending_; // opening
    std::unique_ptr<SerialTransport> parked_;  // closed by the caller, connection kept
    int parkedPortNo_ = 0;
    QTimer parkTimer_;
    QByteArray waitingWrites_;
    std::optional<ECommError> openFailure_;
    QTimer idle_;
    QByteArray collecting_;
    std::deque<QByteArray> queue_;
    std::deque<Note> notes_;
    std::uint64_t lineErrorsSeen_ = 0;
};

} // namespace radioset
