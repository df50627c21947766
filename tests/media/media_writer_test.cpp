/*
 * Exercises the media output stack end to end: each test builds synthetic premultiplied frames
 * with sourceFrame, sends them and interleaved stereo audio through a MediaWriter, or through the
 * lower ContainerOutput, SequenceOutput or GifWriter directly, and then inspects what reached the
 * disk. Results are checked with ffprobe, probeMedia, VideoReader, QImageReader and raw byte
 * comparisons. Every writer follows the same call order: open, then writeFrame or writeAudio, then
 * finish or cancel. The first error sticks, and every later call fails without replacing it. Files
 * are staged under a ".partial" name and only take their final name at finish, so several tests
 * list the folder to prove nothing else stays behind.
 */
#include "media/container_output_p.h"
#include "media/gif_writer.h"
#include "media/media_codecs_p.h"
#include "media/media_probe.h"
#include "media/media_writer.h"
#include "media/pixel_conversions.h"
#include "media/png_encoder.h"
#include "media/sequence_output_p.h"
#include "media/video_reader.h"

#include "core/frame_buffer.h"
#include "support/full_disk.h"
#include "support/media_fixtures.h"
#include "support/pixel_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace qv::media;
using qv::core::FrameBuffer;
using qv::test::ffprobe;
using qv::test::ffprobeStream;

namespace {

// Smooth colour along both axes that moves with the frame index; alpha falls off to the right when asked.
FrameBuffer sourceFrame(int width, int height, int index, bool alpha)
{
    // Four floats per pixel, every colour channel already multiplied by alpha. At width 32 and x
    // 16 with alpha on, a = 0.3 + 0.7 * 0.5 = 0.65 and red = 0.65 * 0.5 = 0.325. Blue rises by
    // 0.01 per frame index, so neighbouring frames differ only slightly and a swapped frame shows
    // up.
    FrameBuffer frame(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = frame.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const float a = alpha ? 0.3f + 0.7f * float(x) / float(width) : 1.0f;
            p[0] = a * (0.2f + 0.6f * float(x) / float(width));
            p[1] = a * (0.2f + 0.6f * float(y) / float(height));
            p[2] = a * (0.25f + 0.01f * float(index));
            p[3] = a;
        }
    }
    return frame;
}

// Mean absolute difference over all four channels of every pixel. A size mismatch gives INFINITY,
// so any EXPECT_LT against a tolerance fails instead of reading past the smaller buffer.
double meanDifference(const FrameBuffer& a, const FrameBuffer& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double sum = 0.0;
    for (qint64 i = 0; i < a.pixelCount() * 4; ++i)
        sum += std::abs(a.constData()[i] - b.constData()[i]);
    return sum / double(a.pixelCount() * 4);
}

