// SPDX-License-Identifier: Apache-2.0
// The radioset-cli program against servers that attack or break, on
// 127.0.0.1: it fails with exit 3 and a message that says what the server
// did, its peak resident memory stays small, and it works against a
// well-behaved server right afterwards.

#include "cli/cli.h"
#include "core/stream/tls_options.h"
#include "support/hostile_peer.h"
#include "support/hostile_table.h"
#include "support/module_thread.h"
#include "support/tls_certificates.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

using namespace radioset;
using radioset::test::HostilePeer;
using radioset::test::HostileRow;
using radioset::test::ModuleThread;
using radioset::test::Transport;

namespace {

// The program's own needs are a few MiB above Qt's libraries; the faults
// this guards against reached gigabytes.
constexpr long PeakBoundKiB = 64 * 1024;

struct CliRun {
    int code = -1;
    QString err;
    long peakKiB = 0;
};

// Runs radioset-cli with `args`, stderr to a file, and takes its peak
// resident memory from the kernel's account of the finished child.
CliRun Cli(const QStringList& args)
{
    QTemporaryFile errFile;
    if (!errFile.open())
        return {};
    std::vector<QByteArray> storage{QByteArray(RADIOSET_CLI)};
    for (const QString& a : args)
        storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errFile.handle(), 2);
    // AddressSanitizer holds freed memory back (256 MiB by default) to catch
    // a use after free; that is the sanitizer's, not the program's.
    std::vector<QByteArray> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (!QByteArray(*e).startsWith("ASAN_OPTIONS="))
            environment.emplace_back(*e);
    environment.push_back("ASAN_OPTIONS=" + qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=8");
    std::vector<char*> envp;
    for (QByteArray& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    // Bounded: the program has its own time-outs; a hang is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CliRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = usage.ru_maxrss;
    QFile err(errFile.fileName());
    if (err.open(QIODevice::ReadOnly))
        run.err = QString::fromUtf8(err.readAll());
    return run;
}

TEST(CliHostileServer, FailsWithExit3AndWhatTheServerDidInLittleMemory)
{
    const struct {
        const char* what;
        HostilePeer::Script script;
        const char* message;
    } cases[] = {
        {"floods option negotiations and never reads",
         [](HostilePeer& p, int fd) { p.flood(fd, HostilePeer::OptionStorm()); },
         "stopped reading what it is sent (64 KiB waiting)"},
        {"takes up COM port control, then floods and never reads",
         [](HostilePeer& p, int fd) {
             p.sendAll(fd, rfc2217::Negotiation(rfc2217::DO, rfc2217::OptComPort));
             p.flood(fd, HostilePeer::OptionStorm());
         },
         "stopped reading what it is sent (64 KiB waiting)"},
        {"floods data instead of negotiating",
         [](HostilePeer& p, int fd) { p.flood(fd, QByteArray(65536, 'x') + "Port already in use", true); },
         "did not take up COM port control (RFC 2217) within 3 s; it sent "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostilePeer peer(c.script);
        const CliRun run = Cli({QStringLiteral("get"), QStringLiteral("--port"), peer.address(), QStringLiteral("--retries"),
                             QStringLiteral("0")});
        EXPECT_EQ(run.code, 3) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("in use"))) << run.err.toStdString();
        EXPECT_LT(run.peakKiB, PeakBoundKiB);
    }

    // A well-behaved server is served as ever.
    ModuleThread module;
    const CliRun good = Cli({QStringLiteral("get"), QStringLiteral("--port"), module.address()});
    EXPECT_EQ(good.code, 0) << good.err.toStdString();
}

class CliHostileTable : public test::HostileTableTest {};

// Each row is the server's part of the table; radioset-cli meets it as a
// client does, with one try, and must end with the row's exit code and
// message in little memory.
TEST_P(CliHostileTable, EndsWithTheRowsExitAndMessageInLittleMemory)
{
    const auto [row, transport] = GetParam();
    const bool tls = transport == Transport::Tls;
    ASSERT_TRUE(certs_->error().isEmpty()) << certs_->error().toStdString();
    std::optional<QSslConfiguration> configuration;
    if (tls)
        configuration = LoadTlsServerConfiguration(certs_->pem("server"), certs_->key("server"), QString());

    HostilePeer peer(test::HostileServer(row), configuration);
    QStringList args{QStringLiteral("get"), QStringLiteral("--port"), peer.address(), QStringLiteral("--retries"),
                     QStringLiteral("0")};
    if (tls)
        args << QStringLiteral("--tls-ca") << certs_->pem("ca");
    const CliRun run = Cli(args);
    const QString cause = test::HostileServerCause(row, transport, peer.address().section(u':', -1).toUShort());
    // A server that takes the open and never answers leaves a silent module.
    EXPECT_EQ(run.code, cause.isEmpty() ? cli::ExitNoAnswer : cli::ExitPort) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(cause.isEmpty() ? QStringLiteral("no answer") : cause)) << run.err.toStdString();
#if defined(RADIOSET_UNDER_ADDRESS_SANITIZER)
    // The sanitizer's shadow memory and the TLS library take the program
    // near the bound before any peer does a thing; what counts there is the
    // growth over a run against a peer that only holds the connection.
    static std::map<Transport, long> quietPeakKiB;
    if (quietPeakKiB.count(transport) == 0) {
        HostilePeer quiet(test::HostileServer(HostileRow::IdleHolder), configuration);
        QStringList quietArgs = args;
        quietArgs[2] = quiet.address();
        quietPeakKiB[transport] = Cli(quietArgs).peakKiB;
    }
    EXPECT_LT(run.peakKiB - quietPeakKiB[transport], PeakBoundKiB / 4) << "over " << quietPeakKiB[transport] << " KiB";
#else
    EXPECT_LT(run.peakKiB, PeakBoundKiB);
#endif
}

INSTANTIATE_TEST_SUITE_P(Peers, CliHostileTable, ::testing::Combine(test::AllHostileRows, test::AllTransports),
                         test::HostileCaseName);

} // namespace
