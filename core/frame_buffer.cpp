#include "core/frame_buffer.h"

#include "core/cpu_features.h"
#include "core/frame_buffer_pool_p.h"
#include "core/parallel_rows.h"
#include "core/pooled_image.h"

#include <QColor>
#include <QImage>
#include <QRgba64>

#include <sys/mman.h>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace qv::core {

namespace detail {

struct PixelBlock
{
    std::atomic<int> ref;
    int width;
    int height;
    float* pixels;
    std::size_t mappedBytes; // 0 when the pixels came from malloc
    // Set by fill alone and cleared by every writing accessor, so a reader may take one pixel for all of them.
    // Only the block's sole owner writes these, as with the pixels.
    bool uniform = false;
    float uniformValue[4] = {};
    // A fill whose stores are put off: rows outside [settledTop, settledBottom) hold uniformValue without it being
    // stored. The owner moves the bounds; a reader of the whole picture stores the rest under the lock, since
    // readers of one shared block may come from several threads at once.
    std::atomic<bool> pending{false};
    int settledTop = 0;
    int settledBottom = 0;
    std::mutex settleLock{};
};

} // namespace detail

namespace {

using detail::PixelBlock;

// Empty buffers, moved-from buffers and failed allocations all point here; it is never counted or
// freed, so a default-constructed buffer costs no allocation.
constinit PixelBlock emptyBlock{{1}, 0, 0, nullptr, 0};

// Floats from the start of the pixels to row y, in 64-bit arithmetic.
inline std::ptrdiff_t rowOffset(int y, int width)
{
    return std::ptrdiff_t(y) * width * 4;
}

// The bytes a large block that is not mapped adds to what is in use; 0 for the rest.
std::size_t unmappedLargeBytes(std::size_t bytes, std::size_t mappedBytes) noexcept
{
    return !detail::kMapLargeBlocks && mappedBytes == 0 && bytes >= detail::kMapThreshold ? bytes : 0;
}

void freePixels(float* pixels, std::size_t mappedBytes) noexcept
{
    if (mappedBytes)
        detail::givePooledMapping(pixels, mappedBytes);
    else
        std::free(pixels);
}

// Zeroes a reused mapping on every free thread: it is as large as a frame.
void zeroPixels(void* memory, std::size_t bytes) noexcept
{
    constexpr std::size_t kChunk = std::size_t(256) << 10;
    const int chunks = int((bytes + kChunk - 1) / kChunk);
    char* base = static_cast<char*>(memory);
    parallelRows(chunks, [=](int begin, int end) {
        const std::size_t first = std::size_t(begin) * kChunk;
        std::memset(base + first, 0, std::min(bytes, std::size_t(end) * kChunk) - first);
    });
}

PixelBlock* allocateBlock(int width, int height, bool zeroed) noexcept
{
    if (width <= 0 || height <= 0)
        return &emptyBlock;
    const std::uint64_t pixelCount = std::uint64_t(width) * std::uint64_t(height);
    if (pixelCount > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) / (4 * sizeof(float)))
        return &emptyBlock;
    const std::size_t bytes = std::size_t(pixelCount) * 4 * sizeof(float);
    void* memory = nullptr;
    std::size_t mappedBytes = 0;
    if (detail::kMapLargeBlocks && bytes >= detail::kMapThreshold) {
        std::tie(memory, mappedBytes) = detail::takePooledMapping(bytes);
        if (memory) {
            // As much as a fresh block: the pixels, not the rest of the mapping.
            if (zeroed)
                zeroPixels(memory, bytes);
        } else {
            std::tie(memory, mappedBytes) = detail::mapFreshMapping(bytes);
            if (!memory)
                return &emptyBlock;
        }
    } else {
        // calloc also hands large blocks out as untouched zero pages.
        memory = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
        if (!memory)
            return &emptyBlock;
    }
    auto* block = new (std::nothrow) PixelBlock{{1}, width, height, static_cast<float*>(memory), mappedBytes};
    if (!block) {
        freePixels(static_cast<float*>(memory), mappedBytes);
        return &emptyBlock;
    }
    // Renders bound their frames by what is in use, also where large blocks are not mapped.
    if (const std::size_t counted = unmappedLargeBytes(bytes, mappedBytes))
        detail::countUnmappedBlock(std::ptrdiff_t(counted));
    return block;
}

void retain(PixelBlock* block) noexcept
{
    if (block != &emptyBlock)
        block->ref.fetch_add(1, std::memory_order_relaxed);
}

void release(PixelBlock* block) noexcept
{
    if (block != &emptyBlock && block->ref.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const std::size_t bytes = std::size_t(block->width) * std::size_t(block->height) * 4 * sizeof(float);
        if (const std::size_t counted = unmappedLargeBytes(bytes, block->mappedBytes))
            detail::countUnmappedBlock(-std::ptrdiff_t(counted));
        freePixels(block->pixels, block->mappedBytes);
        delete block;
    }
}

