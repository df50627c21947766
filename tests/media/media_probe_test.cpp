/*
 * Tests suffix-based media kinds, size reduction, file keys, still-image header probing, and
 * probeMedia against ffprobe output for fixtures the support code writes: plain and rotated video,
 * several audio codecs, oddly named or empty files, and display texts.
 */
#include "media/file_key.h"
#include "media/image_probe.h"
#include "media/media_kind.h"
#include "media/media_probe.h"

#include "support/media_fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::media;
using qv::test::ffprobe;
using qv::test::ffprobeStream;

namespace {

// The classic 1 x 1 GIF89a.
const QByteArray kGif =
    QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

} // namespace

TEST(MediaKinds, SuffixesAndSizes)
{
    const struct
    {
        const char* path;
        int kind;
    } kinds[] = {{"clip.MP4", 1}, {"a/b/noext", 0}, {"music.ogg", 3}, {"film.ogv", 1}, {"x.Svg", 2},
                 {"x.tiff", 2},   {"x.m2ts", 1},    {"x.aiff", 3},    {"x.txt", 0},    {"archive.tar.gz", 0}};
    // Suffixes match regardless of case, and only the last suffix counts, so archive.tar.gz gets
    // kind 0.
    for (const auto& k : kinds)
        EXPECT_EQ(mediaKindForPath(QString::fromLatin1(k.path)), k.kind) << k.path;
    EXPECT_TRUE(isSvgPath(QStringLiteral("a.SVG")));
    EXPECT_EQ(videoSuffixes().size(), 15);
    EXPECT_EQ(imageSuffixes().last(), QStringLiteral("svg"));
    EXPECT_EQ(audioSuffixes().first(), QStringLiteral("wav"));

    const struct
    {
        QSize size;
        int divisor;
        QSize expected;
    } sizes[] = {{{1920, 1080}, 4, {480, 270}},   {{1920, 1080}, 7, {275, 155}},   {{3, 1}, 8, {1, 1}},
                 {{1920, 1080}, 0, {1920, 1080}}, {{1920, 1080}, 1, {1920, 1080}}, {QSize(), 2, QSize()}};
    for (const auto& s : sizes)
        EXPECT_EQ(reducedSize(s.size, s.divisor), s.expected) << s.divisor;
}

