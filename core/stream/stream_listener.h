// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/stream/bounded_stream.h"

#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <list>
#include <optional>

namespace radioset {

// The accepting side of network ports: takes every connection and hands it
// on as a bounded stream, at once for plain TCP, after its handshake for
// TLS. The handshakes are ours, not a TLS server class's, so that no peer
// can make the listener stop accepting:
// - a peer whose first byte opens no TLS record is dropped at once;
// - handshakes in flight are capped, and each has a deadline; at the cap
//   the oldest one that has sent nothing yet (else the oldest) gives way to
//   the newcomer, so silent peers cannot hold out a client that talks;
// - when the process is (nearly) out of descriptors, accepting pauses and
//   is tried again a little later rather than spinning on a listening
//   socket that stays readable.
class StreamListener final : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        int maxHandshakes = 32;
        // A TLS client sends its hello as soon as it is connected and is
        // done within a few round trips.
        std::chrono::milliseconds handshakeDeadline{5000};
        std::chrono::milliseconds acceptRetry{250};
        // Kept free for the rest of the program (a file to save, the TLS
        // library, a refusal): accepting pauses before they are taken.
        int spareDescriptors = 8;
    };

    explicit StreamListener(BoundedStream::Bounds bounds, QObject* parent = nullptr);
    StreamListener(BoundedStream::Bounds bounds, Limits limits, QObject* parent = nullptr);
    ~StreamListener() override;

    // From the next connection on, streams open inside TLS with this
    // configuration (its certificate, key, and the CA of the clients it
    // takes when it verifies them).
    void setTls(const QSslConfiguration& configuration);
    bool secure() const { return tls_.has_value(); }
    int handshakes() const { return static_cast<int>(opening_.size()); }

    // "address:port" of a connected socket, [v6]:port for IPv6.
    static QString PeerOf(const QTcpSocket& socket);

signals:
    // A stream is open; the receiver owns it from here on (it has no
    // parent).
    void streamOpened(radioset::BoundedStream* stream);
    // A connection was let go before it opened, and why; peer is empty when
    // none could be taken at all.
    void dropped(const QString& peer, const QString& why);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Opening {
        BoundedStream* stream = nullptr;
        bool heard = false; // the peer has sent its first byte
    };

    // Connections are handed on as they come, so none is ever pending for
    // long; the count only serves to stop Qt's accepting loop (see pause).
    static constexpr int MaxPending = 30;

    // Whether the descriptor `next` leaves fewer than the spare free (or
    // none is free: -1).
    bool shortOfDescriptors(qintptr next) const;
    // Stops accepting until descriptors come free, and says why.
    void pause(const QString& why);
    void tryResume();
    void startHandshake(std::list<Opening>::iterator it);
    void drop(BoundedStream* stream, const QString& why);
    std::list<Opening>::iterator find(const BoundedStream* stream);

    BoundedStream::Bounds bounds_;
    Limits limits_;
    std::optional<QSslConfiguration> tls_;
    std::list<Opening> opening_;
    bool paused_ = false;
};

} // namespace radioset
