/*
 * Holds the renders and bounds functions of six Blur & Sharpen effects and registers them. A
 * render takes a frame of four floats per pixel, alpha last, reads its parameters from the context
 * and clamps each, then writes a new frame of the input's size. The hand-written passes run in row
 * chunks through parallelRows and test the cancel flag on every row. They give an empty frame when
 * cancelled or when a buffer cannot be had, and some return the input itself when the settings
 * change nothing. A bounds function derives a pixel count from the same parameters as its render.
 */
#include "effects/detail/blur_sharpen_effects.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/blur_kernels.h"
#include "effects/detail/builders.h"
#include "effects/detail/cancel_flag.h"
#include "effects/detail/layer_sampler.h"
#include "effects/detail/line_filter.h"
#include "effects/detail/scratch.h"

#include <QPointF>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::effects::detail {

namespace {

using core::EffectContext;
using core::FrameBuffer;

// QT_TRANSLATE_NOOP only marks the text for the translation tools under the qv::effects context;
// the English text itself is what is stored.
constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Blur & Sharpen");

bool repeatEdge(const EffectContext& context)
{
    return context.boolean(QStringLiteral("repeatEdgePixels"), false);
}

// Gaussian and Fast Box Blur share the render and the reach; only their filters differ.
FrameBuffer separableBlur(const FrameBuffer& input, const EffectContext& context, const SeparableFilters& filters)
{
    if (input.isNull())
        return input;
    // The context's cancel flag goes to filterFrame, whose result, empty or not, is returned as
    // is.
    return filterFrame(input, filters.horizontal, filters.vertical, repeatEdge(context), context.cancel);
}

int separableReach(const EffectContext& context, const SeparableFilters& filters)
{
    // With edges repeated the reach is 0; otherwise it is the larger of the two filters' margins.
    return repeatEdge(context) ? 0 : filters.margin();
}

FrameBuffer gaussianBlurRender(const FrameBuffer& input, const EffectContext& context)
{
    // Render and bounds each rebuild the filters from the same parameters, so they agree on size.
    return separableBlur(input, context, gaussianFilters(context));
}

int gaussianBlurBounds(const EffectContext& context)
{
    return separableReach(context, gaussianFilters(context));
}

FrameBuffer fastBoxBlurRender(const FrameBuffer& input, const EffectContext& context)
{
    return separableBlur(input, context, boxFilters(context));
}

int fastBoxBlurBounds(const EffectContext& context)
{
    return separableReach(context, boxFilters(context));
}

// One bilinear tap of the smear: its whole-pixel offset and the weights of its four pixels. Every pixel of a pass
// shares the same taps, so they are worked out once.
struct SmearTap
{
    // Whole-pixel part of the tap's offset; the bilinear pair spans dx and dx + 1.
    int dx = 0;
    int dy = 0;
    // Weights for the upper-left, upper-right, lower-left and lower-right pixels, summing to 1.
    float w[4] = {};
};

// Each result pixel is the mean of the input sampled at the offsets along the direction; outside is transparent.
bool smearPass(const float* source, float* destination, int width, int height, float dirX, float dirY,
               const std::vector<float>& offsets, const std::atomic<bool>* cancel)
{
    std::vector<SmearTap> taps(offsets.size());
    int minDx = 0;
    int maxDx = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const float ox = offsets[i] * dirX;
        const float oy = offsets[i] * dirY;
        const float fx0 = std::floor(ox);
        const float fy0 = std::floor(oy);
        const float fx = ox - fx0;
        const float fy = oy - fy0;
        SmearTap& tap = taps[i];
        tap.dx = int(fx0);
        tap.dy = int(fy0);
        tap.w[0] = (1 - fx) * (1 - fy);
        tap.w[1] = fx * (1 - fy);
        tap.w[2] = (1 - fx) * fy;
        tap.w[3] = fx * fy;
        minDx = std::min(minDx, tap.dx);
        // maxDx counts the right-hand pixel too, hence dx + 1; both extremes start at 0.
        maxDx = std::max(maxDx, tap.dx + 1);
    }
    const float scale = 1.0f / float(offsets.size());
    // Columns whose taps all lie inside the rows need no column test.
    const int innerBegin = std::clamp(-minDx, 0, width);
    const int innerEnd = std::clamp(width - maxDx, innerBegin, width);
    const std::ptrdiff_t rowFloats = std::ptrdiff_t(width) * 4;

