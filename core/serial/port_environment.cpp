// SPDX-License-Identifier: Apache-2.0
#include "core/serial/port_environment.h"

namespace radioset {

// An unknown COM number gives null. A port file with an address selects the network transport, and
// anything else opens the device itself.
std::unique_ptr<SerialTransport> PortEnvironment::transport(int portNo) const
{
    const QString device = PortDevice(portNo, linkFolder);
    if (device.isEmpty())
        return nullptr;
    if (const QString address = PortFileAddress(device); !address.isEmpty())
        return transports.address(address);
    return transports.device(device);
}

} // namespace radioset
