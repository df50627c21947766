#include "core/frame_buffer.h"

#include "support/frame_buffer_pool_checks.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

using qv::core::FrameBuffer;
using Pixel = std::array<float, 4>;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void setPixel(FrameBuffer& buffer, int x, int y, const Pixel& value)
{
    float* p = buffer.scanLine(y) + x * 4;
    for (int c = 0; c < 4; ++c)
        p[c] = value[c];
}

Pixel pixel(const FrameBuffer& buffer, int x, int y)
{
    const float* p = buffer.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// A buffer whose pixels differ from each other, so misplaced rows or columns show.
FrameBuffer gradient(int width, int height)
{
    FrameBuffer buffer(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            setPixel(buffer, x, y, {x * 0.01f, y * 0.02f, (x + y) * 0.005f, 0.25f + (x % 3) * 0.25f});
    }
    return buffer;
}

// A row of single-channel values as a width x 1 buffer (the value in every channel).
FrameBuffer row(const std::vector<float>& values)
{
    FrameBuffer buffer(int(values.size()), 1);
    for (int x = 0; x < int(values.size()); ++x)
        setPixel(buffer, x, 0, {values[x], values[x], values[x], values[x]});
    return buffer;
}

std::vector<float> firstChannel(const FrameBuffer& buffer)
{
    std::vector<float> values;
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x)
            values.push_back(pixel(buffer, x, y)[0]);
    }
    return values;
}

// The one-dimensional resampling rule written the slow, direct way.
std::vector<float> resampleReference(const std::vector<float>& s, int m)
{
    const int n = int(s.size());
    const double r = double(n) / m;
    std::vector<float> out(m);
    for (int i = 0; i < m; ++i) {
        if (r <= 1.0) {
            const double p = std::clamp((i + 0.5) * r - 0.5, 0.0, double(n - 1));
            const int k = int(p);
            const int k1 = std::min(k + 1, n - 1);
            out[i] = s[k] + (s[k1] - s[k]) * float(p - k);
            continue;
        }
        double sum = 0.0;
        double weights = 0.0;
        for (int k = int(std::floor(i * r)); k < std::min(n, int(std::ceil((i + 1) * r))); ++k) {
            const double w = std::min((i + 1) * r, k + 1.0) - std::max(i * r, double(k));
            if (w > 0.0) {
                sum += w * s[k];
                weights += w;
            }
        }
        out[i] = float(sum * (1.0 / weights));
    }
    return out;
}

std::array<int, 4> bytesAt(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(FrameBuffer, NonPositiveSizesGiveEmptyBuffers)
{
    for (const QSize size : {QSize(0, 10), QSize(-1, 5), QSize(5, 0), QSize()}) {
        const FrameBuffer buffer(size.width(), size.height());
        EXPECT_TRUE(buffer.isNull()) << size.width() << "x" << size.height();
        EXPECT_EQ(buffer.size(), QSize(0, 0));
        EXPECT_EQ(buffer.pixelCount(), 0);
        EXPECT_TRUE(FrameBuffer(size).isNull());
    }
    EXPECT_TRUE(FrameBuffer().isNull());
    EXPECT_EQ(FrameBuffer().constData(), nullptr);

    const FrameBuffer buffer(QSize(3, 2));
    EXPECT_FALSE(buffer.isNull());
    EXPECT_EQ(buffer.rect(), QRect(0, 0, 3, 2));
    EXPECT_EQ(buffer.pixelCount(), 6);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(buffer.constData()[i], 0.0f);
}

TEST(FrameBuffer, WriteThroughOneCopyLeavesTheOtherUnchanged)
{
    FrameBuffer first(2, 2);
    first.fill(0.5f, 0.5f, 0.5f, 0.5f);
    FrameBuffer second = first;
    EXPECT_EQ(second.constData(), first.constData());

    second.data()[0] = 1.0f;
    EXPECT_NE(second.constData(), first.constData());
    EXPECT_EQ(first.constData()[0], 0.5f);
    EXPECT_EQ(second.constData()[0], 1.0f);
    EXPECT_EQ(second.constData()[1], 0.5f);

    // Once it is alone again, a buffer writes in place.
    const float* own = second.constData();
    EXPECT_EQ(second.scanLine(1), own + 8);

    FrameBuffer& alias = first;
    first = alias;
    EXPECT_EQ(first.constData()[0], 0.5f);

    FrameBuffer moved = std::move(first);
    EXPECT_TRUE(first.isNull()); // NOLINT(bugprone-use-after-move): a moved-from buffer reads as empty
    EXPECT_EQ(moved.constData()[0], 0.5f);
    first = moved;
    EXPECT_EQ(first.constData(), moved.constData());
}

TEST(FrameBuffer, CopiesCanBeMadeWrittenAndDroppedOnManyThreads)
{
    FrameBuffer shared = gradient(64, 64);
    const Pixel expected = pixel(shared, 10, 20);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                FrameBuffer copy = shared;
                FrameBuffer again(copy);
                if (pixel(again, 10, 20) != expected)
                    wrong.fetch_add(1);
                if ((i + t) % 16 == 0)
                    copy.data()[0] = float(t);
                FrameBuffer moved = std::move(again);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(pixel(shared, 0, 0)[0], 0.0f);
}

// Large frames come back to later frames of the same size once nobody holds them.
TEST(FrameBuffer, ReleasedLargeBlocksAreReusedOnlyWhenUnreferencedAndComeBackZeroed)
{
    constexpr int kSide = 1024;
    FrameBuffer first(kSide, kSide);
    first.fill(0.5f, 0.25f, 0.125f, 1.0f);
    FrameBuffer held = first;
    const float* heldPixels = held.constData();
    first = FrameBuffer();

    const FrameBuffer fresh(kSide, kSide);
    EXPECT_NE(fresh.constData(), heldPixels);
    EXPECT_EQ(pixel(held, kSide - 1, kSide - 1), (Pixel{0.5f, 0.25f, 0.125f, 1.0f}));

    // Dropping the last copy lets the block go round; it is zeroed before anyone sees it again.
    held = FrameBuffer();
    FrameBuffer again(kSide, kSide);
    const float* p = again.constData();
    EXPECT_TRUE(std::all_of(p, p + again.pixelCount() * 4, [](float v) { return v == 0.0f; }));

    // A writer detaching from a shared block never lands on the block it shares.
    FrameBuffer copy = again;
    copy.data()[0] = 1.0f;
    EXPECT_NE(copy.constData(), again.constData());
    EXPECT_EQ(again.constData()[0], 0.0f);
}

// A released block serves a later frame of a nearby size, larger or smaller, but not one far smaller than it nor one
// it cannot hold, and never while a copy still holds it.
TEST(FrameBuffer, ReleasedBlocksServeNearbySizesOnlyWhenUnreferenced)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker build allocates every block on its own";
#endif
    // The pool's idle trim must not empty it between the steps, however slowly they run.
    const qv::test::LongFrameBufferPoolDelay holdIdleTrimOff;
    // Sizes no other test uses, so no other released block fits them better.
    FrameBuffer first(1000, 1333);
    first.fill(0.5f, 0.25f, 0.125f, 1.0f);
    const float* firstPixels = first.constData();
    FrameBuffer held = first;
    first = FrameBuffer();
    const FrameBuffer whileHeld(1000, 1250);
    EXPECT_NE(whileHeld.constData(), firstPixels);
    EXPECT_EQ(pixel(held, 999, 1332), (Pixel{0.5f, 0.25f, 0.125f, 1.0f}));
    held = FrameBuffer();

    const FrameBuffer farSmaller(1000, 600);
    EXPECT_NE(farSmaller.constData(), firstPixels);
    const FrameBuffer tooLarge(1000, 1500);
    EXPECT_NE(tooLarge.constData(), firstPixels);

    // Zeroed as a fresh block of its own size would be, though the block held other pixels further on too.
    FrameBuffer smaller(1000, 1250);
    ASSERT_EQ(smaller.constData(), firstPixels);
    const float* p = smaller.constData();
    EXPECT_TRUE(std::all_of(p, p + smaller.pixelCount() * 4, [](float v) { return v == 0.0f; }));

    // Back again, it serves a larger frame that still fits in it.
    smaller.fill(1.0f, 1.0f, 1.0f, 1.0f);
    smaller = FrameBuffer();
    const FrameBuffer larger(1000, 1400);
    ASSERT_EQ(larger.constData(), firstPixels);
    p = larger.constData();
    EXPECT_TRUE(std::all_of(p, p + larger.pixelCount() * 4, [](float v) { return v == 0.0f; }));
}

