/*
 * Tests VideoReader against generated videos: the suite writes a 120-frame mp4 and an 80-frame
 * transport stream at 24 fps into one temporary directory, and each test opens readers on them
 * that share the fixture's DecodeCache. Results are judged by frameIdOf (the index a picture
 * shows), by the seeks and decodedFrames counters from readerCounters, and against raw frames an
 * ffmpeg subprocess extracts with the reader's scaler flags. Cut files check that requests past
 * the decodable end get the same answer in any order and from several threads sharing one cache.
 * Rotation, the size divisor, 10-bit depth, cancellation and open failures are covered last.
 */
#include "media/decode_cache.h"
#include "media/ffmpeg_input.h"
#include "media/reader_counters_p.h"
#include "media/video_reader.h"

#include "core/frame_buffer.h"
#include "support/cut_footage.h"
#include "support/media_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace qv::media;
using qv::core::FrameBuffer;
using qv::test::frameIdOf;

namespace {

// The reader's own scaler flags for a picture read at its stored size.
const QString kSwsFlags = QStringLiteral("neighbor+full_chroma_int+accurate_rnd");

// The directory and its two videos live for the whole suite as statics; cache is a member, so
// every TEST_F starts with an empty DecodeCache.
class VideoReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory must exist before path() is called, since path() dereferences dir.
        dir = new QTemporaryDir;
        qv::test::VideoFixture mp4;
        mp4.frames = 120;
        ASSERT_TRUE(qv::test::writeVideo(path("gop12.mp4"), mp4));
        qv::test::VideoFixture ts;
        ts.frames = 80;
        ts.rateNumerator = 24;
        ASSERT_TRUE(qv::test::writeVideo(path("clip.ts"), ts));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    static QTemporaryDir* dir;
    DecodeCache cache;
    // Reads with useCache off always go through the reader's own decoding, so the counters measure
    // its work rather than cache hits.
    ReadOptions uncached() const
    {
        ReadOptions o;
        o.useCache = false;
        return o;
    }
};

QTemporaryDir* VideoReaderTest::dir = nullptr;

// The selected frames as ffmpeg converts them, in index order; empty when ffmpeg fails.
std::vector<std::vector<uchar>> ffmpegFrames(const QString& file, const std::vector<int>& indices, const char* pixFmt,
                                             qint64 frameBytes)
{
    // Without ffmpeg the test fails here and gets an empty list, which the callers' size
    // assertions then report.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed (Debian package ffmpeg)";
        return {};
    }
    QStringList terms;
    // Each index becomes a term such as eq(n\,3), with the comma escaped for the filter graph;
    // joined by '+', {3, 7} gives select=eq(n\,3)+eq(n\,7), passing a frame when any term holds.
    for (int i : indices)
        terms << QStringLiteral("eq(n\\,%1)").arg(i);
    QProcess process;
    // Passthrough sync emits the selected frames one each instead of repeating them to fill the
    // skipped time, so output chunk k is the k-th selected index.
    process.start(program, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                            QStringLiteral("-sws_flags"), kSwsFlags, QStringLiteral("-vf"),
                            QStringLiteral("select=%1").arg(terms.join(QLatin1Char('+'))), QStringLiteral("-vsync"),
                            QStringLiteral("passthrough"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                            QStringLiteral("-pix_fmt"), QString::fromLatin1(pixFmt), QStringLiteral("-")});
    // A run over 30 seconds or a nonzero exit fails with ffmpeg's error output.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray bytes = process.readAllStandardOutput();
    std::vector<std::vector<uchar>> frames;
    // Stdout is cut into frameBytes chunks, 64 * 48 * 4 = 12288 for the fixtures; a trailing
    // partial chunk is dropped.
    for (qint64 at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        frames.emplace_back(bytes.constData() + at, bytes.constData() + at + frameBytes);
    return frames;
}

// Mean absolute difference of the colour channels, in units of full scale.
double meanDifference(const FrameBuffer& frame, const std::vector<uchar>& rgba8)
{
    // The frame holds four floats per pixel in 0..1; only the first three are compared with the
    // 8-bit bytes scaled by 1/255, so alpha never counts.
    double sum = 0.0;
    const qint64 n = frame.pixelCount();
    const float* p = frame.constData();
    for (qint64 i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            sum += std::abs(double(p[4 * i + c]) - rgba8[size_t(4 * i + c)] / 255.0);
    }
    return sum / double(3 * n);
}

