// SPDX-License-Identifier: Apache-2.0
#include "cli/station/station_system.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace radioset::cli {

SlotLook LookAt(const QString& path)
{
    SlotLook look;
    if (path.isEmpty())
        return look;
    const QByteArray name = QFile::encodeName(path);
    struct stat device {};
    if (::stat(name.constData(), &device) != 0)
        return look;
    look.present = true;
    look.device = QFileInfo(path).canonicalFilePath();
    look.deviceInode = device.st_ino;
    look.deviceNumber = device.st_rdev;
    return look;
}

namespace {

// A handler may do next to nothing: it writes a byte that the event loop
// reads. One pair for the process, as there is one set of handlers.
int signalPair[2] = {-1, -1};
struct sigaction earlierInt {};
struct sigaction earlierTerm {};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPair[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0)
        return;
    // A storm of signals must not block the handler on a full buffer.
    ::fcntl(signalPair[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalPair[0], QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        const ssize_t n = ::read(signalPair[0], bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i)
            onSignal_(++count_);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &earlierInt);
    ::sigaction(SIGTERM, &action, &earlierTerm);
}

StopSignals::~StopSignals()
{
    if (signalPair[0] < 0)
        return;
    ::sigaction(SIGINT, &earlierInt, nullptr);
    ::sigaction(SIGTERM, &earlierTerm, nullptr);
    delete notifier_;
    ::close(signalPair[0]);
    ::close(signalPair[1]);
    signalPair[0] = signalPair[1] = -1;
}

} // namespace radioset::cli