    core::parallelRows(height, [&](int begin, int end) {
        // Each chunk holds its own row table, two pointers per tap for the upper and lower source
        // rows, so threads share no scratch.
        std::vector<const float*> rows(2 * taps.size());
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            for (std::size_t t = 0; t < taps.size(); ++t) {
                const int y0 = y + taps[t].dy;
                // A row outside the picture becomes null and is skipped, which adds transparent.
                rows[2 * t] = y0 >= 0 && y0 < height ? source + y0 * rowFloats : nullptr;
                rows[2 * t + 1] = y0 + 1 >= 0 && y0 + 1 < height ? source + (y0 + 1) * rowFloats : nullptr;
            }
            float* out = destination + y * rowFloats;
            for (int x = 0; x < width; ++x) {
                float sum[4] = {0, 0, 0, 0};
                const bool inner = x >= innerBegin && x < innerEnd;
                for (std::size_t t = 0; t < taps.size(); ++t) {
                    const SmearTap& tap = taps[t];
                    const int x0 = x + tap.dx;
                    // Inside the inner range both columns are known to lie in the image; elsewhere
                    // each is tested.
                    const bool left = inner || (x0 >= 0 && x0 < width);
                    const bool right = inner || (x0 + 1 >= 0 && x0 + 1 < width);
                    // r 0 is the upper row with weights w[0] and w[1], r 1 the lower row with w[2]
                    // and w[3].
                    for (int r = 0; r < 2; ++r) {
                        const float* row = rows[2 * t + r];
                        if (!row)
                            continue;
                        const float wl = tap.w[2 * r];
                        const float wr = tap.w[2 * r + 1];
                        if (left) {
                            const float* p = row + std::ptrdiff_t(x0) * 4;
                            for (int c = 0; c < 4; ++c)
                                sum[c] += wl * p[c];
                        }
                        if (right) {
                            const float* p = row + std::ptrdiff_t(x0 + 1) * 4;
                            for (int c = 0; c < 4; ++c)
                                sum[c] += wr * p[c];
                        }
                    }
                }
                // The sum is divided by the number of taps, not by the weight that landed inside,
                // so pixels near the edge fade toward transparent.
                for (int c = 0; c < 4; ++c)
                    out[4 * x + c] = sum[c] * scale;
            }
        }
    });
    // Chunks return early on cancellation, so the flag is read again to report it.
    return !isCancelled(cancel);
}

