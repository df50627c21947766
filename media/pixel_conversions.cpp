/*
 * Converts the premultiplied float RGBA of a FrameBuffer into the layouts the encoders take (8-bit
 * ARGB and RGB, 8-bit 4:2:0 planar or interleaved, 10-bit 4:2:2 and 4:4:4 with optional alpha, 8-
 * and 16-bit QImages), and turns 8- or 16-bit RGBA back into frames. Each output row first becomes
 * straight or background-flattened colour in 0..1, through fetchRow or, for 4:2:0 and 4:2:2,
 * through SSE2 or AVX2 blocks that repeat fetchRow's operations lane by lane, leaving only the
 * last columns to the scalar code. SourceRows stands in for the frame so rows outside a pending
 * fill's band read one shared value row. Rows are spread over threads with parallelRows, each with
 * its own scratch; outputs wider or taller than the frame repeat its last column or row.
 */
#include "media/pixel_conversions.h"

#include "core/cpu_features.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "core/pooled_image.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Marks builds where the AVX2 variants are compiled; they are picked only when cpuHasAvx2 reports
// support.
#define QV_PX_AVX2 1
#endif
#endif

namespace qv::media::px {

using core::FrameBuffer;

// A ColorSpec made from a background flattens: keepAlpha is false and the background's channels
// are kept as floats in 0..1.
ColorSpec::ColorSpec(const QColor& background)
    : keepAlpha(false), backgroundRed(float(background.redF())), backgroundGreen(float(background.greenF())),
      backgroundBlue(float(background.blueF()))
{
}

// As rgbaToFrame reads mode: 0 ignores alpha, 2 removes the matte from the colour, any other value
// multiplies colour by alpha.
AlphaSpec::AlphaSpec(int mode, const QColor& matte, bool hasAlpha)
    : mode(mode), hasAlpha(hasAlpha), matteRed(float(matte.redF())), matteGreen(float(matte.greenF())),
      matteBlue(float(matte.blueF()))
{
}

namespace {

// Weights of red, green and blue in luma; they sum to 1, so white gives luma 1.
constexpr float kYr = 0.2126f;
constexpr float kYg = 0.7152f;
constexpr float kYb = 0.0722f;
// kCb scales blue minus luma and kCr red minus luma. Pure blue: luma 0.0722, (1 - 0.0722) *
// 0.53890926 = 0.5; pure red: (1 - 0.2126) * 0.63500124 = 0.5. So chroma spans about -0.5..0.5.
constexpr float kCb = 0.53890926f;
constexpr float kCr = 0.63500124f;

inline float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline uchar byte8(float v)
{
    // No clamp: the values come from fetched rows, already in 0..1. Example: 0.5 * 255 + 0.5 =
    // 128.
    return uchar(int(v * 255.0f + 0.5f));
}

inline quint16 word16(float v)
{
    return quint16(int(v * 65535.0f + 0.5f));
}

inline uchar luma8(float y)
{
    // Luma 0 becomes 16 and 1 becomes 235; the clamp keeps stray values inside a byte.
    return uchar(int(clampf(y * 219.0f + 16.0f, 0.0f, 255.0f) + 0.5f));
}

inline uchar chroma8(float c)
{
    // Chroma -0.5 becomes 16, 0 becomes 128 and 0.5 becomes 240.
    return uchar(int(clampf(c * 224.0f + 128.0f, 0.0f, 255.0f) + 0.5f));
}

inline quint16 luma10(float y)
{
    // The 8-bit code times 4: luma 0 gives 64, luma 1 gives 940.
    return quint16(int(clampf((y * 219.0f + 16.0f) * 4.0f, 0.0f, 1023.0f) + 0.5f));
}

inline quint16 chroma10(float c)
{
    // Chroma 0 gives 512, the centre of the 10-bit range.
    return quint16(int(clampf((c * 224.0f + 128.0f) * 4.0f, 0.0f, 1023.0f) + 0.5f));
}

inline void storeLe16(uchar* p, quint16 v)
{
    // Little-endian on any host, the byte order the 10-bit planes are written in.
    p[0] = uchar(v & 0xff);
    p[1] = uchar(v >> 8);
}

// One output row of straight (or flattened) colour in 0..1: width quadruples in out.
#if defined(__SSE2__)
// clampf on four lanes: max(lo, v) then min(hi, ·) pick exactly what the scalar comparisons pick, NaN included.
inline __m128 clamp4(__m128 v, __m128 lo, __m128 hi)
{
    return _mm_min_ps(hi, _mm_max_ps(lo, v));
}

inline __m128 broadcastAlpha(__m128 v)
{
    // Copies lane 3, the alpha, into all four lanes.
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
}

// The whole pixels of fetchRow, one pixel per vector, with the scalar loop's operations in its order; returns how
// many pixels it did.
int fetchPixelsSse(const float* in, int n, const ColorSpec& spec, float* out)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    // All ones in lanes 0..2 and zero in lane 3: picks colour from one vector and alpha from
    // another.
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    if (spec.keepAlpha) {
        // Four pixels share one division: their alphas side by side, each reciprocal then spread over its pixel.
        // Lane by lane these are the same operations as below, so the bytes do not change.
        int x = 0;
        for (; x + 4 <= n; x += 4, in += 16, out += 16) {
            const __m128 p0 = _mm_loadu_ps(in), p1 = _mm_loadu_ps(in + 4);
            const __m128 p2 = _mm_loadu_ps(in + 8), p3 = _mm_loadu_ps(in + 12);
            const __m128 a01 = _mm_unpackhi_ps(p0, p1); // b0 b1 a0 a1
            const __m128 a23 = _mm_unpackhi_ps(p2, p3); // b2 b3 a2 a3
            const __m128 a = _mm_movehl_ps(a23, a01);   // a0 a1 a2 a3
            // False for alpha at or below 0 and for NaN, so those pixels come out as transparent
            // black.
            const __m128 visible = _mm_cmpgt_ps(a, zero);
            const __m128 a1 = _mm_min_ps(a, one);
            // The mask zeroes the reciprocal wherever alpha is not visible, whatever 1/a gave
            // there.
            const __m128 inv = _mm_and_ps(visible, _mm_div_ps(one, a1));
            const __m128 alphaOut = _mm_and_ps(visible, a1);
            const auto store = [&](float* o, __m128 pixel, __m128 k, __m128 alphaLane) {
                const __m128 rgb = clamp4(_mm_mul_ps(pixel, k), zero, one);
                _mm_storeu_ps(o, _mm_or_ps(_mm_and_ps(colour, rgb), _mm_andnot_ps(colour, alphaLane)));
            };
            // Shuffle 0x00, 0x55, 0xaa and 0xff spread lane 0, 1, 2 and 3 to all lanes, one per
            // pixel.
            store(out, p0, _mm_shuffle_ps(inv, inv, 0x00), _mm_shuffle_ps(alphaOut, alphaOut, 0x00));
            store(out + 4, p1, _mm_shuffle_ps(inv, inv, 0x55), _mm_shuffle_ps(alphaOut, alphaOut, 0x55));
            store(out + 8, p2, _mm_shuffle_ps(inv, inv, 0xaa), _mm_shuffle_ps(alphaOut, alphaOut, 0xaa));
            store(out + 12, p3, _mm_shuffle_ps(inv, inv, 0xff), _mm_shuffle_ps(alphaOut, alphaOut, 0xff));
        }
        // The zero to three pixels left over after the groups of four.
        for (; x < n; ++x, in += 4, out += 4) {
            const __m128 v = _mm_loadu_ps(in);
            const __m128 a = broadcastAlpha(v);
            const __m128 visible = _mm_cmpgt_ps(a, zero);
            const __m128 a1 = _mm_min_ps(a, one);
            const __m128 inv = _mm_and_ps(visible, _mm_div_ps(one, a1));
            const __m128 rgb = clamp4(_mm_mul_ps(v, inv), zero, one);
            _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(colour, rgb), _mm_andnot_ps(colour, _mm_and_ps(visible, a1))));
        }
    } else {
        const __m128 background = _mm_setr_ps(spec.backgroundRed, spec.backgroundGreen, spec.backgroundBlue, 0.0f);
        for (int x = 0; x < n; ++x, in += 4, out += 4) {
            const __m128 v = _mm_loadu_ps(in);
            // k is the uncovered share; the colour becomes colour + k * background.
            const __m128 k = _mm_sub_ps(one, clamp4(broadcastAlpha(v), zero, one));
            const __m128 rgb = clamp4(_mm_add_ps(v, _mm_mul_ps(k, background)), zero, one);
            // A flattened pixel is always opaque.
            _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(colour, rgb), _mm_andnot_ps(colour, one)));
        }
    }
    // Returns all n pixels, so in SSE builds fetchRow's scalar loops find nothing left.
    return n;
}
#endif