bool samePixels(const FrameBuffer& a, const FrameBuffer& b)
{
    // Exact float equality over all four channels; the sizes are compared first so pictures of
    // different shape never match.
    return a.size() == b.size() && std::equal(a.constData(), a.constData() + 4 * a.pixelCount(), b.constData(),
                                              b.constData() + 4 * b.pixelCount());
}

} // namespace

// A sequential pass must cost one seek and exactly one decode per frame; a fresh reader visiting
// the same frames in shuffled order must give bit-identical pixels.
TEST_F(VideoReaderTest, InOrderSeeksOnceAndRandomOrderGivesTheSamePixels)
{
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(path("gop12.mp4"))) << reader.errorString().toStdString();
    EXPECT_EQ(reader.frameCount(), 120);
    EXPECT_EQ(reader.size(), QSize(64, 48));
    std::vector<FrameBuffer> frames;
    for (int i = 0; i < 120; ++i) {
        const FrameResult r = reader.readFrame(i, uncached());
        ASSERT_TRUE(r.ok()) << i << r.error.toStdString();
        EXPECT_EQ(r.frameIndex, i);
        EXPECT_EQ(frameIdOf(r.frame), i);
        frames.push_back(r.frame);
    }
    // One seek for the whole in-order pass means each next frame was decoded onward from the
    // previous one.
    EXPECT_EQ(readerCounters(reader).seeks, 1);
    EXPECT_EQ(readerCounters(reader).decodedFrames, 120);

    VideoReader shuffled(&cache);
    ASSERT_TRUE(shuffled.open(path("gop12.mp4")));
    std::vector<int> order(120);
    for (int i = 0; i < 120; ++i)
        order[size_t(i)] = i;
    // A fixed seed keeps the shuffled order the same on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order) {
        const FrameResult r = shuffled.readFrame(i, uncached());
        ASSERT_TRUE(r.ok()) << i << r.error.toStdString();
        EXPECT_TRUE(samePixels(r.frame, frames[size_t(i)])) << i;
    }
}

TEST_F(VideoReaderTest, HeldFramesAndTheCacheServeWithoutDecoding)
{
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(path("gop12.mp4")));
    // Decoding up to 100 leaves earlier frames held, so 99 comes back with no further decode.
    ASSERT_EQ(frameIdOf(reader.readFrame(100, uncached()).frame), 100);
    const qint64 decoded = readerCounters(reader).decodedFrames;
    const FrameResult back = reader.readFrame(99, uncached());
    EXPECT_EQ(frameIdOf(back.frame), 99);
    EXPECT_EQ(back.frameIndex, 99);
    EXPECT_EQ(readerCounters(reader).decodedFrames, decoded);

    // The cache holds a frame once; another divisor converts again from the held frame.
    ReadOptions cached;
    // Default options use the cache: the second request for 98 adds no entry, and divisor 2 adds a
    // 32 x 24 entry converted from the held frame without decoding.
    ASSERT_TRUE(reader.readFrame(98, cached).ok());
    EXPECT_EQ(cache.count(), 1);
    ASSERT_TRUE(reader.readFrame(98, cached).ok());
    EXPECT_EQ(cache.count(), 1);
    cached.divisor = 2;
    const FrameResult half = reader.readFrame(98, cached);
    EXPECT_EQ(half.frame.size(), QSize(32, 24));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(readerCounters(reader).decodedFrames, decoded);

    // Out-of-range indices are clamped.
    EXPECT_EQ(reader.readFrame(-5, uncached()).frameIndex, 0);
    // A request past the end comes back as frame 119, and frameIndex reports the clamped index,
    // not the one asked for.
    const FrameResult last = reader.readFrame(1000, uncached());
    EXPECT_EQ(last.frameIndex, 119);
    EXPECT_EQ(frameIdOf(last.frame), 119);
}

