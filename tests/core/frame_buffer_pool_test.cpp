#include "core/frame_buffer.h"
#include "core/frame_buffer_pool.h"
#include "core/pooled_image.h"

#include "support/frame_buffer_pool_checks.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using qv::core::FrameBuffer;
using qv::core::frameBufferPoolBytes;

namespace {

constexpr std::size_t kHdFrameBytes = std::size_t(1920) * 1080 * 4 * sizeof(float);

// Each test starts from an empty pool whose trimmer stays out of the way unless the test shortens its delay.
struct FrameBufferPoolTest : ::testing::Test
{
    void SetUp() override
    {
        if (!qv::core::frameBufferPoolInUse())
            GTEST_SKIP() << "large buffers bypass the pool in this build";
        longDelay = std::make_unique<qv::test::LongFrameBufferPoolDelay>();
        qv::core::trimFrameBufferPool();
    }
    void TearDown() override
    {
        longDelay.reset();
        qv::core::trimFrameBufferPool();
    }

    static bool poolEmptiesWithin(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (frameBufferPoolBytes() > 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // A frame made from a mapping the pool handed back is as a new one: transparent and writable.
    static void expectFreshFrame()
    {
        FrameBuffer frame(1920, 1080);
        ASSERT_FALSE(frame.isNull());
        for (const int y : {0, 539, 1079}) {
            const float* row = frame.constScanLine(y);
            EXPECT_EQ(row[0] + row[1] + row[2] + row[3], 0.0f) << y;
            EXPECT_EQ(row[1919 * 4 + 3], 0.0f) << y;
        }
        frame.fill(0.0f, 0.0f, 1.0f, 1.0f);
        EXPECT_EQ(frame.constScanLine(1079)[1919 * 4 + 2], 1.0f);
    }

    std::unique_ptr<qv::test::LongFrameBufferPoolDelay> longDelay;
};

TEST_F(FrameBufferPoolTest, releasedFramesStayUntilATrimAndFramesAfterItStillWork)
{
    qv::test::dropFramesIntoPool(3);
    EXPECT_GE(frameBufferPoolBytes(), 3 * kHdFrameBytes);

    qv::core::trimFrameBufferPool();
    EXPECT_EQ(frameBufferPoolBytes(), 0u);
    expectFreshFrame();
    // The pool is in use again for the frame just dropped.
    EXPECT_GE(frameBufferPoolBytes(), kHdFrameBytes);
    qv::core::trimFrameBufferPool();
    qv::core::trimFrameBufferPool();
    EXPECT_EQ(frameBufferPoolBytes(), 0u);

    // Small buffers come from the allocator and never enter it.
    {
        FrameBuffer small(64, 64);
    }
    EXPECT_EQ(frameBufferPoolBytes(), 0u);
}

// The next frame of a similar size takes the released frame's mapping, whichever way it is made, so a render loop
// that drops its previous frame first faults in no fresh pages; a much smaller frame leaves it for a later one.
TEST_F(FrameBufferPoolTest, theNextFrameOfASimilarSizeTakesTheReleasedMapping)
{
    struct Case
    {
        int width;
        int height;
        bool uninitialized;
        bool reuses;
    };
    const Case cases[] = {
        {1920, 1080, true, true},
        {1920, 1080, false, true},
        {1920, 1040, true, true}, // a few rows less still fits the same mapping
        {960, 540, true, false},  // a quarter would waste three quarters of it
    };
    for (const Case& c : cases) {
        qv::core::trimFrameBufferPool();
        const float* released = nullptr;
        {
            FrameBuffer previous(1920, 1080);
            previous.fill(1.0f, 0.5f, 0.25f, 1.0f);
            released = previous.constData();
        }
        ASSERT_GE(frameBufferPoolBytes(), kHdFrameBytes);
        FrameBuffer next =
            c.uninitialized ? FrameBuffer::uninitialized(c.width, c.height) : FrameBuffer(c.width, c.height);
        ASSERT_FALSE(next.isNull());
        EXPECT_EQ(next.constData() == released, c.reuses) << c.width << "x" << c.height;
        EXPECT_EQ(frameBufferPoolBytes() == 0, c.reuses) << c.width << "x" << c.height;
        if (!c.uninitialized) {
            EXPECT_EQ(next.constScanLine(c.height - 1)[(c.width - 1) * 4 + 3], 0.0f);
        }
    }
}

TEST_F(FrameBufferPoolTest, thePoolEmptiesItselfOnceNoFrameIsAskedForThroughTheIdleDelay)
{
    qv::test::dropFramesIntoPool(3);
    ASSERT_GE(frameBufferPoolBytes(), 3 * kHdFrameBytes);
    // The trimmer, asleep for the long delay, counts from the new one at once.
    qv::core::setFrameBufferPoolIdleMilliseconds(30);
    EXPECT_EQ(qv::core::frameBufferPoolIdleMilliseconds(), 30);
    EXPECT_TRUE(poolEmptiesWithin(std::chrono::seconds(10)));
    expectFreshFrame();

    // A pool filled again after it was emptied wakes the trimmer again.
    qv::test::dropFramesIntoPool(2);
    EXPECT_TRUE(poolEmptiesWithin(std::chrono::seconds(10)));
}

TEST_F(FrameBufferPoolTest, trimsRaceWithRenderThreadsTakingAndGivingFrames)
{
    qv::core::setFrameBufferPoolIdleMilliseconds(1);
    std::atomic<int> dirtyFrames{0};
    std::vector<std::thread> renderers;
    for (int t = 0; t < 4; ++t) {
        renderers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                FrameBuffer frame(640 + 64 * t, 360);
                if (frame.isNull() || frame.constScanLine(359)[3] != 0.0f)
                    ++dirtyFrames;
                frame.fill(1.0f, 1.0f, 1.0f, 1.0f);
            }
        });
    }
    for (int i = 0; i < 200; ++i)
        qv::core::trimFrameBufferPool();
    for (std::thread& renderer : renderers)
        renderer.join();
    EXPECT_EQ(dirtyFrames.load(), 0);
    qv::core::trimFrameBufferPool();
    EXPECT_EQ(frameBufferPoolBytes(), 0u);
}