// Columns from to width of a source row frameWidth wide, into out from its start.
void fetchRow(const float* source, int frameWidth, int width, const ColorSpec& spec, float* out, int from = 0)
{
    // From column from onwards; out[4 * k] receives source column from + k.
    const float* in = source + 4 * qsizetype(from);
    // Columns the source has; columns past it are copied from the last one produced.
    const int n = std::min(width, frameWidth);
#if defined(__SSE2__)
    const int done = fetchPixelsSse(in, n - from, spec, out);
    in += 4 * done;
    out += 4 * done;
    const int first = from + done;
#else
    const int first = from;
#endif
    if (spec.keepAlpha) {
        // Branch-free so the loop vectorises: alpha at or below 0 (and NaN) gives transparent black.
        for (int x = first; x < n; ++x, in += 4, out += 4) {
            const float a = in[3];
            const bool visible = a > 0.0f;
            // a1 caps alpha at 1. Example: premultiplied (0.25, 0.1, 0, 0.5) becomes straight
            // (0.5, 0.2, 0, 0.5).
            const float a1 = a < 1.0f ? a : 1.0f;
            const float inv = visible ? 1.0f / a1 : 0.0f;
            out[0] = clampf(in[0] * inv, 0.0f, 1.0f);
            out[1] = clampf(in[1] * inv, 0.0f, 1.0f);
            out[2] = clampf(in[2] * inv, 0.0f, 1.0f);
            out[3] = visible ? a1 : 0.0f;
        }
    } else {
        const float br = spec.backgroundRed, bg = spec.backgroundGreen, bb = spec.backgroundBlue;
        for (int x = first; x < n; ++x, in += 4, out += 4) {
            // Premultiplied colour over the background. Example: (0.25, 0.1, 0, 0.5) over white
            // gives (0.75, 0.6, 0.5, 1); over black, (0.25, 0.1, 0, 1).
            const float k = 1.0f - clampf(in[3], 0.0f, 1.0f);
            out[0] = clampf(in[0] + k * br, 0.0f, 1.0f);
            out[1] = clampf(in[1] + k * bg, 0.0f, 1.0f);
            out[2] = clampf(in[2] + k * bb, 0.0f, 1.0f);
            out[3] = 1.0f;
        }
    }
    // Wider outputs repeat the last pixel produced.
    for (int x = n; x < width; ++x, out += 4)
        std::memcpy(out, out - 4, 4 * sizeof(float));
}

inline float lumaOf(const float* p)
{
    // Luma of straight or flattened colour, so it lies in 0..1.
    return kYr * p[0] + kYg * p[1] + kYb * p[2];
}

#if defined(__SSE2__)
// luma8 / chroma8 of four values: the clamped value plus one half, truncated. Lanes hold 0..255, or INT_MIN for NaN,
// which both the scalar cast and the saturating packs turn into 0.
inline __m128i quantize8(__m128 v, __m128 scale, __m128 offset)
{
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(v, scale), offset);
    const __m128 clamped = clamp4(scaled, _mm_setzero_ps(), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
}

inline __m128i packBytes(__m128i a, __m128i b)
{
    // Signed saturation to 16 bits, then unsigned to 8; the low eight bytes hold a's four values,
    // then b's.
    const __m128i words = _mm_packs_epi32(a, b);
    return _mm_packus_epi16(words, words);
}

struct LumaChroma
{
    // luma0 belongs to the first source row and luma1 to the second, one lane per column.
    __m128 luma0, luma1;
    __m128 cb, cr; // per pixel, both rows summed as the scalar loop sums them
};

// Four source pixels as straight (or flattened) colour planes: fetchRow's operations lane by lane, one division
// shared by the four, so the values are the ones a fetched row holds.
template <bool kKeepAlpha>
[[gnu::always_inline]] inline void straight4(const float* in, const __m128 background[3], __m128& r, __m128& g,
                                             __m128& b)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 a = _mm_loadu_ps(in + 12);
    r = _mm_loadu_ps(in);
    g = _mm_loadu_ps(in + 4);
    b = _mm_loadu_ps(in + 8);
    // Turns four RGBA pixels into planes: r, g, b and a each hold the four pixels' values of that
    // channel.
    _MM_TRANSPOSE4_PS(r, g, b, a);
    if constexpr (kKeepAlpha) {
        const __m128 visible = _mm_cmpgt_ps(a, zero);
        const __m128 inv = _mm_and_ps(visible, _mm_div_ps(one, _mm_min_ps(a, one)));
        r = clamp4(_mm_mul_ps(r, inv), zero, one);
        g = clamp4(_mm_mul_ps(g, inv), zero, one);
        b = clamp4(_mm_mul_ps(b, inv), zero, one);
    } else {
        const __m128 k = _mm_sub_ps(one, clamp4(a, zero, one));
        r = clamp4(_mm_add_ps(r, _mm_mul_ps(k, background[0])), zero, one);
        g = clamp4(_mm_add_ps(g, _mm_mul_ps(k, background[1])), zero, one);
        b = clamp4(_mm_add_ps(b, _mm_mul_ps(k, background[2])), zero, one);
    }
}

// Four pixels of two source rows, straight from the frame: no fetched row in between.
template <bool kKeepAlpha>
[[gnu::always_inline]] inline LumaChroma lumaChroma4(const float* p0, const float* p1, const __m128 background[3])
{
    __m128 r0, g0, b0, r1, g1, b1;
    straight4<kKeepAlpha>(p0, background, r0, g0, b0);
    straight4<kKeepAlpha>(p1, background, r1, g1, b1);
    const __m128 yr = _mm_set1_ps(kYr), yg = _mm_set1_ps(kYg), yb = _mm_set1_ps(kYb);
    const __m128 cbScale = _mm_set1_ps(kCb), crScale = _mm_set1_ps(kCr);
    LumaChroma out;
    out.luma0 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(yr, r0), _mm_mul_ps(yg, g0)), _mm_mul_ps(yb, b0));
    out.luma1 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(yr, r1), _mm_mul_ps(yg, g1)), _mm_mul_ps(yb, b1));
    // Chroma per column is the sum over the two rows; the quarter applied later averages the 2 x 2
    // block.
    out.cb = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b0, out.luma0), cbScale), _mm_mul_ps(_mm_sub_ps(b1, out.luma1), cbScale));
    out.cr = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(r0, out.luma0), crScale), _mm_mul_ps(_mm_sub_ps(r1, out.luma1), crScale));
    return out;
}

