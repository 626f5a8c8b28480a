// SPDX-License-Identifier: Apache-2.0
#include "core/stream/bounded_stream.h"

#include <algorithm>
#include <limits>

namespace radioset {

namespace {

int TimerMs(std::chrono::milliseconds ms)
{
    // QTimer counts in int milliseconds: 24 days, as good as never here.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms.count(), 0, std::numeric_limits<int>::max()));
}

} // namespace

// tls_ is null when the socket is plain TCP, and the TLS members assert on it; the socket is owned
// here, so the stream's lifetime bounds the socket's.
BoundedStream::BoundedStream(std::unique_ptr<QTcpSocket> socket, Bounds bounds, QObject* parent)
    : QObject(parent), socket_(std::move(socket)), tls_(qobject_cast<QSslSocket*>(socket_.get())), bounds_(bounds)
{
    // Qt stops reading from the kernel once this much waits for us, so a
    // peer that floods is held back by TCP rather than by our memory.
    socket_->setReadBufferSize(bounds_.readChunk);
    // Both timers fire once per start; restartIdle() and startDeadline() arm them again.
    deadline_.setSingleShot(true);
    idle_.setSingleShot(true);
    // Both timers share one signal, and the Expiry value tells the receiver which one fired.
    connect(&deadline_, &QTimer::timeout, this, [this] { emit expired(Expiry::Deadline); });
    connect(&idle_, &QTimer::timeout, this, [this] { emit expired(Expiry::Idle); });
    // restartIdle() only runs the timer while connected, so a stream built before it connects has
    // no idle timer until read() returns bytes.
    setIdle(bounds_.idle);
}

// The QSslSocket is wrapped as a unique_ptr<QTcpSocket> so both branches of the conditional have
// one type.
BoundedStream::BoundedStream(Security security, Bounds bounds, QObject* parent)
    : BoundedStream(security == Security::Tls ? std::unique_ptr<QTcpSocket>(std::make_unique<QSslSocket>())
                                              : std::make_unique<QTcpSocket>(),
                    bounds, parent)
{
}

BoundedStream::~BoundedStream()
{
    // Cutting every connection from the socket first keeps the signals that abort() raises from
    // reaching receivers while the stream is torn down.
    socket_->disconnect();
    socket_->abort();
}

void BoundedStream::connectToHost(const QString& host, quint16 port)
{
    socket_->connectToHost(host, port);
}

void BoundedStream::setSocketOption(QAbstractSocket::SocketOption option, const QVariant& value)
{
    socket_->setSocketOption(option, value);
}

void BoundedStream::takeArrived()
{
    // A zero timeout polls once without blocking, and readyRead is emitted if bytes were taken in.
    socket_->waitForReadyRead(0);
}

void BoundedStream::flush()
{
    socket_->flush();
}

void BoundedStream::disconnectFromHost()
{
    socket_->disconnectFromHost();
}

void BoundedStream::startClientEncryption(const QSslConfiguration& configuration, const QString& verifyName)
{
    Q_ASSERT(tls_);
    tls_->setSslConfiguration(configuration);
    tls_->setPeerVerifyName(verifyName);
    tls_->startClientEncryption();
}

void BoundedStream::ignoreSslErrors()
{
    Q_ASSERT(tls_);
    tls_->ignoreSslErrors();
}

QByteArray BoundedStream::read()
{
    QByteArray bytes = socket_->read(bounds_.readChunk);
    // Only bytes actually received count as activity; an empty read leaves the idle timer running.
    if (!bytes.isEmpty())
        restartIdle();
    return bytes;
}

bool BoundedStream::atEnd() const
{
    // This only says whether bytes are buffered, not whether the peer has closed.
    return socket_->bytesAvailable() == 0;
}

qint64 BoundedStream::queued() const
{
    // Example: 10 KiB in the socket's buffer, 2 KiB encrypted and unsent, and 1 KiB batched gives
    // 13 KiB.
    return socket_->bytesToWrite() + (tls_ ? tls_->encryptedBytesToWrite() : 0) + batch_.size();
}

bool BoundedStream::send(const QByteArray& bytes, Kind kind)
{
    // Once overrun, every send fails until abort() clears the flag.
    if (overrun_)
        return false;
    // Nothing is queued here, yet the call reports success: an empty or unconnected send is
    // neither a drop nor an overrun.
    if (bytes.isEmpty() || socket_->state() != QAbstractSocket::ConnectedState)
        return true;
    const qint64 after = queued() + bytes.size();
    // With maxQueuedData 32 KiB and maxQueued 64 KiB, 30 KiB waiting plus 4 KiB of data gives 34
    // KiB and is dropped, while a 4 KiB reply is queued; with both at 64 KiB, data overruns like a
    // reply.
    if (kind == Kind::Data && after > bounds_.maxQueuedData && bounds_.maxQueuedData < bounds_.maxQueued)
        return false;
    if (after > bounds_.maxQueued) {
        overrun_ = true;
        // Inside a batch the signal waits for release(), which sees overrun_ and signals once.
        batch_.clear();
        if (batching_ == 0) {
            overrunSignalled_ = true;
            emit overran(after);
        }
        return false;
    }
    if (batching_ > 0) {
        // Batched bytes already count in queued(), so the bound holds across the batch.
        batch_ += bytes;
        return true;
    }
    socket_->write(bytes);
    // To the kernel now, not after the next pass of the event loop.
    socket_->flush();
    return true;
}

BoundedStream::Batch::Batch(BoundedStream& stream) : stream_(stream)
{
    // Batches nest, and only the outermost one's destructor releases.
    ++stream_.batching_;
}

BoundedStream::Batch::~Batch()
{
    if (--stream_.batching_ == 0)
        stream_.release();
}

void BoundedStream::release()
{
    if (overrun_) {
        if (!overrunSignalled_) {
            overrunSignalled_ = true;
            emit overran(queued());
        }
        return;
    }
    if (batch_.isEmpty())
        return;
    // batch_ is emptied before the write, so it is empty whether or not the bytes go out.
    const QByteArray bytes = std::exchange(batch_, QByteArray());
    // A peer that dropped during the batch loses the batched bytes.
    if (socket_->state() != QAbstractSocket::ConnectedState)
        return;
    socket_->write(bytes);
    socket_->flush();
}

void BoundedStream::startDeadline(std::chrono::milliseconds within)
{
    // Starting again replaces the earlier deadline.
    deadline_.start(TimerMs(within));
}

void BoundedStream::stopDeadline()
{
    deadline_.stop();
}

void BoundedStream::setIdle(std::chrono::milliseconds idle)
{
    // A negative idle time is clamped to zero, which means never.
    bounds_.idle = std::max(idle, std::chrono::milliseconds{0});
    restartIdle();
}

void BoundedStream::restartIdle()
{
    if (bounds_.idle.count() > 0 && socket_->state() == QAbstractSocket::ConnectedState)
        idle_.start(TimerMs(bounds_.idle));
    else
        idle_.stop();
}

void BoundedStream::abort()
{
    deadline_.stop();
    idle_.stop();
    batch_.clear();
    // Clearing the overrun lets a later connectToHost() on this stream send again.
    overrun_ = false;
    overrunSignalled_ = false;
    socket_->abort();
}

} // namespace radioset