// Rows begin .. end - 1 set to the block's fill value.
void storeFillRows(PixelBlock* block, int begin, int end)
{
    if (begin >= end)
        return;
    float* pixels = block->pixels + rowOffset(begin, block->width);
    const int width = block->width;
    // One store per pixel, from a register the compiler need not reload after each store.
    const __m128 value = _mm_loadu_ps(block->uniformValue);
    parallelRows(end - begin, [=](int first, int last) {
        float* p = pixels + rowOffset(first, width);
        float* const stop = pixels + rowOffset(last, width);
        for (; p != stop; p += 4)
            _mm_storeu_ps(p, value);
    });
}

// Stores what a pending fill put off. The sole owner calls it unlocked; shared readers through settle().
void storePendingFill(PixelBlock* block)
{
    // An empty band [k, k) leaves the two stretches meeting at k: every row.
    storeFillRows(block, 0, block->settledTop);
    storeFillRows(block, std::max(block->settledTop, block->settledBottom), block->height);
    block->pending.store(false, std::memory_order_release);
}

void settle(PixelBlock* block) noexcept
{
    if (!block->pending.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(block->settleLock);
    if (block->pending.load(std::memory_order_relaxed))
        storePendingFill(block);
}

void copyPixels(const float* source, float* target, int width, int height)
{
    parallelRows(height, [=](int begin, int end) {
        const std::ptrdiff_t offset = rowOffset(begin, width);
        std::memcpy(target + offset, source + offset, std::size_t(rowOffset(end - begin, width)) * sizeof(float));
    });
}

// Clamps to 0..1; a value that is not a number gives 0.
inline float unitClamp(float v)
{
    v = v > 0.0f ? v : 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// Multiplying by these (the floats nearest to 1/255 and 1/65535) maps the largest value to exactly 1.
const float kByteScale = std::bit_cast<float>(std::uint32_t(0x3B808081));
const float kWordScale = std::bit_cast<float>(std::uint32_t(0x37800080));

// How n samples become m along one axis. Enlarging interpolates between two neighbours; reducing
// averages the covered span, each source sample weighted by the fraction it covers.
struct AxisPlan
{
    bool reduce = false;
    // Enlarging: output i blends samples near[i] and far[i] by frac[i].
    std::vector<int> near;
    std::vector<int> far;
    std::vector<float> frac;
    // Reducing: output i sums taps first[i] .. first[i + 1] - 1 and scales the sum by norm[i].
    std::vector<int> first;
    std::vector<int> source;
    std::vector<double> weight;
    std::vector<double> norm;
};

AxisPlan planAxis(int n, int m)
{
    AxisPlan plan;
    const double ratio = double(n) / double(m);
    if (ratio <= 1.0) {
        plan.near.resize(m);
        plan.far.resize(m);
        plan.frac.resize(m);
        for (int i = 0; i < m; ++i) {
            const double p = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(n - 1));
            const int k = int(p);
            plan.near[i] = k;
            plan.far[i] = std::min(k + 1, n - 1);
            plan.frac[i] = float(p - k);
        }
        return plan;
    }
    plan.reduce = true;
    plan.first.reserve(std::size_t(m) + 1);
    plan.norm.resize(m);
    plan.source.reserve(std::size_t(n) + std::size_t(m));
    plan.weight.reserve(std::size_t(n) + std::size_t(m));
    for (int i = 0; i < m; ++i) {
        plan.first.push_back(int(plan.source.size()));
        const double low = i * ratio;
        const double high = (i + 1) * ratio;
        const int end = std::min(n, int(std::ceil(high)));
        double sum = 0.0;
        for (int k = int(std::floor(low)); k < end; ++k) {
            const double w = std::min(high, k + 1.0) - std::max(low, double(k));
            if (w > 0.0) {
                plan.source.push_back(k);
                plan.weight.push_back(w);
                sum += w;
            }
        }
        plan.norm[i] = sum > 0.0 ? 1.0 / sum : 0.0;
    }
    plan.first.push_back(int(plan.source.size()));
    return plan;
}

// Resamples every row of source (width n) into target (width m).
void resampleRows(const float* source, int n, float* target, int m, int rows, const AxisPlan& plan)
{
    parallelRows(rows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* in = source + rowOffset(y, n);
            float* out = target + rowOffset(y, m);
            if (!plan.reduce) {
                for (int i = 0; i < m; ++i) {
                    const float* a = in + std::ptrdiff_t(plan.near[i]) * 4;
                    const float* b = in + std::ptrdiff_t(plan.far[i]) * 4;
                    const float f = plan.frac[i];
                    for (int c = 0; c < 4; ++c)
                        out[std::ptrdiff_t(i) * 4 + c] = a[c] + (b[c] - a[c]) * f;
                }
                continue;
            }
            for (int i = 0; i < m; ++i) {
                double sum[4] = {0.0, 0.0, 0.0, 0.0};
                for (int t = plan.first[i]; t < plan.first[i + 1]; ++t) {
                    const float* s = in + std::ptrdiff_t(plan.source[t]) * 4;
                    const double w = plan.weight[t];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * double(s[c]);
                }
                for (int c = 0; c < 4; ++c)
                    out[std::ptrdiff_t(i) * 4 + c] = float(sum[c] * plan.norm[i]);
            }
        }
    });
}