// The leading blocks of eight pixels of one chroma row, read from the two source rows (width no wider than the
// frame): both luma rows and the chroma, each pair of columns summed even then odd as the scalar accumulation does.
// vOut null: interleaved chroma into uOut. Returns the pixels done.
template <bool kKeepAlpha>
int to420BlockSse(const float* row0, const float* row1, int width, const ColorSpec& spec, uchar* yOut0, uchar* yOut1,
                  uchar* uOut, uchar* vOut)
{
    // Read directly from the two source rows, so width must not pass the frame's width.
    const __m128 background[3] = {_mm_set1_ps(spec.backgroundRed), _mm_set1_ps(spec.backgroundGreen),
                                  _mm_set1_ps(spec.backgroundBlue)};
    const __m128 lumaScale = _mm_set1_ps(219.0f), lumaOffset = _mm_set1_ps(16.0f);
    const __m128 chromaScale = _mm_set1_ps(224.0f), chromaOffset = _mm_set1_ps(128.0f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    int x = 0;
    // Each block makes eight luma bytes per row and four chroma pairs.
    for (; x + 8 <= width; x += 8) {
        const LumaChroma lo = lumaChroma4<kKeepAlpha>(row0 + 4 * x, row1 + 4 * x, background);
        const LumaChroma hi = lumaChroma4<kKeepAlpha>(row0 + 4 * x + 16, row1 + 4 * x + 16, background);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yOut0 + x), packBytes(quantize8(lo.luma0, lumaScale, lumaOffset),
                                                                          quantize8(hi.luma0, lumaScale, lumaOffset)));
        // yOut1 is null on the last row of an odd height; row1 is still read, since its values go
        // into the chroma.
        if (yOut1)
            _mm_storel_epi64(
                reinterpret_cast<__m128i*>(yOut1 + x),
                packBytes(quantize8(lo.luma1, lumaScale, lumaOffset), quantize8(hi.luma1, lumaScale, lumaOffset)));
        // Lanes 0 and 2 of lo then of hi: columns 0, 2, 4, 6; the odd shuffle gives 1, 3, 5, 7.
        // Their sum holds four samples per pair, hence the quarter.
        const __m128 cbEven = _mm_shuffle_ps(lo.cb, hi.cb, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 cbOdd = _mm_shuffle_ps(lo.cb, hi.cb, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 crEven = _mm_shuffle_ps(lo.cr, hi.cr, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 crOdd = _mm_shuffle_ps(lo.cr, hi.cr, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128i cb = quantize8(_mm_mul_ps(_mm_add_ps(cbEven, cbOdd), quarter), chromaScale, chromaOffset);
        const __m128i cr = quantize8(_mm_mul_ps(_mm_add_ps(crEven, crOdd), quarter), chromaScale, chromaOffset);
        // Planar: packBytes leaves four U bytes, then four V, each stored at column x / 2 of its
        // plane.
        if (vOut) {
            const __m128i bytes = packBytes(cb, cr);
            uchar four[8];
            _mm_storel_epi64(reinterpret_cast<__m128i*>(four), bytes);
            std::memcpy(uOut + x / 2, four, 4);
            std::memcpy(vOut + x / 2, four + 4, 4);
        } else {
            // Interleaved: cb0 cr0 cb1 cr1 and cb2 cr2 cb3 cr3 packed into eight bytes at offset
            // x, two bytes per pair.
            const __m128i pairs = packBytes(_mm_unpacklo_epi32(cb, cr), _mm_unpackhi_epi32(cb, cr));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(uOut + x), pairs);
        }
    }
    // A multiple of 8 no larger than width; fewer than 8 columns are left to convert420Pair.
    return x;
}

using To420Block = int (*)(const float*, const float*, int, const ColorSpec&, uchar*, uchar*, uchar*, uchar*);

#if defined(QV_PX_AVX2)
// Lets the AVX2 helpers inline only into functions compiled for AVX2, so other code never runs
// AVX2 instructions.
#define QV_PX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

QV_PX_AVX2_INLINE __m256 clamp8(__m256 v, __m256 lo, __m256 hi)
{
    return _mm256_min_ps(hi, _mm256_max_ps(lo, v));
}

// straight4 on eight pixels. Two pixels per load and a transpose within each half leave the planes in the order
// 0 2 4 6 | 1 3 5 7: even columns in the low half, odd in the high half, which is how the chroma pairs them.
template <bool kKeepAlpha>
QV_PX_AVX2_INLINE void straight8(const float* in, const __m256 background[3], __m256& r, __m256& g, __m256& b)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 v0 = _mm256_loadu_ps(in), v1 = _mm256_loadu_ps(in + 8);
    const __m256 v2 = _mm256_loadu_ps(in + 16), v3 = _mm256_loadu_ps(in + 24);
    // Each load holds two pixels; unpacking within 128-bit lanes pairs pixels 0 and 2 in the low
    // half and 1 and 3 in the high half.
    const __m256 rg01 = _mm256_unpacklo_ps(v0, v1), ba01 = _mm256_unpackhi_ps(v0, v1);
    const __m256 rg23 = _mm256_unpacklo_ps(v2, v3), ba23 = _mm256_unpackhi_ps(v2, v3);
    r = _mm256_shuffle_ps(rg01, rg23, _MM_SHUFFLE(1, 0, 1, 0));
    g = _mm256_shuffle_ps(rg01, rg23, _MM_SHUFFLE(3, 2, 3, 2));
    b = _mm256_shuffle_ps(ba01, ba23, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 a = _mm256_shuffle_ps(ba01, ba23, _MM_SHUFFLE(3, 2, 3, 2));
    if constexpr (kKeepAlpha) {
        const __m256 visible = _mm256_cmp_ps(a, zero, _CMP_GT_OQ);
        const __m256 inv = _mm256_and_ps(visible, _mm256_div_ps(one, _mm256_min_ps(a, one)));
        r = clamp8(_mm256_mul_ps(r, inv), zero, one);
        g = clamp8(_mm256_mul_ps(g, inv), zero, one);
        b = clamp8(_mm256_mul_ps(b, inv), zero, one);
    } else {
        const __m256 k = _mm256_sub_ps(one, clamp8(a, zero, one));
        r = clamp8(_mm256_add_ps(r, _mm256_mul_ps(k, background[0])), zero, one);
        g = clamp8(_mm256_add_ps(g, _mm256_mul_ps(k, background[1])), zero, one);
        b = clamp8(_mm256_add_ps(b, _mm256_mul_ps(k, background[2])), zero, one);
    }
}

// As LumaChroma, eight columns per vector in straight8's even-then-odd order.
struct LumaChroma8
{
    __m256 luma0, luma1;
    __m256 cb, cr;
};

template <bool kKeepAlpha>
QV_PX_AVX2_INLINE LumaChroma8 lumaChroma8(const float* p0, const float* p1, const __m256 background[3])
{
    __m256 r0, g0, b0, r1, g1, b1;
    straight8<kKeepAlpha>(p0, background, r0, g0, b0);
    straight8<kKeepAlpha>(p1, background, r1, g1, b1);
    const __m256 yr = _mm256_set1_ps(kYr), yg = _mm256_set1_ps(kYg), yb = _mm256_set1_ps(kYb);
    const __m256 cbScale = _mm256_set1_ps(kCb), crScale = _mm256_set1_ps(kCr);
    LumaChroma8 out;
    out.luma0 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(yr, r0), _mm256_mul_ps(yg, g0)), _mm256_mul_ps(yb, b0));
    out.luma1 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(yr, r1), _mm256_mul_ps(yg, g1)), _mm256_mul_ps(yb, b1));
    out.cb = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(b0, out.luma0), cbScale),
                           _mm256_mul_ps(_mm256_sub_ps(b1, out.luma1), cbScale));
    out.cr = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(r0, out.luma0), crScale),
                           _mm256_mul_ps(_mm256_sub_ps(r1, out.luma1), crScale));
    return out;
}

