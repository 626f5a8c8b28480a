// SPDX-License-Identifier: Apache-2.0
#include "core/serial/rfc2217_server.h"

#include "core/base/exceptions.h"

#include <algorithm>
#include <limits>
#include <utility>

#if __has_include(<netinet/tcp.h>)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace radioset {

using namespace rfc2217;

namespace {

// What the server keeps for a client that does not read. Module data beyond
// MaxPendingData is lost, as on a cable with nobody listening. Answers to
// the client's own negotiations and commands may go further, up to
// MaxPendingOutput: a client that talks to the server as it should has a few
// hundred bytes of them unread at most, so one that leaves 16 KiB is not
// reading, and is hung up on rather than answered into the void.
constexpr qint64 MaxPendingData = qint64{64} * 1024;
constexpr qint64 MaxPendingOutput = MaxPendingData + qint64{16} * 1024;
// What one read takes from the socket at most; what it calls for goes out
// in one write, so this also bounds that write.
constexpr qint64 MaxReadChunk = qint64{64} * 1024;

// The kernel's default waits two hours before its first probe; a client
// whose machine went away (suspended, unplugged) is noticed in about two
// minutes instead, also with no idle time-out set.
[[maybe_unused]] constexpr int KeepAliveIdleSeconds = 60;
[[maybe_unused]] constexpr int KeepAliveIntervalSeconds = 10;
[[maybe_unused]] constexpr int KeepAliveProbes = 6;

void EnableKeepAlive(QTcpSocket& socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0)
        return;
    // Best effort: without them the kernel's defaults still find the peer gone.
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleSeconds, sizeof KeepAliveIdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalSeconds, sizeof KeepAliveIntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
#endif
}

QString PeerOf(const QTcpSocket& socket)
{
    const QHostAddress address = socket.peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(socket.peerPort());
}

Options ServerOptions()
{
    return Options({OptBinary, OptSuppressGoAhead}, {OptBinary, OptSuppressGoAhead, OptComPort});
}

// SET-CONTROL: the answer to a query (a value that asks for the current
// state) is that state; a setting is confirmed as given.
std::uint8_t ControlAnswer(std::uint8_t value)
{
    switch (value) {
    case 0: return ControlNoFlowControl; // outbound flow control
    case 4: return 6;                    // break: off
    case 7: return ControlDtrOn;
    case 10: return ControlRtsOn;
    case 13: return 14;                  // inbound flow control: none
    default: return value;
    }
}

} // namespace

Rfc2217Server::Rfc2217Server(QObject* parent)
    : DeviceEnd(parent), server_(std::make_unique<QTcpServer>()), options_(ServerOptions())
{
    connectServer();
    idleTimer_.setSingleShot(true);
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        hangUp(QStringLiteral("sent nothing for %1 s").arg(static_cast<double>(idleTimeout_.count()) / 1000.0));
    });
}

Rfc2217Server::~Rfc2217Server()
{
    server_->close();
    if (client_) {
        client_->disconnect(this);
        client_->abort();
        delete client_.data();
    }
}

void Rfc2217Server::connectServer()
{
    // Pending, not new: a TLS connection joins the queue only once its
    // handshake is done.
    connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, &Rfc2217Server::onNewConnection);
}

void Rfc2217Server::setTls(const QSslConfiguration& configuration)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    server->setHandshakeTimeout(HandshakeTimeoutMs);
    connect(server.get(), &QSslServer::errorOccurred, this,
            [this](QSslSocket* socket, QAbstractSocket::SocketError error) {
                // A client that hangs up after its handshake is no failure.
                if (socket->isEncrypted() && error == QAbstractSocket::RemoteHostClosedError)
                    return;
                emit handshakeFailed(PeerOf(*socket), socket->errorString());
            });
    // A server already listening goes on at its address, inside TLS from
    // the next client on.
    const bool listening = server_->isListening();
    const QHostAddress address = server_->serverAddress();
    const quint16 port = server_->serverPort();
    server_->close();
    server_ = std::move(server);
    secure_ = true;
    connectServer();
    if (listening)
        listen(port, address);
}

void Rfc2217Server::listen(quint16 port, const QHostAddress& address)
{
    if (!server_->listen(address, port))
        throw Exception(
            QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server_->errorString()));
}

