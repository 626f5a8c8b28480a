// SPDX-License-Identifier: Apache-2.0
#include "core/comm/port_list.h"

#include "core/comm/port_environment.h"
#include "core/local/ports.h"

#include <algorithm>
#include <vector>

namespace radioset {

namespace {

std::optional<QStringList> systemPortNames(const QString& linkFolder)
{
    QStringList names;
    for (const SystemPort& port : SystemPorts(linkFolder))
        names << port.name;
    // Always a value, never nullopt, even when no ports are found.
    return names;
}

} // namespace

QStringList TCommSerialPortInfo::Build(const std::optional<QStringList>& reported)
{
    std::vector<int> numbers;
    if (reported) {
        for (const QString& name : *reported) {
            const int n = radioset::PortNo(name);
            // Names for which PortNo gives 0 or less are dropped.
            if (n > 0)
                numbers.push_back(n);
        }
    }
    // Numeric order, duplicates kept: reported COM10 and COM2 give 2 then 10.
    std::stable_sort(numbers.begin(), numbers.end());
    QStringList names;
    for (int n : numbers)
        names << radioset::PortName(n);
    // Nullopt, an empty list or no usable name all end in COM1 to COM4.
    if (names.isEmpty())
        names = {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")};
    return names;
}

// A set portList is used as it stands; otherwise the link folder's system ports go through Build.
TCommSerialPortInfo::TCommSerialPortInfo(const PortEnvironment& ports)
    : names_(ports.portList ? ports.portList() : Build(systemPortNames(ports.linkFolder)))
{
}

} // namespace radioset
