// The inverse-mapping warp loop of the Distort effects, their mappings, and the wrap-around copy of Offset.
#pragma once

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/fx/framework.h"
#include "effects/fx/sampler.h"

#include <QPointF>

#include <atomic>
#include <cmath>
#include <vector>

namespace qv::effects::fx {

// The layer picture's rectangle in buffer pixels.
struct FrameRect
{
    double x0 = 0.0;
    double y0 = 0.0;
    double w = 0.0;
    double h = 0.0;
};

namespace warp_detail {

// A row of source points of one chunk; the mapping fills it.
struct SourceRow
{
    std::vector<double> x;
    std::vector<double> y;
};

// Rows per chunk of the row loop; each chunk maps the rows on either side of its own too.
constexpr int kChunkRows = 16;

// Runs the per-pixel loop for rows [begin, end) once the chunk's rows are mapped; returns false when cancelled.
using RowMapper = void (*)(const void* mapping, int y, int width, SourceRow& row);
bool warpChunk(const core::EffectContext& context, const Sampler& sampler, int supersample, float opacity,
               const void* mapping, RowMapper mapRow, float* out, int width, int begin, int end);

} // namespace warp_detail

// Every output pixel shows the input at mapping(x + 0.5, y + 0.5), supersampled where the map shrinks the picture.
// An empty buffer when the cancel flag was seen.
template <typename Mapping>
core::FrameBuffer warp(const core::FrameBuffer& input, const core::EffectContext& context, const Sampler& sampler,
                       int supersample, float opacity, const Mapping& mapping);

double smoothstep(double edge0, double edge1, double x);

// The mappings: each takes an output pixel centre to the input point it shows; NaN for none.
struct TransformMapping
{
    QPointF position;
    QPointF anchor;
    double n00, n01, n10, n11;
    void operator()(double x, double y, double& sx, double& sy) const
    {
        const double dx = x - position.x(), dy = y - position.y();
        sx = anchor.x() + n00 * dx + n01 * dy;
        sy = anchor.y() + n10 * dx + n11 * dy;
    }
    void row(double y, int count, double* xs, double* ys) const
    {
        const double dy = y - position.y();
        const double ex = n01 * dy, ey = n11 * dy;
        const double ax = anchor.x(), ay = anchor.y(), px = position.x();
        for (int i = 0; i < count; ++i) {
            const double dx = (i + 0.5) - px;
            xs[i] = ax + n00 * dx + ex;
            ys[i] = ay + n10 * dx + ey;
        }
    }
};

struct CornerPinMapping
{
    double n[3][3];
    double sigma;
    FrameRect frame;
    void operator()(double x, double y, double& sx, double& sy) const
    {
        const double w = (n[2][0] * x + n[2][1] * y + n[2][2]) * sigma;
        if (w > 1e-12) {
            const double u = (n[0][0] * x + n[0][1] * y + n[0][2]) * sigma / w;
            const double v = (n[1][0] * x + n[1][1] * y + n[1][2]) * sigma / w;
            sx = frame.x0 + u * frame.w;
            sy = frame.y0 + v * frame.h;
        } else {
            sx = sy = NAN; // on or beyond the horizon
        }
    }
    // Two points at a time, each with the same operations as the call above.
    void row(double y, int count, double* xs, double* ys) const;
};

struct MirrorMapping
{
    QPointF centre;
    double nx, ny;
    void operator()(double x, double y, double& sx, double& sy) const
    {
        const double e = (x - centre.x()) * nx + (y - centre.y()) * ny;
        sx = e > 0 ? x - 2 * e * nx : x;
        sy = e > 0 ? y - 2 * e * ny : y;
    }
};

struct BulgeMapping
{
    QPointF centre;
    double rx, ry, height, taper;
    bool pin;
    FrameRect frame;
    double pinWidth;
    void operator()(double x, double y, double& sx, double& sy) const;
    void row(double y, int count, double* xs, double* ys) const;
};

struct TwirlMapping
{
    QPointF centre;
    double radius, angle;
    void operator()(double x, double y, double& sx, double& sy) const;
    void row(double y, int count, double* xs, double* ys) const;
};

struct PolarMapping
{
    bool rectToPolar;
    FrameRect frame;
    double t;
    void operator()(double x, double y, double& sx, double& sy) const;
    void row(double y, int count, double* xs, double* ys) const;
};

double waveShape(int type, double s, quint32 seed);

struct WaveMapping
{
    FrameRect frame;
    double sinD, cosD, wavelength, phase, height;
    int type;
    quint32 seed;
    int pinning;
    void operator()(double x, double y, double& sx, double& sy) const;
    // The sine waves turn their phase on along the row instead of taking a sine per point.
    void row(double y, int count, double* xs, double* ys) const;
    double pinWeight(double x, double y) const;
};

struct TurbulenceSettings
{
    QPointF offset;
    double size = 100.0;
    int type = 0;
    Evolution evolution;
    double octaves = 6.0;
    double persistence = 0.5;
    int noiseType = 3;
    quint32 seedA = 0;
    quint32 seedB = 0;
    double amount = 50.0;
    int pinning = 0;
    FrameRect frame;
};

float turbulentNoise(const TurbulenceSettings& settings, double u, double v, quint32 seed);
// The displacement (dx, dy) at (x, y), capped at 1.5 times the amount and eased to 0 near pinned edges.
void turbulentDisplacement(const TurbulenceSettings& settings, double x, double y, double& dx, double& dy);

struct TurbulenceMapping
{
    TurbulenceSettings settings;
    void operator()(double x, double y, double& sx, double& sy) const
    {
        double dx, dy;
        turbulentDisplacement(settings, x, y, dx, dy);
        sx = x - dx;
        sy = y - dy;
    }
    void row(double y, int count, double* xs, double* ys) const;
};

// Channel choice c of a premultiplied map pixel: r, g, b, alpha, luma, hue, lightness, saturation, 1, else 0.5.
float mapChannelValue(int channel, const float rgba[4]);

struct DisplacementMapping
{
    int behaviour; // 0 centre, 1 stretch, 2 tile
    FrameRect frame;
    // The map's picture, mapWidth x mapHeight, starts at (mapLeft, mapTop) of the map buffer.
    const core::FrameBuffer* map;
    double mapLeft;
    double mapTop;
    double mapWidth;
    double mapHeight;
    int horizontalChannel;
    double horizontalMax;
    int verticalChannel;
    double verticalMax;
    void operator()(double x, double y, double& sx, double& sy) const;
    void row(double y, int count, double* xs, double* ys) const;

private:
    bool mapPosition(double x, double y, double& mx, double& my) const;
    void displace(double x, double y, const float m[4], double& sx, double& sy) const;
};

// One entry per output index of a wrapped, possibly fractional shift.
struct OffsetTap
{
    int i0 = 0;
    int i1 = 0;
    float f = 0.0f;
};

// Empty when it cannot be allocated.
std::vector<OffsetTap> offsetTaps(int n, double shift);
// Rewrites the rectangle of output so that its content is the input's shifted with wrap-around; false when the
// cancel flag (may be null) was seen set.
bool offsetRows(const core::FrameBuffer& input, float* output, const QRect& rect, const std::vector<OffsetTap>& columns,
                const std::vector<OffsetTap>& rows, const std::atomic<bool>* cancel);

template <typename Mapping>
core::FrameBuffer warp(const core::FrameBuffer& input, const core::EffectContext& context, const Sampler& sampler,
                       int supersample, float opacity, const Mapping& mapping)
{
    if (context.cancel && context.cancel->load(std::memory_order_relaxed))
        return core::FrameBuffer();
    // The loop writes every pixel, the transparent ones too.
    core::FrameBuffer output = core::FrameBuffer::uninitialized(input.width(), input.height());
    float* out = output.data();
    if (!out)
        return output;
    const int width = input.width();
    // One call per row; the mappings that have a row form fill it with the per-row terms taken out of the loop.
    const warp_detail::RowMapper mapRow = [](const void* m, int y, int w, warp_detail::SourceRow& row) {
        const Mapping& map = *static_cast<const Mapping*>(m);
        const double cy = y + 0.5;
        if constexpr (requires { map.row(cy, w, row.x.data(), row.y.data()); }) {
            map.row(cy, w + 1, row.x.data(), row.y.data());
        } else {
            for (int x = 0; x <= w; ++x)
                map(x + 0.5, cy, row.x[size_t(x)], row.y[size_t(x)]);
        }
    };
    std::atomic<bool> cancelled{false};
    // Small chunks handed out one at a time: the rows' costs differ (supersampling, a radius that covers some rows)
    // and a thread may start late or lose its core, and one chunk per thread waited for the slowest of them.
    core::parallelRows(input.height(), warp_detail::kChunkRows, [&](int begin, int end) {
        if (!warp_detail::warpChunk(context, sampler, supersample, opacity, &mapping, mapRow, out, width, begin, end))
            cancelled.exchange(true);
    });
    return cancelled.load() ? core::FrameBuffer() : output;
}

} // namespace qv::effects::fx
