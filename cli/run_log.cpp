// SPDX-License-Identifier: Apache-2.0
#include "cli/run_log.h"

#include "cli/cli.h"
#include "cli/failure.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>

namespace radioset::cli {

RunLog::RunLog(const QString& file) : file_(file)
{
    if (QFileInfo(file).isDir())
        throw Failure{ExitFile, QStringLiteral("cannot open the log %1: it is a folder").arg(file)};
    // Unbuffered: a line is one write(2) on a file opened with O_APPEND.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw Failure{ExitFile, QStringLiteral("cannot open the log %1: %2").arg(file, file_.errorString())};
}

void RunLog::append(const QJsonObject& record)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    const QMutexLocker lock(&mutex_);
    if (file_.write(line) != line.size())
        throw Failure{ExitFile, QStringLiteral("cannot write to the log %1: %2").arg(file_.fileName(), file_.errorString())};
}

} // namespace radioset::cli
