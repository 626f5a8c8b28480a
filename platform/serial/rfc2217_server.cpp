// SPDX-License-Identifier: Apache-2.0
#include "platform/serial/rfc2217_server.h"

#include "platform/exceptions.h"
#include "platform/serial/virtual_line.h"

#include <limits>

namespace radioset {

using namespace rfc2217;

namespace {

// What the server keeps for a client that does not read; beyond it bytes
// are lost, as on a cable with nobody listening.
constexpr qint64 MaxPendingOutput = qint64{64} * 1024;

Options ServerOptions()
{
    // OptComPort is only in the second list here, while the client's options have it in the first;
    // the two sides are built as counterparts.
    return Options({OptBinary, OptSuppressGoAhead}, {OptBinary, OptSuppressGoAhead, OptComPort});
}

// SET-CONTROL: the answer to a query (a value that asks for the current
// state) is that state; a setting is confirmed as given.
std::uint8_t ControlAnswer(std::uint8_t value)
{
    // Values outside the listed cases are echoed unchanged, so a setting such as 5 is answered
    // with 5, while a query like 7 gets the fixed ControlDtrOn state.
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

Rfc2217Server::Rfc2217Server(QObject* parent) : DeviceEnd(parent), options_(ServerOptions())
{
    // Each new connection goes through onNewConnection, which either takes the client or turns it
    // away.
    connect(&server_, &QTcpServer::newConnection, this, &Rfc2217Server::onNewConnection);
}

Rfc2217Server::~Rfc2217Server()
{
    // The client's signals are detached before abort so onClientGone does not run during
    // destruction; the socket is then deleted at once rather than later.
    server_.close();
    if (client_) {
        client_->disconnect(this);
        client_->abort();
        delete client_.data();
    }
}

void Rfc2217Server::listen(quint16 port, const QHostAddress& address)
{
    // A failed bind throws with the address, port and Qt's error text; a successful one leaves the
    // actual port readable through port().
    if (!server_.listen(address, port))
        throw Exception(
            QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(server_.errorString()));
}

quint16 Rfc2217Server::port() const
{
    return server_.serverPort();
}

QHostAddress Rfc2217Server::address() const
{
    return server_.serverAddress();
}

QString Rfc2217Server::describe() const
{
    const QString host = address().toString();
    return QStringLiteral("rfc2217://%1:%2")
        .arg(address().protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host) : host)
        .arg(port());
}

void Rfc2217Server::setModuleSettings(const LineSettings& settings)
{
    // Compared with host_ on every write and every received chunk: equal settings mean clean
    // bytes, unequal ones mean garbled bytes and a framing error.
    module_ = settings;
}

void Rfc2217Server::onNewConnection()
{
    // Drains every pending connection in one call, not just the first.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // A client that hung up just before this one came (a program that
        // closes and reopens its port) may not have been noticed yet: what it
        // left is read now, and its hang-up lets it go.
        if (client_)
            client_->waitForReadyRead(0);
        // A second client gets PortInUseText and a hang-up while the first still holds the port;
        // it deletes itself once disconnected.
        if (client_) {
            socket->write(PortInUseText);
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // A new session starts from scratch: decoder state, option negotiation and line-state mask
        // are reset, and host settings return to defaults, which signals hostSettingsChanged only
        // if the last client left them different.
        client_ = socket;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        decoder_.reset();
        options_ = ServerOptions();
        lineStateMask_ = 0;
        changeHostSettings(LineSettings{});
        connect(socket, &QTcpSocket::readyRead, this, &Rfc2217Server::onClientData);
        connect(socket, &QTcpSocket::disconnected, this, &Rfc2217Server::onClientGone);
        // The server opens option negotiation itself as soon as the client is taken.
        send(options_.start());
        emit clientConnected();
    }
}

void Rfc2217Server::onClientGone()
{
    // client_ is cleared first, so a second call, such as from dropClient after abort already ran
    // this, returns early and clientDisconnected is emitted once.
    QTcpSocket* socket = client_.data();
    if (!socket)
        return;
    client_ = nullptr;
    socket->disconnect(this);
    // deleteLater, because this may be running inside the socket's own disconnected signal.
    socket->deleteLater();
    emit clientDisconnected();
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
    // Plain data is emitted with a flag saying whether the client's settings match the module's;
    // negotiations are answered at once; only non-empty COM port subnegotiations reach onCommand,
    // split into command byte and value.
    const QByteArray bytes = client_->readAll();
    Decoder::Handler handler;
    handler.data = [this](const QByteArray& data) { emit received(data, host_ == module_); };
    handler.negotiation = [this](std::uint8_t verb, std::uint8_t option) { send(options_.answer(verb, option)); };
    handler.subnegotiation = [this](std::uint8_t option, const QByteArray& payload) {
        if (option == OptComPort && !payload.isEmpty())
            onCommand(static_cast<std::uint8_t>(payload[0]), payload.mid(1));
    };
    decoder_.feed(bytes, handler);
}

void Rfc2217Server::onCommand(std::uint8_t command, const QByteArray& value)
{
    // An empty value reads as 0, which the setting commands treat as a query.
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    // Each setting starts from the current host settings; a value out of range (data size 9, say)
    // leaves them unchanged, and the answer always reports what host_ holds afterwards, so queries
    // and rejected values both get the current setting.
    LineSettings next = host_;
    switch (command) {
    case Signature:
        // The signature is answered only when asked for with an empty value; a client announcing
        // its own gets no reply.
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
        // Stored so notifyLineState passes only the bits the client asked for.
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
    // Only a real change is signalled, so repeated identical settings emit nothing.
    if (next == host_)
        return;
    host_ = next;
    emit hostSettingsChanged(host_);
}

void Rfc2217Server::answer(std::uint8_t command, const QByteArray& value)
{
    // Answers use the server-side code, the client's command plus ServerOffset.
    send(ComPortCommand(static_cast<std::uint8_t>(command + ServerOffset), value));
}

void Rfc2217Server::send(const QByteArray& wire)
{
    // Silently dropped with no client, an unconnected socket, or an empty wire.
    if (wire.isEmpty() || !client_ || client_->state() != QAbstractSocket::ConnectedState)
        return;
    // Once more than 64 KiB waits unsent, whole messages are dropped, answers included, until the
    // client reads.
    if (client_->bytesToWrite() > MaxPendingOutput)
        return;
    client_->write(wire);
    client_->flush();
}

void Rfc2217Server::notifyLineState(std::uint8_t bits)
{
    // With a mask of 0, the state after each new connection, nothing is ever reported.
    const auto shown = static_cast<std::uint8_t>(bits & lineStateMask_);
    if (shown != 0)
        answer(NotifyLineState, QByteArray(1, static_cast<char>(shown)));
}

void Rfc2217Server::write(const QByteArray& bytes)
{
    if (!client_ || bytes.isEmpty())
        return;
    // Matching settings: the module's bytes go out as they are, only escaped for Telnet.
    if (host_ == module_) {
        send(EscapeData(bytes));
        return;
    }
    // Mismatched settings: every byte is garbled, one framing error is reported for the whole
    // write, then the garbled bytes are sent.
    QByteArray noise = bytes;
    for (char& c : noise)
        c = static_cast<char>(VirtualLine::Garble(static_cast<std::uint8_t>(c)));
    notifyLineState(LineFramingError);
    send(EscapeData(noise));
}

} // namespace radioset
