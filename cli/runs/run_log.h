// SPDX-License-Identifier: Apache-2.0
#pragma once

// --log: one JSON line per port and run, appended. Earlier lines are never
// touched, and each line goes out in one write, so that several
// radioset-cli at once can share a file.

#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace radioset::cli {

class RunLog {
public:
    // Opens `file` for appending, creating it, without waiting (a FIFO
    // with no reader, a folder and a disk device are refused at once);
    // throws a file failure when that is impossible, before anything is
    // sent.
    explicit RunLog(const QString& file);
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Throws a file failure when the line could not be written whole.
    void append(const QJsonObject& record);

private:
    QMutex mutex_;
    QString name_;
    QFile file_;
    // The file ends in a line cut short (a run killed mid-write): the next
    // record starts on a line of its own, or both would be lost.
    bool startLine_ = false;
};

// The ports whose last record in the log `file` did not end with exit 0,
// in the order they first appear. A line that is no record (one cut short
// by a crash) is skipped with a warning on `err`; a log that cannot be read
// is a file failure.
[[nodiscard]] QStringList FailedPorts(const QString& file, QTextStream& err);

} // namespace radioset::cli
