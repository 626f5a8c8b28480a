// SPDX-License-Identifier: Apache-2.0
// radioset-sim --rfc2217 against clients that do not play along: one that
// floods it with negotiations or requests and never reads, one that refuses
// the COM port option and sends its commands all the same, one that connects
// and says nothing. Each holds the only client slot while it lasts; the
// server has to let go of it, stay small, and serve the next client as
// before.

#include "core/protocol/commands.h"
#include "core/protocol/frame.h"
#include "core/rfc2217/rfc2217_protocol.h"
#include "support/hostile_table.h"
#include "support/tls_certificates.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <chrono>
#include <thread>
#include <limits>
#include <memory>
#include <vector>
#include <ostream>
#include <string>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace radioset;
using namespace radioset::rfc2217;

namespace {

// The most radioset-sim may take at its peak, whatever a client does; it
// starts at about 12 MiB. Before it kept every frame it heard, a client that
// streamed requests took it past this within a second.
constexpr qint64 MaxResidentKiB = qint64{64} * 1024;

const QByteArray Detect = MakeFrame(CmdDetect, {0, 0});
const QByteArray ReadPower = MakeFrame(CmdReadPower, {0});
const QByteArray PowerReply = MakeFrame(RspPower, {4});

// radioset-sim --rfc2217 on a free port of 127.0.0.1, as a process of its
// own, so that its memory is its own.
class Sim {
public:
    ~Sim()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // False when it did not say where it listens.
    // wrapper: a program that runs radioset-sim in its place (prlimit).
    bool start(const QStringList& options = {}, const QStringList& wrapper = {})
    {
#if defined(RADIOSET_UNDER_ADDRESS_SANITIZER)
        // AddressSanitizer holds freed memory back (256 MiB by default) to
        // catch a use after free; that is the sanitizer's, not the program's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           (asan.isEmpty() ? QString() : asan + u':') + QStringLiteral("quarantine_size_mb=8"));
        process_.setProcessEnvironment(environment);
#endif
        const QStringList arguments =
            QStringList{QStringLiteral(RADIOSET_SIM), QStringLiteral("--rfc2217"), QStringLiteral("0")} + options;
        process_.start(wrapper.isEmpty() ? arguments.front() : wrapper.front(),
                       wrapper.isEmpty() ? arguments.mid(1) : wrapper.mid(1) + arguments);
        if (!process_.waitForReadyRead(10000))
            return false;
        const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
        bool ok = false;
        port_ = line.section(u':', -1).toUShort(&ok);
        return ok && (line.startsWith(QStringLiteral("rfc2217://127.0.0.1:")) ||
                      line.startsWith(QStringLiteral("rfc2217+tls://127.0.0.1:")));
    }

    quint16 port() const { return port_; }

    // How many descriptors it has open; -1 when that cannot be read.
    int descriptors() const
    {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
        return fds.exists() ? static_cast<int>(fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size())
                            : -1;
    }

    // The CPU time it has used so far, in seconds.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process_.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray line = stat.readAll();
        // utime and stime: the 12th and 13th fields after the command name.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
               static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    // Its resident memory at the peak so far (VmHWM), in KiB; -1 when it
    // cannot be read.
    qint64 peakKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    // Waits until `done` holds, for up to ms, taking in what it says on
    // stderr meanwhile.
    bool waitUntil(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            process_.waitForReadyRead(20);
            said_ += QString::fromLocal8Bit(process_.readAllStandardError());
        }
        return done();
    }

    // Waits until it has said `text` on stderr, for up to ms.
    bool waitToSay(const QString& text, int ms)
    {
        return waitUntil([&] { return said_.contains(text); }, ms);
    }

    // Stops it as a user does; what it printed on stderr.
    QString stop()
    {
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        process_.waitForFinished(10000);
        return said_ + QString::fromLocal8Bit(process_.readAllStandardError());
    }

private:
    QProcess process_;
    quint16 port_ = 0;
    QString said_;
};

// The module's bytes in what a client received, Telnet taken out.
QByteArray ModuleData(const QByteArray& wire)
{
    QByteArray data;
    Decoder decoder;
    Decoder::Handler handler;
    handler.data = [&data](const QByteArray& bytes) { data += bytes; };
    decoder.feed(wire, handler);
    return data;
}

// A client on plain sockets, free to do what no well-behaved one would.
class RawClient {
public:
    RawClient() = default;
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    ~RawClient() { close(); }

