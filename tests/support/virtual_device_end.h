// SPDX-License-Identifier: Apache-2.0
#pragma once

// The device end of an in-process virtual line as a module's end of the
// line. Bytes the host sent at other settings arrive garbled and flagged.

#include "ends/device_end.h"

#include <QPointer>

#include <cstdint>

namespace radioset {

class VirtualLine;

class VirtualDeviceEnd final : public DeviceEnd {
    Q_OBJECT
public:
    // The line must outlive this end, or its destruction ends the listening.
    explicit VirtualDeviceEnd(VirtualLine& line, QObject* parent = nullptr);

    void setModuleSettings(const LineSettings& settings) override;
    void write(const QByteArray& bytes) override;
    QString describe() const override;

private:
    void readAvailable();

    QPointer<VirtualLine> line_;
    std::uint64_t lineErrors_ = 0;
    LineSettings hostSettings_;
};

} // namespace radioset