QV_PX_AVX2_INLINE __m256i quantize8x8(__m256 v, __m256 scale, __m256 offset)
{
    const __m256 scaled = _mm256_add_ps(_mm256_mul_ps(v, scale), offset);
    const __m256 clamped = clamp8(scaled, _mm256_setzero_ps(), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(clamped, _mm256_set1_ps(0.5f)));
}

// Sixteen luma values, the first eight in the order 0 2 4 6 | 1 3 5 7 and the next eight likewise, as bytes in
// column order. The saturating packs treat NaN's INT_MIN as quantize8 does.
QV_PX_AVX2_INLINE __m128i lumaBytes16(__m256i first, __m256i second)
{
    const __m256i words = _mm256_packs_epi32(first, second); // even columns | odd columns
    // Saturated to bytes: even columns in the low eight bytes, odd in the high eight.
    const __m128i split = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    // Interleaving even and odd bytes puts the sixteen values back in column order.
    return _mm_unpacklo_epi8(split, _mm_srli_si128(split, 8));
}

// to420BlockSse sixteen pixels at a time, the same operations lane by lane; the SSE blocks take what is left.
template <bool kKeepAlpha>
__attribute__((target("avx2"))) int to420BlockAvx2(const float* row0, const float* row1, int width,
                                                   const ColorSpec& spec, uchar* yOut0, uchar* yOut1, uchar* uOut,
                                                   uchar* vOut)
{
    const __m256 background[3] = {_mm256_set1_ps(spec.backgroundRed), _mm256_set1_ps(spec.backgroundGreen),
                                  _mm256_set1_ps(spec.backgroundBlue)};
    const __m256 lumaScale = _mm256_set1_ps(219.0f), lumaOffset = _mm256_set1_ps(16.0f);
    const __m256 chromaScale = _mm256_set1_ps(224.0f), chromaOffset = _mm256_set1_ps(128.0f);
    const __m256 quarter = _mm256_set1_ps(0.25f);
    int x = 0;
    // Sixteen columns per step: two eight-pixel groups, each read from both rows.
    for (; x + 16 <= width; x += 16) {
        const LumaChroma8 lo = lumaChroma8<kKeepAlpha>(row0 + 4 * x, row1 + 4 * x, background);
        const LumaChroma8 hi = lumaChroma8<kKeepAlpha>(row0 + 4 * x + 32, row1 + 4 * x + 32, background);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(yOut0 + x),
            lumaBytes16(quantize8x8(lo.luma0, lumaScale, lumaOffset), quantize8x8(hi.luma0, lumaScale, lumaOffset)));
        if (yOut1)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(yOut1 + x),
                             lumaBytes16(quantize8x8(lo.luma1, lumaScale, lumaOffset),
                                         quantize8x8(hi.luma1, lumaScale, lumaOffset)));
        // Even columns of all eight pairs, then the odd ones, in pair order.
        const __m256 cbEven = _mm256_permute2f128_ps(lo.cb, hi.cb, 0x20);
        const __m256 cbOdd = _mm256_permute2f128_ps(lo.cb, hi.cb, 0x31);
        const __m256 crEven = _mm256_permute2f128_ps(lo.cr, hi.cr, 0x20);
        const __m256 crOdd = _mm256_permute2f128_ps(lo.cr, hi.cr, 0x31);
        const __m256i cb = quantize8x8(_mm256_mul_ps(_mm256_add_ps(cbEven, cbOdd), quarter), chromaScale, chromaOffset);
        const __m256i cr = quantize8x8(_mm256_mul_ps(_mm256_add_ps(crEven, crOdd), quarter), chromaScale, chromaOffset);
        if (vOut) {
            // cb 0-3, cr 0-3 | cb 4-7, cr 4-7 as words, then bytes regrouped into the two planes.
            const __m256i words = _mm256_packs_epi32(cb, cr);
            const __m128i bytes =
                _mm_shuffle_epi32(_mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)),
                                  _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(uOut + x / 2), bytes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(vOut + x / 2), _mm_unpackhi_epi64(bytes, bytes));
        } else {
            // Per half, cb and cr alternate pair by pair; packing both halves gives sixteen bytes
            // in pair order.
            const __m256i words = _mm256_packs_epi32(_mm256_unpacklo_epi32(cb, cr), _mm256_unpackhi_epi32(cb, cr));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(uOut + x),
                             _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
        }
    }
    // The fewer than 16 columns left go to the SSE blocks; x is even, so planar chroma starts at x
    // / 2 and interleaved at x.
    return x + to420BlockSse<kKeepAlpha>(row0 + 4 * x, row1 + 4 * x, width - x, spec, yOut0 + x,
                                         yOut1 ? yOut1 + x : nullptr, vOut ? uOut + x / 2 : uOut + x,
                                         vOut ? vOut + x / 2 : nullptr);
}

// Indexed by keepAlpha; the CPU check runs once, when the table is set up.
const To420Block kTo420Block[2] = {
    core::cpuHasAvx2() ? to420BlockAvx2<false> : to420BlockSse<false>,
    core::cpuHasAvx2() ? to420BlockAvx2<true> : to420BlockSse<true>,
};
#else
const To420Block kTo420Block[2] = {to420BlockSse<false>, to420BlockSse<true>};
#endif
#endif

// The rows of a frame as a conversion reads them: rows a pending fill has not stored come from one row of its
// value, so converting a canvas under small layers stores nothing for it.
class SourceRows
{
public:
    explicit SourceRows(const FrameBuffer& frame) : m_frame(frame), m_pending(frame.pendingFill())
    {
        // Without a pending fill every row is read from the frame's storage.
        if (!m_pending.value)
            return;
        // One value row per thread, reused across frames; the worker threads of this conversion
        // read it through m_valueRow.
        thread_local std::vector<float> valueRow;
        valueRow.resize(size_t(frame.width()) * 4);
        for (size_t i = 0; i < valueRow.size(); i += 4)
            std::memcpy(valueRow.data() + i, m_pending.value, 4 * sizeof(float));
        m_valueRow = valueRow.data();
    }

    // Rows past the last repeat it.
    const float* row(int y) const
    {
        // A y past the last row reads the last row, so a taller output repeats it.
        y = std::min(y, m_frame.height() - 1);
        return isValueRow(y) ? m_valueRow : m_frame.storedScanLine(y);
    }
    bool isValueRow(int y) const
    {
        y = std::min(y, m_frame.height() - 1);
        // Rows above top or at or below bottom hold the pending value.
        return m_pending.value && (y < m_pending.top || y >= m_pending.bottom);
    }
    const float* valueRow() const { return m_valueRow; }

private:
    const FrameBuffer& m_frame;
    FrameBuffer::PendingFill m_pending;
    const float* m_valueRow = nullptr;
};

