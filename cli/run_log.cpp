// SPDX-License-Identifier: Apache-2.0
#include "cli/run_log.h"

#include "cli/cli.h"
#include "cli/failure.h"

#include "core/base/file_save.h"

#include <QJsonDocument>
#include <QMutexLocker>

#include "core/base/descriptors.h"

namespace radioset::cli {

RunLog::RunLog(const QString& file) : name_(file)
{
    // A FIFO with no reader is refused at once rather than waited on
    // before the first port opens.
    QString why;
    const int fd = OpenForWritingNow(file, true, why);
    if (fd < 0)
        throw Failure{ExitFile, QStringLiteral("cannot open the log %1: %2").arg(file, why)};
    // Unbuffered: a line is one write(2) on a file opened with O_APPEND.
    // (QFile's Append would seek to the end, which a pipe refuses.)
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        CloseDescriptor(fd);
        throw Failure{ExitFile, QStringLiteral("cannot open the log %1: %2").arg(file, file_.errorString())};
    }
}

void RunLog::append(const QJsonObject& record)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    const QMutexLocker lock(&mutex_);
    if (file_.write(line) != line.size())
        throw Failure{ExitFile, QStringLiteral("cannot write to the log %1: %2").arg(name_, file_.errorString())};
}

} // namespace radioset::cli