quint16 Rfc2217Server::port() const
{
    return server_->serverPort();
}

QHostAddress Rfc2217Server::address() const
{
    return server_->serverAddress();
}

QString Rfc2217Server::describe() const
{
    const QString host = address().toString();
    return QStringLiteral("%1://%2:%3")
        .arg(secure_ ? QStringLiteral("rfc2217+tls") : QStringLiteral("rfc2217"))
        .arg(address().protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host) : host)
        .arg(port());
}

void Rfc2217Server::setModuleSettings(const LineSettings& settings)
{
    module_ = settings;
}

void Rfc2217Server::onNewConnection()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // A client that hung up just before this one came (a program that
        // closes and reopens its port) may not have been noticed yet: what it
        // left is read now, and its hang-up lets it go.
        if (client_)
            client_->waitForReadyRead(0);
        if (client_) {
            socket->write(PortInUseText);
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        client_ = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        EnableKeepAlive(*socket);
        socket->setReadBufferSize(MaxReadChunk);
        decoder_.reset();
        options_ = ServerOptions();
        comPortRefused_ = false;
        lineStateMask_ = 0;
        changeHostSettings(LineSettings{});
        connect(socket, &QTcpSocket::readyRead, this, &Rfc2217Server::onClientData);
        connect(socket, &QTcpSocket::disconnected, this, &Rfc2217Server::onClientGone);
        if (idleTimeout_.count() > 0)
            idleTimer_.start(idleTimeout_);
        send(options_.start(), Kind::Answer);
        emit clientConnected();
    }
}

void Rfc2217Server::onClientGone()
{
    QTcpSocket* socket = client_.data();
    if (!socket)
        return;
    client_ = nullptr;
    idleTimer_.stop();
    batch_.clear();
    socket->disconnect(this);
    socket->deleteLater();
    emit clientDisconnected();
}

void Rfc2217Server::hangUp(const QString& why)
{
    if (!client_)
        return;
    emit clientDropped(PeerOf(*client_), why);
    dropClient();
}

void Rfc2217Server::setIdleTimeout(std::chrono::milliseconds timeout)
{
    // QTimer counts in int milliseconds: 24 days, as good as never here.
    idleTimeout_ = std::clamp(timeout, std::chrono::milliseconds{0},
                              std::chrono::milliseconds{std::numeric_limits<int>::max()});
    if (client_ && idleTimeout_.count() > 0)
        idleTimer_.start(idleTimeout_);
    else
        idleTimer_.stop();
}

void Rfc2217Server::dropClient()
{
    if (client_)
        client_->abort(); // emits disconnected, which lets the client go
    onClientGone();
}

void Rfc2217Server::onClientData()
{
    if (!client_)
        return;
    if (idleTimeout_.count() > 0)
        idleTimer_.start(idleTimeout_);
    const QByteArray bytes = client_->readAll();
    // A negotiation storm answered one write and flush at a time costs a
    // system call for every three bytes.
    batching_ = true;
    hangUpReason_.clear();
    Decoder::Handler handler;
    handler.data = [this](const QByteArray& data) {
        if (hangUpReason_.isEmpty())
            emit received(data, host_ == module_);
    };
    handler.negotiation = [this](std::uint8_t verb, std::uint8_t option) {
        if (!hangUpReason_.isEmpty())
            return;
        if (option == OptComPort && (verb == WILL || verb == WONT))
            comPortRefused_ = verb == WONT;
        send(options_.answer(verb, option), Kind::Answer);
    };
    handler.subnegotiation = [this](std::uint8_t option, const QByteArray& payload) {
        // A client that refused the option has not agreed to what its
        // commands mean. One that has not answered our DO yet is taken at
        // its word: pyserial, when our DO overtakes its own WILL, counts
        // the option as agreed and never sends the WILL.
        const bool agreed = options_.remoteOn(OptComPort) || !comPortRefused_;
        if (hangUpReason_.isEmpty() && option == OptComPort && agreed && !payload.isEmpty())
            onCommand(static_cast<std::uint8_t>(payload[0]), payload.mid(1));
    };
    decoder_.feed(bytes, handler);
    batching_ = false;
    if (!hangUpReason_.isEmpty()) {
        batch_.clear();
        hangUp(std::exchange(hangUpReason_, QString()));
        return;
    }
    if (client_ && !batch_.isEmpty()) {
        client_->write(batch_);
        client_->flush();
    }
    batch_.clear();
}

