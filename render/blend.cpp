#include "render/blend.h"

#include "core/cpu_features.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "render/comp_image.h"

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_BLEND_X86 1
#endif

namespace qv::render::detail {

namespace {

using namespace qv::model;

// Modes 0 .. 32; one more slot stands for any value outside them.
constexpr int kModeCount = BlendModeAlphaAdd + 1;

// Working areas up to this size are blended on the calling thread: the pool costs more than it saves.
constexpr qint64 kSmallArea = 32768;

inline float clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

// Matte, stencil and silhouette brightness, on premultiplied values as stored.
inline float luma(const float* p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

// Brightness of the colour-as-a-whole modes, on unpremultiplied colours.
inline float lum(const Color3& c)
{
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

inline Color3 clipColor(Color3 c)
{
    const float l = lum(c);
    const float n = std::min({c[0], c[1], c[2]});
    const float x = std::max({c[0], c[1], c[2]});
    // The guards keep a grey whose rounded Lum lies on the wrong side of its channels finite.
    if (n < 0.0f && l - n > 0.0f) {
        const float k = l / (l - n);
        for (float& v : c)
            v = l + (v - l) * k;
    }
    if (x > 1.0f && x - l > 0.0f) {
        const float k = (1.0f - l) / (x - l);
        for (float& v : c)
            v = l + (v - l) * k;
    }
    return c;
}

inline Color3 setLum(const Color3& c, float l)
{
    const float d = l - lum(c);
    return clipColor({c[0] + d, c[1] + d, c[2] + d});
}

inline Color3 setSat(const Color3& c, float s)
{
    int high = 0;
    if (c[1] > c[high])
        high = 1;
    if (c[2] > c[high])
        high = 2;
    int low = 0;
    if (c[1] < c[low])
        low = 1;
    if (c[2] < c[low])
        low = 2;
    Color3 result{0.0f, 0.0f, 0.0f};
    if (high == low)
        return result;
    const int middle = 3 - high - low;
    result[middle] = (c[middle] - c[low]) * s / (c[high] - c[low]);
    result[high] = s;
    return result;
}

constexpr bool isSeparable(int mode)
{
    return mode >= BlendModeDarken && mode <= BlendModeDivide && mode != BlendModeDarkerColor &&
           mode != BlendModeLighterColor;
}

// One channel of a separable mode.
template <int M> inline float blendChannel(float cb, float cs)
{
    if constexpr (M == BlendModeDarken) {
        return std::min(cb, cs);
    } else if constexpr (M == BlendModeMultiply) {
        return cb * cs;
    } else if constexpr (M == BlendModeColorBurn) {
        const float b = clamp01(cb);
        const float s = clamp01(cs);
        if (b >= 1.0f)
            return 1.0f;
        if (s <= 0.0f)
            return 0.0f;
        return 1.0f - std::min(1.0f, (1.0f - b) / s);
    } else if constexpr (M == BlendModeLinearBurn) {
        return std::max(0.0f, cb + cs - 1.0f);
    } else if constexpr (M == BlendModeAdd || M == BlendModeLinearDodge) {
        return cb + cs;
    } else if constexpr (M == BlendModeLighten) {
        return std::max(cb, cs);
    } else if constexpr (M == BlendModeScreen) {
        return cb + cs - cb * cs;
    } else if constexpr (M == BlendModeColorDodge) {
        const float b = clamp01(cb);
        const float s = clamp01(cs);
        if (b <= 0.0f)
            return 0.0f;
        if (s >= 1.0f)
            return 1.0f;
        return std::min(1.0f, b / (1.0f - s));
    } else if constexpr (M == BlendModeOverlay) {
        if (cb <= 0.5f)
            return 2.0f * cs * cb;
        const float t = 2.0f * cb - 1.0f;
        return t + cs - t * cs;
    } else if constexpr (M == BlendModeSoftLight) {
        const float b = clamp01(cb);
        const float s = clamp01(cs);
        if (s <= 0.5f)
            return b - (1.0f - 2.0f * s) * b * (1.0f - b);
        const float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(b);
        return b + (2.0f * s - 1.0f) * (d - b);
    } else if constexpr (M == BlendModeHardLight) {
        if (cs <= 0.5f)
            return 2.0f * cs * cb;
        const float t = 2.0f * cs - 1.0f;
        return t + cb - t * cb;
    } else if constexpr (M == BlendModeLinearLight) {
        return clamp01(2.0f * cs + cb - 1.0f);
    } else if constexpr (M == BlendModeVividLight) {
        const float b = clamp01(cb);
        const float s = clamp01(cs);
        if (s <= 0.5f) {
            if (b >= 1.0f)
                return 1.0f;
            if (2.0f * s <= 0.0f)
                return 0.0f;
            return 1.0f - std::min(1.0f, (1.0f - b) / (2.0f * s));
        }
        if (b <= 0.0f)
            return 0.0f;
        if (2.0f * s - 1.0f >= 1.0f)
            return 1.0f;
        return std::min(1.0f, b / (1.0f - (2.0f * s - 1.0f)));
    } else if constexpr (M == BlendModePinLight) {
        return cs <= 0.5f ? std::min(cb, 2.0f * cs) : std::max(cb, 2.0f * cs - 1.0f);
    } else if constexpr (M == BlendModeHardMix) {
        return cb + cs >= 1.0f ? 1.0f : 0.0f;
    } else if constexpr (M == BlendModeDifference) {
        return std::abs(cb - cs);
    } else if constexpr (M == BlendModeExclusion) {
        return cb + cs - 2.0f * cb * cs;
    } else if constexpr (M == BlendModeSubtract) {
        return std::max(0.0f, cb - cs);
    } else {
        static_assert(M == BlendModeDivide);
        return cs > 0.0f ? std::min(1.0f, cb / cs) : 1.0f;
    }
}

template <int M> inline Color3 blendOf(const Color3& cb, const Color3& cs)
{
    if constexpr (isSeparable(M)) {
        return {blendChannel<M>(cb[0], cs[0]), blendChannel<M>(cb[1], cs[1]), blendChannel<M>(cb[2], cs[2])};
    } else if constexpr (M == BlendModeDarkerColor) {
        return lum(cb) <= lum(cs) ? cb : cs;
    } else if constexpr (M == BlendModeLighterColor) {
        return lum(cb) >= lum(cs) ? cb : cs;
    } else if constexpr (M == BlendModeHue) {
        return setLum(setSat(cs, saturation(cb)), lum(cb));
    } else if constexpr (M == BlendModeSaturation) {
        return setLum(setSat(cb, saturation(cs)), lum(cb));
    } else if constexpr (M == BlendModeColor) {
        return setLum(cs, lum(cb));
    } else if constexpr (M == BlendModeLuminosity) {
        return setLum(cb, lum(cs));
    } else {
        return cs;
    }
}

using ColorFunction = Color3 (*)(const Color3&, const Color3&);

template <std::size_t... I> constexpr std::array<ColorFunction, sizeof...(I)> colorFunctions(std::index_sequence<I...>)
{
    return {&blendOf<int(I)>...};
}

constexpr auto kColorFunctions = colorFunctions(std::make_index_sequence<kModeCount>());

// The working area of one blend as raw pointers: row r of the area starts at destination + r * destinationStride
// and source + r * sourceStride.
struct AreaRows
{
    float* destination;
    std::ptrdiff_t destinationStride;
    const float* source;
    std::ptrdiff_t sourceStride;
    int width;
    // The area's top-left in the shared pixel frame, where dissolve draws its noise.
    int left;
    int top;
    float opacity;
    quint32 seed;
};

#ifdef QV_BLEND_X86

// Normal without preserve on one run of pixels: d = (1 - o sa) d + o s on all four channels (o sa is o times the
// source alpha, so alpha follows the same rule). A source pixel with no alpha and no colour leaves d untouched,
// bit for bit; zero alpha with colour is still added: premultiplied light without coverage.
//
// One pixel per 128-bit lane. The empty test runs on every lane at once and is folded to the whole pixel with two
// in-lane shuffles, so no pixel branches. Multiplications and additions run in the scalar order and are never
// fused: the results match the scalar loop exactly.
inline __m128 normalPixel(__m128 dv, __m128 sv, __m128 ov)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 t = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_shuffle_ps(sv, sv, 0xFF), ov));
    const __m128 blended = _mm_add_ps(_mm_mul_ps(t, dv), _mm_mul_ps(ov, sv));
    // Colour lanes equal to zero, the alpha lane at most zero.
    const __m128 laneEmpty =
        _mm_or_ps(_mm_and_ps(_mm_cmpeq_ps(sv, zero), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))),
                  _mm_and_ps(_mm_cmple_ps(sv, zero), _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0))));
    __m128 empty = _mm_and_ps(laneEmpty, _mm_shuffle_ps(laneEmpty, laneEmpty, 0x4E));
    empty = _mm_and_ps(empty, _mm_shuffle_ps(empty, empty, 0xB1));
    return _mm_or_ps(_mm_and_ps(empty, dv), _mm_andnot_ps(empty, blended));
}

