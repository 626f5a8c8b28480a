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
[[nodiscard]] bool WriteWholeFile(const QString& fileName, const QByteArray& bytes);

// The same save for a program that reports a change as made only once it
// is kept: in one step or not at all (a folder that refuses a new file
// refuses the save, with no rewrite in place), and on the disk when it
// returns true: the new content is synced before it replaces the file, and
// the folder after, where the file system allows. Returns false with the
// system's reason in `why` ("No space left on device"), the file as it was.
[[nodiscard]] bool SaveWholeFileDurably(const QString& fileName, const QByteArray& bytes, QString& why);

// Opens `fileName` for writing as WriteWholeFile would, and leaves it as it
// was: a program that needs the file at the end of a long run asks before
// it starts. Returns false with the reason in `why` when it cannot be
// opened. Never waits on a FIFO (see OpenForWritingNow).
[[nodiscard]] bool CanWriteWholeFile(const QString& fileName, QString& why);

// Writes all of `bytes` to the descriptor, however many writes it takes;
// false with the system's reason in `why` when one fails.
[[nodiscard]] bool WriteAll(int fd, const QByteArray& bytes, QString& why);

// Opens `fileName` for writing at its end, never waiting to do so: a FIFO
// that no program reads is refused at once ("it is a FIFO with no reader")
// where a plain open would wait for a reader for ever. A folder and a
// block device are refused too; a regular file, a FIFO or pipe with a
// reader, and a character device (a terminal, /dev/null) are taken.
// `create` makes a regular file when nothing has the name. Returns the
// descriptor, whose writes wait as usual (a full pipe holds a write back
// rather than failing it), or -1 with the reason in `why`.
[[nodiscard]] int OpenForWritingNow(const QString& fileName, bool create, QString& why);

} // namespace radioset