// Resamples every column of source (height n) into target (height m). Output rows are produced one
// at a time, so rows are read whole; each column sees the same arithmetic, in the same order, as a
// column-by-column pass.
void resampleColumns(const float* source, int n, float* target, int m, int width, const AxisPlan& plan)
{
    const std::ptrdiff_t rowFloats = rowOffset(1, width);
    parallelRows(m, [&](int begin, int end) {
        constexpr std::ptrdiff_t strip = 1024; // floats of one row strip summed at once
        double sum[strip];
        for (int y = begin; y < end; ++y) {
            float* out = target + rowOffset(y, width);
            if (!plan.reduce) {
                const float* a = source + rowOffset(plan.near[y], width);
                const float* b = source + rowOffset(plan.far[y], width);
                const float f = plan.frac[y];
                for (std::ptrdiff_t j = 0; j < rowFloats; ++j)
                    out[j] = a[j] + (b[j] - a[j]) * f;
                continue;
            }
            const double norm = plan.norm[y];
            for (std::ptrdiff_t x0 = 0; x0 < rowFloats; x0 += strip) {
                const std::ptrdiff_t count = std::min(strip, rowFloats - x0);
                std::fill(sum, sum + count, 0.0);
                for (int t = plan.first[y]; t < plan.first[y + 1]; ++t) {
                    const float* s = source + rowOffset(plan.source[t], width) + x0;
                    const double w = plan.weight[t];
                    for (std::ptrdiff_t j = 0; j < count; ++j)
                        sum[j] += w * double(s[j]);
                }
                for (std::ptrdiff_t j = 0; j < count; ++j)
                    out[x0 + j] = float(sum[j] * norm);
            }
        }
    });
}

} // namespace

FrameBuffer::FrameBuffer() noexcept : d(&emptyBlock) {}

FrameBuffer::FrameBuffer(int width, int height) : d(allocateBlock(width, height, true)) {}

FrameBuffer::FrameBuffer(const QSize& size) : FrameBuffer(size.width(), size.height()) {}

FrameBuffer::FrameBuffer(const FrameBuffer& other) noexcept : d(other.d)
{
    retain(d);
}

FrameBuffer::FrameBuffer(FrameBuffer&& other) noexcept : d(std::exchange(other.d, &emptyBlock)) {}

FrameBuffer& FrameBuffer::operator=(const FrameBuffer& other) noexcept
{
    if (d != other.d) {
        retain(other.d);
        release(d);
        d = other.d;
    }
    return *this;
}

FrameBuffer& FrameBuffer::operator=(FrameBuffer&& other) noexcept
{
    if (this != &other) {
        release(d);
        d = std::exchange(other.d, &emptyBlock);
    }
    return *this;
}

FrameBuffer::~FrameBuffer()
{
    release(d);
}

FrameBuffer FrameBuffer::uninitialized(int width, int height)
{
    return FrameBuffer(allocateBlock(width, height, false));
}

int FrameBuffer::width() const noexcept
{
    return d->width;
}

int FrameBuffer::height() const noexcept
{
    return d->height;
}

const float* FrameBuffer::constData() const noexcept
{
    settle(d);
    return d->pixels;
}

const float* FrameBuffer::constScanLine(int y) const noexcept
{
    settle(d);
    return d->pixels + rowOffset(y, d->width);
}

FrameBuffer::PendingFill FrameBuffer::pendingFill() const noexcept
{
    if (!d->pending.load(std::memory_order_acquire))
        return {};
    return {d->uniformValue, d->settledTop, d->settledBottom};
}

const float* FrameBuffer::storedScanLine(int y) const noexcept
{
    return d->pixels + rowOffset(y, d->width);
}

void FrameBuffer::detach()
{
    if (d == &emptyBlock || d->ref.load(std::memory_order_acquire) == 1)
        return;
    PixelBlock* own = allocateBlock(d->width, d->height, false);
    if (own != &emptyBlock) {
        // A fill still put off stays so in the copy: only the rows stored since are copied.
        const PendingFill pending = pendingFill();
        if (pending.value) {
            own->uniform = d->uniform;
            std::copy(d->uniformValue, d->uniformValue + 4, own->uniformValue);
            own->settledTop = pending.top;
            own->settledBottom = pending.bottom;
            own->pending.store(true, std::memory_order_relaxed);
            if (pending.top < pending.bottom)
                copyPixels(d->pixels + rowOffset(pending.top, d->width), own->pixels + rowOffset(pending.top, d->width),
                           d->width, pending.bottom - pending.top);
        } else {
            copyPixels(d->pixels, own->pixels, d->width, d->height);
        }
    }
    release(d);
    d = own;
}

const float* FrameBuffer::uniformPixel() const noexcept
{
    return d->uniform ? d->uniformValue : nullptr;
}

