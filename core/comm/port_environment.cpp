// SPDX-License-Identifier: Apache-2.0
#include "core/comm/port_environment.h"

#include "core/comm/port_file.h"

#include <QFileInfo>

namespace radioset {

std::unique_ptr<SerialTransport> PortEnvironment::transport(int portNo) const
{
    // An empty path from PortDevice gives nullptr, with no transport made.
    const QString device = PortDevice(portNo, linkFolder);
    return device.isEmpty() ? nullptr : transportAt(device);
}

std::unique_ptr<SerialTransport> PortEnvironment::transportAt(const QString& path) const
{
    if (!QFileInfo::exists(path))
        return nullptr;
    // An entry that reads as a port file goes by its address; any other existing path is taken as
    // a device.
    if (const std::optional<PortFile> file = ReadPortFile(path))
        return transports.address(*file);
    return transports.device(path);
}

} // namespace radioset
