#include "render/image_transform.h"

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "render/comp_image.h"

#include <QRect>
#include <QSize>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace qv::render::detail {

namespace {

// Positions are held inside this range before they become ints, so widths and right edges cannot overflow.
constexpr double kCoordinateLimit = double(1 << 29);

int toCoordinate(double v)
{
    return int(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

bool nearInteger(double v)
{
    return std::abs(v - std::round(v)) <= 1e-6;
}

// A shift by whole pixels: placing the source needs no resampling.
bool isIntegerTranslation(const QTransform& t)
{
    constexpr double e = 1e-9;
    // m33 too: with the others at rest it still scales every point.
    return std::abs(t.m11() - 1.0) <= e && std::abs(t.m22() - 1.0) <= e && std::abs(t.m12()) <= e &&
           std::abs(t.m21()) <= e && std::abs(t.m13()) <= e && std::abs(t.m23()) <= e && std::abs(t.m33() - 1.0) <= e &&
           nearInteger(t.dx()) && nearInteger(t.dy());
}

QPoint integerShift(const QTransform& t)
{
    return QPoint(toCoordinate(std::round(t.dx())), toCoordinate(std::round(t.dy())));
}

// Sub-samples along one destination axis for a footprint of that many source pixels.
int subSamples(double sourcePixels)
{
    const double n = std::ceil(sourcePixels - 0.02);
    return n >= 4.0 ? 4 : n > 1.0 ? int(n) : 1;
}

// How much of a sub-sample lies inside the source along one axis: a ramp of the footprint's width across the edge.
inline double edgeCoverage(double position, double size, double footprint)
{
    const double inside = std::min(position, size - position);
    return inside >= 0.5 * footprint ? 1.0 : inside / footprint + 0.5;
}

// The four neighbours of a source position; the position is held to the outermost pixel centres.
struct BilinearTap
{
    int first;
    int second;
    float fraction;
};

inline BilinearTap bilinearTap(double position, int size)
{
    const double p = std::clamp(position - 0.5, 0.0, double(size - 1));
    const int first = std::min(int(p), std::max(0, size - 2));
    return {first, std::min(size - 1, first + 1), float(p - first)};
}

// A run of columns, counted from a row's first pixel: [begin, end).
struct Columns
{
    int begin;
    int end;
};

inline Columns intersect(Columns a, Columns b)
{
    const Columns c{std::max(a.begin, b.begin), std::min(a.end, b.end)};
    return c.begin < c.end ? c : Columns{0, 0};
}

// The columns whose centres map into [low, high] along one source axis, where that position is
// slope * centre + offset and column 0 has its centre at firstCentre. Widened by a column on each side for the
// outer bound, narrowed by one for the inner, so that rounding never puts a pixel on the wrong side.
Columns columnsWithin(double slope, double offset, double low, double high, double firstCentre, int columns, bool widen)
{
    if (!(low <= high))
        return {0, 0};
    if (slope == 0.0)
        return offset >= low && offset <= high ? Columns{0, columns} : Columns{0, 0};
    double a = (low - offset) / slope - firstCentre;
    double b = (high - offset) / slope - firstCentre;
    if (slope < 0.0)
        std::swap(a, b);
    if (!(a <= b))
        return {0, 0};
    const double first = widen ? std::floor(a) - 1.0 : std::ceil(a) + 1.0;
    const double end = widen ? std::ceil(b) + 2.0 : std::floor(b);
    const Columns c{int(std::clamp(first, 0.0, double(columns))), int(std::clamp(end, 0.0, double(columns)))};
    return c.begin < c.end ? c : Columns{0, 0};
}

// Resamples destination rows from the source: sub-samples mapped through the inverse, each weighted by its edge
// coverage and read bilinearly.
struct Sampler
{
    const float* pixels;
    std::ptrdiff_t stride;
    int width;
    int height;
    double a11, a12, a21, a22, a31, a32; // the inverse transform
    int nx;
    int ny;
    double ex; // footprint of one sub-sample in source pixels
    double ey;

    // Adds the sub-sample at destination position (px, py), times its coverage, to sum. Inside, the caller
    // knows the coverage is 1 on both axes, and multiplying by it would change nothing.
    template <bool Inside> inline void add(double px, double py, float* sum) const
    {
        const double sx = a11 * px + a21 * py + a31;
        const double sy = a12 * px + a22 * py + a32;
        float coverage = 1.0f;
        if constexpr (!Inside) {
            const double cx = edgeCoverage(sx, width, ex);
            if (!(cx > 0.0))
                return;
            const double cy = edgeCoverage(sy, height, ey);
            if (!(cy > 0.0))
                return;
            coverage = float(cx * cy);
        }
        const BilinearTap tx = bilinearTap(sx, width);
        const BilinearTap ty = bilinearTap(sy, height);
        const float* r0 = pixels + ty.first * stride;
        const float* r1 = pixels + ty.second * stride;
        const float* p00 = r0 + std::ptrdiff_t(tx.first) * 4;
        const float* p10 = r0 + std::ptrdiff_t(tx.second) * 4;
        const float* p01 = r1 + std::ptrdiff_t(tx.first) * 4;
        const float* p11 = r1 + std::ptrdiff_t(tx.second) * 4;
        float w00 = (1.0f - tx.fraction) * (1.0f - ty.fraction);
        float w10 = tx.fraction * (1.0f - ty.fraction);
        float w01 = (1.0f - tx.fraction) * ty.fraction;
        float w11 = tx.fraction * ty.fraction;
        if constexpr (!Inside) {
            w00 *= coverage;
            w10 *= coverage;
            w01 *= coverage;
            w11 *= coverage;
        }
        for (int c = 0; c < 4; ++c)
            sum[c] += w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
    }

    template <bool Single, bool Inside> void pixelRun(float* out, int left, int y, int from, int to) const
    {
        const float norm = 1.0f / float(nx * ny);
        out += std::ptrdiff_t(from) * 4;
        for (int column = from; column < to; ++column, out += 4) {
            const double x = left + column;
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if constexpr (Single) {
                add<Inside>(x + 0.5, y + 0.5, sum);
            } else {
                for (int j = 0; j < ny; ++j) {
                    for (int k = 0; k < nx; ++k)
                        add<Inside>(x + (k + 0.5) / nx, y + (j + 0.5) / ny, sum);
                }
            }
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c] * norm;
        }
    }

    // Pixels no sub-sample of which lands on the picture are cleared without sampling, and those whose every
    // sub-sample lies a full footprint inside it skip the edge coverage.
    template <bool Single> void row(float* out, int left, int y, int columns) const
    {
        const double rowCentre = y + 0.5;
        const double firstCentre = left + 0.5;
        // How far a sub-sample's source position strays from its pixel centre's, per axis.
        const double hx = 0.5 - 0.5 / nx;
        const double hy = 0.5 - 0.5 / ny;
        const double rx = std::abs(a11) * hx + std::abs(a21) * hy;
        const double ry = std::abs(a12) * hx + std::abs(a22) * hy;
        // Far more than the rounding of any position in this row.
        const double slack =
            1e-9 * (1.0 + (std::abs(a11) + std::abs(a12)) * (std::abs(firstCentre) + columns) +
                    (std::abs(a21) + std::abs(a22)) * std::abs(rowCentre) + std::abs(a31) + std::abs(a32));
        const double offsetX = a21 * rowCentre + a31;
        const double offsetY = a22 * rowCentre + a32;
        const double reachX = 0.5 * ex + rx + slack;
        const double reachY = 0.5 * ey + ry + slack;
        const Columns outer =
            intersect(columnsWithin(a11, offsetX, -reachX, width + reachX, firstCentre, columns, true),
                      columnsWithin(a12, offsetY, -reachY, height + reachY, firstCentre, columns, true));
        Columns inner = intersect(columnsWithin(a11, offsetX, reachX, width - reachX, firstCentre, columns, false),
                                  columnsWithin(a12, offsetY, reachY, height - reachY, firstCentre, columns, false));
        inner = intersect(inner, outer);
        if (inner.begin == inner.end)
            inner = {outer.end, outer.end};

        std::fill(out, out + std::ptrdiff_t(outer.begin) * 4, 0.0f);
        pixelRun<Single, false>(out, left, y, outer.begin, inner.begin);
        pixelRun<Single, true>(out, left, y, inner.begin, inner.end);
        pixelRun<Single, false>(out, left, y, inner.end, outer.end);
        std::fill(out + std::ptrdiff_t(outer.end) * 4, out + std::ptrdiff_t(columns) * 4, 0.0f);
    }
};

} // namespace

QRect transformedBounds(const QSize& size, const QTransform& transform)
{
    if (size.isEmpty())
        return QRect();
    if (isIntegerTranslation(transform))
        return QRect(integerShift(transform), size);
    const QRectF mapped = transform.mapRect(QRectF(0.0, 0.0, size.width(), size.height()));
    // Antialiased edges of a rotated or skewed picture reach one pixel past its mapped corners.
    const double grow = std::abs(transform.m12()) >= 1e-12 || std::abs(transform.m21()) >= 1e-12 ? 1.0 : 0.0;
    const double left = std::floor(mapped.left() - grow + 1e-6);
    const double top = std::floor(mapped.top() - grow + 1e-6);
    const double right = std::ceil(mapped.right() + grow - 1e-6);
    const double bottom = std::ceil(mapped.bottom() + grow - 1e-6);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return QRect();
    const int x0 = toCoordinate(left);
    const int y0 = toCoordinate(top);
    return QRect(x0, y0, toCoordinate(right) - x0, toCoordinate(bottom) - y0);
}

CompImage transformImage(const core::FrameBuffer& source, const QTransform& transform, const QRect& clip,
                         const std::atomic<bool>* cancel)
{
    CompImage result;
    if (source.isNull() || clip.isEmpty())
        return result;

    if (isIntegerTranslation(transform)) {
        const QPoint shift = integerShift(transform);
        const QRect placed = QRect(shift, source.size()).intersected(clip);
        if (placed.isEmpty())
            return result;
        result.image = placed.size() == source.size() ? source : source.copy(placed.translated(-shift));
        if (!result.image.isNull())
            result.origin = placed.topLeft();
        return result;
    }

    bool invertible = false;
    QTransform forward = transform;
    QTransform inverse = forward.inverted(&invertible);
    if (!invertible)
        return result;

    // Whole source pixels per destination pixel; strong shrinking is averaged down first so that the
    // sub-sampling below stays within 4 x 4.
    core::FrameBuffer picture = source;
    const double kx = std::floor(std::hypot(inverse.m11(), inverse.m21()) + 1e-6);
    const double ky = std::floor(std::hypot(inverse.m12(), inverse.m22()) + 1e-6);
    if (kx > 1.0 || ky > 1.0) {
        const int w = source.width();
        const int h = source.height();
        const int reducedWidth = std::max(1, int(std::ceil(w / std::max(1.0, kx))));
        const int reducedHeight = std::max(1, int(std::ceil(h / std::max(1.0, ky))));
        picture = source.scaled(reducedWidth, reducedHeight);
        if (picture.isNull())
            return result;
        forward = QTransform::fromScale(double(w) / reducedWidth, double(h) / reducedHeight) * transform;
        inverse = forward.inverted(&invertible);
        if (!invertible)
            return result;
    }

    const QRect area = transformedBounds(picture.size(), forward).intersected(clip);
    if (area.isEmpty())
        return result;
    // Every row writes all its pixels, the cleared ones too.
    core::FrameBuffer image = core::FrameBuffer::uninitialized(area.width(), area.height());
    float* out = image.data();
    if (!out)
        return result;

    Sampler sampler;
    sampler.pixels = picture.constData();
    sampler.stride = std::ptrdiff_t(picture.width()) * 4;
    sampler.width = picture.width();
    sampler.height = picture.height();
    sampler.a11 = inverse.m11();
    sampler.a12 = inverse.m12();
    sampler.a21 = inverse.m21();
    sampler.a22 = inverse.m22();
    sampler.a31 = inverse.dx();
    sampler.a32 = inverse.dy();
    sampler.nx = subSamples(std::hypot(sampler.a11, sampler.a12));
    sampler.ny = subSamples(std::hypot(sampler.a21, sampler.a22));
    sampler.ex = std::max(1e-9, std::abs(sampler.a21) / sampler.ny + std::abs(sampler.a11) / sampler.nx);
    sampler.ey = std::max(1e-9, std::abs(sampler.a22) / sampler.ny + std::abs(sampler.a12) / sampler.nx);
    const bool single = sampler.nx == 1 && sampler.ny == 1;
    const std::ptrdiff_t outStride = std::ptrdiff_t(area.width()) * 4;

    core::parallelRows(area.height(), [&](int begin, int end) {
        for (int row = begin; row < end; ++row) {
            float* o = out + row * outStride;
            // A cancelled render drops the result; the rest of the chunk stays transparent.
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                std::fill(o, out + end * outStride, 0.0f);
                return;
            }
            if (single)
                sampler.row<true>(o, area.left(), area.top() + row, area.width());
            else
                sampler.row<false>(o, area.left(), area.top() + row, area.width());
        }
    });

    result.image = std::move(image);
    result.origin = area.topLeft();
    return result;
}

} // namespace qv::render::detail
