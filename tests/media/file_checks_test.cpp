/*
 * Checks that every reader (`pathKind`, `regularFileError`, `probeImage`, `probeMedia`,
 * `decodeStill`, `openInput`) classifies a path by its file type and reports the same message for
 * the same kind of path. A temporary folder holds a PNG, FIFOs with video and picture extensions,
 * a socket when one can be made, a folder with a picture extension, and a symlink to the PNG. It
 * also holds a dangling symlink and a missing name. The extensions show that the file type, not
 * the name, decides the result.
 */
#include "media/decode_cache.h"
#include "media/ffmpeg_input.h"
#include "media/file_checks.h"
#include "media/image_probe.h"
#include "media/media_probe.h"
#include "media/still_decoder.h"

#include "support/media_fixtures.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::media;

// Every reader turns a path that is not a regular file away by looking at it, never by opening it: a FIFO would
// keep the open waiting for a writer. The watchdog frees such a wait so a regression fails instead of hanging.
TEST(FootagePathChecks, OnlyRegularFilesAndLinksToThemAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("still.png"));
    ASSERT_TRUE(qv::test::writeImage(picture, qv::test::testPicture(4, 4, false)));
    const QString fifo = dir.filePath(QStringLiteral("pipe.mov"));
    const QString fifoPng = dir.filePath(QStringLiteral("pipe.png"));
    const QString socket = dir.filePath(QStringLiteral("socket.png"));
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    const QString linked = dir.filePath(QStringLiteral("linked.png"));
    const QString dangling = dir.filePath(QStringLiteral("dangling.png"));
    const QString missing = dir.filePath(QStringLiteral("missing.mov"));
    ASSERT_TRUE(qv::test::makeFifo(fifo));
    ASSERT_TRUE(qv::test::makeFifo(fifoPng));
    // Creating a socket may fail; its case is then skipped instead of failing the test.
    const bool haveSocket = qv::test::makeSocketFile(socket);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    ASSERT_TRUE(QFile::link(picture, linked));
    // The target `gone.png` is never created, so the link dangles and must count as missing,
    // showing that links are followed.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.png")), dangling));

    const struct
    {
        QString path;
        PathKind kind;
        QString error;
    } cases[] = {
        {picture, PathKind::RegularFile, QString()},
        {linked, PathKind::RegularFile, QString()},
        {fifo, PathKind::Special, QStringLiteral("%1 is not a regular file.").arg(fifo)},
        {fifoPng, PathKind::Special, QStringLiteral("%1 is not a regular file.").arg(fifoPng)},
        {QStringLiteral("/dev/zero"), PathKind::Special, QStringLiteral("/dev/zero is not a regular file.")},
        {socket, PathKind::Special, QStringLiteral("%1 is not a regular file.").arg(socket)},
        {folder, PathKind::Folder, QStringLiteral("%1 is a folder, not a file.").arg(folder)},
        {dangling, PathKind::Missing, QStringLiteral("File not found: %1").arg(dangling)},
        {missing, PathKind::Missing, QStringLiteral("File not found: %1").arg(missing)},
        {QString(), PathKind::Missing, QStringLiteral("File not found: ")},
    };
    for (const auto& c : cases) {
        if (c.path == socket && !haveSocket)
            continue;
        SCOPED_TRACE(c.path.toStdString());
        // Built per case before any reader runs; `finish()` at the end reports whether one of them
        // opened the FIFO.
        qv::test::FifoWatchdog watchdog(c.path, 5);
        EXPECT_EQ(pathKind(c.path), c.kind);
        EXPECT_EQ(regularFileError(c.path), c.error);
        // For readable paths only `probeImage` and `decodeStill` are run; the PNG is not a video,
        // so `probeMedia` and `openInput` are checked only on the refused paths.
        if (c.error.isEmpty()) {
            EXPECT_EQ(probeImage(c.path).error, QString());
            EXPECT_EQ(decodeStill(c.path, ReadOptions()).error, QString());
        } else {
            EXPECT_EQ(probeImage(c.path).error, c.error);
            EXPECT_EQ(probeMedia(c.path).error, c.error);
            EXPECT_EQ(decodeStill(c.path, ReadOptions()).error, c.error);
            QString error;
            // `openInput` must give the exact text `regularFileError` gives, so all readers agree
            // on wording.
            EXPECT_EQ(openInput(c.path, &error), nullptr);
            EXPECT_EQ(error, c.error);
        }
        EXPECT_TRUE(watchdog.finish()) << "a reader opened the FIFO";
    }
}
