// SPDX-License-Identifier: Apache-2.0
// A build-time helper, not installed: writes what the build makes from
// radioset-cli's table of commands and options.
//   radioset-cli-table completion TEMPLATE OUTPUT   the bash completion
//   radioset-cli-table options                      the option table, for tests
#include "cli/completion.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QTextStream err(stderr);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("options") && argc == 2) {
        QTextStream(stdout) << radioset::cli::OptionTableText();
        return 0;
    }
    if (mode == QLatin1String("completion") && argc == 4) {
        QFile in(QString::fromLocal8Bit(argv[2]));
        QFile out(QString::fromLocal8Bit(argv[3]));
        if (!in.open(QIODevice::ReadOnly)) {
            err << "radioset-cli-table: cannot read " << in.fileName() << '\n';
            return 1;
        }
        const QByteArray script = radioset::cli::CompletionScript(QString::fromUtf8(in.readAll())).toUtf8();
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(script) != script.size() || !out.flush()) {
            err << "radioset-cli-table: cannot write " << out.fileName() << '\n';
            return 1;
        }
        return 0;
    }
    err << "usage: radioset-cli-table completion TEMPLATE OUTPUT | options\n";
    return 2;
}