// A smear of S = 2 x length pixels centred on each pixel. Long smears are a short box followed by a comb of taps
// one box apart, about 2 sqrt(S) samples per pixel instead of S.
FrameBuffer directionalBlurRender(const FrameBuffer& input, const EffectContext& context)
{
    // Length is clamped to 0..10000 pixels, and the smear spans twice that.
    const double length = std::clamp(paramDouble(context, "blurLength", 0.0), 0.0, 10000.0);
    const double span = 2.0 * length;
    if (input.isNull() || span < 0.001)
        return input;
    // Degrees to radians; direction 0 gives (0, -1), up the picture since y grows downward, and 90
    // gives (1, 0).
    const double theta = paramDouble(context, "direction", 0.0) * std::numbers::pi / 180.0;
    const float dirX = float(std::sin(theta));
    const float dirY = float(-std::cos(theta));
    const int width = input.width();
    const int height = input.height();

    FrameBuffer output(input.size());
    float* target = output.data();
    if (!target)
        return {};
    // Short smears sample about once per pixel: length 5 gives span 10 and 11 offsets about 0.91
    // apart.
    if (span <= 24.0) {
        const auto offsets = smearOffsets(span, std::max(2, int(std::ceil(span)) + 1));
        if (!smearPass(input.constData(), target, width, height, dirX, dirY, offsets, context.cancel))
            return {};
        return output;
    }
    // Length 50 gives span 100, count 10 and step 10: an 11-tap box over 10 pixels, then 10 comb
    // taps from -45 to 45, 21 samples in place of 101.
    const int count = std::max(2, int(std::lround(std::sqrt(span))));
    const double step = span / count;
    FrameBuffer box(input.size());
    float* boxed = box.data();
    if (!boxed)
        return {};
    if (!smearPass(input.constData(), boxed, width, height, dirX, dirY, smearOffsets(step, int(std::ceil(step)) + 1),
                   context.cancel))
        return {};
    std::vector<float> comb(static_cast<std::size_t>(count));
    // Comb taps are centred on 0 and one step apart.
    for (int j = 0; j < count; ++j)
        comb[std::size_t(j)] = float((j - (count - 1) / 2.0) * step);
    if (!smearPass(boxed, target, width, height, dirX, dirY, comb, context.cancel))
        return {};
    return output;
}

int directionalBlurBounds(const EffectContext& context)
{
    const double length = std::clamp(paramDouble(context, "blurLength", 0.0), 0.0, 10000.0);
    // Half the span plus one pixel for the bilinear neighbour; the 0.0005 cut matches the render's
    // span cut of 0.001.
    return length < 0.0005 ? 0 : int(std::ceil(length)) + 1;
}

