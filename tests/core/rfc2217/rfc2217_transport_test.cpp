// SPDX-License-Identifier: Apache-2.0
// The serial component on a network serial port (RFC 2217) over loopback:
// the line settings reach the server, bytes cross intact both ways, the
// server's line-state notices become line errors, a dropped connection is a
// lost port, and every way an open can fail says why.

#include "core/rfc2217/rfc2217_transport.h"

#include "core/base/exceptions.h"
#include "core/protocol/frame.h"
#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "support/hostile_peer.h"
#include "support/module_thread.h"
#include "support/serial_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <vector>

using namespace radioset;
using radioset::test::HostilePeer;
using radioset::test::Hex;
using radioset::test::ModuleThread;
using radioset::test::WaitFor;

namespace {

constexpr int Port = 42;

void WritePortFile(const QString& folder, int portNo, const QString& address)
{
    QFile file(folder + QLatin1Char('/') + PortName(portNo));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(address.toUtf8() + '\n');
}

// COM42 is a port file naming a simulated module served over RFC 2217.
class NetworkPort : public ::testing::Test {
protected:
    NetworkPort()
    {
        WritePortFile(folder_.path(), Port, net_.address());
        device_.SetPortNo(Port);
        QObject::connect(&device_, &TZelCommDevice::OnPackage, [this](int type) { events_.push_back(type); });
        QObject::connect(&device_, &TZelCommDevice::PortLost, [this] { ++lost_; });
    }
    ~NetworkPort() override
    {
        device_.SetActive(false);
    }

    // A network port opens in the background; the test goes on once it is
    // open.
    void open()
    {
        device_.SetActive(true);
        ASSERT_TRUE(WaitFor([&] { return device_.Active(); }));
    }