// Clear: d holds no pixels yet and is read as transparent black, so every pixel is written with the bits the
// blend over a cleared buffer gives.
template <bool Clear> void normalRunSse2(float* d, const float* s, int count, float o)
{
    const __m128 ov = _mm_set1_ps(o);
    for (int i = 0; i < count; ++i, d += 4, s += 4)
        _mm_storeu_ps(d, normalPixel(Clear ? _mm_setzero_ps() : _mm_loadu_ps(d), _mm_loadu_ps(s), ov));
}

template <bool Clear> __attribute__((target("avx2"))) void normalRunAvx2(float* d, const float* s, int count, float o)
{
    const __m256 ov = _mm256_set1_ps(o);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 alphaLane = _mm256_castsi256_ps(_mm256_set_epi32(-1, 0, 0, 0, -1, 0, 0, 0));
    int i = 0;
    for (; i + 2 <= count; i += 2, d += 8, s += 8) {
        const __m256 sv = _mm256_loadu_ps(s);
        const __m256 dv = Clear ? zero : _mm256_loadu_ps(d);
        const __m256 t = _mm256_sub_ps(one, _mm256_mul_ps(_mm256_permute_ps(sv, 0xFF), ov));
        const __m256 blended = _mm256_add_ps(_mm256_mul_ps(t, dv), _mm256_mul_ps(ov, sv));
        const __m256 laneEmpty =
            _mm256_blendv_ps(_mm256_cmp_ps(sv, zero, _CMP_EQ_OQ), _mm256_cmp_ps(sv, zero, _CMP_LE_OQ), alphaLane);
        __m256 empty = _mm256_and_ps(laneEmpty, _mm256_permute_ps(laneEmpty, 0x4E));
        empty = _mm256_and_ps(empty, _mm256_permute_ps(empty, 0xB1));
        _mm256_storeu_ps(d, _mm256_blendv_ps(blended, dv, empty));
    }
    if (i < count)
        _mm_storeu_ps(d, normalPixel(Clear ? _mm_setzero_ps() : _mm_loadu_ps(d), _mm_loadu_ps(s), _mm_set1_ps(o)));
}

