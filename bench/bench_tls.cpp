// SPDX-License-Identifier: Apache-2.0
// radioset-cli's "plan write --verify" of 32 channels against the simulated
// module's RFC 2217 server on 127.0.0.1, the module pacing its replies at
// 9600 baud, inside TLS against plain: the ratio of the medians, whole runs
// from the open to the last verify. Then what a TLS open costs: the open of
// each kind, and the handshake alone (from the start of the TLS handshake
// to the server's verdict), medians again. Last, how soon a real client
// is served inside TLS after 60 connections held silent where the
// handshake should start and 62 that sent junk and closed, beside the same
// open on a quiet server.

#include "bench/loopback.h"
#include "bench/sample_plan.h"
#include "cli/cli.h"
#include "core/rfc2217/rfc2217_transport.h"
#include "core/stream/tls_options.h"
#include "sim/simulated_module.h"
#include "support/module_thread.h"
#include "support/tls_certificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double Ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    radioset::test::TlsCertificates certs;
    if (!certs.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(certs.error()));
        return 1;
    }
    QTemporaryDir folder;
    const QString plan = folder.filePath(QStringLiteral("plan.ini"));
    if (!radioset::bench::WriteSamplePlan(plan))
        return 1;

    radioset::test::ModuleThread plain;
    radioset::test::ModuleThread secure;
    const QSslConfiguration configuration =
        radioset::LoadTlsServerConfiguration(certs.pem(QStringLiteral("server")), certs.key(QStringLiteral("server")), {});
    const auto paced = [](radioset::SimulatedModule& m, radioset::Rfc2217Server& s) {
        m.setLinePaced(true);
        return s.describe();
    };
    const QString plainAddress = plain.call(paced);
    const QString secureAddress = secure.call([&](radioset::SimulatedModule& m, radioset::Rfc2217Server& s) {
        s.setTls(configuration);
        return paced(m, s);
    });
    const QString ca = certs.pem(QStringLiteral("ca"));

    const auto planWrite = [&](const QString& address) {
        QStringList arguments{"radioset-cli", "plan", "write", plan, "--verify", "--port", address};
        if (address == secureAddress)
            arguments << QStringLiteral("--tls-ca") << ca;
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QElapsedTimer timer;
        timer.start();
        const int rc = radioset::cli::Run(arguments, outStream, errStream, radioset::PortEnvironment(folder.path()));
        if (rc != 0) {
            std::fprintf(stderr, "plan write --verify on %s failed (%d): %s\n", qPrintable(address), rc,
                         qPrintable(err));
            std::exit(1);
        }
        return Ms(timer);
    };

    // Alternated, so that a slow moment of the machine falls on both.
    std::vector<double> plainMs;
    std::vector<double> secureMs;
    planWrite(plainAddress);
    planWrite(secureAddress);
    for (int i = 0; i < samples; ++i) {
        plainMs.push_back(planWrite(plainAddress));
        secureMs.push_back(planWrite(secureAddress));
    }
    const double ratio = Median(secureMs) / Median(plainMs);
    std::printf("plan write --verify, 32 paced channels at 9600 baud, median of %d: plain RFC 2217 %.0f ms, "
                "inside TLS %.0f ms, ratio %.3f (goal: at most 1.05)\n",
                samples, Median(plainMs), Median(secureMs), ratio);

    std::vector<double> plainOpenMs;
    std::vector<double> secureOpenMs;
    std::vector<double> handshakeMs;
    radioset::TlsOptions options;
    options.caFile = ca;
    for (int i = 0; i < std::max(samples, 10); ++i) {
        for (const bool tls : {false, true}) {
            const auto transport = tls ? std::make_unique<radioset::Rfc2217Transport>(secureAddress, options)
                                       : std::make_unique<radioset::Rfc2217Transport>(plainAddress);
            QElapsedTimer timer;
            timer.start();
            transport->open(radioset::LineSettings{});
            (tls ? secureOpenMs : plainOpenMs).push_back(Ms(timer));
            if (tls)
                handshakeMs.push_back(static_cast<double>(transport->handshakeMs()));
            transport->close();
        }
    }
    std::printf("open, median of %zu: plain %.1f ms, inside TLS %.1f ms, of which the TLS handshake %.1f ms (the "
                "rest of the difference: listening for a plain server's greeting, at least %d ms)\n",
                handshakeMs.size(), Median(plainOpenMs), Median(secureOpenMs), Median(handshakeMs),
                radioset::Rfc2217Transport::Timeouts{}.quietMinMs);

    // The server's thread serves the storm while this one opens.
    const quint16 securePort = secureAddress.section(u':', -1).toUShort();
    const auto openMs = [&] {
        radioset::Rfc2217Transport transport(secureAddress, options);
        QElapsedTimer timer;
        timer.start();
        try {
            transport.open(radioset::LineSettings{});
        } catch (const radioset::ECommError& e) {
            std::fprintf(stderr, "the open failed: %s\n", qPrintable(e.fullText()));
            return -1.0;
        }
        return Ms(timer);
    };
    const double quietMs = openMs();
    std::vector<int> silent;
    for (int i = 0; i < 60; ++i)
        silent.push_back(radioset::bench::ConnectLoopback(securePort, false));
    QElapsedTimer storm;
    storm.start();
    for (int i = 0; i < 62; ++i) {
        const int fd = radioset::bench::ConnectLoopback(securePort, false);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::send(fd, "GET / HTTP/1.0\r\n\r\n", 18, MSG_NOSIGNAL);
            ::close(fd);
        }
    }
    const double stormMs = Ms(storm);
    const double servedMs = openMs();
    std::printf("a TLS open on a quiet server %.1f ms; after 60 silent connections (still held) and 62 that sent "
                "junk and closed (%.0f ms to make), %.1f ms (goal: within seconds)\n",
                quietMs, stormMs, servedMs);
    for (const int fd : silent)
        if (fd >= 0)
            ::close(fd);
    return 0;
}
