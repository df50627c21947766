/*
 * Registers four keying effects and implements them over premultiplied RGBA frames, always working
 * on the straight colour recovered by dividing by alpha. Luma Key and Color Range build a
 * per-pixel matte with buildMatte, then applyKeyMatte optionally chokes and feathers it and scales
 * all four channels by it. Spill Suppressor only remaps colour, pulling chroma away from a key
 * direction while keeping luma. Chroma Key fills a ChromaKeyer with the screen settings, must call
 * prepare before any pixel is keyed, optionally builds a feathered matte, then writes the keyed
 * result or a matte or status view. Cancellation or a std::bad_alloc yields a default-constructed
 * FrameBuffer.
 */
#include "effects/detail/keying_effects.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/alpha_plane.h"
#include "effects/detail/builders.h"
#include "effects/detail/cancel_flag.h"
#include "effects/detail/color_map.h"
#include "effects/detail/distance_field.h"
#include "effects/detail/line_filter.h"
#include "effects/detail/lut.h"
#include "effects/detail/row_loop.h"
#include "effects/detail/scratch.h"

#include <QColor>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>

namespace qv::effects::detail {

namespace {

using core::EffectContext;
using core::FrameBuffer;

// Category shared by all four descriptors registered below.
constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Keying");
// The default screen: a studio green.
const QColor kScreenGreen(0, 177, 64);
// tan 30°: only hues within 60° of the key count as spill.
constexpr float kTan30 = 0.57735f;

// A NaN input passes through unchanged, since both comparisons are false.
float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Recovers a straight channel from a premultiplied one; the clamp bounds the result when alpha is
// tiny, e.g. c = 0.5, a = 1e-7 gives 5e6, clamped to 1e5.
float straightOf(float c, float a)
{
    return std::clamp(c / a, -100000.0f, 100000.0f);
}

// Rec. 709 colour differences.
struct ColorDifference
{
    float y, cb, cr;
};

// Cb and Cr are scaled by 1/1.8556 and 1/1.5748, the same factors spillSuppressor multiplies by to
// go back to RGB. Pure green (0, 1, 0) gives y = 0.7152, cb ≈ -0.385, cr ≈ -0.454.
ColorDifference colorDifference(float r, float g, float b)
{
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return {y, (b - y) * 0.53890926f, (r - y) * 0.63500124f};
}

// The unit direction of a screen colour's chroma and its length; no direction below 0.02.
struct KeyDirection
{
    float cb = 0.0f;
    float cr = 0.0f;
    float magnitude = 0.0f;
    bool usable() const { return magnitude >= 0.02f; }
};

// The default screen (0, 177, 64) gives cb ≈ -0.142, cr ≈ -0.327 and a magnitude of about 0.356. A
// grey has magnitude 0, so its direction stays zero and the key is unusable.
KeyDirection keyDirection(const QColor& colour)
{
    const ColorDifference d = colorDifference(float(colour.redF()), float(colour.greenF()), float(colour.blueF()));
    KeyDirection key;
    key.magnitude = std::sqrt(d.cb * d.cb + d.cr * d.cr);
    if (key.magnitude > 0.0f) {
        key.cb = d.cb / key.magnitude;
        key.cr = d.cr / key.magnitude;
    }
    return key;
}

// Only std::bad_alloc is turned into an empty frame; any other exception propagates to the caller.
template <typename Render> FrameBuffer outOfMemoryIsEmpty(Render&& render)
{
    try {
        return render();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// The fallback is clamped too, so every caller gets a value inside [min, max].
double number(const EffectContext& context, const char* key, double fallback, double min, double max)
{
    return std::clamp(paramDouble(context, key, fallback), min, max);
}

// f(r, g, b) of the straight colour for every pixel with alpha above 0; 1 elsewhere.
// f(r, g, b) of the straight colour for every pixel with alpha above 0; 1 elsewhere. Empty when cancelled or out of
// memory.
template <typename MatteFn>
std::vector<float> buildMatte(const FrameBuffer& input, const std::atomic<bool>* cancel, MatteFn&& f)
{
    // Each row writes only its own slice of the matte, so rows can run in any order. Pixels with
    // zero alpha get 1, which leaves them as they are when the matte multiplies them.
    const int width = input.width();
    std::vector<float> matte;
    if (isCancelled(cancel) || !tryAssign(matte, std::size_t(input.pixelCount())))
        return {};
    const float* source = input.constData();
    float* values = matte.data();
    // cancellableRows reports false when the render was cancelled part way, and the half-filled
    // matte is discarded.
    const bool done = cancellableRows(input.height(), cancel, [&](int y) {
        for (qint64 i = qint64(y) * width, last = i + width; i < last; ++i) {
            const float* p = source + i * 4;
            const float a = p[3];
            values[i] = a > 0.0f ? f(straightOf(p[0], a), straightOf(p[1], a), straightOf(p[2], a)) : 1.0f;
        }
    });
    if (!done)
        return {};
    return matte;
}

// The matte is taken by value because thinning and blurring rewrite it.
FrameBuffer applyKeyMatte(const FrameBuffer& input, std::vector<float> matte, double edgeThin, double edgeFeather,
                          const std::atomic<bool>* cancel)
{
    // An empty matte could not be allocated.
    if (matte.empty() || isCancelled(cancel))
        return {};
    const int width = input.width();
    const int height = input.height();
    if (std::abs(edgeThin) > 0.001) {
        // The matte is this call's own copy, so the field can take its place.
        if (!chokeMatteInPlace(matte, width, height, edgeThin, false, cancel))
            return {};
    }
    // The blur gets half the feather value, and runs only for a feather above 0.001.
    if (edgeFeather > 0.001 && !blurPlane(matte, width, height, edgeFeather * 0.5, true, cancel))
        return {};
    FrameBuffer output(input.size());
    float* target = output.data();
    if (!target)
        return {};
    const float* source = input.constData();
    const float* values = matte.data();
    // All four premultiplied channels are multiplied by the same clamped matte value, so colour
    // stays consistent with the new alpha.
    core::parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            for (qint64 i = qint64(y) * width; i < qint64(y + 1) * width; ++i) {
                const float m = clamp01(values[i]);
                for (int c = 0; c < 4; ++c)
                    target[i * 4 + c] = source[i * 4 + c] * m;
            }
        }
    });
    // A cancel during the parallel pass returns an empty frame rather than a partly keyed one.
    if (isCancelled(cancel))
        return {};
    return output;
}

FrameBuffer lumaKey(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Key types follow the registered choices: 0 brighter, 1 darker, 2 similar, 3 dissimilar.
    const int keyType = std::clamp(context.integer(QStringLiteral("keyType"), 0), 0, 3);
    const float threshold = float(number(context, "threshold", 128, 0, 255));
    const float tolerance = float(number(context, "tolerance", 0, 0, 255));
    const double feather = number(context, "edgeFeather", 0, 0, 10000);
    const double thin = paramDouble(context, "edgeThin", 0.0);
    return outOfMemoryIsEmpty([&] {
        std::vector<float> matte = buildMatte(input, context.cancel, [=](float r, float g, float b) {
            // The ramps are one level wide. With threshold 128 and type 0, luma 200 gives
            // clamp01(-71.5) = 0 (removed), luma 100 gives 1 (kept), luma 128 gives 0.5. With type
            // 2 and tolerance 10, luma 135 gives clamp01(7 - 10 + 0.5) = 0.
            const float l = 255.0f * (0.2126f * r + 0.7152f * g + 0.0722f * b);
            switch (keyType) {
            case 0:
                return clamp01(threshold - l + 0.5f);
            case 1:
                return clamp01(l - threshold + 0.5f);
            case 2:
                return clamp01(std::abs(l - threshold) - tolerance + 0.5f);
            default:
                return 1.0f - clamp01(std::abs(l - threshold) - tolerance + 0.5f);
            }
        });
        return applyKeyMatte(input, std::move(matte), thin, feather, context.cancel);
    });
}

// The sRGB decoding curve is applied to the magnitude and the sign is put back, so negative inputs
// mirror positive ones.
float srgbDecode(float t)
{
    const float a = std::abs(t);
    const float v = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return std::copysign(v, t);
}

// The CIE Lab companding function; its linear branch adds 16/116.
float labF(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f;
}

// Pixels whose colour falls inside the min/max box on all three axes are keyed out. The matte
// rises with the distance outside the box, reaching 1 at the fuzziness distance.
FrameBuffer colorRange(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Space indices follow the registered choices: 0 Lab, 1 YUV, 2 RGB.
    const int space = std::clamp(context.integer(QStringLiteral("colorSpace"), 0), 0, 2);
    // A fuzziness below 1 is raised to 1, which keeps the later division finite and makes the edge
    // at least one level wide.
    const float fuzziness = float(std::max(1.0, number(context, "fuzziness", 0, 0, 255)));
    static const char* const bounds[3][2] = {{"minLYR", "maxLYR"}, {"minAUG", "maxAUG"}, {"minBVB", "maxBVB"}};
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    for (int axis = 0; axis < 3; ++axis) {
        low[std::size_t(axis)] = float(number(context, bounds[axis][0], 0, 0, 255));
        high[std::size_t(axis)] = float(number(context, bounds[axis][1], 0, 0, 255));
        // Reversed bounds are swapped, so each axis always has low <= high.
        if (high[std::size_t(axis)] < low[std::size_t(axis)])
            std::swap(low[std::size_t(axis)], high[std::size_t(axis)]);
    }
    return outOfMemoryIsEmpty([&] {
        // The lookup table is built once per render and sampled with channels clamped to 0..1.
        const Lut decode(srgbDecode);
        std::vector<float> matte = buildMatte(input, context.cancel, [&](float r, float g, float b) {
            std::array<float, 3> c;
            if (space == 2) {
                c = {255.0f * r, 255.0f * g, 255.0f * b};
            } else if (space == 1) {
                const float y = 0.299f * r + 0.587f * g + 0.114f * b;
                c = {255.0f * y, 255.0f * 0.492f * (b - y) + 128.0f, 255.0f * 0.877f * (r - y) + 128.0f};
            } else {
                const float lr = decode.lookup(clamp01(r));
                const float lg = decode.lookup(clamp01(g));
                const float lb = decode.lookup(clamp01(b));
                const float fx = labF((0.4124f * lr + 0.3576f * lg + 0.1805f * lb) / 0.95047f);
                const float fy = labF(0.2126f * lr + 0.7152f * lg + 0.0722f * lb);
                const float fz = labF((0.0193f * lr + 0.1192f * lg + 0.9505f * lb) / 1.08883f);
                // L is rescaled from 0..100 to 0..255, and a and b are offset by 128, so that all
                // three axes share the 0..255 range of the bounds.
                c = {(116.0f * fy - 16.0f) * 2.55f, 500.0f * (fx - fy) + 128.0f, 200.0f * (fy - fz) + 128.0f};
            }
            // This is the largest overshoot past any bound on any axis. Inside the box it stays 0,
            // giving matte 0. With fuzziness 10, a value 5 above its high bound gives 0.5, and 20
            // above gives 1.
            float outside = 0.0f;
            for (std::size_t axis = 0; axis < 3; ++axis)
                outside = std::max({outside, c[axis] - high[axis], low[axis] - c[axis]});
            return clamp01(outside / fuzziness);
        });
        return applyKeyMatte(input, std::move(matte), 0.0, 0.0, context.cancel);
    });
}

FrameBuffer spillSuppressor(const FrameBuffer& input, const EffectContext& context)
{
    // A zero amount returns the input before the colour is even read.
    const float amount = float(number(context, "suppression", 100, 0, 100) / 100.0);
    if (amount == 0.0f)
        return input;
    const KeyDirection key = keyDirection(context.color(QStringLiteral("colorToSuppress"), kScreenGreen));
    if (!key.usable() || input.isNull())
        return input;
    return mapColor(input, context, [key, amount](float r, float g, float b) {
        const ColorDifference d = colorDifference(r, g, b);
        // The projection on the key direction less tan 30° times the distance from it.
        const float v = key.cb * d.cb + key.cr * d.cr - std::abs(key.cb * d.cr - key.cr * d.cb) * kTan30;
        if (!(v > 0.0f))
            return std::array<float, 3>{r, g, b};
        // Removes the cone share v, scaled by the amount, along the key direction only. Chroma
        // across the key is untouched.
        const float cb = d.cb - v * amount * key.cb;
        const float cr = d.cr - v * amount * key.cr;
        // Inverts colorDifference with the luma kept: red and blue come from Cr and Cb, and green
        // is solved from the Rec. 709 Y equation (1.3982103 = 1/0.7152). Negative channels are cut
        // to 0.
        const float red = cr * 1.5748f + d.y;
        const float blue = cb * 1.8556f + d.y;
        const float green = (d.y - 0.2126f * red - 0.0722f * blue) * 1.3982103f;
        return std::array<float, 3>{std::max(red, 0.0f), std::max(green, 0.0f), std::max(blue, 0.0f)};
    });
}

// Expects x in 0..1; every caller clamps first. For example, 0.5 maps to 0.5 and 0.25 to 0.15625.
float smoothstep01(float x)
{
    return x * x * (3.0f - 2.0f * x);
}

// The state of one chroma-key render: the screen's key, the shaping of the matte, and two blurred local estimates
// (the foreground's chroma and the screen's strength) that let the key follow an uneven screen.
class ChromaKeyer
{
public:
    // Screen colour in 0..1, scaled by the spill amount and subtracted from kept pixels.
    float screenRed = 0.0f;
    float screenGreen = 0.0f;
    float screenBlue = 0.0f;
    // Unit direction of the screen chroma and its length, copied from a usable KeyDirection, so
    // keyMagnitude is at least 0.02.
    float keyCb = 0.0f;
    float keyCr = 0.0f;
    float keyMagnitude = 0.0f;
    // 1 / tan of the cone half-angle: 30° at tolerance 0, 60° at tolerance 100.
    float coneFactor = 0.0f;
    float tolerance = 0.0f;
    // Reciprocal width of the softness ramp, floored so the width never drops below 0.001.
    float softnessScale = 0.0f;
    float clipBlack = 0.0f;
    // Reciprocal of the clip-white minus clip-black span, floored the same way.
    float clipScale = 0.0f;
    float spill = 0.0f;
    // Frame size that prepare records for indexing the estimates.
    int width = 0;
    int height = 0;
    // Per pixel: weight, weighted Cb, weighted Cr of what looks like foreground.
    std::vector<float> foreground;
    // Per pixel: weight and weighted key projection of what looks like screen.
    std::vector<float> key;