// A render's hold keeps more than the pool's own cap while it lives, the holds add up, and once they end the pool
// gives back what lies above its cap. The frames are never written, so the test faults in no pages.
TEST_F(FrameBufferPoolTest, holdsRaiseTheCapWhileTheyLive)
{
    const std::size_t ownCap = qv::core::frameBufferPoolCapBytes();
    constexpr std::size_t kUhdFrameBytes = std::size_t(3840) * 2160 * 4 * sizeof(float);
    const int frames = int(ownCap / kUhdFrameBytes) + 3;
    const auto dropUnwritten = [frames] {
        std::vector<FrameBuffer> alive;
        for (int i = 0; i < frames; ++i)
            alive.emplace_back(3840, 2160);
    };

    dropUnwritten();
    EXPECT_LE(frameBufferPoolBytes(), ownCap);
    qv::core::trimFrameBufferPool();
    {
        const qv::core::FrameBufferPoolHold first(std::size_t(frames) * kUhdFrameBytes);
        const qv::core::FrameBufferPoolHold second(std::size_t(frames) * kUhdFrameBytes);
        EXPECT_GE(qv::core::frameBufferPoolCapBytes(), 2 * std::size_t(frames) * kUhdFrameBytes);
        dropUnwritten();
        EXPECT_GT(frameBufferPoolBytes(), ownCap);
        EXPECT_GE(frameBufferPoolBytes(), std::size_t(frames) * kUhdFrameBytes);
    }
    EXPECT_EQ(qv::core::frameBufferPoolCapBytes(), ownCap);
    EXPECT_LE(frameBufferPoolBytes(), ownCap);
    EXPECT_GT(frameBufferPoolBytes(), 0u);
}

