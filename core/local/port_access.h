// SPDX-License-Identifier: Apache-2.0
#pragma once

// Why a device refused to open when the system said "permission denied",
// and the one fix that applies. The advice "join the dialout group" is
// wrong as often as it is right: the device may belong to another group,
// to nobody's group at all (root, mode 0600), the user may have joined
// already in a session that began before, or a lock file another user left
// may be what refuses. The facts are read in one place and worded in
// another, so that every case can be tried without the user or device it
// needs.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdint>

namespace radioset {

// A user's or group's number as the system gives it.
using SystemId = std::uint32_t;

// What decides whether this program may open a device.
struct DeviceAccess {
    QString device;    // the device itself, links resolved
    QString owner;     // user name, or the number when it has no name
    QString group;     // group name, likewise
    SystemId ownerId = 0;
    SystemId groupId = 0;
    unsigned mode = 0; // permission bits (07777)
    QString user;      // who runs this program
    SystemId userId = 0;
    // The groups this process carries, fixed when its login session began.
    QList<SystemId> sessionGroups;
    // The groups the account has now, as the next login will carry them.
    QList<SystemId> accountGroups;
};

// What a device's lock file says, when the serial library refused over it.
struct LockFacts {
    QString path;        // where the lock file is; empty when none was found
    qint64 pid = 0;      // the process it names; 0 when unreadable
    bool running = false;
    QString program;     // that process's name, when it runs and can be seen
    QString owner;       // the lock file's owner
};

// Reads the device's owner, group and mode and this process's user and
// groups; fields stay empty where the system cannot tell.
DeviceAccess ReadDeviceAccess(const QString& device);

// The lock file the serial library keeps for `device` (the first lock
// folder that holds one), and what it says.
LockFacts ReadLockFacts(const QString& device);

// The cause to show for a refused open: the device with its owner, group
// and mode, then what to do about it.
QString PermissionCause(const DeviceAccess& access);

// The cause when the lock file refused: a program that holds the port, or a
// lock left by a process that has ended, which this user may not remove.
// Empty when the facts explain nothing (no lock file found).
QString LockCause(const LockFacts& lock);

// "0660"
QString ModeText(unsigned mode);

// "name (process N)" for each other process that has the device open, as
// far as the system lets us see; empty when none is found.
QString ProgramsHolding(const QString& device);

// Whether an open descriptor is a pseudo-terminal, whatever path led to it.
bool IsPseudoTerminal(qintptr descriptor);

// The driver's count of line errors (framing, parity, overrun, break)
// since boot; false where the driver keeps none (a pty).
[[nodiscard]] bool ReadLineErrorCounters(qintptr descriptor, std::uint64_t& total);

} // namespace radioset
