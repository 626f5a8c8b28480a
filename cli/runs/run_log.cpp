// SPDX-License-Identifier: Apache-2.0
#include "cli/runs/run_log.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"

#include "core/base/file_save.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include "core/base/descriptors.h"

namespace radioset::cli {

RunLog::RunLog(const QString& file) : name_(file)
{
    // A FIFO with no reader is refused at once rather than waited on
    // before the first port opens.
    if (QFile tail(file); QFileInfo(file).isFile() && tail.open(QIODevice::ReadOnly) && tail.size() > 0 &&
                          tail.seek(tail.size() - 1))
        startLine_ = tail.read(1) != "\n";
    QString why;
    const int fd = OpenForWritingNow(file, true, why);
    if (fd < 0)
        throw Failure{FailureKind::File, QStringLiteral("cannot open the log %1: %2").arg(file, why)};
    // Unbuffered: a line is one write(2) on a file opened with O_APPEND.
    // (QFile's Append would seek to the end, which a pipe refuses.)
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        CloseDescriptor(fd);
        throw Failure{FailureKind::File, QStringLiteral("cannot open the log %1: %2").arg(file, file_.errorString())};
    }
}

void RunLog::append(const QJsonObject& record)
{
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    const QMutexLocker lock(&mutex_);
    if (startLine_)
        line.prepend('\n');
    if (file_.write(line) != line.size())
        throw Failure{FailureKind::File,
                      QStringLiteral("cannot write to the log %1: %2").arg(name_, file_.errorString())};
    startLine_ = false;
}

QStringList FailedPorts(const QString& file, QTextStream& err)
{
    // Only a file can be read to its end without waiting on a writer.
    if (!QFileInfo(file).isFile())
        throw Failure{FailureKind::File, QStringLiteral("--failed-in %1: no log file there").arg(file)};
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        throw Failure{FailureKind::File, QStringLiteral("--failed-in %1: %2").arg(file, log.errorString())};
    QStringList order;
    QHash<QString, bool> failed;
    int number = 0;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        const QString port = record.value(QStringLiteral("port")).toString();
        const QJsonValue exit = record.value(QStringLiteral("exit"));
        if (port.isEmpty() || !exit.isDouble()) {
            err << "radioset-cli: " << file << ':' << number << ": not a record; skipped\n";
            continue;
        }
        if (!failed.contains(port))
            order << port;
        failed.insert(port, exit.toInt() != 0);
    }
    if (log.error() != QFileDevice::NoError)
        throw Failure{FailureKind::File, QStringLiteral("--failed-in %1: %2").arg(file, log.errorString())};
    QStringList ports;
    for (const QString& port : order)
        if (failed.value(port))
            ports << port;
    return ports;
}

} // namespace radioset::cli
