// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "core/stream/bounded_stream.h"
#include "core/rfc2217/rfc2217_protocol.h"
#include "core/stream/tls_options.h"
#include "core/link/transport.h"

#include <QElapsedTimer>
#include <QSslError>
#include <QTimer>

#include <memory>
#include <optional>

namespace radioset {

// A serial port behind a network serial server (ser2net, a device server)
// reached with Telnet and the COM port control option (RFC 2217). The line
// settings travel to the server at open; what the server says about them is
// noted but never waited for, since some servers never confirm settings for
// a device without modem lines. Line errors the server reports count as the
// port's line errors.
//
// Whoever answers at the address talks to this parser, so nothing the peer
// sends can make it hold more than the bounds below, which its bounded
// stream keeps for plain TCP and TLS alike: a peer that breaks one fails
// the port with a message that says what it did. Opening runs on
// socket notifications and timers, never blocking the thread's event loop.
//
// rfc2217+tls:// runs the same inside TLS. The server's identity, and its
// acceptance of ours, are settled before a single Telnet byte is sent, so
// that a failed check never lets anything through to the module; there is
// no way back to plain text.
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
        // TLS: how long a server has to say nothing after the connection,
        // before the handshake starts. A plain Telnet server greets first
        // with its negotiation, a TLS server never does; a hello sent to a
        // plain server would reach the module as data. The greeting comes
        // about one round trip after the connection, so the wait is four
        // times what the connection took, within these bounds.
        int quietMinMs = 30;
        int quietMaxMs = 1000;
        int handshakeMs = 5000;
        // TLS 1.3: a server checks the client's certificate after the
        // client considers the handshake done, and answers with session
        // tickets or a refusal. A server that sends neither is taken as
        // content after this long.
        int verdictMs = 300;
    };

    static constexpr QLatin1StringView PlainScheme{"rfc2217"};
    static constexpr QLatin1StringView TlsScheme{"rfc2217+tls"};

    // What we queue for a server that does not read (answers to its
    // negotiations, requests): far above any honest backlog, since a
    // request is a few bytes and answers come one per negotiation.
    static constexpr qint64 MaxUnsent = qint64{64} * 1024;
    // What Qt holds of the socket between two reads of ours.
    static constexpr qint64 ReadBufferSize = qint64{64} * 1024;
    // Received data nobody has taken yet. The serial component takes it at
    // every notification, so only a stalled reader comes near this.
    static constexpr qsizetype MaxUnread = qsizetype{1024} * 1024;
    // Data that comes before COM port control is agreed is nobody's (the
    // open discards it); this much is kept, enough to recognise a server's
    // refusal, and the rest only counted.
    static constexpr qsizetype MaxEarlyData = 256;

    // address: "rfc2217://host:port".
    explicit Rfc2217Transport(QString address, QObject* parent = nullptr);
    Rfc2217Transport(QString address, Timeouts timeouts, QObject* parent = nullptr);
    // address: "rfc2217+tls://host:port". The settings are read at each
    // open; files that cannot be read fail the open.
    Rfc2217Transport(QString address, TlsOptions tls, QObject* parent = nullptr);
    Rfc2217Transport(QString address, TlsOptions tls, Timeouts timeouts, QObject* parent = nullptr);
    ~Rfc2217Transport() override;

    void open(const LineSettings& settings) override;
    bool opensAtOnce() const override { return false; }
    void beginOpen(const LineSettings& settings) override;
    // Sends the new settings within the connection, and drops what was
    // received at the old ones.
    bool reconfigure(const LineSettings& settings) override;
    void close() override;
    bool isOpen() const override;
    void write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    std::uint64_t lineErrorCount() override;

    // The settings as the server last reported them; fields it has not
    // reported keep what was asked for.
    LineSettings serverSettings() const { return reported_; }

    // How long the last TLS handshake took, from the connection to the
    // server's verdict; zero for a plain port.
    qint64 handshakeMs() const { return handshakeMs_; }

    // Host and port of "scheme://host:port"; false for anything else.
    static bool ParseAddress(const QString& address, QString& host, quint16& port,
                             QLatin1StringView scheme = PlainScheme);

private:
    enum class Phase { Closed, Connecting, Quiet, Handshaking, Verdict, Negotiating, Settling, Open };

    Rfc2217Transport(QString address, Timeouts timeouts, BoundedStream::Security security, QObject* parent);
    static BoundedStream::Bounds StreamBounds();
    const QTcpSocket& socket() const;
    const QSslSocket* ssl() const; // the socket, when it is a TLS port

    void onConnected();
    // The TLS steps, ending in startNegotiation().
    void startHandshake();
    void onSslErrors(const QList<QSslError>& errors);
    void onEncrypted();
    void onAlert(QSsl::AlertLevel level, QSsl::AlertType type, const QString& description);
    // Why the server's certificate is not the one to trust; empty when it is.
    QString pinProblem() const;
    QString handshakeFailureText() const;
    void startNegotiation();
    void onSocketData();
    void onSocketGone();
    void onBytesWritten();
    void onDeadline();
    // Reads what the socket holds and answers the server's negotiation.
    // Returns whether the session's data or line errors changed.
    bool consume();
    void advance();
    void onSubnegotiation(std::uint8_t option, const QByteArray& payload);
    // Queues wire bytes; false (and the port failed) when the server has
    // left more than MaxUnsent unread, the TLS layer's own bytes counted.
    bool send(const QByteArray& wire);
    void sendSettings(const LineSettings& settings, bool wholeSetUp);
    void finishOpen();
    // Ends an open in progress with its failure, or a session with a loss.
    void fail(const QString& detail);
    QString where() const;
    QString closedText() const;

    QString address_;
    QString host_;
    quint16 port_ = 0;
    Timeouts timeouts_;
    std::optional<TlsOptions> tls_;
    // Loaded at each open of a TLS port. Empty otherwise: even an empty key
    // loads the TLS library, which a plain port has no use for.
    std::optional<TlsCredentials> credentials_;
    std::unique_ptr<BoundedStream> stream_;
    // What the TLS layer said went wrong, for the message.
    QList<QSslError> sslErrors_;
    QString alert_;
    QSsl::AlertType alertType_ = QSsl::AlertType::CloseNotify;
    QElapsedTimer connectClock_; // from the name's lookup to the connection
    QElapsedTimer handshakeClock_;
    qint64 handshakeMs_ = 0;
    Phase phase_ = Phase::Closed;
    std::optional<ECommError> failure_;
    rfc2217::Decoder decoder_;
    rfc2217::Options options_;
    QByteArray rx_;
    QByteArray earlyData_;
    qint64 earlyDataCount_ = 0;
    // Whether the server sent a byte since the connection was made.
    bool heardAnything_ = false;
    std::uint64_t lineErrors_ = 0;
    int answers_ = 0; // COM port answers from the server this session
    LineSettings asked_;
    LineSettings reported_;
};

} // namespace radioset
