// SPDX-License-Identifier: Apache-2.0
#pragma once

// Which port a command talks to, and the session on it.

#include "core/protocol/line_table.h"
#include "core/comm/port_environment.h"
#include "core/session/session.h"

#include <QString>
#include <QTextStream>

#include <memory>

namespace radioset::cli {

constexpr int kDefaultTimeoutMs = 1000;
constexpr int kDefaultRetries = 2;
// detect's default wait at each setting: the window gives each setting of
// its sweep one tick of this length.
constexpr int kDetectWaitMs = 500;

// One --port value: a COM number, a device path, or a network port's
// address.
struct PortTarget {
    QString label;   // "COMn", or the path or address as given
    int portNo = 0;  // 0 for a device path or a network port
    QString address; // empty for a COM number or a device path
    QString device;  // the path as given ("/dev/ttyUSB0"); empty otherwise
    // The device (or port file) behind it when it was parsed, links
    // resolved; empty for an address or when nothing was there.
    QString reaches;
};

// Throws a usage failure for anything that names no port. An address is
// taken when a transport is registered for its scheme; anything that
// starts with "/" is a device path, judged when the port is opened.
PortTarget ParsePort(const QString& text, const PortEnvironment& ports);

// Whether two targets reach the same port: the same label, or the same
// device once links are resolved (COM101, /dev/ttyUSB0 and its
// /dev/serial/by-id link are one port). Looks nothing up: a run checks
// every pair of its ports, and resolving a path reads each folder of it.
[[nodiscard]] bool SamePort(const PortTarget& a, const PortTarget& b);

// What a command needs to reach the module on one port.
struct PortOptions {
    // Lives through the whole run, every port's thread included.
    const PortEnvironment* ports = nullptr;
    PortTarget port;
    LineChoice line;
    int timeoutMs = kDefaultTimeoutMs;
    bool timeoutGiven = false;
    int retries = kDefaultRetries;
};

// The session on the port, not yet open. A script waits for every answer,
// and has to know when to give up.
std::unique_ptr<ModuleSession> MakeSession(const PortOptions& o, int timeoutMs, int retries);

// The session, open at the line of `o`; each resend is reported on `err`
// under the name of the request in `current`.
std::unique_ptr<ModuleSession> OpenSession(const PortOptions& o, QTextStream& err, QString& current);

} // namespace radioset::cli
