// SPDX-License-Identifier: Apache-2.0
// The wording of a refused open, from facts read elsewhere.
#include "core/local/port_access.h"

#include "core/link/transport.h"

#include <QCoreApplication>

namespace radioset {

QString ModeText(unsigned mode)
{
    // Keeps only the permission bits and prints them as four zero-padded octal digits. For
    // example, a st_mode of 0100660 gives "0660" and 0600 gives "0600".
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

QString PermissionCause(const DeviceAccess& a)
{
    // An empty owner means the device's facts could not be read, so no mode-based advice can be
    // given.
    if (a.owner.isEmpty())
        return QCoreApplication::translate("SerialPort", "permission denied on %1").arg(a.device);
    const QString facts =
        QCoreApplication::translate("SerialPort", "permission denied on %1 (owner %2, group %3, mode %4)")
            .arg(a.device, a.owner, a.group, ModeText(a.mode));
    const auto cause = [&facts](const QString& fix) { return facts + QStringLiteral(": ") + fix; };
    // Each flag needs both the read and the write bit, because a port is opened for both.
    const bool ownerRw = (a.mode & 0600) == 0600;
    const bool groupRw = (a.mode & 0060) == 0060;
    const bool othersRw = (a.mode & 0006) == 0006;
    const QString notTheMode = QCoreApplication::translate(
        "SerialPort",
        "the mode allows you, so something else refuses (an access control list, see getfacl, or a security "
        "module such as AppArmor)");

    // Root passes every mode. Otherwise exactly one set of bits judges: the
    // owner's for the owner, the group's for its members, the others' for
    // the rest.
    if (a.userId == 0)
        return cause(notTheMode);
    if (a.userId == a.ownerId)
        return ownerRw ? cause(notTheMode)
                       : cause(QCoreApplication::translate("SerialPort",
                                                           "you own it but its mode denies you: chmod u+rw %1")
                                   .arg(a.device));
    // Membership is judged by the session's groups, since those are what the kernel checks for
    // this process. The account's current groups only decide which advice to give.
    const bool member = a.sessionGroups.contains(a.groupId);
    // Reaching this return means the one set of bits that applies grants read and write. The
    // refusal must therefore come from outside the mode.
    if ((member && groupRw) || (!member && othersRw))
        return cause(notTheMode);
    // The group bits would allow access, but this session is not a member. Either the account
    // already has the group and only needs a new session, or the user must be added to it.
    if (groupRw) {
        if (a.accountGroups.contains(a.groupId))
            return cause(QCoreApplication::translate(
                             "SerialPort", "your user %1 joined the group %2 after this session began: log out and in "
                                           "again (or start the program under newgrp %2)")
                             .arg(a.user, a.group));
        return cause(
            QCoreApplication::translate(
                "SerialPort", "add your user to the group %1 (sudo usermod -aG %1 %2), then log out and in again")
                .arg(a.group, a.user));
    }
    // Neither the group's bits nor the others' bits give read and write. No group membership can
    // help, and only the owner's bits remain.
    return cause(QCoreApplication::translate(
                     "SerialPort",
                     "only %1 may open it, and joining a group does not help: a udev rule must give a group "
                     "access (for example MODE=\"0660\", GROUP=\"dialout\" in /etc/udev/rules.d/)")
                     .arg(a.owner));
}

QString LockCause(const LockFacts& lock)
{
    // An empty result lets the caller fall back to another cause when no lock file was found.
    if (lock.path.isEmpty())
        return {};
    if (lock.running) {
        const QString holder =
            lock.program.isEmpty()
                ? QCoreApplication::translate("SerialPort", "process %1 of %2").arg(lock.pid).arg(lock.owner)
                : QCoreApplication::translate("SerialPort", "%1 (process %2)").arg(lock.program).arg(lock.pid);
        return PortInUseCause(holder) +
               QCoreApplication::translate("SerialPort", ", which holds the lock file %1").arg(lock.path);
    }
    // A known pid that no longer runs: the lock is left over, and the message says only its owner
    // may remove it.
    if (lock.pid > 0)
        return QCoreApplication::translate(
                   "SerialPort",
                   "the lock file %1 is left from process %2, which has ended, and only %3 may remove it: "
                   "sudo rm %1")
            .arg(lock.path)
            .arg(lock.pid)
            .arg(lock.owner);
    // Reached when the lock file exists but names no readable process number (pid 0).
    return QCoreApplication::translate(
               "SerialPort", "the lock file %1 (owner %2) cannot be read or taken over: if no program uses the port, "
                             "remove it: sudo rm %1")
        .arg(lock.path, lock.owner);
}

} // namespace radioset
