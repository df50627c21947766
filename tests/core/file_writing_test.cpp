/*
 * Tests for the three file-writing helpers. On a full disk, writeFileAtomically must fail with the
 * system's error text, keep the old file and leave no temporary file behind, and writeNewFile must
 * fail the same way. A replaced file keeps its permission bits, and saving through a symbolic link
 * writes the file it names. Directories and existing or linked paths are refused. syncFiles
 * reports the lowest failing index of its list.
 */
#include "core/file_writing.h"
#include "support/full_disk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using qv::core::syncFiles;
using qv::core::writeFileAtomically;
using qv::core::writeNewFile;

namespace {

// Returns a marker rather than empty bytes when the file cannot be opened, so a missing file never
// matches empty content.
QByteArray writtenBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList folderEntries(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover temporary dotfile would show;
    // sorting by name makes the expected lists fixed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(FileWriting, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    qv::test::FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    const QString target = disk.filePath(QStringLiteral("p.qvfray"));
    // The old content is written before the disk is filled, so there is something the failed saves
    // must keep.
    ASSERT_TRUE(writeFileAtomically(target, "old content", nullptr));
    ASSERT_TRUE(disk.fill());

    // Small enough to sit in a buffer until the close, and larger than a block: neither may pass for written.
    for (const QByteArray& bytes : {QByteArray("new"), QByteArray(64 * 1024, 'x')}) {
        QString error;
        EXPECT_FALSE(writeFileAtomically(target, bytes, &error)) << bytes.size();
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
        EXPECT_EQ(writtenBytes(target), QByteArray("old content"));

        const QString fresh = disk.filePath(QStringLiteral("fresh.png"));
        EXPECT_FALSE(writeNewFile(fresh, bytes, &error));
        EXPECT_EQ(error, QStringLiteral("No space left on device"));
    }
    // Apart from the full disk's own .filler, only the target may remain after both failed kinds
    // of write.
    EXPECT_EQ(folderEntries(disk.path()), (QStringList{QStringLiteral(".filler"), QStringLiteral("p.qvfray")}))
        << "no temporary file stays behind";

    // Once space is back, the same path saves normally, so the failures left nothing in the way.
    disk.drain();
    EXPECT_TRUE(writeFileAtomically(target, "new", nullptr));
    EXPECT_EQ(writtenBytes(target), QByteArray("new"));
}

TEST(FileWriting, ReplacesInPlaceKeepingPermissionsAndLinks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("shot.qvfray"));
    ASSERT_TRUE(writeFileAtomically(target, "one", nullptr));
    // A mode that is not the default, so a replacement created with default permissions would
    // show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(target, "two", nullptr));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The 07777 mask keeps the permission and special bits and drops the file-type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(writtenBytes(target), QByteArray("two"));

    // Saving through a link writes the file it names; the link stays.
    const QString link = folder.filePath(QStringLiteral("link.qvfray"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(writeFileAtomically(link, "three", nullptr));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(writtenBytes(target), QByteArray("three"));
    // The link is still listed beside the target, not turned into a plain file, and no temporary
    // file is left.
    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{QStringLiteral("link.qvfray"), QStringLiteral("shot.qvfray")}));
}

TEST(FileWriting, RefusesWhatIsNoPlainFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString sub = folder.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(sub));
    QString error;
    EXPECT_FALSE(writeFileAtomically(sub, "x", &error));
    EXPECT_EQ(error, QStringLiteral("Is a directory"));
    EXPECT_TRUE(QFileInfo(sub).isDir());

    // A new file is created exclusively: an existing file or a planted link is never written through.
    const QString existing = folder.filePath(QStringLiteral("frame.png.partial"));
    ASSERT_TRUE(writeFileAtomically(existing, "kept", nullptr));
    EXPECT_FALSE(writeNewFile(existing, "x", &error));
    EXPECT_EQ(error, QStringLiteral("File exists"));
    EXPECT_EQ(writtenBytes(existing), QByteArray("kept"));
    const QString planted = folder.filePath(QStringLiteral("planted.partial"));
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("elsewhere")), planted));
    EXPECT_FALSE(writeNewFile(planted, "x", &error));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("elsewhere"))));
}

// New files are synced together; the first failure in the list's order is the one reported,
// whichever helper met it first.
TEST(FileWriting, SyncFilesReportsTheFirstFailureInOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << folder.filePath(QStringLiteral("frame_%1.png.partial").arg(i));
        ASSERT_TRUE(writeNewFile(paths.back(), QByteArray(1000 + i, char(i)), nullptr));
    }
    // A failed index stays at -1 when every file syncs, including for an empty list.
    qsizetype failed = -1;
    QString error;
    EXPECT_TRUE(syncFiles(paths, &failed, &error));
    EXPECT_TRUE(syncFiles({}, &failed, &error));
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(writtenBytes(paths[39]), QByteArray(1039, char(39)));

    // Removed out of list order; the reported index must be 7, the lowest, not the first removed.
    for (const int lost : {33, 7, 21})
        ASSERT_TRUE(QFile::remove(paths[lost]));
    EXPECT_FALSE(syncFiles(paths, &failed, &error));
    EXPECT_EQ(failed, 7);
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}