TEST(MediaKinds, FileKeysTellCaseTwinsApart)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("Shot"));
    QDir(dir.path()).mkdir(QStringLiteral("shot"));
    const QString upper = dir.filePath(QStringLiteral("Shot/a.png"));
    const QString lower = dir.filePath(QStringLiteral("shot/a.png"));
    ASSERT_TRUE(qv::test::writeText(upper, "1234"));
    ASSERT_TRUE(qv::test::writeText(lower, "5678"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000000);
    for (const QString& path : {upper, lower}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    const FileKey a = fileKey(upper);
    const FileKey b = fileKey(lower);
    EXPECT_EQ(a.size, 4);
    EXPECT_EQ(a.modified, 1700000000000);
    EXPECT_EQ(a.modified, b.modified);
    // Size and modification time are equal, so the hashes differ only through the paths' letter
    // case.
    EXPECT_NE(fileKeyHash(a), fileKeyHash(b));
    // A path with ".." resolves to the same key as the plain path.
    EXPECT_EQ(fileKeyHash(a), fileKeyHash(fileKey(dir.filePath(QStringLiteral("Shot/../Shot/a.png")))));

    const FileKey missing = fileKey(dir.filePath(QStringLiteral("none.png")));
    // A missing file gets size -1 and time 0 but still an absolute path.
    EXPECT_EQ(missing.size, -1);
    EXPECT_EQ(missing.modified, 0);
    EXPECT_TRUE(QDir::isAbsolutePath(missing.path));
}

TEST(ImageProbe, HeadersOfStillsAndDrawings)
{
    QTemporaryDir dir;
    const QString rgba = dir.filePath(QStringLiteral("rgba.png"));
    ASSERT_TRUE(qv::test::writeImage(rgba, qv::test::testPicture(30, 20, true)));
    const QString grey16 = dir.filePath(QStringLiteral("grey16.png"));
    ASSERT_TRUE(qv::test::writeImage(grey16, qv::test::testPicture(8, 6).convertToFormat(QImage::Format_Grayscale16)));
    const QString deep = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(qv::test::writeImage(deep, qv::test::testPicture(19, 10, true).convertToFormat(QImage::Format_RGBA64)));
    const QString drawing = dir.filePath(QStringLiteral("drawing.svg"));
    ASSERT_TRUE(qv::test::writeSvg(drawing, 200, 100));
    const QString noSize = dir.filePath(QStringLiteral("nosize.svg"));
    ASSERT_TRUE(qv::test::writeText(noSize, "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"));
    const QString rotated = dir.filePath(QStringLiteral("rotated.jpg"));
    // EXIF orientation 6 makes the 40 x 20 picture report as 20 x 40.
    ASSERT_TRUE(qv::test::writeJpegWithOrientation(rotated, qv::test::testPicture(40, 20), 6));
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    // The header claims 40000 x 10, which the probe refuses as too large without decoding.
    ASSERT_TRUE(qv::test::writePngAnnouncing(huge, 40000, 10));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    ASSERT_TRUE(qv::test::writeText(empty, QByteArray()));
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    ASSERT_TRUE(qv::test::writeText(junk, "not a picture"));

    ImageInfo info = probeImage(rgba);
    EXPECT_TRUE(info.error.isEmpty()) << info.error.toStdString();
    EXPECT_EQ(info.size, QSize(30, 20));
    EXPECT_EQ(info.bitDepth, 8);
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(info.format, QStringLiteral("png"));
    EXPECT_EQ(info.description, QStringLiteral("30 x 20, PNG + alpha"));

    info = probeImage(grey16);
    EXPECT_EQ(info.bitDepth, 16);
    EXPECT_FALSE(info.hasAlpha);
    info = probeImage(deep);
    EXPECT_EQ(info.description, QStringLiteral("19 x 10, PNG 16-bit + alpha"));

    info = probeImage(drawing);
    EXPECT_EQ(info.size, QSize(200, 100));
    EXPECT_TRUE(info.isVector);
    // An SVG drawing is reported as vector and as having alpha.
    EXPECT_TRUE(info.hasAlpha);
    EXPECT_EQ(info.format, QStringLiteral("svg"));

    EXPECT_EQ(probeImage(rotated).size, QSize(20, 40));

    EXPECT_EQ(probeImage(noSize).error, QStringLiteral("nosize.svg is not a valid SVG file."));
    EXPECT_EQ(probeImage(huge).error,
              QStringLiteral("Cannot read huge.png: the picture is too large (40000 x 10 pixels)"));
    EXPECT_EQ(probeImage(empty).error, QStringLiteral("The file is empty: empty.png"));
    EXPECT_TRUE(probeImage(junk).error.startsWith(QStringLiteral("Cannot read junk.png: ")));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(probeImage(missing).error, QStringLiteral("File not found: %1").arg(missing));
}

TEST(MediaProbe, VideoAgreesWithFfprobe)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("ntsc.mp4"));
    QString error;
    // 300 frames at 30000/1001 fps last 300 × 1001 / 30000 = 10.01 s, which the description shows
    // as 29.97 fps and 0:00:10.010.
    ASSERT_TRUE(qv::test::writeVideo(
        clip, {.width = 32, .height = 16, .frames = 300, .rateNumerator = 30000, .rateDenominator = 1001}, &error))
        << error.toStdString();
    const MediaInfo info = probeMedia(clip);
    ASSERT_TRUE(info.error.isEmpty()) << info.error.toStdString();
    const QJsonObject probe = ffprobe(clip);
    const QJsonObject stream = ffprobeStream(probe, QStringLiteral("video"));
    ASSERT_FALSE(stream.isEmpty());

    EXPECT_EQ(info.kind, VideoMedia);
    EXPECT_TRUE(info.hasVideo);
    EXPECT_FALSE(info.hasAudio);
    EXPECT_EQ(info.formatName,
              probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString());
    EXPECT_EQ(info.width, stream.value(QStringLiteral("width")).toInt());
    EXPECT_EQ(info.height, stream.value(QStringLiteral("height")).toInt());
    EXPECT_EQ(QStringLiteral("%1/%2").arg(info.frameRate.numerator).arg(info.frameRate.denominator),
              stream.value(QStringLiteral("r_frame_rate")).toString());
    // ffprobe's nb_frames is a string, so it is converted before comparing.
    EXPECT_EQ(info.frameCount, stream.value(QStringLiteral("nb_frames")).toString().toLongLong());
    EXPECT_EQ(info.countedFrames, 300);
    EXPECT_EQ(info.videoCodec, stream.value(QStringLiteral("codec_name")).toString());
    EXPECT_EQ(info.pixelFormat, stream.value(QStringLiteral("pix_fmt")).toString());
    EXPECT_EQ(info.videoProfile, stream.value(QStringLiteral("profile")).toString());
    EXPECT_FALSE(info.variableFrameRate);
    EXPECT_DOUBLE_EQ(info.videoDuration, 300 * 1001 / 30000.0);
    EXPECT_NEAR(
        info.containerDuration,
        probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(), 1e-3);
    // The overall duration is at least the video stream's duration.
    EXPECT_GE(info.duration, info.videoDuration);
    EXPECT_EQ(info.description, QStringLiteral("32 x 16, 29.97 fps, 0:00:10.010, H.264 (yuv420p)"));
    EXPECT_EQ(info.fileSize, QFileInfo(clip).size());
}

