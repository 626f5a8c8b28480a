// SPDX-License-Identifier: Apache-2.0
// What the port list tells about each port, and what a refused open says
// about the device and the fix. The wording is tried on device facts
// written out here: the tests run as root, whom no mode refuses.

#include "core/local/port_access.h"
#include "core/local/port_details.h"
#include "core/local/ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace radioset {
namespace {

// A pty slave nobody listens on: a device like any serial port.
class Pty {
public:
    // Opens a pseudo-terminal master that does not become the controlling terminal. The slave path
    // is set only when grant, unlock and the name lookup all succeed, so an empty slave() means no
    // pty was made; the tests assert on that before using it.
    Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            slave_ = QString::fromLocal8Bit(::ptsname(master_));
    }
    // The slave device exists only while the master is open, so each pty these tests link to lives
    // exactly as long as its Pty object.
    ~Pty()
    {
        if (master_ >= 0)
            ::close(master_);
    }
    // Copying is deleted because two owners would each close the same master descriptor.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const QString& slave() const { return slave_; }

private:
    // Negative when posix_openpt failed; the destructor checks this before closing.
    int master_;
    QString slave_;
};

// Linear search by port name. It returns a pointer into the list, valid only while that list
// lives, or nullptr when no entry has the name, so callers assert non-null before dereferencing.
const PortDetails* Named(const QList<PortDetails>& ports, const char* name)
{
    for (const PortDetails& p : ports)
        if (p.name == QLatin1String(name))
            return &p;
    return nullptr;
}

