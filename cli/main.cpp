// SPDX-License-Identifier: Apache-2.0
#include "cli/cli.h"
#include "radioset_version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("radioset-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The program name counts as an argument, so --version is answered here only when it is the
    // sole argument; everything else goes to Run.
    if (QCoreApplication::arguments().size() == 2 && QCoreApplication::arguments().at(1) == QLatin1String("--version")) {
        out << "radioset-cli " RADIOSET_VERSION "\n";
        return 0;
    }
    const int rc = radioset::cli::Run(QCoreApplication::arguments(), out, err);
    // Both streams are flushed before main returns, so buffered output reaches stdout and stderr
    // ahead of the exit code.
    out.flush();
    err.flush();
    return rc;
}