TEST(FrameBuffer, LargeBlocksGoRoundManyThreadsWithoutSharing)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            const float mark = float(t + 1);
            for (int i = 0; i < 40; ++i) {
                FrameBuffer frame(512, 512 + (i % 2));
                if (pixel(frame, 511, 511)[3] != 0.0f)
                    wrong.fetch_add(1);
                frame.fill(mark, mark, mark, mark);
                const FrameBuffer copy = frame;
                frame = FrameBuffer();
                FrameBuffer other(512, 512 + (i % 2));
                other.fill(-mark, 0.0f, 0.0f, 0.0f);
                if (pixel(copy, 0, 0)[0] != mark || pixel(copy, 511, 511)[3] != mark)
                    wrong.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FrameBuffer, LargeSizesUseSixtyFourBitOffsets)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address checker would shadow all 14 GB";
#endif
    // 30000 x 30000 pixels are 3.6e9 floats: past the reach of 32-bit offsets.
    FrameBuffer large(30000, 30000);
    ASSERT_FALSE(large.isNull());
    EXPECT_EQ(large.pixelCount(), 900000000);
    setPixel(large, 29999, 29999, {0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(large.constData()[large.pixelCount() * 4 - 1], 1.0f);
    EXPECT_EQ(large.constData()[large.pixelCount() * 4 - 4], 0.25f);
    EXPECT_EQ(large.sampleBilinear(29999.5, 29999.5), (Pixel{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(FrameBuffer, SizesThatCannotBeAllocatedGiveEmptyBuffers)
{
    EXPECT_TRUE(FrameBuffer(INT_MAX, INT_MAX).isNull());
    EXPECT_TRUE(FrameBuffer(1 << 22, 1 << 22).isNull()); // 256 TiB
    const FrameBuffer small(4, 4);
    EXPECT_TRUE(small.scaled(1 << 22, 1 << 22).isNull());
    EXPECT_TRUE(small.copy(QRect(0, 0, 1 << 22, 1 << 22)).isNull());
}

TEST(FrameBuffer, FillPremultipliesColoursButNotFloats)
{
    FrameBuffer buffer(3, 40);
    const FrameBuffer before = buffer;
    buffer.fill(QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.5f));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{2, 39}, std::pair{1, 20}}) {
        const Pixel p = pixel(buffer, x, y);
        const Pixel expected{0.5f, 0.25f, 0.0f, 0.5f};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], expected[c], 1e-4f); // QColor keeps 16 bits a channel
    }
    EXPECT_EQ(pixel(before, 2, 39), (Pixel{0.0f, 0.0f, 0.0f, 0.0f}));

    buffer.fill(2.0f, -1.0f, 0.5f, 0.25f);
    EXPECT_EQ(pixel(buffer, 2, 39), (Pixel{2.0f, -1.0f, 0.5f, 0.25f}));
}