QStringList entries(const QString& folder)
{
    // Lists only files, hidden ones included, so ".partial" leftovers and the ".filler" of the
    // full disk are seen. Folders, such as one put in a writer's way, never appear, and the names
    // come sorted.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file yields an empty array, so a vanished file compares unequal to
    // any non-empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 32 x 24 at 25 fps by default; every other field keeps the VideoSettings default.
VideoSettings videoOf(VideoCodec codec, int width = 32, int height = 24)
{
    VideoSettings video;
    video.codec = codec;
    video.width = width;
    video.height = height;
    video.frameRate = {25, 1};
    return video;
}

AudioSettings audioOf(AudioCodec codec, int sampleRate = 48000)
{
    AudioSettings audio;
    audio.codec = codec;
    audio.sampleRate = sampleRate;
    return audio;
}

// The samples of a WAV file's data chunk.
QByteArray wavData(const QString& path)
{
    const QByteArray bytes = contents(path);
    const qsizetype at = bytes.indexOf("data");
    // Takes everything after the first "data" tag, skipping the 4-byte tag and the 4-byte chunk
    // size. Without a tag the result is empty, which the size asserts of the callers reject.
    return at < 0 ? QByteArray() : bytes.mid(at + 8);
}

// Codec ids are also passed as plain integers, so the loops reach one value below and one above
// the table, where the name is empty and nothing is supported.
TEST(MediaWriterTest, CodecTables)
{
    EXPECT_EQ(videoCodecDisplayName(H264Codec), QStringLiteral("H.264"));
    EXPECT_EQ(videoCodecDisplayName(ProRes422HqCodec), QStringLiteral("ProRes 422 HQ"));
    EXPECT_EQ(videoCodecDisplayName(QuickTimeAnimationCodec), QStringLiteral("QuickTime Animation"));
    EXPECT_EQ(videoCodecDisplayName(12), QString());
    EXPECT_EQ(videoCodecDisplayName(-1), QString());
    for (int codec = -1; codec <= 12; ++codec) {
        // The ids that must report alpha support; every other id, including the out-of-range ones,
        // must not.
        const bool alpha = codec == 6 || codec == 7 || codec == 8 || codec == 10 || codec == 11;
        EXPECT_EQ(codecSupportsAlpha(codec), alpha) << codec;
        // Debian's FFmpeg and Qt have every encoder of the table.
        EXPECT_EQ(videoEncoderAvailable(codec), codec >= 1 && codec <= 11) << codec;
    }
    // Audio ids 1 to 4 must be available; -1, 0 and 5 must not.
    for (int codec = -1; codec <= 5; ++codec)
        EXPECT_EQ(audioEncoderAvailable(codec), codec >= 1 && codec <= 4) << codec;

    // Odd on both sides, so each rule shows: H.264 and HEVC round both sides up to even (1919 x
    // 1081 to 1920 x 1082), ProRes 422 LT and HQ only the width, and the remaining codecs keep the
    // size.
    const QSize odd(1919, 1081);
    EXPECT_EQ(alignFrameSize(H264Codec, odd), QSize(1920, 1082));
    EXPECT_EQ(alignFrameSize(HevcCodec, odd), QSize(1920, 1082));
    EXPECT_EQ(alignFrameSize(ProRes422LtCodec, odd), QSize(1920, 1081));
    EXPECT_EQ(alignFrameSize(ProRes422HqCodec, odd), QSize(1920, 1081));
    EXPECT_EQ(alignFrameSize(ProRes4444Codec, odd), odd);
    EXPECT_EQ(alignFrameSize(QuickTimeAnimationCodec, odd), odd);
    EXPECT_EQ(alignFrameSize(PngCodec, odd), odd);
}

// 1920 * 1080 * 30 = 62,208,000 pixels a second; 8,709,000 bit/s is 0.14 bit per pixel, and
// quality 0 gives 2,488,000, that is 0.04 bit per pixel. The default quality gives the same rate
// as quality 2.
TEST(MediaWriterTest, AutomaticBitRate)
{
    VideoSettings video = videoOf(H264Codec, 1920, 1080);
    video.frameRate = {30, 1};
    EXPECT_EQ(detail::videoBitRate(video, QSize(1920, 1080)), 8709000);
    video.quality = 7; // unknown qualities count as 2
    EXPECT_EQ(detail::videoBitRate(video, QSize(1920, 1080)), 8709000);
    video.quality = 0;
    EXPECT_EQ(detail::videoBitRate(video, QSize(1920, 1080)), 2488000);
    video.codec = HevcCodec;
    video.quality = 2;
    EXPECT_EQ(detail::videoBitRate(video, QSize(1920, 1080)),
              std::llround(1920 * 0.14 * 0.65 * 1080 * 30 / 1000.0) * 1000);
    // A 16 x 16 frame works out to under a thousand bit/s, so the result is the 200,000 floor.
    EXPECT_EQ(detail::videoBitRate(video, QSize(16, 16)), 200000);
    // An explicit bit rate wins over every computed one, floor included.
    video.bitRate = 1234567;
    EXPECT_EQ(detail::videoBitRate(video, QSize(1920, 1080)), 1234567);
}

// A bracketed run of '#' in the file name becomes the zero-padded frame number, as wide as the run
// but never cut short (12345 keeps five digits). Without such a run, "_" and a five-digit number
// go before the last suffix, or at the end when there is none. Brackets holding anything else, or
// nothing, are left alone, as is a run in a folder name.
TEST(MediaWriterTest, SequenceFramePaths)
{
    const struct
    {
        const char* path;
        qint64 frame;
        const char* expected;
    } cases[] = {
        {"shot_[####].png", 7, "shot_0007.png"},
        {"shot_[####].png", 12345, "shot_12345.png"},
        {"render/shot.png", 7, "render/shot_00007.png"},
        {"shot.png", 7, "shot_00007.png"},
        {"render/shot", 7, "render/shot_00007"},
        {"a[#x#].png", 7, "a[#x#]_00007.png"},
        {"a[].png", 7, "a[]_00007.png"},
        {"/out/[##]/f[###].png", 7, "/out/[##]/f007.png"},
        {"/out/v2.take.tiff", 3, "/out/v2.take_00003.tiff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sequenceFramePath(QString::fromUtf8(c.path), c.frame), QString::fromUtf8(c.expected)) << c.path;
}

// Each refused open must set an exact message, fail every later call with that same message and
// leave no file in the folder.
TEST(MediaWriterTest, OpenRefusesWhatCannotBeWritten)
{
    const QTemporaryDir dir;
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // A zero side is refused even though the other side is valid.
    VideoSettings zeroWidth = videoOf(H264Codec, 0, 10);
    VideoSettings noRate = videoOf(H264Codec);
    // A zero denominator makes the rate undefined.
    noRate.frameRate = {30, 0};
    VideoSettings rotated = videoOf(H264Codec);
    // Only quarter turns can be stored, so 45 degrees is refused before any file is made.
    rotated.rotation = 45;
    const struct
    {
        QString path;
        VideoSettings video;
        AudioSettings audio;
        const char* error;
    } cases[] = {
        {path("a.mp4"), zeroWidth, {}, "The frame size 0 x 10 is not valid."},
        {path("a.mp4"), noRate, {}, "The frame rate is not valid."},
        {path("a.mp4"), rotated, {}, "Rotation metadata must be a multiple of 90 degrees."},
        {path("a.mp4"), {}, {}, "Nothing to write: neither a video nor an audio codec was chosen."},
        {path("a.wav"), {}, audioOf(Pcm16Codec, 7999), "The sample rate 7999 Hz is not supported."},
        {path("a.wav"), {}, audioOf(Pcm16Codec, 192001), "The sample rate 192001 Hz is not supported."},
        {path("a.ogg"), videoOf(H264Codec), {}, "Unknown output type \".ogg\"."},
        {path("a.mp4"), videoOf(ProRes422Codec), audioOf(AacCodec),
         "A .mp4 file cannot hold ProRes 422 with this audio codec."},
        {path("a.mp4"), {}, audioOf(AacCodec), "A .mp4 file cannot hold audio only."},
        {path("a.mov"), videoOf(ProRes422HqCodec), audioOf(PcmFloatCodec),
         "A .mov file cannot hold ProRes 422 HQ with this audio codec."},
        {path("a.mov"), videoOf(PngCodec), {}, "A .mov file cannot hold PNG."},
        {path("a.m4a"), {}, audioOf(Pcm16Codec), "A .m4a file cannot hold audio only."},
        {path("a.wav"), videoOf(H264Codec), audioOf(Pcm16Codec),
         "A .wav file cannot hold H.264 with this audio codec."},
        {path("a.png"), videoOf(JpegCodec), {}, "A .png file cannot hold JPEG."},
        {path("a.gif"), videoOf(GifCodec), audioOf(AacCodec), "A .gif file cannot hold GIF with this audio codec."},
    };
    // A new writer per case, so no case inherits the sticky error of the one before.
    for (const auto& c : cases) {
        MediaWriter writer;
        EXPECT_FALSE(writer.open(c.path, c.video, c.audio)) << c.error;
        EXPECT_EQ(writer.errorString(), QString::fromUtf8(c.error));
        // The frame is valid, so the failure comes only from the earlier refusal.
        EXPECT_FALSE(writer.writeFrame(sourceFrame(32, 24, 0, false)));
        EXPECT_EQ(writer.errorString(), QString::fromUtf8(c.error)) << "the first error stays";
        EXPECT_FALSE(writer.finish());
    }
    // The message lists whatever was left, so a stray ".partial" is named in the failure.
    EXPECT_TRUE(entries(dir.path()).isEmpty()) << entries(dir.path()).join(u' ').toStdString();

    // A folder that cannot be made, and one that takes no files even from root.
    ASSERT_TRUE(qv::test::writeText(path("file"), "x"));
    MediaWriter inFile;
    EXPECT_FALSE(inFile.open(path("file/out.mp4"), videoOf(H264Codec), {}));
    EXPECT_EQ(inFile.errorString(),
              QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(path("file"))));
    MediaWriter procfs;
    // The proc file system takes no new files even from root, so the folder check fails at open
    // and not at the first frame.
    EXPECT_FALSE(procfs.open(QStringLiteral("/proc/shot.png"), videoOf(PngCodec), {}));
    EXPECT_EQ(procfs.errorString(), QStringLiteral("Cannot write to the folder /proc."));
    EXPECT_FALSE(procfs.writeFrame(sourceFrame(32, 24, 0, false)));
    QFile::remove(path("file"));

    // The edges of the accepted ranges, an upper-case suffix and a missing folder.
    for (const int rate : {8000, 192000}) {
        MediaWriter writer;
        EXPECT_TRUE(writer.open(path("edge.wav"), {}, audioOf(Pcm16Codec, rate))) << writer.errorString().toStdString();
    }
    MediaWriter upper;
    // Two missing folder levels and an upper-case ".MP4" suffix; open must create the folders and
    // treat the suffix as mp4.
    const QString nested = dir.filePath(QStringLiteral("new/folder/UP.MP4"));
    ASSERT_TRUE(upper.open(nested, videoOf(H264Codec), {})) << upper.errorString().toStdString();
    // Open already makes the output file, under its final name plus ".partial".
    EXPECT_TRUE(QFileInfo::exists(nested + QStringLiteral(".partial")));
    // Cancel removes the staged file before anything takes the final name.
    upper.cancel();
    EXPECT_FALSE(QFileInfo::exists(nested + QStringLiteral(".partial")));
}

// One container output to write, and what ffprobe, probeMedia and the reader must report for it. A
// null audioName means no audio stream is expected; stored is the coded size after alignment,
// larger than width x height when the codec pads.
struct RoundTrip
{
    const char* file;
    VideoCodec video;
    AudioCodec audio;
    int width;
    int height;
    bool alpha;
    int frames;
    qv::model::FrameRate rate;
    const char* videoName;
    const char* pixelFormat;
    const char* audioName;
    const char* description;
    QSize stored;
    double tolerance; // mean difference of the first and last frames
};

// Writes trip.frames frames and after each one enough stereo audio to reach the end of that frame,
// then finishes and checks the byte count against the final file.
void writeRoundTrip(const QString& path, const RoundTrip& trip)
{
    VideoSettings video = videoOf(trip.video, trip.width, trip.height);
    // Alpha decides both what sourceFrame makes and whether the writer is asked to keep it.
    video.alpha = trip.alpha;
    video.frameRate = trip.rate;
    const AudioSettings audio = audioOf(trip.audio);
    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, video, audio)) << writer.errorString().toStdString();
    EXPECT_EQ(writer.encoderDescription(), QString::fromLatin1(trip.description));
    qint64 samplesWritten = 0;
    for (int i = 0; i < trip.frames; ++i) {
        ASSERT_TRUE(writer.writeFrame(sourceFrame(trip.width, trip.height, i, trip.alpha)))
            << writer.errorString().toStdString();
        if (trip.audio == NoAudioCodec)
            continue;
        // Audio up to the end of the frame, as a render does it.
        const qint64 target =
            std::llround(double(i + 1) * trip.rate.denominator / trip.rate.numerator * audio.sampleRate);
        // Interleaved stereo: two floats per sample frame.
        std::vector<float> samples(size_t(target - samplesWritten) * 2);
        for (size_t s = 0; s < samples.size() / 2; ++s) {
            const float value = 0.5f * std::sin(float(samplesWritten + qint64(s)) * 0.05f);
            samples[2 * s] = value;
            // The right channel is the left one negated, so the two channels never match.
            samples[2 * s + 1] = -value;
        }
        ASSERT_TRUE(writer.writeAudio(samples.data(), target - samplesWritten)) << writer.errorString().toStdString();
        samplesWritten = target;
    }
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    // The writer's byte count must equal the size of the file that ends up under the final name.
    EXPECT_EQ(writer.bytesWritten(), QFileInfo(path).size());
}