    bool connectTo(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
            return false;
        return ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK) == 0;
    }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Writes what the socket takes within ms of `pattern` repeated without
    // end, carrying on where the last call stopped: bytes written, or -1
    // once the server has hung up.
    qint64 pushRepeated(const QByteArray& pattern, int ms)
    {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, ms) < 0)
            return errno == EINTR ? 0 : -1;
        if ((p.revents & (POLLERR | POLLHUP)) != 0)
            return -1;
        if ((p.revents & POLLOUT) == 0)
            return 0;
        const qsizetype at = pushed_ % pattern.size();
        const ssize_t n = ::send(fd_, pattern.constData() + at, static_cast<size_t>(pattern.size() - at), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
        pushed_ += n;
        return n;
    }

    bool sendAll(const QByteArray& bytes)
    {
        pushed_ = 0;
        QDeadlineTimer deadline(5000);
        while (pushed_ < bytes.size() && !deadline.hasExpired()) {
            if (pushRepeated(bytes, 100) < 0)
                return false;
        }
        return pushed_ == bytes.size();
    }

    // Reads until done() holds, the server closes, or ms pass; done().
    bool readUntil(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !closed_ && !deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0)
                wire_.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                closed_ = true;
        }
        return done();
    }

    bool closed() const { return closed_; }
    const QByteArray& wire() const { return wire_; }
    // The module's bytes in what came, Telnet taken out.
    QByteArray data() const { return ModuleData(wire_); }

private:
    int fd_ = -1;
    qint64 pushed_ = 0;
    bool closed_ = false;
    QByteArray wire_;
};

// Asks for the power level as the next client; the module's bytes that came
// back once a whole reply's worth is in. A hostile client may have hung up
// a moment before the server noticed, so "Port already in use" is tried
// again, for a bounded time.
QByteArray NextClientAsksPower(quint16 port)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        RawClient client;
        if (!client.connectTo(port) || !client.sendAll(ReadPower))
            return "no connection";
        client.readUntil([&] { return client.data().size() >= PowerReply.size(); }, 5000);
        if (!client.wire().startsWith(PortInUseText))
            return client.data();
    }
    return "port still in use";
}

TEST(HostileClients, ANegotiationFloodNeverReadIsHungUpOnAndTheNextClientServed)
{
    Sim sim;
    ASSERT_TRUE(sim.start());
    RawClient flood;
    ASSERT_TRUE(flood.connectTo(sim.port()));
    // The server refuses ECHO both ways, so every request has its answer.
    QByteArray storm;
    for (int i = 0; i < 4096; ++i)
        storm += Negotiation(DO, OptEcho) + Negotiation(WILL, OptEcho);
    constexpr int FloodLimitMs = 20000;
    QDeadlineTimer deadline(FloodLimitMs);
    bool hungUp = false;
    while (!hungUp && !deadline.hasExpired())
        hungUp = flood.pushRepeated(storm, 100) < 0;
    EXPECT_TRUE(hungUp) << "still connected after " << FloodLimitMs / 1000 << " s of negotiations never read";
    EXPECT_LE(sim.peakKiB(), MaxResidentKiB);
    EXPECT_EQ(NextClientAsksPower(sim.port()).toHex(' ').toStdString(), PowerReply.toHex(' ').toStdString());
    const QString err = sim.stop();
    EXPECT_TRUE(err.contains(QStringLiteral("unread"))) << err.toStdString();
}

// Module data a client does not read is lost, as on a cable: the client
// keeps the port, and the module stays small however long it goes on.
// Paced, requests also wait for their line time; what still waits when the
// client leaves is not the next one's.
class RequestStream : public ::testing::TestWithParam<bool> {};

