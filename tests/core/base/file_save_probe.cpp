// SPDX-License-Identifier: Apache-2.0
// Writes its second argument as the whole content of the file named by its
// first, as the program saves a file; exit code 0 on success, 1 on failure.
// Run by the tests as an unprivileged user, whom folder permissions bind.

#include "core/base/file_save.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    return radioset::WriteWholeFile(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2])) ? 0 : 1;
}