// Spin along circles around the centre or zoom along lines through it; the samples follow the length of the path
// in pixels, up to 32 (or 128 at "High").
FrameBuffer radialBlur(const FrameBuffer& input, const EffectContext& context)
{
    // Amount defaults to 10 and is clamped to 0..1000; a near-zero amount returns the input.
    const double amount = std::clamp(paramDouble(context, "amount", 10.0), 0.0, 1000.0);
    if (input.isNull() || amount < 1e-6)
        return input;
    // Choice 1 of type is Zoom; choice 1 of antialiasing raises the sample cap from 32 to 128.
    const bool zoom = std::clamp(context.integer(QStringLiteral("type"), 0), 0, 1) == 1;
    const int maxSamples = std::clamp(context.integer(QStringLiteral("antialiasing"), 0), 0, 1) == 1 ? 128 : 32;
    const int width = input.width();
    const int height = input.height();

    QPointF centre;
    const QVariant stored = context.params.value(QStringLiteral("center"));
    // A stored centre is used as given; without one, the middle of the frame size (or of the
    // input's size) is taken, moved by context.origin.
    if (stored.isValid() && stored.canConvert<QPointF>()) {
        centre = context.point(QStringLiteral("center"));
    } else {
        const QSize frame = context.size.isValid() && !context.size.isEmpty() ? context.size : input.size();
        centre = QPointF(frame.width() / 2.0 - context.origin.x(), frame.height() / 2.0 - context.origin.y());
    }
    // A non-finite centre falls back to the middle of the input.
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
        centre = QPointF(width / 2.0, height / 2.0);
    // x and y index pixels whose centres lie half a pixel in, so the centre shifts by 0.5 to
    // measure dx and dy from pixel centres.
    const double cx = centre.x() - 0.5;
    const double cy = centre.y() - 0.5;
    // For zoom, k is the fraction of the distance the path spans, so amount 10 scales from 0.95 to
    // 1.05; for spin, k is the arc angle, with amount taken as degrees and turned into radians.
    const double k = zoom ? amount / 100.0 : amount * std::numbers::pi / 180.0;

    // Per sample count n: the spin's first angle and step, so no pixel computes a sine or cosine.
    struct Rotation
    {
        double cos0, sin0, cosStep, sinStep;
    };
    std::vector<Rotation> rotations;
    // Indexed by the sample count n directly; slot 0 is left unused.
    if (isCancelled(context.cancel) || !tryAssign(rotations, std::size_t(maxSamples) + 1))
        return {};
    for (int n = 1; n <= maxSamples; ++n) {
        // n samples spaced k/n apart and centred on 0: k of 10 degrees and n 5 give a first angle
        // of -4 degrees and steps of 2, so -4, -2, 0, 2, 4.
        const double t0 = k / (2.0 * n) - k / 2.0;
        rotations[std::size_t(n)] = {std::cos(t0), std::sin(t0), std::cos(k / n), std::sin(k / n)};
    }

    FrameBuffer output(input.size());
    float* target = output.data();
    if (!target)
        return {};
    const float* source = input.constData();
    core::parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(context.cancel))
                return;
            float* out = target + std::ptrdiff_t(y) * width * 4;
            for (int x = 0; x < width; ++x, out += 4) {
                const double dx = x - cx;
                const double dy = y - cy;
                const double d = std::sqrt(dx * dx + dy * dy);
                // d × k is the path length in pixels, so there is about one sample per pixel, plus
                // one, up to the cap; a spin of amount 10 at distance 100 gives an arc of 17.45
                // and n 19.
                const int n = int(std::min(double(maxSamples), std::ceil(d * k) + 1.0));
                float sum[4] = {0, 0, 0, 0};
                // With k above 0, n is 1 only where d is 0, the pixel at the centre itself, which
                // is copied.
                if (n <= 1) {
                    const float* p = source + (std::ptrdiff_t(y) * width + x) * 4;
                    std::copy(p, p + 4, out);
                    continue;
                }
                if (zoom) {
                    for (int i = 0; i < n; ++i) {
                        // Scales run from 1 - k/2 to 1 + k/2 about the centre; the clamp at 0
                        // keeps a large zoom from reaching past the centre.
                        const double s = std::max(0.0, ((i + 0.5) / n - 0.5) * k + 1.0);
                        accumulateBilinear(source, width, height, float(cx + dx * s), float(cy + dy * s), sum);
                    }
                } else {
                    const Rotation& r = rotations[std::size_t(n)];
                    // Rotates the offset to the first angle once, then turns it by one step per
                    // sample with the stored step's cosine and sine.
                    double ox = dx * r.cos0 - dy * r.sin0;
                    double oy = dx * r.sin0 + dy * r.cos0;
                    for (int i = 0; i < n; ++i) {
                        accumulateBilinear(source, width, height, float(cx + ox), float(cy + oy), sum);
                        const double nx = ox * r.cosStep - oy * r.sinStep;
                        oy = ox * r.sinStep + oy * r.cosStep;
                        ox = nx;
                    }
                }
                // Mean of the n samples, alpha included.
                const float scale = 1.0f / float(n);
                for (int c = 0; c < 4; ++c)
                    out[c] = sum[c] * scale;
            }
        }
    });
    if (isCancelled(context.cancel))
        return {};
    return output;
}

