// SPDX-License-Identifier: Apache-2.0
#include "ends/rfc2217_server.h"

#include "core/base/exceptions.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>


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

Rfc2217Server::Rfc2217Server(QObject* parent) : Rfc2217Server(StreamListener::Limits{}, parent) {}

Rfc2217Server::Rfc2217Server(StreamListener::Limits limits, QObject* parent)
    : DeviceEnd(parent), listener_(StreamBounds(), limits), decoder_(StreamBounds().maxSubnegotiation),
      options_(ServerOptions())
{
    connect(&listener_, &StreamListener::streamOpened, this, &Rfc2217Server::onStreamOpened);
    connect(&listener_, &StreamListener::dropped, this, &Rfc2217Server::peerDropped);
}

Rfc2217Server::~Rfc2217Server()
{
    listener_.close();
    if (client_)
        client_->disconnect(this);
}

BoundedStream::Bounds Rfc2217Server::StreamBounds()
{
    BoundedStream::Bounds bounds;
    bounds.readChunk = MaxReadChunk;
    bounds.maxQueued = MaxPendingOutput;
    bounds.maxQueuedData = MaxPendingData;
    return bounds;
}

void Rfc2217Server::setTls(const QSslConfiguration& configuration)
{
    listener_.setTls(configuration);
}

