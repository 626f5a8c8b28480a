// SPDX-License-Identifier: Apache-2.0
#include "core/local/qt_transport.h"

#include "core/base/exceptions.h"
#include "core/local/port_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace radioset {

namespace {

QSerialPort::Parity QtParity(TParity parity)
{
    switch (parity) {
    case ptNoParity: return QSerialPort::NoParity;
    case ptOddParity: return QSerialPort::OddParity;
    case ptEvenParity: return QSerialPort::EvenParity;
    case ptMarkParity: return QSerialPort::MarkParity;
    case ptSpaceParity: return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

// Whole phrases, so that a translation need not build them from words.
QString ParityPhrase(TParity parity)
{
    switch (parity) {
    case ptNoParity: return QCoreApplication::translate("SerialPort", "no parity");
    case ptOddParity: return QCoreApplication::translate("SerialPort", "odd parity");
    case ptEvenParity: return QCoreApplication::translate("SerialPort", "even parity");
    case ptMarkParity: return QCoreApplication::translate("SerialPort", "mark parity");
    case ptSpaceParity: return QCoreApplication::translate("SerialPort", "space parity");
    }
    return QCoreApplication::translate("SerialPort", "unknown parity");
}

// A holder this process cannot see (another user's) may still be named by
// the lock file it took, and a lock left by a process that has ended, which
// this user may not remove, refuses as firmly as a live one.
QString InUseCause(const QString& device, bool locked)
{
    const QString holders = ProgramsHolding(device);
    if (!holders.isEmpty() || !locked)
        return PortInUseCause(holders);
    LockFacts lock = ReadLockFacts(device);
    if (lock.pid == QCoreApplication::applicationPid())
        lock = {}; // this program holds it already, through another port
    const QString cause = LockCause(lock);
    return cause.isEmpty() ? PortInUseCause() : cause;
}

} // namespace

QtSerialTransport::QtSerialTransport(QString devicePath, QObject* parent)
    : SerialTransport(parent), devicePath_(std::move(devicePath))
{
    connect(&port_, &QSerialPort::readyRead, this, &SerialTransport::readyRead);
    connect(&port_, &QSerialPort::bytesWritten, this, &QtSerialTransport::onBytesWritten);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialTransport::onError);
}

QtSerialTransport::~QtSerialTransport()
{
    close();
}

void QtSerialTransport::open(const LineSettings& settings)
{
    if (port_.isOpen())
        return;
    const QFileInfo device(devicePath_);
    const QString resolved = device.canonicalFilePath();
    if (resolved.isEmpty())
        throw OpenFailure(
            QCoreApplication::translate("SerialPort", "the port does not exist (is the adapter plugged in?)"));

    // Opened at QSerialPort's defaults (9600 8N1, which any port takes), then
    // configured step by step, so that a refused setting is told apart from
    // a port that cannot be opened at all.
    port_.setPortName(resolved);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_.error();
        const QString qtText = port_.errorString();
        QString cause;
        if (error == QSerialPort::PermissionError) {
            // Qt reports a lock held by another program and a refused open()
            // alike; access() tells the two apart.
            const bool locked = qtText.contains(QStringLiteral("lock"), Qt::CaseInsensitive);
            if (!locked && ::access(QFile::encodeName(resolved).constData(), R_OK | W_OK) != 0 && errno == EACCES)
                cause = PermissionCause(ReadDeviceAccess(resolved));
            else
                cause = InUseCause(resolved, locked);
        } else if (error == QSerialPort::DeviceNotFoundError) {
            cause = QCoreApplication::translate("SerialPort", "the port does not exist (is the adapter plugged in?)");
        } else {
            cause = qtText;
        }
        throw OpenFailure(cause);
    }

    try {
        applySettings(settings);
    } catch (...) {
        port_.close();
        throw;
    }

    countersAvailable_ = readDriverCounters(countersAtOpen_);
    lastCount_ = 0;
}

bool QtSerialTransport::isPseudoTerminal()
{
    return IsPseudoTerminal(static_cast<qintptr>(port_.handle())) ||
           port_.portName().startsWith(QStringLiteral("/dev/pts/"));
}

void QtSerialTransport::applySettings(const LineSettings& s)
{
    // QSerialPort accepts DataBits(9) and quietly keeps 8; Linux has CS5..CS8
    // only, so anything else is refused here instead of being cast through.
    CheckLineSettings(s);

    auto refused = [this](const QString& what) {
        return SettingsFailure(
            QCoreApplication::translate("SerialPort", "%1 refused (%2)").arg(what, port_.errorString()));
    };
    // A pseudo-terminal carries bytes, not characters on a wire: it has no
    // parity and no character size, and Linux refuses even parity and 7 data
    // bits on one. Those two are accepted as asked (the device keeps them)
    // while the pty stays 8 bits without parity; the rest is applied.
    const bool carriesFraming = !isPseudoTerminal();
    if (!port_.setBaudRate(s.baud))
        throw refused(QCoreApplication::translate("SerialPort", "%1 baud").arg(s.baud));
    if (carriesFraming && !port_.setDataBits(static_cast<QSerialPort::DataBits>(s.dataBits)))
        throw refused(QCoreApplication::translate("SerialPort", "%1 data bits").arg(s.dataBits));
    if (carriesFraming && !port_.setParity(QtParity(s.parity)))
        throw refused(ParityPhrase(s.parity));
    const QSerialPort::StopBits stop = s.stopBits == sbTwoStopBit       ? QSerialPort::TwoStop
                                       : s.stopBits == sbOne_5_StopBits ? QSerialPort::OneAndHalfStop
                                                                        : QSerialPort::OneStop;
    if (!port_.setStopBits(stop))
        throw refused(QCoreApplication::translate("SerialPort", "stop bits"));
    if (!port_.setFlowControl(QSerialPort::NoFlowControl))
        throw refused(QCoreApplication::translate("SerialPort", "flow control"));
    // Modem lines do not exist on a pty; a port without them still works.
    port_.setDataTerminalReady(true);
    port_.setRequestToSend(true);
    // What the driver kept from before this open was sent to nobody.
    port_.clear(QSerialPort::Input);
    port_.clearError();
}

void QtSerialTransport::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialTransport::isOpen() const
{
    return port_.isOpen();
}

void QtSerialTransport::write(const QByteArray& bytes)
{
    if (port_.isOpen()) {
        port_.write(bytes); // QSerialPort buffers without limit
        // Hand the bytes to the driver now: left to the write notifier they
        // wait behind whatever the event loop does first, a repaint of the
        // window included, and every request of a 16-channel read pays that.
        port_.flush();
    }
}

QByteArray QtSerialTransport::readAll()
{
    return port_.readAll();
}

bool QtSerialTransport::readDriverCounters(std::uint64_t& total)
{
    return ReadLineErrorCounters(static_cast<qintptr>(port_.handle()), total);
}

std::uint64_t QtSerialTransport::lineErrorCount()
{
    if (!countersAvailable_ || !port_.isOpen())
        return lastCount_;
    std::uint64_t total = 0;
    if (readDriverCounters(total) && total >= countersAtOpen_)
        lastCount_ = total - countersAtOpen_;
    return lastCount_;
}

void QtSerialTransport::onBytesWritten()
{
    if (port_.bytesToWrite() == 0)
        emit allWritten();
}

void QtSerialTransport::onError(QSerialPort::SerialPortError error)
{
    // A vanished device makes Qt 6.4 repeat ReadError from its read notifier
    // as fast as it can; only closing the port stops that.
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (port_.isOpen()) {
            port_.close();
            emit lost();
        }
        break;
    default:
        break;
    }
}

} // namespace radioset
