// SPDX-License-Identifier: Apache-2.0
#include "core/serial/port_access.h"

#include "core/serial/transport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace radioset {

namespace {

// The reentrant look-ups: several ports open on threads of their own.
QString UserName(uid_t uid)
{
    // The 16384-byte buffer holds the entry's strings. When the look-up fails or finds no entry,
    // the number is shown instead, so a uid without a name reads as "1000".
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Works like UserName on the group database: an unknown gid comes back as its number.
QString GroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// The effective group comes first, then the supplementary ones, so it may appear twice; callers
// only test membership. If getgroups fails, only the effective group is left, and a negative
// second count skips the loop.
QList<gid_t> SessionGroups()
{
    QList<gid_t> groups{::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> list(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, list.data());
        for (int i = 0; i < got; ++i)
            groups << list[static_cast<std::size_t>(i)];
    }
    return groups;
}

// Read from the group database now, so that a group joined after this
// session began shows here and not in SessionGroups().
QList<gid_t> AccountGroups(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // getgrouplist returns -1 when the list is too short and puts the size it needs into count, so
    // the next attempt resizes to that. After four short attempts the result is empty, as it is
    // for an unknown user.
    int count = 64;
    std::vector<gid_t> list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        list.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, list.data(), &count) >= 0) {
            list.resize(static_cast<std::size_t>(count));
            return {list.begin(), list.end()};
        }
        // count now holds the number needed.
    }
    return {};
}

// The folders the serial library looks in for lock files, in its order.
const QStringList& LockFolders()
{
    // Built once on first call; C++ makes that first initialisation thread-safe for the port
    // threads.
    static const QStringList folders{
        QStringLiteral("/var/lock"),      QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
    };
    return folders;
}

} // namespace

QString ModeText(unsigned mode)
{
    // Only the permission and special bits are kept, as four zero-padded octal digits: 0660 gives
    // "0660" and 04755 gives "4755".
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

DeviceAccess ReadDeviceAccess(const QString& device)
{
    // The process's own identity is filled in even when stat fails. The device fields then keep
    // their defaults, and PermissionCause sees the empty owner.
    DeviceAccess access;
    access.device = device;
    access.userId = ::geteuid();
    access.user = UserName(access.userId);
    access.sessionGroups = SessionGroups();
    access.accountGroups = AccountGroups(access.userId);
    struct stat info {};
    // stat follows links, so a COMn link reports the device it points to, not the link.
    if (::stat(QFile::encodeName(device).constData(), &info) == 0) {
        access.ownerId = info.st_uid;
        access.groupId = info.st_gid;
        access.owner = UserName(info.st_uid);
        access.group = GroupName(info.st_gid);
        access.mode = info.st_mode & 07777;
    }
    return access;
}

LockFacts ReadLockFacts(const QString& device)
{
    // The library names the lock after the device below /dev, slashes
    // turned into underscores: /dev/pts/3 locks as LCK..pts_3.
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(u'/', u'_');
    LockFacts lock;
    // Only the first folder holding a matching lock file is used, because of the break below. A
    // lock in a later folder is never looked at.
    for (const QString& folder : LockFolders()) {
        const QString path = folder + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(path))
            continue;
        lock.path = path;
        lock.owner = QFileInfo(path).owner();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            // Only the first line counts, at most 64 bytes, with blanks trimmed: "  4711\n" gives
            // 4711. Text that is not a number leaves pid at 0 and running false.
            const qint64 pid = QString::fromLatin1(file.readLine(64)).trimmed().toLongLong(&ok);
            if (ok && pid > 0) {
                lock.pid = pid;
                // Signal 0 only probes for the process. EPERM means it exists but belongs to
                // another user, so it still counts as running.
                lock.running = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
                QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                if (lock.running && comm.open(QIODevice::ReadOnly))
                    lock.program = QString::fromLocal8Bit(comm.readAll()).trimmed();
            }
        }
        break;
    }
    return lock;
}

// An empty owner means stat failed, so nothing is known beyond the device name.
QString PermissionCause(const DeviceAccess& a)
{
    if (a.owner.isEmpty())
        return QCoreApplication::translate("SerialPort", "permission denied on %1").arg(a.device);
    const QString facts =
        QCoreApplication::translate("SerialPort", "permission denied on %1 (owner %2, group %3, mode %4)")
            .arg(a.device, a.owner, a.group, ModeText(a.mode));
    const auto cause = [&facts](const QString& fix) { return facts + QStringLiteral(": ") + fix; };
    // With mode 0660, owner and group can read and write, and others cannot.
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
    // Membership is judged by the session's groups, the ones this process actually carries. The
    // account's groups only pick the advice given below.
    const bool member = a.sessionGroups.contains(a.groupId);
    if ((member && groupRw) || (!member && othersRw))
        return cause(notTheMode);
    // The group may open the device, but this session is not in it. If the account is in the
    // group, only a new login is needed; otherwise the user must be added to it.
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
    // Neither the group bits nor the other bits grant access, so only the owner can open the
    // device.
    return cause(QCoreApplication::translate(
                     "SerialPort",
                     "only %1 may open it, and joining a group does not help: a udev rule must give a group "
                     "access (for example MODE=\"0660\", GROUP=\"dialout\" in /etc/udev/rules.d/)")
                     .arg(a.owner));
}

// The empty text means no lock file was found, which tells the caller the lock is not the cause.
QString LockCause(const LockFacts& lock)
{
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
    // A pid was read, but no such process exists any more.
    if (lock.pid > 0)
        return QCoreApplication::translate(
                   "SerialPort",
                   "the lock file %1 is left from process %2, which has ended, and only %3 may remove it: "
                   "sudo rm %1")
            .arg(lock.path)
            .arg(lock.pid)
            .arg(lock.owner);
    // A lock file exists, but no valid pid could be read from it, because the open failed or the
    // first line held no positive number.
    return QCoreApplication::translate(
               "SerialPort", "the lock file %1 (owner %2) cannot be read or taken over: if no program uses the port, "
                             "remove it: sudo rm %1")
        .arg(lock.path, lock.owner);
}

} // namespace radioset