// Writes each trip and checks it three ways: ffprobe for stream properties, probeMedia for what
// the application itself reads, and VideoReader for the decoded pixels of the first and last
// frames.
void checkRoundTrips(std::span<const RoundTrip> trips)
{
    const QTemporaryDir dir;
    for (const RoundTrip& trip : trips) {
        SCOPED_TRACE(trip.file);
        const QString path = dir.filePath(QString::fromLatin1(trip.file));
        writeRoundTrip(path, trip);
        // A fatal ASSERT inside writeRoundTrip only returns from that helper, so the loop stops
        // here instead of probing a file that was never finished.
        if (::testing::Test::HasFatalFailure())
            return;

        // "-count_frames" makes ffprobe decode the stream, so nb_read_frames counts real frames
        // rather than a header value.
        const QJsonObject probe = ffprobe(path, {QStringLiteral("-count_frames")});
        const QJsonObject video = ffprobeStream(probe, QStringLiteral("video"));
        EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QLatin1String(trip.videoName));
        EXPECT_EQ(video.value(QStringLiteral("pix_fmt")).toString(), QLatin1String(trip.pixelFormat));
        EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), trip.stored.width());
        EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), trip.stored.height());
        EXPECT_EQ(video.value(QStringLiteral("nb_read_frames")).toString().toInt(), trip.frames);
        EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(),
                  QStringLiteral("%1/%2").arg(trip.rate.numerator).arg(trip.rate.denominator));
        // H.264 and HEVC output must have no B-frames and must be tagged BT.709 with limited
        // ("tv") range.
        if (detail::isH26x(trip.video)) {
            EXPECT_EQ(video.value(QStringLiteral("has_b_frames")).toInt(), 0);
            EXPECT_EQ(video.value(QStringLiteral("color_primaries")).toString(), QStringLiteral("bt709"));
            EXPECT_EQ(video.value(QStringLiteral("color_range")).toString(), QStringLiteral("tv"));
        }
        const QJsonObject audio = ffprobeStream(probe, QStringLiteral("audio"));
        // With no audio expected, audioName is null and the codec name must come back empty.
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QLatin1String(trip.audioName));
        if (trip.audioName) {
            EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
        }

        const MediaInfo info = probeMedia(path);
        ASSERT_TRUE(info.error.isEmpty()) << info.error.toStdString();
        EXPECT_EQ(QSize(info.width, info.height), trip.stored);
        EXPECT_EQ(info.frameRate, trip.rate);
        EXPECT_EQ(info.hasAlpha, trip.alpha);
        EXPECT_EQ(info.hasAudio, trip.audioName != nullptr);
        if (trip.audioName) {
            // The audio must last as long as the video within 0.05 s: 48 frames at 25 fps make
            // 1.92 s.
            EXPECT_NEAR(info.audioDuration, double(trip.frames) * trip.rate.denominator / trip.rate.numerator, 0.05);
        }

        VideoReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.errorString().toStdString();
        ReadOptions options;
        // The cache is off so each of the two reads decodes from the file.
        options.useCache = false;
        for (const int index : {0, trip.frames - 1}) {
            const FrameResult result = reader.readFrame(index, options);
            ASSERT_TRUE(result.ok()) << result.error.toStdString();
            const FrameBuffer source = sourceFrame(trip.width, trip.height, index, trip.alpha);
            // The crop drops any padding, so only the picture that was actually sent is compared.
            const FrameBuffer decoded = result.frame.copy(QRect(0, 0, trip.width, trip.height));
            EXPECT_LT(meanDifference(decoded, source), trip.tolerance) << "frame " << index;
            // Only the H.264 odd-size trip is wider when stored. There x = 1919 and y = 1081, so
            // column 1919 is checked against column 1918 at row 540, and row 1081 against row 1080
            // at column 959.
            if (trip.stored.width() > trip.width) {
                // The padding repeats the last column and row.
                const int x = trip.stored.width() - 1;
                const int y = trip.stored.height() - 1;
                EXPECT_TRUE(
                    qv::test::pixelNear(result.frame, x, y / 2, qv::test::pixelAt(result.frame, x - 1, y / 2), 0.03f));
                EXPECT_TRUE(
                    qv::test::pixelNear(result.frame, x / 2, y, qv::test::pixelAt(result.frame, x / 2, y - 1), 0.03f));
            }
        }
    }
}

