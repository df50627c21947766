#include "render/layer_image_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using qv::core::FrameBuffer;
using qv::render::detail::CacheEntry;
using qv::render::detail::cacheEntryCost;
using qv::render::detail::KeyBuilder;
using qv::render::detail::LayerImageCache;
using qv::render::detail::ProbationTime;

namespace {

// 2 x 2 pixels: 16 * 4 + 256.
constexpr qint64 kSmallCost = 320;

CacheEntry imageEntry(int width, int height, float value = 0.5f)
{
    CacheEntry entry;
    entry.image = FrameBuffer(width, height);
    entry.image.fill(value, value, value, 1.0f);
    return entry;
}

QByteArray keyOf(const char* name)
{
    return KeyBuilder().tag(name).result();
}

// Little-endian bytes of an integer, written out by hand rather than copied from memory.
QByteArray littleEndian(quint64 value, int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

} // namespace

TEST(CacheEntryCost, ChargesPixelsCoverageAndAFixedAmount)
{
    CacheEntry coverageOnly;
    coverageOnly.coverage = std::make_shared<const std::vector<float>>(100, 1.0f);
    CacheEntry both = imageEntry(3, 5);
    both.coverage = std::make_shared<const std::vector<float>>(7, 0.0f);

    EXPECT_EQ(cacheEntryCost(CacheEntry()), 256);
    EXPECT_EQ(cacheEntryCost(imageEntry(2, 2)), kSmallCost);
    EXPECT_EQ(cacheEntryCost(coverageOnly), 400 + 256);
    EXPECT_EQ(cacheEntryCost(both), 16 * 15 + 4 * 7 + 256);
    CacheEntry fullHd;
    fullHd.image = FrameBuffer(1920, 1080);
    EXPECT_EQ(cacheEntryCost(fullHd), 33177856);
}

TEST(KeyBuilder, AppendsExactlyTheDocumentedBytes)
{
    int object = 0;
    const void* address = &object;
    const double time = -1.25;
    quint64 timeBits = 0;
    std::memcpy(&timeBits, &time, sizeof(time));

    const QByteArray key = KeyBuilder()
                               .tag("footage")
                               .add64(-2)
                               .bytes(QByteArray("path"))
                               .add32(-3)
                               .addU32(0xff102030u)
                               .addDouble(time)
                               .flag(true)
                               .flag(false)
                               .addAddress(address)
                               .bytes(QByteArray())
                               .result();

    QCryptographicHash expected(QCryptographicHash::Sha1);
    expected.addData(QByteArray("footage"));
    expected.addData(littleEndian(quint64(-2), 8));
    expected.addData(littleEndian(4, 8) + "path");
    expected.addData(littleEndian(quint32(-3), 4));
    expected.addData(littleEndian(0xff102030u, 4));
    expected.addData(littleEndian(timeBits, 8));
    expected.addData(QByteArray("\x01\x00", 2));
    expected.addData(littleEndian(quint64(reinterpret_cast<quintptr>(address)), 8));
    expected.addData(littleEndian(0, 8));

    EXPECT_EQ(key.size(), 20);
    EXPECT_EQ(key.toHex(), expected.result().toHex());
}

TEST(KeyBuilder, LengthPrefixKeepsFieldBoundariesApart)
{
    // Without the length, "ab" + "c" and "a" + "bc" would hash alike.
    EXPECT_NE(KeyBuilder().bytes("ab").bytes("c").result(), KeyBuilder().bytes("a").bytes("bc").result());
    EXPECT_NE(KeyBuilder().tag("solid").result(), KeyBuilder().bytes("solid").result());
    EXPECT_EQ(KeyBuilder().tag("so").tag("lid").result(), KeyBuilder().tag("solid").result());
}

TEST(LayerImageCache, FindReturnsACopySharingTheCachedPixels)
{
    LayerImageCache cache(10000);
    CacheEntry stored = imageEntry(4, 3, 0.25f);
    stored.messages = QStringList{QStringLiteral("nested message")};
    cache.insert(keyOf("a"), stored);

    CacheEntry found;
    ASSERT_TRUE(cache.find(keyOf("a"), &found));
    EXPECT_EQ(found.image.constScanLine(0), stored.image.constScanLine(0));
    EXPECT_EQ(found.messages, stored.messages);

    // Writing into the copy must not reach the cached picture.
    found.image.scanLine(0)[0] = 9.0f;
    CacheEntry again;
    ASSERT_TRUE(cache.find(keyOf("a"), &again));
    EXPECT_FLOAT_EQ(again.image.constScanLine(0)[0], 0.25f);

    EXPECT_FALSE(cache.find(keyOf("missing"), &found));
    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.hits, 2);
    EXPECT_EQ(stats.misses, 1);
}

