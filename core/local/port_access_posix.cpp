// SPDX-License-Identifier: Apache-2.0
#include "core/local/port_access.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <linux/serial.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace radioset {

namespace {

// The reentrant look-ups: several ports open on threads of their own.
QString UserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString GroupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

QList<gid_t> SessionGroups()
{
    // The effective group comes first, followed by the supplementary groups. Repeats are harmless
    // because callers only test membership.
    QList<gid_t> groups{::getegid()};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> list(static_cast<std::size_t>(count));
        // The second call's own count is used, so a list that shrank between the calls is not
        // over-read. A failure (-1) adds no groups.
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
    int count = 64;
    std::vector<gid_t> list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        list.resize(static_cast<std::size_t>(count));
        // getgrouplist returns -1 when the list is too small and sets count to the size needed.
        // The next attempt resizes to that count. After four failed attempts the result is empty.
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
    // The function-local static is built once, thread-safely, on first use.
    static const QStringList folders{
        QStringLiteral("/var/lock"),      QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"),
    };
    return folders;
}

} // namespace

DeviceAccess ReadDeviceAccess(const QString& device)
{
    DeviceAccess access;
    access.device = device;
    // The effective user is the one the kernel checks when the device is opened.
    access.userId = ::geteuid();
    access.user = UserName(access.userId);
    access.sessionGroups = SessionGroups();
    access.accountGroups = AccountGroups(access.userId);
    struct stat info {};
    // stat follows symbolic links, so the owner, group and mode are the device's own. On failure,
    // owner and group stay empty, which PermissionCause relies on.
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
    // Only a leading "/dev/" is stripped; any other path keeps all its parts, with slashes turned
    // into underscores.
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(u'/', u'_');
    LockFacts lock;
    for (const QString& folder : LockFolders()) {
        const QString path = folder + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(path))
            continue;
        // The first folder holding the file wins. The loop stops there even when the file cannot
        // be read, leaving pid 0.
        lock.path = path;
        lock.owner = QFileInfo(path).owner();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            // Reads at most the first 64 bytes of the first line. Text that does not parse as a
            // positive number leaves pid 0.
            const qint64 pid = QString::fromLatin1(file.readLine(64)).trimmed().toLongLong(&ok);
            if (ok && pid > 0) {
                lock.pid = pid;
                // Signal 0 sends nothing and only checks that the process exists. EPERM means it
                // exists but belongs to another user. errno is read only when kill failed.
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

// "name (process N)" for each other process that has `device` open, as far
// as /proc lets us see; empty when none is found.
QString ProgramsHolding(const QString& device)
{
    QStringList holders;
    // Excludes this program's own process, and entries in /proc that do not start with a digit,
    // since only those name processes.
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || pid.isEmpty() || !pid.front().isDigit())
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        // QDir::System is needed to list the fd entries. The comparison is exact string equality
        // with the link target, so `device` must be the resolved path for a match.
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() != device)
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            holders << QCoreApplication::translate("SerialPort", "%1 (process %2)")
                           .arg(name.isEmpty() ? QStringLiteral("?") : name, pid);
            // Stops at the first matching descriptor, so each process is named once however many
            // times it opens the device.
            break;
        }
    }
    return holders.join(QStringLiteral(", "));
}

bool IsPseudoTerminal(qintptr descriptor)
{
    struct stat info {};
    // A negative descriptor, a failed fstat and anything that is not a character device all count
    // as not a pty.
    if (descriptor < 0 || ::fstat(static_cast<int>(descriptor), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    // Unix98 pty slaves have majors 136 to 143, whatever path led here.
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

bool ReadLineErrorCounters(qintptr descriptor, std::uint64_t& total)
{
    if (descriptor < 0)
        return false;
    serial_icounter_struct counters{};
    if (::ioctl(static_cast<int>(descriptor), TIOCGICOUNT, &counters) != 0)
        return false; // ENOTTY on a pty, EINVAL on some drivers
    // Each counter is taken as unsigned and the first is widened to 64 bits, so the sum is done in
    // 64 bits and cannot wrap. total is left untouched when the call fails.
    total = static_cast<std::uint64_t>(static_cast<unsigned>(counters.frame)) +
            static_cast<unsigned>(counters.parity) + static_cast<unsigned>(counters.overrun) +
            static_cast<unsigned>(counters.brk) + static_cast<unsigned>(counters.buf_overrun);
    return true;
}

} // namespace radioset
