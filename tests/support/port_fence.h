// SPDX-License-Identifier: Apache-2.0
#pragma once

// Waits until whatever other programs put on a module's line so far has
// reached it: a marker it ignores, written to the port behind them, has
// been heard (and is taken out of what it heard).

#include "core/comm/comm_device.h"
#include "core/comm/port_environment.h"
#include "sim/simulated_module.h"
#include "support/serial_test_support.h"

#include <cstdint>

namespace radioset::test {

inline bool FenceThroughPort(const QString& linkFolder, int portNo, SimulatedModule& module)
{
    TZelCommDevice port{PortEnvironment(linkFolder)};
    port.SetPortNo(portNo);
    port.SetActive(true);
    const QByteArray& marker = FenceMarker();
    port.WritePackage(reinterpret_cast<const std::uint8_t*>(marker.constData()), static_cast<int>(marker.size()));
    const bool heard = WaitFor([&] { return module.receivedFrames().contains(marker); });
    module.forgetReceived(marker);
    return heard;
}

} // namespace radioset::test
