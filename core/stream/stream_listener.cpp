// SPDX-License-Identifier: Apache-2.0
#include "core/stream/stream_listener.h"

#include "core/base/descriptors.h"

#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <memory>


namespace radioset {

namespace {

// Every TLS record starts with its content type; a client's first record
// is its hello, a handshake record.
constexpr char HandshakeRecord = 0x16;

QString Seconds(std::chrono::milliseconds ms)
{
    return QString::number(static_cast<double>(ms.count()) / 1000.0, 'g', 3);
}

} // namespace

StreamListener::StreamListener(BoundedStream::Bounds bounds, QObject* parent)
    : StreamListener(bounds, Limits{}, parent)
{
}

StreamListener::StreamListener(BoundedStream::Bounds bounds, Limits limits, QObject* parent)
    : QTcpServer(parent), bounds_(bounds), limits_(limits)
{
    setMaxPendingConnections(MaxPending);
    // Qt pauses accepting when accept() fails for want of descriptors or
    // memory: the connection stays queued and the socket readable, so going
    // on at once would spin. A short pause lets descriptors come free.
    connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) { pause(errorString()); });
}

bool StreamListener::shortOfDescriptors(qintptr next) const
{
    const auto limit = static_cast<qintptr>(DescriptorLimit());
    return next < 0 || (limit > 0 && next + 1 + limits_.spareDescriptors >= limit);
}

void StreamListener::pause(const QString& why)
{
    if (paused_)
        return;
    paused_ = true;
    // No pending connection is allowed: Qt's accepting loop stops before
    // its next accept(), where pausing alone lets it go on to the end.
    setMaxPendingConnections(0);
    pauseAccepting();
    emit dropped({}, QStringLiteral("cannot take a connection: %1; trying again every %2 s")
                         .arg(why, Seconds(limits_.acceptRetry)));
    QTimer::singleShot(limits_.acceptRetry, this, &StreamListener::tryResume);
}

void StreamListener::tryResume()
{
    if (!isListening())
        return;
    if (shortOfDescriptors(LowestFreeDescriptor(socketDescriptor()))) {
        QTimer::singleShot(limits_.acceptRetry, this, &StreamListener::tryResume);
        return;
    }
    paused_ = false;
    setMaxPendingConnections(MaxPending);
    resumeAccepting();
}

StreamListener::~StreamListener()
{
    for (Opening& o : opening_) {
        o.stream->disconnect(this);
        o.stream->socket().disconnect(this);
        delete o.stream;
    }
}

void StreamListener::setTls(const QSslConfiguration& configuration)
{
    tls_ = configuration;
}

QString StreamListener::PeerOf(const QTcpSocket& socket)
{
    const QHostAddress address = socket.peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(socket.peerPort());
}

void StreamListener::incomingConnection(qintptr descriptor)
{
    std::unique_ptr<QTcpSocket> socket =
        tls_ ? std::unique_ptr<QTcpSocket>(std::make_unique<QSslSocket>()) : std::make_unique<QTcpSocket>();
    if (!socket->setSocketDescriptor(descriptor)) {
        CloseDescriptor(descriptor);
        emit dropped({}, QStringLiteral("cannot take a connection: %1").arg(socket->errorString()));
        return;
    }
    // Qt's server keeps the first error its accept() ever met: after one
    // "try again", running out of descriptors reads as "try again" too, and
    // it neither pauses nor says so while the listening socket, readable
    // for the connections that wait, spins the event loop. So accept() is
    // never let run out: it returns the lowest free descriptor, so the one
    // it just returned tells how few are left.
    if (shortOfDescriptors(descriptor + 1))
        pause(QStringLiteral("out of file descriptors (%1 of %2 in use)").arg(descriptor + 1).arg(DescriptorLimit()));
    auto* stream = new BoundedStream(std::move(socket), bounds_);
    if (!tls_) {
        emit streamOpened(stream);
        return;
    }
    if (static_cast<int>(opening_.size()) >= limits_.maxHandshakes) {
        const auto silent = std::find_if(opening_.begin(), opening_.end(), [](const Opening& o) { return !o.heard; });
        drop((silent != opening_.end() ? *silent : opening_.front()).stream,
             QStringLiteral("gave way to a newer connection, with %1 TLS handshakes in flight")
                 .arg(limits_.maxHandshakes));
    }
    stream->setParent(this);
    opening_.push_back(Opening{stream});
    startHandshake(std::prev(opening_.end()));
}

std::list<StreamListener::Opening>::iterator StreamListener::find(const BoundedStream* stream)
{
    return std::find_if(opening_.begin(), opening_.end(), [stream](const Opening& o) { return o.stream == stream; });
}

void StreamListener::startHandshake(std::list<Opening>::iterator it)
{
    BoundedStream* stream = it->stream;
    QSslSocket* ssl = stream->tls_;
    stream->startDeadline(limits_.handshakeDeadline);
    connect(stream, &BoundedStream::expired, this, [this, stream] {
        const auto o = find(stream);
        if (o == opening_.end())
            return;
        drop(stream, o->heard ? QStringLiteral("did not finish its TLS handshake within %1 s")
                                    .arg(Seconds(limits_.handshakeDeadline))
                              : QStringLiteral("sent nothing within %1 s of connecting")
                                    .arg(Seconds(limits_.handshakeDeadline)));
    });
    // Before the handshake starts the socket is plain, and a peek leaves
    // the hello where the handshake will read it.
    connect(ssl, &QSslSocket::readyRead, this, [this, stream, ssl] {
        const auto o = find(stream);
        if (o == opening_.end() || o->heard || ssl->mode() != QSslSocket::UnencryptedMode)
            return;
        char first = 0;
        if (ssl->peek(&first, 1) != 1)
            return;
        if (first != HandshakeRecord) {
            drop(stream, QStringLiteral("sent no TLS handshake (its first byte was 0x%1)")
                             .arg(static_cast<unsigned char>(first), 2, 16, QLatin1Char('0')));
            return;
        }
        o->heard = true;
        ssl->setSslConfiguration(*tls_);
        ssl->startServerEncryption();
    });
    connect(ssl, &QSslSocket::encrypted, this, [this, stream] {
        const auto o = find(stream);
        if (o == opening_.end())
            return;
        opening_.erase(o);
        stream->disconnect(this);
        stream->socket().disconnect(this);
        stream->stopDeadline();
        stream->setParent(nullptr);
        emit streamOpened(stream);
    });
    connect(ssl, &QSslSocket::errorOccurred, this, [this, stream, ssl](QAbstractSocket::SocketError error) {
        const auto o = find(stream);
        if (o == opening_.end())
            return;
        if (error == QAbstractSocket::RemoteHostClosedError)
            drop(stream, o->heard ? QStringLiteral("closed the connection during its TLS handshake")
                                  : QStringLiteral("closed the connection before its TLS handshake"));
        else
            drop(stream, QStringLiteral("TLS handshake failed: %1").arg(ssl->errorString()));
    });
    connect(ssl, &QSslSocket::disconnected, this, [this, stream] {
        if (find(stream) != opening_.end())
            drop(stream, QStringLiteral("closed the connection before its TLS handshake was done"));
    });
}

void StreamListener::drop(BoundedStream* stream, const QString& why)
{
    const auto o = find(stream);
    if (o == opening_.end())
        return;
    opening_.erase(o);
    const QString peer = PeerOf(stream->socket());
    stream->disconnect(this);
    stream->socket().disconnect(this);
    stream->abort();
    stream->deleteLater();
    emit dropped(peer, why);
}

} // namespace radioset