// The input pushed away from its Gaussian blur by `amount`; alpha never rises above the input's (at most 1).
FrameBuffer unsharp(const FrameBuffer& input, double sigma, float amount, float threshold,
                    const std::atomic<bool>* cancel)
{
    const LineFilter filter = gaussianLineFilter(sigma);
    // Nothing to sharpen: the input itself comes back.
    if (input.isNull() || filter.isIdentity() || amount == 0.0f)
        return input;
    // The blur repeats edge pixels, so border pixels are not pushed away from a blur that faded
    // into the outside.
    FrameBuffer blurred = filterFrame(input, filter, filter, true, cancel);
    if (blurred.isNull())
        return {};
    // The result is written in place over the blur; each pixel reads its blurred value before
    // overwriting it.
    float* result = blurred.data();
    if (!result)
        return {};
    const float* original = input.constData();
    const int width = input.width();
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            const std::ptrdiff_t first = std::ptrdiff_t(y) * width * 4;
            const float* o = original + first;
            float* b = result + first;
            for (int x = 0; x < width; ++x, o += 4, b += 4) {
                // The threshold is compared with the largest channel difference, alpha included.
                const float difference = std::max(
                    {std::abs(o[0] - b[0]), std::abs(o[1] - b[1]), std::abs(o[2] - b[2]), std::abs(o[3] - b[3])});
                // Pixels with zero or NaN alpha, and changes under the threshold, keep the
                // original.
                if (!(o[3] > 0.0f) || difference < threshold) {
                    std::copy(o, o + 4, b);
                    continue;
                }
                // Alpha is pushed like the colours; a result at or below 0 makes the pixel
                // transparent.
                const float a = o[3] + amount * (o[3] - b[3]);
                if (a <= 0.0f) {
                    std::fill(b, b + 4, 0.0f);
                    continue;
                }
                // Alpha above min(original alpha, 1) scales all four channels down by the same f:
                // original 0.8, blur 0.6 and amount 1 give a 1.0 and f 0.8, so alpha stays 0.8.
                const float cap = std::min(o[3], 1.0f);
                const float f = a > cap ? cap / a : 1.0f;
                for (int c = 0; c < 3; ++c)
                    b[c] = std::max(0.0f, f * (o[c] + amount * (o[c] - b[c])));
                b[3] = f * a;
            }
        }
    });
    if (isCancelled(cancel))
        return {};
    return blurred;
}

FrameBuffer sharpenRender(const FrameBuffer& input, const EffectContext& context)
{
    // Amount 50 gives a factor of 1, the difference from the blur added once; the sigma is 0.8
    // pixels at scale 1.
    const double amount = std::clamp(paramDouble(context, "sharpenAmount", 0.0), 0.0, 4000.0);
    // The blur follows the preview resolution, since the amount is not a length.
    const double scale = std::isfinite(context.scale) && context.scale > 0.0 ? context.scale : 1.0;
    return unsharp(input, 0.8 * scale, float(amount / 50.0), 0.0f, context.cancel);
}

FrameBuffer unsharpMaskRender(const FrameBuffer& input, const EffectContext& context)
{
    const double amount = std::clamp(paramDouble(context, "amount", 50.0), 0.0, 500.0);
    const double radius = std::clamp(paramDouble(context, "radius", 1.0), 0.0, 10000.0);
    const double threshold = std::clamp(paramDouble(context, "threshold", 0.0), 0.0, 255.0);
    // Amount is in percent, 100 giving factor 1; threshold in 0..255 is mapped to 0..1, the units
    // of the channel differences.
    return unsharp(input, radius, float(amount / 100.0), float(threshold / 255.0), context.cancel);
}

// The order follows the values applyDimensions reads: 0 for both, 1 for horizontal, 2 for
// vertical.
const char* const kDimensions[] = {QT_TRANSLATE_NOOP("qv::effects", "Horizontal and Vertical"),
                                   QT_TRANSLATE_NOOP("qv::effects", "Horizontal"),
                                   QT_TRANSLATE_NOOP("qv::effects", "Vertical")};

core::ParamDescriptor dimensionsParam()
{
    return choiceParam("dimensions", QT_TRANSLATE_NOOP("qv::effects", "Blur Dimensions"),
                       {kDimensions[0], kDimensions[1], kDimensions[2]}, 0);
}

core::ParamDescriptor repeatEdgeParam()
{
    return boolParam("repeatEdgePixels", QT_TRANSLATE_NOOP("qv::effects", "Repeat Edge Pixels"), false);
}

} // namespace

