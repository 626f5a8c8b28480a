// SPDX-License-Identifier: Apache-2.0
#include "cli/commands/output_file.h"

#include "cli/commands/exit_codes.h"
#include "cli/commands/failure.h"
#include "core/base/file_save.h"

#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace radioset::cli {

namespace {

[[noreturn]] void Refuse(const QString& name, const QString& why)
{
    throw Failure{FailureKind::File, QStringLiteral("Unable to write to %1: %2").arg(name, why)};
}

} // namespace

OutputFile::OutputFile(QString name) : name_(std::move(name))
{
    QString why;
    const QFileInfo info(name_);
    // What the name leads to, links followed: a rename over a link to a
    // FIFO would put a file in place of the link and leave the FIFO's reader
    // waiting.
    if (!info.exists() || info.isFile() || info.isDir()) {
        if (!CanWriteWholeFile(name_, why))
            Refuse(name_, why);
        return;
    }
    // Opened now and kept open: a reader that saw the FIFO closed would end
    // before the run does.
    stream_ = true;
    fd_ = OpenForWritingNow(name_, false, why);
    if (fd_ < 0)
        Refuse(name_, why);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void OutputFile::write(const QByteArray& bytes)
{
    if (!stream_) {
        if (!WriteWholeFile(name_, bytes))
            throw Failure{FailureKind::File, QStringLiteral("Unable to write to %1").arg(name_)};
        return;
    }
    if (fd_ < 0)
        throw Failure{FailureKind::Internal, QStringLiteral("%1 was written once already").arg(name_)};
    const int fd = std::exchange(fd_, -1);
    if (QString why; !WriteAll(fd, bytes, why)) {
        ::close(fd);
        Refuse(name_, why);
    }
    // A pipe's reader sees the end of the text only once it is closed.
    if (::close(fd) != 0 && errno != EINTR)
        Refuse(name_, qt_error_string(errno));
}

} // namespace radioset::cli
