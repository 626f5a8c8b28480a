// SPDX-License-Identifier: Apache-2.0
#include "core/rfc2217/rfc2217_transport.h"

#include "core/base/exceptions.h"

#include <QDateTime>
#include <QEventLoop>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace radioset {

using namespace rfc2217;

namespace {

// The client asks to turn on Binary, Suppress-Go-Ahead and the COM port option for itself, and
// wants Binary and Suppress-Go-Ahead from the server; any other option either side raises, Echo
// included, is refused. beginOpen builds a fresh set at each open, so no negotiation state carries
// over from an earlier session.
Options ClientOptions()
{
    return Options({OptBinary, OptSuppressGoAhead, OptComPort}, {OptBinary, OptSuppressGoAhead});
}

// Three significant digits in general format: 5000 gives "5", 300 gives "0.3" and 1250 gives
// "1.25".
QString Seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 3);
}

} // namespace

// A plain port with the default timeouts; every public constructor ends in the private one, which
// wires the socket.
Rfc2217Transport::Rfc2217Transport(QString address, QObject* parent)
    : Rfc2217Transport(std::move(address), Timeouts{}, parent)
{
}

Rfc2217Transport::Rfc2217Transport(QString address, TlsOptions tls, QObject* parent)
    : Rfc2217Transport(std::move(address), std::move(tls), Timeouts{}, parent)
{
}

// Setting tls_ here is what makes beginOpen expect the rfc2217+tls scheme and load credentials at
// each open.
Rfc2217Transport::Rfc2217Transport(QString address, TlsOptions tls, Timeouts timeouts, QObject* parent)
    : Rfc2217Transport(std::move(address), timeouts, BoundedStream::Security::Tls, parent)
{
    tls_ = std::move(tls);
    const QSslSocket* ssl = this->ssl();
    connect(ssl, &QSslSocket::sslErrors, this, &Rfc2217Transport::onSslErrors);
    // Both come from deep within the socket's own reading, where writing
    // and reading it again would come out of order: they are taken up from
    // the event loop.
    connect(ssl, &QSslSocket::encrypted, this, &Rfc2217Transport::onEncrypted, Qt::QueuedConnection);
    // Under TLS 1.3 a session ticket arrives once the server has accepted the client's side, so it
    // ends the Verdict wait early; in any other phase it is ignored.
    connect(
        ssl, &QSslSocket::newSessionTicketReceived, this,
        [this] {
            if (phase_ == Phase::Verdict)
                startNegotiation();
        },
        Qt::QueuedConnection);
    // Connected directly: it only records the reason, which handshakeFailureText reads once the
    // socket is gone.
    connect(ssl, &QSslSocket::alertReceived, this, &Rfc2217Transport::onAlert);
    // Inside TLS the bytes are on their way only once encrypted and sent.
    disconnect(ssl, &QTcpSocket::bytesWritten, this, &Rfc2217Transport::onBytesWritten);
    connect(ssl, &QSslSocket::encryptedBytesWritten, this, &Rfc2217Transport::onBytesWritten);
}

Rfc2217Transport::Rfc2217Transport(QString address, Timeouts timeouts, QObject* parent)
    : Rfc2217Transport(std::move(address), timeouts, BoundedStream::Security::Plain, parent)
{
}

