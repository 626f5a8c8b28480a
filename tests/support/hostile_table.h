// SPDX-License-Identifier: Apache-2.0
#pragma once

// The hostile peers every side that meets the network is tried against:
// radioset-sim's server, radioset-cli and the window, each over plain TCP
// and inside TLS. A side's test runs every row for both transports; what
// the row does and the bound that must hold are stated here once, what
// the side then shows is the side's own.

#include "support/hostile_peer.h"
#include "support/tls_certificates.h"

#include <gtest/gtest.h>

#include <QString>

#include <poll.h>

#include <ostream>
#include <string>
#include <tuple>

namespace radioset::test {

enum class Transport { Plain, Tls };

enum class HostileRow {
    // Telnet negotiations without end, while the answers are never read.
    // Bound: what waits for the peer (64 KiB for a client, 80 KiB of
    // answers for the server), so memory stays flat and the peer is let go.
    Storm,
    // Data without end before COM port control is agreed. Bound: the read
    // chunk and, for a client, the negotiation deadline.
    FloodBeforeNegotiation,
    // A session that goes on while one side stops reading. Bound: what
    // waits for the peer; module data beyond it is dropped, a request never.
    NeverRead,
    // A connection that is made and then says nothing. Bound: the idle
    // time-out (server) or the open deadline (client).
    IdleHolder,
    // Connection after connection that sends junk and closes. Bound: a
    // junk peer is dropped at its first byte, and accepting never stops.
    JunkAndCloseStorm,
    // Connections held silent where the TLS handshake should start. Bound:
    // handshakes in flight are capped and each has a deadline.
    SilentHandshakes,
};

inline const char* Name(HostileRow row)
{
    switch (row) {
    case HostileRow::Storm: return "Storm";
    case HostileRow::FloodBeforeNegotiation: return "FloodBeforeNegotiation";
    case HostileRow::NeverRead: return "NeverRead";
    case HostileRow::IdleHolder: return "IdleHolder";
    case HostileRow::JunkAndCloseStorm: return "JunkAndCloseStorm";
    case HostileRow::SilentHandshakes: return "SilentHandshakes";
    }
    return "?";
}

inline const char* Name(Transport transport)
{
    return transport == Transport::Tls ? "Tls" : "Plain";
}

inline const auto AllHostileRows =
    ::testing::Values(HostileRow::Storm, HostileRow::FloodBeforeNegotiation, HostileRow::NeverRead,
                      HostileRow::IdleHolder, HostileRow::JunkAndCloseStorm, HostileRow::SilentHandshakes);
inline const auto AllTransports = ::testing::Values(Transport::Plain, Transport::Tls);

using HostileCase = std::tuple<HostileRow, Transport>;

inline std::string HostileCaseName(const ::testing::TestParamInfo<HostileCase>& info)
{
    return std::string(Name(std::get<0>(info.param))) + Name(std::get<1>(info.param));
}

// A side's test of the table: one set of keys and certificates for all its
// rows (making them takes the openssl command a second or two).
class HostileTableTest : public ::testing::TestWithParam<HostileCase> {
protected:
    static void SetUpTestSuite() { certs_ = new TlsCertificates; }
    static void TearDownTestSuite()
    {
        delete certs_;
        certs_ = nullptr;
    }
    static HostileRow rowUnderTest() { return std::get<0>(GetParam()); }
    static Transport transportUnderTest() { return std::get<1>(GetParam()); }

    static inline TlsCertificates* certs_ = nullptr;
};

// How many peers the storm rows send: more than Qt's 30 pending
// connections, at which a TLS server class stopped accepting for good.
inline constexpr int JunkPeers = 62;
inline constexpr int SilentPeers = 60;

// The row as a server plays it against a client (radioset-cli, the
// window). A TLS peer makes its handshake where the row's script says, so
// the junk and silent rows never make one.
inline HostilePeer::Script HostileServer(HostileRow row)
{
    switch (row) {
    case HostileRow::Storm:
        return [](HostilePeer& p, int fd) {
            if (!p.startTls(fd))
                return;
            p.sendAll(fd, rfc2217::Negotiation(rfc2217::DO, rfc2217::OptComPort));
            p.flood(fd, HostilePeer::OptionStorm());
        };
    case HostileRow::FloodBeforeNegotiation:
        return [](HostilePeer& p, int fd) {
            if (p.startTls(fd))
                p.flood(fd, QByteArray(65536, 'x'), true);
        };
    case HostileRow::NeverRead:
        // Agrees to everything, then reads nothing more: requests are a
        // few bytes, so they wait in the kernel, and the module is silent.
        return [](HostilePeer& p, int fd) {
            if (!p.startTls(fd))
                return;
            p.sendAll(fd, rfc2217::Negotiation(rfc2217::DO, rfc2217::OptComPort) +
                              rfc2217::ComPortCommand(rfc2217::SetBaudRate + rfc2217::ServerOffset,
                                                      QByteArray::fromHex("00002580")));
            while (!p.stopping())
                ::poll(nullptr, 0, 20);
        };
    case HostileRow::IdleHolder:
        return [](HostilePeer& p, int fd) {
            if (p.startTls(fd))
                p.hold(fd);
        };
    case HostileRow::JunkAndCloseStorm:
        return [](HostilePeer& p, int fd) { p.sendAll(fd, "HTTP/1.0 400 Bad Request\r\n\r\n"); };
    case HostileRow::SilentHandshakes:
        return [](HostilePeer& p, int fd) { p.hold(fd); };
    }
    return {};
}

// What a client says of the row's server when it fails the open (or loses
// the port), for a server at 127.0.0.1:port; empty for the row whose open
// succeeds.
inline QString HostileServerCause(HostileRow row, Transport transport, quint16 port)
{
    const bool tls = transport == Transport::Tls;
    switch (row) {
    case HostileRow::Storm:
        return QStringLiteral("127.0.0.1:%1 stopped reading what it is sent (64 KiB waiting)").arg(port);
    case HostileRow::FloodBeforeNegotiation:
        return QStringLiteral("127.0.0.1:%1 did not take up COM port control (RFC 2217) within 3 s; it sent ")
            .arg(port);
    case HostileRow::NeverRead:
        return {};
    case HostileRow::IdleHolder:
        return QStringLiteral("127.0.0.1:%1 did not take up COM port control (RFC 2217) within 3 s").arg(port);
    case HostileRow::JunkAndCloseStorm:
        return tls ? QStringLiteral("127.0.0.1:%1 does not speak TLS: it spoke first").arg(port)
                   : QStringLiteral("127.0.0.1:%1 closed the connection").arg(port);
    case HostileRow::SilentHandshakes:
        return tls ? QStringLiteral("no TLS handshake with 127.0.0.1:%1 within 5 s").arg(port)
                   : QStringLiteral("127.0.0.1:%1 did not take up COM port control (RFC 2217) within 3 s").arg(port);
    }
    return {};
}

} // namespace radioset::test
