// SPDX-License-Identifier: Apache-2.0
#include "core/base/file_save.h"

#include <QSaveFile>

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

} // namespace radioset