void FrameBuffer::detachForWriting()
{
    detach();
    // The shared empty block is never marked, so it is never written here.
    if (d->pending.load(std::memory_order_relaxed))
        storePendingFill(d);
    if (d->uniform)
        d->uniform = false;
}

float* FrameBuffer::rowsForWriting(int top, int bottom)
{
    PendingFill unstored;
    float* pixels = rowsForWriting(top, bottom, unstored);
    if (unstored.value) {
        // Nothing but the band's own rows was stored: the new rows outside it get the fill here.
        top = std::clamp(top, 0, height());
        bottom = std::clamp(bottom, top, height());
        if (unstored.top >= unstored.bottom) {
            storeFillRows(d, top, bottom);
        } else {
            storeFillRows(d, top, std::min(bottom, unstored.top));
            storeFillRows(d, std::max(top, unstored.bottom), bottom);
        }
    }
    return pixels;
}

float* FrameBuffer::rowsForWriting(int top, int bottom, PendingFill& unstored)
{
    unstored = {};
    detach();
    if (!d->pixels)
        return nullptr;
    if (d->pending.load(std::memory_order_relaxed)) {
        top = std::clamp(top, 0, d->height);
        bottom = std::clamp(bottom, top, d->height);
        if (top < bottom) {
            // The stored rows stay one band: rows between it and the new ones are stored too. An empty band grows
            // from the new rows.
            unstored = {d->uniformValue, d->settledTop, d->settledBottom};
            int oldTop = d->settledTop;
            int oldBottom = d->settledBottom;
            if (oldTop >= oldBottom)
                oldTop = oldBottom = top;
            d->settledTop = std::min(top, oldTop);
            d->settledBottom = std::max(bottom, oldBottom);
            // Only the rows between the old band and the new rows; the new rows are the caller's.
            storeFillRows(d, bottom, oldTop);
            storeFillRows(d, oldBottom, top);
            if (d->settledTop == 0 && d->settledBottom == d->height)
                d->pending.store(false, std::memory_order_relaxed);
        }
    }
    if (d->uniform)
        d->uniform = false;
    return d->pixels;
}

float* FrameBuffer::data()
{
    detachForWriting();
    return d->pixels;
}

float* FrameBuffer::scanLine(int y)
{
    detachForWriting();
    return d->pixels ? d->pixels + rowOffset(y, d->width) : nullptr;
}

void FrameBuffer::fill(const QColor& color)
{
    const float a = color.alphaF();
    fill(color.redF() * a, color.greenF() * a, color.blueF() * a, a);
}

void FrameBuffer::fill(float r, float g, float b, float a)
{
    if (isNull())
        return;
    // Every pixel is overwritten, so a shared block is replaced rather than copied.
    if (d->ref.load(std::memory_order_acquire) != 1)
        *this = uninitialized(d->width, d->height);
    if (isNull())
        return;
    // Stored when a reader or writer needs them: a canvas under small layers, converted for an encoder, may never
    // need most of them.
    d->uniformValue[0] = r;
    d->uniformValue[1] = g;
    d->uniformValue[2] = b;
    d->uniformValue[3] = a;
    d->settledTop = 0;
    d->settledBottom = 0;
    d->pending.store(true, std::memory_order_relaxed);
    d->uniform = true;
}

FrameBuffer FrameBuffer::copy(const QRect& area) const
{
    if (area.isEmpty())
        return FrameBuffer();
    if (area == rect())
        return *this;
    const QRect inside = area.intersected(rect());
    FrameBuffer result =
        inside == area ? uninitialized(area.width(), area.height()) : FrameBuffer(area.width(), area.height());
    if (result.isNull() || inside.isEmpty())
        return result;
    // A cut from a uniform picture is that picture again, so it is written without reading the source.
    if (d->uniform && inside == area) {
        result.fill(d->uniformValue[0], d->uniformValue[1], d->uniformValue[2], d->uniformValue[3]);
        return result;
    }
    settle(d);
    const float* source = d->pixels;
    float* target = result.d->pixels;
    const int sourceWidth = d->width;
    const int targetWidth = result.d->width;
    const int dx = inside.left() - area.left();
    const int dy = inside.top() - area.top();
    const std::size_t bytes = std::size_t(inside.width()) * 4 * sizeof(float);
    parallelRows(inside.height(), [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            std::memcpy(target + rowOffset(dy + j, targetWidth) + std::ptrdiff_t(dx) * 4,
                        source + rowOffset(inside.top() + j, sourceWidth) + std::ptrdiff_t(inside.left()) * 4, bytes);
        }
    });
    return result;
}

