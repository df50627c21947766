/*
 * Implements Mosaic, Find Edges and Emboss, the Stylize filters that read pixels around each
 * output pixel, over float RGBA buffers. Each entry point returns its input for a null buffer and
 * returns a null buffer when cancelled or when the output buffer has no data. Rows or tasks are
 * spread over threads with core::parallelRows, and each thread polls the cancel flag as it goes.
 * Mosaic first builds a MosaicPlan of column and row runs, then averages or samples each block.
 * Find Edges runs a Sobel kernel over a 3×3 neighbourhood and Emboss differences two bilinear
 * taps; both then blend with the original.
 */
#include "effects/fx/stylize_filters.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/cancel_flag.h"
#include "effects/fx/blend_modes.h"
#include "effects/fx/framework.h"
#include "effects/fx/stylize_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using stylize::clampedNumber;
using stylize::number;

namespace {

// Tasks per band, each summing a share of its block columns: a few bands alone would leave threads idle.
constexpr int kColumnGroups = 16;

// A bilinear tap at a fixed offset from each pixel along one axis: the two source indices, held to the edge, and
// the weight of the second. The weight is the same for every pixel, so it is worked out once.
struct Tap
{
    int whole = 0;
    float fraction = 0.0f;
    // Highest valid index. first and second clamp to 0..last, so taps that fall past the border
    // reuse the edge pixels.
    int last = 0;