void Rfc2217Server::listen(quint16 port, const QHostAddress& address)
{
    if (!listener_.listen(address, port))
        throw Exception(QStringLiteral("cannot listen on %1:%2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(listener_.errorString()));
}

quint16 Rfc2217Server::port() const
{
    return listener_.serverPort();
}

QHostAddress Rfc2217Server::address() const
{
    return listener_.serverAddress();
}

QString Rfc2217Server::describe() const
{
    const QString host = address().toString();
    return QStringLiteral("%1://%2:%3")
        .arg(listener_.secure() ? QStringLiteral("rfc2217+tls") : QStringLiteral("rfc2217"))
        .arg(address().protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host) : host)
        .arg(port());
}

void Rfc2217Server::setModuleSettings(const LineSettings& settings)
{
    module_ = settings;
}

void Rfc2217Server::onStreamOpened(BoundedStream* opened)
{
    std::unique_ptr<BoundedStream> stream(opened);
    // A client that hung up just before this one came (a program that
    // closes and reopens its port) may not have been noticed yet: what it
    // left is read now, and its hang-up lets it go.
    if (client_)
        client_->takeArrived();
    if (client_) {
        refuse(std::move(stream));
        return;
    }
    client_ = std::move(stream);
    clientPeer_ = StreamListener::PeerOf(client_->socket());
    const QTcpSocket& socket = client_->socket();
    client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    client_->enableKeepAlive();
    decoder_.reset();
    options_ = ServerOptions();
    comPortRefused_ = false;
    lineStateMask_ = 0;
    changeHostSettings(LineSettings{});
    connect(&socket, &QTcpSocket::readyRead, this, &Rfc2217Server::onClientData);
    connect(&socket, &QTcpSocket::disconnected, this, &Rfc2217Server::onClientGone);
    connect(client_.get(), &BoundedStream::overran, this, [this] {
        hangUp(QStringLiteral("left over %1 KiB of answers to its own requests unread")
                   .arg((MaxPendingOutput - MaxPendingData) / 1024));
    });
    connect(client_.get(), &BoundedStream::expired, this, [this](BoundedStream::Expiry) {
        hangUp(QStringLiteral("sent nothing for %1 s").arg(static_cast<double>(idleTimeout_.count()) / 1000.0));
    });
    client_->setIdle(idleTimeout_);
    send(options_.start(), BoundedStream::Kind::Reply);
    emit clientConnected();
    // What came with the connection (a TLS client's first words may have
    // arrived with the end of its handshake).
    if (client_ && client_->socket().bytesAvailable() > 0)
        onClientData();
}

void Rfc2217Server::refuse(std::unique_ptr<BoundedStream> stream)
{
    const QString peer = StreamListener::PeerOf(stream->socket());
    if (refusing_ >= MaxRefusing) {
        emit peerDropped(peer, QStringLiteral("the port is in use by another client"));
        return;
    }
    // Told why, and given a moment to take it: a peer that does not go is
    // cut off, and so are those beyond what may wait at once.
    ++refusing_;
    BoundedStream* refused = stream.release();
    refused->setParent(this);
    const auto gone = [this, refused] {
        refused->disconnect(this);
        refused->socket().disconnect(this);
        refused->abort();
        refused->deleteLater();
        --refusing_;
    };
    connect(&refused->socket(), &QTcpSocket::disconnected, this, gone);
    connect(refused, &BoundedStream::expired, this, gone);
    refused->startDeadline(RefusalDeadline);
    emit peerDropped(peer, QStringLiteral("the port is in use by another client"));
    refused->send(PortInUseText, BoundedStream::Kind::Reply);
    refused->disconnectFromHost();
}

void Rfc2217Server::onClientGone()
{
    if (!client_)
        return;
    client_->disconnect(this);
    client_->socket().disconnect(this);
    // Its own signal may be what brought us here.
    client_.release()->deleteLater();
    emit clientDisconnected();
}

void Rfc2217Server::hangUp(const QString& why)
{
    if (!client_)
        return;
    emit peerDropped(clientPeer_, why);
    dropClient();
}

void Rfc2217Server::setIdleTimeout(std::chrono::milliseconds timeout)
{
    idleTimeout_ = std::max(timeout, std::chrono::milliseconds{0});
    if (client_)
        client_->setIdle(idleTimeout_);
}

void Rfc2217Server::dropClient()
{
    if (client_) {
        client_->socket().disconnect(this);
        client_->abort();
    }
    onClientGone();
}

void Rfc2217Server::onClientData()
{
    Decoder::Handler handler;
    handler.data = [this](const QByteArray& data) {
        if (client_ && !client_->overrun())
            emit received(data, host_ == module_);
    };
    handler.negotiation = [this](std::uint8_t verb, std::uint8_t option) {
        if (option == OptComPort && (verb == WILL || verb == WONT))
            comPortRefused_ = verb == WONT;
        send(options_.answer(verb, option), BoundedStream::Kind::Reply);
    };
    handler.subnegotiation = [this](std::uint8_t option, const QByteArray& payload) {
        // A client that refused the option has not agreed to what its
        // commands mean. One that has not answered our DO yet is taken at
        // its word: pyserial, when our DO overtakes its own WILL, counts
        // the option as agreed and never sends the WILL.
        const bool agreed = options_.remoteOn(OptComPort) || !comPortRefused_;
        if (client_ && !client_->overrun() && option == OptComPort && agreed && !payload.isEmpty())
            onCommand(static_cast<std::uint8_t>(payload[0]), payload.mid(1));
    };
    while (client_ && !client_->overrun()) {
        const QByteArray bytes = client_->read();
        if (bytes.isEmpty())
            return;
        // A negotiation storm answered one write at a time costs a system
        // call for every three bytes: what one read calls for goes out
        // together at its end, and an overrun hangs up only then.
        const BoundedStream::Batch batch(*client_);
        decoder_.feed(bytes, handler);
    }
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
    send(ComPortCommand(static_cast<std::uint8_t>(command + ServerOffset), value), BoundedStream::Kind::Reply);
}

void Rfc2217Server::send(const QByteArray& wire, BoundedStream::Kind kind)
{
    if (client_)
        client_->send(wire, kind);
}

void Rfc2217Server::notifyLineState(std::uint8_t bits)
{
    // Goes with the garbled data it tells of, and is lost with it.
    const auto shown = static_cast<std::uint8_t>(bits & lineStateMask_);
    if (shown != 0)
        send(ComPortCommand(static_cast<std::uint8_t>(NotifyLineState + ServerOffset),
                            QByteArray(1, static_cast<char>(shown))),
             BoundedStream::Kind::Data);
}

void Rfc2217Server::write(const QByteArray& bytes)
{
    if (!client_ || bytes.isEmpty())
        return;
    if (host_ == module_) {
        send(EscapeData(bytes), BoundedStream::Kind::Data);
        return;
    }
    QByteArray noise = bytes;
    for (char& c : noise)
        c = static_cast<char>(GarbledByte(static_cast<std::uint8_t>(c)));
    notifyLineState(LineFramingError);
    send(EscapeData(noise), BoundedStream::Kind::Data);
}

} // namespace radioset
