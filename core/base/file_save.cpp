// SPDX-License-Identifier: Apache-2.0
#include "core/base/file_save.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

namespace radioset {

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
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    why = file.errorString();
    return false;
}

} // namespace radioset
