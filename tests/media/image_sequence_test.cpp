/*
 * Tests finding a numbered image sequence from one chosen file and reading its frames.
 * splitNumberedName cuts a name at its last digit run. detectImageSequence gathers the folder's
 * files that share the chosen file's prefix, suffix and padding, and SequenceInfo reports the
 * range, the gaps and the frame paths. SequenceReader maps frame indices to files: it substitutes
 * the previous frame for a gap, moves out-of-range indices to the nearest end, and shares decodes
 * through a DecodeCache whose keys tell case-twin paths apart.
 */
#include "media/decode_cache.h"
#include "media/image_sequence.h"

#include "support/media_fixtures.h"
#include "support/pixel_checks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::media;

namespace {

// Creates empty files: detection reads names only.
void touch(const QDir& dir, const QStringList& names)
{
    // A failed ASSERT here returns only from this helper, not from the calling test.
    for (const QString& name : names)
        ASSERT_TRUE(qv::test::writeText(dir.filePath(name), QByteArray()));
}

QImage solid(const QColor& color)
{
    // 6 x 4 pixels, so a divisor of 2 gives the 3 x 2 checked below.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(ImageSequence, SplitsAtTheLastDigitRun)
{
    const struct
    {
        const char* name;
        bool hasNumber;
        const char* prefix;
        const char* digits;
        const char* suffix;
        qint64 number;
    } cases[] = {
        {"shot_0001_v2.png", true, "shot_0001_v", "2", ".png", 2},
        {"shot_0042.png", true, "shot_", "0042", ".png", 42},
        {"logo.png", false, "logo", "", ".png", 0},
        {"1234567890123456789.png", false, "1234567890123456789", "", ".png", 0},
        {"123456789012345678.png", true, "", "123456789012345678", ".png", 123456789012345678},
        {".hidden42", true, ".hidden", "42", "", 42},
        {"take7", true, "take", "7", "", 7},
        {"a.12.exr", true, "a.", "12", ".exr", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NumberedName n = splitNumberedName(QString::fromLatin1(c.name));
        EXPECT_EQ(n.hasNumber, c.hasNumber);
        EXPECT_EQ(n.prefix, QString::fromLatin1(c.prefix));
        EXPECT_EQ(n.digitText, QString::fromLatin1(c.digits));
        EXPECT_EQ(n.suffix, QString::fromLatin1(c.suffix));
        EXPECT_EQ(n.number, c.number);
    }
}

TEST(ImageSequence, GroupsByPadding)
{
    const struct
    {
        QStringList files;
        const char* chosen;
        int digits;
        qint64 first, last;
        int count;
        const char* displayName;
    } cases[] = {
        {{"0998.png", "0999.png", "1000.png", "1001.png"}, "1000.png", 4, 998, 1001, 4, "[0998-1001].png"},
        {{"998.png", "999.png", "1000.png", "1001.png"}, "999.png", 0, 998, 1001, 4, "[998-1001].png"},
        {{"img_099.png", "img_100.png", "img_1000.png"}, "img_1000.png", 3, 99, 1000, 3, "img_[099-1000].png"},
        {{"img_1.png", "img_01.png"}, "img_1.png", 0, 1, 1, 1, "img_1.png"},
        {{"img_1.png", "img_01.png"}, "img_01.png", 2, 1, 1, 1, "img_01.png"},
        {{"logo.png", "logo2.png"}, "logo.png", 0, 0, 0, 1, "logo.png"},
        {{"shot_0001.PNG", "shot_0002.png", "Shot_0003.png", "shot_0004.jpg"},
         "shot_0002.png",
         4,
         1,
         2,
         2,
         "shot_[0001-0002].PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        QTemporaryDir dir;
        touch(QDir(dir.path()), c.files);
        const SequenceInfo info = detectImageSequence(QDir(dir.path()).filePath(QString::fromLatin1(c.chosen)));
        EXPECT_EQ(info.digits, c.digits);
        EXPECT_EQ(info.first, c.first);
        EXPECT_EQ(info.last, c.last);
        EXPECT_EQ(info.frames.size(), c.count);
        EXPECT_EQ(info.displayName(), QString::fromLatin1(c.displayName));
        EXPECT_EQ(info.folder, QDir(dir.path()).absolutePath());
    }
}

TEST(ImageSequence, LongSeriesWithGaps)
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 1; i <= 240; ++i) {
        // Numbers 3 and 107 are left out to make two gaps.
        if (i != 3 && i != 100 + 7)
            names << QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0'));
    }
    touch(QDir(dir.path()), names);
    const SequenceInfo info = detectImageSequence(QDir(dir.path()).filePath(QStringLiteral("shot_0100.png")));
    EXPECT_EQ(info.prefix, QStringLiteral("shot_"));
    EXPECT_EQ(info.suffix, QStringLiteral(".png"));
    EXPECT_EQ(info.digits, 4);
    EXPECT_EQ(info.first, 1);
    EXPECT_EQ(info.last, 240);
    EXPECT_EQ(info.frames.size(), 238);
    EXPECT_EQ(info.missing, (QList<qint64>{3, 107}));
    EXPECT_EQ(info.displayName(), QStringLiteral("shot_[0001-0240].png"));
    EXPECT_EQ(info.framePath(2), QDir(dir.path()).filePath(QStringLiteral("shot_0002.png")));
    // A missing number has no path.
    EXPECT_TRUE(info.framePath(3).isEmpty());

    // A chosen file that is not in the folder yields no frames.
    EXPECT_TRUE(detectImageSequence(QDir(dir.path()).filePath(QStringLiteral("none_0001.png"))).frames.isEmpty());

    // A gap of more than a million numbers is not listed.
    SequenceInfo wide;
    wide.frames = {{1, QStringLiteral("a1.png")}, {5000000, QStringLiteral("a5000000.png")}};
    // updateRange recomputes last and the gap list from frames.
    wide.updateRange();
    EXPECT_EQ(wide.last, 5000000);
    EXPECT_TRUE(wide.missing.isEmpty());
}

TEST(ImageSequence, ReadsFramesAndSubstitutesMissingOnes)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    ASSERT_TRUE(qv::test::writeImage(folder.filePath(QStringLiteral("shot_0001.png")), solid(Qt::red)));
    ASSERT_TRUE(qv::test::writeImage(folder.filePath(QStringLiteral("shot_0002.png")), solid(Qt::green)));
    ASSERT_TRUE(qv::test::writeImage(folder.filePath(QStringLiteral("shot_0004.png")), solid(Qt::blue)));
    const SequenceInfo info = detectImageSequence(folder.filePath(QStringLiteral("shot_0001.png")));
    ASSERT_EQ(info.missing, QList<qint64>{3});

    DecodeCache cache(1 << 20);
    SequenceReader reader(info, &cache);
    const struct
    {
        qint64 index;
        qint64 frameIndex;
        bool substituted;
        qv::test::Rgba colour;
    } cases[] = {{0, 0, false, {1, 0, 0, 1}},
                 {2, 1, true, {0, 1, 0, 1}},
                 {3, 3, false, {0, 0, 1, 1}},
                 {99, 3, false, {0, 0, 1, 1}},
                 {-5, 0, false, {1, 0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const FrameResult result = reader.readFrame(c.index, ReadOptions());
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(result.frameIndex, c.frameIndex);
        EXPECT_EQ(result.substituted, c.substituted);
        EXPECT_TRUE(qv::test::pixelNear(result.frame, 1, 1, c.colour));
    }
    // Three files, each decoded once and shared afterwards.
    EXPECT_EQ(cache.count(), 3);
    const FrameResult again = reader.readFrame(1, ReadOptions());
    const FrameResult substitute = reader.readFrame(2, ReadOptions());
    // Both results share the same pixel buffer.
    EXPECT_EQ(again.frame.constData(), substitute.frame.constData());

    ReadOptions half;
    half.divisor = 2;
    // A reduced decode is a separate cache entry, so the count rises to 4.
    EXPECT_EQ(reader.readFrame(0, half).frame.size(), QSize(3, 2));
    EXPECT_EQ(cache.count(), 4);

    // Even though frame 3 was decoded before, reading it after its file is deleted reports the
    // file as not found, with frame index -1.
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("shot_0004.png"))));
    const QString gone = folder.filePath(QStringLiteral("shot_0004.png"));
    const FrameResult lost = reader.readFrame(3, ReadOptions());
    EXPECT_EQ(lost.error, QStringLiteral("File not found: %1").arg(gone));
    EXPECT_EQ(lost.frameIndex, -1);