void registerBlurSharpenEffects()
{
    // Each add pairs a descriptor with its render and bounds functions; Radial Blur, Sharpen and
    // Unsharp Mask pass an empty bounds function.
    auto& registry = EffectRegistry::instance();
    registry.add(
        makeDescriptor("fy.gaussianBlur", QT_TRANSLATE_NOOP("qv::effects", "Gaussian Blur"), kCategory,
                       {pixelParam("blurriness", QT_TRANSLATE_NOOP("qv::effects", "Blurriness"), 0, 0, 1000, 0, 50, 1),
                        dimensionsParam(), repeatEdgeParam()},
                       true),
        gaussianBlurRender, gaussianBlurBounds);
    registry.add(
        makeDescriptor("fy.fastBoxBlur", QT_TRANSLATE_NOOP("qv::effects", "Fast Box Blur"), kCategory,
                       {pixelParam("radius", QT_TRANSLATE_NOOP("qv::effects", "Blur Radius"), 0, 0, 1000, 0, 100, 1),
                        intParam("iterations", QT_TRANSLATE_NOOP("qv::effects", "Iterations"), 3, 1, 10, 1, 5),
                        dimensionsParam(), repeatEdgeParam()},
                       true),
        fastBoxBlurRender, fastBoxBlurBounds);
    registry.add(makeDescriptor(
                     "fy.directionalBlur", QT_TRANSLATE_NOOP("qv::effects", "Directional Blur"), kCategory,
                     {angleParam("direction", QT_TRANSLATE_NOOP("qv::effects", "Direction"), 0),
                      pixelParam("blurLength", QT_TRANSLATE_NOOP("qv::effects", "Blur Length"), 0, 0, 1000, 0, 20, 1)},
                     true),
                 directionalBlurRender, directionalBlurBounds);
    registry.add(
        makeDescriptor(
            "fy.radialBlur", QT_TRANSLATE_NOOP("qv::effects", "Radial Blur"), kCategory,
            {floatParam("amount", QT_TRANSLATE_NOOP("qv::effects", "Amount"), 10, 0, 200, 0, 100, 1, "", false),
             pointParam("center", QT_TRANSLATE_NOOP("qv::effects", "Center"), QPointF(960, 540)),
             choiceParam("type", QT_TRANSLATE_NOOP("qv::effects", "Type"),
                         {QT_TRANSLATE_NOOP("qv::effects", "Spin"), QT_TRANSLATE_NOOP("qv::effects", "Zoom")}, 0),
             choiceParam("antialiasing", QT_TRANSLATE_NOOP("qv::effects", "Antialiasing (Best Quality)"),
                         {QT_TRANSLATE_NOOP("qv::effects", "Low"), QT_TRANSLATE_NOOP("qv::effects", "High")}, 0)},
            false),
        radialBlur, {});
    registry.add(makeDescriptor("fy.sharpen", QT_TRANSLATE_NOOP("qv::effects", "Sharpen"), kCategory,
                                {floatParam("sharpenAmount", QT_TRANSLATE_NOOP("qv::effects", "Sharpen Amount"), 0, 0,
                                            4000, 0, 100, 0, "", false)},
                                false),
                 sharpenRender, {});
    registry.add(
        makeDescriptor(
            "fy.unsharpMask", QT_TRANSLATE_NOOP("qv::effects", "Unsharp Mask"), kCategory,
            {percentParam("amount", QT_TRANSLATE_NOOP("qv::effects", "Amount"), 50, 0, 500, 0, 100),
             pixelParam("radius", QT_TRANSLATE_NOOP("qv::effects", "Radius"), 1, 0.1, 500, 0.1, 20, 1),
             floatParam("threshold", QT_TRANSLATE_NOOP("qv::effects", "Threshold"), 0, 0, 255, 0, 255, 0, "", false)},
            false),
        unsharpMaskRender, {});
}

} // namespace qv::effects::detail