// decoder_ takes its limit from stream_, which works only because stream_ is declared, and so
// built, before decoder_ and options_.
Rfc2217Transport::Rfc2217Transport(QString address, Timeouts timeouts, BoundedStream::Security security,
                                   QObject* parent)
    : SerialTransport(parent), address_(std::move(address)), timeouts_(timeouts),
      stream_(std::make_unique<BoundedStream>(security, StreamBounds())),
      decoder_(stream_->bounds().maxSubnegotiation), options_(ClientOptions())
{
    const QTcpSocket* tcp = &socket();
    // One deadline serves every phase; onDeadline decides by phase_ whether its expiry is a
    // failure or the next step.
    connect(stream_.get(), &BoundedStream::expired, this, &Rfc2217Transport::onDeadline);
    // With the bounds below, the message reads "... (64 KiB waiting)".
    connect(stream_.get(), &BoundedStream::overran, this, [this] {
        fail(tr("%1 stopped reading what it is sent (%2 KiB waiting)")
                 .arg(where())
                 .arg(stream_->bounds().maxQueued / 1024));
    });
    // Restarting here leaves name lookup out of the round trip that sets the Quiet wait in
    // onConnected.
    connect(tcp, &QTcpSocket::hostFound, this, [this] { connectClock_.start(); });
    connect(tcp, &QTcpSocket::connected, this, &Rfc2217Transport::onConnected);
    connect(tcp, &QTcpSocket::readyRead, this, &Rfc2217Transport::onSocketData);
    connect(tcp, &QTcpSocket::bytesWritten, this, &Rfc2217Transport::onBytesWritten);
    connect(tcp, &QTcpSocket::disconnected, this, &Rfc2217Transport::onSocketGone);
    // While still connected outside the handshake phases, the error is left to the disconnected
    // signal; onSocketGone returns at once once the phase is Closed, so a second report after fail
    // does nothing.
    connect(tcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // A failed handshake leaves the connection up for a moment.
        if (this->socket().state() != QAbstractSocket::ConnectedState || phase_ == Phase::Handshaking ||
            phase_ == Phase::Verdict)
            onSocketGone();
    });
}

// Static, so the member initialiser can call it before the object exists.
BoundedStream::Bounds Rfc2217Transport::StreamBounds()
{
    BoundedStream::Bounds bounds;
    bounds.readChunk = ReadBufferSize;
    bounds.maxQueued = MaxUnsent;
    bounds.maxQueuedData = MaxUnsent; // a request is never dropped
    return bounds;
}

const QTcpSocket& Rfc2217Transport::socket() const
{
    return stream_->socket();
}

const QSslSocket* Rfc2217Transport::ssl() const
{
    return stream_->tls();
}

Rfc2217Transport::~Rfc2217Transport()
{
    close();
}

bool Rfc2217Transport::ParseAddress(const QString& address, QString& host, quint16& port, QLatin1StringView scheme)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != scheme || url.host().isEmpty() || url.port() < 1 ||
        !url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return false;
    host = url.host();
    port = static_cast<quint16>(url.port());
    return true;
}

// IPv6 hosts hold colons and are bracketed: host "::1" with port 4001 gives "[::1]:4001".
QString Rfc2217Transport::where() const
{
    return host_.contains(u':') ? QStringLiteral("[%1]:%2").arg(host_).arg(port_)
                                : QStringLiteral("%1:%2").arg(host_).arg(port_);
}

// chopped(2) drops the "\r\n" of the refusal text, and trimmed() drops whitespace around the
// received bytes, so only a reply that begins with the refusal counts.
QString Rfc2217Transport::closedText() const
{
    // A server whose port another client holds says so and hangs up; data
    // that merely contains such words is no refusal.
    if (earlyData_.trimmed().startsWith(QByteArrayView(PortInUseText).chopped(2)))
        return tr("the port is in use by another client of %1").arg(where());
    // A plain RFC 2217 server answers the first negotiations; a TLS server
    // takes them for a broken record and hangs up without a byte.
    if (!heardAnything_ && !ssl())
        return tr("%1 closed the connection without answering a byte, as a TLS server does to plain text: if "
                  "it serves inside TLS, use rfc2217+tls://%1")
            .arg(where());
    return tr("%1 closed the connection").arg(where());
}

