// SPDX-License-Identifier: Apache-2.0
#include "core/comm/port_list.h"
#include "core/local/ports.h"

#include "core/base/exceptions.h"
#include "core/comm/port_environment.h"
#include "core/local/qt_transport.h"
#include "core/rfc2217/rfc2217_transport.h"
#include "core/comm/transport_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace radioset {
namespace {

// The table pins down how PortNo reads a name. The letters COM match in any case, and blanks such
// as a space or a tab may follow them. A plus sign and leading zeros are accepted. Digits are read
// up to the first non-digit, so "COM4x" gives 4. Any name whose first character after the blanks
// is not a digit or a plus sign gives 0, and so does a number past 2147483647.
TEST(Ports, PortNoReadsTheNumberAfterCom)
{
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"COM3", 3},   {"com12", 12}, {"Com 7", 7},  {"COM4x", 4},     {"COM", 0},     {"COM0", 0},
        {"", 0},       {"LPT1", 0},   {"CO", 0},     {"COM-2", 0},     {"COM+5", 5},   {"COM\t9", 9},
        {"COMx1", 0},  {"COM007", 7}, {"COM2147483647", 2147483647}, {"COM2147483648", 0},
        {"COM99999999999999999999", 0},
    };
    // Streaming the name after the check makes a failing row name itself in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(PortNo(QString::fromLatin1(c.name)), c.number) << c.name;
    // PortName goes the other way, putting the number after "COM" with no padding.
    EXPECT_EQ(PortName(15), QStringLiteral("COM15"));
}

