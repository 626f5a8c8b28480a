// SPDX-License-Identifier: Apache-2.0
#include "core/base/file_save.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace radioset {
namespace {

// Folder permissions do not bind root, so the save runs in a child process
// as "nobody" when the tests run as root. `durable`: SaveWholeFileDurably.
int SaveAsUser(const QString& file, const QByteArray& content, bool durable = false)
{
    // Runs FILE_SAVE_PROBE, a separate program, with the file, the content and, for a durable
    // save, the word "durable".
    QProcess probe;
    if (geteuid() == 0) {
        // The modifier runs in the child before the probe starts. The group is dropped before the
        // user, because after setuid the child could no longer change its group. Exit code 3 marks
        // a failed drop and cannot be mistaken for the probe's 0 or 1.
        probe.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    // The content travels as a command-line argument, so it cannot hold a zero byte.
    QStringList arguments{file, QString::fromLatin1(content)};
    if (durable)
        arguments << QStringLiteral("durable");
    probe.start(QStringLiteral(FILE_SAVE_PROBE), arguments);
    // A timeout or a crash gives -1, which no expectation of 0 or 1 can match.
    if (!probe.waitForFinished(10000))
        return -1;
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
}

QByteArray Get(const QString& file)
{
    QFile in(file);
    // The "(missing)" marker makes a file that is absent fail a comparison visibly, instead of
    // looking like empty content.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
}

void Put(const QString& file, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile out(file);
    // An ASSERT in a void helper returns only from Put; the test goes on running.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    ASSERT_TRUE(QFile::setPermissions(file, permissions));
}

class WholeFile : public ::testing::Test {
protected:
    // The temporary folder is opened so that another user can enter it. "shut" starts out writable
    // by others, so the child may create files there until shut() is called.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(dir.path(), open));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shut")));
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("shut")), open | QFile::WriteOther));
    }
    // Returns "shut" to owner-only permissions before the QTemporaryDir removes the tree.
    void TearDown() override
    {
        QFile::setPermissions(dir.filePath(QStringLiteral("shut")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The folder "shut" lets nobody but its owner create files.
    void shut()
    {
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("shut")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    }
    // Gives the path of a file inside "shut".
    QString in(const char* name) const { return dir.filePath(QStringLiteral("shut/") + QLatin1String(name)); }

    QTemporaryDir dir;
};

// Write permission for others lets the unprivileged child open a file it does not own.
const QFile::Permissions kWritableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
const QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

TEST_F(WholeFile, AFolderThatRefusesNewFilesStillLetsAWritableFileBeSaved)
{
    Put(in("plan.ini"), "[TX]\r\nTX1=433.00000\r\nand a longer tail that must go\r\n", kWritableByAll);
    Put(in("locked.ini"), "old", kReadOnly);
    shut();

    // No new file can be made in the shut folder, so the save must rewrite plan.ini in place. The
    // old, longer tail must be gone, which shows the file was truncated.
    EXPECT_EQ(SaveAsUser(in("plan.ini"), "[TX]\r\nTX1=434.00000\r\n"), 0);
    EXPECT_EQ(Get(in("plan.ini")), "[TX]\r\nTX1=434.00000\r\n");
    // What cannot be written stays refused: a read-only file, a new file.
    EXPECT_EQ(SaveAsUser(in("locked.ini"), "new"), 1);
    EXPECT_EQ(Get(in("locked.ini")), "old");
    // Creating a new file needs write permission on the folder, so this save is refused.
    EXPECT_EQ(SaveAsUser(in("new.ini"), "new"), 1);
    EXPECT_FALSE(QFile::exists(in("new.ini")));
    // The listing shows that no temporary file was left behind by any of the three saves.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("shut"))).entryList(QDir::Files),
              (QStringList{"locked.ini", "plan.ini"}));
}

TEST_F(WholeFile, AnOpenFolderGetsTheFileReplacedAndNothingElse)
{
    Put(in("plan.ini"), "old content", kWritableByAll);
    EXPECT_EQ(SaveAsUser(in("plan.ini"), "new"), 0);
    EXPECT_EQ(Get(in("plan.ini")), "new");
    // In an open folder a new file can be created.
    EXPECT_EQ(SaveAsUser(in("fresh.ini"), "made"), 0);
    EXPECT_EQ(Get(in("fresh.ini")), "made");
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("shut"))).entryList(QDir::Files),
              (QStringList{"fresh.ini", "plan.ini"}));
}

// A save that reports a change as kept either replaced the file or left it
// exactly as it was, with nothing beside it and the system's reason.
TEST_F(WholeFile, ADurableSaveIsWholeOrNothingAndSaysWhy)
{
    const QString shutFolder = dir.filePath(QStringLiteral("shut"));
    Put(in("memory.json"), "old", kWritableByAll);
    QString why;
    // This save runs in the test process itself, with no child and no change of user.
    ASSERT_TRUE(SaveWholeFileDurably(in("memory.json"), "new", why)) << why.toStdString();
    EXPECT_EQ(Get(in("memory.json")), "new");

    {
        // With a 16-byte file size limit, writing 64 bytes fails. The limit ends with the scope,
        // before the checks that follow.
        const test::FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(SaveWholeFileDurably(in("memory.json"), QByteArray(64, 'x'), why));
    }
    // why holds the system's text for the error.
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(Get(in("memory.json")), "new");
    // The parent folder does not exist, so the save fails before anything is written.
    EXPECT_FALSE(SaveWholeFileDurably(dir.filePath(QStringLiteral("gone/memory.json")), "new", why));
    EXPECT_EQ(why, "No such file or directory");

    // Where WriteWholeFile would rewrite the file in place, this one refuses.
    shut();
    // Listing with QDir::Hidden would also show a dot-named file left beside the original.
    EXPECT_EQ(SaveAsUser(in("memory.json"), "in place", true), 1);
    EXPECT_EQ(Get(in("memory.json")), "new");
    EXPECT_EQ(QDir(shutFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"memory.json"});
}

} // namespace
} // namespace radioset