// Each case opens a fresh reader, reads `from`, then counts only the seeks the second request
// adds. For clip.ts, 10 to 58 is 48 frames, 2 seconds at 24 fps, and decodes on; 10 to 59 is 49
// frames and seeks, so the reach lies between those spans.
TEST_F(VideoReaderTest, TheSeekDecisionFollowsKeyFramesOrTheReach)
{
    const struct
    {
        const char* file;
        int from;
        int to;
        bool seeks; // for the second request
    } cases[] = {
        {"gop12.mp4", 10, 12, false}, // two ahead: always on
        {"gop12.mp4", 10, 35, true},  // the key frame at 24 lies between
        {"gop12.mp4", 13, 23, false}, // no key frame between 13 and 23
        {"gop12.mp4", 30, 20, true},  // backwards past the held frames
        {"clip.ts", 10, 58, false},   // no index: 48 frames at 24 fps are within reach
        {"clip.ts", 10, 59, true},
    };
    for (const auto& c : cases) {
        VideoReader reader(&cache);
        ASSERT_TRUE(reader.open(path(c.file)));
        ASSERT_EQ(frameIdOf(reader.readFrame(c.from, uncached()).frame), c.from);
        const qint64 seeks = readerCounters(reader).seeks;
        const FrameResult r = reader.readFrame(c.to, uncached());
        EXPECT_EQ(frameIdOf(r.frame), c.to) << c.file << " " << c.to;
        EXPECT_EQ(readerCounters(reader).seeks > seeks, c.seeks) << c.file << " " << c.from << " to " << c.to;
    }
}