using NormalRun = void (*)(float*, const float*, int, float);

const NormalRun kNormalRun = core::cpuHasAvx2() ? normalRunAvx2<false> : normalRunSse2<false>;
const NormalRun kNormalRunOverClear = core::cpuHasAvx2() ? normalRunAvx2<true> : normalRunSse2<true>;

#else

// Normal without preserve on one run of pixels: d = (1 - o sa) d + o s on all four channels (o sa is o times the
// source alpha, so alpha follows the same rule). A source pixel with no alpha and no colour leaves d untouched,
// bit for bit; zero alpha with colour is still added: premultiplied light without coverage.
// Clear: d holds no pixels yet and is read as transparent black.
template <bool Clear> void normalRun(float* d, const float* s, int count, float o)
{
    for (int i = 0; i < count; ++i, d += 4, s += 4) {
        if (Clear)
            d[0] = d[1] = d[2] = d[3] = 0.0f;
        if (s[3] <= 0.0f && s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f)
            continue;
        const float t = 1.0f - s[3] * o;
        d[0] = t * d[0] + o * s[0];
        d[1] = t * d[1] + o * s[1];
        d[2] = t * d[2] + o * s[2];
        d[3] = t * d[3] + o * s[3];
    }
}

constexpr auto kNormalRun = normalRun<false>;
constexpr auto kNormalRunOverClear = normalRun<true>;