void Rfc2217Server::onCommand(std::uint8_t command, const QByteArray& value)
{
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    LineSettings next = host_;
    switch (command) {
    case Signature:
        if (value.isEmpty())
            answer(Signature, QByteArrayLiteral("radioset"));
        break;
    case SetBaudRate:
        // 0 asks for the current rate.
        if (const std::uint32_t baud = BaudOfValue(value);
            baud > 0 && baud <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
            next.baud = static_cast<int>(baud);
        changeHostSettings(next);
        answer(SetBaudRate, BaudValue(static_cast<std::uint32_t>(host_.baud)));
        break;
    case SetDataSize:
        if (first >= 5 && first <= 8)
            next.dataBits = first;
        changeHostSettings(next);
        answer(SetDataSize, QByteArray(1, static_cast<char>(host_.dataBits)));
        break;
    case SetParity:
        if (const auto parity = ParityOfCode(first))
            next.parity = *parity;
        changeHostSettings(next);
        answer(SetParity, QByteArray(1, static_cast<char>(ParityCode(host_.parity))));
        break;
    case SetStopSize:
        if (const auto stop = StopBitsOfCode(first))
            next.stopBits = *stop;
        changeHostSettings(next);
        answer(SetStopSize, QByteArray(1, static_cast<char>(StopSizeCode(host_.stopBits))));
        break;
    case SetControl:
        answer(SetControl, QByteArray(1, static_cast<char>(ControlAnswer(first))));
        break;
    case SetLineStateMask:
        lineStateMask_ = first;
        answer(SetLineStateMask, QByteArray(1, static_cast<char>(first)));
        break;
    case SetModemStateMask:
    case PurgeData:
        // Nothing waits in this server: every byte goes out as it comes.
        answer(command, QByteArray(1, static_cast<char>(first)));
        break;
    default:
        break; // flow control suspend/resume and notifications: nothing to do
    }
}

void Rfc2217Server::changeHostSettings(const LineSettings& next)
{
    if (next == host_)
        return;
    host_ = next;
    emit hostSettingsChanged(host_);
}

void Rfc2217Server::answer(std::uint8_t command, const QByteArray& value)
{
    send(ComPortCommand(static_cast<std::uint8_t>(command + ServerOffset), value), Kind::Answer);
}

void Rfc2217Server::send(const QByteArray& wire, Kind kind)
{
    if (wire.isEmpty() || !client_ || client_->state() != QAbstractSocket::ConnectedState)
        return;
    const qint64 pending = client_->bytesToWrite() + batch_.size() + wire.size();
    if (kind == Kind::Data && pending > MaxPendingData)
        return;
    if (kind == Kind::Answer && pending > MaxPendingOutput) {
        const QString why = QStringLiteral("left over %1 KiB of answers to its own requests unread")
                                .arg((MaxPendingOutput - MaxPendingData) / 1024);
        if (batching_)
            hangUpReason_ = why;
        else
            hangUp(why);
        return;
    }
    if (batching_) {
        batch_ += wire;
        return;
    }
    client_->write(wire);
    client_->flush();
}

void Rfc2217Server::notifyLineState(std::uint8_t bits)
{
    // Goes with the garbled data it tells of, and is lost with it.
    const auto shown = static_cast<std::uint8_t>(bits & lineStateMask_);
    if (shown != 0)
        send(ComPortCommand(static_cast<std::uint8_t>(NotifyLineState + ServerOffset),
                            QByteArray(1, static_cast<char>(shown))),
             Kind::Data);
}

void Rfc2217Server::write(const QByteArray& bytes)
{
    if (!client_ || bytes.isEmpty())
        return;
    if (host_ == module_) {
        send(EscapeData(bytes), Kind::Data);
        return;
    }
    QByteArray noise = bytes;
    for (char& c : noise)
        c = static_cast<char>(GarbledByte(static_cast<std::uint8_t>(c)));
    notifyLineState(LineFramingError);
    send(EscapeData(noise), Kind::Data);
}

} // namespace radioset
