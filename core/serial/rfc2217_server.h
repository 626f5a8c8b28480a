// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/serial/device_end.h"
#include "core/serial/rfc2217_protocol.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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
class Rfc2217Server final : public DeviceEnd {
    Q_OBJECT
public:
    // Long enough for a person between two steps in the program (reading a
    // value, editing a plan), short enough that a client that is gone
    // without a word, or that connected and never spoke, frees the port
    // within minutes.
    static constexpr std::chrono::seconds DefaultIdleTimeout{300};

    // What a client has for its TLS handshake before it is hung up on.
    static constexpr int HandshakeTimeoutMs = 10000;

    explicit Rfc2217Server(QObject* parent = nullptr);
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
    // The server hung up on its client (peer is its address:port), and why.
    void clientDropped(const QString& peer, const QString& why);
    // A client's TLS handshake failed (peer is its address:port), and why.
    void handshakeFailed(const QString& peer, const QString& why);

private:
    void connectServer();
    void onNewConnection();
    void onClientData();
    void onClientGone();
    void onCommand(std::uint8_t command, const QByteArray& value);
    void answer(std::uint8_t command, const QByteArray& value);
    // Module data beyond the client's share of output is lost, as on a
    // cable; an answer to the client's own request never is: a client that
    // leaves that many unread is hung up on.
    enum class Kind { Data, Answer };
    void send(const QByteArray& wire, Kind kind);
    void hangUp(const QString& why);
    void changeHostSettings(const LineSettings& next);

    std::unique_ptr<QTcpServer> server_;
    bool secure_ = false;
    QPointer<QTcpSocket> client_;
    rfc2217::Decoder decoder_;
    rfc2217::Options options_;
    LineSettings module_;
    LineSettings host_;
    std::uint8_t lineStateMask_ = 0;
    bool comPortRefused_ = false; // the client's last word on it was WONT
    std::chrono::milliseconds idleTimeout_ = DefaultIdleTimeout;
    QTimer idleTimer_;
    // While one read is taken apart, everything it calls for goes out
    // together at its end, in order.
    bool batching_ = false;
    QByteArray batch_;
    QString hangUpReason_; // set during a read: hang up once it is taken apart
};

} // namespace radioset
