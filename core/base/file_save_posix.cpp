// SPDX-License-Identifier: Apache-2.0
#include "core/base/file_save.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace radioset {

namespace {

int OpenRetrying(const QByteArray& path, int flags)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The rename is an entry of the folder: until the folder is on the disk, a
// loss of power can bring back the old file. A file system that cannot
// sync a folder keeps the rename as it keeps any other.
void SyncFolder(const QString& folder)
{
    const int fd = OpenRetrying(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // Only a refused temporary file (EACCES on the folder) leads to writing
    // in place; QSaveFile still refuses a file that is not writable itself.
    file.setDirectWriteFallback(true);
    // commit() does not notice a failure to flush its buffer (a full disk):
    // it would put a cut-off file in place of the old one. Flush first.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

bool SaveWholeFileDurably(const QString& fileName, const QByteArray& bytes, QString& why)
{
    // A file that goes out of scope uncommitted takes its temporary with it.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        why = file.errorString();
        return false;
    }
    // Written past the file's buffer, whose failures Qt tells without the
    // system's reason ("Unknown error").
    if (!WriteAll(file.handle(), bytes, why))
        return false;
    // commit() syncs as well, but passes over a failure; a file system that
    // takes the write into its cache may find no room for it only now.
    if (::fsync(file.handle()) != 0) {
        why = qt_error_string(errno);
        return false;
    }
    if (!file.commit()) {
        why = file.errorString();
        return false;
    }
    // QSaveFile replaces the file a link points to, beside that file.
    SyncFolder(QFileInfo(QFileInfo(fileName).canonicalFilePath()).absolutePath());
    return true;
}

bool WriteAll(int fd, const QByteArray& bytes, QString& why)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = qt_error_string(n < 0 ? errno : EIO);
            return false;
        }
        done += n;
    }
    return true;
}

bool CanWriteWholeFile(const QString& fileName, QString& why)
{
    const QFileInfo info(fileName);
    if (info.isDir()) {
        why = QStringLiteral("it is a folder");
        return false;
    }
    // WriteWholeFile's first choice: a new file beside it.
    QTemporaryFile beside(info.absolutePath() + QStringLiteral("/.radioset-XXXXXX"));
    if (beside.open())
        return true;
    why = beside.errorString();
    if (!info.exists())
        return false;
    // Its fallback: the file itself, opened here without cutting it short.
    const int fd = OpenForWritingNow(fileName, false, why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int OpenForWritingNow(const QString& fileName, bool create, QString& why)
{
    const QByteArray path = QFile::encodeName(fileName);
    // Text written to a disk's device would overwrite what is on the disk:
    // refused before it is opened (and again once open, should the name
    // have changed hands in between).
    const QString disk = QStringLiteral("it is a block device (a disk)");
    if (struct stat st {}; ::stat(path.constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
        why = disk;
        return -1;
    }
    // Without O_NONBLOCK, the open of a FIFO waits until some program opens
    // it for reading, which may be never; with it, that open fails at once
    // (ENXIO). O_NOCTTY: a terminal named as a file does not become ours.
    const int fd = OpenRetrying(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0));
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const bool there = ::stat(path.constData(), &st) == 0;
        if (error == ENXIO && there && S_ISFIFO(st.st_mode))
            why = QStringLiteral("it is a FIFO with no reader");
        else if (error == ENXIO && there && S_ISSOCK(st.st_mode))
            why = QStringLiteral("it is a socket");
        else if (error == EISDIR)
            why = QStringLiteral("it is a folder");
        else
            why = qt_error_string(error);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = qt_error_string(errno);
        ::close(fd);
        return -1;
    }
    if (S_ISBLK(st.st_mode)) {
        why = disk;
        ::close(fd);
        return -1;
    }
    // Writes wait from here on: a reader that is slow to empty its pipe
    // holds a write back rather than failing it (EAGAIN).
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        why = qt_error_string(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace radioset