// A blocking wrapper over beginOpen: a local event loop runs until opened or openFailed. When
// beginOpen already ended in Open or Closed, the loop is skipped. An open that failed without a
// recorded failure throws a default OpenFailure.
void Rfc2217Transport::open(const LineSettings& settings)
{
    if (phase_ == Phase::Open)
        return;
    beginOpen(settings);
    QEventLoop loop;
    connect(this, &SerialTransport::opened, &loop, &QEventLoop::quit);
    connect(this, &SerialTransport::openFailed, &loop, &QEventLoop::quit);
    if (phase_ != Phase::Open && phase_ != Phase::Closed)
        loop.exec();
    if (phase_ != Phase::Open)
        throw failure_.value_or(OpenFailure());
}

// Every per-session field is reset before the connection starts, because the address, settings or
// credentials can throw first and must leave the object closed and unchanged.
void Rfc2217Transport::beginOpen(const LineSettings& settings)
{
    if (phase_ != Phase::Closed)
        return;
    const QLatin1StringView scheme = tls_ ? TlsScheme : PlainScheme;
    if (!ParseAddress(address_, host_, port_, scheme))
        throw OpenFailure(tr("\"%1\" is not a network port address (%2://host:port)").arg(address_.trimmed(), scheme));
    CheckLineSettings(settings);
    if (tls_) {
        // Read again at each open: a renewed certificate is taken up
        // without restarting the program.
        try {
            credentials_ = LoadTlsCredentials(*tls_);
        } catch (const Exception& e) {
            throw OpenFailure(e.message());
        }
    }
    sslErrors_.clear();
    alert_.clear();
    handshakeMs_ = 0;

    decoder_.reset();
    options_ = ClientOptions();
    rx_.clear();
    earlyData_.clear();
    earlyDataCount_ = 0;
    heardAnything_ = false;
    lineErrors_ = 0;
    asked_ = settings;
    reported_ = settings;
    answers_ = 0;
    failure_.reset();
    lossCause_.clear();

    // Aborting while phase_ is still Closed means any disconnected signal it raises is ignored by
    // onSocketGone.
    stream_->abort();
    // The phase and deadline are set before connecting, so signals raised from within
    // connectToHost are taken as this open's.
    phase_ = Phase::Connecting;
    stream_->startDeadline(std::chrono::milliseconds(timeouts_.connectMs));
    connectClock_.start();
    stream_->connectToHost(host_, port_);
}

void Rfc2217Transport::onConnected()
{
    if (phase_ != Phase::Connecting)
        return;
    // Every request is a few bytes that the module waits for.
    stream_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A server that vanished without a word (a mast losing power) is
    // noticed even while nothing is sent.
    stream_->enableKeepAlive();
    // TLS waits in Quiet: a plain server would greet first, and a hello sent to it would reach the
    // module as data.
    if (ssl()) {
        phase_ = Phase::Quiet;
        const qint64 roundTrip = connectClock_.elapsed();
        // Four round trips, kept within the bounds: a 20 ms connection waits 80 ms, a 3 ms one
        // waits 30 ms and a 400 ms one waits 1000 ms.
        stream_->startDeadline(std::chrono::milliseconds(static_cast<int>(
            std::clamp(4 * roundTrip, qint64{timeouts_.quietMinMs}, qint64{timeouts_.quietMaxMs}))));
        // Bytes that came with the connection may raise no later readyRead; in Quiet any byte
        // fails the port.
        if (socket().bytesAvailable() > 0)
            onSocketData();
        return;
    }
    startNegotiation();
}

// Reached only from onDeadline at the end of Quiet; handshakeClock_ is read back by
// startNegotiation.
void Rfc2217Transport::startHandshake()
{
    phase_ = Phase::Handshaking;
    stream_->startDeadline(std::chrono::milliseconds(timeouts_.handshakeMs));
    handshakeClock_.start();
    stream_->startClientEncryption(credentials_->configuration(), host_);
}

