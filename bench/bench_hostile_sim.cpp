// SPDX-License-Identifier: Apache-2.0
// radioset-sim --rfc2217 on 127.0.0.1 against clients that never read, for
// D seconds each, a fresh radioset-sim for each:
//   storm once      negotiations in a loop (DO ECHO, WILL ECHO: each has an
//                   answer), from one client that does not come back once
//                   hung up on;
//   storm again     the same, connecting again at once whenever hung up on;
//   requests        the detect request (55 AA 04 27 00 00 00 2B) streamed,
//                   connecting again whenever hung up on;
//   paced requests  the same against radioset-sim --pace.
// Prints radioset-sim's peak resident memory (VmHWM) against a goal of at
// most 64 MiB, its share of one core, what it took from the clients and how
// often it hung up on them.
//
//   bench_hostile_sim [SECONDS] [--sim PATH]   (default 30 s, the radioset-sim built alongside)

#include "bench/loopback.h"
#include "core/rfc2217/rfc2217_protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace radioset::rfc2217;

constexpr double GoalMiB = 64;

// The child's CPU time so far, in seconds.
double CpuSecondsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which may hold blanks: state is the
    // first, utime the 12th, stime the 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

double PeakMiBOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        if (line.startsWith("VmHWM:"))
            return static_cast<double>(line.mid(6).trimmed().split(' ').value(0).toLongLong()) / 1024.0;
    }
    return 0;
}

int Connect(quint16 port)
{
    return radioset::bench::ConnectLoopback(port, true);
}

struct Figures {
    double seconds = 0;
    double takenMiB = 0;
    int hangUps = 0;
    double peakMiB = 0;
    double cpuShare = 0;
};

// Runs radioset-sim with `options` and one client at a time that writes
// `pattern` repeated for `seconds` and never reads.
Figures Run(const QString& sim, const QStringList& options, const QByteArray& pattern, bool reconnect, double seconds)
{
    Figures f;
    QTemporaryFile errors;
    if (!errors.open())
        return f;
    QProcess process;
    process.setStandardErrorFile(errors.fileName());
    process.start(sim, QStringList{QStringLiteral("--rfc2217"), QStringLiteral("0")} + options);
    if (!process.waitForReadyRead(10000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(sim));
        return f;
    }
    const quint16 port = QString::fromLocal8Bit(process.readLine()).trimmed().section(u':', -1).toUShort();
    const qint64 pid = process.processId();

    const double cpuBefore = CpuSecondsOf(pid);
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    qint64 taken = 0;
    qint64 at = 0;
    int fd = Connect(port);
    while (fd >= 0 && !deadline.hasExpired()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 100) < 0 && errno != EINTR)
            break;
        ssize_t n = 0;
        if ((p.revents & (POLLERR | POLLHUP)) != 0) {
            n = -1;
        } else if ((p.revents & POLLOUT) != 0) {
            const qsizetype from = at % pattern.size();
            n = ::send(fd, pattern.constData() + from, static_cast<size_t>(pattern.size() - from), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                n = 0;
        }
        if (n > 0) {
            taken += n;
            at += n;
        } else if (n < 0) {
            ++f.hangUps;
            ::close(fd);
            fd = -1;
            at = 0;
            if (reconnect)
                fd = Connect(port);
        }
    }
    if (fd < 0 && !deadline.hasExpired())
        QThread::msleep(static_cast<unsigned long>(deadline.remainingTime())); // the rest of the run, alone
    f.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    f.cpuShare = (CpuSecondsOf(pid) - cpuBefore) / f.seconds;
    f.peakMiB = PeakMiBOf(pid);
    f.takenMiB = static_cast<double>(taken) / (1024.0 * 1024.0);
    if (fd >= 0)
        ::close(fd);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    process.waitForFinished(10000);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double seconds = 30;
    QString sim = QStringLiteral(RADIOSET_SIM);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sim") == 0 && i + 1 < argc)
            sim = QString::fromLocal8Bit(argv[++i]);
        else
            seconds = std::max(1.0, std::atof(argv[i]));
    }
    std::signal(SIGPIPE, SIG_IGN);

    QByteArray storm;
    for (int i = 0; i < 4096; ++i)
        storm += Negotiation(DO, OptEcho) + Negotiation(WILL, OptEcho);
    const QByteArray requests = QByteArray::fromHex("55AA04270000002B").repeated(4096);

    struct Row {
        const char* name;
        QStringList options;
        const QByteArray& pattern;
        bool reconnect;
    };
    const Row rows[] = {
        {"storm once", {}, storm, false},
        {"storm again", {}, storm, true},
        {"requests", {}, requests, true},
        {"paced requests", {QStringLiteral("--pace")}, requests, true},
    };
    std::printf("radioset-sim --rfc2217 against clients that never read, %.0f s each (%s)\n", seconds, qPrintable(sim));
    std::printf("%-16s %10s %10s %9s %12s %14s\n", "client", "taken MiB", "hang-ups", "CPU", "peak MiB", "CPU s per GiB");
    bool met = true;
    for (const Row& row : rows) {
        const Figures f = Run(sim, row.options, row.pattern, row.reconnect, seconds);
        const double cpuPerGiB = f.takenMiB > 0 ? f.cpuShare * f.seconds / (f.takenMiB / 1024.0) : 0;
        std::printf("%-16s %10.1f %10d %8.0f%% %12.1f %14.1f\n", row.name, f.takenMiB, f.hangUps, 100 * f.cpuShare,
                    f.peakMiB, cpuPerGiB);
        met = met && f.peakMiB > 0 && f.peakMiB <= GoalMiB;
    }
    std::printf("goal: peak resident memory at most %.0f MiB: %s\n", GoalMiB, met ? "met" : "NOT met");
    return 0;
}
