// SPDX-License-Identifier: Apache-2.0
#pragma once

// A server on 127.0.0.1 that behaves as an attacker or a broken device
// server would: it accepts connections and runs a script on each, in a
// thread of its own, until the script returns or the peer is destroyed.
// Scripts write with MSG_DONTWAIT and poll the stop flag, so a client that
// stops reading never wedges the peer's thread.
//
// A peer given a TLS configuration serves rfc2217+tls:// addresses: its
// script decides when the handshake happens (startTls), and what it sends
// and reads after that goes inside TLS, so one script serves both kinds.

#include "core/rfc2217/rfc2217_protocol.h"

#include <QByteArray>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace radioset::test {

class HostilePeer {
public:
    // Returns when it is done with the connection; the peer then closes it.
    using Script = std::function<void(HostilePeer& peer, int fd)>;

    explicit HostilePeer(Script script, std::optional<QSslConfiguration> tls = {})
        : script_(std::move(script)), tls_(std::move(tls))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0)
                    continue;
                ++connections_;
                script_(*this, fd);
                if (ssl_) {
                    ssl_->abort(); // closes fd
                    ssl_.reset();
                } else {
                    ::close(fd);
                }
            }
        });
    }

    ~HostilePeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    QString address() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls_ ? "rfc2217+tls" : "rfc2217").arg(port_);
    }
    bool secure() const { return tls_.has_value(); }

    // Makes the server's TLS handshake on the connection, for a peer that
    // has a configuration; false when it failed. A plain peer goes on as it
    // is. From here on the connection is read and written inside TLS.
    bool startTls(int fd)
    {
        if (!tls_)
            return true;
        ssl_ = std::make_unique<QSslSocket>();
        if (!ssl_->setSocketDescriptor(fd))
            return false;
        // Once its handshake is done the peer reads only what it asks for:
        // this little is buffered, and then the client's bytes wait.
        ssl_->setReadBufferSize(4096);
        ssl_->setSslConfiguration(*tls_);
        ssl_->startServerEncryption();
        return ssl_->waitForEncrypted(10000);
    }
    bool stopping() const { return stop_; }
    int connections() const { return connections_; }
    qint64 bytesSent() const { return sent_; }

    // Writes `chunk` over and over until the client hangs up or the peer
    // stops, never reading. With `readToo`, it drains what the client sends
    // (a peer that floods but reads).
    void flood(int fd, const QByteArray& chunk, bool readToo = false)
    {
        if (ssl_) {
            floodTls(chunk, readToo);
            return;
        }
        char sink[4096];
        while (!stop_) {
            if (readToo)
                while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                }
            const ssize_t n = ::send(fd, chunk.constData(), static_cast<size_t>(chunk.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                sent_ += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return; // the client hung up
            pollfd p{fd, static_cast<short>(POLLOUT | (readToo ? POLLIN : 0)), 0};
            ::poll(&p, 1, 20);
            if ((p.revents & (POLLERR | POLLHUP)) != 0)
                return;
        }
    }

    void sendAll(int fd, const QByteArray& bytes)
    {
        if (ssl_) {
            ssl_->write(bytes);
            ssl_->waitForBytesWritten(1000);
            return;
        }
        [[maybe_unused]] const ssize_t n =
            ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    }

    // Holds the connection, reading and dropping, until the client hangs up.
    void hold(int fd)
    {
        if (ssl_) {
            while (!stop_ && ssl_->state() == QAbstractSocket::ConnectedState) {
                ssl_->waitForReadyRead(20);
                ssl_->readAll();
            }
            return;
        }
        char sink[4096];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) == 0)
                return;
        }
    }

    // Telnet negotiations for options that nobody wants: every one of them
    // asks for an answer.
    static QByteArray OptionStorm()
    {
        QByteArray chunk;
        for (int option = 100; option < 200; ++option) {
            chunk += rfc2217::Negotiation(rfc2217::DO, static_cast<std::uint8_t>(option));
            chunk += rfc2217::Negotiation(rfc2217::WILL, static_cast<std::uint8_t>(option));
        }
        return chunk;
    }

private:
    // Inside TLS the socket's own buffers take the place of the kernel's:
    // no more is queued than a little beyond what the client has taken.
    void floodTls(const QByteArray& chunk, bool readToo)
    {
        constexpr qint64 Queue = qint64{256} * 1024;
        while (!stop_ && ssl_->state() == QAbstractSocket::ConnectedState) {
            if (readToo)
                ssl_->readAll();
            if (ssl_->bytesToWrite() + ssl_->encryptedBytesToWrite() < Queue) {
                sent_ += ssl_->write(chunk);
                ssl_->flush();
            }
            ssl_->waitForBytesWritten(20);
        }
    }

    Script script_;
    std::optional<QSslConfiguration> tls_;
    std::unique_ptr<QSslSocket> ssl_; // the connection under way, once inside TLS
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};

// Resident memory of this process in MiB.
inline double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace radioset::test
