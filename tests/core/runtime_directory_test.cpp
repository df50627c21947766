/*
 * Checks that makePrivateRuntimeDirectory accepts a path only when it ends as a folder with mode
 * 0700. It creates a missing folder and keeps an existing private one. It refuses shared or group
 * folders, symbolic links, plain files, paths whose parent is missing and the empty path, and
 * leaves whatever is there as it was.
 */
#include "core/runtime_directory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using qv::core::makePrivateRuntimeDirectory;

namespace {

// The permission bits of path itself, or -1 when there is nothing there.
int runtimeFolderMode(const QString& path)
{
    struct stat info
    {
    };
    // lstat reads the entry itself, so for "link" the table checks the link's own bits rather than
    // those of the private folder it points to.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

TEST(RuntimeDirectory, OnlyAPrivateFolderOfTheUserIsTaken)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto at = [&root](const char* name) { return QDir(root.path()).filePath(QString::fromLatin1(name)); };
    const auto makeFolder = [](const QString& path, int mode) {
        // Creating at 0700 and then calling chmod sets the exact mode, because mkdir's mode is
        // masked by the umask.
        return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0 &&
               ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
    };
    ASSERT_TRUE(makeFolder(at("private"), 0700));
    ASSERT_TRUE(makeFolder(at("shared"), 0755));
    ASSERT_TRUE(makeFolder(at("group"), 0770));
    ASSERT_TRUE(makeFolder(at("target"), 0700));
    ASSERT_EQ(::symlink(QFile::encodeName(at("target")).constData(), QFile::encodeName(at("link")).constData()), 0);
    QFile file(at("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));

    const struct
    {
        const char* name;
        bool taken;
        // What is there afterwards; left as it was whenever refused.
        int mode;
    } cases[] = {
        {"absent", true, 0700}, {"private", true, 0700}, {"shared", false, 0755},  {"group", false, 0770},
        {"link", false, 0777},  {"file", false, 0600},   {"no/parent", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makePrivateRuntimeDirectory(at(c.name)), c.taken);
        EXPECT_EQ(runtimeFolderMode(at(c.name)), c.mode);
    }
    EXPECT_FALSE(makePrivateRuntimeDirectory(QString()));
}
