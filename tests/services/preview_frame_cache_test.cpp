/*
 * Tests the preview frame cache and the mapping from dirty time ranges to frame spans. Each test
 * fills a cache with small red frames under keys made by key(). It then checks three things: which
 * frames are evicted against the byte budget and in what order, how removal by span and by
 * composition works, and how cached frames of one resolution are reported as runs. The table test
 * pins down how dirtyFrameSpan rounds partial frames and clamps open or enormous ends.
 */
#include "services/preview_frame_cache_p.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv::services;

namespace {

// Expected bounds where a dirty range is open at an end or there is no frame grid to map onto.
constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
constexpr qint64 kHighest = std::numeric_limits<qint64>::max();

// The default frame is 4 x 4 at four bytes a pixel, so the byte counts below are whole multiples
// of it; an 8 x 8 frame weighs four default frames.
QImage frameImage(int width = 4, int height = 4)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::red);
    return image;
}

// The parameter order differs from CacheKey's field order (composition, resolution, draft, frame);
// resolution 1 with draft off is what ranges(comp, 1) lists.
CacheKey key(qint64 comp, qint64 frame, int resolution = 1, bool draft = false)
{
    return CacheKey{comp, resolution, draft, frame};
}

} // namespace

TEST(PreviewFrameCache, ABudgetOfExactlyTheNewFrameEvictsEveryOtherAndKeepsIt)
{
    PreviewFrameCache cache;
    cache.insert(key(1, 0), frameImage(), {});
    cache.insert(key(1, 1), frameImage(), {});
    cache.insert(key(2, 0), frameImage(), {});
    const QImage big = frameImage(8, 8);
    cache.setBudget(big.sizeInBytes());

    QSet<qint64> evictedComps;
    // insert returns how many frames it evicted, and the optional set gathers the compositions
    // that lost frames; composition 1 lost two frames but appears once.
    EXPECT_EQ(cache.insert(key(3, 5), big, {QStringLiteral("note")}, &evictedComps), 3);
    EXPECT_EQ(evictedComps, (QSet<qint64>{1, 2}));
    EXPECT_EQ(cache.frameCount(), 1);
    EXPECT_EQ(cache.bytesUsed(), big.sizeInBytes());
    const FrameCacheEntry* entry = cache.touch(key(3, 5));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->messages, QStringList{QStringLiteral("note")});
    EXPECT_EQ(entry->bytes, big.sizeInBytes());
}

TEST(PreviewFrameCache, AFrameOneByteOverTheBudgetIsNotCachedAndEvictsNothing)
{
    PreviewFrameCache cache;
    cache.insert(key(1, 0), frameImage(), {});
    const QImage big = frameImage(8, 8);
    cache.setBudget(big.sizeInBytes() - 1);

    // The frame is refused outright, so the older frame is not evicted to make room.
    EXPECT_EQ(cache.insert(key(1, 1), big, {}), 0);
    EXPECT_FALSE(cache.contains(key(1, 1)));
    EXPECT_TRUE(cache.contains(key(1, 0)));
    EXPECT_EQ(cache.bytesUsed(), frameImage().sizeInBytes());
}

TEST(PreviewFrameCache, EvictsTheLeastRecentlyUsedAndAHitRefreshesAFrame)
{
    PreviewFrameCache cache;
    const qint64 bytes = frameImage().sizeInBytes();
    cache.setBudget(3 * bytes);
    cache.insert(key(1, 0), frameImage(), {});
    cache.insert(key(1, 1), frameImage(), {});
    cache.insert(key(1, 2), frameImage(), {});
    // The touch moves frame 0 to the newest place, leaving frame 1 as the oldest.
    ASSERT_NE(cache.touch(key(1, 0)), nullptr);

    EXPECT_EQ(cache.insert(key(1, 3), frameImage(), {}), 1);
    EXPECT_TRUE(cache.contains(key(1, 0)));
    EXPECT_FALSE(cache.contains(key(1, 1)));

    // Replacing a key keeps one entry and its bytes once, and makes it the newest.
    cache.insert(key(1, 2), frameImage(), {});
    EXPECT_EQ(cache.frameCount(), 3);
    EXPECT_EQ(cache.bytesUsed(), 3 * bytes);
    // After the replacement the order is 0, 3, 2, so this insertion pushes out frame 0 rather than
    // frame 2.
    cache.insert(key(1, 4), frameImage(), {});
    EXPECT_FALSE(cache.contains(key(1, 0)));
    EXPECT_TRUE(cache.contains(key(1, 2)));

    // A smaller budget waits for the next insertion.
    cache.setBudget(bytes);
    EXPECT_EQ(cache.frameCount(), 3);
    // With room for one frame, the three held frames (3, 2, 4) all go to make room for frame 5.
    EXPECT_EQ(cache.insert(key(1, 5), frameImage(), {}), 3);
    EXPECT_EQ(cache.frameCount(), 1);
    // A budget below 1 caches nothing.
    cache.setBudget(-5);
    // A negative budget reads back as 0.
    EXPECT_EQ(cache.budget(), 0);
    EXPECT_EQ(cache.insert(key(1, 6), frameImage(), {}), 0);
    EXPECT_FALSE(cache.contains(key(1, 6)));
}