// One row pair of 4:2:0 output: luma rows yOut0 and yOut1 (null past an odd height's end) and chroma row uOut
// (interleaved U and V when vOut is null). The scratch rows hold what the blocks leave, on the stack unless the
// output is much wider than the frame.
void convert420Pair(const float* src0, const float* src1, int frameWidth, const ColorSpec& spec, int width,
                    uchar* yOut0, uchar* yOut1, uchar* uOut, uchar* vOut, std::vector<float>& heap)
{
    // Chroma columns round up: width 5 gives 3.
    const int cw = (width + 1) / 2;
    const int inside = std::min(width, frameWidth);
    // Up to 64 leftover columns fit in stack scratch; wider leftovers use the caller's heap
    // vector.
    constexpr int kStackColumns = 64;
    float stackRows[2 * 4 * kStackColumns];
    float stackAcc[kStackColumns + 2];
#if defined(__SSE2__)
    // The blocks get only the columns inside the frame; a wider output's tail is left to the code
    // below.
    const int simdWidth = kTo420Block[spec.keepAlpha ? 1 : 0](src0, src1, inside, spec, yOut0, yOut1, uOut, vOut);
#else
    const int simdWidth = 0;
#endif
    if (simdWidth >= width)
        return;
    // Only the columns the blocks left (and the last one they did, which a wider output repeats) are fetched; the
    // scratch rows start at that column.
    const int from = std::max(0, std::min(simdWidth, inside - 1));
    // Example: frame 96 wide, output 100: the blocks do 96, from is 95, and five columns are
    // fetched so column 95 can be repeated into 96..99.
    const int columns = width - from;
    // simdWidth is even, so the pairs left start at simdWidth / 2.
    const int pairs = cw - simdWidth / 2;
    float* row0 = stackRows;
    float* accCb = stackAcc;
    if (columns > kStackColumns) {
        // Heap layout: two rows of columns x 4 floats, then the Cb and Cr accumulators, pairs
        // floats each.
        heap.assign(size_t(columns) * 8 + size_t(pairs) * 2, 0.0f);
        row0 = heap.data();
        accCb = row0 + size_t(columns) * 8;
    }
    float* row1 = row0 + size_t(columns) * 4;
    float* accCr = accCb + pairs;
    // The accumulators are zeroed every call, since the loop below only adds to them.
    std::fill(accCb, accCb + 2 * pairs, 0.0f);
    fetchRow(src0, frameWidth, width, spec, row0, from);
    fetchRow(src1, frameWidth, width, spec, row1, from);
    // The first column to convert, simdWidth, sits simdWidth - from pixels into the fetched rows.
    const float* p0 = row0 + 4 * (simdWidth - from);
    const float* p1 = row1 + 4 * (simdWidth - from);
    for (int x = simdWidth; x < width; ++x, p0 += 4, p1 += 4) {
        const float l0 = lumaOf(p0);
        const float l1 = lumaOf(p1);
        yOut0[x] = luma8(l0);
        if (yOut1)
            yOut1[x] = luma8(l1);
        // An odd height counts the last luma row twice.
        const int i = (x - simdWidth) >> 1;
        accCb[i] += (p0[2] - l0) * kCb + (p1[2] - l1) * kCb;
        accCr[i] += (p0[0] - l0) * kCr + (p1[0] - l1) * kCr;
    }
    const int firstPair = simdWidth / 2;
    for (int i = firstPair; i < cw; ++i) {
        // A pair lacking its odd column holds two samples, not four. Width 5: pair 2 covers only
        // column 4, as 2 * 2 + 1 is not below 5, so it takes 0.5.
        const float inv = 2 * i + 1 < width ? 0.25f : 0.5f;
        if (vOut) {
            uOut[i] = chroma8(accCb[i - firstPair] * inv);
            vOut[i] = chroma8(accCr[i - firstPair] * inv);
        } else {
            uOut[2 * i] = chroma8(accCb[i - firstPair] * inv);
            uOut[2 * i + 1] = chroma8(accCr[i - firstPair] * inv);
        }
    }
}

void to420(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* yPlane, qsizetype yStride,
           uchar* uPlane, qsizetype uStride, uchar* vPlane, qsizetype vStride, bool interleaved)
{
    // An empty frame or size leaves the planes untouched.
    if (frame.isNull() || width < 1 || height < 1)
        return;
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const SourceRows rows(frame);
    // Pairs of rows that both hold a pending fill's value convert alike: converted once, then copied.
    std::vector<uchar> valuePair;
    uchar* valueLuma = nullptr;
    uchar* valueU = nullptr;
    uchar* valueV = nullptr;
    if (rows.valueRow()) {
        valuePair.resize(size_t(width) + size_t(cw) * 2);
        valueLuma = valuePair.data();
        valueU = valueLuma + width;
        valueV = interleaved ? nullptr : valueU + cw;
        std::vector<float> heap;
        // The value row serves as both source rows, with yOut1 null: one luma row and one chroma
        // row to copy from.
        convert420Pair(rows.valueRow(), rows.valueRow(), frame.width(), spec, width, valueLuma, nullptr, valueU, valueV,
                       heap);
    }
    // Interleaved chroma rows hold two bytes per pair.
    const size_t chromaBytes = interleaved ? size_t(cw) * 2 : size_t(cw);
    core::parallelRows(ch, [&](int begin, int end) {
        std::vector<float> heap;
        for (int c = begin; c < end; ++c) {
            const int y0 = 2 * c;
            // On an odd height the last pair reads its last row twice.
            const int y1 = std::min(y0 + 1, height - 1);
            uchar* yOut0 = yPlane + qint64(y0) * yStride;
            // Null for the last row of an odd height, so only one luma row is written.
            uchar* yOut1 = y0 + 1 < height ? yPlane + qint64(y0 + 1) * yStride : nullptr;
            uchar* uOut = uPlane + qint64(c) * uStride;
            uchar* vOut = interleaved ? nullptr : vPlane + qint64(c) * vStride;
            // Only pairs with both rows in the value area are copied; a pair across the band's
            // edge is converted.
            if (valueLuma && rows.isValueRow(y0) && rows.isValueRow(y1)) {
                std::memcpy(yOut0, valueLuma, size_t(width));
                if (yOut1)
                    std::memcpy(yOut1, valueLuma, size_t(width));
                std::memcpy(uOut, valueU, chromaBytes);
                if (vOut)
                    std::memcpy(vOut, valueV, size_t(cw));
                continue;
            }
            convert420Pair(rows.row(y0), rows.row(y1), frame.width(), spec, width, yOut0, yOut1, uOut, vOut, heap);
        }
    });
}

// Runs body(row, fetched row) for each of the rows of the output. Each thread keeps its scratch row from call to
// call, so a frame's conversion allocates nothing once the threads have seen its width.
template <typename Body>
void forEachRow(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, const Body& body)
{
    if (frame.isNull() || width < 1 || height < 1)
        return;
    const SourceRows rows(frame);
    core::parallelRows(height, [&](int begin, int end) {
        // It only grows, so a smaller frame after a larger one reuses it.
        thread_local std::vector<float> scratch;
        if (scratch.size() < size_t(width) * 4)
            scratch.resize(size_t(width) * 4);
        float* row = scratch.data();
        for (int y = begin; y < end; ++y) {
            fetchRow(rows.row(y), frame.width(), width, spec, row);
            body(y, static_cast<const float*>(row));
        }
    });
}