TEST(LayerImageCache, OversizedEntryLeavesTheCacheUnchanged)
{
    LayerImageCache cache(1000);
    cache.insert(keyOf("a"), imageEntry(2, 2, 0.25f));

    // 16 * 64 + 256 = 1280 bytes, more than the whole budget: neither stored nor displacing anything.
    cache.insert(keyOf("a"), imageEntry(8, 8));
    cache.insert(keyOf("b"), imageEntry(8, 8));

    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.entryCount, 1);
    EXPECT_EQ(stats.bytesUsed, kSmallCost);
    EXPECT_EQ(stats.evictions, 0);
    CacheEntry found;
    ASSERT_TRUE(cache.find(keyOf("a"), &found));
    EXPECT_EQ(found.image.width(), 2);
    EXPECT_FALSE(cache.find(keyOf("b"), &found));

    // An entry costing exactly the budget fits.
    LayerImageCache exact(kSmallCost);
    exact.insert(keyOf("a"), imageEntry(2, 2));
    EXPECT_EQ(exact.stats().entryCount, 1);
}

TEST(LayerImageCache, SameKeyReplacesTheEntryAndItsCost)
{
    LayerImageCache cache(10000);
    cache.insert(keyOf("a"), imageEntry(2, 2));
    cache.insert(keyOf("a"), imageEntry(4, 4));

    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.entryCount, 1);
    EXPECT_EQ(stats.bytesUsed, 16 * 16 + 256);
    EXPECT_EQ(stats.evictions, 0);
    CacheEntry found;
    ASSERT_TRUE(cache.find(keyOf("a"), &found));
    EXPECT_EQ(found.image.width(), 4);
}

TEST(LayerImageCache, EvictsTheLeastRecentlyUsed)
{
    // Room for three small entries, not four.
    LayerImageCache cache(3 * kSmallCost + 100);
    cache.insert(keyOf("first"), imageEntry(2, 2));
    cache.insert(keyOf("second"), imageEntry(2, 2));
    cache.insert(keyOf("third"), imageEntry(2, 2));

    CacheEntry found;
    ASSERT_TRUE(cache.find(keyOf("first"), &found));
    cache.insert(keyOf("fourth"), imageEntry(2, 2));

    EXPECT_FALSE(cache.find(keyOf("second"), &found));
    EXPECT_TRUE(cache.find(keyOf("first"), &found));
    EXPECT_TRUE(cache.find(keyOf("third"), &found));
    EXPECT_TRUE(cache.find(keyOf("fourth"), &found));
    LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.evictions, 1);
    EXPECT_EQ(stats.entryCount, 3);
    EXPECT_EQ(stats.bytesUsed, 3 * kSmallCost);

    // A large entry pushes out as many of the oldest as it needs: here all but "fourth" (most recently found).
    cache.insert(keyOf("big"), imageEntry(4, 4));
    stats = cache.stats();
    EXPECT_EQ(stats.evictions, 3);
    EXPECT_EQ(stats.bytesUsed, kSmallCost + 16 * 16 + 256);
    EXPECT_TRUE(cache.find(keyOf("fourth"), &found));
    EXPECT_FALSE(cache.find(keyOf("third"), &found));
}