// Lossy H.264 and HEVC get 0.02, ProRes 0.005 and lossless QuickTime Animation 0.003. The
// 24000/1001 rate checks that a fractional rate survives exactly, and the 63 x 47 QuickTime
// Animation trip checks an odd size kept without padding.
TEST(MediaWriterTest, ContainerRoundTrips)
{
    // clang-format off
    const RoundTrip trips[] = {
        {"h264.mp4", H264Codec, AacCodec, 64, 48, false, 48, {25, 1}, "h264", "yuv420p", "aac", "libx264 + aac",
         {64, 48}, 0.02},
        {"hevc.mp4", HevcCodec, NoAudioCodec, 64, 48, false, 48, {24000, 1001}, "hevc", "yuv420p", nullptr,
         "libx265", {64, 48}, 0.02},
        {"hq.mov", ProRes422HqCodec, Pcm24Codec, 64, 48, false, 48, {30, 1}, "prores", "yuv422p10le", "pcm_s24le",
         "prores_ks + pcm_s24le", {64, 48}, 0.005},
        // FFmpeg decodes ProRes 4444 to 12 bits.
        {"4444.mov", ProRes4444Codec, NoAudioCodec, 64, 48, true, 48, {25, 1}, "prores", "yuva444p12le", nullptr,
         "prores_ks", {64, 48}, 0.005},
        {"rle.mov", QuickTimeAnimationCodec, NoAudioCodec, 63, 47, true, 48, {25, 1}, "qtrle", "argb", nullptr,
         "qtrle", {63, 47}, 0.003},
    };
    // clang-format on
    checkRoundTrips(trips);
}

// H.264 needs even sides and ProRes 422 an even width: the encoder's picture repeats the last column and row.
TEST(MediaWriterTest, OddSizesArePaddedWhereTheCodecNeedsIt)
{
    // clang-format off
    const RoundTrip trips[] = {
        {"odd.mp4", H264Codec, NoAudioCodec, 1919, 1081, false, 3, {25, 1}, "h264", "yuv420p", nullptr, "libx264",
         {1920, 1082}, 0.02},
        {"odd.mov", ProRes422Codec, NoAudioCodec, 1919, 1081, false, 3, {25, 1}, "prores", "yuv422p10le", nullptr,
         "prores_ks", {1920, 1081}, 0.005},
    };
    // clang-format on
    checkRoundTrips(trips);
}

// Each audio codec is first written and then refused a frame, which must discard the output; a
// second writer then writes one clean second and the result is probed.
TEST(MediaWriterTest, AudioOnlyOutputs)
{
    const QTemporaryDir dir;
    const struct
    {
        const char* file;
        AudioCodec codec;
        const char* name;
    } cases[] = {{"s16.wav", Pcm16Codec, "pcm_s16le"},
                 {"s24.wav", Pcm24Codec, "pcm_s24le"},
                 {"f32.wav", PcmFloatCodec, "pcm_f32le"},
                 {"aac.m4a", AacCodec, "aac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        MediaWriter writer;
        // 44100 Hz, so the one-second buffer below holds 44100 stereo sample frames.
        ASSERT_TRUE(writer.open(path, {}, audioOf(c.codec, 44100))) << writer.errorString().toStdString();
        EXPECT_EQ(writer.encoderDescription(), QLatin1String(c.name));
        std::vector<float> samples(44100 * 2, 0.25f);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer.writeAudio(samples.data(), 44100 / 3));
        // A null pointer, or a count of zero, is accepted without error.
        EXPECT_TRUE(writer.writeAudio(nullptr, 10));
        EXPECT_TRUE(writer.writeAudio(samples.data(), 0));
        // Refusing a frame ends the whole output, so no ".partial" remains and finish fails.
        EXPECT_FALSE(writer.writeFrame(sourceFrame(8, 8, 0, false)));
        EXPECT_EQ(writer.errorString(), QStringLiteral("This file has no video."));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".partial"))) << "a refusal ends the output at once";
        EXPECT_FALSE(writer.finish());
        // Nothing named like this case's file remains after the refusal.
        EXPECT_TRUE(entries(dir.path()).filter(QLatin1String(c.file)).isEmpty());

        MediaWriter again;
        ASSERT_TRUE(again.open(path, {}, audioOf(c.codec, 44100)));
        // Exactly 44100 sample frames, so probeMedia must report a duration near 1.0 s.
        ASSERT_TRUE(again.writeAudio(samples.data(), 44100));
        ASSERT_TRUE(again.finish()) << again.errorString().toStdString();
        const QJsonObject audio = ffprobeStream(ffprobe(path), QStringLiteral("audio"));
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QLatin1String(c.name));
        EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
        EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 2);
        const MediaInfo info = probeMedia(path);
        EXPECT_TRUE(info.hasAudio);
        EXPECT_FALSE(info.hasVideo);
        EXPECT_NEAR(info.audioDuration, 1.0, 0.03);
    }
}

// Three stereo sample frames: the out-of-range pair, the full-scale pair, and 0.5 with 0.
TEST(MediaWriterTest, PcmSamplesAreClampedAndScaled)
{
    const QTemporaryDir dir;
    const float samples[] = {1.5f, -1.5f, 1.0f, -1.0f, 0.5f, 0.0f};
    const QString s16 = dir.filePath(QStringLiteral("s16.wav"));
    const QString s24 = dir.filePath(QStringLiteral("s24.wav"));
    // The same six samples go into a 16-bit and a 24-bit WAV file.
    for (const auto& [path, codec] : {std::pair{s16, Pcm16Codec}, std::pair{s24, Pcm24Codec}}) {
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, {}, audioOf(codec)));
        ASSERT_TRUE(writer.writeAudio(samples, 3));
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    }
    const QByteArray words = wavData(s16);
    ASSERT_GE(words.size(), 12);
    std::vector<int16_t> values(6);
    // Copied straight into int16_t, which reads WAV's little-endian samples correctly on a
    // little-endian host.
    std::memcpy(values.data(), words.constData(), 12);
    // Both 1.5 and 1.0 clamp to 32767, and the negative ones to -32767, never -32768. 0.5 * 32767
    // = 16383.5, which rounds up to 16384.
    EXPECT_EQ(values, (std::vector<int16_t>{32767, -32767, 32767, -32767, 16384, 0}));

    // 24-bit samples keep the top three bytes of lround(x * 8388607) << 8.
    const QByteArray triples = wavData(s24);
    ASSERT_GE(triples.size(), 18);
    auto sample24 = [&](int i) {
        const auto* b = reinterpret_cast<const uchar*>(triples.constData()) + 3 * i;
        // The three bytes go into the top of a 32-bit word, and the arithmetic shift right by 8
        // restores the sign.
        return int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24) >> 8;
    };
    EXPECT_EQ(sample24(0), 8388607);
    EXPECT_EQ(sample24(1), -8388607);
    // 0.5 * 8388607 = 4194303.5, which rounds to 4194304.
    EXPECT_EQ(sample24(4), 4194304);
}

