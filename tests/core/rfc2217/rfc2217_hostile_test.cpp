// SPDX-License-Identifier: Apache-2.0
// The network port against servers that attack or break: every buffer a
// peer fills stays bounded, the open fails with a message that says what
// the peer did, and the event loop keeps running all the while.

#include "core/rfc2217/rfc2217_transport.h"

#include "core/base/exceptions.h"
#include "core/protocol/frame.h"
#include "core/comm/comm_device.h"
#include "core/local/ports.h"
#include "support/hostile_peer.h"
#include "support/module_thread.h"
#include "support/serial_test_support.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace radioset;
using radioset::test::Hex;
using radioset::test::HostilePeer;
using radioset::test::ResidentMiB;
using radioset::test::WaitFor;

#if defined(RADIOSET_UNDER_ADDRESS_SANITIZER)
// AddressSanitizer holds freed memory back (256 MiB by default) to catch a
// use after free, and resident memory would count every byte read and
// released meanwhile; a small quarantine keeps the growth the program's.
// (Options from the environment still win.)
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=8";
}
#endif

namespace {

// Far below what the faults this guards against reached (hundreds of MB
// within a second or two), far above what a bounded client needs.
constexpr double GrowthBoundMiB = 32.0;

// AddressSanitizer holds freed memory back (256 MiB by default) to catch a
// use after free: that growth is the sanitizer's, not ours, so memory is
// checked in the other builds (and radioset-cli's under both, with the
// sanitizer's hold made small).
constexpr bool MemoryIsOurs = !radioset::test::UnderAddressSanitizer;

struct OpenOutcome {
    std::optional<QString> failure; // the full text; nothing when it opened
    double peakGrowthMiB = 0;
};

// Opens `transport` in the background and runs the event loop until the
// outcome, watching resident memory meanwhile.
OpenOutcome OpenWatched(Rfc2217Transport& transport, int boundMs)
{
    OpenOutcome outcome;
    bool done = false;
    QObject::connect(&transport, &SerialTransport::opened, [&] { done = true; });
    QObject::connect(&transport, &SerialTransport::openFailed, [&](const ECommError& e) {
        outcome.failure = e.fullText();
        done = true;
    });
    const double baseline = ResidentMiB();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { outcome.peakGrowthMiB = std::max(outcome.peakGrowthMiB, ResidentMiB() - baseline); });
    watch.start(5);
    transport.beginOpen(LineSettings{});
    EXPECT_TRUE(WaitFor([&] { return done; }, boundMs)) << "no outcome within " << boundMs << " ms";
    outcome.peakGrowthMiB = std::max(outcome.peakGrowthMiB, ResidentMiB() - baseline);
    return outcome;
}