TEST(LayerImageCache, ClearEmptiesButKeepsTheCounters)
{
    LayerImageCache cache(2 * kSmallCost);
    cache.insert(keyOf("a"), imageEntry(2, 2));
    cache.insert(keyOf("b"), imageEntry(2, 2));
    cache.insert(keyOf("c"), imageEntry(2, 2));
    CacheEntry found;
    cache.find(keyOf("c"), &found);
    cache.find(keyOf("a"), &found);

    // A picture handed out before the clear stays usable.
    cache.clear();
    EXPECT_FLOAT_EQ(found.image.constScanLine(1)[3], 1.0f);

    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.bytesUsed, 0);
    EXPECT_EQ(stats.entryCount, 0);
    EXPECT_EQ(stats.byteBudget, 2 * kSmallCost);
    EXPECT_EQ(stats.hits, 1);
    EXPECT_EQ(stats.misses, 1);
    EXPECT_EQ(stats.evictions, 1);
    EXPECT_FALSE(cache.find(keyOf("c"), &found));

    cache.insert(keyOf("a"), imageEntry(2, 2));
    EXPECT_EQ(cache.stats().bytesUsed, kSmallCost);
}

TEST(LayerImageCache, StaysConsistentUnderConcurrentUse)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    constexpr int kKeys = 40;
    // Room for 16 of the 40 keys, so evictions happen all the time.
    LayerImageCache cache(16 * kSmallCost);
    std::vector<QByteArray> keys;
    for (int i = 0; i < kKeys; ++i)
        keys.push_back(KeyBuilder().tag("solid").add32(i).result());

    std::atomic<int> wrongPictures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int k = (round * 7 + t * 13) % kKeys;
                CacheEntry entry;
                if (cache.find(keys[k], &entry)) {
                    if (entry.image.constScanLine(0)[0] != float(k) / kKeys)
                        ++wrongPictures;
                } else {
                    cache.insert(keys[k], imageEntry(2, 2, float(k) / kKeys));
                }
                if (t == 0 && round % 1000 == 999)
                    cache.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(wrongPictures.load(), 0);
    EXPECT_EQ(stats.hits + stats.misses, kThreads * kRounds);
    EXPECT_GT(stats.evictions, 0);
    EXPECT_LE(stats.bytesUsed, stats.byteBudget);
    EXPECT_EQ(stats.bytesUsed, stats.entryCount * kSmallCost);
}

// Probation holds an eighth of the budget: pictures nobody asks for again leave first and never push out the
// entries in use, while one found again joins them and survives what follows.
TEST(LayerImageCache, ProbationaryEntriesLeaveFirstUnlessFoundAgain)
{
    LayerImageCache cache(16 * kSmallCost);
    cache.insert(keyOf("static"), imageEntry(2, 2));
    cache.insert(keyOf("moving0"), imageEntry(2, 2), true);
    cache.insert(keyOf("moving1"), imageEntry(2, 2), true);
    EXPECT_TRUE(cache.find(keyOf("moving1"), nullptr)); // promoted
    for (int i = 2; i < 40; ++i)
        cache.insert(keyOf(QByteArray("moving" + QByteArray::number(i)).constData()), imageEntry(2, 2), true);

    EXPECT_TRUE(cache.find(keyOf("static"), nullptr));
    EXPECT_TRUE(cache.find(keyOf("moving1"), nullptr));
    EXPECT_FALSE(cache.find(keyOf("moving0"), nullptr));
    EXPECT_TRUE(cache.find(keyOf("moving39"), nullptr));
    EXPECT_TRUE(cache.find(keyOf("moving38"), nullptr));
    // The static entry and the three found again; nothing left on probation.
    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.entryCount, 4);
    EXPECT_EQ(stats.bytesUsed, 4 * kSmallCost);

    // Filling the whole budget with entries in use still lets a new probationary one in, ahead of older ones.
    for (int i = 0; i < 16; ++i)
        cache.insert(keyOf(QByteArray("used" + QByteArray::number(i)).constData()), imageEntry(2, 2));
    cache.insert(keyOf("late"), imageEntry(2, 2), true);
    EXPECT_TRUE(cache.find(keyOf("late"), nullptr));
    EXPECT_LE(cache.stats().bytesUsed, 16 * kSmallCost);
    cache.clear();
    EXPECT_EQ(cache.stats().entryCount, 0);
}

