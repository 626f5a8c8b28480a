// SPDX-License-Identifier: Apache-2.0
#pragma once

// A file a command writes at its end (-o), opened before anything is sent
// so that a run whose result could not be kept is refused before it starts.
// A regular file, or a name with nothing behind it yet, is replaced in one
// step at the end (WriteWholeFile). A FIFO, a pipe (a shell's >(...)) or a
// character device (a terminal, /dev/null) cannot be replaced: it is opened
// at once, without waiting for a reader, and written in place.

#include <QByteArray>
#include <QString>

namespace radioset::cli {

class OutputFile {
public:
    // Throws a file failure (exit 7) when `name` cannot be written: a
    // folder, a FIFO with no reader, a folder that takes no file.
    explicit OutputFile(QString name);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const QString& name() const { return name_; }
    // Written in place: it holds no earlier file whose lines could be kept.
    bool stream() const { return stream_; }

    // The whole content, once; throws a file failure when it could not be
    // written whole. A stream is closed after it, so that its reader sees
    // the end.
    void write(const QByteArray& bytes);

private:
    QString name_;
    bool stream_ = false;
    int fd_ = -1; // a stream's, until it is written
};

} // namespace radioset::cli