    void send(const QByteArray& bytes)
    {
        device_.WritePackage(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    }

    // The next package, once it has arrived.
    QByteArray package(int timeoutMs = test::PatienceMs)
    {
        if (!WaitFor([&] { return device_.PackagesWaiting() > 0; }, timeoutMs))
            return "no package";
        std::vector<std::uint8_t> buffer(TZelCommDevice::PackageSize);
        const int n = device_.ReadPackage(buffer.data(), static_cast<int>(buffer.size()));
        return {reinterpret_cast<const char*>(buffer.data()), n};
    }

    QList<QByteArray> framesHeard()
    {
        return net_.call([](SimulatedModule& m, Rfc2217Server&) { return m.receivedFrames(); });
    }

    QTemporaryDir folder_;
    ModuleThread net_;
    TZelCommDevice device_{PortEnvironment(folder_.path())};
    std::vector<int> events_;
    int lost_ = 0;
};

TEST_F(NetworkPort, TheLineSettingsReachTheServerAndTheModuleAnswersAtItsOwn)
{
    device_.SetBaud(br19200);
    device_.SetByteSize(7);
    device_.SetParity(ptEvenParity);
    device_.SetStopBits(sbTwoStopBit);
    open();
    const LineSettings asked{19200, 7, ptEvenParity, sbTwoStopBit};
    EXPECT_TRUE(WaitFor([&] {
        return net_.call([](SimulatedModule&, Rfc2217Server& s) { return s.hostSettings(); }) == asked;
    }));

    // The module at 19200 8E1 hears nothing at 7E2, and answers at 8E1.
    net_.call([](SimulatedModule& m, Rfc2217Server&) { m.setLineSettings(19200, ptEvenParity); });
    send(MakeFrame(CmdDetect, {0, 0}));
    ASSERT_TRUE(WaitFor([&] { return net_.call([](SimulatedModule& m, Rfc2217Server&) { return m.mismatchedChunks(); }) > 0; }));
    EXPECT_TRUE(framesHeard().isEmpty());
    // No answer is on its way either: bytes the module sends now are the
    // first package the port gets (garbled, as the settings disagree).
    net_.call([](SimulatedModule& m, Rfc2217Server&) { m.sendRaw(Hex("01 02 03 04 05")); });
    EXPECT_EQ(package().size(), 5);
    EXPECT_EQ(device_.PackagesWaiting(), 0);

    device_.SetByteSize(8); // closes
    device_.SetStopBits(sbOneStopBit);
    open();
    send(MakeFrame(CmdDetect, {0, 0}));
    EXPECT_EQ(package(), MakeFrame(RspDetect, {0x00}));
}

TEST_F(NetworkPort, BytesWith0xFFCrossIntactBothWays)
{
    open();
    // Channel 255 puts 0xFF in the payload; find a frame whose checksum
    // ends in 0xFF too.
    QList<QByteArray> sent = {MakeFrame(CmdSetChannel, {0xFF, 0x00, 0x00, 0x00})};
    for (int v = 0; v < 256; ++v) {
        const QByteArray f = MakeFrame(CmdSetChannel, {0xFF, 0xFF, static_cast<std::uint8_t>(v), 0xFF});
        if (static_cast<std::uint8_t>(f.back()) == 0xFF) {
            sent << f;
            break;
        }
    }
    ASSERT_EQ(sent.size(), 2);
    ASSERT_EQ(sent[0], Hex("55 AA 06 07 FF 00 00 00 01 0C"));
    for (const QByteArray& f : sent) {
        send(f);
        ASSERT_TRUE(WaitFor([&] { return !framesHeard().isEmpty() && framesHeard().last() == f; }))
            << f.toHex(' ').toStdString();
    }

    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all.append(static_cast<char>(v));
    all += QByteArray(300, '\xFF');
    // The two acknowledgements, in one package or two, before anything else
    // is sent: what follows must be a package of its own.
    const QByteArray ack = Hex("55 AA 02 20 00 22");
    QByteArray acks;
    while (acks.size() < 2 * ack.size())
        acks += package();
    EXPECT_EQ(acks, ack + ack);
    net_.call([&](SimulatedModule& m, Rfc2217Server&) { m.sendRaw(all); });
    EXPECT_EQ(package(), all);
}

TEST_F(NetworkPort, ALineStateNoticeInsideAPackageIsALineError)
{
    // The reply goes out in two writes with the notice between them; a long
    // interval keeps a slow turn of either loop between them from ending
    // the package.
    device_.SetPackageInterval(1000);
    open();
    const QByteArray reply = Hex("55 AA 03 24 05 00 2C");
    net_.call([&](SimulatedModule& m, Rfc2217Server& s) {
        m.sendRaw(reply.left(3));
        s.notifyLineState(rfc2217::LineParityError);
        m.sendRaw(reply.mid(3));
    });
    EXPECT_EQ(package(), reply);
    WaitFor([&] { return events_.size() >= 2; });
    EXPECT_EQ(events_, (std::vector<int>{TZelCommDevice::NotifyLineError, TZelCommDevice::NotifyPackage}));

    // A state without error bits (transmitter empty) is no line error: the
    // notice and the reply bring one package event, and a second reply
    // behind them shows that nothing else was on its way.
    events_.clear();
    net_.call([&](SimulatedModule& m, Rfc2217Server& s) {
        s.notifyLineState(0x60);
        m.sendRaw(reply);
    });
    EXPECT_EQ(package(), reply);
    net_.call([&](SimulatedModule& m, Rfc2217Server&) { m.sendRaw(reply); });
    EXPECT_EQ(package(), reply);
    ASSERT_TRUE(WaitFor([&] { return events_.size() >= 2; }));
    EXPECT_EQ(events_, (std::vector<int>{TZelCommDevice::NotifyPackage, TZelCommDevice::NotifyPackage}));
}

TEST_F(NetworkPort, TheModuleAnsweringAtOtherSettingsArrivesGarbledWithALineError)
{
    open();
    net_.call([](SimulatedModule& m, Rfc2217Server&) {
        m.setLineSettings(38400, ptNoParity);
        m.sendRaw(Hex("55 AA 03 24 05 00 2C"));
    });
    const QByteArray got = package();
    EXPECT_EQ(got.size(), 7);
    EXPECT_FALSE(got.startsWith(Hex("55 AA")));
    ASSERT_TRUE(WaitFor([&] { return !events_.empty(); }));
    EXPECT_EQ(events_.front(), TZelCommDevice::NotifyLineError);
}

TEST_F(NetworkPort, ADroppedConnectionIsALostPortOnceAndQuiet)
{
    open();
    net_.call([](SimulatedModule&, Rfc2217Server& s) { s.dropClient(); });
    ASSERT_TRUE(WaitFor([&] { return lost_ == 1; }));
    EXPECT_FALSE(device_.Active());
    // A connection that kept failing would fire its notifier, and report
    // the loss again, on every turn of the loop. (Its CPU share, bench_quiet
    // prints.)
    {
        const test::NotifierActivity activity;
        test::TurnEventLoop(5);
        EXPECT_EQ(activity.count(), 0) << "a dropped connection must not spin";
    }
    EXPECT_EQ(lost_, 1);

    // The server takes the next client.
    open();
    send(MakeFrame(CmdReadChannel, {0, 0}));
    EXPECT_EQ(package(), MakeFrame(RspChannel, {1}));
}

TEST_F(NetworkPort, PortFilesAreListedAndOnlyRegularFilesNameAnAddress)
{
    bool listed = false;
    for (const SystemPort& p : SystemPorts(folder_.path()))
        listed = listed || (p.name == PortName(Port) && PortFileAddress(p.device) == net_.address());
    EXPECT_TRUE(listed);

    QFile::link(QStringLiteral("/dev/null"), folder_.filePath(QStringLiteral("COM43")));
    QFile empty(folder_.filePath(QStringLiteral("COM44")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(PortFileAddress(folder_.filePath(QStringLiteral("COM43"))), QString()) << "a link to a device";
    EXPECT_EQ(PortFileAddress(QStringLiteral("/dev/null")), QString()) << "a device";
    EXPECT_EQ(PortFileAddress(folder_.filePath(QStringLiteral("nothing"))), QString());
    // An empty or malformed port file still names itself, so that opening it
    // says what is wrong with it.
    device_.SetPortNo(44);
    try {
        device_.SetActive(true);
        ADD_FAILURE() << "an empty port file opened";
    } catch (const ECommError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open COM port")) << e.what();
        EXPECT_TRUE(e.cause().contains(QStringLiteral("rfc2217://host:port"))) << e.what();
    }
}

// A peer on 127.0.0.1 that sends `greeting` to each client, then hangs up
// at once or holds the connection until the client leaves.
HostilePeer::Script Greets(QByteArray greeting, bool hangUp)
{
    return [greeting = std::move(greeting), hangUp](HostilePeer& peer, int fd) {
        if (!greeting.isEmpty())
            peer.sendAll(fd, greeting);
        if (!hangUp)
            peer.hold(fd);
    };
}

QString FreeLoopbackAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(probe.serverPort());
}

TEST(Rfc2217Open, EveryFailureNamesItsCauseUnderTheOpenFailureText)
{
    ModuleThread holder;
    QTemporaryDir folder;
    TZelCommDevice first{PortEnvironment(folder.path())}; // holds the server's only client place
    WritePortFile(folder.path(), Port, holder.address());
    first.SetPortNo(Port);
    first.SetActive(true);
    ASSERT_TRUE(WaitFor([&] { return first.Active(); }));

    HostilePeer refusesComPort(Greets(rfc2217::Negotiation(rfc2217::DONT, rfc2217::OptComPort), false));
    HostilePeer hangsUp(Greets({}, true));
    HostilePeer inUse(Greets(QByteArray(rfc2217::PortInUseText), true));
    QTcpServer silent; // the kernel accepts; nobody ever answers
    silent.listen(QHostAddress::LocalHost, 0);
    const QString silentAddress = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());

    // A peer gets all the time it needs to say no; only the silent one is
    // given a short time to take up COM port control.
    const struct {
        QString address;
        LineSettings settings;
        const char* text;
        int negotiateMs = test::PatienceMs;
    } cases[] = {
        {FreeLoopbackAddress(), {}, "Cannot open COM port: 127.0.0.1:%1 refused the connection (is the serial server running?)"},
        {holder.address(), {}, "Cannot open COM port: the port is in use by another client of 127.0.0.1:%1"},
        {inUse.address(), {}, "Cannot open COM port: the port is in use by another client of 127.0.0.1:%1"},
        {hangsUp.address(), {},
         "Cannot open COM port: 127.0.0.1:%1 closed the connection without answering a byte, as a TLS server does "
         "to plain text: if it serves inside TLS, use rfc2217+tls://127.0.0.1:%1"},
        {refusesComPort.address(), {}, "Cannot open COM port: 127.0.0.1:%1 does not offer COM port control (RFC 2217)"},
        {silentAddress, {}, "Cannot open COM port: 127.0.0.1:%1 did not take up COM port control (RFC 2217) within 0.4 s", 400},
        {QStringLiteral("rfc2217://127.0.0.1"), {}, "Cannot open COM port: \"rfc2217://127.0.0.1\" is not a network port address (rfc2217://host:port)"},
        {QStringLiteral("telnet://127.0.0.1:23"), {}, "Cannot open COM port: \"telnet://127.0.0.1:23\" is not a network port address (rfc2217://host:port)"},
        {holder.address(), {9600, 9, ptNoParity, sbOneStopBit}, "Cannot set COM port parameters: 9 data bits are not supported"},
    };
    for (const auto& c : cases) {
        Rfc2217Transport::Timeouts timeouts;
        timeouts.connectMs = test::PatienceMs;
        timeouts.negotiateMs = c.negotiateMs;
        Rfc2217Transport transport(c.address, timeouts);
        QString host;
        quint16 port = 0;
        Rfc2217Transport::ParseAddress(c.address, host, port);
        const std::string expected = QString::fromUtf8(c.text).replace(QStringLiteral("%1"), QString::number(port)).toStdString();
        try {
            transport.open(c.settings);
            ADD_FAILURE() << "opened " << c.address.toStdString();
        } catch (const ECommError& e) {
            EXPECT_EQ(e.fullText().toStdString(), expected);
        }
        EXPECT_FALSE(transport.isOpen());
    }
    EXPECT_TRUE(first.Active()) << "the failed opens left the first client alone";
}

} // namespace