TEST(MediaProbe, RotationExchangesWidthAndHeight)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("portrait.mov"));
    QString error;
    ASSERT_TRUE(qv::test::writeVideo(clip, {.width = 1920, .height = 1080, .frames = 1, .rotation = 90}, &error))
        << error.toStdString();
    const MediaInfo info = probeMedia(clip);
    ASSERT_TRUE(info.error.isEmpty()) << info.error.toStdString();
    EXPECT_EQ(info.rotation, 90);
    EXPECT_EQ(info.codedWidth, 1920);
    EXPECT_EQ(info.width, 1080);
    EXPECT_EQ(info.height, 1920);
    // One frame at 30 fps lasts 0.033 s.
    EXPECT_TRUE(info.description.startsWith(QStringLiteral("1080 x 1920, 30 fps, 0:00:00.033, H.264")))
        << info.description.toStdString();
    // ffprobe reports the matrix's counter-clockwise angle.
    const QJsonObject stream = ffprobeStream(ffprobe(clip), QStringLiteral("video"));
    int ffprobeRotation = 0;
    for (const QJsonValue& side : stream.value(QStringLiteral("side_data_list")).toArray()) {
        if (side.toObject().contains(QStringLiteral("rotation")))
            ffprobeRotation = side.toObject().value(QStringLiteral("rotation")).toInt();
    }
    // Converts ffprobe's angle to the probe's. For example, -90 gives (360 + 90) % 360 = 90, and
    // 270 gives 90 as well.
    EXPECT_EQ((360 - ffprobeRotation) % 360, info.rotation);
}

TEST(MediaProbe, AudioLines)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        qv::test::AudioFixture fixture;
        const char* line; // empty: the layout comes from ffprobe
    } cases[] = {
        {"surround.aac", {.channels = 6, .encoder = QStringLiteral("aac")}, ""},
        {"voice.wav", {.sampleRate = 44100, .channels = 1}, "PCM 44.1 kHz mono"},
        {"music.flac", {.channels = 2, .encoder = QStringLiteral("flac")}, "FLAC 48 kHz stereo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QString error;
        ASSERT_TRUE(qv::test::writeAudio(path, c.fixture, &error)) << error.toStdString();
        const MediaInfo info = probeMedia(path);
        ASSERT_TRUE(info.error.isEmpty()) << info.error.toStdString();
        const QJsonObject stream = ffprobeStream(ffprobe(path), QStringLiteral("audio"));
        EXPECT_EQ(info.kind, AudioMedia);
        EXPECT_FALSE(info.hasVideo);
        EXPECT_EQ(info.channels, stream.value(QStringLiteral("channels")).toInt());
        EXPECT_EQ(info.sampleRate, stream.value(QStringLiteral("sample_rate")).toString().toInt());
        EXPECT_EQ(info.audioCodec, stream.value(QStringLiteral("codec_name")).toString());
        const QString line =
            *c.line ? QString::fromLatin1(c.line)
                    : QStringLiteral("AAC 48 kHz ") + stream.value(QStringLiteral("channel_layout")).toString();
        EXPECT_TRUE(info.description.endsWith(QStringLiteral(", ") + line)) << info.description.toStdString();
        EXPECT_TRUE(info.description.startsWith(durationText(info.audioDuration)));
        EXPECT_GT(info.audioDuration, 0.2);
        // The sample count divided by the rate must match the audio duration to within 0.05 s.
        EXPECT_NEAR(double(info.audioSampleCount) / info.sampleRate, info.audioDuration, 0.05);
    }
}