FrameBuffer FrameBuffer::scaled(int newWidth, int newHeight) const
{
    if (isNull() || newWidth <= 0 || newHeight <= 0)
        return FrameBuffer();
    const int w = d->width;
    const int h = d->height;
    if (newWidth == w && newHeight == h)
        return *this;
    settle(d);

    // The output is allocated first, so a size that cannot be had fails before any work.
    FrameBuffer result = uninitialized(newWidth, newHeight);
    if (result.isNull())
        return FrameBuffer();
    if (newHeight == h) {
        resampleRows(d->pixels, w, result.d->pixels, newWidth, h, planAxis(w, newWidth));
        return result;
    }
    // An axis whose size stays is passed through untouched.
    FrameBuffer horizontal = *this;
    if (newWidth != w) {
        horizontal = uninitialized(newWidth, h);
        if (horizontal.isNull())
            return FrameBuffer();
        resampleRows(d->pixels, w, horizontal.d->pixels, newWidth, h, planAxis(w, newWidth));
    }
    resampleColumns(horizontal.d->pixels, h, result.d->pixels, newHeight, newWidth, planAxis(h, newHeight));
    return result;
}

std::array<float, 4> FrameBuffer::sampleBilinear(double x, double y) const
{
    settle(d);
    std::array<float, 4> result{0.0f, 0.0f, 0.0f, 0.0f};
    const int w = d->width;
    const int h = d->height;
    if (w == 0 || h == 0 || !std::isfinite(x) || !std::isfinite(y))
        return result;
    const double left = std::floor(x - 0.5);
    const double top = std::floor(y - 0.5);
    if (left < -1.0 || top < -1.0 || left >= w || top >= h)
        return result;
    const int x0 = int(left);
    const int y0 = int(top);
    const float fx = float(x - 0.5 - left);
    const float fy = float(y - 0.5 - top);
    const struct
    {
        int x;
        int y;
        float weight;
    } taps[4] = {{x0, y0, (1.0f - fx) * (1.0f - fy)},
                 {x0 + 1, y0, fx * (1.0f - fy)},
                 {x0, y0 + 1, (1.0f - fx) * fy},
                 {x0 + 1, y0 + 1, fx * fy}};
    for (const auto& tap : taps) {
        if (tap.weight == 0.0f || tap.x < 0 || tap.y < 0 || tap.x >= w || tap.y >= h)
            continue;
        const float* p = d->pixels + rowOffset(tap.y, w) + std::ptrdiff_t(tap.x) * 4;
        for (int c = 0; c < 4; ++c)
            result[c] += p[c] * tap.weight;
    }
    return result;
}

std::array<float, 4> FrameBuffer::sampleBilinearClamped(double x, double y) const
{
    settle(d);
    std::array<float, 4> result{0.0f, 0.0f, 0.0f, 0.0f};
    const int w = d->width;
    const int h = d->height;
    if (w == 0 || h == 0 || !std::isfinite(x) || !std::isfinite(y))
        return result;
    const double sx = std::clamp(x - 0.5, 0.0, double(w - 1));
    const double sy = std::clamp(y - 0.5, 0.0, double(h - 1));
    const int ix = int(sx);
    const int iy = int(sy);
    const int ix1 = std::min(ix + 1, w - 1);
    const int iy1 = std::min(iy + 1, h - 1);
    const float fx = float(sx - ix);
    const float fy = float(sy - iy);
    const float* p00 = d->pixels + rowOffset(iy, w) + std::ptrdiff_t(ix) * 4;
    const float* p10 = d->pixels + rowOffset(iy, w) + std::ptrdiff_t(ix1) * 4;
    const float* p01 = d->pixels + rowOffset(iy1, w) + std::ptrdiff_t(ix) * 4;
    const float* p11 = d->pixels + rowOffset(iy1, w) + std::ptrdiff_t(ix1) * 4;
    for (int c = 0; c < 4; ++c) {
        const float a = p00[c];
        const float b = p10[c];
        const float top = a + (b - a) * fx;
        const float e = p01[c];
        const float f = p11[c];
        const float bottom = e + (f - e) * fx;
        result[c] = top + (bottom - top) * fy;
    }
    return result;
}

QRect FrameBuffer::contentBounds(float threshold) const
{
    settle(d);
    if (isNull())
        return QRect();
    const float* pixels = d->pixels;
    const int w = d->width;
    std::mutex mutex;
    int minX = w;
    int maxX = -1;
    int minY = d->height;
    int maxY = -1;
    parallelRows(d->height, [&](int begin, int end) {
        int chunkMinX = w;
        int chunkMaxX = -1;
        int chunkMinY = -1;
        int chunkMaxY = -1;
        for (int y = begin; y < end; ++y) {
            const float* row = pixels + rowOffset(y, w);
            int left = 0;
            while (left < w && !(row[std::ptrdiff_t(left) * 4 + 3] > threshold))
                ++left;
            if (left == w)
                continue;
            int right = w - 1;
            while (!(row[std::ptrdiff_t(right) * 4 + 3] > threshold))
                --right;
            chunkMinX = std::min(chunkMinX, left);
            chunkMaxX = std::max(chunkMaxX, right);
            if (chunkMinY < 0)
                chunkMinY = y;
            chunkMaxY = y;
        }
        if (chunkMaxY < 0)
            return;
        const std::lock_guard lock(mutex);
        minX = std::min(minX, chunkMinX);
        maxX = std::max(maxX, chunkMaxX);
        minY = std::min(minY, chunkMinY);
        maxY = std::max(maxY, chunkMaxY);
    });
    if (maxY < 0)
        return QRect();
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

QImage FrameBuffer::toImage() const
{
    settle(d);
    if (isNull())
        return QImage();
    QImage image = pooledImage(QSize(d->width, d->height), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return QImage();
    // Row pointers are taken once: QImage::scanLine is not safe to call from several threads.
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const float* pixels = d->pixels;
    const int w = d->width;
    parallelRows(d->height, [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* in = pixels + rowOffset(y, w);
            uchar* out = bits + y * bytesPerLine;
            // Lowering the clamped colour to the clamped alpha before rounding gives the same bytes
            // as lowering after it (the rounding is monotonic), and keeps the loop in floats.
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                const float alpha = unitClamp(in[3]);
                for (int c = 0; c < 3; ++c) {
                    const float v = unitClamp(in[c]);
                    out[c] = std::uint8_t(int((v < alpha ? v : alpha) * 255.0f + 0.5f));
                }
                out[3] = std::uint8_t(int(alpha * 255.0f + 0.5f));
            }
        }
    });
    return image;
}

