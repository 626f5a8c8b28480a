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
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("--version")) {
        out << "radioset-cli " RADIOSET_VERSION "\n";
        return 0;
    }
    const int rc = radioset::cli::Run(QCoreApplication::arguments(), out, err, radioset::PortEnvironment());
    out.flush();
    err.flush();
    return rc;
}
