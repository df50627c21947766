/*
 * Tests the FFmpeg input layer: `openInput` must turn away folders, missing files and empty files
 * with fixed messages, open local files by their content, and refuse playlists that would pull in
 * other files. `displayRotation` reads a stream's display-matrix side data, and `openDecoder` sets
 * up a codec context or explains why it cannot. Every context opened here is released with
 * `avformat_close_input` or `avcodec_free_context`. The test clip is written in `mpegts`, mp4 and
 * wav through the fixture helpers.
 */
#include "media/ffmpeg_input.h"
#include "media/media_probe.h"

#include "support/media_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

using namespace qv::media;

TEST(FfmpegInput, MissingAndEmptyFilesFailBeforeFfmpeg)
{
    QTemporaryDir dir;
    QString error;
    // `error` is reused across calls, so each failing call must overwrite it with its own text.
    EXPECT_EQ(openInput(dir.path(), &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("%1 is a folder, not a file.").arg(dir.path()));
    const QString missing = dir.filePath(QStringLiteral("missing.mp4"));
    EXPECT_EQ(openInput(missing, &error), nullptr);
    EXPECT_EQ(error, QStringLiteral("File not found: %1").arg(missing));
    const QString empty = dir.filePath(QStringLiteral("empty.mp4"));
    ASSERT_TRUE(qv::test::writeText(empty, QByteArray()));
    EXPECT_EQ(openInput(empty, &error), nullptr);
    // Unlike the folder and missing-file messages, this one carries only the file name, not the
    // full path.
    EXPECT_EQ(error, QStringLiteral("The file is empty: empty.mp4"));
    // With no error pointer, `openInput` must still return null without writing any text.
    EXPECT_EQ(openInput(empty), nullptr); // no error text asked for
}

TEST(FfmpegInput, OpensLocalFilesOnlyAndNoPlaylists)
{
    QTemporaryDir dir;
    qv::test::VideoFixture ts;
    ts.muxer = QStringLiteral("mpegts");
    ts.frames = 3;
    const QString clip = dir.filePath(QStringLiteral("clip.mts"));
    QString error;
    ASSERT_TRUE(qv::test::writeVideo(clip, ts, &error)) << error.toStdString();
    AVFormatContext* context = openInput(clip, &error);
    ASSERT_NE(context, nullptr) << error.toStdString();
    EXPECT_STREQ(context->iformat->name, "mpegts");
    avformat_close_input(&context);

    // A name that looks like a protocol is still the local file of that name.
    const QString protocolName = dir.filePath(QStringLiteral("concat:a|b"));
    // The `|` and `:` in the name must not be read as a protocol or a list; the wav header alone
    // decides the format.
    ASSERT_TRUE(qv::test::writeAudio(protocolName, {.muxer = QStringLiteral("wav")}, &error)) << error.toStdString();
    context = openInput(protocolName, &error);
    ASSERT_NE(context, nullptr) << error.toStdString();
    EXPECT_STREQ(context->iformat->name, "wav");
    avformat_close_input(&context);

    // Playlists that would open other files fail to open.
    const struct
    {
        const char* name;
        QByteArray text;
    } playlists[] = {
        {"list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nclip.mts\n#EXT-X-ENDLIST\n"},
        {"list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nclip.mts\n#EXT-X-ENDLIST\n"},
        {"list.ffconcat", "ffconcat version 1.0\nfile 'clip.mts'\n"},
        {"list.mov", "ffconcat version 1.0\nfile 'clip.mts'\n"},
    };
    for (const auto& playlist : playlists) {
        SCOPED_TRACE(playlist.name);
        const QString path = dir.filePath(QString::fromLatin1(playlist.name));
        ASSERT_TRUE(qv::test::writeText(path, playlist.text));
        // Cleared so that `startsWith` checks only this playlist's text, not a message left from
        // an earlier call.
        error.clear();
        EXPECT_EQ(openInput(path, &error), nullptr);
        // The prefix names the bare file name, so it also holds for the `.mp4` and `.mov` names
        // that hide a playlist.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot read %1: ").arg(QString::fromLatin1(playlist.name))))
            << error.toStdString();
    }
}

TEST(FfmpegInput, DisplayRotationFromTheMatrix)
{
    AVFormatContext* context = avformat_alloc_context();
    // av_display_rotation_set takes a clockwise angle.
    const struct
    {
        double clockwise;
        size_t bytes;
        // Expected values are the clockwise angle in 0..359 (-90 gives 270) and round to the
        // nearest quarter turn (44 gives 0, 46 gives 90). A 35-byte matrix is one byte short of
        // nine `int32_t` and yields 0.
        int expected;
    } cases[] = {{90, 36, 90}, {-90, 36, 270}, {180, 36, 180}, {0, 36, 0}, {90, 35, 0}, {44, 36, 0}, {46, 36, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clockwise);
        // Each case gets a new stream, so side data from earlier cases cannot reach it;
        // `avformat_free_context` frees them all.
        AVStream* stream = avformat_new_stream(context, nullptr);
        int32_t matrix[9];
        av_display_rotation_set(matrix, c.clockwise);
        uint8_t* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, c.bytes);
        ASSERT_NE(data, nullptr);
        memcpy(data, matrix, c.bytes);
        EXPECT_EQ(displayRotation(stream), c.expected);
    }
    EXPECT_EQ(displayRotation(avformat_new_stream(context, nullptr)), 0);
    avformat_free_context(context);
}

TEST(FfmpegInput, DecodersOpenOrSayWhy)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QString error;
    ASSERT_TRUE(qv::test::writeVideo(clip, {.frames = 2}, &error)) << error.toStdString();
    AVFormatContext* context = openInput(clip, &error);
    ASSERT_NE(context, nullptr) << error.toStdString();
    // The third argument becomes `thread_count`, and the packet time base is copied from the
    // stream.
    AVCodecContext* decoder = openDecoder(context->streams[0], &error, 1);
    ASSERT_NE(decoder, nullptr) << error.toStdString();
    EXPECT_EQ(decoder->thread_count, 1);
    EXPECT_EQ(decoder->pkt_timebase.den, context->streams[0]->time_base.den);
    avcodec_free_context(&decoder);

    // Only `codecpar` is changed, so the stream still opens while no decoder exists for the id;
    // the error quotes the codec's short name.
    context->streams[0]->codecpar->codec_id = AV_CODEC_ID_A64_MULTI; // encoder only
    EXPECT_EQ(openDecoder(context->streams[0], &error, 0), nullptr);
    EXPECT_EQ(error, QStringLiteral("No decoder for the codec \"a64_multi\""));
    avformat_close_input(&context);

    EXPECT_FALSE(ffmpegErrorText(AVERROR(ENOENT)).isEmpty());
}