QImage FrameBuffer::toOpaqueImage(const QColor& background) const
{
    settle(d);
    if (isNull())
        return QImage();
    QImage image = pooledImage(QSize(d->width, d->height), QImage::Format_RGB888);
    if (image.isNull())
        return QImage();
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const float* pixels = d->pixels;
    const int w = d->width;
    const std::array<float, 3> back = opaqueBackground(background);
    parallelRows(d->height, [=](int begin, int end) {
        for (int y = begin; y < end; ++y)
            opaqueRgb8Row(pixels + rowOffset(y, w), w, back.data(), bits + y * bytesPerLine);
    });
    return image;
}

FrameBuffer FrameBuffer::fromImage(const QImage& image)
{
    if (image.isNull())
        return FrameBuffer();

    if (image.depth() > 32 || image.format() == QImage::Format_Grayscale16) {
        // Qt 6.4 multiplies the alpha by itself when it premultiplies Format_RGBA64, the form of
        // 16-bit PNGs with alpha; that format is premultiplied here instead.
        const bool straight = image.format() == QImage::Format_RGBA64;
        const QImage source = straight || image.format() == QImage::Format_RGBA64_Premultiplied
                                  ? image
                                  : image.convertToFormat(QImage::Format_RGBA64_Premultiplied);
        FrameBuffer result = uninitialized(source.width(), source.height());
        if (source.isNull() || result.isNull())
            return FrameBuffer();
        const uchar* bits = source.constBits();
        const qsizetype bytesPerLine = source.bytesPerLine();
        float* pixels = result.d->pixels;
        const int w = source.width();
        const float scale = kWordScale;
        parallelRows(source.height(), [=](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                float* out = pixels + rowOffset(y, w);
                if (straight) {
                    const auto* in = reinterpret_cast<const QRgba64*>(bits + y * bytesPerLine);
                    for (int x = 0; x < w; ++x, out += 4) {
                        const QRgba64 p = in[x].premultiplied();
                        out[0] = float(p.red()) * scale;
                        out[1] = float(p.green()) * scale;
                        out[2] = float(p.blue()) * scale;
                        out[3] = float(p.alpha()) * scale;
                    }
                    continue;
                }
                const auto* in = reinterpret_cast<const quint16*>(bits + y * bytesPerLine);
                for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(w) * 4; ++i)
                    out[i] = float(in[i]) * scale;
            }
        });
        return result;
    }

    // The two formats that painters and image readers produce most are read as they are; the
    // rest go through Qt's own conversion first.
    const QImage::Format format = image.format();
    const bool packedArgb = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
    const QImage source = packedArgb || format == QImage::Format_RGBA8888_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    FrameBuffer result = uninitialized(source.width(), source.height());
    if (source.isNull() || result.isNull())
        return FrameBuffer();
    const uchar* bits = source.constBits();
    const qsizetype bytesPerLine = source.bytesPerLine();
    float* pixels = result.d->pixels;
    const int w = source.width();
    const float scale = kByteScale;
    const bool opaque = format == QImage::Format_RGB32;
    parallelRows(source.height(), [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uchar* line = bits + y * bytesPerLine;
            float* out = pixels + rowOffset(y, w);
            if (!packedArgb) {
                for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(w) * 4; ++i)
                    out[i] = float(line[i]) * scale;
                continue;
            }
            const auto* in = reinterpret_cast<const quint32*>(line);
            for (int x = 0; x < w; ++x, out += 4) {
                const quint32 p = in[x];
                out[0] = float((p >> 16) & 0xff) * scale;
                out[1] = float((p >> 8) & 0xff) * scale;
                out[2] = float(p & 0xff) * scale;
                out[3] = opaque ? 1.0f : float(p >> 24) * scale;
            }
        }
    });
    return result;
}

std::array<float, 3> opaqueBackground(const QColor& background)
{
    return {float(background.redF()), float(background.greenF()), float(background.blueF())};
}