#endif

template <int M, bool Preserve> void blendRows(const AreaRows& area, int begin, int end)
{
    const float o = area.opacity;
    if constexpr (M == BlendModeNormal && !Preserve) {
        for (int row = begin; row < end; ++row)
            kNormalRun(area.destination + row * area.destinationStride, area.source + row * area.sourceStride,
                       area.width, o);
        return;
    }
    for (int row = begin; row < end; ++row) {
        float* d = area.destination + row * area.destinationStride;
        const float* s = area.source + row * area.sourceStride;
        for (int column = 0; column < area.width; ++column, d += 4, s += 4) {
            if constexpr (M == BlendModeSilhouetteAlpha || M == BlendModeSilhouetteLuma) {
                const float k = 1.0f - o * (M == BlendModeSilhouetteAlpha ? s[3] : luma(s));
                d[0] *= k;
                d[1] *= k;
                d[2] *= k;
                d[3] *= k;
            } else if constexpr (M == BlendModeAlphaAdd) {
                const float as = s[3] * o;
                if constexpr (Preserve) {
                    const float t = 1.0f - as;
                    const float da = d[3];
                    d[0] = o * s[0] * da + t * d[0];
                    d[1] = o * s[1] * da + t * d[1];
                    d[2] = o * s[2] * da + t * d[2];
                } else {
                    float a = d[3] + as;
                    float c[3] = {o * s[0] + d[0], o * s[1] + d[1], o * s[2] + d[2]};
                    if (a > 1.0f) {
                        const float k = 1.0f / a;
                        c[0] *= k;
                        c[1] *= k;
                        c[2] *= k;
                        a = 1.0f;
                    }
                    d[0] = c[0];
                    d[1] = c[1];
                    d[2] = c[2];
                    d[3] = a;
                }
            } else {
                const float as = s[3] * o;
                if (!(as > 0.0f))
                    continue;
                const float sourceScale = 1.0f / s[3];
                const Color3 cs{s[0] * sourceScale, s[1] * sourceScale, s[2] * sourceScale};
                if constexpr (M == BlendModeDissolve) {
                    if (dissolveNoise(area.seed, area.left + column, area.top + row) < as) {
                        const float w = Preserve ? d[3] : 1.0f;
                        d[0] = w * cs[0];
                        d[1] = w * cs[1];
                        d[2] = w * cs[2];
                        d[3] = w;
                    }
                } else {
                    const float da = d[3];
                    Color3 cb{0.0f, 0.0f, 0.0f};
                    if (da > 0.0f) {
                        const float k = 1.0f / da;
                        cb = {d[0] * k, d[1] * k, d[2] * k};
                    }
                    const Color3 b = blendOf<M>(cb, cs);
                    if constexpr (Preserve) {
                        const float t = 1.0f - as;
                        for (int c = 0; c < 3; ++c)
                            d[c] = (t * cb[c] + as * b[c]) * da;
                    } else {
                        const float over = as * da;
                        const float bare = as * (1.0f - da);
                        const float t = 1.0f - as;
                        for (int c = 0; c < 3; ++c)
                            d[c] = over * b[c] + bare * cs[c] + t * d[c];
                        d[3] = da + as - as * da;
                    }
                }
            }
        }
    }
}

