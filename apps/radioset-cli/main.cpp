// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"
#include "core/base/descriptors.h"
#include "radioset_version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>
#include <memory>

namespace {

// rssi --plot lays out the chart's text with the system's fonts, which only
// a GUI application object reaches; it shows nothing, so it needs no
// display. Every other run keeps to the lighter core object.
bool DrawsAChart(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* name : {"--plot", "-plot"})
            if (std::strcmp(argv[i], name) == 0 ||
                (std::strncmp(argv[i], name, std::strlen(name)) == 0 && argv[i][std::strlen(name)] == '='))
                return true;
    return false;
}

std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv)
{
    if (!DrawsAChart(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace


int main(int argc, char** argv)
{
    // Each port of a run holds a few descriptors while it works; the soft
    // limit (1024 on most systems) is a default for programs that never need
    // more, and the hard one is what the administrator allows. Neither this
    // program nor Qt waits with select(), which cannot take descriptors past
    // 1024.
    radioset::RaiseDescriptorLimit();
    const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radioset-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RADIOSET_VERSION));
    // A log or an output that is a pipe whose reader went away is told with
    // exit 7, instead of ending the program without a word part-way
    // through a run.
    radioset::IgnoreBrokenPipes();
    QTextStream out(stdout);
    QTextStream err(stderr);
    int rc = 1;
    try {
        rc = radioset::cli::Run(QCoreApplication::arguments(), out, err, radioset::PortEnvironment(),
                                radioset::StandardErrorIsTerminal());
    } catch (...) {
        // Run() guards every command; this is the last line should that fail.
        err << "radioset-cli: an unexpected error ended the program\n";
    }
    out.flush();
    err.flush();
    return rc;
}