namespace {

// opaqueRgb8Row's vector step on eight pixels at a time, for processors with AVX2: each lane does what an SSE2 lane
// does, in the same order and without fused multiply-adds, so the bytes are the same. Returns the pixels done.
__attribute__((target("avx2"))) int opaqueRgb8RowAvx2(const float* in, int width, const float background[3],
                                                      unsigned char* out) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 back = _mm256_setr_ps(background[0], background[1], background[2], 0.0f, background[0], background[1],
                                       background[2], 0.0f);
    // After the in-lane packs the pixels stand 0 2 4 6 | 1 3 5 7; this puts them in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // RGBx RGBx RGBx RGBx to twelve bytes of RGB in each half.
    const __m256i rgb = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                         10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 8 <= width; x += 8, in += 32, out += 24) {
        __m256i words[4];
        for (int i = 0; i < 4; ++i) {
            const __m256 v = _mm256_loadu_ps(in + 8 * i);
            const __m256 a = _mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
            const __m256 k = _mm256_sub_ps(one, _mm256_min_ps(_mm256_max_ps(a, zero), one));
            const __m256 c = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(k, back), v), zero), one);
            words[i] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, scale), half));
        }
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(words[0], words[1]), _mm256_packs_epi32(words[2], words[3]));
        const __m256i packed = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, order), rgb);
        const __m128i low = _mm256_castsi256_si128(packed);
        const __m128i high = _mm256_extracti128_si256(packed, 1);
        // Exactly 24 bytes: the first store's four spare bytes are written over by the second.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
        const auto last = std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(high, 8)));
        std::memcpy(out + 20, &last, 4);
    }
    return x;
}

const bool kRowKernelsAvx2 = cpuHasAvx2();

// straightRgba8Row's vector step on eight pixels at a time, lane by lane the SSE2 step's operations. Returns the
// pixels done.
__attribute__((target("avx2"))) int straightRgba8RowAvx2(const float* in, int width, unsigned char* out) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 scale = _mm256_set1_ps(255.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 colour = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    // After the in-lane packs the pixels stand 0 2 4 6 | 1 3 5 7; this puts them in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8, in += 32, out += 32) {
        __m256 v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = _mm256_loadu_ps(in + 8 * i);
        // Each vector holds two pixels, one per half. The alphas of two vectors side by side share one division:
        // a0 a0 a2 a2 | a1 a1 a3 a3 for vectors 0 and 1.
        const __m256 alphas[2] = {_mm256_shuffle_ps(v[0], v[1], _MM_SHUFFLE(3, 3, 3, 3)),
                                  _mm256_shuffle_ps(v[2], v[3], _MM_SHUFFLE(3, 3, 3, 3))};
        const __m256 visibles[2] = {_mm256_cmp_ps(alphas[0], zero, _CMP_GT_OQ),
                                    _mm256_cmp_ps(alphas[1], zero, _CMP_GT_OQ)};
        // Rendered pictures are mostly clear or solid. Eight clear pixels give zeros whatever their colour holds
        // (a NaN or an infinity times zero ends as zero too); eight solid ones divide by one, which changes no value.
        if ((_mm256_movemask_ps(visibles[0]) | _mm256_movemask_ps(visibles[1])) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_setzero_si256());
            continue;
        }
        __m256i words[4];
        if ((_mm256_movemask_ps(_mm256_cmp_ps(alphas[0], one, _CMP_GE_OQ)) &
             _mm256_movemask_ps(_mm256_cmp_ps(alphas[1], one, _CMP_GE_OQ))) == 0xff) {
            for (int i = 0; i < 4; ++i) {
                const __m256 rgb = _mm256_min_ps(one, _mm256_max_ps(zero, v[i]));
                const __m256 pixel = _mm256_or_ps(_mm256_and_ps(colour, rgb), _mm256_andnot_ps(colour, one));
                words[i] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(pixel, scale), half));
            }
        } else {
            for (int pair = 0; pair < 2; ++pair) {
                const __m256 a = alphas[pair];
                const __m256 visible = visibles[pair];
                const __m256 a1 = _mm256_min_ps(a, one);
                const __m256 inv = _mm256_and_ps(visible, _mm256_div_ps(one, a1));
                const __m256 alpha = _mm256_and_ps(visible, a1);
                for (int j = 0; j < 2; ++j) {
                    const __m256 k = j == 0 ? _mm256_shuffle_ps(inv, inv, 0x00) : _mm256_shuffle_ps(inv, inv, 0xaa);
                    const __m256 al =
                        j == 0 ? _mm256_shuffle_ps(alpha, alpha, 0x00) : _mm256_shuffle_ps(alpha, alpha, 0xaa);
                    const __m256 rgb = _mm256_min_ps(one, _mm256_max_ps(zero, _mm256_mul_ps(v[2 * pair + j], k)));
                    const __m256 pixel = _mm256_or_ps(_mm256_and_ps(colour, rgb), _mm256_andnot_ps(colour, al));
                    words[2 * pair + j] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(pixel, scale), half));
                }
            }
        }
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(words[0], words[1]), _mm256_packs_epi32(words[2], words[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(bytes, order));
    }
    return x;
}

} // namespace