TEST_P(RequestStream, NeverReadKeepsTheModuleSmallAndTheNextClientGetsOnlyItsOwnReply)
{
    Sim sim;
    ASSERT_TRUE(sim.start(GetParam() ? QStringList{QStringLiteral("--pace")} : QStringList{}));
    RawClient stream;
    ASSERT_TRUE(stream.connectTo(sim.port()));
    const QByteArray requests = Detect.repeated(4096);
    // Two million requests: kept, they came to 100 MiB.
    constexpr qint64 StreamBytes = qint64{16} * 1024 * 1024;
    QDeadlineTimer deadline(15000);
    qint64 sent = 0;
    while (sent < StreamBytes && !deadline.hasExpired()) {
        const qint64 n = stream.pushRepeated(requests, 100);
        ASSERT_GE(n, 0) << "hung up on a client that only did not read, after " << sent << " bytes";
        sent += n;
    }
    EXPECT_LE(sim.peakKiB(), MaxResidentKiB) << "after " << sent << " bytes of requests";
    stream.close();
    EXPECT_EQ(NextClientAsksPower(sim.port()).toHex(' ').toStdString(), PowerReply.toHex(' ').toStdString());
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(Lines, RequestStream, ::testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Paced" : "Unpaced"); });

// SET-BAUDRATE to 19200 with the module at 9600: a detect request behind it
// goes unanswered only if the server took the command.
struct ComPortCase {
    const char* name;
    QByteArray clientSays; // to the server's DO COM-PORT-OPTION
    bool taken;
};

void PrintTo(const ComPortCase& c, std::ostream* os)
{
    *os << c.name;
}

class ComPortCommands : public ::testing::TestWithParam<ComPortCase> {};

TEST_P(ComPortCommands, CountUnlessTheClientHasRefusedTheOption)
{
    const ComPortCase& c = GetParam();
    Sim sim;
    ASSERT_TRUE(sim.start());
    RawClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    // The answer to the last request shows that all before it were taken.
    const QByteArray fence = Negotiation(DO, OptEcho);
    ASSERT_TRUE(client.sendAll(c.clientSays + ComPortCommand(SetBaudRate, BaudValue(19200)) + Detect + fence));
    ASSERT_TRUE(client.readUntil([&] { return client.wire().contains(Negotiation(WONT, OptEcho)); }, 5000));
    EXPECT_EQ(client.wire().contains(ComPortCommand(static_cast<std::uint8_t>(SetBaudRate + ServerOffset), BaudValue(19200))), c.taken);
    EXPECT_EQ(client.data().contains(MakeFrame(RspDetect, {0})), !c.taken);
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ComPortCommands,
    ::testing::Values(ComPortCase{"Will", Negotiation(WILL, OptComPort), true},
                      ComPortCase{"Wont", Negotiation(WONT, OptComPort), false},
                      ComPortCase{"WillThenWont", Negotiation(WILL, OptComPort) + Negotiation(WONT, OptComPort), false},
                      ComPortCase{"WontThenWill", Negotiation(WONT, OptComPort) + Negotiation(WILL, OptComPort), true},
                      // pyserial, when the server's DO comes before it asked.
                      ComPortCase{"NoAnswerYet", QByteArray(), true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IdleClients, AClientThatSendsNothingIsHungUpOnAndTheNextServed)
{
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--idle-timeout"), QStringLiteral("1")}));
    RawClient client;
    ASSERT_TRUE(client.connectTo(sim.port()));
    // A request every 100 ms for well past the time-out keeps the port.
    QElapsedTimer talking;
    talking.start();
    while (talking.elapsed() < 2500) {
        ASSERT_TRUE(client.sendAll(Detect));
        client.readUntil([] { return false; }, 100);
        ASSERT_FALSE(client.closed()) << "hung up on a client that talks, after " << talking.elapsed() << " ms";
    }
    ASSERT_TRUE(client.readUntil([&] { return client.closed(); }, 10000)) << "still connected 10 s after its last word";
    EXPECT_EQ(NextClientAsksPower(sim.port()).toHex(' ').toStdString(), PowerReply.toHex(' ').toStdString());
    const QString err = sim.stop();
    EXPECT_TRUE(err.contains(QStringLiteral("sent nothing for 1 s"))) << err.toStdString();
}


using test::HostileRow;
using test::Transport;

// A client on Qt's sockets, plain or inside TLS, in blocking calls: it can
// stop reading (only a little is buffered, then the server's bytes wait)
// while it goes on writing.
class QtClient {
public:
    bool connectTo(quint16 port, Transport transport, const QString& caFile)
    {
        if (transport == Transport::Tls) {
            auto ssl = std::make_unique<QSslSocket>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setCaCertificates(QSslCertificate::fromPath(caFile));
            ssl->setSslConfiguration(configuration);
            ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            QSslSocket* raw = ssl.get();
            socket_ = std::move(ssl);
            return raw->waitForEncrypted(10000);
        }
        socket_ = std::make_unique<QTcpSocket>();
        socket_->connectToHost(QHostAddress::LocalHost, port);
        return socket_->waitForConnected(5000);
    }

    void stopReading() { socket_->setReadBufferSize(4096); }

    // Writes `pattern` again whenever little waits, for up to ms: what it
    // wrote, or -1 once the server has hung up.
    qint64 push(const QByteArray& pattern, int ms)
    {
        if (socket_->state() != QAbstractSocket::ConnectedState)
            return -1;
        qint64 written = 0;
        if (queued() < qint64{256} * 1024)
            written = socket_->write(pattern);
        socket_->waitForBytesWritten(ms);
        return socket_->state() == QAbstractSocket::ConnectedState ? std::max<qint64>(written, 0) : -1;
    }

    bool readUntil(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && socket_->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket_->waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
            wire_ += socket_->readAll();
        }
        wire_ += socket_->readAll();
        return done();
    }

    bool closed() const { return socket_->state() != QAbstractSocket::ConnectedState; }
    const QByteArray& wire() const { return wire_; }
    QByteArray data() const { return ModuleData(wire_); }

private:
    qint64 queued() const
    {
        const auto* ssl = qobject_cast<const QSslSocket*>(socket_.get());
        return socket_->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    }

    std::unique_ptr<QTcpSocket> socket_;
    QByteArray wire_;
};

class HostileTable : public test::HostileTableTest {
protected:
    static Transport transport() { return transportUnderTest(); }
    QString ca() const { return certs_->pem("ca"); }

    bool start()
    {
        QStringList options{QStringLiteral("--idle-timeout"), QStringLiteral("1")};
        if (transport() == Transport::Tls)
            options << QStringLiteral("--tls-cert") << certs_->pem("server") << QStringLiteral("--tls-key")
                    << certs_->key("server");
        return sim_.start(options);
    }

    // The next client asks for the power level, as many times as it takes
    // for the port to come free within the bound; the module's bytes that
    // came back.
    QByteArray nextClientAsksPower()
    {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            QtClient client;
            if (!client.connectTo(sim_.port(), transport(), ca()) || client.push(ReadPower, 1000) < 0)
                continue;
            client.readUntil([&] { return client.data().size() >= PowerReply.size(); }, 5000);
            if (!client.wire().startsWith(PortInUseText) && !client.wire().isEmpty())
                return client.data();
        }
        return "never served";
    }

    // Pushes `pattern` without reading for up to ms or `bytes`; whether the
    // server hung up meanwhile.
    bool pushNeverRead(const QByteArray& pattern, qint64 bytes, int ms)
    {
        QtClient client;
        if (!client.connectTo(sim_.port(), transport(), ca()))
            return false;
        client.stopReading();
        QDeadlineTimer deadline(ms);
        qint64 sent = 0;
        while (sent < bytes && !deadline.hasExpired()) {
            const qint64 n = client.push(pattern, 100);
            if (n < 0)
                return true;
            sent += n;
        }
        return false;
    }

    Sim sim_;
};

// Raw TCP connections to the port, plain whatever the server speaks.
std::vector<std::unique_ptr<RawClient>> Connections(quint16 port, int count)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        if (!clients.back()->connectTo(port))
            clients.pop_back();
    }
    return clients;
}