// Readers may take the one value for every pixel only while fill made the last write: any write through data() or
// scanLine() ends it, on the writer's own block only, and a recycled block never brings it along.
TEST(FrameBuffer, UniformPixelHoldsOnlyWhileFillMadeTheLastWrite)
{
    const auto uniform = [](const FrameBuffer& b) -> std::optional<Pixel> {
        const float* v = b.uniformPixel();
        return v ? std::optional<Pixel>(Pixel{v[0], v[1], v[2], v[3]}) : std::nullopt;
    };
    FrameBuffer buffer(5, 3);
    EXPECT_EQ(uniform(buffer), std::nullopt) << "zeroed at birth, but not by fill";
    buffer.fill(0.25f, -0.0f, 2.0f, 0.5f);
    ASSERT_NE(uniform(buffer), std::nullopt);
    using Bits = std::array<quint32, 4>;
    EXPECT_EQ(std::bit_cast<Bits>(*uniform(buffer)), std::bit_cast<Bits>(pixel(buffer, 4, 2)));

    // Copies share the block and the mark; the one that writes detaches and loses it, the other keeps it.
    FrameBuffer shared = buffer;
    EXPECT_EQ(uniform(shared), uniform(buffer));
    shared.scanLine(2)[0] = 9.0f;
    EXPECT_EQ(uniform(shared), std::nullopt);
    EXPECT_NE(uniform(buffer), std::nullopt);

    // A cut that lies inside keeps it; one reaching outside has transparent pixels and does not.
    EXPECT_EQ(uniform(buffer.copy(QRect(1, 1, 3, 2))), uniform(buffer));
    EXPECT_EQ(uniform(buffer.copy(QRect(1, 1, 5, 2))), std::nullopt);
    EXPECT_EQ(pixel(buffer.copy(QRect(1, 1, 3, 2)), 2, 1), pixel(buffer, 3, 2));

    // Every writing accessor ends it, on a block nobody shares too.
    for (const bool viaData : {true, false}) {
        buffer.fill(1.0f, kNaN, 0.0f, 1.0f);
        ASSERT_NE(uniform(buffer), std::nullopt);
        float* p = viaData ? buffer.data() : buffer.scanLine(0);
        EXPECT_EQ(uniform(buffer), std::nullopt) << (viaData ? "data()" : "scanLine()");
        p[0] = 3.0f;
    }

    // A large block released after a fill comes back, uninitialized, without the mark.
    constexpr int kSide = 1024;
    const qv::test::LongFrameBufferPoolDelay keepPool;
    qv::core::trimFrameBufferPool();
    const float* recycled = nullptr;
    {
        FrameBuffer large(kSide, kSide);
        large.fill(0.5f, 0.5f, 0.5f, 1.0f);
        recycled = large.constData();
    }
    const FrameBuffer again = FrameBuffer::uninitialized(kSide, kSide);
    if (qv::core::frameBufferPoolInUse()) {
        EXPECT_EQ(again.constData(), recycled);
    }
    EXPECT_EQ(uniform(again), std::nullopt);
}