#if defined(__SSE2__)
// One unturned row of 8-bit RGBA, four pixels at a time: each lane is the scalar loop's float(p) * s, then, where
// alpha is kept, times the pixel's alpha; the bits are the scalar loop's.
int rgba8RowSse2(const uchar* src, float* out, int width, bool keepAlpha)
{
    const __m128i zero = _mm_setzero_si128();
    // Multiplying by 1/255 gives the same bits as the scalar float(p) * s with s = 1/255.
    const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
    const __m128 colour = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    // Alpha 1 in lane 3, ORed over colour whose alpha lane is masked to zero when alpha is not
    // kept.
    const __m128 one = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    int x = 0;
    for (; x + 4 <= width; x += 4, src += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                  _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
        for (int i = 0; i < 4; ++i) {
            const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(words[i]), scale);
            __m128 pixel;
            if (keepAlpha) {
                const __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
                // Colour times the pixel's own alpha, premultiplying; alpha stays as read.
                pixel = _mm_or_ps(_mm_and_ps(colour, _mm_mul_ps(v, a)), _mm_andnot_ps(colour, v));
            } else {
                pixel = _mm_or_ps(_mm_and_ps(colour, v), one);
            }
            _mm_storeu_ps(out + 4 * i, pixel);
        }
    }
    return x;
}
#endif

template <typename T>
FrameBuffer rgbaToFrame(const uchar* data, qint64 stride, int width, int height, const AlphaSpec& alpha, int rotation)
{
    // Only 8- and 16-bit channels: s and the sizes in bytes depend on it.
    static_assert(std::is_same_v<T, quint8> || std::is_same_v<T, quint16>);
    if (!data || width < 1 || height < 1)
        return FrameBuffer();
    // Any rotation other than 90, 180 or 270 is treated as 0.
    if (rotation != 90 && rotation != 180 && rotation != 270)
        rotation = 0;
    const bool turned = rotation == 90 || rotation == 270;
    // A quarter turn swaps the output's sides.
    const int outW = turned ? height : width;
    const int outH = turned ? width : height;
    // Every pixel is written below.
    FrameBuffer result = FrameBuffer::uninitialized(outW, outH);
    float* pixels = result.data();
    if (!pixels)
        return FrameBuffer();

    // Alpha is ignored when the source has none or mode is 0.
    const bool ignoreAlpha = !(alpha.hasAlpha && alpha.mode != 0);
    const bool matted = alpha.hasAlpha && alpha.mode == 2;
    // Scale to 0..1: 1/255 for 8-bit, 1/65535 for 16-bit channels.
    const float s = std::is_same_v<T, quint8> ? 1.0f / 255.0f : 1.0f / 65535.0f;
    const float matte[3] = {alpha.matteRed, alpha.matteGreen, alpha.matteBlue};
    const int W = width, H = height;
    // Source step between neighbouring output pixels of a row, in components, and the start of each row.
    core::parallelRows(outH, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = pixels + qint64(y) * outW * 4;
            qint64 offset = 0; // bytes, of output pixel (0, y)
            qint64 step = 0;   // bytes per output pixel to the right
            switch (rotation) {
            case 90: // (y, H - 1 - x)
                // Output row y is source column y read upwards from the last row. Example: a 3 x 2
                // source gives a 2 x 3 output whose (0, 1) is source (1, 1).
                offset = qint64(H - 1) * stride + qint64(y) * 4 * qint64(sizeof(T));
                step = -stride;
                break;
            case 180: // (W - 1 - x, H - 1 - y)
                // Output row y is source row H - 1 - y read right to left.
                offset = qint64(H - 1 - y) * stride + qint64(W - 1) * 4 * qint64(sizeof(T));
                step = -4 * qint64(sizeof(T));
                break;
            case 270: // (W - 1 - y, x)
                // Output row y is source column W - 1 - y read downwards from the first row.
                offset = qint64(W - 1 - y) * 4 * qint64(sizeof(T));
                step = stride;
                break;
            default:
                offset = qint64(y) * stride;
                step = 4 * qint64(sizeof(T));
                break;
            }
            const uchar* src = data + offset;
            int x = 0;
#if defined(__SSE2__)
            if constexpr (std::is_same_v<T, quint8>) {
                // Only here are a row's source pixels consecutive, which the SSE loop reads;
                // matted rows stay scalar.
                if (rotation == 0 && !matted) {
                    x = rgba8RowSse2(src, out, outW, !ignoreAlpha);
                    // Advances past the pixels the SSE loop wrote so the scalar loop goes on from
                    // there.
                    src += qint64(x) * step;
                    out += qint64(x) * 4;
                }
            }
#endif
            // One loop per alpha reading keeps the mode test out of the pixel loop.
            if (ignoreAlpha) {
                for (; x < outW; ++x, src += step, out += 4) {
                    const T* p = reinterpret_cast<const T*>(src);
                    out[0] = float(p[0]) * s;
                    out[1] = float(p[1]) * s;
                    out[2] = float(p[2]) * s;
                    out[3] = 1.0f;
                }
            } else if (matted) {
                for (; x < outW; ++x, src += step, out += 4) {
                    const T* p = reinterpret_cast<const T*>(src);
                    const float a = float(p[3]) * s;
                    const float k = 1.0f - a;
                    // Removes the matte that colour was mixed over, clamped at 0. Example: alpha
                    // 0.5, colour 0.75 over a white matte gives 0.25, the premultiplied value.
                    out[0] = std::max(0.0f, float(p[0]) * s - k * matte[0]);
                    out[1] = std::max(0.0f, float(p[1]) * s - k * matte[1]);
                    out[2] = std::max(0.0f, float(p[2]) * s - k * matte[2]);
                    out[3] = a;
                }
            } else {
                for (; x < outW; ++x, src += step, out += 4) {
                    const T* p = reinterpret_cast<const T*>(src);
                    const float a = float(p[3]) * s;
                    // Straight colour times alpha, the premultiplied form frames hold.
                    out[0] = float(p[0]) * s * a;
                    out[1] = float(p[1]) * s * a;
                    out[2] = float(p[2]) * s * a;
                    out[3] = a;
                }
            }
        }
    });
    return result;
}

} // namespace

void toArgb8(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* dst, qsizetype stride)
{
    // Each output byte is byte8 of a fetched channel, alpha first.
    forEachRow(frame, spec, width, height, [&](int y, const float* in) {
        uchar* out = dst + qint64(y) * stride;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            // Memory order A, R, G, B per pixel.
            out[0] = byte8(in[3]);
            out[1] = byte8(in[0]);
            out[2] = byte8(in[1]);
            out[3] = byte8(in[2]);
        }
    });
}

void toRgb24(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* dst, qsizetype stride)
{
    forEachRow(frame, spec, width, height, [&](int y, const float* in) {
        uchar* out = dst + qint64(y) * stride;
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            // Three bytes per pixel, alpha dropped.
            out[0] = byte8(in[0]);
            out[1] = byte8(in[1]);
            out[2] = byte8(in[2]);
        }
    });
}

void toYuv420p(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y, qsizetype yStride,
               uchar* u, qsizetype uStride, uchar* v, qsizetype vStride)
{
    // Separate U and V planes, half width and half height.
    to420(frame, spec, width, height, y, yStride, u, uStride, v, vStride, false);
}

void toNv12(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y, qsizetype yStride,
            uchar* uv, qsizetype uvStride)
{
    // One UV plane of alternating U and V bytes; the V arguments are unused.
    to420(frame, spec, width, height, y, yStride, uv, uvStride, nullptr, 0, true);
}

namespace {

#if defined(__SSE2__)
// luma10 / chroma10 of four values as 16-bit lanes of the low half; the low 16 bits of each 32-bit lane, as the
// scalar cast keeps them (NaN's INT_MIN becomes 0 there too).
inline __m128i quantize10(__m128 v, __m128 scale, __m128 offset)
{
    // The 8-bit code times 4 before clamping, as luma10 and chroma10 do.
    const __m128 scaled = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(v, scale), offset), _mm_set1_ps(4.0f));
    const __m128 clamped = clamp4(scaled, _mm_setzero_ps(), _mm_set1_ps(1023.0f));
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
    return _mm_srai_epi32(_mm_slli_epi32(whole, 16), 16);
}