using RowsFunction = void (*)(const AreaRows&, int, int);

void fillPixels(float* pixels, int count, const float* value)
{
    for (int i = 0; i < count; ++i, pixels += 4)
        std::memcpy(pixels, value, 4 * sizeof(float));
}

// Slot 2 * mode + preserve; the last pair serves mode values outside the vocabulary (B = Cs).
template <std::size_t... I> constexpr std::array<RowsFunction, sizeof...(I)> rowsFunctions(std::index_sequence<I...>)
{
    return {&blendRows<int(I / 2), (I % 2) == 1>...};
}

constexpr auto kRowsFunctions = rowsFunctions(std::make_index_sequence<2 * (kModeCount + 1)>());

// Keeps the destination only under the layer, weighted by its alpha or luma; clears the rest.
template <bool Luma>
void stencil(float* pixels, int width, int height, const QRect& local, const float* source, std::ptrdiff_t sourceStride,
             float opacity)
{
    const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
    core::parallelRows(height, [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* d = pixels + y * stride;
            if (y < local.top() || y > local.bottom()) {
                std::fill(d, d + stride, 0.0f);
                continue;
            }
            std::fill(d, d + std::ptrdiff_t(local.left()) * 4, 0.0f);
            std::fill(d + std::ptrdiff_t(local.right() + 1) * 4, d + stride, 0.0f);
            const float* s = source + (y - local.top()) * sourceStride;
            d += std::ptrdiff_t(local.left()) * 4;
            for (int x = 0; x < local.width(); ++x, d += 4, s += 4) {
                const float k = (Luma ? luma(s) : s[3]) * opacity;
                d[0] *= k;
                d[1] *= k;
                d[2] *= k;
                d[3] *= k;
            }
        }
    });
}

} // namespace

void blendInto(core::FrameBuffer& destination, const QPoint& destinationOrigin, const CompImage& source, float opacity,
               model::BlendMode mode, bool preserveTransparency, quint32 seed)
{
    if (destination.isNull())
        return;
    const QRect destinationRect(destinationOrigin, destination.size());
    const QRect area =
        source.image.isNull() ? QRect() : QRect(source.origin, source.image.size()).intersected(destinationRect);
    const bool isStencil = mode == BlendModeStencilAlpha || mode == BlendModeStencilLuma;
    // A NaN opacity counts as none.
    if (area.isEmpty() || !(opacity > 0.0f)) {
        if (isStencil)
            destination.fill(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }

    // The one detach, before any row runs. A stencil writes every row; other modes only the area's, so a fill put off
    // stays so around them.
    const int localTop = area.top() - destinationOrigin.y();
    core::FrameBuffer::PendingFill unstored;
    float* pixels =
        isStencil ? destination.data() : destination.rowsForWriting(localTop, localTop + area.height(), unstored);
    if (!pixels)
        return;
    const std::ptrdiff_t destinationStride = std::ptrdiff_t(destination.width()) * 4;
    const std::ptrdiff_t sourceStride = std::ptrdiff_t(source.image.width()) * 4;
    const float* sourcePixels = source.image.constScanLine(area.top() - source.origin.y()) +
                                std::ptrdiff_t(area.left() - source.origin.x()) * 4;

    if (isStencil) {
        const QRect local = area.translated(-destinationOrigin);
        if (mode == BlendModeStencilLuma)
            stencil<true>(pixels, destination.width(), destination.height(), local, sourcePixels, sourceStride,
                          opacity);
        else
            stencil<false>(pixels, destination.width(), destination.height(), local, sourcePixels, sourceStride,
                           opacity);
        return;
    }

    const AreaRows rows{pixels + (area.top() - destinationOrigin.y()) * destinationStride +
                            std::ptrdiff_t(area.left() - destinationOrigin.x()) * 4,
                        destinationStride,
                        sourcePixels,
                        sourceStride,
                        area.width(),
                        area.left(),
                        area.top(),
                        opacity,
                        seed};
    const int slot = mode >= 0 && mode < kModeCount ? int(mode) : kModeCount;
    const RowsFunction blend = kRowsFunctions[std::size_t(2 * slot + (preserveTransparency ? 1 : 0))];
    // Rows still holding a put-off fill get it one at a time, just before the row blends, so it is read back from
    // the cache rather than stored across the picture first. Rows in the area's own numbering; with no fill put off,
    // every row is stored.
    int storedTop = 0;
    int storedBottom = area.height();
    if (unstored.value) {
        const bool noneStored = unstored.top >= unstored.bottom;
        storedTop = noneStored ? 0 : unstored.top - localTop;
        storedBottom = noneStored ? 0 : unstored.bottom - localTop;
    }
    float* const areaTopRow = pixels + std::ptrdiff_t(localTop) * destinationStride;
    const float* const value = unstored.value;
    const int width = destination.width();
    const auto fillAndBlend = [&rows, blend, areaTopRow, destinationStride, value, width](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            fillPixels(areaTopRow + y * destinationStride, width, value);
            blend(rows, y, y + 1);
        }
    };
    const auto blendRange = [&rows, blend, &fillAndBlend, storedTop, storedBottom](int begin, int end) {
        const int heldBegin = std::clamp(storedTop, begin, end);
        const int heldEnd = std::clamp(storedBottom, heldBegin, end);
        fillAndBlend(begin, heldBegin);
        if (heldBegin < heldEnd)
            blend(rows, heldBegin, heldEnd);
        fillAndBlend(heldEnd, end);
    };
    if (qint64(area.width()) * area.height() <= kSmallArea) {
        blendRange(0, area.height());
        return;
    }
    core::parallelRows(area.height(), blendRange);
}