// A render to file going forward in time: what a frame long past made and nobody asked for goes as soon as a newer
// frame's picture comes in, however much room is left; what was asked for again, or lies within the window, stays.
TEST(LayerImageCache, ProbationaryEntriesPastTheirWindowLeaveAtOnce)
{
    LayerImageCache cache(1000 * kSmallCost);
    cache.insert(keyOf("t0"), imageEntry(2, 2), true, ProbationTime{0.0, 0.5});
    cache.insert(keyOf("t0 found"), imageEntry(2, 2), true, ProbationTime{0.0, 0.5});
    ASSERT_TRUE(cache.find(keyOf("t0 found"), nullptr));
    // Finished out of order: made for a later time than the one after it.
    cache.insert(keyOf("t0.3"), imageEntry(2, 2), true, ProbationTime{0.3, 0.5});
    cache.insert(keyOf("t0.2"), imageEntry(2, 2), true, ProbationTime{0.2, 0.5});
    // No window: keeps everything.
    cache.insert(keyOf("untimed"), imageEntry(2, 2), true, ProbationTime{0.6, 0.0});
    EXPECT_EQ(cache.stats().entryCount, 5);
    // Not on probation: no effect on the others.
    cache.insert(keyOf("kept"), imageEntry(2, 2), false, ProbationTime{9.0, 0.5});
    EXPECT_EQ(cache.stats().entryCount, 6);

    cache.insert(keyOf("t0.75"), imageEntry(2, 2), true, ProbationTime{0.75, 0.5});
    EXPECT_FALSE(cache.find(keyOf("t0"), nullptr));
    EXPECT_FALSE(cache.find(keyOf("t0.2"), nullptr));
    for (const char* kept : {"t0 found", "t0.3", "untimed", "kept", "t0.75"})
        EXPECT_TRUE(cache.find(keyOf(kept), nullptr)) << kept;
    const LayerImageCache::Stats stats = cache.stats();
    EXPECT_EQ(stats.entryCount, 5);
    EXPECT_EQ(stats.bytesUsed, 5 * kSmallCost);
    EXPECT_EQ(stats.evictions, 2);
}

// A frame for output that finds again what it made itself (a picture used twice in one frame) leaves it on
// probation; another frame, or a render not for output, finding it keeps it.
TEST(LayerImageCache, OnlyAnotherFrameFindingAProbationaryEntryKeepsIt)
{
    LayerImageCache cache(1000 * kSmallCost);
    const ProbationTime window{0.0, 0.5};
    for (const char* name : {"same frame", "next frame", "preview"})
        cache.insert(keyOf(name), imageEntry(2, 2), true, window);
    EXPECT_TRUE(cache.find(keyOf("same frame"), nullptr, 0.0));
    EXPECT_TRUE(cache.find(keyOf("next frame"), nullptr, 1.0 / 30.0));
    EXPECT_TRUE(cache.find(keyOf("preview"), nullptr));
    // Found by its own frame, it still counts as a hit.
    EXPECT_EQ(cache.stats().hits, 3);

    cache.insert(keyOf("later"), imageEntry(2, 2), true, ProbationTime{1.0, 0.5});
    EXPECT_FALSE(cache.find(keyOf("same frame"), nullptr));
    EXPECT_TRUE(cache.find(keyOf("next frame"), nullptr));
    EXPECT_TRUE(cache.find(keyOf("preview"), nullptr));
    EXPECT_EQ(cache.stats().entryCount, 3);
}