TEST(MediaProbe, KindsOfOddFiles)
{
    QTemporaryDir dir;
    QString error;
    // Music with a cover picture is audio.
    const QString music = dir.filePath(QStringLiteral("cover.flac"));
    ASSERT_TRUE(qv::test::writeAudio(music, {.encoder = QStringLiteral("flac"), .coverArt = true}, &error))
        << error.toStdString();
    const QJsonObject cover = ffprobeStream(ffprobe(music), QStringLiteral("video"));
    // The video stream is the attached cover picture, so the file still probes as audio without
    // video.
    EXPECT_EQ(cover.value(QStringLiteral("disposition")).toObject().value(QStringLiteral("attached_pic")).toInt(), 1);
    MediaInfo info = probeMedia(music);
    EXPECT_EQ(info.kind, AudioMedia);
    EXPECT_FALSE(info.hasVideo);

    // A video with sound.
    const QString both = dir.filePath(QStringLiteral("both.mkv"));
    ASSERT_TRUE(qv::test::writeVideo(both, {.frames = 15, .withAudio = true}, &error)) << error.toStdString();
    info = probeMedia(both);
    EXPECT_EQ(info.kind, VideoMedia);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_TRUE(info.description.endsWith(QStringLiteral("H.264 (yuv420p), AAC 48 kHz stereo")))
        << info.description.toStdString();

    // Images are probed by Qt, also under a suffix FFmpeg cannot open.
    const QString gif = dir.filePath(QStringLiteral("dot.gif"));
    ASSERT_TRUE(qv::test::writeText(gif, kGif));
    info = probeMedia(gif);
    EXPECT_EQ(info.kind, ImageMedia) << info.error.toStdString();
    EXPECT_EQ(info.frameCount, 1);
    // A single still image reports stream 0 as its video stream.
    EXPECT_EQ(info.videoStream, 0);
    const QString disguised = dir.filePath(QStringLiteral("picture.dat"));
    ASSERT_TRUE(qv::test::writeImage(disguised, qv::test::testPicture(12, 8), "PNG"));
    info = probeMedia(disguised);
    EXPECT_EQ(info.kind, ImageMedia) << info.error.toStdString();
    EXPECT_EQ(info.description, QStringLiteral("12 x 8, PNG"));

    // A WAV whose name reads like a protocol is that WAV.
    const QString protocolName = dir.filePath(QStringLiteral("concat:a|b"));
    // The name contains a colon and a pipe, but the probe still opens it as the WAV file on disk.
    ASSERT_TRUE(qv::test::writeAudio(protocolName, {.muxer = QStringLiteral("wav")}, &error));
    info = probeMedia(protocolName);
    EXPECT_EQ(info.kind, AudioMedia) << info.error.toStdString();
    EXPECT_EQ(info.formatName, QStringLiteral("wav"));

    const QString empty = dir.filePath(QStringLiteral("empty.mov"));
    ASSERT_TRUE(qv::test::writeText(empty, QByteArray()));
    info = probeMedia(empty);
    EXPECT_EQ(info.error, QStringLiteral("The file is empty: empty.mov"));
    // A failed probe leaves the kind 0.
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.fileSize, 0);

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(qv::test::writeText(text, "just words"));
    info = probeMedia(text);
    EXPECT_TRUE(info.error.startsWith(QStringLiteral("Cannot read notes.txt: "))) << info.error.toStdString();
    EXPECT_EQ(info.kind, 0);
}

TEST(MediaProbe, Texts)
{
    EXPECT_EQ(durationText(10.01), QStringLiteral("0:00:10.010"));
    // 3723.4567 s is 1 h 2 min 3.4567 s, shown rounded to milliseconds.
    EXPECT_EQ(durationText(3723.4567), QStringLiteral("1:02:03.457"));
    EXPECT_EQ(codecDisplayName(QStringLiteral("pcm_s24le")), QStringLiteral("PCM"));
    EXPECT_EQ(codecDisplayName(QStringLiteral("mpeg2video")), QStringLiteral("MPEG-2"));
    // A codec with no display name keeps its own name.
    EXPECT_EQ(codecDisplayName(QStringLiteral("theora")), QStringLiteral("theora"));
}
