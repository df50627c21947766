// Variable-rate clips: the frame shown at a time is the last one whose timestamp is at or before it, in whatever
// order the times are asked; a constant-rate clip answers by index as it always did.
#include "media/media_probe.h"
#include "media/video_reader.h"

#include "core/frame_buffer.h"
#include "media/decode_cache.h"
#include "media/reader_counters_p.h"
#include "support/media_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using qv::media::DecodeCache;
using qv::media::FrameResult;
using qv::media::ReadOptions;
using qv::media::VideoReader;
using qv::test::frameIdOf;

// The two-rate clip's frame shown at step s of a 60-per-second grid, in whole sixtieths so that no rounding decides:
// frame k < 60 stands at 2k sixtieths, frame k >= 60 at 120 + 4 (k - 60).
int twoRateFrameAtSixtieth(int s)
{
    return s < 120 ? s / 2 : std::min(119, 60 + (s - 120) / 4);
}

class VariableRateReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        vfrDir = new QTemporaryDir;
        QString error;
        ASSERT_TRUE(qv::test::writeTwoRateVideo(vfrPath("two-rate.mp4"), &error)) << error.toStdString();
        qv::test::VideoFixture constant;
        constant.frames = 120;
        ASSERT_TRUE(qv::test::writeVideo(vfrPath("constant.mp4"), constant, &error)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete vfrDir;
        vfrDir = nullptr;
    }
    static QString vfrPath(const char* name) { return vfrDir->filePath(QString::fromLatin1(name)); }

    static QTemporaryDir* vfrDir;
};

QTemporaryDir* VariableRateReaderTest::vfrDir = nullptr;

struct TimedFrame
{
    double seconds;
    int frame;
};

// Reads the times in their order with one new reader and checks the frame shown at each.
void expectFramesAt(const QString& file, const std::vector<TimedFrame>& rows, const char* order)
{
    SCOPED_TRACE(order);
    DecodeCache cache;
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
    for (const TimedFrame& row : rows) {
        const FrameResult r = reader.readFrameAt(row.seconds, ReadOptions());
        ASSERT_TRUE(r.ok()) << row.seconds << " s: " << r.error.toStdString();
        EXPECT_EQ(frameIdOf(r.frame), row.frame) << "at " << row.seconds << " s";
    }
}

TEST_F(VariableRateReaderTest, EachTimeShowsTheLastFrameStampedAtOrBeforeIt)
{
    // Frame 57 is stamped at exactly 1.9 s, 60 at 2 s, 105 at 5 s, 117 at 5.8 s: a time a rounding step below
    // still shows it, half a millisecond earlier the frame before stands.
    const std::vector<TimedFrame> rows = {
        {0.0, 0},   {-1.0, 0},     {1.0, 30},    {1.8995, 56},  {std::nextafter(1.9, 0.0), 57},
        {1.9, 57},  {1.95, 58},    {1.9995, 59}, {2.0, 60},     {2.05, 60},
        {3.0, 75},  {4.9995, 104}, {5.0, 105},   {5.7995, 116}, {std::nextafter(5.8, 0.0), 117},
        {5.8, 117}, {5.9, 118},    {5.95, 119},  {60.0, 119},
    };
    const QString file = vfrPath("two-rate.mp4");
    ASSERT_TRUE(qv::media::probeMedia(file).variableFrameRate);

    expectFramesAt(file, rows, "forward");
    expectFramesAt(file, std::vector<TimedFrame>(rows.rbegin(), rows.rend()), "backward");
    std::vector<TimedFrame> shuffled = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    expectFramesAt(file, shuffled, "at random");
}

