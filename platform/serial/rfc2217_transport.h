// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/serial/rfc2217_protocol.h"
#include "platform/serial/transport.h"

#include <QTcpSocket>

namespace radioset {

// A serial port behind a network serial server (ser2net, a device server)
// reached with Telnet and the COM port control option (RFC 2217). The line
// settings travel to the server at open; what the server says about them is
// noted but never waited for, since some servers never confirm settings for
// a device without modem lines. Line errors the server reports count as the
// port's line errors.
class Rfc2217Transport final : public SerialTransport {
    Q_OBJECT
public:
    struct Timeouts {
        int connectMs = 5000;   // name lookup and TCP connection
        int negotiateMs = 3000; // the server taking up the COM port option
        // After the settings are sent: long enough for a server's first
        // answer (or its "in use" hang-up) to arrive over a network, short
        // enough that a silent server only slows the open down a little.
        int answerGraceMs = 300;
    };

    // address: "rfc2217://host:port".
    explicit Rfc2217Transport(QString address, QObject* parent = nullptr);
    Rfc2217Transport(QString address, Timeouts timeouts, QObject* parent = nullptr);
    ~Rfc2217Transport() override;

    void open(const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    std::uint64_t lineErrorCount() override;

    // The settings as the server last reported them; fields it has not
    // reported keep what was asked for.
    LineSettings serverSettings() const { return reported_; }

    // Host and port of "rfc2217://host:port"; false for anything else.
    static bool ParseAddress(const QString& address, QString& host, quint16& port);

private:
    void onSocketData();
    void onDisconnected();
    void onBytesWritten();
    // Reads what the socket holds and answers the server's negotiation.
    // Returns whether the session's data or line errors changed.
    bool consume();
    void onSubnegotiation(std::uint8_t option, const QByteArray& payload);
    [[noreturn]] void failOpen(const QString& detail);
    QString where() const;

    QString address_;
    QString host_;
    quint16 port_ = 0;
    Timeouts timeouts_;
    QTcpSocket socket_;
    bool open_ = false;
    rfc2217::Decoder decoder_;
    rfc2217::Options options_;
    QByteArray rx_;
    std::uint64_t lineErrors_ = 0;
    int answers_ = 0; // COM port answers from the server this session
    LineSettings reported_;
};

} // namespace radioset
