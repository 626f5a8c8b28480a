// SPDX-License-Identifier: Apache-2.0
#include "ends/pty_device_end.h"

#include "core/base/exceptions.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace radioset {

namespace {

// What the module keeps queued for a program that does not read; beyond it
// data is lost, as on a cable with nobody listening.
constexpr qsizetype MaxUnreadByProgram = qsizetype{64} * 1024;

int SpeedValue(speed_t speed)
{
    switch (speed) {
    case B110: return 110;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

// Builds its text from errno as it is at the call, so open() calls it before close(), whose own
// system calls could change errno.
QString ErrnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyDeviceEnd::PtyDeviceEnd(QObject* parent) : DeviceEnd(parent) {}

PtyDeviceEnd::~PtyDeviceEnd()
{
    close();
}

// Any earlier pseudo-terminal is closed first. Each failure closes whatever was already opened,
// then throws, so a failed open leaves the end closed.
void PtyDeviceEnd::open()
{
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        throw Exception(ErrnoText("posix_openpt"));
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        const QString text = ErrnoText("unlockpt");
        close();
        throw Exception(text);
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        const QString text = ErrnoText("ptsname");
        close();
        throw Exception(text);
    }
    slavePath_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        const QString text = ErrnoText("open slave");
        close();
        throw Exception(text);
    }
    // Raw from the start: an echoing slave would send the module's own
    // replies back to it as requests.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(slave_, TCSANOW, &tio);

    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The reader stays on while the end is open. The writer starts disabled; flush() turns it on
    // only while pending_ still holds bytes.
    reader_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(reader_.get(), &QSocketNotifier::activated, this, &PtyDeviceEnd::readAvailable);
    writer_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Write);
    writer_->setEnabled(false);
    connect(writer_.get(), &QSocketNotifier::activated, this, &PtyDeviceEnd::flush);
}

void PtyDeviceEnd::close()
{
    // The notifiers go before the descriptors they watch are closed.
    reader_.reset();
    writer_.reset();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    pending_.clear();
}

void PtyDeviceEnd::write(const QByteArray& bytes)
{
    if (master_ < 0)
        return;
    // With 65,000 bytes pending, room is 65,536 − 65,000 = 536. Only the first 536 bytes of a
    // 1,000-byte write are queued; the rest are dropped.
    const qsizetype room = MaxUnreadByProgram - pending_.size();
    if (room <= 0)
        return;
    pending_.append(bytes.left(room));
    flush();
}

int PtyDeviceEnd::hostBaud() const
{
    termios tio{};
    if (master_ < 0 || ::tcgetattr(master_, &tio) != 0)
        return 0;
    // The rate comes from the master's termios through cfgetospeed. A speed that SpeedValue does
    // not list also reads as 0.
    return SpeedValue(::cfgetospeed(&tio));
}

void PtyDeviceEnd::readAvailable()
{
    char buffer[4096];
    // A listener of either signal may close or delete this end, so every emit below is followed by
    // a check before the loop goes on.
    const QPointer<PtyDeviceEnd> alive(this);
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            // The rate is asked for on every chunk read. hostSettingsChanged fires only when it
            // differs from the last one seen. It carries the module's own settings with the host's
            // baud put in.
            const int baud = hostBaud();
            if (baud != lastHostBaud_) {
                lastHostBaud_ = baud;
                LineSettings host = settings_;
                host.baud = baud;
                emit hostSettingsChanged(host);
                if (!alive || master_ < 0)
                    return;
            }
            // Only the baud is compared; the other fields come from settings_ unchanged.
            emit received(QByteArray(buffer, static_cast<qsizetype>(n)), baud == settings_.baud);
            if (!alive || master_ < 0)
                return; // closed by a listener
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more to read for now; the notifier calls again when data comes.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Hang-up or a broken pty: stop listening rather than spin.
        if (reader_)
            reader_->setEnabled(false);
        return;
    }
}

void PtyDeviceEnd::flush()
{
    // Writes until the queue is empty or the master would block. A partial write removes only what
    // was taken. While bytes remain, the writer notifier calls flush() again once the master can
    // take more.
    while (!pending_.isEmpty() && master_ >= 0) {
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (n > 0) {
            pending_.remove(0, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (writer_)
        writer_->setEnabled(!pending_.isEmpty());
}

} // namespace radioset