// The mapping is ttyS n to n+1, ttyUSB n to 101+n and ttyACM n to 201+n, so ttyUSB12 gives 113.
// Other families, a missing number and trailing letters give 0. So does ttyS100, which keeps the
// ttyS block below the 101 that ttyUSB0 takes.
TEST(Ports, KernelNamesMapToComNumbers)
{
    const struct {
        const char* device;
        int number;
    } cases[] = {
        {"ttyS0", 1},     {"ttyS3", 4},     {"ttyUSB0", 101}, {"ttyUSB12", 113}, {"ttyACM0", 201},
        {"ttyAMA0", 0},   {"ttyS", 0},      {"ttyUSBx", 0},   {"tty0", 0},       {"ttyS100", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComNumberOfDevice(QString::fromLatin1(c.device)), c.number) << c.device;
}

// Build orders by number rather than by text, so COM10 follows COM3. It writes names in capitals
// without blanks ("com2" becomes "COM2", "COM 5" becomes "COM5"). It drops names for which PortNo
// gives 0, such as LPT1 and COM0. When nothing usable is left, or no list is given at all, it
// returns COM1 to COM4.
TEST(Ports, ListRulesSortNumericallyAndSkipUnusableNames)
{
    using L = QStringList;
    EXPECT_EQ(TCommSerialPortInfo::Build(L{"COM10", "COM3", "COM1"}), (L{"COM1", "COM3", "COM10"}));
    EXPECT_EQ(TCommSerialPortInfo::Build(L{"com2", "LPT1", "COM0", "COM 5"}), (L{"COM2", "COM5"}));
    const L fallback{"COM1", "COM2", "COM3", "COM4"};
    EXPECT_EQ(TCommSerialPortInfo::Build(L{}), fallback);
    EXPECT_EQ(TCommSerialPortInfo::Build(L{"LPT1"}), fallback);
    EXPECT_EQ(TCommSerialPortInfo::Build(std::nullopt), fallback);
}

// PortDevice(n, folder) returns the path of a link named exactly COMn in that folder, and only
// while the link's target exists. A name with a suffix is not a port, and number 0 never finds
// anything.
TEST(Ports, LinksInTheLinkFolderArePorts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    // /dev/null serves as a target that exists on any Unix system.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM42"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM43.bak"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("COM44"))));

    EXPECT_EQ(PortDevice(42, folder.path()), dir.filePath(QStringLiteral("COM42")));
    EXPECT_TRUE(PortDevice(43, folder.path()).isEmpty());
    EXPECT_TRUE(PortDevice(44, folder.path()).isEmpty()); // dangling link
    EXPECT_TRUE(PortDevice(0, folder.path()).isEmpty());
    // Another program's folder is another set of ports.
    QTemporaryDir other;
    // The lookup reads only the folder it is given, and this second folder is empty.
    EXPECT_TRUE(PortDevice(42, other.path()).isEmpty());
}

// When the environment's portList callable is set, Names reports what it returns instead of what
// the system lists.
TEST(Ports, ListSourceReplacesTheSystemList)
{
    PortEnvironment ports;
    ports.portList = [] { return QStringList{QStringLiteral("COM9")}; };
    EXPECT_EQ(TCommSerialPortInfo(ports).Names(), QStringList{QStringLiteral("COM9")});
}

// A PublishedPort owns one entry COMn in the folder. Link writes a symbolic link to a device, and
// Address writes a file holding a network address. Withdrawing the holder, or destroying it,
// removes the entry only while it is still the one this holder wrote. An existing link is taken
// over. A regular file the user wrote makes both factories throw Exception and is left as it was.
TEST(PublishedPort, IsThereWhileHeldAndTouchesNoEntryButItsOwn)
{
    QTemporaryDir folder;
    const QString links = folder.filePath(QStringLiteral("ports")); // made on first use
    const QString com7 = links + QStringLiteral("/COM7");
    {
        // The block ends this holder's life, so the check after the block tests removal by the
        // destructor.
        const PublishedPort link = PublishedPort::Link(links, 7, QStringLiteral("/dev/null"));
        EXPECT_EQ(link.path(), com7);
        EXPECT_EQ(QFileInfo(com7).symLinkTarget(), QStringLiteral("/dev/null"));
        // A published link is found by PortDevice like any link made by hand.
        EXPECT_EQ(PortDevice(7, links), com7);
    }
    EXPECT_FALSE(QFileInfo(com7).isSymLink()) << "withdrawn with its holder";

    // A second publisher of the number takes the link over, as one left
    // behind; the first going away leaves the second's port alone.
    {
        PublishedPort first = PublishedPort::Link(links, 7, QStringLiteral("/dev/null"));
        const PublishedPort second = PublishedPort::Link(links, 7, QStringLiteral("/dev/zero"));
        // The second holder has already replaced the link, so this withdraw must leave the
        // /dev/zero link in place.
        first.withdraw();
        EXPECT_EQ(QFileInfo(com7).symLinkTarget(), QStringLiteral("/dev/zero"));
    }
    EXPECT_FALSE(QFileInfo(com7).isSymLink());

    // A link a publisher that died left behind is taken over.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), com7));
    PublishedPort address = PublishedPort::Address(links, 7, QStringLiteral("rfc2217://127.0.0.1:4001"));
    // PortFileAddress reads back the address text from the file that Address wrote.
    EXPECT_EQ(PortFileAddress(com7), QStringLiteral("rfc2217://127.0.0.1:4001"));
    // After the move the new holder owns the entry, and withdrawing through it removes the file.
    PublishedPort moved = std::move(address);
    EXPECT_EQ(moved.path(), com7);
    moved.withdraw();
    EXPECT_FALSE(QFileInfo::exists(com7));

    // The user's own port file stays as written, whatever is published.
    {
        QFile file(com7);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("rfc2217://server:4002\n");
    }
    // Both factories refuse a regular file they did not write, and they throw before changing it.
    EXPECT_THROW(PublishedPort::Link(links, 7, QStringLiteral("/dev/null")), Exception);
    EXPECT_THROW(PublishedPort::Address(links, 7, QStringLiteral("rfc2217://127.0.0.1:4001")), Exception);
    // The trailing newline written above does not appear in the address read back.
    EXPECT_EQ(PortFileAddress(com7), QStringLiteral("rfc2217://server:4002"));
}

// A transport that only says what it was made for.
class MadeFor final : public SerialTransport {
public:
    // A stub that records its maker's tag and the place it was made for, so a test can see which
    // maker the registry chose.
    explicit MadeFor(QString what) : what_(std::move(what)) {}
    QString what() const { return what_; }
    // Every operation is a no-op. Made recognises this type before it would try to open it.
    void open(const LineSettings&) override {}
    void close() override {}
    bool isOpen() const override { return false; }
    void write(const QByteArray&) override {}
    QByteArray readAll() override { return {}; }
    std::uint64_t lineErrorCount() override { return 0; }

private:
    QString what_;
};

TransportRegistry::Maker Tagged(const char* tag)
{
    return [tag](const QString& where) {
        return std::make_unique<MadeFor>(QString::fromLatin1(tag) + QLatin1Char(' ') + where);
    };
}

// What a transport made by `registry` for COMn or for an address is, or
// the cause its open fails with.
QString Made(std::unique_ptr<SerialTransport> transport)
{
    // A null transport means the environment found neither a link nor a port file for that number.
    if (!transport)
        return QStringLiteral("nothing");
    if (const auto* made = dynamic_cast<const MadeFor*>(transport.get()))
        return made->what();
    // Any other transport is opened, so that a refusal shows the cause text carried by its
    // ECommError.
    try {
        transport->open(LineSettings{});
    } catch (const ECommError& e) {
        return QStringLiteral("fails: ") + e.cause();
    }
    return QStringLiteral("another transport");
}

// The environment sends a link to the device maker, passing the link's path. It sends a port file
// whose content has a registered scheme to that scheme's maker. The content is trimmed of blanks
// and the scheme matches in any case, while the address keeps the case it was written in. Content
// with an unknown scheme, or a plain device path, gives a transport whose open fails and names the
// forms on offer.
TEST(TransportRegistry, ThePortsNameFormChoosesTheTransport)
{
    QTemporaryDir folder;
    PortEnvironment ports(folder.path());
    // A fresh registry replaces the standard one, so only the three makers added below exist.
    ports.transports = TransportRegistry();
    ports.transports.setDevices(Tagged("device"));
    ports.transports.add({QStringLiteral("rfc2217"), QStringLiteral("rfc2217://host:port"), {}, Tagged("network")});
    ports.transports.add({QStringLiteral("test"), QString(), {}, Tagged("double")});
    const QDir dir(folder.path());
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM1"))));
    // This writes a regular file, not a link, so the environment reads its content as an address.
    const auto portFile = [&](int n, const QByteArray& content) {
        QFile file(dir.filePath(QStringLiteral("COM%1").arg(n)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    portFile(2, "rfc2217://10.0.0.5:4001\n");
    portFile(3, "  RFC2217://10.0.0.5:4001 \n");
    portFile(4, "test://line1\n");
    portFile(5, "telnet://10.0.0.5:23\n");
    portFile(6, "/dev/ttyUSB0\n");

    const struct {
        int portNo;
        QString made;
    } cases[] = {
        {1, QStringLiteral("device ") + dir.filePath(QStringLiteral("COM1"))},
        {2, QStringLiteral("network rfc2217://10.0.0.5:4001")},
        {3, QStringLiteral("network RFC2217://10.0.0.5:4001")},
        {4, QStringLiteral("double test://line1")},
        // The test's own scheme is no form to offer the operator.
        {5, QStringLiteral("fails: \"telnet://10.0.0.5:23\" is not a network port address (rfc2217://host:port)")},
        {6, QStringLiteral("fails: \"/dev/ttyUSB0\" is not a network port address (rfc2217://host:port)")},
        {8, QStringLiteral("nothing")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Made(ports.transport(c.portNo)), c.made) << c.portNo;
}

// The standard registry makes QtSerialTransport for device paths and Rfc2217Transport for both
// rfc2217 schemes. forms lists the two schemes in that order.
TEST(TransportRegistry, TheProgramsReachDevicesAndNetworkPorts)
{
    const TransportRegistry standard = TransportRegistry::Standard();
    EXPECT_NE(dynamic_cast<QtSerialTransport*>(standard.device(QStringLiteral("/dev/ttyUSB0")).get()), nullptr);
    EXPECT_NE(dynamic_cast<Rfc2217Transport*>(standard.address(QStringLiteral("rfc2217://h:1")).get()), nullptr);
    EXPECT_NE(dynamic_cast<Rfc2217Transport*>(standard.address(QStringLiteral("rfc2217+tls://h:1")).get()), nullptr);
    EXPECT_EQ(standard.forms(),
              (QStringList{QStringLiteral("rfc2217://host:port"), QStringLiteral("rfc2217+tls://host:port")}));
    // What a command line may name, judged before anything opens.
    const TransportRegistry::Scheme* rfc2217 = standard.schemeOf(QStringLiteral("Rfc2217://h:1"));
    ASSERT_NE(rfc2217, nullptr);
    EXPECT_TRUE(rfc2217->accepts(QStringLiteral("rfc2217://h:1")));
    EXPECT_FALSE(rfc2217->accepts(QStringLiteral("rfc2217://h")));
    // Each scheme takes its own addresses only: a TLS address never
    // reaches the plain transport.
    const TransportRegistry::Scheme* tls = standard.schemeOf(QStringLiteral("RFC2217+TLS://h:1"));
    ASSERT_NE(tls, nullptr);
    EXPECT_TRUE(tls->accepts(QStringLiteral("rfc2217+tls://h:1")));
    EXPECT_FALSE(tls->accepts(QStringLiteral("rfc2217+tls://h")));
    EXPECT_FALSE(tls->accepts(QStringLiteral("rfc2217://h:1")));
    EXPECT_FALSE(rfc2217->accepts(QStringLiteral("rfc2217+tls://h:1")));
    // A COM name or an unregistered scheme has no scheme entry, so a command line naming one can
    // be refused before anything opens.
    EXPECT_EQ(standard.schemeOf(QStringLiteral("COM5")), nullptr);
    EXPECT_EQ(standard.schemeOf(QStringLiteral("telnet://h:1")), nullptr);
}

} // namespace
} // namespace radioset
