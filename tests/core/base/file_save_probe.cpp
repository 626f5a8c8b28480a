// SPDX-License-Identifier: Apache-2.0
// Writes its second argument as the whole content of the file named by its
// first, as the program saves a file; exit code 0 on success, 1 on failure.
// With a third argument "durable", saves as a program that reports a change
// only once it is kept does, and prints the reason of a failure on stderr.
// Run by the tests as an unprivileged user, whom folder permissions bind.

#include "core/base/file_save.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (argc == 4 && std::strcmp(argv[3], "durable") == 0) {
        QString why;
        if (radioset::SaveWholeFileDurably(file, QByteArray(argv[2]), why))
            return 0;
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 1;
    }
    return radioset::WriteWholeFile(file, QByteArray(argv[2])) ? 0 : 1;
}