// Drives ContainerOutput directly to watch its audio buffer. Only whole encoder frames are sent;
// the remainder waits until finish.
TEST(MediaWriterTest, AudioIsSentInWholeEncoderFrames)
{
    const QTemporaryDir dir;
    VideoSettings none;
    std::vector<float> samples(3000 * 2, 0.1f);
    for (const auto& [codec, frameSize] : {std::pair{AacCodec, 1024}, std::pair{Pcm16Codec, 2048}}) {
        detail::ContainerOutput output;
        QString description;
        QString error;
        const QString path = dir.filePath(
            QStringLiteral("framing%1.%2").arg(codec).arg(QLatin1String(codec == AacCodec ? "m4a" : "wav")));
        // "ipod" is the muxer for the .m4a file and "wav" for the .wav file; the empty size goes
        // with the empty video settings.
        ASSERT_TRUE(output.open(codec == AacCodec ? "ipod" : "wav", path, path, none, audioOf(codec), QSize(),
                                &description, &error))
            << error.toStdString();
        // AAC encodes 1024 samples per frame, while this output sends PCM in blocks of 2048.
        EXPECT_EQ(output.audioFrameSize(), frameSize);
        ASSERT_TRUE(output.writeAudio(samples.data(), 1500, &error));
        // With AAC, 1500 samples send one frame of 1024 and keep 476. With PCM none is sent and
        // all 1500 are kept.
        EXPECT_EQ(output.audioTimestamp(), 1500 / frameSize * frameSize);
        EXPECT_EQ(output.bufferedAudioFrames(), 1500 % frameSize);
        ASSERT_TRUE(output.writeAudio(samples.data(), 3000, &error));
        // 4500 in all: four AAC frames (4096 samples) with 404 kept, or two PCM blocks (4096) with
        // 404 kept.
        EXPECT_EQ(output.audioTimestamp(), 4500 / frameSize * frameSize);
        EXPECT_EQ(output.bufferedAudioFrames(), 4500 % frameSize);
        ASSERT_TRUE(output.finish(&error)) << error.toStdString();
        // Finish sends the 404 buffered samples as a short last frame, bringing the timestamp to
        // 4500.
        EXPECT_EQ(output.audioTimestamp(), 4500) << "finish sends the short last frame";
        if (codec == Pcm16Codec) {
            // For PCM the file must hold exactly the 4500 samples sent.
            EXPECT_EQ(probeMedia(path).audioSampleCount, 4500);
        }
    }
}

TEST(MediaWriterTest, OnlyThePartialFileExistsUntilFinish)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.mp4"));
    const QString partial = path + QStringLiteral(".partial");
    const QByteArray old("an older render");
    // An older file already stands at the final name; it must survive anything short of a finish.
    ASSERT_TRUE(qv::test::writeText(path, old));

    // Cancelled after three frames: no partial file, the older file byte for byte.
    {
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, videoOf(H264Codec), audioOf(AacCodec)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(writer.writeFrame(sourceFrame(32, 24, i, false)));
        // While writing, the staged file sits next to the old one, and the old one is untouched.
        EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("out.mp4"), QStringLiteral("out.mp4.partial")}));
        EXPECT_EQ(contents(path), old);
        // Bytes already reached the staged file, so cancel has real data to discard.
        EXPECT_GT(writer.bytesWritten(), 0);
        writer.cancel();
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.mp4")});
        EXPECT_EQ(contents(path), old);
        // A second cancel does nothing, and finish after cancel fails.
        writer.cancel();
        EXPECT_FALSE(writer.finish());
    }
    // Destroyed unfinished: the same.
    {
        // Destroying an unfinished writer behaves like cancel: the staged file goes and the old
        // file stays.
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, videoOf(H264Codec), {}));
        ASSERT_TRUE(writer.writeFrame(sourceFrame(32, 24, 0, false)));
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.mp4")});
    EXPECT_EQ(contents(path), old);

    // A leftover partial file of a crashed render is not in the way; finish replaces the older file.
    ASSERT_TRUE(qv::test::writeText(partial, "leftover"));
    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, videoOf(H264Codec), {}));
    // A 40 x 30 frame into a 32 x 24 output is accepted, and the stored width below must still be
    // 32.
    ASSERT_TRUE(writer.writeFrame(sourceFrame(40, 30, 0, false))) << "another size is scaled";
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.mp4")});
    EXPECT_EQ(writer.bytesWritten(), QFileInfo(path).size());
    // A second finish after a successful one reports success again.
    EXPECT_TRUE(writer.finish()) << "a second finish";
    writer.cancel();
    // After a finish, cancel leaves the file in place.
    EXPECT_TRUE(QFileInfo::exists(path)) << "cancel never touches a finished output";
    EXPECT_EQ(ffprobeStream(ffprobe(path), QStringLiteral("video")).value(QStringLiteral("width")).toInt(), 32);
}

TEST(MediaWriterTest, FailuresRemoveTheOutputAndKeepTheFirstError)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.mov"));
    MediaWriter closed;
    // A writer that was never opened fails with its own message.
    EXPECT_FALSE(closed.writeFrame(sourceFrame(8, 8, 0, false)));
    EXPECT_EQ(closed.errorString(), QStringLiteral("The writer is not open."));

    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, videoOf(ProRes422Codec), {}));
    float sample[2] = {0.0f, 0.0f};
    // A video-only ProRes .mov has no audio stream, so audio is refused, and that error ends the
    // output.
    EXPECT_FALSE(writer.writeAudio(sample, 1));
    EXPECT_EQ(writer.errorString(), QStringLiteral("This file has no audio."));
    EXPECT_FALSE(writer.writeFrame(sourceFrame(32, 24, 0, false))) << "every call after an error fails";
    EXPECT_EQ(writer.errorString(), QStringLiteral("This file has no audio."));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".partial"))) << "a refusal ends the output at once";
    EXPECT_FALSE(writer.finish());
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    MediaWriter empty;
    ASSERT_TRUE(empty.open(path, videoOf(ProRes422Codec), {}));
    // A null FrameBuffer is refused with its own message, and the staged file is removed at once.
    EXPECT_FALSE(empty.writeFrame(FrameBuffer()));
    EXPECT_EQ(empty.errorString(), QStringLiteral("An empty frame was passed to the writer."));
    EXPECT_TRUE(entries(dir.path()).isEmpty());
    EXPECT_FALSE(empty.finish());

    // A folder in the way of the final name: the finished file cannot be moved there, and nothing else is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.mov")));
    ASSERT_TRUE(qv::test::writeText(dir.filePath(QStringLiteral("taken.mov/keep")), "x"));
    MediaWriter blocked;
    ASSERT_TRUE(blocked.open(dir.filePath(QStringLiteral("taken.mov")), videoOf(ProRes422Codec), {}));
    ASSERT_TRUE(blocked.writeFrame(sourceFrame(32, 24, 0, false)));
    EXPECT_FALSE(blocked.finish());
    EXPECT_EQ(blocked.errorString(), QStringLiteral("Cannot move the finished file to %1.")
                                         .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("taken.mov")))));
    // The staged file is gone, and entries lists files only, so the blocking folder does not show
    // here. Its content is checked separately and is untouched.
    EXPECT_EQ(entries(dir.path()), QStringList());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("taken.mov/keep"))));
}