TEST(HostileServer, EachFailsTheOpenWithWhatItDidAndNothingGrows)
{
    const QByteArray refusalInside =
        QByteArray(4000, 'x') + QByteArray(rfc2217::PortInUseText) + QByteArray(60000, 'y');
    const struct {
        const char* what;
        HostilePeer::Script script;
        int negotiateMs;
        const char* expected; // %1: the peer's port; a trailing * matches any rest
    } cases[] = {
        {"floods option negotiations and never reads",
         [](HostilePeer& p, int fd) { p.flood(fd, HostilePeer::OptionStorm()); }, 20000,
         "Cannot open COM port: 127.0.0.1:%1 stopped reading what it is sent (64 KiB waiting)"},
        {"floods data instead of negotiating",
         [&](HostilePeer& p, int fd) { p.flood(fd, refusalInside, true); }, 1000,
         "Cannot open COM port: 127.0.0.1:%1 did not take up COM port control (RFC 2217) within 1 s; it sent * bytes "
         "of data instead"},
        {"says 'in use' inside other data, then hangs up",
         [&](HostilePeer& p, int fd) { p.sendAll(fd, refusalInside); }, test::PatienceMs,
         "Cannot open COM port: 127.0.0.1:%1 closed the connection"},
        {"says 'in use' after other words, then hangs up",
         [](HostilePeer& p, int fd) { p.sendAll(fd, QByteArray("Welcome. ") + rfc2217::PortInUseText); }, test::PatienceMs,
         "Cannot open COM port: 127.0.0.1:%1 closed the connection"},
        {"refuses, as a server whose port is taken does",
         [](HostilePeer& p, int fd) { p.sendAll(fd, rfc2217::PortInUseText); }, test::PatienceMs,
         "Cannot open COM port: the port is in use by another client of 127.0.0.1:%1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostilePeer peer(c.script);
        QString host;
        quint16 port = 0;
        ASSERT_TRUE(Rfc2217Transport::ParseAddress(peer.address(), host, port));
        Rfc2217Transport::Timeouts timeouts;
        timeouts.negotiateMs = c.negotiateMs;
        Rfc2217Transport transport(peer.address(), timeouts);
        const OpenOutcome outcome = OpenWatched(transport, c.negotiateMs + test::PatienceMs);
        ASSERT_TRUE(outcome.failure.has_value()) << "it opened";
        const QString expected = QString::fromUtf8(c.expected).arg(port);
        const qsizetype star = expected.indexOf(u'*');
        if (star < 0) {
            EXPECT_EQ(outcome.failure->toStdString(), expected.toStdString());
        } else {
            EXPECT_TRUE(outcome.failure->startsWith(expected.left(star)) &&
                        outcome.failure->endsWith(expected.mid(star + 1)))
                << outcome.failure->toStdString();
        }
        EXPECT_FALSE(transport.isOpen());
        if (MemoryIsOurs) {
            EXPECT_LT(outcome.peakGrowthMiB, GrowthBoundMiB);
        }
    }
}

TEST(HostileServer, AStormAfterTheOpenLosesThePortWithItsCause)
{
    // Takes up COM port control as a server should, then floods.
    HostilePeer peer([](HostilePeer& p, int fd) {
        p.sendAll(fd, rfc2217::Negotiation(rfc2217::DO, rfc2217::OptComPort));
        p.flood(fd, HostilePeer::OptionStorm());
    });
    Rfc2217Transport::Timeouts timeouts;
    timeouts.answerGraceMs = 20;
    Rfc2217Transport transport(peer.address(), timeouts);
    bool lost = false;
    QObject::connect(&transport, &SerialTransport::lost, [&] { lost = true; });
    const double baseline = ResidentMiB();
    double peak = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { peak = std::max(peak, ResidentMiB() - baseline); });
    watch.start(5);
    // Whether the storm breaks the bound before or after the open ends
    // depends on the machine; either way the port must fail and say why.
    try {
        transport.open(LineSettings{});
        ASSERT_TRUE(WaitFor([&] { return lost; }));
        EXPECT_TRUE(transport.lossCause().endsWith(QStringLiteral("stopped reading what it is sent (64 KiB waiting)")))
            << transport.lossCause().toStdString();
    } catch (const ECommError& e) {
        EXPECT_TRUE(e.fullText().endsWith(QStringLiteral("stopped reading what it is sent (64 KiB waiting)")))
            << e.fullText().toStdString();
    }
    EXPECT_FALSE(transport.isOpen());
    if (MemoryIsOurs) {
        EXPECT_LT(peak, GrowthBoundMiB);
    }
}

// Reads what the client sends until `what` has come; false when the client
// hangs up or the peer stops first.
bool ReadUntil(HostilePeer& peer, int fd, const QByteArray& what)
{
    QByteArray got;
    char buffer[4096];
    while (!peer.stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n > 0) {
            got.append(buffer, n);
            if (got.contains(what))
                return true;
        }
    }
    return false;
}

// Takes up COM port control and confirms the baud rate once the client's
// settings are in, as a server should; false when the client hung up first.
bool AcceptTheOpen(HostilePeer& p, int fd)
{
    p.sendAll(fd, Hex("FF FD 2C")); // DO COM-PORT-OPTION
    if (!ReadUntil(p, fd, Hex("FF FA 2C 0C 03 FF F0"))) // the purge, last of the settings
        return false;
    p.sendAll(fd, Hex("FF FA 2C 65 00 00 25 80 FF F0"));
    return true;
}

TEST(HostileServer, RequestsToAServerThatStopsReadingFailThePortPastTheBound)
{
    // Each request is small, far below the bound; what counts is all that
    // waits. Once the kernel's buffers are full it piles up in ours.
    HostilePeer peer([](HostilePeer& p, int fd) {
        if (AcceptTheOpen(p, fd))
            while (!p.stopping())
                ::poll(nullptr, 0, 20); // reads nothing more
    });
    Rfc2217Transport transport(peer.address());
    transport.open(LineSettings{});
    bool lost = false;
    QObject::connect(&transport, &SerialTransport::lost, [&] { lost = true; });
    const QByteArray request(1024, '\x55');
    constexpr qint64 Enough = qint64{64} * 1024 * 1024; // far more than any kernel buffers
    qint64 written = 0;
    for (; !lost && written < Enough; written += request.size())
        transport.write(request);
    EXPECT_TRUE(lost) << written << " bytes written";
    EXPECT_TRUE(transport.lossCause().endsWith(QStringLiteral("stopped reading what it is sent (64 KiB waiting)")))
        << transport.lossCause().toStdString();
    EXPECT_FALSE(transport.isOpen());
}