// A limit wins over the cap and over any hold while it lives: what the pool already keeps above it goes at once,
// and released frames beyond it are unmapped. Buffers in use are counted until released, wherever they came from.
TEST_F(FrameBufferPoolTest, aLimitBoundsWhatIsKeptAndBuffersInUseAreCounted)
{
    const std::size_t before = qv::core::frameBufferBytesInUse();
    const qv::core::FrameBufferPoolHold hold(8 * kHdFrameBytes);
    {
        std::vector<FrameBuffer> frames;
        for (int i = 0; i < 6; ++i)
            frames.emplace_back(1920, 1080);
        const std::size_t inUse = qv::core::frameBufferBytesInUse() - before;
        EXPECT_GE(inUse, 6 * kHdFrameBytes);
        EXPECT_LT(inUse, 7 * kHdFrameBytes);
    }
    EXPECT_EQ(qv::core::frameBufferBytesInUse(), before);
    EXPECT_GE(frameBufferPoolBytes(), 6 * kHdFrameBytes);
    {
        const qv::core::FrameBufferPoolLimit limit(2 * kHdFrameBytes + kHdFrameBytes / 2);
        EXPECT_LE(frameBufferPoolBytes(), 2 * kHdFrameBytes + kHdFrameBytes / 2);
        EXPECT_GT(frameBufferPoolBytes(), 0u);
        // Taken from the pool, then released with more beside them: still no more than the limit is kept.
        {
            std::vector<FrameBuffer> frames;
            for (int i = 0; i < 5; ++i)
                frames.emplace_back(1920, 1080);
        }
        EXPECT_LE(frameBufferPoolBytes(), 2 * kHdFrameBytes + kHdFrameBytes / 2);
        {
            const qv::core::FrameBufferPoolLimit smaller(kHdFrameBytes + kHdFrameBytes / 2);
            EXPECT_LE(frameBufferPoolBytes(), kHdFrameBytes + kHdFrameBytes / 2);
        }
        EXPECT_EQ(qv::core::frameBufferPoolCapBytes(), 2 * kHdFrameBytes + kHdFrameBytes / 2);
    }
    EXPECT_GE(qv::core::frameBufferPoolCapBytes(), 8 * kHdFrameBytes);
    EXPECT_EQ(qv::core::frameBufferBytesInUse(), before);
}

} // namespace

// Pictures made from frames take released mappings as frames do and give theirs back when the last copy goes; a
// copy that is written keeps the original's pixels, and small pictures come from the allocator as before.
TEST_F(FrameBufferPoolTest, pooledImagesGoRoundThePoolAsFramesDo)
{
    const uchar* released = nullptr;
    {
        FrameBuffer previous(1920, 1080);
        released = reinterpret_cast<const uchar*>(previous.constData());
    }
    ASSERT_GE(frameBufferPoolBytes(), kHdFrameBytes);
    // An RGB picture of a 4K frame is about as large as an HD frame of floats.
    QImage picture = qv::core::pooledImage(QSize(3840, 2160), QImage::Format_RGB888);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(3840, 2160));
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.bytesPerLine(), 3840 * 3);
    EXPECT_EQ(picture.constBits(), released);
    EXPECT_EQ(frameBufferPoolBytes(), 0u);

    picture.fill(Qt::red);
    QImage copy = picture;
    copy.setPixelColor(5, 7, Qt::blue);
    EXPECT_NE(copy.constBits(), picture.constBits());
    EXPECT_EQ(picture.pixelColor(5, 7), QColor(Qt::red));
    picture = QImage();
    EXPECT_GE(frameBufferPoolBytes(), kHdFrameBytes) << "the last copy of the pooled pixels is gone";
    EXPECT_EQ(copy.pixelColor(5, 7), QColor(Qt::blue));

    // Conversions that Qt does in place, shrinking or growing the pixels, leave the pooled memory to Qt's rules.
    QImage converted = qv::core::pooledImage(QSize(1000, 800), QImage::Format_RGBA8888);
    converted.fill(QColor(10, 200, 30));
    converted = std::move(converted).convertToFormat(QImage::Format_RGB888);
    converted.convertTo(QImage::Format_RGBA64);
    EXPECT_EQ(converted.pixelColor(999, 799), QColor(10, 200, 30));

    // Odd widths are padded as QImage pads its own rows.
    const QImage odd = qv::core::pooledImage(QSize(1001, 500), QImage::Format_RGB888);
    EXPECT_EQ(odd.bytesPerLine(), QImage(1001, 1, QImage::Format_RGB888).bytesPerLine());

    qv::core::trimFrameBufferPool();
    {
        const QImage small = qv::core::pooledImage(QSize(64, 64), QImage::Format_RGBA8888);
        EXPECT_FALSE(small.isNull());
    }
    EXPECT_EQ(frameBufferPoolBytes(), 0u);
    EXPECT_TRUE(qv::core::pooledImage(QSize(0, 5), QImage::Format_RGB888).isNull());
    EXPECT_TRUE(qv::core::pooledImage(QSize(5, 5), QImage::Format_Invalid).isNull());
}