// Confirms the premise of the transport stream cases: the stream has no index entries, not even
// after every packet has been read, so the reader cannot find key frames from an index.
TEST_F(VideoReaderTest, TheTransportStreamHasNoIndex)
{
    AVFormatContext* format = openInput(path("clip.ts"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(avformat_index_get_entries_count(format->streams[0]), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0)
        av_packet_unref(packet);
    av_packet_free(&packet);
    EXPECT_EQ(avformat_index_get_entries_count(format->streams[0]), 0);
    avformat_close_input(&format);
}

// Twenty seeded indices may repeat; ffmpeg is asked once for the sorted unique set, and
// lower_bound maps each index to its chunk, since ffmpeg outputs frames in ascending order.
TEST_F(VideoReaderTest, RandomFramesEqualWhatFfmpegExtracts)
{
    for (const char* file : {"gop12.mp4", "clip.ts"}) {
        VideoReader reader(&cache);
        ASSERT_TRUE(reader.open(path(file)));
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pick(0, int(reader.frameCount()) - 1);
        std::vector<int> indices;
        for (int i = 0; i < 20; ++i)
            indices.push_back(pick(random));
        std::vector<int> sorted = indices;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        const auto expected = ffmpegFrames(path(file), sorted, "rgba", 64 * 48 * 4);
        ASSERT_EQ(expected.size(), sorted.size()) << file;
        for (int i : indices) {
            const FrameResult r = reader.readFrame(i, uncached());
            ASSERT_TRUE(r.ok()) << file << " " << i << r.error.toStdString();
            const auto& reference =
                expected[size_t(std::lower_bound(sorted.begin(), sorted.end(), i) - sorted.begin())];
            EXPECT_EQ(frameIdOf(r.frame), i) << file;
            // The mean colour error must stay below one 8-bit step.
            EXPECT_LT(meanDifference(r.frame, reference), 1.0 / 255.0) << file << " " << i;
        }
    }
}

namespace {

// The fixture cut where the packet of frame `packet` starts: the header still announces every frame.
bool writeCutAtPacket(const QString& path, const qv::test::VideoFixture& fixture, int packetNumber)
{
    // Writes the whole AVI beside the target, finds the byte position where packet packetNumber
    // starts (counting from 0), and keeps only the bytes before it.
    const QString full = path + QStringLiteral(".full.avi");
    if (!qv::test::writeVideo(full, fixture))
        return false;
    qint64 cut = -1;
    AVFormatContext* format = openInput(full);
    if (!format)
        return false;
    AVPacket* packet = av_packet_alloc();
    for (int n = 0; av_read_frame(format, packet) >= 0; ++n) {
        if (n == packetNumber)
            cut = packet->pos;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    // A packet never reached, or one with no known position, leaves cut at -1 or 0 and fails the
    // helper.
    return cut > 0 && qv::test::writeText(path, qv::test::readBytes(full).left(cut));
}

// What one request gave: the frame delivered and the index its picture shows, or the error.
QString cutReadOutcome(const FrameResult& r)
{
    // Folding success and error into one string lets whole answer lists be compared, error texts
    // included.
    return r.ok() ? QStringLiteral("frame %1 showing %2").arg(r.frameIndex).arg(frameIdOf(r.frame)) : r.error;
}

} // namespace

TEST_F(VideoReaderTest, ACutFileAnswersEveryRequestAlikeWhateverTheOrder)
{
    qv::test::VideoFixture mp4;
    mp4.frames = 150;
    ASSERT_TRUE(qv::test::writeCutVideo(path("half.mp4"), mp4, 0.5));
    // ffprobe's count of frames it can actually read gives the decodable count of the half-cut
    // mp4.
    const QString counted =
        qv::test::ffprobeStream(qv::test::ffprobe(path("half.mp4"), {QStringLiteral("-count_frames")}),
                                QStringLiteral("video"))
            .value(QStringLiteral("nb_read_frames"))
            .toString();
    qv::test::VideoFixture avi;
    avi.frames = 300;
    avi.gop = 25;
    ASSERT_TRUE(writeCutAtPacket(path("cut.avi"), avi, 250));
    ASSERT_TRUE(writeCutAtPacket(path("nearly.avi"), avi, 298));

    const struct
    {
        const char* file;
        int stated;
        int decodable;
        bool damaged; // false: the end lies within two frames of the stated count and the last frame stands in
    } cases[] = {
        {"half.mp4", 150, counted.toInt(), true},
        {"cut.avi", 300, 250, true},
        {"nearly.avi", 300, 298, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The cut must really shorten the file while leaving more than ten frames.
        ASSERT_GT(c.decodable, 10);
        ASSERT_LT(c.decodable, c.stated);
        const QString ending = QStringLiteral("%1 ends before frame %2: the file is damaged or incomplete.")
                                   .arg(QString::fromLatin1(c.file))
                                   .arg(c.decodable);
        std::vector<QString> expected(size_t(c.stated));
        for (int i = 0; i < c.stated; ++i) {
            // Ids wrap at a byte, so frame 260 shows 4. In nearly.avi (298 decodable, not
            // damaged), request 299 expects "frame 297 showing 41"; in cut.avi, request 260
            // expects the ending error naming frame 250.
            const int shown = std::min(i, c.decodable - 1);
            expected[size_t(i)] = i < c.decodable || !c.damaged
                                      ? QStringLiteral("frame %1 showing %2").arg(shown).arg(shown & 0xff)
                                      : ending;
        }

        std::vector<int> forward(size_t(c.stated));
        for (int i = 0; i < c.stated; ++i)
            forward[size_t(i)] = i;
        std::vector<int> backward(forward.rbegin(), forward.rend());
        std::vector<int> shuffled = forward;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(23));
        // Near the end first, as a scrub that lands just past it does.
        std::vector<int> nearEndFirst{c.decodable, c.decodable + 1};
        nearEndFirst.insert(nearEndFirst.end(), forward.begin(), forward.end());
        const std::vector<int>* orders[] = {&forward, &backward, &shuffled, &nearEndFirst};

        // Readers of one file share the decode cache, as the footage provider's do.
        DecodeCache shared;
        for (const std::vector<int>* order : orders) {
            VideoReader reader(&shared);
            ASSERT_TRUE(reader.open(path(c.file))) << reader.errorString().toStdString();
            for (int i : *order)
                EXPECT_EQ(cutReadOutcome(reader.readFrame(i, ReadOptions())), expected[size_t(i)]) << "frame " << i;
            // A damaged file keeps its stated count and reports where decoding ends; a nearly
            // complete one shrinks its count to the decodable frames and reports -1.
            EXPECT_EQ(reader.frameCount(), c.damaged ? c.stated : c.decodable);
            EXPECT_EQ(reader.decodableEnd(), c.damaged ? c.decodable : -1);
        }

        // Several readers at once, each in its own order.
        std::vector<std::vector<QString>> seen(4, std::vector<QString>(size_t(c.stated)));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread has its own reader and seed and writes only its own row of seen, so no
            // locking is needed; a failed open leaves empty strings that fail the final
            // comparison.
            threads.emplace_back([&, t] {
                VideoReader reader(&shared);
                if (!reader.open(path(c.file)))
                    return;
                std::vector<int> order = forward;
                std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(100 + t)));
                for (int i : order)
                    seen[size_t(t)][size_t(i)] = cutReadOutcome(reader.readFrame(i, ReadOptions()));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const std::vector<QString>& answers : seen)
            EXPECT_TRUE(answers == expected);
    }
}

TEST_F(VideoReaderTest, RotationDivisorAndDepth)
{
    qv::test::VideoFixture portrait;
    portrait.frames = 3;
    portrait.rotation = 90;
    // The fixture is stored at 64 x 48 with a 90-degree rotation, so the reader reports 48 x 64
    // and divisor 2 gives 24 x 32.
    ASSERT_TRUE(qv::test::writeVideo(path("portrait.mp4"), portrait));
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(path("portrait.mp4")));
    EXPECT_EQ(reader.size(), QSize(48, 64));
    ReadOptions half = uncached();
    half.divisor = 2;
    const FrameResult r = reader.readFrame(1, half);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.frame.size(), QSize(24, 32));
    // Turned clockwise, the top half with the id blocks lies on the right; block 0 (white for frame 1) at the top.
    auto level = [&](int x, int y) { return r.frame.constScanLine(y)[4 * x + 1]; };
    // level reads channel 1 of a pixel; the three points sample the left half, the top right and
    // the bottom right of the turned picture.
    EXPECT_NEAR(level(4, 16), 0.5f, 0.03f);
    EXPECT_GT(level(20, 1), 0.9f);
    EXPECT_LT(level(20, 30), 0.1f);

    qv::test::VideoFixture deep;
    deep.frames = 2;
    deep.pixelFormat = QStringLiteral("yuv420p10le");
    // A 10-bit fixture checks that depth beyond 8 bits survives conversion into the float frame.
    ASSERT_TRUE(qv::test::writeVideo(path("deep.mp4"), deep));
    VideoReader deepReader(&cache);
    ASSERT_TRUE(deepReader.open(path("deep.mp4")));
    const FrameResult d = deepReader.readFrame(1, uncached());
    ASSERT_TRUE(d.ok()) << d.error.toStdString();
    EXPECT_EQ(frameIdOf(d.frame), 1);
    // Mid-grey through 10 bits lands between two 8-bit steps: only a 16-bit conversion keeps that.
    const float grey = d.frame.constScanLine(40)[4 * 10];
    // Grey scaled by 255 must sit more than 0.02 away from a whole 8-bit step.
    EXPECT_GT(std::abs(grey * 255.0f - std::round(grey * 255.0f)), 0.02f) << grey;
    const auto expected = ffmpegFrames(path("deep.mp4"), {1}, "rgba", 64 * 48 * 4);
    ASSERT_EQ(expected.size(), 1u);
    // Despite the finer precision, the frame must still be within one 8-bit step of ffmpeg's 8-bit
    // rgba output.
    EXPECT_LT(meanDifference(d.frame, expected[0]), 1.0 / 255.0);
}

