// SPDX-License-Identifier: Apache-2.0
#pragma once

// radioset-cli ports: every port with its device and what is known of it.

#include "core/comm/port_environment.h"

#include <QTextStream>

namespace radioset::cli {

// As text, one port a line: its name, a tab, its device, then (after a
// tab) the adapter, its stable link or the port file's address. Scripts
// read the first two columns; a port without a COM number gives its device
// as its name, which --port takes just as well. Entries left out go to
// `err`, each with its reason. As JSON, one document {"ports": [...]}
// holding all of them, the left out ones with their "problem".
void ListPorts(const PortEnvironment& environment, bool json, QTextStream& out, QTextStream& err);

} // namespace radioset::cli
