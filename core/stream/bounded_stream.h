// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <memory>

namespace radioset {

// A network connection as the Telnet code on either end sees it. Whoever
// is at the other end, nothing it does makes this end hold more than its
// bounds or wait for it past its deadlines. Plain TCP and TLS both pass
// through here, and the Telnet code reaches its peer in no other way, so a
// new way of carrying the bytes cannot get around a bound.
class BoundedStream final : public QObject {
    Q_OBJECT
public:
    struct Bounds {
        // What the socket holds from the peer between two reads of ours,
        // and so what one read hands up at most (TLS may add one record).
        qint64 readChunk = qint64{64} * 1024;
        // What waits for the peer, the replies to its negotiations and
        // commands included, and for TLS the encrypted bytes as well. A
        // reply beyond it overruns the stream: the peer asks and never
        // reads.
        qint64 maxQueued = qint64{64} * 1024;
        // Data beyond this much waiting is dropped instead, as on a line
        // nobody listens to; at maxQueued or above it overruns like a reply.
        qint64 maxQueuedData = qint64{64} * 1024;
        // The longest Telnet subnegotiation taken from the peer; the rest
        // of a longer one is cut.
        qsizetype maxSubnegotiation = 256;
        // How long the peer may send nothing before the stream is idle;
        // zero never.
        std::chrono::milliseconds idle{0};
    };

    // Data may be dropped when its peer does not read; a reply never is.
    enum class Kind { Data, Reply };
    enum class Expiry { Deadline, Idle };

    enum class Security { Plain, Tls };

    // A stream not yet connected; connectToHost() makes it a client's.
    BoundedStream(Security security, Bounds bounds, QObject* parent = nullptr);
    ~BoundedStream() override;

    const Bounds& bounds() const { return bounds_; }
    // The socket's state, errors and signals. Only const: bytes go through
    // read() and send(), and what changes the connection through the
    // members below, so nothing above this layer can reach the peer around
    // a bound.
    const QTcpSocket& socket() const { return *socket_; }
    // The socket as TLS, or nothing for plain TCP.
    const QSslSocket* tls() const { return tls_; }

    void connectToHost(const QString& host, quint16 port);
    void setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value);
    // Keep-alive probes that find a vanished peer within about two minutes,
    // where the system lets them be tuned.
    void enableKeepAlive();
    // Takes in what has arrived without waiting for the event loop.
    void takeArrived();
    // Hands what waits to the system, without waiting for it to leave.
    void flush();
    void disconnectFromHost();
    // The client's side of a TLS handshake, checking the certificate
    // against verifyName (the name in the address, not what it resolved to).
    void startClientEncryption(const QSslConfiguration& configuration, const QString& verifyName);
    void ignoreSslErrors();

    // What the peer sent, at most about readChunk; restarts the idle time.
    QByteArray read();
    bool atEnd() const;

    // Queues bytes for the peer. False when they were not queued: data
    // past its bound (dropped), or an overrun, which is signalled once.
    bool send(const QByteArray& bytes, Kind kind);
    // Everything waiting for the peer, in every buffer of ours.
    qint64 queued() const;
    bool overrun() const { return overrun_; }

    // While a batch is held, what is sent goes out in one write when it is
    // released, and an overrun is signalled only then: a peer that floods
    // negotiations gets one write per read, not one per negotiation, and
    // the code that takes the read apart is never interrupted by its own
    // answers.
    class Batch {
    public:
        explicit Batch(BoundedStream& stream);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        BoundedStream& stream_;
    };

    // A deadline for whatever the owner waits for (an open, a handshake);
    // it passes with expired(Deadline) unless stopped or started again.
    void startDeadline(std::chrono::milliseconds within);
    void stopDeadline();
    // From the next byte on; zero never.
    void setIdle(std::chrono::milliseconds idle);

    // Drops the connection at once, with everything that waits.
    void abort();

signals:
    void overran(qint64 queued);
    void expired(BoundedStream::Expiry what);

private:
    // The listener adopts accepted sockets and makes their handshakes.
    friend class StreamListener;
    BoundedStream(std::unique_ptr<QTcpSocket> socket, Bounds bounds, QObject* parent = nullptr);

    void release();
    void restartIdle();

    std::unique_ptr<QTcpSocket> socket_;
    QSslSocket* tls_ = nullptr;
    Bounds bounds_;
    QTimer deadline_;
    QTimer idle_;
    int batching_ = 0;
    QByteArray batch_;
    bool overrun_ = false;
    bool overrunSignalled_ = false;
};

} // namespace radioset