    // Example: offset -0.25 gives whole -1 and fraction 0.75, so pixel i reads 0.25 of pixel i-1
    // and 0.75 of pixel i. The clamp keeps a huge offset from overflowing the int conversion.
    Tap(double offset, int size) : last(size - 1)
    {
        const double f = std::floor(offset);
        whole = int(std::clamp(f, -1e9, 1e9));
        fraction = float(offset - f);
    }
    int first(int i) const { return std::clamp(i + whole, 0, last); }
    int second(int i) const { return std::clamp(i + whole + 1, 0, last); }
};

// The input at (x + 0.5 + ox, y + 0.5 + oy), edges held.
inline void sample(const float* pixels, int width, const Tap& tx, const Tap& ty, int x, int y, float out[4])
{
    // Row indices are widened to qint64 before multiplying by width, so large buffers do not
    // overflow int.
    const qint64 r0 = qint64(ty.first(y)) * width, r1 = qint64(ty.second(y)) * width;
    const int c0 = tx.first(x), c1 = tx.second(x);
    const float* p00 = pixels + 4 * (r0 + c0);
    const float* p10 = pixels + 4 * (r0 + c1);
    const float* p01 = pixels + 4 * (r1 + c0);
    const float* p11 = pixels + 4 * (r1 + c1);
    // Interpolates along x on both rows, then along y between them, for every channel including
    // alpha.
    for (int c = 0; c < 4; ++c) {
        const float top = p00[c] + (p10[c] - p00[c]) * tx.fraction;
        const float bottom = p01[c] + (p11[c] - p01[c]) * tx.fraction;
        out[c] = top + (bottom - top) * ty.fraction;
    }
}

// Runs of buffer columns and of buffer rows that fall into one block column or block row.
struct MosaicPlan
{
    std::vector<int> columnStart; // first buffer column of each run, and the width after the last
    std::vector<double> column;   // block column of each run
    std::vector<int> bandStart;   // first buffer row of each band, and the height after the last
    std::vector<double> band;     // block row of each band
    // The geometry the plan was built from. Its offsets turn block indices back into buffer
    // positions for sharp sampling.
    Geom geom;
    // Block width and height in buffer pixels, at least 1e-6 so the divisions in addRuns stay
    // finite.
    double bw = 1.0;
    double bh = 1.0;
};

// Assigns each buffer index to the block that contains its pixel centre, and starts a new run
// whenever the block changes. i only grows and size is positive, so block numbers never fall and
// each block gets at most one run. Example: size 2.5 and offset 0 give blocks 0,0,1,1,1,2 for i =
// 0..5, so starts begins 0, 2, 5. The final push of count closes the last run. With count 0,
// starts holds only 0 and there are no runs.
void addRuns(int count, double offset, double size, std::vector<int>& starts, std::vector<double>& blocks)
{
    for (int i = 0; i < count; ++i) {
        const double block = std::floor((i + 0.5 - offset) / size);
        if (blocks.empty() || block != blocks.back()) {
            starts.push_back(i);
            blocks.push_back(block);
        }
    }
    starts.push_back(count);
}

// Blocks tile the plane from the layer picture's corner, so they stay put when the buffer grows.
MosaicPlan mosaicPlan(const Geom& geom, int nh, int nv)
{
    MosaicPlan plan;
    plan.geom = geom;
    // Example: a frameWidth of 1920 with 10 horizontal blocks gives blocks 192 wide.
    plan.bw = std::max(geom.frameWidth / nh, 1e-6);
    plan.bh = std::max(geom.frameHeight / nv, 1e-6);
    addRuns(geom.width, geom.offsetX, plan.bw, plan.columnStart, plan.column);
    addRuns(geom.height, geom.offsetY, plan.bh, plan.bandStart, plan.band);
    return plan;
}

FrameBuffer mosaic(const FrameBuffer& input, const EffectContext& context, const MosaicPlan& plan, bool sharp)
{
    FrameBuffer output(input.width(), input.height());
    float* out = output.data();
    if (!out)
        return {};
    const float* in = input.constData();
    const int width = input.width();
    // The closing entry at the end of each start vector makes the run count one less than the
    // vector's size.
    const int columns = int(plan.columnStart.size()) - 1;
    const int bands = int(plan.bandStart.size()) - 1;
    // With no columns, groups is 0, so bands * groups is 0 and the division by groups below has no
    // task to run in.
    const int groups = std::min(columns, kColumnGroups);
    std::atomic<bool> cancelled{false};
    // Each task owns whole blocks of one band, so no two threads add to the same sums.
    core::parallelRows(bands * groups, [&](int begin, int end) {
        // Scratch sums shared by the tasks of one chunk. The assign below clears them for each
        // task.
        std::vector<double> sums;
        for (int task = begin; task < end; ++task) {
            if (context.cancel && context.cancel->load(std::memory_order_relaxed)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            // Tasks are band-major. Example: with 16 groups, task 17 is band 1, group 1.
            const int band = task / groups, group = task % groups;
            // Splits the columns evenly, using 64-bit products. Example: 40 columns in 16 groups
            // gives group 0 columns 0..2 and group 1 columns 2..5.
            const int j0 = int(qint64(columns) * group / groups), j1 = int(qint64(columns) * (group + 1) / groups);
            const int y0 = plan.bandStart[band], y1 = plan.bandStart[band + 1];
            // Five doubles per column: the RGBA sums and the pixel count.
            sums.assign(size_t(j1 - j0) * 5, 0.0);
            if (sharp) {
                // Sharp mode takes one bilinear sample at the block centre, converted back to
                // buffer coordinates, and counts it once.
                const double cy = (plan.band[band] + 0.5) * plan.bh + plan.geom.offsetY;
                for (int j = j0; j < j1; ++j) {
                    const double cx = (plan.column[j] + 0.5) * plan.bw + plan.geom.offsetX;
                    const std::array<float, 4> p = input.sampleBilinearClamped(cx, cy);
                    double* s = sums.data() + 5 * (j - j0);
                    for (int c = 0; c < 4; ++c)
                        s[c] = p[c];
                    s[4] = 1;
                }
            } else {
                // Otherwise every pixel of the band adds into its block. Edge blocks cut by the
                // buffer average only the pixels they contain.
                for (int y = y0; y < y1; ++y) {
                    const float* row = in + 4 * qint64(y) * width;
                    for (int j = j0; j < j1; ++j) {
                        double* s = sums.data() + 5 * (j - j0);
                        const int x1 = plan.columnStart[j + 1];
                        for (int x = plan.columnStart[j]; x < x1; ++x) {
                            const float* p = row + 4 * x;
                            s[0] += p[0];
                            s[1] += p[1];
                            s[2] += p[2];
                            s[3] += p[3];
                        }
                        s[4] += x1 - plan.columnStart[j];
                    }
                }
            }
            for (int j = j0; j < j1; ++j) {
                double* s = sums.data() + 5 * (j - j0);
                // A zero count gives zero instead of dividing by zero.
                const double k = s[4] > 0 ? 1.0 / s[4] : 0.0;
                const float value[4] = {float(s[0] * k), float(s[1] * k), float(s[2] * k), float(s[3] * k)};
                const int x0 = plan.columnStart[j], x1 = plan.columnStart[j + 1];
                // Writes the block's value to every pixel of its run within the band.
                for (int y = y0; y < y1; ++y) {
                    float* o = out + 4 * (qint64(y) * width + x0);
                    for (int x = x0; x < x1; ++x, o += 4)
                        std::copy(value, value + 4, o);
                }
            }
        }
    });
    // One task that saw cancellation discards the whole result, even if other tasks finished.
    if (cancelled.load())
        return {};
    return output;
}

// Applies a Sobel kernel to each colour channel, caps the gradient magnitude at 1 and scales the
// result by the alpha a, which also becomes the output alpha. A flat area gives e = 0, so it comes
// out as white times a, or as black with invert.
void sobel(const float* const n[9], float a, bool invert, float* out)
{
    // n holds the neighbours row by row: (-1,-1) (0,-1) (1,-1) / (-1,0) (0,0) (1,0) / (-1,1) (0,1) (1,1).
    for (int c = 0; c < 3; ++c) {
        const float gx = n[2][c] + 2 * n[5][c] + n[8][c] - n[0][c] - 2 * n[3][c] - n[6][c];
        const float gy = n[6][c] + 2 * n[7][c] + n[8][c] - n[0][c] - 2 * n[1][c] - n[2][c];
        const float e = std::min(std::sqrt(gx * gx + gy * gy), 1.0f);
        out[c] = (invert ? e : 1.0f - e) * a;
    }
    out[3] = a;
}

} // namespace

FrameBuffer mosaicFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Stopped before it starts: not even the output is allocated.
    if (detail::isCancelled(context.cancel))
        return {};
    const Geom geom = bufferGeom(input, context);
    // Block counts are held to 1..4000 before the int cast.
    const int nh = int(clampedNumber(context, "horizontalBlocks", 10, 1, 4000));
    const int nv = int(clampedNumber(context, "verticalBlocks", 10, 1, 4000));
    const bool sharp = context.boolean(QStringLiteral("sharpColors"), false);
    // A bad_alloc that reaches this point, such as one thrown while building the plan's vectors,
    // becomes a null buffer.
    try {
        return mosaic(input, context, mosaicPlan(geom, nh, nv), sharp);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

FrameBuffer findEdgesFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double blend = number(context, "blendWithOriginal", 0);
    // At 100 % blend the output would equal the input, so no work is done.
    if (blend >= 100)
        return input;
    const bool invert = context.boolean(QStringLiteral("invert"), false);
    // A scale below 1 marks a reduced-resolution buffer. The step is the neighbour distance in
    // buffer pixels and is never below 0.25.
    const double step = std::clamp(bufferGeom(input, context).scale, 0.25, 1.0);
    if (detail::isCancelled(context.cancel))
        return {};
    FrameBuffer output(input.width(), input.height());
    float* out = output.data();
    if (!out)
        return {};
    const float* in = input.constData();
    const int width = input.width(), height = input.height();
    std::atomic<bool> cancelled = false;
    // The exact comparison holds for any scale of 1 or more, because the clamp returns exactly
    // 1.0.
    if (step == 1.0) {
        core::parallelRows(height, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                if (detail::isCancelled(context.cancel)) {
                    cancelled.store(true, std::memory_order_relaxed);
                    return;
                }
                // Row and column indices are clamped, so border pixels reuse their edge
                // neighbours.
                const float* rows[3] = {in + 4 * qint64(std::max(y - 1, 0)) * width, in + 4 * qint64(y) * width,
                                        in + 4 * qint64(std::min(y + 1, height - 1)) * width};
                float* o = out + 4 * qint64(y) * width;
                for (int x = 0; x < width; ++x, o += 4) {
                    const int l = 4 * std::max(x - 1, 0), m = 4 * x, r = 4 * std::min(x + 1, width - 1);
                    const float* n[9] = {rows[0] + l, rows[0] + m, rows[0] + r, rows[1] + l, rows[1] + m,
                                         rows[1] + r, rows[2] + l, rows[2] + m, rows[2] + r};
                    // The alpha comes from the centre pixel.
                    sobel(n, rows[1][m + 3], invert, o);
                }
            }
        });
    } else {
        // At reduced resolution the neighbours stay one full-resolution pixel apart.
        const Tap tx[3] = {Tap(-step, width), Tap(0, width), Tap(step, width)};
        // Example: a step of 0.5 puts the upper tap halfway between rows y-1 and y, with equal
        // weights.
        const Tap ty[3] = {Tap(-step, height), Tap(0, height), Tap(step, height)};
        core::parallelRows(height, [&](int begin, int end) {
            // Each thread samples the nine neighbours into taps. n points at them, so sobel reads
            // them the same way as on the full-resolution path.
            float taps[9][4];
            const float* n[9];
            for (int k = 0; k < 9; ++k)
                n[k] = taps[k];
            for (int y = begin; y < end; ++y) {
                if (detail::isCancelled(context.cancel)) {
                    cancelled.store(true, std::memory_order_relaxed);
                    return;
                }
                float* o = out + 4 * qint64(y) * width;
                for (int x = 0; x < width; ++x, o += 4) {
                    for (int j = 0; j < 3; ++j) {
                        for (int i = 0; i < 3; ++i)
                            sample(in, width, tx[i], ty[j], x, y, taps[3 * j + i]);
                    }
                    // The alpha is read straight from the centre pixel, not interpolated.
                    sobel(n, in[4 * (qint64(y) * width + x) + 3], invert, o);
                }
            }
        });
    }
    if (cancelled.load())
        return {};
    blendWithOriginal(output, input, blend);
    return output;
}

