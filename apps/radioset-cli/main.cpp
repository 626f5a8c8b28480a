// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"
#include "radioset_version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radioset-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RADIOSET_VERSION));
    // A log or an output that is a pipe whose reader went away fails its
    // write (EPIPE), which is told with exit 7, instead of ending the
    // program without a word part-way through a run.
    std::signal(SIGPIPE, SIG_IGN);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int rc = radioset::cli::Run(QCoreApplication::arguments(), out, err, radioset::PortEnvironment(),
                                         ::isatty(STDERR_FILENO) == 1);
    out.flush();
    err.flush();
    return rc;
}