// The errors are kept for handshakeFailureText. Unless they are ignored here, the handshake fails
// and the hang-up goes through onSocketGone.
void Rfc2217Transport::onSslErrors(const QList<QSslError>& errors)
{
    if (phase_ != Phase::Handshaking)
        return;
    sslErrors_ = errors;
    // A pinned certificate is its own identity: who signed it and which
    // name it carries do not matter, but its validity period does.
    if (credentials_->pin && pinProblem().isEmpty())
        stream_->ignoreSslErrors();
}

// Checks run in this order: no certificate, wrong fingerprint, expired, not yet valid; the first
// one found is the message.
QString Rfc2217Transport::pinProblem() const
{
    const QSslCertificate certificate = ssl()->peerCertificate();
    if (certificate.isNull())
        return tr("%1 sent no certificate").arg(where());
    const QByteArray pin = CertificatePin(certificate);
    if (pin != *credentials_->pin)
        return tr("the certificate of %1 does not match the pin: its SHA-256 fingerprint is %2")
            .arg(where(), PinText(pin));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (certificate.expiryDate() < now)
        return tr("the certificate of %1 matches the pin but expired on %2")
            .arg(where(), certificate.expiryDate().toString(Qt::ISODate));
    if (certificate.effectiveDate() > now)
        return tr("the certificate of %1 matches the pin but is not valid before %2")
            .arg(where(), certificate.effectiveDate().toString(Qt::ISODate));
    return {};
}

// Duplicate or late signals are dropped by the phase check; only Handshaking moves on.
void Rfc2217Transport::onEncrypted()
{
    if (phase_ != Phase::Handshaking)
        return;
    // Without errors to ignore, a pinned server still has to show the
    // pinned certificate.
    if (credentials_->pin) {
        if (const QString problem = pinProblem(); !problem.isEmpty()) {
            fail(problem);
            return;
        }
    }
    // Up to TLS 1.2 the server's Finished comes after it has checked our
    // certificate; TLS 1.3 ends the client's part of the handshake first.
    if (ssl()->sessionProtocol() == QSsl::TlsV1_3) {
        phase_ = Phase::Verdict;
        stream_->startDeadline(std::chrono::milliseconds(timeouts_.verdictMs));
        return;
    }
    startNegotiation();
}

// A non-fatal alert, or any alert after the first fatal one, leaves the recorded reason unchanged.
void Rfc2217Transport::onAlert(QSsl::AlertLevel level, QSsl::AlertType type, const QString& description)
{
    // The first fatal alert is the reason; a farewell after it is not.
    if (level != QSsl::AlertLevel::Fatal || !alert_.isEmpty())
        return;
    alertType_ = type;
    switch (type) {
    case QSsl::AlertType::CertificateRequired:
        alert_ = QStringLiteral("certificate required");
        break;
    case QSsl::AlertType::UnknownCa:
        alert_ = QStringLiteral("unknown CA");
        break;
    default:
        alert_ = description;
        break;
    }
}

