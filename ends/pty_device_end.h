// SPDX-License-Identifier: Apache-2.0
#pragma once

// The master side of a pseudo-terminal as a module's end of the line: the
// host opens the slave like any serial port. A pty carries the baud rate and
// stop bits the host sets on the slave, never parity or character size, so
// only those decide whether bytes arrived at the module's settings.

#include "ends/device_end.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace radioset {

class PtyDeviceEnd final : public DeviceEnd {
    Q_OBJECT
public:
    explicit PtyDeviceEnd(QObject* parent = nullptr);
    ~PtyDeviceEnd() override;

    // Creates the pseudo-terminal; throws radioset::Exception on failure.
    void open();
    // Closes the master: the port vanishes under a program that has it open.
    void close();
    bool isOpen() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }

    void setModuleSettings(const LineSettings& settings) override { settings_ = settings; }
    // Bytes the host does not read pile up to a bound; beyond it they are
    // lost, as on a cable with nobody listening.
    void write(const QByteArray& bytes) override;
    QString describe() const override { return slavePath_; }

    // The baud rate the host has set on the slave; 0 when unknown.
    int hostBaud() const;

private:
    void readAvailable();
    void flush();

    LineSettings settings_;
    int lastHostBaud_ = 0;
    int master_ = -1;
    // The end keeps a descriptor of the slave open itself: without it the
    // master reports hang-up for as long as the host has the port closed,
    // which would wake the notifier without end.
    int slave_ = -1;
    QString slavePath_;
    QByteArray pending_;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
};

} // namespace radioset