TEST_F(VideoReaderTest, ACancelledRequestLeavesTheReaderUsable)
{
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(path("gop12.mp4")));
    // The flag is already set before the request, so the read stops with "cancelled", index -1 and
    // a null frame; the next request for the same frame must then succeed.
    const std::atomic<bool> cancelled{true};
    ReadOptions options = uncached();
    options.cancel = &cancelled;
    const FrameResult r = reader.readFrame(50, options);
    EXPECT_EQ(r.error.toStdString(), "cancelled");
    EXPECT_EQ(r.frameIndex, -1);
    EXPECT_TRUE(r.frame.isNull());
    EXPECT_EQ(frameIdOf(reader.readFrame(50, uncached()).frame), 50);
}

TEST_F(VideoReaderTest, OpenFailures)
{
    VideoReader reader(&cache);
    // Before any open, readFrame returns an error instead of a frame.
    EXPECT_EQ(reader.readFrame(0, ReadOptions()).error.toStdString(), "No file is open.");
    qv::test::AudioFixture audio;
    ASSERT_TRUE(qv::test::writeAudio(path("tone.wav"), audio));
    EXPECT_FALSE(reader.open(path("tone.wav")));
    EXPECT_EQ(reader.errorString().toStdString(), "tone.wav has no video stream.");
    EXPECT_FALSE(reader.open(path("missing.mp4")));
    EXPECT_EQ(reader.errorString(), QStringLiteral("File not found: %1").arg(path("missing.mp4")));
    // After a failed open, readFrame repeats the open error.
    EXPECT_EQ(reader.readFrame(0, ReadOptions()).error, reader.errorString());
}