// The leading blocks of eight pixels of one row in 10-bit 4:2:2, read straight from the frame (width no wider than
// it) with the fetch's operations in the block; returns the pixels done.
template <bool kKeepAlpha>
int to422p10BlockSse(const float* in, int width, const ColorSpec& spec, uchar* yOut, uchar* uOut, uchar* vOut)
{
    const __m128 background[3] = {_mm_set1_ps(spec.backgroundRed), _mm_set1_ps(spec.backgroundGreen),
                                  _mm_set1_ps(spec.backgroundBlue)};
    const __m128 lumaScale = _mm_set1_ps(219.0f), lumaOffset = _mm_set1_ps(16.0f);
    const __m128 chromaScale = _mm_set1_ps(224.0f), chromaOffset = _mm_set1_ps(128.0f);
    const __m128 yr = _mm_set1_ps(kYr), yg = _mm_set1_ps(kYg), yb = _mm_set1_ps(kYb);
    const __m128 cbScale = _mm_set1_ps(kCb), crScale = _mm_set1_ps(kCr), half = _mm_set1_ps(0.5f);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128 luma[2], cb[2], cr[2];
        // Two groups of four pixels, each straightened and turned into luma and chroma.
        for (int k = 0; k < 2; ++k) {
            __m128 r, g, b;
            straight4<kKeepAlpha>(in + 4 * (x + 4 * k), background, r, g, b);
            luma[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(yr, r), _mm_mul_ps(yg, g)), _mm_mul_ps(yb, b));
            cb[k] = _mm_mul_ps(_mm_sub_ps(b, luma[k]), cbScale);
            cr[k] = _mm_mul_ps(_mm_sub_ps(r, luma[k]), crScale);
        }
        const __m128i y16 =
            _mm_packs_epi32(quantize10(luma[0], lumaScale, lumaOffset), quantize10(luma[1], lumaScale, lumaOffset));
        // Two bytes per sample: the packed 16-bit words are little-endian, as storeLe16 writes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yOut + 2 * qint64(x)), y16);
        // 4:2:2 averages each horizontal pair only, hence 0.5 rather than a quarter.
        const __m128 cbPair = _mm_mul_ps(_mm_add_ps(_mm_shuffle_ps(cb[0], cb[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                                    _mm_shuffle_ps(cb[0], cb[1], _MM_SHUFFLE(3, 1, 3, 1))),
                                         half);
        const __m128 crPair = _mm_mul_ps(_mm_add_ps(_mm_shuffle_ps(cr[0], cr[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                                    _mm_shuffle_ps(cr[0], cr[1], _MM_SHUFFLE(3, 1, 3, 1))),
                                         half);
        // Four Cb words, then four Cr words: the low eight bytes go to U and the high eight to V.
        const __m128i chroma = _mm_packs_epi32(quantize10(cbPair, chromaScale, chromaOffset),
                                               quantize10(crPair, chromaScale, chromaOffset));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(uOut + qint64(x)), chroma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(vOut + qint64(x)), _mm_unpackhi_epi64(chroma, chroma));
    }
    // A multiple of 8; the caller converts the rest.
    return x;
}

using To422Block = int (*)(const float*, int, const ColorSpec&, uchar*, uchar*, uchar*);

#if defined(QV_PX_AVX2)
QV_PX_AVX2_INLINE __m256i quantize10x8(__m256 v, __m256 scale, __m256 offset)
{
    const __m256 scaled = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(v, scale), offset), _mm256_set1_ps(4.0f));
    const __m256 clamped = clamp8(scaled, _mm256_setzero_ps(), _mm256_set1_ps(1023.0f));
    const __m256i whole = _mm256_cvttps_epi32(_mm256_add_ps(clamped, _mm256_set1_ps(0.5f)));
    return _mm256_srai_epi32(_mm256_slli_epi32(whole, 16), 16);
}

// to422p10BlockSse sixteen pixels at a time, the same operations lane by lane; the SSE blocks take what is left.
template <bool kKeepAlpha>
__attribute__((target("avx2"))) int to422p10BlockAvx2(const float* in, int width, const ColorSpec& spec, uchar* yOut,
                                                      uchar* uOut, uchar* vOut)
{
    const __m256 background[3] = {_mm256_set1_ps(spec.backgroundRed), _mm256_set1_ps(spec.backgroundGreen),
                                  _mm256_set1_ps(spec.backgroundBlue)};
    const __m256 lumaScale = _mm256_set1_ps(219.0f), lumaOffset = _mm256_set1_ps(16.0f);
    const __m256 chromaScale = _mm256_set1_ps(224.0f), chromaOffset = _mm256_set1_ps(128.0f);
    const __m256 yr = _mm256_set1_ps(kYr), yg = _mm256_set1_ps(kYg), yb = _mm256_set1_ps(kYb);
    const __m256 cbScale = _mm256_set1_ps(kCb), crScale = _mm256_set1_ps(kCr), half = _mm256_set1_ps(0.5f);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Each half in the order 0 2 4 6 | 1 3 5 7 (see straight8).
        __m256 luma[2], cb[2], cr[2];
        for (int k = 0; k < 2; ++k) {
            __m256 r, g, b;
            straight8<kKeepAlpha>(in + 4 * (x + 8 * k), background, r, g, b);
            luma[k] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(yr, r), _mm256_mul_ps(yg, g)), _mm256_mul_ps(yb, b));
            cb[k] = _mm256_mul_ps(_mm256_sub_ps(b, luma[k]), cbScale);
            cr[k] = _mm256_mul_ps(_mm256_sub_ps(r, luma[k]), crScale);
        }
        // Even columns | odd columns as words, interleaved back into column order.
        const __m256i words = _mm256_packs_epi32(quantize10x8(luma[0], lumaScale, lumaOffset),
                                                 quantize10x8(luma[1], lumaScale, lumaOffset));
        // Even columns in the low half and odd in the high; interleaving the 16-bit words restores
        // column order.
        const __m128i even = _mm256_castsi256_si128(words), odd = _mm256_extracti128_si256(words, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yOut + 2 * qint64(x)), _mm_unpacklo_epi16(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(yOut + 2 * qint64(x) + 16), _mm_unpackhi_epi16(even, odd));
        const __m256 cbPair = _mm256_mul_ps(
            _mm256_add_ps(_mm256_permute2f128_ps(cb[0], cb[1], 0x20), _mm256_permute2f128_ps(cb[0], cb[1], 0x31)),
            half);
        const __m256 crPair = _mm256_mul_ps(
            _mm256_add_ps(_mm256_permute2f128_ps(cr[0], cr[1], 0x20), _mm256_permute2f128_ps(cr[0], cr[1], 0x31)),
            half);
        // cb 0-3, cr 0-3 | cb 4-7, cr 4-7, regrouped into the two planes.
        const __m256i chroma =
            _mm256_permute4x64_epi64(_mm256_packs_epi32(quantize10x8(cbPair, chromaScale, chromaOffset),
                                                        quantize10x8(crPair, chromaScale, chromaOffset)),
                                     _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(uOut + qint64(x)), _mm256_castsi256_si128(chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(vOut + qint64(x)), _mm256_extracti128_si256(chroma, 1));
    }
    return x + to422p10BlockSse<kKeepAlpha>(in + 4 * x, width - x, spec, yOut + 2 * qint64(x), uOut + qint64(x),
                                            vOut + qint64(x));
}