TEST_P(HostileTable, TheServerStaysSmallLetsThePeerGoAndServesTheNextClient)
{
    const bool tls = transport() == Transport::Tls;
    ASSERT_TRUE(certs_->error().isEmpty()) << certs_->error().toStdString();
    ASSERT_TRUE(start());
    std::vector<std::unique_ptr<RawClient>> held;
    QString said; // a reason the server must give on stderr
    switch (rowUnderTest()) {
    case HostileRow::Storm: {
        // The server refuses ECHO both ways, so every request has its answer.
        QByteArray storm;
        for (int i = 0; i < 4096; ++i)
            storm += Negotiation(DO, OptEcho) + Negotiation(WILL, OptEcho);
        EXPECT_TRUE(pushNeverRead(storm, std::numeric_limits<qint64>::max(), 20000))
            << "still connected after 20 s of negotiations never read";
        said = QStringLiteral("answers to its own requests unread");
        break;
    }
    case HostileRow::FloodBeforeNegotiation:
        EXPECT_FALSE(pushNeverRead(QByteArray(65536, 'x'), qint64{16} * 1024 * 1024, 15000))
            << "hung up on a client that only sent data";
        break;
    case HostileRow::NeverRead:
        EXPECT_FALSE(pushNeverRead(Detect.repeated(4096), qint64{16} * 1024 * 1024, 15000))
            << "hung up on a client that only did not read";
        break;
    case HostileRow::IdleHolder: {
        QtClient idle;
        ASSERT_TRUE(idle.connectTo(sim_.port(), transport(), ca()));
        EXPECT_TRUE(idle.readUntil([&] { return idle.closed(); }, 10000)) << "still connected 10 s after connecting";
        said = QStringLiteral("sent nothing for 1 s");
        break;
    }
    case HostileRow::JunkAndCloseStorm:
        for (int i = 0; i < test::JunkPeers; ++i) {
            RawClient junk;
            if (junk.connectTo(sim_.port()))
                junk.sendAll("GET / HTTP/1.0\r\n\r\n");
            // Within a storm the listener may let a junk peer go as the
            // oldest handshake before it has read its first byte; the first
            // one alone shows why junk goes.
            if (i == 0 && tls) {
                EXPECT_TRUE(sim_.waitToSay(QStringLiteral("sent no TLS handshake (its first byte was 0x47)"), 10000));
            }
        }
        break;
    case HostileRow::SilentHandshakes:
        // Held while the next client comes.
        held = Connections(sim_.port(), test::SilentPeers);
        EXPECT_EQ(static_cast<int>(held.size()), test::SilentPeers);
        break;
    }
    EXPECT_LE(sim_.peakKiB(), MaxResidentKiB);
    EXPECT_EQ(nextClientAsksPower().toHex(' ').toStdString(), PowerReply.toHex(' ').toStdString());
    held.clear();
    const QString err = sim_.stop();
    if (!said.isEmpty()) {
        EXPECT_TRUE(err.contains(said)) << err.toStdString();
    }
    // One line a peer, but a storm's are held back after the first few.
    EXPECT_LE(err.count(u'\n'), 20) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Peers, HostileTable, ::testing::Combine(test::AllHostileRows, test::AllTransports),
                         test::HostileCaseName);

