// SPDX-License-Identifier: Apache-2.0
#include "platform/serial/rfc2217_transport.h"

#include "platform/exceptions.h"

#include <QDeadlineTimer>
#include <QUrl>

namespace radioset {

using namespace rfc2217;

namespace {

Options ClientOptions()
{
    // The counterpart of the server's options: OptComPort sits in the first list here, and open()
    // waits for it through localOn.
    return Options({OptBinary, OptSuppressGoAhead, OptComPort}, {OptBinary, OptSuppressGoAhead});
}

QString Seconds(int ms)
{
    // Three significant digits, so 2500 ms reads "2.5" and 10000 reads "10".
    return QString::number(ms / 1000.0, 'g', 3);
}

} // namespace

Rfc2217Transport::Rfc2217Transport(QString address, QObject* parent)
    : Rfc2217Transport(std::move(address), Timeouts{}, parent)
{
}

Rfc2217Transport::Rfc2217Transport(QString address, Timeouts timeouts, QObject* parent)
    : SerialTransport(parent), address_(std::move(address)), timeouts_(timeouts), options_(ClientOptions())
{
    connect(&socket_, &QTcpSocket::readyRead, this, &Rfc2217Transport::onSocketData);
    connect(&socket_, &QTcpSocket::bytesWritten, this, &Rfc2217Transport::onBytesWritten);
    connect(&socket_, &QTcpSocket::disconnected, this, &Rfc2217Transport::onDisconnected);
    // An error counts as a disconnect only when the socket has left the connected state.
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket_.state() != QAbstractSocket::ConnectedState)
            onDisconnected();
    });
}

Rfc2217Transport::~Rfc2217Transport()
{
    // Closing in the destructor aborts the socket while open_ is already false, so lost is not
    // emitted.
    close();
}

bool Rfc2217Transport::ParseAddress(const QString& address, QString& host, quint16& port)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("rfc2217") || url.host().isEmpty() || url.port() < 1 ||
        !url.userInfo().isEmpty() || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return false;
    host = url.host();
    port = static_cast<quint16>(url.port());
    return true;
}

QString Rfc2217Transport::where() const
{
    // An IPv6 host, which QUrl gives without brackets, is bracketed again for messages.
    return host_.contains(u':') ? QStringLiteral("[%1]:%2").arg(host_).arg(port_)
                                : QStringLiteral("%1:%2").arg(host_).arg(port_);
}

void Rfc2217Transport::failOpen(const QString& detail)
{
    // The socket is aborted before throwing so a failed open leaves no connection behind; as it
    // always throws, the switch cases in open() never fall through.
    socket_.abort();
    throw OpenFailure(detail);
}