    // Fills and blurs the estimates; false when cancelled or out of memory.
    bool prepare(const FrameBuffer& input, double resolutionScale, const std::atomic<bool>* cancel);

    // The projection on the key direction, the distance from the key axis and the key share.
    void project(const ColorDifference& d, float& p, float& q, float& k) const
    {
        // k is 1 for a pixel on the key axis at the screen's own magnitude. It falls to 0 at the
        // cone edge, where p = q·coneFactor.
        p = keyCb * d.cb + keyCr * d.cr;
        q = std::abs(keyCb * d.cr - keyCr * d.cb);
        k = clamp01((p - q * coneFactor) / keyMagnitude);
    }
};

bool ChromaKeyer::prepare(const FrameBuffer& input, double resolutionScale, const std::atomic<bool>* cancel)
{
    if (isCancelled(cancel))
        return false;
    // Both estimates are zero-filled first, so pixels with zero alpha contribute no weight to the
    // blurs.
    width = input.width();
    height = input.height();
    const std::size_t count = std::size_t(input.pixelCount());
    try {
        foreground.assign(count * 3, 0.0f);
        key.assign(count * 2, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const float* source = input.constData();
    float* fore = foreground.data();
    float* screen = key.data();
    const float m = keyMagnitude;
    core::parallelRows(height, [&](int begin, int end) {
        for (qint64 i = qint64(begin) * width; i < qint64(end) * width; ++i) {
            const float* px = source + i * 4;
            const float a = px[3];
            if (!(a > 0.0f))
                continue;
            const ColorDifference d = colorDifference(straightOf(px[0], a), straightOf(px[1], a), straightOf(px[2], a));
            float p, q, v;
            project(d, p, q, v);
            const float cover = std::min(a, 1.0f);
            // Foreground weight: full while the key share is below 0.04, fading to 0 at 0.2, and
            // scaled by coverage.
            const float b = (1.0f - smoothstep01(clamp01((v - 0.04f) / 0.16f))) * cover;
            if (b > 0.0f) {
                fore[i * 3] = b;
                // Takes the key share out of the chroma and rescales by 1/(1 - v) to estimate the
                // unmixed foreground chroma. Since b > 0 only for v < 0.2, the divisor is at least
                // 0.8.
                fore[i * 3 + 1] = (d.cb - v * m * keyCb) * b / (1.0f - v);
                fore[i * 3 + 2] = (d.cr - v * m * keyCr) * b / (1.0f - v);
            }
            // Screen weight: 0 below a key share of 0.6 and full from 0.85, then scaled by v² and
            // coverage. Storing w and w·p makes the blurred ratio a weighted mean of the key
            // projection.
            const float w = smoothstep01(clamp01((v - 0.6f) * 4.0f)) * v * v * cover;
            screen[i * 2] = w;
            screen[i * 2 + 1] = w * p;
        }
    });
    // Blur widths follow the render scale, but are never narrower than 0.75 for the foreground and
    // 2 for the screen. The foreground is blurred locally, and the screen widely so the key
    // follows slow changes across it.
    const LineFilter near = gaussianLineFilter(std::max(0.75, 3.0 * resolutionScale));
    if (!filterInterleaved(fore, width, height, 3, near, near, false, cancel))
        return false;
    const LineFilter wide = gaussianLineFilter(std::max(2.0, 16.0 * resolutionScale));
    return filterInterleaved(screen, width, height, 2, wide, wide, false, cancel);
}

FrameBuffer chromaKey(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const QColor screen = context.color(QStringLiteral("screenColor"), kScreenGreen);
    const KeyDirection direction = keyDirection(screen);
    if (!direction.usable())
        return input;
    const double tolerance = number(context, "tolerance", 5, 0, 100);
    const double softness = number(context, "softness", 95, 0, 100);
    const double clipBlack = number(context, "clipBlack", 0, 0, 100);
    const double clipWhite = number(context, "clipWhite", 100, 0, 100);
    const double spill = number(context, "spillSuppression", 100, 0, 100);
    const int view = std::clamp(context.integer(QStringLiteral("view"), 0), 0, 2);
    const double feather = number(context, "edgeFeather", 0, 0, 10000);
    // A non-finite or non-positive render scale falls back to 1.
    const double scale = std::isfinite(context.scale) && context.scale > 0.0 ? context.scale : 1.0;

    return outOfMemoryIsEmpty([&]() -> FrameBuffer {
        ChromaKeyer keyer;
        keyer.screenRed = float(screen.redF());
        keyer.screenGreen = float(screen.greenF());
        keyer.screenBlue = float(screen.blueF());
        keyer.keyCb = direction.cb;
        keyer.keyCr = direction.cr;
        keyer.keyMagnitude = direction.magnitude;
        // The default tolerance of 5 widens the cone to 31.5°, giving coneFactor ≈ 1.632.
        keyer.coneFactor = float(1.0 / std::tan((30.0 + 0.3 * tolerance) * std::numbers::pi / 180.0));
        keyer.tolerance = float(tolerance / 100.0);
        // With tolerance 5 and softness 95 the ramp width is min(1, 1.0) - 0.05 = 0.95, so the
        // scale is about 1.053. The matte then runs from 1 at share 0 down to 0 at share 0.95.
        keyer.softnessScale =
            float(1.0 / std::max(0.001, std::min(1.0, (tolerance + softness) / 100.0) - tolerance / 100.0));
        keyer.clipBlack = float(clipBlack / 100.0);
        keyer.clipScale = float(1.0 / std::max(0.001, clipWhite / 100.0 - clipBlack / 100.0));
        keyer.spill = float(spill / 100.0);
        // keyPixel below reads both estimates, so they must be filled before any pixel is keyed.
        if (!keyer.prepare(input, scale, context.cancel))
            return {};

        const int width = input.width();
        const float* source = input.constData();
        const float m = keyer.keyMagnitude;
        // The key share s, the residual spill e and the local key magnitude L of a pixel with straight colour.
        struct Keyed
        {
            float matte, share, spill, local;
        };
        const auto keyPixel = [&](qint64 i, const ColorDifference& d) {
            float p, q, k;
            keyer.project(d, p, q, k);
            const float* est = keyer.key.data() + i * 2;
            // Blends from the global magnitude toward the blurred local screen projection, clamped
            // to 0.4..2.5 times m, with confidence rising to full at weight 0.05. Example: m =
            // 0.356, weight 0.025, mean 0.5 gives local = 0.356 + 0.144 × 0.5 = 0.428.
            float local = m;
            if (est[0] > 0.0001f)
                local = m + (std::clamp(est[1] / est[0], 0.4f * m, 2.5f * m) - m) * clamp01(est[0] / 0.05f);
            const float* fore = keyer.foreground.data() + i * 3;
            float fCb = 0.0f, fCr = 0.0f;
            if (fore[0] > 0.0001f) {
                // Turns the weighted sums into a mean chroma. Where the weight is below 0.15 it
                // scales that mean toward zero chroma.
                const float f = clamp01(fore[0] / 0.15f) / fore[0];
                fCb = f * fore[1];
                fCr = f * fore[2];
            }
            // From the foreground towards the local key.
            const float dCb = keyer.keyCb * local - fCb;
            const float dCr = keyer.keyCr * local - fCr;
            const float dd = dCb * dCb + dCr * dCr;
            // Where the local key lies within 0.3·local of the foreground estimate, the plain cone
            // share is used, scaled by m/local. Otherwise the pixel is projected onto the segment
            // from foreground to key: 0 at the foreground and 1 at the key.
            const float share = 0.09f * local * local > dd ? clamp01(k / (local / m))
                                                           : clamp01(((d.cr - fCr) * dCr + (d.cb - fCb) * dCb) / dd);
            const float matte = clamp01(
                (clamp01((1.0f - share - keyer.tolerance) * keyer.softnessScale) - keyer.clipBlack) * keyer.clipScale);
            // Key projection left over after the share and a 30° cone margin, relative to the
            // local key, used as residual spill.
            const float residual = std::max(0.0f, (p - share * local - q * kTan30) / local);
            return Keyed{matte, share, residual, local};
        };
        const auto differenceAt = [source](qint64 i) {
            const float* px = source + i * 4;
            const float a = px[3];
            return colorDifference(straightOf(px[0], a), straightOf(px[1], a), straightOf(px[2], a));
        };

        std::vector<float> feathered;
        // Only pixels with alpha above zero are keyed here, and the whole plane is then blurred by
        // half the feather value.
        if (feather > 0.001) {
            if (!tryAssign(feathered, std::size_t(input.pixelCount())))
                return {};
            float* values = feathered.data();
            core::parallelRows(input.height(), [&](int begin, int end) {
                for (qint64 i = qint64(begin) * width; i < qint64(end) * width; ++i) {
                    if (source[i * 4 + 3] > 0.0f)
                        values[i] = keyPixel(i, differenceAt(i)).matte;
                }
            });
            if (!blurPlane(feathered, width, input.height(), feather * 0.5, true, context.cancel))
                return {};
        }

        FrameBuffer output(input.size());
        float* target = output.data();
        if (!target)
            return {};
        const float* soft = feathered.empty() ? nullptr : feathered.data();
        core::parallelRows(input.height(), [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (isCancelled(context.cancel))
                    return;
                for (qint64 i = qint64(y) * width; i < qint64(y + 1) * width; ++i) {
                    const float* px = source + i * 4;
                    float* out = target + i * 4;
                    const float a = px[3];
                    Keyed keyed{0.0f, 0.0f, 0.0f, m};
                    float r = 0.0f, g = 0.0f, b = 0.0f;
                    if (a > 0.0f) {
                        r = straightOf(px[0], a);
                        g = straightOf(px[1], a);
                        b = straightOf(px[2], a);
                        keyed = keyPixel(i, colorDifference(r, g, b));
                        if (soft)
                            keyed.matte = std::min(keyed.matte, clamp01(2.0f * soft[i] - 1.0f));
                    }
                    // View 1 shows the matte as opaque grey. View 2 shows 0 for fully keyed, 1 for
                    // fully kept and 0.5 for anything partial.
                    if (view != 0) {
                        float t = clamp01(a) * keyed.matte;
                        if (view == 2)
                            t = t <= 0.001f ? 0.0f : (t >= 0.999f ? 1.0f : 0.5f);
                        out[0] = out[1] = out[2] = t;
                        out[3] = 1.0f;
                        continue;
                    }
                    if (!(keyed.matte > 0.0f))
                        continue; // stays transparent
                    // Spill to remove is the residual plus the share, scaled by how strong the
                    // local key is relative to the global one and by the spill amount. It is
                    // subtracted in proportion to the screen colour.
                    const float u = (keyed.spill + keyed.share) * (keyed.local / m) * keyer.spill;
                    // Dividing the matte by the pixel's non-key share, capped at 1, unmixes the
                    // screen from the colour. This factor times alpha premultiplies the result;
                    // when the share is nearly 1 the colour becomes 0.
                    const float c =
                        1.0f - keyed.share > 0.0001f ? a * std::min(keyed.matte / (1.0f - keyed.share), 1.0f) : 0.0f;
                    out[0] = std::max(0.0f, r - u * keyer.screenRed) * c;
                    out[1] = std::max(0.0f, g - u * keyer.screenGreen) * c;
                    out[2] = std::max(0.0f, b - u * keyer.screenBlue) * c;
                    out[3] = clamp01(a) * keyed.matte;
                }
            }
        });
        // A cancel during the parallel pass returns an empty frame rather than a partly keyed one.
        if (isCancelled(context.cancel))
            return {};
        return output;
    });
}

} // namespace

void registerKeyingEffects()
{
    auto& registry = EffectRegistry::instance();
    // Percentages are limited to 0..100 in both value and slider range. Levels are limited to
    // 0..255, with a slider that can stop lower, as it does at 100 for fuzziness.
    const auto percent = [](const char* key, const char* label, double fallback) {
        return percentParam(key, label, fallback, 0, 100, 0, 100);
    };
    const auto level = [](const char* key, const char* label, double fallback, double sliderMax = 255) {
        return floatParam(key, label, fallback, 0, 255, 0, sliderMax, 0, "", false);
    };
    // Parameter keys must match the names chromaKey reads, and the order of the view choices gives
    // the indices 0..2 it tests.
    registry.add(
        makeDescriptor(
            "fy.chromaKey", QT_TRANSLATE_NOOP("qv::effects", "Chroma Key"), kCategory,
            {colorParam("screenColor", QT_TRANSLATE_NOOP("qv::effects", "Screen Colour"), kScreenGreen),
             percent("tolerance", QT_TRANSLATE_NOOP("qv::effects", "Tolerance"), 5),
             percent("softness", QT_TRANSLATE_NOOP("qv::effects", "Softness"), 95),
             pixelParam("edgeFeather", QT_TRANSLATE_NOOP("qv::effects", "Edge Feather"), 0, 0, 100, 0, 10, 1),
             percent("spillSuppression", QT_TRANSLATE_NOOP("qv::effects", "Spill Suppression"), 100),
             percent("clipBlack", QT_TRANSLATE_NOOP("qv::effects", "Screen Matte: Clip Black"), 0),
             percent("clipWhite", QT_TRANSLATE_NOOP("qv::effects", "Screen Matte: Clip White"), 100),
             choiceParam("view", QT_TRANSLATE_NOOP("qv::effects", "View"),
                         {QT_TRANSLATE_NOOP("qv::effects", "Final Result"), QT_TRANSLATE_NOOP("qv::effects", "Matte"),
                          QT_TRANSLATE_NOOP("qv::effects", "Status")},
                         0)},
            false),
        chromaKey, {});
    // Key type choices are listed in the order lumaKey's switch expects, 0 through 3.
    registry.add(makeDescriptor(
                     "fy.lumaKey", QT_TRANSLATE_NOOP("qv::effects", "Luma Key"), kCategory,
                     {choiceParam("keyType", QT_TRANSLATE_NOOP("qv::effects", "Key Type"),
                                  {QT_TRANSLATE_NOOP("qv::effects", "Key Out Brighter"),
                                   QT_TRANSLATE_NOOP("qv::effects", "Key Out Darker"),
                                   QT_TRANSLATE_NOOP("qv::effects", "Key Out Similar"),
                                   QT_TRANSLATE_NOOP("qv::effects", "Key Out Dissimilar")},
                                  0),
                      level("threshold", QT_TRANSLATE_NOOP("qv::effects", "Threshold"), 128),
                      level("tolerance", QT_TRANSLATE_NOOP("qv::effects", "Tolerance"), 0),
                      pixelParam("edgeThin", QT_TRANSLATE_NOOP("qv::effects", "Edge Thin"), 0, -100, 100, -5, 5, 1),
                      pixelParam("edgeFeather", QT_TRANSLATE_NOOP("qv::effects", "Edge Feather"), 0, 0, 100, 0, 10, 1)},
                     false),
                 lumaKey, {});
    // Colour space choices map to indices 0 Lab, 1 YUV, 2 RGB. The six bound keys match the table
    // colorRange reads.
    registry.add(
        makeDescriptor("fy.colorRange", QT_TRANSLATE_NOOP("qv::effects", "Color Range"), kCategory,
                       {level("fuzziness", QT_TRANSLATE_NOOP("qv::effects", "Fuzziness"), 0, 100),
                        choiceParam("colorSpace", QT_TRANSLATE_NOOP("qv::effects", "Color Space"),
                                    {QT_TRANSLATE_NOOP("qv::effects", "Lab"), QT_TRANSLATE_NOOP("qv::effects", "YUV"),
                                     QT_TRANSLATE_NOOP("qv::effects", "RGB")},
                                    0),
                        level("minLYR", QT_TRANSLATE_NOOP("qv::effects", "Min (L, Y, R)"), 0),
                        level("maxLYR", QT_TRANSLATE_NOOP("qv::effects", "Max (L, Y, R)"), 0),
                        level("minAUG", QT_TRANSLATE_NOOP("qv::effects", "Min (a, U, G)"), 0),
                        level("maxAUG", QT_TRANSLATE_NOOP("qv::effects", "Max (a, U, G)"), 0),
                        level("minBVB", QT_TRANSLATE_NOOP("qv::effects", "Min (b, V, B)"), 0),
                        level("maxBVB", QT_TRANSLATE_NOOP("qv::effects", "Max (b, V, B)"), 0)},
                       false),
        colorRange, {});
    // Spill Suppressor defaults to the same studio green as the chroma key's screen.
    registry.add(makeDescriptor("fy.spillSuppressor", QT_TRANSLATE_NOOP("qv::effects", "Spill Suppressor"), kCategory,
                                {colorParam("colorToSuppress", QT_TRANSLATE_NOOP("qv::effects", "Color To Suppress"),
                                            kScreenGreen),
                                 percent("suppression", QT_TRANSLATE_NOOP("qv::effects", "Suppression"), 100)},
                                false),
                 spillSuppressor, {});
}

} // namespace qv::effects::detail
