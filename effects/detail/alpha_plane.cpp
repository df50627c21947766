/*
 * Works on mattes as separate float planes. alphaPlane copies each pixel's fourth float, clamped,
 * into a plane, and blurPlane filters such a plane in place. replaceAlpha builds a new frame from
 * an input's unpremultiplied colour and a plane's alpha. Pixel loops run in row chunks through
 * parallelRows, and replaceAlpha's loop tests the cancel flag on every row.
 */
#include "effects/detail/alpha_plane.h"

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"
#include "effects/detail/line_filter.h"
#include "effects/detail/scratch.h"

#include <algorithm>
#include <new>

namespace qv::effects::detail {

namespace {

// Below this old alpha the old colour is unreliable and the blurred colour fills in.
constexpr float kFillBelow = 0.0625f;

} // namespace

std::vector<float> alphaPlane(const core::FrameBuffer& buffer)
{
    std::vector<float> plane;
    if (buffer.isNull() || !tryAssign(plane, std::size_t(buffer.pixelCount())))
        return plane;
    const float* p = buffer.constData();
    float* out = plane.data();
    const qint64 width = buffer.width();
    core::parallelRows(buffer.height(), [&](int begin, int end) {
        // Pixel indices run over whole rows: with width 1920, rows 10 to 12 cover indices 19200 to
        // 23039, and the alpha sits at float 4i+3.
        for (qint64 i = begin * width, last = end * width; i < last; ++i)
            out[i] = std::clamp(p[4 * i + 3], 0.0f, 1.0f);
    });
    return plane;
}

bool blurPlane(std::vector<float>& plane, int width, int height, double sigma, bool repeatEdge,
               const std::atomic<bool>* cancel)
{
    const LineFilter filter = gaussianLineFilter(sigma);
    if (filter.isIdentity())
        return true;
    // A plane too small for the given size is left alone and still counts as success.
    if (width <= 0 || height <= 0 || plane.size() < std::size_t(width) * std::size_t(height))
        return true;
    // The plane is treated as an interleaved image with one channel.
    return filterInterleaved(plane.data(), width, height, 1, filter, filter, repeatEdge, cancel);
}

core::FrameBuffer replaceAlpha(const core::FrameBuffer& input, const std::vector<float>& alpha, double sigma,
                               const std::atomic<bool>* cancel)
{
    if (input.isNull() || qint64(alpha.size()) < input.pixelCount())
        return input;
    const qint64 count = input.pixelCount();
    const float* source = input.constData();
    bool fill = false;
    // The scan stops at the first pixel that gets new alpha over old alpha below 1/16; only then
    // is the blur worth making.
    for (qint64 i = 0; i < count && !fill; ++i)
        fill = alpha[std::size_t(i)] > 0.0f && source[i * 4 + 3] < kFillBelow;

    core::FrameBuffer blurred;
    if (fill) {
        // Sigma is at least 1, so even a caller passing 0 gets spread colour to fill with.
        const LineFilter filter = gaussianLineFilter(std::max(sigma, 1.0));
        blurred = filterFrame(input, filter, filter, false, cancel);
        if (blurred.isNull())
            return {};
    }

    const int width = input.width();
    core::FrameBuffer output(input.size());
    float* target = output.data();
    if (!target)
        return {};
    const float* soft = fill ? blurred.constData() : nullptr;
    core::parallelRows(input.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (isCancelled(cancel))
                return;
            const qint64 first = qint64(y) * width;
            for (qint64 i = first; i < first + width; ++i) {
                const float wanted = alpha[std::size_t(i)];
                const float a = std::min(wanted, 1.0f);
                float* out = target + i * 4;
                if (wanted < 0.0f || !(a > 0.0f))
                    continue; // stays transparent
                const float* old = source + i * 4;
                const float oldAlpha = old[3];
                float colour[3] = {0.0f, 0.0f, 0.0f};
                if (oldAlpha > 0.0f) {
                    // Unpremultiplies; the clamp bounds the huge values a tiny old alpha can give.
                    for (int c = 0; c < 3; ++c)
                        colour[c] = std::clamp(old[c] / oldAlpha, -100000.0f, 100000.0f);
                }
                // w goes from 0 to 1 as old alpha goes from 0 to 1/16: old alpha 0.03 gives w
                // 0.48, so the colour is 48% own and 52% from the blur.
                const float w = std::clamp(oldAlpha * 16.0f, 0.0f, 1.0f);
                if (w < 1.0f && soft) {
                    const float* b = soft + i * 4;
                    const float m = b[3];
                    // Where the blur itself is nearly transparent it has no colour to give, and
                    // the own colour stays.
                    if (m > 1e-6f) {
                        for (int c = 0; c < 3; ++c) {
                            const float fromBlur = b[c] / m;
                            colour[c] = fromBlur + (colour[c] - fromBlur) * w;
                        }
                    }
                }
                out[0] = colour[0] * a;
                out[1] = colour[1] * a;
                out[2] = colour[2] * a;
                out[3] = a;
            }
        }
    });
    // A cancelled chunk left rows unwritten, so the whole result is dropped.
    if (isCancelled(cancel))
        return {};
    return output;
}

} // namespace qv::effects::detail