bool blendOntoUncleared(core::FrameBuffer& destination, const QPoint& destinationOrigin, const CompImage& source,
                        float opacity, model::BlendMode mode, bool preserveTransparency)
{
    // Only a plain normal blend that reaches every pixel writes them all; a NaN opacity counts as none.
    if (mode != BlendModeNormal || preserveTransparency || !(opacity > 0.0f) || destination.isNull() ||
        source.image.isNull() ||
        !QRect(source.origin, source.image.size()).contains(QRect(destinationOrigin, destination.size())))
        return false;
    // A uniform source blends to one value everywhere: the run is done on one pixel and filled, which writes the
    // same bits without reading the source.
    if (const float* value = source.image.uniformPixel()) {
        float pixel[4];
        kNormalRunOverClear(pixel, value, 1, opacity);
        destination.fill(pixel[0], pixel[1], pixel[2], pixel[3]);
        return !destination.isNull();
    }
    float* pixels = destination.data();
    if (!pixels)
        return false;
    const int width = destination.width();
    const std::ptrdiff_t destinationStride = std::ptrdiff_t(width) * 4;
    const int x0 = destinationOrigin.x() - source.origin.x();
    const int y0 = destinationOrigin.y() - source.origin.y();
    const core::FrameBuffer& image = source.image;
    core::parallelRows(destination.height(), [=, &image](int begin, int end) {
        for (int y = begin; y < end; ++y)
            kNormalRunOverClear(pixels + y * destinationStride, image.constScanLine(y + y0) + std::ptrdiff_t(x0) * 4,
                                width, opacity);
    });
    return true;
}

Color3 blendColor(model::BlendMode mode, const Color3& backdrop, const Color3& source)
{
    if (mode < 0 || mode >= kModeCount)
        return source;
    return kColorFunctions[std::size_t(mode)](backdrop, source);
}

float saturation(const Color3& color)
{
    return std::max({color[0], color[1], color[2]}) - std::min({color[0], color[1], color[2]});
}

float dissolveNoise(quint32 seed, int x, int y)
{
    quint32 h = fmix32(hashCombine(seed, quint32(x)));
    h = fmix32(hashCombine(h, quint32(y)));
    return float(h >> 8) * (1.0f / 16777216.0f);
}

} // namespace qv::render::detail