TEST(PreviewFrameCache, DirtyTimeRangesMapToTheFramesTheyCover)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* name;
        qv::model::FrameRate rate;
        qv::model::TimeRange range;
        qint64 first;
        qint64 last;
    } cases[] = {
        {"two to three seconds at 25", {25, 1}, {2.0, 3.0}, 50, 74},
        {"a partial frame at either end", {25, 1}, {2.01, 2.05}, 50, 51},
        {"NTSC", {30000, 1001}, {1.0, 2.0}, 29, 59},
        {"from the start of time", {25, 1}, {-inf, 1.0}, kLowest, 24},
        {"to the end of time", {25, 1}, {2.0, inf}, 50, kHighest},
        {"both ends open", {25, 1}, {-inf, inf}, kLowest, kHighest},
        {"beyond any frame number", {25, 1}, {0.0, 1e300}, 0, kHighest - 1},
        {"no frame grid", {0, 1}, {2.0, 3.0}, kLowest, kHighest},
    };
    for (const auto& c : cases) {
        const QPair<qint64, qint64> span = dirtyFrameSpan(c.rate, c.range);
        EXPECT_EQ(span.first, c.first) << c.name;
        EXPECT_EQ(span.second, c.last) << c.name;
    }
}

TEST(PreviewFrameCache, RemovingAFrameSpanHitsEveryResolutionAndDraftOfOneCompositionOnly)
{
    PreviewFrameCache cache;
    for (qint64 frame = 48; frame <= 77; ++frame) {
        cache.insert(key(7, frame), frameImage(), {});
        cache.insert(key(8, frame), frameImage(), {});
    }
    cache.insert(key(7, 60, 2), frameImage(), {});
    cache.insert(key(7, 75, 4, true), frameImage(), {});
    cache.insert(key(7, 74, 4, true), frameImage(), {});

    const auto [first, last] = dirtyFrameSpan({25, 1}, {2.0, 3.0});
    // Composition 7 loses frames 50 to 74 at resolution 1 (25), plus the resolution 2 frame 60 and
    // the draft frame 74. The draft frame 75 lies past the span and stays.
    EXPECT_EQ(cache.removeFrames(7, first, last), 25 + 2);
    EXPECT_EQ(cache.ranges(7, 1), (QList<QPair<qint64, qint64>>{{48, 49}, {75, 77}}));
    EXPECT_FALSE(cache.contains(key(7, 60, 2)));
    EXPECT_TRUE(cache.contains(key(7, 75, 4, true)));
    EXPECT_EQ(cache.ranges(8, 1), (QList<QPair<qint64, qint64>>{{48, 77}}));

    // A reversed span removes nothing.
    EXPECT_EQ(cache.removeFrames(7, 10, 5), 0);
    // What is left of composition 7 is 48, 49, 75, 76 and 77 at resolution 1 plus draft frame 75:
    // six frames.
    EXPECT_EQ(cache.removeComposition(7), 6);
    EXPECT_EQ(cache.compositions(), QList<qint64>{8});
    EXPECT_EQ(cache.frameCount(), 30);
    EXPECT_EQ(cache.bytesUsed(), 30 * frameImage().sizeInBytes());
}

TEST(PreviewFrameCache, RangesAreRunsOfOneResolutionWithDraftOff)
{
    PreviewFrameCache cache;
    for (const qint64 frame : {1, 2, 3, 5, 7, 8})
        cache.insert(key(3, frame, 2), frameImage(), {});
    cache.insert(key(3, 4, 2, true), frameImage(), {});
    cache.insert(key(3, 6, 1), frameImage(), {});
    cache.insert(key(3, 6, 3), frameImage(), {});

    // Runs count only non-draft frames at the asked resolution, so draft frame 4 and frame 6 at
    // resolutions 1 and 3 split the runs.
    EXPECT_EQ(cache.ranges(3, 2), (QList<QPair<qint64, qint64>>{{1, 3}, {5, 5}, {7, 8}}));
    EXPECT_EQ(cache.ranges(3, 4), (QList<QPair<qint64, qint64>>{}));
    EXPECT_EQ(cache.compositions(), QList<qint64>{3});
    // clear returns the number of frames it dropped: six, plus the draft frame and the two frames
    // at other resolutions.
    EXPECT_EQ(cache.clear(), 9);
    EXPECT_TRUE(cache.isEmpty());
    EXPECT_EQ(cache.bytesUsed(), 0);
}