// Indexed by keepAlpha; the CPU check runs once, when the table is set up.
const To422Block kTo422Block[2] = {
    core::cpuHasAvx2() ? to422p10BlockAvx2<false> : to422p10BlockSse<false>,
    core::cpuHasAvx2() ? to422p10BlockAvx2<true> : to422p10BlockSse<true>,
};
#else
const To422Block kTo422Block[2] = {to422p10BlockSse<false>, to422p10BlockSse<true>};
#endif
#endif

} // namespace

void toYuv422p10(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y, qsizetype yStride,
                 uchar* u, qsizetype uStride, uchar* v, qsizetype vStride)
{
    if (frame.isNull() || width < 1 || height < 1)
        return;
    const int cw = (width + 1) / 2;
    // The blocks read the frame directly, so they may not pass its width.
    const int inside = std::min(width, frame.width());
    const SourceRows rows(frame);
    core::parallelRows(height, [&](int begin, int end) {
        // As in to420: the blocks leave a few columns, fetched into a small row.
        constexpr int kStackColumns = 64;
        float stackRow[4 * kStackColumns];
        std::vector<float> heap;
        for (int row = begin; row < end; ++row) {
            uchar* yOut = y + qint64(row) * yStride;
            uchar* uOut = u + qint64(row) * uStride;
            uchar* vOut = v + qint64(row) * vStride;
#if defined(__SSE2__)
            const float* src = rows.row(row);
            // Each row converts independently; 4:2:2 has no vertical averaging.
            const int simdWidth = kTo422Block[spec.keepAlpha ? 1 : 0](src, inside, spec, yOut, uOut, vOut);
#else
            const int simdWidth = 0;
#endif
            if (simdWidth >= width)
                continue;
            // As in convert420Pair, the last column the blocks did is fetched again so a wider
            // output can repeat it.
            const int from = std::max(0, std::min(simdWidth, inside - 1));
            const int columns = width - from;
            float* fetched = stackRow;
            if (columns > kStackColumns) {
                heap.resize(size_t(columns) * 4);
                fetched = heap.data();
            }
            fetchRow(rows.row(row), frame.width(), width, spec, fetched, from);
            // Starts at the pair after the last one the blocks wrote; simdWidth is even.
            for (int j = simdWidth / 2; j < cw; ++j) {
                const int i = 2 * j;
                const float* p = fetched + qint64(i - from) * 4;
                const float l = lumaOf(p);
                storeLe16(yOut + 2 * qint64(i), luma10(l));
                float cb = (p[2] - l) * kCb;
                float cr = (p[0] - l) * kCr;
                // An odd width's last column has no partner: its chroma comes from that pixel
                // alone.
                if (i + 1 < width) {
                    const float* q = p + 4;
                    const float l1 = lumaOf(q);
                    storeLe16(yOut + 2 * qint64(i + 1), luma10(l1));
                    cb = (cb + (q[2] - l1) * kCb) * 0.5f;
                    cr = (cr + (q[0] - l1) * kCr) * 0.5f;
                }
                storeLe16(uOut + 2 * qint64(j), chroma10(cb));
                storeLe16(vOut + 2 * qint64(j), chroma10(cr));
            }
        }
    });
}

void toYuva444p10(const FrameBuffer& frame, const ColorSpec& spec, int width, int height, uchar* y, qsizetype yStride,
                  uchar* u, qsizetype uStride, uchar* v, qsizetype vStride, uchar* a, qsizetype aStride)
{
    // Full-resolution chroma: one U and V sample per pixel, no averaging.
    forEachRow(frame, spec, width, height, [&](int row, const float* in) {
        uchar* yOut = y + qint64(row) * yStride;
        uchar* uOut = u + qint64(row) * uStride;
        uchar* vOut = v + qint64(row) * vStride;
        // A null alpha plane skips alpha.
        uchar* aOut = a ? a + qint64(row) * aStride : nullptr;
        for (int x = 0; x < width; ++x, in += 4) {
            const float l = lumaOf(in);
            storeLe16(yOut + 2 * qint64(x), luma10(l));
            storeLe16(uOut + 2 * qint64(x), chroma10((in[2] - l) * kCb));
            storeLe16(vOut + 2 * qint64(x), chroma10((in[0] - l) * kCr));
            if (aOut)
                storeLe16(aOut + 2 * qint64(x), quint16(int(in[3] * 1023.0f + 0.5f)));
        }
    });
}

QImage toImage8(const FrameBuffer& frame, const ColorSpec& spec)
{
    if (frame.isNull())
        return QImage();
    // Without kept alpha the frame flattens over the background through toOpaqueImage.
    if (!spec.keepAlpha)
        return frame.toOpaqueImage(QColor::fromRgbF(spec.backgroundRed, spec.backgroundGreen, spec.backgroundBlue));
    // A null image from pooledImage ends the conversion with an empty QImage.
    QImage image = core::pooledImage(frame.size(), QImage::Format_RGBA8888);
    if (image.isNull())
        return QImage();
    // scanLine is not safe to call from several threads: take the bits once.
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int width = frame.width();
    const SourceRows rows(frame);
    core::parallelRows(frame.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            core::straightRgba8Row(rows.row(y), width, bits + qint64(y) * bytesPerLine);
    });
    return image;
}

QImage toImage16(const FrameBuffer& frame, const ColorSpec& spec)
{
    if (frame.isNull())
        return QImage();
    // RGBX64 when flattening: the alpha word is written as 65535.
    QImage image = core::pooledImage(frame.size(), spec.keepAlpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (image.isNull())
        return QImage();
    uchar* bits = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    const int width = frame.width();
    const bool keepAlpha = spec.keepAlpha;
    forEachRow(frame, spec, width, frame.height(), [&](int y, const float* in) {
        auto* out = reinterpret_cast<quint16*>(bits + qint64(y) * bytesPerLine);
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = word16(in[0]);
            out[1] = word16(in[1]);
            out[2] = word16(in[2]);
            // word16 of 1 is 65535, of 0.5 is 32768.
            out[3] = keepAlpha ? word16(in[3]) : quint16(65535);
        }
    });
    return image;
}

FrameBuffer rgba8ToFrame(const uchar* data, qint64 stride, int width, int height, const AlphaSpec& alpha, int rotation)
{
    // 8-bit channels; the stride is in bytes.
    return rgbaToFrame<quint8>(data, stride, width, height, alpha, rotation);
}

FrameBuffer rgba64ToFrame(const uchar* data, qint64 stride, int width, int height, const AlphaSpec& alpha, int rotation)
{
    // 16-bit channels; the stride is in bytes.
    return rgbaToFrame<quint16>(data, stride, width, height, alpha, rotation);
}

FrameBuffer imageToFrame(const QImage& image, const AlphaSpec& alpha)
{
    if (image.isNull())
        return FrameBuffer();
    AlphaSpec spec = alpha;
    // The image's own alpha channel decides hasAlpha, whatever the caller passed.
    spec.hasAlpha = image.hasAlphaChannel();
    // A premultiplied image with alpha and mode 1 goes straight to FrameBuffer::fromImage, without
    // a per-pixel pass here.
    if (image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied && spec.hasAlpha && spec.mode == 1)
        return FrameBuffer::fromImage(image);
    // Deeper than 32 bits or 16-bit grey goes through RGBA64 so no precision is lost to 8 bits.
    if (image.depth() > 32 || image.format() == QImage::Format_Grayscale16) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA64);
        return rgba64ToFrame(rgba.constBits(), rgba.bytesPerLine(), rgba.width(), rgba.height(), spec, 0);
    }
    // Every other format goes through 8-bit RGBA, unrotated.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return rgba8ToFrame(rgba.constBits(), rgba.bytesPerLine(), rgba.width(), rgba.height(), spec, 0);
}

} // namespace qv::media::px
