// Variable-rate clips read by frame index at their average rate: each index shows the frame whose timestamp is
// nearest at or below the index's time (within half an average frame), not the frame of that decode position.
#include "media/media_probe.h"
#include "media/video_reader.h"

#include "core/frame_buffer.h"
#include "media/decode_cache.h"
#include "support/media_fixtures.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using qv::media::DecodeCache;
using qv::media::FrameResult;
using qv::media::MediaInfo;
using qv::media::ReadOptions;
using qv::media::VideoReader;
using qv::test::frameIdOf;

// As the footage provider turns a source time into an index.
qint64 vfrIndexAt(const MediaInfo& info, double seconds)
{
    return qint64(std::floor(seconds * info.frameRate.numerator / info.frameRate.denominator + 1e-6));
}

// The frame a person sees at index f: the newest whose time lies before the middle of f's average frame.
int vfrFrameShownAt(qint64 f, const MediaInfo& info, const std::function<double(int)>& frameTime, int frames)
{
    const double limit = (double(f) + 0.5) * info.frameRate.denominator / info.frameRate.numerator;
    int shown = 0;
    for (int k = 0; k < frames && frameTime(k) < limit; ++k)
        shown = k;
    return shown;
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

TEST_F(VariableRateReaderTest, FramesFollowTheirTimestampsInEveryReadingOrder)
{
    struct Row
    {
        double seconds;
        int frame;
    };
    const struct
    {
        const char* file;
        bool variable;
        std::function<double(int)> frameTime;
        std::vector<Row> rows;
    } cases[] = {
        {"two-rate.mp4",
         true,
         qv::test::twoRateFrameTime,
         {{0.0, 0}, {1.0, 30}, {2.0, 60}, {3.0, 75}, {4.0, 90}, {5.9, 118}}},
        {"constant.mp4",
         false,
         [](int k) { return k / 30.0; },
         {{0.0, 0}, {1.0, 30}, {2.0, 60}, {3.0, 90}, {3.95, 118}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = vfrPath(c.file);
        const MediaInfo info = qv::media::probeMedia(file);
        ASSERT_TRUE(info.error.isEmpty()) << info.error.toStdString();
        EXPECT_EQ(info.variableFrameRate, c.variable);
        const QJsonObject stream = qv::test::ffprobeStream(qv::test::ffprobe(file), QStringLiteral("video"));
        EXPECT_EQ(stream.value(QStringLiteral("r_frame_rate")) != stream.value(QStringLiteral("avg_frame_rate")),
                  c.variable);

        ReadOptions options;
        options.useCache = false;
        const auto readAll = [&](const std::vector<qint64>& indices, const char* order) {
            SCOPED_TRACE(order);
            DecodeCache cache;
            VideoReader reader(&cache);
            ASSERT_TRUE(reader.open(file)) << reader.errorString().toStdString();
            for (qint64 f : indices) {
                const FrameResult r = reader.readFrame(f, options);
                ASSERT_TRUE(r.ok()) << f << r.error.toStdString();
                EXPECT_EQ(frameIdOf(r.frame), vfrFrameShownAt(f, info, c.frameTime, 120)) << "index " << f;
            }
        };

        std::vector<qint64> table;
        for (const Row& row : c.rows) {
            const qint64 f = vfrIndexAt(info, row.seconds);
            EXPECT_EQ(vfrFrameShownAt(f, info, c.frameTime, 120), row.frame) << row.seconds << " s";
            table.push_back(f);
        }
        readAll(table, "table forward");
        readAll(std::vector<qint64>(table.rbegin(), table.rend()), "table backward");

        std::vector<qint64> every(size_t(info.frameCount));
        for (size_t i = 0; i < every.size(); ++i)
            every[i] = qint64(i);
        readAll(every, "every index forward");
        readAll(std::vector<qint64>(every.rbegin(), every.rend()), "every index backward");
        std::shuffle(every.begin(), every.end(), std::mt19937(11));
        readAll(every, "every index at random");
    }
}

// Repeated requests are answered from the held frames or the cache with the same pictures as the first reading.
TEST_F(VariableRateReaderTest, HeldFramesAndTheCacheAnswerAsTheFirstReading)
{
    const QString file = vfrPath("two-rate.mp4");
    const MediaInfo info = qv::media::probeMedia(file);
    DecodeCache cache;
    VideoReader reader(&cache);
    ASSERT_TRUE(reader.open(file));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (qint64 f = 36; f < 50; ++f) {
            const FrameResult r = reader.readFrame(f, ReadOptions());
            ASSERT_TRUE(r.ok()) << f << r.error.toStdString();
            EXPECT_EQ(r.frameIndex, f);
            EXPECT_EQ(frameIdOf(r.frame), vfrFrameShownAt(f, info, qv::test::twoRateFrameTime, 120)) << f;
        }
    }
}

} // namespace