    // A reader with no cache over an empty sequence reports that the sequence is empty.
    SequenceReader empty{SequenceInfo()};
    EXPECT_EQ(empty.readFrame(0, ReadOptions()).error, QStringLiteral("The image sequence is empty."));
}

TEST(ImageSequence, CaseTwinsKeepTheirOwnPictures)
{
    // Two folders whose names differ in letter case only, with files of equal size and time.
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkdir(QStringLiteral("Shot"));
    root.mkdir(QStringLiteral("shot"));
    // BMP: equal sizes whatever the colour.
    const QString upper = root.filePath(QStringLiteral("Shot/a_01.bmp"));
    const QString lower = root.filePath(QStringLiteral("shot/a_01.bmp"));
    ASSERT_TRUE(qv::test::writeImage(upper, solid(Qt::red)));
    ASSERT_TRUE(qv::test::writeImage(lower, solid(Qt::blue)));
    // Equal sizes and, below, equal modification times leave only the path's letter case to tell
    // the files apart; two cache entries show that it does.
    ASSERT_EQ(QFileInfo(upper).size(), QFileInfo(lower).size());
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1600000000000);
    for (const QString& path : {upper, lower}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    DecodeCache cache(1 << 20);
    SequenceReader first(detectImageSequence(upper), &cache);
    SequenceReader second(detectImageSequence(lower), &cache);
    EXPECT_TRUE(qv::test::pixelNear(first.readFrame(0, ReadOptions()).frame, 0, 0, {1, 0, 0, 1}));
    EXPECT_TRUE(qv::test::pixelNear(second.readFrame(0, ReadOptions()).frame, 0, 0, {0, 0, 1, 1}));
    EXPECT_EQ(cache.count(), 2);
}