// Causes are tried from the most specific to the most general, and the first that matches wins:
// pin, certificate dates, host name, other certificate errors, the server's alert, signs of a
// non-TLS peer, an unusable client key, a hang-up during Verdict, then the socket's own error
// text.
QString Rfc2217Transport::handshakeFailureText() const
{
    if (credentials_->pin) {
        // The pin message is used only when a certificate actually arrived, so a peer that sent
        // none falls through to the checks below.
        if (QString problem = pinProblem(); !problem.isEmpty() && !ssl()->peerCertificate().isNull())
            return problem;
    }
    const QSslCertificate certificate = ssl()->peerCertificate();
    for (const QSslError& error : sslErrors_) {
        switch (error.error()) {
        case QSslError::CertificateExpired:
            return tr("the certificate of %1 expired on %2")
                .arg(where(), certificate.expiryDate().toString(Qt::ISODate));
        case QSslError::CertificateNotYetValid:
            return tr("the certificate of %1 is not valid before %2")
                .arg(where(), certificate.effectiveDate().toString(Qt::ISODate));
        default:
            break;
        }
    }
    // The names shown are the common name plus each alternative name not already listed: CN "box"
    // with SANs "box" and "box.lan" gives "box, box.lan".
    for (const QSslError& error : sslErrors_) {
        if (error.error() == QSslError::HostNameMismatch) {
            QStringList names = certificate.subjectInfo(QSslCertificate::CommonName);
            for (const QString& name : certificate.subjectAlternativeNames().values())
                if (!names.contains(name))
                    names << name;
            return tr("the certificate of %1 is for %2, not %3")
                .arg(where(), names.isEmpty() ? tr("no name") : names.join(QStringLiteral(", ")), host_);
        }
    }
    if (!sslErrors_.isEmpty())
        return tr("the certificate of %1 is not trusted: %2 (issued by \"%3\"); give its CA (tls-ca) "
                  "or pin it (tls-pin)")
            .arg(where(), sslErrors_.front().errorString(), certificate.issuerDisplayName());
    if (!alert_.isEmpty()) {
        switch (alertType_) {
        case QSsl::AlertType::CertificateRequired:
            return tr("%1 requires a client certificate (tls-cert and tls-key): it said \"%2\"").arg(where(), alert_);
        case QSsl::AlertType::BadCertificate:
        case QSsl::AlertType::UnsupportedCertificate:
        case QSsl::AlertType::CertificateRevoked:
        case QSsl::AlertType::CertificateExpired:
        case QSsl::AlertType::CertificateUnknown:
        case QSsl::AlertType::UnknownCa:
        case QSsl::AlertType::AccessDenied:
        case QSsl::AlertType::HandshakeFailure:
            return credentials_->chain.isEmpty()
                       ? tr("%1 refused the TLS connection without a client certificate (tls-cert and "
                            "tls-key): it said \"%2\"")
                             .arg(where(), alert_)
                       : tr("%1 refused the client certificate: it said \"%2\"").arg(where(), alert_);
        default: return tr("%1 ended the TLS handshake: it said \"%2\"").arg(where(), alert_);
        }
    }
    const QString detail = socket().errorString();
    // The socket's error text is searched case-insensitively for each phrase; any one found yields
    // the does-not-speak-TLS message.
    for (const char* sign : {"wrong version number", "packet length too long", "unknown protocol", "record layer"})
        if (detail.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return tr("%1 does not speak TLS (%2)").arg(where(), detail);
    if (socket().error() == QAbstractSocket::SslInvalidUserDataError)
        return tr("the client certificate and key cannot be used together (tls-cert, tls-key): %1").arg(detail);
    // Some servers (Qt's among them) hang up on a certificate they refuse
    // without saying why.
    if (phase_ == Phase::Verdict)
        return credentials_->chain.isEmpty()
                   ? tr("%1 closed the connection after the TLS handshake; it may require a client "
                        "certificate (tls-cert and tls-key)")
                         .arg(where())
                   : tr("%1 closed the connection after the TLS handshake; it may have refused the "
                        "client certificate")
                         .arg(where());
    return tr("TLS handshake with %1 failed: %2").arg(where(), detail);
}

// For TLS, handshakeMs_ is measured from startHandshake. Bytes already buffered, such as a
// server's own first negotiation, are consumed only when our requests could be queued, and advance
// runs because those answers may already have turned the COM port option on.
void Rfc2217Transport::startNegotiation()
{
    if (ssl())
        handshakeMs_ = handshakeClock_.elapsed();
    phase_ = Phase::Negotiating;
    stream_->startDeadline(std::chrono::milliseconds(timeouts_.negotiateMs));
    if (send(options_.start()))
        consume(); // what came with the connection
    advance();
}

// Negotiating moves to Settling once the server accepts the COM port option, and fails once it
// refuses it. Settling moves to Open at the first COM port answer, or when the grace deadline runs
// out.
void Rfc2217Transport::advance()
{
    if (phase_ == Phase::Negotiating) {
        if (options_.localRefused(OptComPort)) {
            fail(tr("%1 does not offer COM port control (RFC 2217)").arg(where()));
            return;
        }
        if (!options_.localOn(OptComPort))
            return;
        phase_ = Phase::Settling;
        sendSettings(asked_, true);
        // sendSettings can overrun the stream, which fails the port and leaves Closed.
        if (phase_ != Phase::Settling)
            return;
        // Not an acknowledgement that must come: a short look for the
        // server's first answer, which also shows a hang-up at once.
        stream_->startDeadline(std::chrono::milliseconds(timeouts_.answerGraceMs));
    }
    if (phase_ == Phase::Settling && answers_ > 0)
        finishOpen();
}

// The four line settings always go out. A whole set-up adds no flow control, DTR and RTS on, a
// line-state mask limited to the error bits and a modem-state mask of 0, so no modem notifications
// are asked for. The purge goes last, after the new settings.
void Rfc2217Transport::sendSettings(const LineSettings& settings, bool wholeSetUp)
{
    QByteArray commands;
    commands += ComPortCommand(SetBaudRate, BaudValue(static_cast<std::uint32_t>(settings.baud)));
    commands += ComPortCommand(SetDataSize, static_cast<std::uint8_t>(settings.dataBits));
    commands += ComPortCommand(SetParity, ParityCode(settings.parity));
    commands += ComPortCommand(SetStopSize, StopSizeCode(settings.stopBits));
    if (wholeSetUp) {
        commands += ComPortCommand(SetControl, ControlNoFlowControl);
        commands += ComPortCommand(SetControl, ControlDtrOn);
        commands += ComPortCommand(SetControl, ControlRtsOn);
        commands += ComPortCommand(SetLineStateMask, LineErrorBits);
        commands += ComPortCommand(SetModemStateMask, std::uint8_t{0});
    }
    // What the server held from before these settings was meant for others.
    commands += ComPortCommand(PurgeData, PurgeBoth);
    send(commands);
}

// Data and line errors from before the open belong to no session and are dropped here.
void Rfc2217Transport::finishOpen()
{
    stream_->stopDeadline();
    rx_.clear();
    earlyData_.clear();
    lineErrors_ = 0;
    phase_ = Phase::Open;
    emit opened();
}

// Expiry means failure only in Connecting, Handshaking and Negotiating; in Quiet, Verdict and
// Settling it is the signal to move on.
void Rfc2217Transport::onDeadline()
{
    switch (phase_) {
    case Phase::Connecting:
        fail(tr("no connection to %1 within %2 s").arg(where(), Seconds(timeouts_.connectMs)));
        break;
    case Phase::Quiet:
        startHandshake();
        break;
    case Phase::Handshaking:
        fail(tr("no TLS handshake with %1 within %2 s (does it speak TLS?)")
                 .arg(where(), Seconds(timeouts_.handshakeMs)));
        break;
    case Phase::Verdict:
        startNegotiation();
        break;
    case Phase::Negotiating: {
        QString text = tr("%1 did not take up COM port control (RFC 2217) within %2 s")
                           .arg(where(), Seconds(timeouts_.negotiateMs));
        if (earlyDataCount_ > 0)
            text += tr("; it sent %1 bytes of data instead").arg(earlyDataCount_);
        fail(text);
        break;
    }
    case Phase::Settling:
        finishOpen();
        break;
    case Phase::Closed:
    case Phase::Open:
        break;
    }
}

// Closed is set before the abort, so the signals the abort raises find the port already closed and
// return. A second call does nothing. A session that was open reports lost with lossCause_; an
// open still in progress reports openFailed and keeps the failure for open() to throw.
void Rfc2217Transport::fail(const QString& detail)
{
    const Phase was = phase_;
    if (was == Phase::Closed)
        return;
    phase_ = Phase::Closed;
    stream_->abort();
    rx_.clear();
    earlyData_.clear();
    if (was == Phase::Open) {
        lossCause_ = detail;
        emit lost();
        return;
    }
    failure_ = OpenFailure(detail);
    emit openFailed(*failure_);
}

// The settings are checked before anything is stored or sent. Only the line settings and a purge
// go out, and false comes back when the port was not open or the send overran.
bool Rfc2217Transport::reconfigure(const LineSettings& settings)
{
    if (phase_ != Phase::Open)
        return false;
    CheckLineSettings(settings);
    asked_ = settings;
    reported_ = settings;
    sendSettings(settings, false);
    rx_.clear();
    return phase_ == Phase::Open;
}

// Pending writes are flushed only when a session was open and still connected. phase_ becomes
// Closed first, so the abort's signals are ignored. Calling it again on a closed, unconnected port
// returns at once.
void Rfc2217Transport::close()
{
    if (phase_ == Phase::Closed && socket().state() == QAbstractSocket::UnconnectedState)
        return;
    const bool wasOpen = phase_ == Phase::Open;
    phase_ = Phase::Closed;
    stream_->stopDeadline();
    if (wasOpen && socket().state() == QAbstractSocket::ConnectedState)
        stream_->flush();
    stream_->abort();
    rx_.clear();
    earlyData_.clear();
}

bool Rfc2217Transport::isOpen() const
{
    return phase_ == Phase::Open;
}

bool Rfc2217Transport::send(const QByteArray& wire)
{
    // An overrun fails the port through the stream's signal.
    return stream_->send(wire, BoundedStream::Kind::Reply);
}

// Doubling keeps data bytes from being read as commands: 01 FF 02 goes out as 01 FF FF 02.
void Rfc2217Transport::write(const QByteArray& bytes)
{
    if (phase_ != Phase::Open || bytes.isEmpty())
        return;
    send(EscapeData(bytes));
}

// swap hands the whole buffer over and leaves rx_ empty for the next read.
QByteArray Rfc2217Transport::readAll()
{
    QByteArray bytes;
    bytes.swap(rx_);
    return bytes;
}

std::uint64_t Rfc2217Transport::lineErrorCount()
{
    return lineErrors_;
}

// open is fixed at the start, so data is routed by the phase consume began in. Before Open, data
// is counted in full but only MaxEarlyData bytes are kept: with 250 kept and a 20-byte chunk, 6
// more are kept and the count rises by 20.
bool Rfc2217Transport::consume()
{
    const qsizetype dataBefore = rx_.size();
    const std::uint64_t errorsBefore = lineErrors_;
    const bool open = phase_ == Phase::Open;
    Decoder::Handler handler;
    handler.data = [this, open](const QByteArray& data) {
        if (open) {
            rx_.append(data);
            return;
        }
        earlyDataCount_ += data.size();
        earlyData_.append(data.first(std::min(data.size(), MaxEarlyData - earlyData_.size())));
    };
    handler.negotiation = [this](std::uint8_t verb, std::uint8_t option) { send(options_.answer(verb, option)); };
    handler.subnegotiation = [this](std::uint8_t option, const QByteArray& payload) {
        onSubnegotiation(option, payload);
    };
    const Phase phase = phase_;
    // Reading stops at an empty read or when the phase changes; each chunk's negotiation answers
    // are batched into one write.
    while (phase_ == phase) {
        const QByteArray bytes = stream_->read();
        if (bytes.isEmpty())
            break;
        heardAnything_ = true;
        {
            // One write of answers for everything this read brought.
            const BoundedStream::Batch batch(*stream_);
            decoder_.feed(bytes, handler);
        }
        if (phase_ != phase)
            return false; // the answers overran the stream, which failed the port
        // More than 1 MiB left untaken fails the port.
        if (rx_.size() > MaxUnread) {
            fail(tr("%1 sent more than %2 KiB that nobody took").arg(where()).arg(MaxUnread / 1024));
            return false;
        }
    }
    return rx_.size() != dataBefore || lineErrors_ != errorsBefore;
}

// Every server COM port command counts as an answer, notifications included, and that count is
// what ends Settling. Commands below 100 come from a client and are ignored.
void Rfc2217Transport::onSubnegotiation(std::uint8_t option, const QByteArray& payload)
{
    if (option != OptComPort || payload.isEmpty())
        return;
    const auto command = static_cast<std::uint8_t>(payload[0]);
    if (command < ServerOffset)
        return; // a client's command; we serve nobody
    ++answers_;
    const QByteArray value = payload.mid(1);
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    switch (command - ServerOffset) {
    case NotifyLineState:
        if ((first & LineErrorBits) != 0)
            ++lineErrors_;
        break;
    case SetBaudRate:
        // The four-byte value becomes the reported baud only when it fits in an int and is not 0,
        // which BaudOfValue also returns for a wrong length.
        if (const std::uint32_t baud = BaudOfValue(value); baud > 0 && baud <= 0x7fffffffu)
            reported_.baud = static_cast<int>(baud);
        break;
    case SetDataSize:
        // Data sizes outside 5 to 8, including 0 (which asks for the current one), leave the
        // reported value as asked.
        if (first >= 5 && first <= 8)
            reported_.dataBits = first;
        break;
    case SetParity:
        if (const auto parity = ParityOfCode(first))
            reported_.parity = *parity;
        break;
    case SetStopSize:
        if (const auto stop = StopBitsOfCode(first))
            reported_.stopBits = *stop;
        break;
    default:
        break;
    }
}

// The handling depends on the phase: before a session exists data is ignored or fails the port,
// during the set-up it drives negotiation, and once open it becomes readable data.
void Rfc2217Transport::onSocketData()
{
    switch (phase_) {
    case Phase::Closed:
    case Phase::Connecting:
    case Phase::Handshaking:
        return;
    case Phase::Quiet:
        // Read nothing of it: the port is failed either way.
        fail(tr("%1 does not speak TLS: it spoke first, as a plain RFC 2217 server does").arg(where()));
        return;
    case Phase::Verdict:
        // The server's first words within TLS: it took our side of the
        // handshake.
        startNegotiation();
        return;
    case Phase::Negotiating:
    case Phase::Settling:
        consume();
        advance();
        return;
    case Phase::Open:
        // readyRead is raised only when new data or a new line error arrived, not for negotiation
        // alone.
        if (consume())
            emit readyRead();
        return;
    }
}

// allWritten fires only while open and once the stream's queue is empty.
void Rfc2217Transport::onBytesWritten()
{
    if (phase_ == Phase::Open && stream_->queued() == 0)
        emit allWritten();
}

// The phase picks the message: lookup and refusal errors while connecting, closedText in Quiet and
// negotiation, handshakeFailureText in the TLS phases, and a plain loss once open.
void Rfc2217Transport::onSocketGone()
{
    switch (phase_) {
    case Phase::Closed:
        return;
    case Phase::Connecting:
        switch (socket().error()) {
        case QAbstractSocket::HostNotFoundError: fail(tr("the host name %1 does not resolve").arg(host_)); return;
        case QAbstractSocket::ConnectionRefusedError:
            fail(tr("%1 refused the connection (is the serial server running?)").arg(where()));
            return;
        default:
            fail(QStringLiteral("%1: %2").arg(where(), socket().errorString()));
            return;
        }
    case Phase::Quiet:
        fail(closedText());
        return;
    case Phase::Handshaking:
    case Phase::Verdict:
        fail(handshakeFailureText());
        return;
    case Phase::Negotiating:
    case Phase::Settling:
        // What it said before it hung up tells a refusal from a failure.
        if (socket().bytesAvailable() > 0)
            consume();
        fail(closedText());
        return;
    case Phase::Open:
        fail({}); // a hang-up is what a lost port means; nothing to add
        return;
    }
}

} // namespace radioset