// Rotation is normalized into 0 to 359: -90 becomes 270 and 360 becomes 0. A zero rotation writes
// no side data at all.
TEST(MediaWriterTest, RotationIsStoredAsMetadata)
{
    const QTemporaryDir dir;
    for (const auto& [rotation, stored] :
         {std::pair{-90, 270}, std::pair{270, 270}, std::pair{90, 90}, std::pair{360, 0}}) {
        // Adding 1000 keeps the file names free of a minus sign: r910, r1270, r1090, r1360.
        const QString path = dir.filePath(QStringLiteral("r%1.mp4").arg(rotation + 1000));
        VideoSettings video = videoOf(H264Codec, 16, 8);
        video.rotation = rotation;
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, video, {})) << rotation;
        ASSERT_TRUE(writer.writeFrame(sourceFrame(16, 8, 0, false)));
        ASSERT_TRUE(writer.finish());
        const MediaInfo info = probeMedia(path);
        EXPECT_EQ(info.rotation, stored) << rotation;
        const QJsonArray sideData =
            ffprobeStream(ffprobe(path), QStringLiteral("video")).value(QStringLiteral("side_data_list")).toArray();
        EXPECT_EQ(sideData.isEmpty(), stored == 0) << rotation;
    }
}

// x265 prints straight to the process's standard error unless told not to.
TEST(MediaWriterTest, HevcWritesNothingToStandardError)
{
    const QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("stderr.txt"));
    // File descriptor 2 is saved so it can be restored after the capture.
    const int saved = ::dup(2);
    const int file = ::open(QFile::encodeName(capture).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    bool ok = false;
    {
        // The writer lives in its own scope so that its destruction also happens while standard
        // error is captured.
        MediaWriter writer;
        ok = writer.open(dir.filePath(QStringLiteral("quiet.mp4")), videoOf(HevcCodec), {});
        for (int i = 0; ok && i < 5; ++i)
            ok = writer.writeFrame(sourceFrame(32, 24, i, false));
        ok = ok && writer.finish();
    }
    ::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_TRUE(ok);
    // Anything captured is printed in the failure message.
    EXPECT_EQ(QFileInfo(capture).size(), 0) << contents(capture).toStdString();
}

TEST(MediaWriterTest, GifOutputAppliesTheAlphaThreshold)
{
    const QTemporaryDir dir;
    // One row of four pixels whose red equals alpha, so each pixel is a premultiplied red at that
    // alpha.
    FrameBuffer frame(4, 1);
    const float alphas[] = {0.49f, 0.5f, 0.0f, 1.0f};
    for (int x = 0; x < 4; ++x) {
        float* p = frame.scanLine(0) + 4 * x;
        p[0] = alphas[x];
        p[1] = p[2] = 0.0f;
        p[3] = alphas[x];
    }
    // At threshold 0.5, alpha 0.5 counts as opaque and 0.49 does not. At 2.0 only the fully opaque
    // pixel stays opaque.
    for (const auto& [threshold, opaque] : {std::pair{0.5f, std::vector<bool>{false, true, false, true}},
                                            std::pair{2.0f, std::vector<bool>{false, false, false, true}}}) {
        const QString path = dir.filePath(QStringLiteral("anim%1.gif").arg(threshold));
        VideoSettings video = videoOf(GifCodec, 4, 1);
        video.alpha = true;
        video.gifAlphaThreshold = threshold;
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, video, {})) << writer.errorString().toStdString();
        EXPECT_EQ(writer.encoderDescription(), QStringLiteral("gif (built in)"));
        ASSERT_TRUE(writer.writeFrame(frame));
        ASSERT_TRUE(writer.writeFrame(frame));
        // GIF output does not appear under its final name before finish.
        EXPECT_FALSE(QFileInfo::exists(path));
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
        EXPECT_EQ(entries(dir.path()).filter(QStringLiteral(".partial")), QStringList());
        // The writer's byte count must equal the size of the final GIF.
        EXPECT_EQ(writer.bytesWritten(), QFileInfo(path).size());
        const QImage image = QImageReader(path).read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(4, 1));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(qAlpha(image.pixel(x, 0)) == 255, opaque[size_t(x)]) << "threshold " << threshold << " x " << x;
    }
}

// Each case writes six frames and checks names, total bytes, stored alpha and depth, and the
// pixels of the first and last frames. JPEG is asked for alpha and 16 bits but must store neither.
// "tiff8.tif" has no placeholder, so its frames get the "_00010" form.
TEST(MediaWriterTest, ImageSequenceRoundTrips)
{
    const struct
    {
        const char* name;
        VideoCodec codec;
        bool alpha;
        bool sixteen;
        bool storedAlpha;
        int storedDepth;
        float tolerance;
    } cases[] = {
        {"png8_[####].png", PngCodec, true, false, true, 8, 1.0f / 255},
        {"png16_[####].png", PngCodec, true, true, true, 16, 1e-4f},
        {"png8_opaque_[####].png", PngCodec, false, false, false, 8, 1.0f / 255},
        {"jpeg_[####].jpg", JpegCodec, true, true, false, 8, 0.04f},
        {"tiff8.tif", TiffCodec, false, false, false, 8, 1.0f / 255},
        {"tiff16.tiff", TiffCodec, true, true, true, 16, 1e-4f},
    };
    const QTemporaryDir dir;
    constexpr int kFrames = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        VideoSettings video = videoOf(c.codec, 32, 24);
        video.alpha = c.alpha;
        video.sixteenBit = c.sixteen;
        // Frame numbers start at 10, so the six files are numbered 10 to 15.
        video.firstFrameNumber = 10;
        // Black is the background that frames are flattened onto when alpha is not kept.
        video.background = Qt::black;
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, video, {})) << writer.errorString().toStdString();
        // Image sequences are encoded by Qt, and the description is "Qt " followed by the codec's
        // display name.
        EXPECT_EQ(writer.encoderDescription(), QStringLiteral("Qt %1").arg(videoCodecDisplayName(c.codec)));
        for (int i = 0; i < kFrames; ++i)
            ASSERT_TRUE(writer.writeFrame(sourceFrame(32, 24, i, c.alpha)));
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
        qint64 bytes = 0;
        for (int i = 0; i < kFrames; ++i) {
            const QString framePath = sequenceFramePath(path, 10 + i);
            ASSERT_TRUE(QFileInfo::exists(framePath)) << framePath.toStdString();
            bytes += QFileInfo(framePath).size();
        }
        // For a sequence the byte count is the sum of all frame files.
        EXPECT_EQ(writer.bytesWritten(), bytes);
        EXPECT_TRUE(entries(dir.path()).filter(QStringLiteral(".partial")).isEmpty());

        for (const int i : {0, kFrames - 1}) {
            const QString framePath = sequenceFramePath(path, 10 + i);
            const MediaInfo info = probeMedia(framePath);
            EXPECT_EQ(info.hasAlpha, c.storedAlpha);
            EXPECT_EQ(info.bitDepth, c.storedDepth);
            const QImage image = QImageReader(framePath).read();
            ASSERT_FALSE(image.isNull());
            // Without kept alpha the picture is flattened over the black background: its premultiplied colour.
            const FrameBuffer read = FrameBuffer::fromImage(image);
            const FrameBuffer source = sourceFrame(32, 24, i, c.alpha);
            FrameBuffer expected = source;
            // For the opaque cases sourceFrame already sets alpha to 1, so this changes nothing.
            // For JPEG it forces alpha to 1 and keeps the premultiplied colour, which is that
            // colour over black.
            if (!c.storedAlpha) {
                for (qint64 p = 0; p < expected.pixelCount(); ++p)
                    expected.data()[4 * p + 3] = 1.0f;
            }
            EXPECT_LT(meanDifference(read, expected), c.tolerance) << "frame " << i;
        }
    }
}