// Every time of a 60-per-second grid, forward, backward and at random: the fast and the slow stretch, and the
// decoding state carried from one request to the next.
TEST_F(VariableRateReaderTest, AGridOfTimesReadInAnyOrderFollowsTheTimestamps)
{
    std::vector<TimedFrame> grid;
    for (int s = 0; s < 360; ++s)
        grid.push_back({s / 60.0, twoRateFrameAtSixtieth(s)});
    const QString file = vfrPath("two-rate.mp4");

    {
        SCOPED_TRACE("forward, decoding on");
        DecodeCache cache;
        VideoReader reader(&cache);
        ASSERT_TRUE(reader.open(file));
        for (const TimedFrame& row : grid) {
            const FrameResult r = reader.readFrameAt(row.seconds, ReadOptions());
            ASSERT_TRUE(r.ok()) << row.seconds << " s: " << r.error.toStdString();
            EXPECT_EQ(frameIdOf(r.frame), row.frame) << "at " << row.seconds << " s";
        }
        // The first request seeks to the start; every later one decodes on or reuses the held frames.
        EXPECT_EQ(readerCounters(reader).seeks, 1);
        EXPECT_EQ(readerCounters(reader).decodedFrames, 120);
    }
    expectFramesAt(file, std::vector<TimedFrame>(grid.rbegin(), grid.rend()), "backward");
    std::shuffle(grid.begin(), grid.end(), std::mt19937(11));
    expectFramesAt(file, grid, "at random");
}

// An index stands for the time it starts at the average rate, as the footage layer counts frames; a constant-rate
// file keeps answering by index, by index and by time alike.
TEST_F(VariableRateReaderTest, IndicesStandForTheirStartTimes)
{
    {
        SCOPED_TRACE("two-rate");
        const QString file = vfrPath("two-rate.mp4");
        const qv::media::MediaInfo info = qv::media::probeMedia(file);
        VideoReader reader;
        ASSERT_TRUE(reader.open(file));
        EXPECT_TRUE(reader.variableFrameRate());
        ReadOptions options;
        options.useCache = false;
        for (qint64 f : {qint64(0), qint64(38), qint64(39), qint64(100), info.frameCount - 1, info.frameCount + 50}) {
            const qint64 clamped = std::min(f, info.frameCount - 1);
            const double start = double(clamped) * info.frameRate.denominator / info.frameRate.numerator;
            int expected = 0;
            for (int k = 0; k < 120 && qv::test::twoRateFrameTime(k) <= start; ++k)
                expected = k;
            const FrameResult r = reader.readFrame(f, options);
            ASSERT_TRUE(r.ok()) << f << r.error.toStdString();
            EXPECT_EQ(frameIdOf(r.frame), expected) << "index " << f;
        }
    }
    {
        SCOPED_TRACE("constant");
        VideoReader reader;
        ASSERT_TRUE(reader.open(vfrPath("constant.mp4")));
        EXPECT_FALSE(reader.variableFrameRate());
        for (const TimedFrame& row :
             std::vector<TimedFrame>{{0.0, 0}, {1.0, 30}, {1.9, 57}, {59.0 / 30.0, 59}, {3.95, 118}, {9.0, 119}}) {
            const FrameResult byTime = reader.readFrameAt(row.seconds, ReadOptions());
            ASSERT_TRUE(byTime.ok()) << byTime.error.toStdString();
            EXPECT_EQ(frameIdOf(byTime.frame), row.frame) << row.seconds << " s";
            EXPECT_EQ(byTime.frameIndex, row.frame);
            const FrameResult byIndex = reader.readFrame(row.frame, ReadOptions());
            EXPECT_EQ(frameIdOf(byIndex.frame), row.frame);
        }
    }
}

// Repeated requests are answered from the held frames or the cache with the same pictures as the first reading,
// without decoding again.
TEST_F(VariableRateReaderTest, HeldFramesAndTheCacheAnswerAsTheFirstReading)
{
    const QString file = vfrPath("two-rate.mp4");
    DecodeCache cache;
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(file));
    qint64 decoded = 0;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (int s = 108; s < 140; ++s) {
            const FrameResult r = reader.readFrameAt(s / 60.0, ReadOptions());
            ASSERT_TRUE(r.ok()) << s << r.error.toStdString();
            EXPECT_EQ(frameIdOf(r.frame), twoRateFrameAtSixtieth(s)) << s << " sixtieths";
        }
        if (pass == 0)
            decoded = readerCounters(reader).decodedFrames;
    }
    EXPECT_EQ(readerCounters(reader).decodedFrames, decoded);
}

} // namespace