TEST(FrameBuffer, CopyKeepsTheInsideAndLeavesTheRestTransparent)
{
    const FrameBuffer source = gradient(4, 3);
    const FrameBuffer half = source.copy(QRect(2, 1, 4, 2));
    ASSERT_EQ(half.size(), QSize(4, 2));
    EXPECT_EQ(pixel(half, 0, 0), pixel(source, 2, 1));
    EXPECT_EQ(pixel(half, 1, 1), pixel(source, 3, 2));
    EXPECT_EQ(pixel(half, 2, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixel(half, 3, 1), (Pixel{0, 0, 0, 0}));

    const FrameBuffer shifted = source.copy(QRect(-1, -1, 2, 2));
    EXPECT_EQ(pixel(shifted, 0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixel(shifted, 1, 1), pixel(source, 0, 0));

    EXPECT_TRUE(source.copy(QRect()).isNull());
    EXPECT_TRUE(source.copy(QRect(0, 0, 0, 3)).isNull());
    EXPECT_EQ(source.copy(QRect(10, 10, 2, 2)).size(), QSize(2, 2));
}

TEST(FrameBuffer, ToImageRoundsClampsAndLowersColourToAlpha)
{
    struct Case
    {
        Pixel value;
        std::array<int, 4> bytes;
    };
    const Case cases[] = {
        {{0.6f, 0.2f, 0.1f, 0.5f}, {128, 51, 26, 128}},  // colour lowered to alpha
        {{2.0f, -1.0f, 0.5f, 1.0f}, {255, 0, 128, 255}}, // clamped
        {{0.9f, 0.0f, 0.0f, 0.5f}, {128, 0, 0, 128}},     {{kNaN, 0.5f, 0.5f, kNaN}, {0, 0, 0, 0}},
        {{1.0f, 1.0f, 1.0f, 1.0f}, {255, 255, 255, 255}},
    };
    // More than one chunk of rows, so the parallel path is used.
    FrameBuffer buffer(int(std::size(cases)), 40);
    for (int i = 0; i < int(std::size(cases)); ++i)
        setPixel(buffer, i, 39, cases[i].value);
    const QImage image = buffer.toImage();
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(image.size(), buffer.size());
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(bytesAt(image, i, 39), cases[i].bytes) << "case " << i;
    EXPECT_EQ(bytesAt(image, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(FrameBuffer().toImage().isNull());
}

TEST(FrameBuffer, ToOpaqueImageCompositesOverTheBackground)
{
    // Three RGB888 pixels make a 9-byte row, padded to 12: rows must be addressed by their stride.
    FrameBuffer buffer(3, 40);
    setPixel(buffer, 1, 30, {0.2f, 0.4f, 0.6f, 1.0f});
    setPixel(buffer, 2, 30, {0.5f, 0.0f, 0.0f, 0.5f});
    const QImage image = buffer.toOpaqueImage(QColor(0, 0, 255));
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.pixelColor(0, 30), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(1, 30), QColor(51, 102, 153));
    EXPECT_EQ(image.pixelColor(2, 30), QColor(128, 0, 128));
    EXPECT_EQ(image.pixelColor(2, 39), QColor(0, 0, 255));
    EXPECT_TRUE(FrameBuffer().toOpaqueImage(Qt::black).isNull());
}

// The row is written four pixels at a time; each byte must be the one the plain arithmetic gives, at every width
// (tails of 0 to 3 pixels) and for values that sit on a rounding edge, out of range or are not numbers.
TEST(FrameBuffer, OpaqueRowsMatchThePlainArithmeticBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float edge = 0.5f / 255.0f;
    const std::vector<float> values{0.0f,  -0.0f, 1.0f,   0.5f,          -0.25f,   1.75f,         nan,
                                    inf,   -inf,  edge,   std::nextafter(edge, 0.0f), 254.5f / 255.0f,
                                    0.3f,  0.7f,  1e-30f, 0.999f};
    const float backgrounds[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.25f, 0.6f}, {0.2f, 0.4f, 1.0f}};
    const auto clamp = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    for (const auto& background : backgrounds) {
        for (int width = 1; width <= 23; ++width) {
            std::vector<float> row(size_t(width) * 4);
            // Walks the value table with different strides per channel, so every pairing of colour and alpha turns up.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = values[(i * (i % 4 + 3) + size_t(width)) % values.size()];
            std::vector<unsigned char> out(size_t(width) * 3 + 1, 0xAB);
            qv::core::opaqueRgb8Row(row.data(), width, background, out.data());
            for (int x = 0; x < width; ++x) {
                const float* p = row.data() + 4 * x;
                const float k = 1.0f - clamp(p[3]);
                for (int c = 0; c < 3; ++c) {
                    const int expected = int(clamp(k * background[c] + p[c]) * 255.0f + 0.5f);
                    ASSERT_EQ(int(out[size_t(3 * x + c)]), expected)
                        << "width " << width << " pixel " << x << " channel " << c;
                }
            }
            EXPECT_EQ(out.back(), 0xAB) << "written past the row at width " << width;
        }
    }
}

// Straight rows likewise: the division by alpha, the holding to 0..1 and the rounding give the plain arithmetic's
// bytes at every width, with alphas at, under and over the edges and colours that are not numbers.
TEST(FrameBuffer, StraightRowsMatchThePlainArithmeticBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float edge = 0.5f / 255.0f;
    const std::vector<float> values{
        0.0f, -0.0f, 1.0f,   0.5f,   -0.25f, 1.75f, nan, inf, -inf, edge, std::nextafter(edge, 0.0f), 254.5f / 255.0f,
        0.3f, 0.7f,  1e-30f, 0.999f, 0.0039f};
    const auto held = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    // Runs of eight and more pixels that are all clear, or all solid, with any colour values, and mixed runs.
    const std::vector<float> runAlphas{0.0f, -0.5f, nan, -inf, 1.0f, 1.75f, inf, 0.5f};
    for (int width = 0; width <= 37 + 40; ++width) {
        std::vector<float> row(size_t(width) * 4);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = values[(i * (i % 4 + 5) + size_t(width)) % values.size()];
        if (width > 37) {
            for (size_t x = 0; x < row.size() / 4; ++x)
                row[4 * x + 3] = runAlphas[(x / 9 + size_t(width)) % runAlphas.size()];
        }
        std::vector<unsigned char> out(size_t(width) * 4 + 1, 0xAB);
        qv::core::straightRgba8Row(row.data(), width, out.data());
        for (int x = 0; x < width; ++x) {
            const float* p = row.data() + 4 * x;
            const bool visible = p[3] > 0.0f;
            const float a1 = std::min(p[3], 1.0f);
            const float inv = visible ? 1.0f / a1 : 0.0f;
            for (int c = 0; c < 4; ++c) {
                const float v = c < 3 ? held(p[c] * inv) : (visible ? a1 : 0.0f);
                ASSERT_EQ(int(out[size_t(4 * x + c)]), int(v * 255.0f + 0.5f))
                    << "width " << width << " pixel " << x << " channel " << c << " of " << p[c] << ", alpha " << p[3];
            }
        }
        EXPECT_EQ(out.back(), 0xAB) << "written past the row at width " << width;
    }
}

TEST(FrameBuffer, FromImageOfEightBitFormatsAgrees)
{
    QImage white(5, 40, QImage::Format_ARGB32);
    white.fill(Qt::white);
    const FrameBuffer fromWhite = FrameBuffer::fromImage(white);
    ASSERT_EQ(fromWhite.size(), QSize(5, 40));
    for (int i = 0; i < 5 * 40 * 4; ++i)
        ASSERT_EQ(fromWhite.constData()[i], 1.0f);

    // The formats read directly and the ones Qt converts give the same floats.
    QImage reference(7, 33, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x)
            reference.setPixelColor(x, y, QColor(x * 30, y * 7, 200, x % 2 ? 255 : 128 + y));
    }
    const FrameBuffer expected = FrameBuffer::fromImage(reference);
    EXPECT_EQ(pixel(expected, 5, 32)[3], 1.0f);
    for (const QImage::Format format : {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA8888,
                                        QImage::Format_ARGB32, QImage::Format_ARGB4444_Premultiplied}) {
        const QImage converted = reference.convertToFormat(format);
        const QImage bytes = converted.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const FrameBuffer buffer = FrameBuffer::fromImage(converted);
        ASSERT_EQ(buffer.size(), reference.size());
        for (int y = 0; y < bytes.height(); ++y) {
            for (int x = 0; x < bytes.width(); ++x) {
                const auto b = bytesAt(bytes, x, y);
                const Pixel p = pixel(buffer, x, y);
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(p[c], float(b[c]) * (1.0f / 255.0f)) << "format " << format << " at " << x << "," << y;
            }
        }
    }

    QImage opaque(3, 2, QImage::Format_RGB32);
    opaque.fill(QColor(255, 0, 51));
    EXPECT_EQ(pixel(FrameBuffer::fromImage(opaque), 2, 1), (Pixel{1.0f, 0.0f, 51 * (1.0f / 255.0f), 1.0f}));
    EXPECT_TRUE(FrameBuffer::fromImage(QImage()).isNull());
}

TEST(FrameBuffer, FromImageOfSixteenBitFormats)
{
    const float word = std::bit_cast<float>(0x37800080u);
    QImage deep(4, 20, QImage::Format_RGBA64_Premultiplied);
    deep.fill(Qt::transparent);
    auto* line = reinterpret_cast<quint16*>(deep.scanLine(19));
    const quint16 values[4] = {65535, 32768, 1, 65535};
    std::copy(values, values + 4, line + 3 * 4);
    const FrameBuffer buffer = FrameBuffer::fromImage(deep);
    EXPECT_EQ(pixel(buffer, 3, 19), (Pixel{1.0f, 32768 * word, word, 1.0f}));
    EXPECT_EQ(pixel(buffer, 0, 0), (Pixel{0, 0, 0, 0}));

    QImage gray(2, 2, QImage::Format_Grayscale16);
    reinterpret_cast<quint16*>(gray.scanLine(0))[0] = 65535;
    reinterpret_cast<quint16*>(gray.scanLine(0))[1] = 0;
    reinterpret_cast<quint16*>(gray.scanLine(1))[0] = 0x4000;
    reinterpret_cast<quint16*>(gray.scanLine(1))[1] = 0x4000;
    const FrameBuffer fromGray = FrameBuffer::fromImage(gray);
    EXPECT_EQ(pixel(fromGray, 0, 0), (Pixel{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(pixel(fromGray, 1, 0), (Pixel{0.0f, 0.0f, 0.0f, 1.0f}));
    // A 16-bit grey keeps precision that an 8-bit path would round away.
    EXPECT_EQ(pixel(fromGray, 1, 1)[0], 0x4000 * word);

    // Straight 16-bit colour is premultiplied on the way, and the alpha is kept.
    for (const QImage::Format format : {QImage::Format_RGBA64, QImage::Format_RGBA16FPx4}) {
        QImage straight(2, 1, format);
        straight.fill(QColor::fromRgba64(65535, 32768, 0, 32768));
        EXPECT_EQ(pixel(FrameBuffer::fromImage(straight), 1, 0),
                  (Pixel{32768 * word, 16384 * word, 0.0f, 32768 * word}))
            << "format " << format;
    }
}

TEST(FrameBuffer, ScaledResamplesLinearlyUpAndByAreaDown)
{
    EXPECT_EQ(firstChannel(row({0, 1, 2, 3}).scaled(2, 1)), (std::vector<float>{0.5f, 2.5f}));
    EXPECT_EQ(firstChannel(row({0, 1}).scaled(4, 1)), (std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f}));
    // A ratio of 1.5: the middle sample is split between both outputs.
    EXPECT_EQ(firstChannel(row({0, 3, 6}).scaled(2, 1)), (std::vector<float>{1.0f, 5.0f}));

    // The same along columns.
    FrameBuffer column(1, 4);
    for (int y = 0; y < 4; ++y)
        setPixel(column, 0, y, {float(y), 0, 0, 1});
    EXPECT_EQ(firstChannel(column.scaled(1, 2)), (std::vector<float>{0.5f, 2.5f}));

    const FrameBuffer source = gradient(5, 5);
    EXPECT_EQ(source.scaled(5, 5).constData(), source.constData());
    EXPECT_TRUE(source.scaled(0, 5).isNull());
    EXPECT_TRUE(source.scaled(5, -1).isNull());
    EXPECT_TRUE(FrameBuffer().scaled(5, 5).isNull());
}

TEST(FrameBuffer, ScaledMatchesTheOneDimensionalRuleOnEveryAxis)
{
    // Wide enough that rows are summed in several strips, tall enough for several chunks.
    const int width = 300;
    const int height = 40;
    const FrameBuffer source = gradient(width, height);
    for (const QSize target : {QSize(300, 17), QSize(300, 90), QSize(130, 40), QSize(700, 23)}) {
        const FrameBuffer scaled = source.scaled(target.width(), target.height());
        ASSERT_EQ(scaled.size(), target);
        // Horizontal pass first, then vertical, per channel.
        for (int c = 0; c < 4; ++c) {
            std::vector<std::vector<float>> rows(height);
            for (int y = 0; y < height; ++y) {
                std::vector<float> line(width);
                for (int x = 0; x < width; ++x)
                    line[x] = pixel(source, x, y)[c];
                rows[y] = target.width() == width ? line : resampleReference(line, target.width());
            }
            for (int x = 0; x < target.width(); ++x) {
                std::vector<float> column(height);
                for (int y = 0; y < height; ++y)
                    column[y] = rows[y][x];
                const auto expected = target.height() == height ? column : resampleReference(column, target.height());
                for (int y = 0; y < target.height(); ++y)
                    ASSERT_EQ(pixel(scaled, x, y)[c], expected[y]) << target.width() << "x" << target.height();
            }
        }
    }
}

TEST(FrameBuffer, SampleBilinearCountsOutsideAsTransparent)
{
    FrameBuffer buffer(3, 2);
    setPixel(buffer, 0, 0, {0.4f, 0.6f, 0.8f, 1.0f});
    setPixel(buffer, 1, 0, {0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(buffer.sampleBilinear(0.5, 0.5), (Pixel{0.4f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(buffer.sampleBilinear(0.0, 0.5), (Pixel{0.2f, 0.3f, 0.4f, 0.5f}));
    EXPECT_EQ(buffer.sampleBilinear(1.0, 0.5), (Pixel{0.2f, 0.3f, 0.4f, 1.0f}));
    const Pixel zero{0, 0, 0, 0};
    for (const auto& [x, y] : {std::pair{-0.5, 0.5}, std::pair{-0.6, 0.5}, std::pair{0.5, -3.0}, std::pair{40.0, 0.5},
                               std::pair{1e300, 0.5}, std::pair{-1e300, 0.5}, std::pair{double(kNaN), 0.5},
                               std::pair{0.5, double(kNaN)}, std::pair{kInf, 0.5}, std::pair{0.5, -kInf}})
        EXPECT_EQ(buffer.sampleBilinear(x, y), zero) << x << ", " << y;
}

TEST(FrameBuffer, SampleBilinearClampedHoldsToTheEdge)
{
    FrameBuffer buffer(3, 2);
    setPixel(buffer, 0, 0, {0.4f, 0.6f, 0.8f, 1.0f});
    setPixel(buffer, 2, 1, {1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(buffer.sampleBilinearClamped(0.5, 0.5), (Pixel{0.4f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(buffer.sampleBilinearClamped(-100.0, -1e300), (Pixel{0.4f, 0.6f, 0.8f, 1.0f}));
    EXPECT_EQ(buffer.sampleBilinearClamped(1e300, 50.0), (Pixel{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(buffer.sampleBilinearClamped(1.0, 0.5), (Pixel{0.2f, 0.3f, 0.4f, 0.5f}));

    const Pixel zero{0, 0, 0, 0};
    EXPECT_EQ(buffer.sampleBilinearClamped(double(kNaN), 0.5), zero);
    EXPECT_EQ(buffer.sampleBilinearClamped(0.5, double(kNaN)), zero);
    EXPECT_EQ(buffer.sampleBilinearClamped(kInf, 0.5), zero);
    EXPECT_EQ(FrameBuffer().sampleBilinearClamped(0.5, 0.5), zero);
}

TEST(FrameBuffer, ContentBoundsSpansPixelsAboveTheThreshold)
{
    FrameBuffer buffer(50, 60);
    EXPECT_TRUE(buffer.contentBounds(0.0f).isNull());
    EXPECT_TRUE(FrameBuffer().contentBounds(0.0f).isNull());

    setPixel(buffer, 7, 3, {0, 0, 0, 0.5f});
    setPixel(buffer, 40, 55, {0, 0, 0, 2.0f});
    setPixel(buffer, 45, 20, {0, 0, 0, 0.25f}); // exactly at the threshold below: left out
    EXPECT_EQ(buffer.contentBounds(0.25f), QRect(QPoint(7, 3), QPoint(40, 55)));
    EXPECT_EQ(buffer.contentBounds(1.0f), QRect(40, 55, 1, 1));
    EXPECT_EQ(buffer.contentBounds(0.0f), QRect(QPoint(7, 3), QPoint(45, 55)));
}

// A fill's stores wait until something needs the whole picture. Writers of a few rows store just the rows between
// them, and every reader of the whole picture sees what eager stores would have left, bit for bit.
TEST(FrameBuffer, PendingFillIsStoredOnlyWhereAndWhenItIsNeeded)
{
    using Bits = std::array<quint32, 4>;
    const Pixel value{0.25f, -0.0f, kNaN, 0.5f};
    const auto bitsAt = [](const float* p) { return std::bit_cast<Bits>(Pixel{p[0], p[1], p[2], p[3]}); };
    const int w = 7, h = 40;
    FrameBuffer buffer = FrameBuffer::uninitialized(w, h);
    buffer.fill(value[0], value[1], value[2], value[3]);
    FrameBuffer::PendingFill pending = buffer.pendingFill();
    ASSERT_NE(pending.value, nullptr);
    EXPECT_EQ(pending.top, pending.bottom) << "nothing stored yet";

    // The eager twin: the same writes on a buffer whose fill is stored at once.
    FrameBuffer twin(w, h);
    twin.fill(value[0], value[1], value[2], value[3]);
    twin.data();
    const auto write = [&](int top, int bottom) {
        float* pixels = buffer.rowsForWriting(top, bottom);
        ASSERT_NE(pixels, nullptr);
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p{float(x), float(y), 1.0f, 0.75f};
                std::copy(p.begin(), p.end(), pixels + (y * w + x) * 4);
                setPixel(twin, x, y, p);
            }
    };
    write(20, 23);
    pending = buffer.pendingFill();
    EXPECT_EQ(std::pair(pending.top, pending.bottom), std::pair(20, 23));
    EXPECT_EQ(buffer.uniformPixel(), nullptr);
    write(30, 31);
    pending = buffer.pendingFill();
    EXPECT_EQ(std::pair(pending.top, pending.bottom), std::pair(20, 31)) << "one band";
    EXPECT_EQ(bitsAt(buffer.storedScanLine(26) + 8), std::bit_cast<Bits>(value)) << "rows between are stored";

    // A copy that writes detaches with only the stored rows copied, and the original keeps its state.
    FrameBuffer copy = buffer;
    copy.rowsForWriting(2, 3)[(2 * w + 1) * 4] = 9.0f;
    EXPECT_EQ(std::pair(copy.pendingFill().top, copy.pendingFill().bottom), std::pair(2, 31));
    EXPECT_EQ(std::pair(buffer.pendingFill().top, buffer.pendingFill().bottom), std::pair(20, 31));
    EXPECT_EQ(pixel(copy, 3, 21), pixel(twin, 3, 21));
    EXPECT_EQ(pixel(copy, 1, 2)[0], 9.0f);

    // Every reader of the whole picture agrees with the eager twin.
    const FrameBuffer reader = buffer;
    EXPECT_EQ(buffer.copy(QRect(2, 15, 4, 10)).pendingFill().value, nullptr);
    EXPECT_EQ(std::memcmp(buffer.copy(QRect(2, 15, 4, 10)).constData(), twin.copy(QRect(2, 15, 4, 10)).constData(),
                          4 * 10 * 16),
              0);
    EXPECT_EQ(buffer.contentBounds(0.6f), twin.contentBounds(0.6f));
    EXPECT_EQ(std::bit_cast<Bits>(buffer.sampleBilinearClamped(3.2, 19.7)),
              std::bit_cast<Bits>(twin.sampleBilinearClamped(3.2, 19.7)));
    EXPECT_EQ(buffer.toImage(), twin.toImage());
    EXPECT_EQ(buffer.pendingFill().value, nullptr) << "stored for the readers";
    EXPECT_EQ(std::memcmp(reader.constData(), twin.constData(), std::size_t(w) * h * 16), 0);

    // Writing every row ends it; so does a whole-picture writer, and a scaled copy reads the stored picture.
    FrameBuffer whole = FrameBuffer::uninitialized(w, h);
    whole.fill(1.0f, 2.0f, 3.0f, 4.0f);
    whole.rowsForWriting(0, h);
    EXPECT_EQ(whole.pendingFill().value, nullptr);
    whole.fill(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(pixel(whole.scaled(3, 5), 2, 4), (Pixel{1.0f, 2.0f, 3.0f, 4.0f}));
    whole.fill(1.0f, 2.0f, 3.0f, 4.0f);
    whole.scanLine(0)[0] = 0.0f;
    EXPECT_EQ(whole.pendingFill().value, nullptr);
    EXPECT_EQ(pixel(whole, 6, 39), (Pixel{1.0f, 2.0f, 3.0f, 4.0f}));
}

// Readers on several threads at once may each be the first to need the stores; one makes them, and none sees a row
// half done.
TEST(FrameBuffer, PendingFillIsStoredOnceForReadersOnManyThreads)
{
    for (int round = 0; round < 20; ++round) {
        FrameBuffer buffer = FrameBuffer::uninitialized(64, 300);
        buffer.fill(0.5f, 0.25f, 0.125f, 1.0f);
        buffer.rowsForWriting(100, 101)[100 * 64 * 4] = 7.0f;
        const FrameBuffer shared = buffer;
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 6; ++t)
            readers.emplace_back([&shared, &wrong, t] {
                for (int y = t; y < 300; y += 6) {
                    const float* row = shared.constScanLine(y);
                    const float expected = y == 100 ? 7.0f : 0.5f;
                    if (row[0] != expected || row[63 * 4 + 2] != 0.125f)
                        ++wrong;
                }
            });
        for (std::thread& reader : readers)
            reader.join();
        ASSERT_EQ(wrong.load(), 0);
    }
}

// A writer of a row range gets those rows stored and the one band of stored rows grown to hold them, whatever the
// range: inside, over or beside the band, out of the picture, empty or reversed. Every row of the band is stored (no
// leftover of the memory shows through a reader of stored rows), every other row reads as the fill, and a range that
// reaches every row ends the pending fill.
TEST(FrameBuffer, RowsForWritingGrowsOneStoredBandForAnyRange)
{
    struct Case
    {
        int top, bottom;         // asked for, on a band of rows 10 .. 13
        int bandTop, bandBottom; // the band after it; 0, 0 when nothing is left pending
    };
    const Case cases[] = {
        {11, 13, 10, 14}, {8, 11, 8, 14},   {13, 17, 10, 17}, {2, 4, 2, 14},    {20, 22, 10, 22},
        {5, 20, 5, 20},   {-7, 3, 0, 14},   {18, 90, 10, 24}, {12, 12, 10, 14}, {15, 9, 10, 14},
        {30, 40, 10, 14}, {-9, -2, 10, 14}, {-1, 25, 0, 0},   {0, 10, 0, 14},   {14, 24, 10, 24},
    };
    const int w = 6, h = 24;
    const Pixel value{0.25f, -0.0f, kNaN, 0.5f};
    using Bits = std::array<quint32, 4>;
    const auto bitsOf = [](const float* p) { return std::bit_cast<Bits>(Pixel{p[0], p[1], p[2], p[3]}); };
    const auto mark = [](int x, int y) { return Pixel{float(x), float(y), 1.0f, 0.75f}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.top << " .. " << c.bottom);
        // Memory that is neither the fill nor a mark, so an unstored row of the band shows.
        FrameBuffer buffer = FrameBuffer::uninitialized(w, h);
        std::fill(buffer.data(), buffer.data() + w * h * 4, 777.0f);
        buffer.fill(value[0], value[1], value[2], value[3]);
        std::vector<bool> written(h, false);
        const auto write = [&](int top, int bottom) {
            float* pixels = buffer.rowsForWriting(top, bottom);
            ASSERT_NE(pixels, nullptr);
            for (int y = std::max(top, 0); y < std::min(bottom, h); ++y) {
                written[y] = true;
                for (int x = 0; x < w; ++x) {
                    const Pixel p = mark(x, y);
                    std::copy(p.begin(), p.end(), pixels + (y * w + x) * 4);
                }
            }
        };
        write(10, 14);
        write(c.top, c.bottom);

        const FrameBuffer::PendingFill pending = buffer.pendingFill();
        if (c.bandTop == c.bandBottom) {
            EXPECT_EQ(pending.value, nullptr);
        } else {
            ASSERT_NE(pending.value, nullptr);
            EXPECT_EQ(std::pair(pending.top, pending.bottom), std::pair(c.bandTop, c.bandBottom));
            EXPECT_EQ(bitsOf(pending.value), std::bit_cast<Bits>(value));
        }
        const int bandTop = pending.value ? pending.top : 0;
        const int bandBottom = pending.value ? pending.bottom : h;
        for (int y = bandTop; y < bandBottom; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(bitsOf(buffer.storedScanLine(y) + x * 4),
                          std::bit_cast<Bits>(written[y] ? mark(x, y) : value))
                    << "stored row " << y << ", column " << x;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(bitsOf(buffer.constScanLine(y) + x * 4), std::bit_cast<Bits>(written[y] ? mark(x, y) : value))
                    << "row " << y << ", column " << x;
    }

    // The empty buffer has nothing to write, fill or put off.
    FrameBuffer empty;
    EXPECT_EQ(empty.rowsForWriting(0, 5), nullptr);
    empty.fill(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(empty.isNull());
    EXPECT_EQ(empty.pendingFill().value, nullptr);
    EXPECT_EQ(empty.uniformPixel(), nullptr);
    EXPECT_EQ(FrameBuffer().pendingFill().value, nullptr);
}

// One pending block in the hands of several threads at once: readers that store the fill, readers that take it as its
// value beside the stored rows, and holders that make their copy their own (a few rows, every row, a new fill) all see
// the picture an eager fill would have left, and no holder's writes reach another.
TEST(FrameBuffer, ASharedPendingFillReadsRightWhileOthersStoreItOrDetach)
{
    const int w = 64, h = 300;
    const Pixel value{0.5f, 0.25f, 0.125f, 1.0f};
    // Column 0 of rows 100 .. 119 holds the row number; everything else is the fill.
    const auto expected = [&value](int x, int y) { return x == 0 && y >= 100 && y < 120 ? float(y) : value[x % 4]; };
    for (int round = 0; round < 20; ++round) {
        FrameBuffer buffer = FrameBuffer::uninitialized(w, h);
        buffer.fill(value[0], value[1], value[2], value[3]);
        float* band = buffer.rowsForWriting(100, 120);
        for (int y = 100; y < 120; ++y)
            band[y * w * 4] = float(y);
        const FrameBuffer shared = buffer;
        std::atomic<int> wrong{0};
        // Checks the first and last float of every row of one holder, through the reader each kind uses.
        const auto check = [&](const FrameBuffer& mine, auto&& rowOf, auto&& want) {
            for (int y = 0; y < h; ++y) {
                const float* row = rowOf(mine, y);
                if (!(row[0] == want(0, y)) || !(row[w * 4 - 1] == want(w * 4 - 1, y)))
                    ++wrong;
            }
        };
        const auto stored = [](const FrameBuffer& b, int y) { return b.constScanLine(y); };
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                FrameBuffer mine = shared;
                switch (t % 4) {
                case 0:
                    check(mine, stored, expected);
                    break;
                case 1: {
                    const FrameBuffer::PendingFill pending = mine.pendingFill();
                    std::vector<float> valueRow(std::size_t(w) * 4);
                    for (int i = 0; i < w * 4; ++i)
                        valueRow[i] = value[i % 4];
                    check(
                        mine,
                        [&](const FrameBuffer& b, int y) {
                            const bool put = pending.value && (y < pending.top || y >= pending.bottom);
                            return put ? valueRow.data() : b.storedScanLine(y);
                        },
                        expected);
                    break;
                }
                case 2: {
                    float* pixels = mine.rowsForWriting(200, 203);
                    for (int y = 200; y < 203; ++y)
                        pixels[y * w * 4] = -1.0f;
                    check(mine, stored,
                          [&](int x, int y) { return y >= 200 && y < 203 && x == 0 ? -1.0f : expected(x, y); });
                    break;
                }
                default:
                    if (t < 4) {
                        mine.data()[0] = -2.0f;
                        check(mine, stored, [&](int x, int y) { return x == 0 && y == 0 ? -2.0f : expected(x, y); });
                    } else {
                        mine.fill(2.0f, 2.0f, 2.0f, 2.0f);
                        check(mine, stored, [](int, int) { return 2.0f; });
                    }
                    break;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        check(shared, stored, expected);
        ASSERT_EQ(wrong.load(), 0) << "round " << round;
    }
}