// Builds one entry of each kind in a temporary links folder, lists them, and checks what each
// entry says about itself.
TEST(PortDetails, TheListDescribesEachEntryAndSaysWhyOneIsLeftOut)
{
    Pty pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    QTemporaryDir links;
    QTemporaryDir byId;
    const QDir dir(links.path());
    // COM47 is a live link to the pty, COM48 points at a pts number that does not exist, COM49 is
    // a folder, and COM50.bak has a suffix after the number.
    ASSERT_TRUE(QFile::link(pty.slave(), dir.filePath(QStringLiteral("COM47"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/pts/99999"), dir.filePath(QStringLiteral("COM48"))));
    ASSERT_TRUE(dir.mkdir(QStringLiteral("COM49")));
    ASSERT_TRUE(QFile::link(pty.slave(), dir.filePath(QStringLiteral("COM50.bak"))));
    {
        // A plain file, not a link, whose text is an address: the test expects such an entry to
        // keep the file as its device and the first line, without its newline, as its address.
        QFile file(dir.filePath(QStringLiteral("COM12")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("rfc2217://127.0.0.1:4011\n");
    }
    // A second link to the same pty, in the by-id folder, is what lets COM47 be matched to this
    // stable name.
    const QString stable = byId.filePath(QStringLiteral("usb-Kelvorin_Radio_Link_KL0042-if00-port0"));
    ASSERT_TRUE(QFile::link(pty.slave(), stable));

    // The by-id folder is passed explicitly so the result does not depend on what the system has
    // attached.
    const QList<PortDetails> ports = DescribePorts(links.path(), byId.path());

    const PortDetails* network = Named(ports, "COM12");
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->device, dir.filePath(QStringLiteral("COM12")));
    EXPECT_EQ(network->address, QStringLiteral("rfc2217://127.0.0.1:4011"));
    EXPECT_TRUE(network->problem.isEmpty());

    const PortDetails* pseudo = Named(ports, "COM47");
    ASSERT_NE(pseudo, nullptr);
    EXPECT_EQ(pseudo->device, pty.slave()) << "the link resolved";
    EXPECT_EQ(pseudo->byId, stable);
    EXPECT_TRUE(pseudo->address.isEmpty());
    EXPECT_TRUE(pseudo->vendorProduct.isEmpty()) << "a pty is no USB adapter";
    EXPECT_TRUE(pseudo->problem.isEmpty());

    const PortDetails* dangling = Named(ports, "COM48");
    ASSERT_NE(dangling, nullptr);
    EXPECT_EQ(dangling->device, dir.filePath(QStringLiteral("COM48")));
    EXPECT_EQ(dangling->problem, QStringLiteral("link to /dev/pts/99999, which does not exist"));

    const PortDetails* folder = Named(ports, "COM49");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->problem, dir.filePath(QStringLiteral("COM49")) + QStringLiteral(" is a folder, not a device"));

    EXPECT_EQ(Named(ports, "COM50"), nullptr) << "COM50.bak names no port";

    // In port order, whatever else the system adds.
    QStringList ours;
    // The list may also hold the system's own ports, so only entries under the temporary folder or
    // at the pty are kept. Their expected order puts COM12 before COM47, which is numeric order.
    for (const PortDetails& p : ports)
        if (p.device.startsWith(links.path()) || p.device == pty.slave())
            ours << p.name;
    EXPECT_EQ(ours, (QStringList{"COM12", "COM47", "COM48", "COM49"}));

    // QJsonObject keeps keys sorted and each empty field is written as null, so the compact text
    // can be compared whole; only the device path varies, with the folder.
    EXPECT_EQ(QJsonDocument(PortDetailsJson(*network)).toJson(QJsonDocument::Compact),
              QStringLiteral(R"({"address":"rfc2217://127.0.0.1:4011","by_id":null,"description":null,"device":"%1",)"
                             R"("name":"COM12","problem":null,"serial_number":null,"vendor_product":null})")
                  .arg(network->device)
                  .toUtf8());
}

// Needs a real serial device that the system lists under a COM number, then puts a link with that
// same number in the links folder.
TEST(PortDetails, AKernelDeviceALinkHidesIsLeftOutWithTheLinkNamed)
{
    // Needs a device the system lists under a COM number; only looked at.
    QString kernelDevice;
    int number = 0;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // A positive result means the device name maps to that COM number; the first such device
        // is taken and its canonical path kept for the expected text.
        if (const int n = ComNumberOfDevice(info.portName()); n > 0) {
            kernelDevice = QFileInfo(info.systemLocation()).canonicalFilePath();
            number = n;
            break;
        }
    }
    // Without such a device the clash cannot be built, so the test is skipped rather than failed.
    if (number == 0)
        GTEST_SKIP() << "the system lists no serial device with a COM number";
    Pty pty;
    QTemporaryDir links;
    ASSERT_TRUE(QFile::link(pty.slave(), PortEntryPath(links.path(), number)));

    const QList<PortDetails> ports = DescribePorts(links.path());
    QStringList found;
    for (const PortDetails& p : ports)
        if (p.name == PortName(number))
            found << p.device + QStringLiteral(": ") + p.problem;
    // Both entries share the name: the link comes first with no problem, and the kernel device
    // follows with a problem that names the link path and the path to use instead.
    EXPECT_EQ(found, (QStringList{pty.slave() + QStringLiteral(": "),
                                  kernelDevice + QStringLiteral(": its number is taken by the link %1; reach it as %2")
                                                     .arg(PortEntryPath(links.path(), number), kernelDevice)}));
}

// Any path, whether the device itself, a stable link or a chain of links, should give the same
// description of the device at its end.
TEST(PortDetails, ADevicePathIsDescribedWhateverLeadsToIt)
{
    Pty pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const QString stable = dir.filePath(QStringLiteral("usb-Kelvorin_Radio_Link_KL0042-if00-port0"));
    ASSERT_TRUE(QFile::link(pty.slave(), stable));
    // COM7 leads to middle, which leads to gone, which is never made: the expected problem names
    // every step of the chain.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("middle"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("middle")), dir.filePath(QStringLiteral("COM7"))));
    // loop1 and loop2 point at each other, so resolving them can never end; the expected problem
    // reports the loop instead of a missing target.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop2")), dir.filePath(QStringLiteral("loop1"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop1")), dir.filePath(QStringLiteral("loop2"))));

    const struct {
        QString path;
        QString name;
        QString device;
        QString byId;
        QString problem;
    } cases[] = {
        {pty.slave(), {}, pty.slave(), stable, {}},
        {stable, {}, pty.slave(), stable, {}},
        {dir.filePath(QStringLiteral("COM7")), QStringLiteral("COM7"), dir.filePath(QStringLiteral("COM7")), {},
         QStringLiteral("link to %1, which leads to %2, which does not exist")
             .arg(dir.filePath(QStringLiteral("middle")), dir.filePath(QStringLiteral("gone")))},
        {dir.filePath(QStringLiteral("loop1")), {}, dir.filePath(QStringLiteral("loop1")), {},
         QStringLiteral("link to %1, which goes round in a loop").arg(dir.filePath(QStringLiteral("loop2")))},
        {QStringLiteral("/dev/ttyUSB97"), {}, QStringLiteral("/dev/ttyUSB97"), {},
         QStringLiteral("/dev/ttyUSB97 does not exist")},
    };
    // Paths with no COM number are expected to give an empty name; only COM7 has one in its own
    // file name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const PortDetails d = DescribeDevice(c.path, folder.path());
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.device, c.device);
        EXPECT_EQ(d.byId, c.byId);
        EXPECT_EQ(d.problem, c.problem);
    }
    // A device that is not a serial port gets no COM name.
    EXPECT_EQ(DescribeDevice(QStringLiteral("/dev/null"), folder.path()).name, QString());
    // A kernel serial device is named by its COM number (looked at, never
    // opened: on these machines it is the console).
    if (QFile::exists(QStringLiteral("/dev/ttyS0"))) {
        // Only the name is computed, so the device is never opened; it is skipped where it does
        // not exist.
        EXPECT_EQ(DescribeDevice(QStringLiteral("/dev/ttyS0"), folder.path()).name, QStringLiteral("COM1"));
    }
}

// The ports of a run are described from one look taken before they start;
// what appears later is for the next look.
TEST(PortDetails, ASurveyDescribesAsTheSystemWasWhenItWasTaken)
{
    Pty pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    QTemporaryDir byId;
    // The survey is taken before the stable link exists, so an existing survey must not find it.
    const PortSurvey survey = PortSurvey::Take(byId.path());
    const QString stable = QDir(byId.path()).filePath(QStringLiteral("usb-Kelvorin_Radio_Link_KL0043-if00-port0"));
    ASSERT_TRUE(QFile::link(pty.slave(), stable));

    EXPECT_EQ(survey.describe(pty.slave()).device, pty.slave());
    EXPECT_EQ(survey.describe(pty.slave()).byId, QString());
    // A fresh survey taken after the link was made finds it, which shows the earlier result was
    // not stale by accident.
    EXPECT_EQ(PortSurvey::Take(byId.path()).describe(pty.slave()).byId, stable);
}

// Builds access facts for one fixed device and one non-root user whose session and account groups
// both start as {1000, 24}; the cases then add group 20 to one or both lists as each needs.
DeviceAccess Device(const char* owner, SystemId ownerId, const char* group, SystemId groupId, unsigned mode)
{
    DeviceAccess a;
    a.device = QStringLiteral("/dev/ttyUSB0");
    a.owner = QLatin1String(owner);
    a.ownerId = ownerId;
    a.group = QLatin1String(group);
    a.groupId = groupId;
    a.mode = mode;
    a.user = QStringLiteral("alice");
    a.userId = 1000;
    a.sessionGroups = {1000, 24};
    a.accountGroups = {1000, 24};
    return a;
}

TEST(PortAccess, APermissionFailureNamesTheDeviceAndTheFixThatApplies)
{
    const QString otherCause = QStringLiteral(
        "the mode allows you, so something else refuses (an access control list, see getfacl, or a security module "
        "such as AppArmor)");
    // Group 20 is in the account's groups but not the session's: the expected advice is to log in
    // again, not to join the group.
    DeviceAccess joinedLater = Device("root", 0, "dialout", 20, 0660);
    joinedLater.accountGroups << 20;
    DeviceAccess member = Device("root", 0, "dialout", 20, 0660);
    member.sessionGroups << 20;
    member.accountGroups << 20;
    // Others may read and write but the group may not: a member is judged by the group bits alone,
    // so only a udev rule can help.
    DeviceAccess memberNoGroupAccess = Device("root", 0, "dialout", 20, 0606);
    memberNoGroupAccess.sessionGroups << 20;
    // Even user id 0 is refused here, so the cause points at something outside the mode bits.
    DeviceAccess root = Device("root", 0, "root", 0, 0600);
    root.userId = 0;
    // With no owner, group or mode known, the cause stops after the device name.
    DeviceAccess unknown = Device("", 0, "", 0, 0);

    const struct {
        const char* what;
        DeviceAccess access;
        QString cause;
    } cases[] = {
        {"not in the device's group", Device("root", 0, "dialout", 20, 0660),
         "permission denied on /dev/ttyUSB0 (owner root, group dialout, mode 0660): add your user to the group dialout "
         "(sudo usermod -aG dialout alice), then log out and in again"},
        {"another group than dialout", Device("root", 0, "uucp", 10, 0660),
         "permission denied on /dev/ttyUSB0 (owner root, group uucp, mode 0660): add your user to the group uucp "
         "(sudo usermod -aG uucp alice), then log out and in again"},
        {"joined after the session began", joinedLater,
         "permission denied on /dev/ttyUSB0 (owner root, group dialout, mode 0660): your user alice joined the group "
         "dialout after this session began: log out and in again (or start the program under newgrp dialout)"},
        {"root's alone", Device("root", 0, "root", 0, 0600),
         "permission denied on /dev/ttyUSB0 (owner root, group root, mode 0600): only root may open it, and joining a "
         "group does not help: a udev rule must give a group access (for example MODE=\"0660\", GROUP=\"dialout\" in "
         "/etc/udev/rules.d/)"},
        {"the group may only read", Device("root", 0, "dialout", 20, 0640),
         "permission denied on /dev/ttyUSB0 (owner root, group dialout, mode 0640): only root may open it, and joining "
         "a group does not help: a udev rule must give a group access (for example MODE=\"0660\", GROUP=\"dialout\" in "
         "/etc/udev/rules.d/)"},
        {"the owner's own bits deny", Device("alice", 1000, "dialout", 20, 0060),
         "permission denied on /dev/ttyUSB0 (owner alice, group dialout, mode 0060): you own it but its mode denies "
         "you: chmod u+rw /dev/ttyUSB0"},
        {"in the group already", member,
         "permission denied on /dev/ttyUSB0 (owner root, group dialout, mode 0660): " + otherCause},
        {"open to everyone", Device("root", 0, "dialout", 20, 0666),
         "permission denied on /dev/ttyUSB0 (owner root, group dialout, mode 0666): " + otherCause},
        {"a member is judged by the group's bits", memberNoGroupAccess,
         "permission denied on /dev/ttyUSB0 (owner root, group dialout, mode 0606): only root may open it, and joining "
         "a group does not help: a udev rule must give a group access (for example MODE=\"0660\", GROUP=\"dialout\" in "
         "/etc/udev/rules.d/)"},
        {"root refused", root, "permission denied on /dev/ttyUSB0 (owner root, group root, mode 0600): " + otherCause},
        {"nothing known of the device", unknown, "permission denied on /dev/ttyUSB0"},
    };
    // PermissionCause is a pure function of the facts, so each case is checked without touching a
    // real device.
    for (const auto& c : cases)
        EXPECT_EQ(PermissionCause(c.access).toStdString(), c.cause.toStdString()) << c.what;
}

TEST(PortAccess, ALockFileSaysWhoHoldsThePortOrThatItIsLeftOver)
{
    // Whether the holder is still running decides between in use and left over; pid 0 marks a lock
    // whose contents could not be read; default facts mean no lock file and an empty cause.
    const QString file = QStringLiteral("/run/lock/LCK..ttyUSB0");
    const struct {
        const char* what;
        LockFacts lock;
        QString cause;
    } cases[] = {
        {"held by a program in sight", {file, 4242, true, QStringLiteral("minicom"), QStringLiteral("bob")},
         "the port is in use by another program: minicom (process 4242), which holds the lock file "
         "/run/lock/LCK..ttyUSB0"},
        {"held out of sight", {file, 4242, true, {}, QStringLiteral("bob")},
         "the port is in use by another program: process 4242 of bob, which holds the lock file /run/lock/LCK..ttyUSB0"},
        {"left over", {file, 4242, false, {}, QStringLiteral("bob")},
         "the lock file /run/lock/LCK..ttyUSB0 is left from process 4242, which has ended, and only bob may remove it: "
         "sudo rm /run/lock/LCK..ttyUSB0"},
        {"unreadable", {file, 0, false, {}, QStringLiteral("bob")},
         "the lock file /run/lock/LCK..ttyUSB0 (owner bob) cannot be read or taken over: if no program uses the port, "
         "remove it: sudo rm /run/lock/LCK..ttyUSB0"},
        {"no lock file", {}, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LockCause(c.lock).toStdString(), c.cause.toStdString()) << c.what;
}

TEST(PortAccess, TheFactsAreReadFromTheDevice)
{
    Pty pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    // Sets a mode no other test uses, so the value read back must come from the device and not
    // from a default.
    ASSERT_EQ(::chmod(QFile::encodeName(pty.slave()).constData(), 0604), 0);
    const DeviceAccess a = ReadDeviceAccess(pty.slave());
    EXPECT_EQ(a.device, pty.slave());
    EXPECT_EQ(a.mode, 0604u);
    // The pty slave belongs to the process that opened the master, so its owner id is this
    // process's effective user id.
    EXPECT_EQ(a.ownerId, ::geteuid()) << "a pty belongs to whoever opened its master";
    EXPECT_FALSE(a.owner.isEmpty());
    EXPECT_FALSE(a.group.isEmpty());
    EXPECT_TRUE(a.sessionGroups.contains(::getegid()));
    EXPECT_TRUE(PermissionCause(a).startsWith(QStringLiteral("permission denied on %1 (owner %2, group %3, mode 0604)")
                                                  .arg(a.device, a.owner, a.group)));
}

TEST(PortAccess, TheLockFileTheSerialLibraryTakesIsFoundWithItsHolder)
{
    Pty pty;
    ASSERT_FALSE(pty.slave().isEmpty());
    {
        // QSerialPort takes a lock file while the port is open, and the lock is looked up while it
        // is still held.
        QSerialPort port(pty.slave());
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        const LockFacts lock = ReadLockFacts(pty.slave());
        // The expected lock name is the path without its leading /dev/ and with slashes turned
        // into underscores: /dev/pts/3 gives LCK..pts_3.
        EXPECT_EQ(QFileInfo(lock.path).fileName(),
                  QStringLiteral("LCK..") + pty.slave().mid(5).replace(u'/', u'_'));
        EXPECT_EQ(lock.pid, ::getpid());
        EXPECT_TRUE(lock.running);
    }
    // Leaving the block destroys the port, which releases the lock, so no lock file is found
    // afterwards.
    EXPECT_TRUE(ReadLockFacts(pty.slave()).path.isEmpty()) << "gone with the port";
}

} // namespace
} // namespace radioset