void Rfc2217Transport::open(const LineSettings& settings)
{
    // A second open while open is a no-op, even with other settings.
    if (open_)
        return;
    // The address and settings are checked before any network activity, so those errors cost no
    // connection attempt.
    if (!ParseAddress(address_, host_, port_))
        throw OpenFailure(
            QStringLiteral("\"%1\" is not a network port address (rfc2217://host:port)").arg(address_.trimmed()));
    CheckLineSettings(settings);

    // Everything from a previous session is reset; reported_ starts as the requested settings
    // until the server's answers overwrite it.
    decoder_.reset();
    options_ = ClientOptions();
    rx_.clear();
    lineErrors_ = 0;
    reported_ = settings;
    answers_ = 0;

    socket_.abort();
    socket_.connectToHost(host_, port_);
    // Blocks up to connectMs; each socket error becomes its own message.
    if (!socket_.waitForConnected(timeouts_.connectMs)) {
        switch (socket_.error()) {
        case QAbstractSocket::HostNotFoundError:
            failOpen(QStringLiteral("the host name %1 does not resolve").arg(host_));
        case QAbstractSocket::ConnectionRefusedError:
            failOpen(QStringLiteral("%1 refused the connection (is the serial server running?)").arg(where()));
        case QAbstractSocket::SocketTimeoutError:
            failOpen(QStringLiteral("no connection to %1 within %2 s").arg(where(), Seconds(timeouts_.connectMs)));
        default:
            failOpen(QStringLiteral("%1: %2").arg(where(), socket_.errorString()));
        }
    }
    // Every request is a few bytes that the module waits for.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // Tells a server that turned this client away from one that just hung up, by what it sent
    // before closing.
    auto closedText = [this] {
        // A server whose port another client holds says so and hangs up.
        return rx_.contains("in use") ? QStringLiteral("the port is in use by another client of %1").arg(where())
                                      : QStringLiteral("%1 closed the connection").arg(where());
    };
    // Waits (without running the event loop) until done() or the deadline;
    // false when the connection closed meanwhile.
    auto waitUntil = [this](const QDeadlineTimer& deadline, const auto& done) {
        // Returns false as soon as the connection drops; waits at least 1 ms per pass so an
        // expiring deadline still polls.
        while (!done() && !deadline.hasExpired()) {
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return false;
            if (socket_.bytesAvailable() == 0)
                socket_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            consume();
        }
        // A last read after the loop; the result is true if still connected or if done() was met
        // before the hang-up.
        consume();
        return socket_.state() == QAbstractSocket::ConnectedState || done();
    };

    socket_.write(options_.start());
    socket_.flush();
    const QDeadlineTimer negotiation(timeouts_.negotiateMs);
    // Ends as soon as the server either accepts or refuses COM port control.
    const bool connected = waitUntil(negotiation, [this] {
        return options_.localOn(OptComPort) || options_.localRefused(OptComPort);
    });
    // Checked in order: an explicit refusal, then a closed connection, then plain silence until
    // the deadline.
    if (options_.localRefused(OptComPort))
        failOpen(QStringLiteral("%1 does not offer COM port control (RFC 2217)").arg(where()));
    if (!connected || socket_.state() != QAbstractSocket::ConnectedState)
        failOpen(closedText());
    if (!options_.localOn(OptComPort))
        failOpen(QStringLiteral("%1 did not take up COM port control (RFC 2217) within %2 s")
                     .arg(where(), Seconds(timeouts_.negotiateMs)));

    // All setup commands go in one write: the requested line settings, no flow control, DTR and
    // RTS on, line error notifications, no modem state notifications, then a purge.
    QByteArray commands;
    commands += ComPortCommand(SetBaudRate, BaudValue(static_cast<std::uint32_t>(settings.baud)));
    commands += ComPortCommand(SetDataSize, static_cast<std::uint8_t>(settings.dataBits));
    commands += ComPortCommand(SetParity, ParityCode(settings.parity));
    commands += ComPortCommand(SetStopSize, StopSizeCode(settings.stopBits));
    commands += ComPortCommand(SetControl, ControlNoFlowControl);
    commands += ComPortCommand(SetControl, ControlDtrOn);
    commands += ComPortCommand(SetControl, ControlRtsOn);
    commands += ComPortCommand(SetLineStateMask, LineErrorBits);
    commands += ComPortCommand(SetModemStateMask, std::uint8_t{0});
    // What the server held from before this session was sent to nobody.
    commands += ComPortCommand(PurgeData, PurgeBoth);
    socket_.write(commands);
    socket_.flush();

    // Not an acknowledgement that must come: a short look for the server's
    // first answer, which also shows a hang-up at once.
    const QDeadlineTimer grace(timeouts_.answerGraceMs);
    // A hang-up within the grace period fails the open, but a server that stays connected without
    // answering passes, as waitUntil returns true while connected.
    if (!waitUntil(grace, [this] { return answers_ > 0; }) || socket_.state() != QAbstractSocket::ConnectedState)
        failOpen(closedText());

    // Anything received during setup is discarded; open_ is set last, so onSocketData ignored
    // socket data until now.
    rx_.clear();
    lineErrors_ = 0;
    open_ = true;
}