// An opaque 8-bit PNG sequence makes each file's rows as it encodes them: the files hold the very bytes of the
// frame flattened over the background first and then encoded, also for a frame whose fill was put off.
// 8-bit PNG sequence files, flattened or with straight alpha, are the whole picture's bytes through the encoder, and
// read back as that picture, whether the frame is whole, only a put-off fill, or rows written between a fill's.
TEST(MediaWriterTest, EightBitPngSequenceFilesAreTheWholePicturesBytes)
{
    // Three frames: a gradient with alpha, a uniform half-transparent fill, and the same fill with
    // rows 10 to 24 overwritten.
    FrameBuffer filled(64, 40);
    filled.fill(0.1f, 0.2f, 0.05f, 0.5f);
    FrameBuffer band = filled;
    float* rows = band.rowsForWriting(10, 25);
    // The index starts 10 rows into the frame, so only rows 10 to 24 are set, to values i % 97 /
    // 96 between 0 and 1.
    for (int i = 10 * 64 * 4; i < 25 * 64 * 4; ++i)
        rows[i] = float(i % 97) / 96.0f;
    const FrameBuffer frames[] = {sourceFrame(64, 40, 0, true), filled, band};
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "straight alpha" : "flattened");
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("flat_[##].png"));
        VideoSettings video = videoOf(PngCodec, 64, 40);
        video.alpha = alpha;
        video.background = QColor(40, 90, 201);
        // With alpha kept the default spec is used; otherwise the spec carries the background to
        // flatten onto, as the writer must do.
        const px::ColorSpec spec = alpha ? px::ColorSpec() : px::ColorSpec(video.background);
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, video, {})) << writer.errorString().toStdString();
        for (const FrameBuffer& frame : frames)
            ASSERT_TRUE(writer.writeFrame(frame));
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
        for (int i = 0; i < 3; ++i) {
            QFile file(sequenceFramePath(path, i));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << i;
            const QByteArray bytes = file.readAll();
            const QImage picture = px::toImage8(frames[i], spec);
            // Each file's bytes must equal encodePng of the same frame converted to 8 bits with
            // the same spec.
            EXPECT_EQ(bytes, encodePng(picture)) << "frame " << i;
            // Decoding the file must give back exactly that 8-bit picture.
            EXPECT_EQ(QImage::fromData(bytes, "PNG").convertToFormat(picture.format()), picture) << "frame " << i;
        }
    }
}

TEST(MediaWriterTest, ACancelledSequenceKeepsTheEarlierFrames)
{
    const QTemporaryDir dir;
    // "[##]" gives two-digit names, shot_00.png to shot_04.png.
    const QString path = dir.filePath(QStringLiteral("shot_[##].png"));
    VideoSettings video = videoOf(PngCodec, 16, 12);
    {
        MediaWriter writer;
        ASSERT_TRUE(writer.open(path, video, {}));
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(writer.writeFrame(sourceFrame(16, 12, i, false)));
        ASSERT_TRUE(writer.finish());
    }
    QList<QByteArray> earlier;
    for (int i = 0; i < 5; ++i)
        earlier << contents(sequenceFramePath(path, i));

    MediaWriter rerender;
    ASSERT_TRUE(rerender.open(path, video, {}));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rerender.writeFrame(sourceFrame(16, 12, 20 + i, false)));
    // Cancel discards the three new frames, and the five earlier files keep their bytes.
    rerender.cancel();
    EXPECT_EQ(entries(dir.path()).size(), 5) << entries(dir.path()).join(u' ').toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(contents(sequenceFramePath(path, i)), earlier[i]) << i;

    // Finished, the new frames replace the old ones.
    MediaWriter finished;
    ASSERT_TRUE(finished.open(path, video, {}));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(finished.writeFrame(sourceFrame(16, 12, 20 + i, false)));
    // Finish puts the two new frames in place over frames 0 and 1, leaves frames 2 to 4 as they
    // were, and adds no files.
    ASSERT_TRUE(finished.finish());
    EXPECT_NE(contents(sequenceFramePath(path, 0)), earlier[0]);
    EXPECT_EQ(contents(sequenceFramePath(path, 4)), earlier[4]);
    EXPECT_EQ(entries(dir.path()).size(), 5);
}

TEST(MediaWriterTest, AFailedFrameWriteRemovesTheWholeSequence)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    // A folder where frame 1's temporary file must go.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shot_00001.png.partial")));
    MediaWriter writer;
    ASSERT_TRUE(writer.open(path, videoOf(PngCodec, 16, 12), {}));
    bool ok = true;
    for (int i = 0; ok && i < 4; ++i)
        ok = writer.writeFrame(sourceFrame(16, 12, i, false));
    // The failure may surface in writeFrame or at finish; either way the whole run must fail.
    EXPECT_FALSE(ok && writer.finish());
    EXPECT_TRUE(writer.errorString().startsWith(
        QStringLiteral("Cannot write %1: ").arg(QDir::toNativeSeparators(sequenceFramePath(path, 1)))))
        << writer.errorString().toStdString();
    // Frame 0, already written, is removed too; the blocking folder does not show because entries
    // lists files only.
    EXPECT_EQ(entries(dir.path()), QStringList());
    // The writer stays failed after the error.
    EXPECT_FALSE(writer.writeFrame(sourceFrame(16, 12, 0, false)));
}

// Frames are synced together at the commit, before any takes its name: one lost on the way fails the sequence
// with its name and the system's reason, and no frame is put in place.
TEST(MediaWriterTest, AFrameThatCannotBeSyncedFailsTheSequenceBeforeAnyIsNamed)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shot_[##].png"));
    // Used directly, so the test can remove staged files between the wait and the commit.
    qv::media::detail::SequenceOutput output(path, videoOf(PngCodec, 16, 12), 2);
    QString error;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(output.write(sourceFrame(16, 12, i, false), i, &error)) << error.toStdString();
    // After the wait, all six frames sit on disk as ".partial" files.
    ASSERT_TRUE(output.wait(&error)) << error.toStdString();
    ASSERT_EQ(entries(dir.path()).size(), 6);
    // Frame 4's file is removed before frame 2's, yet the error must name frame 2.
    for (const int lost : {4, 2})
        ASSERT_TRUE(QFile::remove(sequenceFramePath(path, lost) + QStringLiteral(".partial")));

    // The commit fails, and no staged file has taken its final name.
    EXPECT_FALSE(output.commit(&error));
    EXPECT_EQ(error, QStringLiteral("Cannot write %1: No such file or directory")
                         .arg(QDir::toNativeSeparators(sequenceFramePath(path, 2))));
    for (const QString& entry : entries(dir.path()))
        EXPECT_TRUE(entry.endsWith(QStringLiteral(".partial"))) << entry.toStdString();
    // remove() deletes the remaining staged files.
    output.remove();
    EXPECT_EQ(entries(dir.path()), QStringList());
}

} // namespace

