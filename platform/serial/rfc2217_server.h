// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/serial/device_end.h"
#include "platform/serial/rfc2217_protocol.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

namespace radioset {

// The module's end of a serial line served over the network with Telnet and
// the COM port control option (RFC 2217), as a serial device server offers a
// port: one client at a time, who sets the line settings the module then
// sees. Bytes the module sends while the client's settings differ from its
// own arrive garbled, with a framing error reported, as over a cable.
class Rfc2217Server final : public DeviceEnd {
    Q_OBJECT
public:
    explicit Rfc2217Server(QObject* parent = nullptr);
    ~Rfc2217Server() override;

    // Starts listening; port 0 picks a free one (see port()). Throws
    // radioset::Exception when the address cannot be bound.
    void listen(quint16 port, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const;
    QHostAddress address() const;

    void setModuleSettings(const LineSettings& settings) override;
    void write(const QByteArray& bytes) override;
    // rfc2217://address:port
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

signals:
    void clientConnected();
    void clientDisconnected();

private:
    void onNewConnection();
    void onClientData();
    void onClientGone();
    void onCommand(std::uint8_t command, const QByteArray& value);
    void answer(std::uint8_t command, const QByteArray& value);
    void send(const QByteArray& wire);
    void changeHostSettings(const LineSettings& next);

    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    rfc2217::Decoder decoder_;
    rfc2217::Options options_;
    LineSettings module_;
    LineSettings host_;
    std::uint8_t lineStateMask_ = 0;
};

} // namespace radioset