TEST(HostileServer, OnlyLineStatesWithAnErrorBitAreLineErrors)
{
    // A server that reports every line state, whatever mask it was sent.
    // Each byte the client sends after the open is answered by a notice and
    // one byte of data, so the data shows that the notice has been read.
    HostilePeer peer([](HostilePeer& p, int fd) {
        if (!AcceptTheOpen(p, fd) || !ReadUntil(p, fd, "1"))
            return;
        // Data ready, transmitter holding and shift registers empty.
        p.sendAll(fd, Hex("FF FA 2C 6A 61 FF F0") + "a");
        if (!ReadUntil(p, fd, "2"))
            return;
        // Data ready and a framing error.
        p.sendAll(fd, Hex("FF FA 2C 6A 09 FF F0") + "b");
        p.hold(fd);
    });
    Rfc2217Transport transport(peer.address());
    transport.open(LineSettings{});
    QByteArray received;
    const auto receivedUpTo = [&](char last) {
        return WaitFor([&] {
            received += transport.readAll();
            return received.endsWith(last);
        });
    };
    transport.write("1");
    ASSERT_TRUE(receivedUpTo('a'));
    EXPECT_EQ(transport.lineErrorCount(), 0u);
    transport.write("2");
    ASSERT_TRUE(receivedUpTo('b'));
    EXPECT_EQ(transport.lineErrorCount(), 1u);
    EXPECT_EQ(received, "ab");
}

// The serial component the window uses: a server that accepts and never
// says a word keeps the open pending while the event loop runs on; a
// second open of the same port in the same turn of the loop keeps the
// connection and changes the settings within it.
TEST(NetworkOpen, RunsInTheBackgroundAndReopeningKeepsTheConnection)
{
    QTemporaryDir folder;
    HostilePeer silent([](HostilePeer& p, int fd) { p.hold(fd); });
    test::ModuleThread module;
    int connections = 0;
    module.call([&](SimulatedModule&, Rfc2217Server& s) {
        QObject::connect(&s, &Rfc2217Server::clientConnected, &s, [&connections] { ++connections; },
                         Qt::DirectConnection);
    });
    for (const auto& [portNo, address] : {std::pair{61, silent.address()}, std::pair{62, module.address()}}) {
        QFile file(folder.filePath(PortName(portNo)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(address.toUtf8() + '\n');
    }

    TZelCommDevice device{PortEnvironment(folder.path())};
    device.SetPortNo(61);
    std::optional<QString> failure;
    int opened = 0;
    QObject::connect(&device, &TZelCommDevice::OpenFailed, [&](const ECommError& e) { failure = e.fullText(); });
    QObject::connect(&device, &TZelCommDevice::Opened, [&] { ++opened; });
    device.SetActive(true);
    EXPECT_TRUE(device.Opening());
    EXPECT_FALSE(device.Active());
    const std::uint8_t early[] = {0x55, 0xAA, 0x04, 0x27, 0x00, 0x00, 0x00, 0x2B};
    EXPECT_EQ(device.WritePackage(early, 8), 8) << "a request waits for the open";
    // Changing the port abandons the open without a word.
    device.SetPortNo(62);
    EXPECT_FALSE(device.Opening());

    device.SetActive(true);
    // The outcome comes through the component's notifications, in order
    // behind what came before it.
    ASSERT_TRUE(WaitFor([&] { return opened > 0 || failure.has_value(); }));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(device.Active());
    EXPECT_FALSE(failure.has_value());

    // The window's way of changing a setting: close, set, open, in one turn.
    device.SetActive(false);
    device.SetBaud(br19200);
    device.SetParity(ptEvenParity);
    device.SetActive(true);
    EXPECT_TRUE(device.Active()) << "reopened within the connection, at once";
    ASSERT_TRUE(WaitFor([&] {
        return module.call([](SimulatedModule&, Rfc2217Server& s) { return s.hostSettings(); }) ==
               LineSettings{19200, 8, ptEvenParity, sbOneStopBit};
    }));
    module.call([](SimulatedModule& m, Rfc2217Server&) { m.setLineSettings(19200, ptEvenParity); });
    device.WritePackage(early, 8);
    ASSERT_TRUE(WaitFor([&] { return device.PackagesWaiting() > 0; }));
    std::uint8_t reply[16];
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(reply), device.ReadPackage(reply, 16)).toHex(' '),
              QByteArray("55 aa 03 27 00 00 2a"));
    EXPECT_EQ(module.call([&](SimulatedModule&, Rfc2217Server&) { return connections; }), 1);

    // Closed for good once the loop turns: the server is free again.
    device.SetActive(false);
    EXPECT_TRUE(WaitFor([&] { return !module.call([](SimulatedModule&, Rfc2217Server& s) { return s.hasClient(); }); }));
}

} // namespace
