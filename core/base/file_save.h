// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QByteArray>
#include <QString>

namespace radioset {

// Writes `bytes` as the whole new content of `fileName`, creating the file
// when it does not exist.
//
// Where the folder lets a file be created beside it, the content is written
// there first and then replaces the file in one step: the file is either the
// old one or the new one, never a mix. Where the folder refuses that but the
// file itself may be written, the file is rewritten in place; that one case
// is not all-or-nothing (a failure part-way leaves it cut short).
//
// Returns false, with the file as it was wherever the one-step replace was
// possible, when the content could not be written.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes);

// Opens `fileName` for writing as WriteWholeFile would, and leaves it as it
// was: a program that needs the file at the end of a long run asks before
// it starts. Returns false with the reason in `why` when it cannot be
// opened.
bool CanWriteWholeFile(const QString& fileName, QString& why);

} // namespace radioset