void straightRgba8Row(const float* pixels, int width, unsigned char* out) noexcept
{
    const float* in = pixels;
    int x = 0;
    if (kRowKernelsAvx2) {
        x = straightRgba8RowAvx2(in, width, out);
        in += std::ptrdiff_t(x) * 4;
        out += std::ptrdiff_t(x) * 4;
    }
    // Four pixels at a time: their alphas side by side share one division, then each lane does the scalar loop's
    // operations in its order.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (; x + 4 <= width; x += 4, in += 16, out += 16) {
        const __m128 p[4] = {_mm_loadu_ps(in), _mm_loadu_ps(in + 4), _mm_loadu_ps(in + 8), _mm_loadu_ps(in + 12)};
        const __m128 a = _mm_movehl_ps(_mm_unpackhi_ps(p[2], p[3]), _mm_unpackhi_ps(p[0], p[1]));
        const __m128 visible = _mm_cmpgt_ps(a, zero);
        const __m128 a1 = _mm_min_ps(a, one);
        const __m128 inv = _mm_and_ps(visible, _mm_div_ps(one, a1));
        const __m128 alpha = _mm_and_ps(visible, a1);
        const __m128 ks[4] = {_mm_shuffle_ps(inv, inv, 0x00), _mm_shuffle_ps(inv, inv, 0x55),
                              _mm_shuffle_ps(inv, inv, 0xaa), _mm_shuffle_ps(inv, inv, 0xff)};
        const __m128 als[4] = {_mm_shuffle_ps(alpha, alpha, 0x00), _mm_shuffle_ps(alpha, alpha, 0x55),
                               _mm_shuffle_ps(alpha, alpha, 0xaa), _mm_shuffle_ps(alpha, alpha, 0xff)};
        __m128i words[4];
        for (int i = 0; i < 4; ++i) {
            const __m128 rgb = _mm_min_ps(one, _mm_max_ps(zero, _mm_mul_ps(p[i], ks[i])));
            const __m128 pixel = _mm_or_ps(_mm_and_ps(colour, rgb), _mm_andnot_ps(colour, als[i]));
            words[i] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(pixel, scale), half));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3])));
    }
    for (; x < width; ++x, in += 4, out += 4) {
        const float a = in[3];
        const bool visible = a > 0.0f;
        const float a1 = a < 1.0f ? a : 1.0f;
        const float inv = visible ? 1.0f / a1 : 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float v = in[c] * inv;
            // A NaN becomes 0 here, as the vector steps' saturating packs make it.
            const float held = std::min(1.0f, std::max(0.0f, v));
            out[c] = std::uint8_t(int(held * 255.0f + 0.5f));
        }
        out[3] = std::uint8_t(int((visible ? a1 : 0.0f) * 255.0f + 0.5f));
    }
}

void opaqueRgb8Row(const float* pixels, int width, const float background[3], unsigned char* out) noexcept
{
    const float* in = pixels;
    int x = 0;
    if (kRowKernelsAvx2) {
        x = opaqueRgb8RowAvx2(in, width, background, out);
        in += std::ptrdiff_t(x) * 4;
        out += std::ptrdiff_t(x) * 3;
    }
    // Four pixels at a time, each lane the scalar loop's operations in its order, so the bytes are the same.
    // max and min return their second operand for a NaN, as unitClamp's comparisons do.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 back = _mm_set_ps(0.0f, background[2], background[1], background[0]);
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
        __m128i words[4];
        for (int i = 0; i < 4; ++i) {
            const __m128 v = _mm_loadu_ps(in + 4 * i);
            const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128 k = _mm_sub_ps(one, _mm_min_ps(_mm_max_ps(a, zero), one));
            const __m128 c = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(k, back), v), zero), one);
            words[i] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, scale), half));
        }
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(words[0], words[1]), _mm_packs_epi32(words[2], words[3]));
        // RGBx RGBx RGBx RGBx to twelve bytes of RGB.
        const auto low = std::uint64_t(_mm_cvtsi128_si64(bytes));
        const auto high = std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
        const std::uint64_t p0 = low & 0xFFFFFF, p1 = (low >> 32) & 0xFFFFFF;
        const std::uint64_t p2 = high & 0xFFFFFF, p3 = (high >> 32) & 0xFFFFFF;
        const std::uint64_t first = p0 | (p1 << 24) | (p2 << 48);
        const auto second = std::uint32_t((p2 >> 16) | (p3 << 8));
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &second, 4);
    }
    for (; x < width; ++x, in += 4, out += 3) {
        const float k = 1.0f - unitClamp(in[3]);
        for (int c = 0; c < 3; ++c)
            out[c] = std::uint8_t(int(unitClamp(k * background[c] + in[c]) * 255.0f + 0.5f));
    }
}

} // namespace qv::core