FrameBuffer embossFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double blend = number(context, "blendWithOriginal", 0);
    if (blend >= 100)
        return input;
    double sine, cosine;
    sinCosDegrees(number(context, "direction", 45), sine, cosine);
    const double relief = clampedNumber(context, "relief", 1, 0, 1000);
    // Contrast is a percentage, so the default of 100 gives a factor of 1.
    const float contrast = float(clampedNumber(context, "contrast", 100, 0, 32000) / 100);
    // The two taps sit at ±relief along the direction, with y pointing down. Example: 45° and
    // relief 1 put p about 0.71 right and 0.71 up, and q the opposite way.
    const double dx = relief * sine;
    const double dy = cosine == 0.0 ? 0.0 : -relief * cosine;
    if (detail::isCancelled(context.cancel))
        return {};
    FrameBuffer output(input.width(), input.height());
    float* out = output.data();
    if (!out)
        return {};
    const float* in = input.constData();
    const int width = input.width(), height = input.height();
    std::atomic<bool> cancelled = false;
    // The taps are built once, because every pixel shares the same offsets and fractions.
    const Tap px(dx, width), py(dy, height), qx(-dx, width), qy(-dy, height);
    core::parallelRows(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if (detail::isCancelled(context.cancel)) {
                cancelled.store(true, std::memory_order_relaxed);
                return;
            }
            const float* row = in + 4 * qint64(y) * width;
            float* o = out + 4 * qint64(y) * width;
            for (int x = 0; x < width; ++x, o += 4) {
                const float a = row[4 * x + 3];
                float p[4], q[4];
                sample(in, width, px, py, x, y, p);
                sample(in, width, qx, qy, x, y, q);
                for (int c = 0; c < 3; ++c)
                    o[c] = std::clamp((p[c] - q[c]) * contrast + 0.5f, 0.0f, 1.0f) * a;
                o[3] = a;
            }
        }
    });
    if (cancelled.load())
        return {};
    blendWithOriginal(output, input, blend);
    return output;
}

} // namespace qv::effects::fx
