// SPDX-License-Identifier: Apache-2.0
#include "support/virtual_device_end.h"

#include "support/virtual_line.h"

namespace radioset {

// The line's error count and the host's settings are taken as the starting point here, so the
// first readAvailable reports only what changed after construction.
VirtualDeviceEnd::VirtualDeviceEnd(VirtualLine& line, QObject* parent) : DeviceEnd(parent), line_(&line)
{
    LineEnd& end = line.device();
    lineErrors_ = end.lineErrorCount();
    hostSettings_ = line.host().settings();
    connect(&end, &LineEnd::readyRead, this, &VirtualDeviceEnd::readAvailable);
}

void VirtualDeviceEnd::setModuleSettings(const LineSettings& settings)
{
    // Like write, this does nothing while line_ is null.
    if (line_)
        line_->device().setSettings(settings);
}

void VirtualDeviceEnd::write(const QByteArray& bytes)
{
    if (line_)
        line_->device().write(bytes);
}

QString VirtualDeviceEnd::describe() const
{
    if (!line_)
        return {};
    return line_->portNo() > 0 ? QStringLiteral("virtual line COM%1").arg(line_->portNo()) : QStringLiteral("virtual line");
}

void VirtualDeviceEnd::readAvailable()
{
    if (!line_)
        return;
    LineEnd& end = line_->device();
    const QByteArray bytes = end.readAll();
    const std::uint64_t errors = end.lineErrorCount();
    // A read counts as clean only when no line error was counted since the previous read, wherever
    // between the two it happened.
    const bool clean = errors == lineErrors_;
    lineErrors_ = errors;
    // hostSettingsChanged fires only on an actual change, and before received, so a listener sees
    // the new settings before the bytes sent under them.
    if (const LineSettings host = line_->host().settings(); !(host == hostSettings_)) {
        hostSettings_ = host;
        emit hostSettingsChanged(host);
    }
    emit received(bytes, clean);
}

} // namespace radioset