// A listening socket stays readable while accept() fails for want of
// descriptors: a server that goes on accepting at once spins the CPU, one
// that stops for good never serves again. TLS handshakes in flight hold
// their descriptors, so silent connections run it out.
TEST(OutOfDescriptors, TheServerNeitherSpinsNorStopsAccepting)
{
#if defined(RADIOSET_UNDER_ADDRESS_SANITIZER)
    // The sanitizers' runtime needs descriptors of its own (it tests memory
    // through a pipe); out of them, it reports faults that are not there.
    GTEST_SKIP() << "runs in the build without sanitizers";
#endif
    test::TlsCertificates certs;
    ASSERT_TRUE(certs.error().isEmpty()) << certs.error().toStdString();
    Sim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--tls-cert"), certs.pem("server"), QStringLiteral("--tls-key"),
                           certs.key("server")},
                          {QStringLiteral("prlimit"), QStringLiteral("--nofile=24:24"), QStringLiteral("--")}));
    // One connection taken on its own first: Qt's server then has met a
    // "try again" from accept(), after which it reads running out of
    // descriptors as "try again" too, and spun.
    const int idle = sim.descriptors();
    std::vector<std::unique_ptr<RawClient>> held = Connections(sim.port(), 1);
    ASSERT_TRUE(sim.waitUntil([&] { return sim.descriptors() > idle; }, 10000));
    for (std::unique_ptr<RawClient>& client : Connections(sim.port(), 39))
        held.push_back(std::move(client));
    ASSERT_EQ(held.size(), 40u); // the kernel takes them into its backlog
    // All but the spare descriptors taken, with connections still waiting.
    ASSERT_TRUE(sim.waitToSay(QStringLiteral("cannot take a connection"), 10000)) << sim.stop().toStdString();
    // Spinning, it would use a second of CPU well within two; waiting, it
    // uses next to none. The wait ends as soon as it has spun that much.
    const double before = sim.cpuSeconds();
    const bool spun = sim.waitUntil([&] { return sim.cpuSeconds() - before >= 1.0; }, 2000);
    EXPECT_FALSE(spun) << sim.cpuSeconds() - before << " s of CPU";
    // Once they go, the descriptors come back as the server notices, and
    // it serves again: a client that comes meanwhile may be turned away.
    held.clear();
    QByteArray reply;
    QDeadlineTimer served(15000);
    while (reply != PowerReply && !served.hasExpired()) {
        QtClient client;
        if (client.connectTo(sim.port(), Transport::Tls, certs.pem("ca")) && client.push(ReadPower, 1000) >= 0) {
            client.readUntil([&] { return client.data() == PowerReply; }, 5000);
            reply = client.data();
        }
    }
    EXPECT_EQ(reply.toHex(' ').toStdString(), PowerReply.toHex(' ').toStdString());
    sim.stop();
}

} // namespace
