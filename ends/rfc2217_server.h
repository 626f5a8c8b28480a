// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/stream/bounded_stream.h"
#include "ends/device_end.h"
#include "core/rfc2217/rfc2217_protocol.h"
#include "core/stream/stream_listener.h"

#include <QHostAddress>
#include <QSslConfiguration>

#include <chrono>
#include <cstdint>
#include <memory>

namespace radioset {

// The module's end of a serial line served over the network with Telnet and
// the COM port control option (RFC 2217), as a serial device server offers a
// port: one client at a time, who sets the line settings the module then
// sees. Bytes the module sends while the client's settings differ from its
// own arrive garbled, with a framing error reported, as over a cable.
//
// One client holds the only slot, so a client that misbehaves must not keep
// it or grow the server: one that sends nothing for the idle time-out, or
// leaves too many answers to its own negotiations unread, is hung up on.
// Every connection, plain or inside TLS, reaches the Telnet code here only
// as a bounded stream from the listener.
class Rfc2217Server final : public DeviceEnd {
    Q_OBJECT
public:
    // Long enough for a person between two steps in the program (reading a
    // value, editing a plan), short enough that a client that is gone
    // without a word, or that connected and never spoke, frees the port
    // within minutes.
    static constexpr std::chrono::seconds DefaultIdleTimeout{300};

    // A client that another one's slot turns away has this long to take
    // the refusal and go.
    static constexpr std::chrono::milliseconds RefusalDeadline{2000};
    // Turned away and not gone yet: beyond this many, the next goes at once.
    static constexpr int MaxRefusing = 16;

    explicit Rfc2217Server(QObject* parent = nullptr);
    explicit Rfc2217Server(StreamListener::Limits limits, QObject* parent = nullptr);
    ~Rfc2217Server() override;

    // Serves inside TLS with this configuration (its certificate, key and,
    // when it verifies its peers, the CA of the clients it takes): a client
    // reaches the module only after a handshake that passed. Before listen().
    void setTls(const QSslConfiguration& configuration);

    // Starts listening; port 0 picks a free one (see port()). Throws
    // radioset::Exception when the address cannot be bound.
    void listen(quint16 port, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    QHostAddress address() const;

    void setModuleSettings(const LineSettings& settings) override;
    void write(const QByteArray& bytes) override;
    // rfc2217://address:port, or rfc2217+tls://
    QString describe() const override;

    bool hasClient() const { return client_ != nullptr; }
    // What the client has set; the server's defaults (9600 8N1) until it
    // sets something.
    LineSettings hostSettings() const { return host_; }
    // Reports a line state (NOTIFY-LINESTATE) as far as the client's mask
    // lets it through.
    void notifyLineState(std::uint8_t bits);
    // Hangs up on the client, as a server that goes away.
    void dropClient();
    // How long a client may send nothing before it is hung up on; zero
    // never. Applies from the next byte received or the next client on.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

signals:
    void clientConnected();
    void clientDisconnected();
    // The server let a peer go (peer is its address:port, empty when no
    // connection could be taken), and why: a client it hung up on, a
    // handshake that failed or ran out of time, a client turned away.
    void peerDropped(const QString& peer, const QString& why);

private:
    static BoundedStream::Bounds StreamBounds();
    void onStreamOpened(BoundedStream* stream);
    void refuse(std::unique_ptr<BoundedStream> stream);
    void onClientData();
    void onClientGone();
    void onCommand(std::uint8_t command, const QByteArray& value);
    void answer(std::uint8_t command, const QByteArray& value);
    // Module data beyond the client's share of output is lost, as on a
    // cable; an answer to the client's own request never is: a client that
    // leaves that many unread is hung up on.
    void send(const QByteArray& wire, BoundedStream::Kind kind);
    void hangUp(const QString& why);
    void changeHostSettings(const LineSettings& next);

    StreamListener listener_;
    std::unique_ptr<BoundedStream> client_;
    QString clientPeer_;
    int refusing_ = 0;
    rfc2217::Decoder decoder_;
    rfc2217::Options options_;
    LineSettings module_;
    LineSettings host_;
    std::uint8_t lineStateMask_ = 0;
    bool comPortRefused_ = false; // the client's last word on it was WONT
    std::chrono::milliseconds idleTimeout_ = DefaultIdleTimeout;
};

} // namespace radioset