void Rfc2217Transport::close()
{
    // Already closed and unconnected: nothing to do, so repeated calls are harmless.
    if (!open_ && socket_.state() == QAbstractSocket::UnconnectedState)
        return;
    open_ = false;
    // Pending bytes get one push to the kernel before abort discards whatever remains.
    if (socket_.state() == QAbstractSocket::ConnectedState)
        socket_.flush();
    socket_.abort();
    rx_.clear();
}

bool Rfc2217Transport::isOpen() const
{
    return open_;
}

void Rfc2217Transport::write(const QByteArray& bytes)
{
    if (!open_ || bytes.isEmpty())
        return;
    socket_.write(EscapeData(bytes)); // QTcpSocket buffers without limit
    // To the kernel now, not after the next pass of the event loop.
    socket_.flush();
}

QByteArray Rfc2217Transport::readAll()
{
    QByteArray bytes;
    // Swapping hands over everything buffered and leaves rx_ empty for the next data.
    bytes.swap(rx_);
    return bytes;
}

std::uint64_t Rfc2217Transport::lineErrorCount()
{
    // Counts error notifications since the open succeeded, as open() zeroes it at the end.
    return lineErrors_;
}

bool Rfc2217Transport::consume()
{
    const QByteArray bytes = socket_.readAll();
    if (bytes.isEmpty())
        return false;
    // Snapshots taken so the result reports whether this read added data or a line error.
    const qsizetype dataBefore = rx_.size();
    const std::uint64_t errorsBefore = lineErrors_;
    QByteArray answers;
    Decoder::Handler handler;
    handler.data = [this](const QByteArray& data) { rx_.append(data); };
    // Negotiation answers are collected and sent in one write after the whole chunk is decoded.
    handler.negotiation = [this, &answers](std::uint8_t verb, std::uint8_t option) {
        answers += options_.answer(verb, option);
    };
    handler.subnegotiation = [this](std::uint8_t option, const QByteArray& payload) {
        onSubnegotiation(option, payload);
    };
    decoder_.feed(bytes, handler);
    if (!answers.isEmpty() && socket_.state() == QAbstractSocket::ConnectedState) {
        socket_.write(answers);
        socket_.flush();
    }
    // True only when new data or a new line error arrived, so pure protocol traffic does not wake
    // readers.
    return rx_.size() != dataBefore || lineErrors_ != errorsBefore;
}

void Rfc2217Transport::onSubnegotiation(std::uint8_t option, const QByteArray& payload)
{
    if (option != OptComPort || payload.isEmpty())
        return;
    const auto command = static_cast<std::uint8_t>(payload[0]);
    // Only server answers are counted; open() waits on answers_ to see the server respond.
    if (command < ServerOffset)
        return; // a client's command; we serve nobody
    ++answers_;
    const QByteArray value = payload.mid(1);
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    switch (command - ServerOffset) {
    case NotifyLineState:
        // One notification with any error bit counts once, however many bits it carries.
        if ((first & LineErrorBits) != 0)
            ++lineErrors_;
        break;
    case SetBaudRate:
        // Zero and values beyond int's range are ignored, so the int cast cannot overflow.
        if (const std::uint32_t baud = BaudOfValue(value); baud > 0 && baud <= 0x7fffffffu)
            reported_.baud = static_cast<int>(baud);
        break;
    case SetDataSize:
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

void Rfc2217Transport::onSocketData()
{
    // Before open() finishes, the socket is read only by its own waits.
    if (!open_)
        return; // open() reads for itself
    if (consume())
        emit readyRead();
}

void Rfc2217Transport::onBytesWritten()
{
    // allWritten comes only once the socket's buffer is fully drained.
    if (open_ && socket_.bytesToWrite() == 0)
        emit allWritten();
}

void Rfc2217Transport::onDisconnected()
{
    // open_ is cleared first, so a disconnect and an error signal arriving together emit lost only
    // once.
    if (!open_)
        return;
    open_ = false;
    socket_.abort();
    rx_.clear();
    emit lost();
}

} // namespace radioset
