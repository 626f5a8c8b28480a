// SPDX-License-Identifier: Apache-2.0
#include "sim/quit_on_signal.h"

#include "core/base/stop_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

namespace radioset {

// A failed catcher connects nothing, and the caller learns of it from the false.
bool QuitOnSignal()
{
    // Caught for the rest of the program's life.
    static StopSignalCatcher catcher;
    if (!catcher.ok())
        return false;
    // The notifier is parented to the application and fires when the catcher's descriptor turns
    // readable, which ends the event loop.
    auto* notifier = new QSocketNotifier(catcher.descriptor(), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { QCoreApplication::quit(); });
    return true;
}

void SurviveFileSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace radioset