// Every kind of output on a disk with no block left: the first write, or the last sync for a file small enough to
// sit in a buffer, fails with the system's reason, and nothing stays behind.
TEST(MediaWriterTest, AFullDiskFailsEveryOutputWithItsReason)
{
    // The disk is filled to its last block, and only its ".filler" file may stay.
    qv::test::FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    ASSERT_TRUE(disk.fill());
    const struct
    {
        const char* file;
        VideoCodec codec;
        int width;
    } cases[] = {
        {"small.gif", GifCodec, 8},
        {"large.gif", GifCodec, 320},
        {"frame_[##].png", PngCodec, 8},
        {"clip.mov", ProRes422Codec, 32},
    };
    // A small and a large GIF, a PNG sequence and a ProRes .mov, eight square frames each.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MediaWriter writer;
        bool ok = writer.open(disk.filePath(QString::fromLatin1(c.file)), videoOf(c.codec, c.width, c.width), {});
        for (int i = 0; ok && i < 8; ++i)
            ok = writer.writeFrame(sourceFrame(c.width, c.width, i, false));
        // A small file may only fail at the final sync in finish, so finish is part of the chain.
        ok = ok && writer.finish();
        EXPECT_FALSE(ok);
        // The message must end with the system's reason, whichever step failed.
        EXPECT_TRUE(writer.errorString().endsWith(QStringLiteral("No space left on device")))
            << writer.errorString().toStdString();
        EXPECT_EQ(entries(disk.path()), QStringList{QStringLiteral(".filler")});
    }

    // Frames beyond the memory budget go to a spool file beside the output, which meets the same disk.
    GifWriter gif(0);
    QString error;
    GifSettings settings;
    settings.width = settings.height = 64;
    ASSERT_TRUE(gif.open(disk.filePath(QStringLiteral("spooled.gif")), settings, &error)) << error.toStdString();
    QImage frame(64, 64, QImage::Format_RGBA8888);
    frame.fill(Qt::red);
    // The first frame already fails, with the spool file's own message.
    EXPECT_FALSE(gif.addFrame(frame, &error));
    EXPECT_EQ(error, QStringLiteral("Cannot write a temporary file: No space left on device"));
}

namespace {

// Every frame of the file as the reader decodes it.
std::vector<FrameBuffer> decodedFrames(const QString& path, int count)
{
    // Empty when the file cannot be opened; the callers check the count.
    std::vector<FrameBuffer> frames;
    VideoReader reader;
    if (!reader.open(path))
        return frames;
    ReadOptions options;
    options.useCache = false;
    for (int i = 0; i < count; ++i)
        frames.push_back(reader.readFrame(i, options).frame);
    return frames;
}

// A buffer of its own with the same pixels (copy() of the whole frame shares the block).
FrameBuffer deepCopy(const FrameBuffer& frame)
{
    // Copies every float of the four channels into a fresh buffer.
    FrameBuffer copy(frame.width(), frame.height());
    std::memcpy(copy.data(), frame.constData(), size_t(frame.pixelCount()) * 4 * sizeof(float));
    return copy;
}

bool bitIdentical(const FrameBuffer& a, const FrameBuffer& b)
{
    // A null first frame is never identical, so a failed decode cannot pass as a match.
    return !a.isNull() && a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), size_t(a.pixelCount()) * 4 * sizeof(float)) == 0;
}

} // namespace

// The buffer just written, passed again, reuses its conversion; an equal picture in another buffer, or the same
// buffer changed since, is converted afresh. Either way the file decodes as if every frame had been converted.
TEST(MediaWriterTest, TheBufferJustWrittenIsNotConvertedAgain)
{
    const QTemporaryDir dir;
    FrameBuffer a = sourceFrame(32, 24, 0, false);
    FrameBuffer b = sourceFrame(32, 24, 9, false);
    const FrameBuffer changedB = sourceFrame(32, 24, 17, false);
    // 'A' and 'B' pass the same buffer again, 'a' a fresh copy of A each time, '!' B changed in place just before.
    const QByteArray order = "AAAA BB !! aa A";
    MediaWriter reusing;
    MediaWriter plain;
    ASSERT_TRUE(reusing.open(dir.filePath(QStringLiteral("reusing.mp4")), videoOf(H264Codec), {}));
    ASSERT_TRUE(plain.open(dir.filePath(QStringLiteral("plain.mp4")), videoOf(H264Codec), {}));
    int frames = 0;
    bool changed = false;
    for (const char c : order) {
        if (c == ' ')
            continue;
        // Only the first '!' changes B; the second passes the changed buffer again unchanged.
        if (c == '!' && !changed) {
            // The writer still holds B: the change must not reach the picture it converted.
            std::memcpy(b.data(), changedB.constData(), size_t(b.pixelCount()) * 4 * sizeof(float));
            changed = true;
        }
        // '!' also picks b, which at that point holds the changed picture.
        FrameBuffer frame = c == 'A' ? a : b;
        if (c == 'a')
            frame = deepCopy(a);
        ASSERT_TRUE(reusing.writeFrame(frame)) << reusing.errorString().toStdString();
        // The plain writer always gets a fresh buffer, so it never reuses a conversion and serves
        // as the reference.
        ASSERT_TRUE(plain.writeFrame(deepCopy(frame))) << plain.errorString().toStdString();
        ++frames;
    }
    ASSERT_TRUE(reusing.finish()) << reusing.errorString().toStdString();
    ASSERT_TRUE(plain.finish()) << plain.errorString().toStdString();
    // AAA after the first A, B after the first B, the second '!'.
    EXPECT_EQ(reusing.framesRepeated(), 3 + 1 + 1);
    EXPECT_EQ(plain.framesRepeated(), 0);

    const std::vector<FrameBuffer> got = decodedFrames(dir.filePath(QStringLiteral("reusing.mp4")), frames);
    const std::vector<FrameBuffer> want = decodedFrames(dir.filePath(QStringLiteral("plain.mp4")), frames);
    ASSERT_EQ(got.size(), size_t(frames));
    ASSERT_EQ(want.size(), size_t(frames));
    // Reusing a conversion must not change a single decoded value.
    for (int i = 0; i < frames; ++i)
        EXPECT_TRUE(bitIdentical(got[size_t(i)], want[size_t(i)])) << "frame " << i;
    // The change shows.
    EXPECT_FALSE(bitIdentical(got[5], got[6]));
}
