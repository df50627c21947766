#include "render/masks.h"

#include "core/parallel_rows.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "render/gaussian_blur.h"
#include "render/path_modifiers.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

namespace qv::render::detail {

namespace {

constexpr double kMinExpansion = 1e-9;
// Deviations (image pixels) at or below this blur less than a rounding error.
constexpr double kMinSigma = 0.01;
// The side image and its plane never grow past this side, whatever the feather: beyond it an absurd feather would
// ask for gigabytes. Mask content past a clipped margin then counts as empty.
constexpr int kMaxDrawSide = 16384;
constexpr float kByteToUnit = 1.0f / 255.0f;

double numberOr(const QHash<QString, QVariant>& values, const QString& key, double fallback)
{
    const QVariant value = values.value(key);
    bool ok = false;
    const double number = value.isValid() ? value.toDouble(&ok) : 0.0;
    return ok && std::isfinite(number) ? number : fallback;
}

QPointF featherOf(const QHash<QString, QVariant>& values)
{
    const QPointF feather = values.value(QStringLiteral("feather")).toPointF();
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    return QPointF(finite(feather.x()), finite(feather.y()));
}

QPainterPath maskPath(const QVariant& value)
{
    if (!value.canConvert<model::PathShape>())
        return {};
    const model::PathShape shape = value.value<model::PathShape>();
    QPainterPath path = shape.toPainterPath();
    // A mask is always an area, also when its path was left open.
    if (!shape.closed && !shape.vertices.isEmpty())
        path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Standard deviation in image pixels of a feather along one axis, and the margin that keeps the whole kernel
// inside the plane.
double sigmaOf(double feather, double axisScale)
{
    return std::max(feather, 0.0) * axisScale * 0.25;
}

int marginOf(double sigma, int side)
{
    if (!(sigma > kMinSigma))
        return 0;
    const int room = std::max(0, (kMaxDrawSide - side) / 2);
    return int(std::min(std::ceil(3.0 * sigma) + 1.0, double(room)));
}

// The mask path filled white under the transform, on a transparent image of the draw rectangle. Null when nothing
// was drawn (an empty path, or memory ran out): the mask then covers no pixel.
QImage drawMask(const PreparedMask& mask, const QTransform& layerToGrid, const QRect& draw)
{
    if (mask.path.isEmpty())
        return {};
    QImage image(draw.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(layerToGrid * QTransform::fromTranslate(-draw.left(), -draw.top()));
    painter.fillPath(mask.path, QBrush(Qt::white));
    return image;
}

// The image's alpha as floats, blurred by the feather. Null when memory ran out.
std::unique_ptr<float[]> featheredPlane(const QImage& image, double sigmaX, double sigmaY)
{
    const int width = image.width();
    const int height = image.height();
    std::unique_ptr<float[]> plane(new (std::nothrow) float[std::size_t(width) * std::size_t(height)]);
    if (!plane)
        return plane;
    float* values = plane.get();
    const uchar* bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    core::parallelRows(height, [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(bits + y * stride);
            float* out = values + std::ptrdiff_t(y) * width;
            for (int x = 0; x < width; ++x)
                out[x] = float(qAlpha(line[x])) * kByteToUnit;
        }
    });
    // An axis whose sigma is too small to matter is left alone by the blur.
    gaussianBlur(values, width, height, 1, sigmaX, sigmaY);
    return plane;
}

// Rows of a mask's own coverage, read from the feathered plane (or one row of zeros repeated, step 0)...
struct PlaneRows
{
    const float* first = nullptr;
    std::ptrdiff_t step = 0;

    const float* row(int j) const { return first + step * j; }
    static float at(const float* row, int k) { return row[k]; }
};

// ... or straight from the alpha of an unfeathered side image, which then needs no plane.
struct AlphaRows
{
    const uchar* bits = nullptr;
    qsizetype stride = 0;

    const QRgb* row(int j) const { return reinterpret_cast<const QRgb*>(bits + j * stride); }
    static float at(const QRgb* row, int k) { return float(qAlpha(row[k])) * kByteToUnit; }
};

// w = combine(w, v) over the target, v = (flip + sign x mask) x opacity; the first mask starts from its base.
template <typename Rows, typename Combine>
void combineMask(float* coverage, int width, int height, const Rows& rows, bool inverted, float opacity, bool first,
                 float base, Combine combine)
{
    const float flip = inverted ? 1.0f : 0.0f;
    const float sign = inverted ? -1.0f : 1.0f;
    core::parallelRows(height, [=](int begin, int end) {
        for (int j = begin; j < end; ++j) {
            float* w = coverage + std::ptrdiff_t(j) * width;
            const auto s = rows.row(j);
            if (first)
                std::fill(w, w + width, base);
            for (int k = 0; k < width; ++k)
                w[k] = combine(w[k], (flip + sign * Rows::at(s, k)) * opacity);
        }
    });
}

template <typename Rows>
void combineByMode(int mode, float* coverage, int width, int height, const Rows& rows, bool inverted, float opacity,
                   bool first)
{
    switch (mode) {
    case model::MaskModeAdd:
        combineMask(coverage, width, height, rows, inverted, opacity, first, 0.0f,
                    [](float w, float v) { return w + v - w * v; });
        break;
    case model::MaskModeSubtract:
        combineMask(coverage, width, height, rows, inverted, opacity, first, 1.0f,
                    [](float w, float v) { return w * (1.0f - v); });
        break;
    case model::MaskModeIntersect:
        combineMask(coverage, width, height, rows, inverted, opacity, first, 1.0f,
                    [](float w, float v) { return w * v; });
        break;
    case model::MaskModeLighten:
        combineMask(coverage, width, height, rows, inverted, opacity, first, 0.0f,
                    [](float w, float v) { return std::max(w, v); });
        break;
    case model::MaskModeDarken:
        combineMask(coverage, width, height, rows, inverted, opacity, first, 1.0f,
                    [](float w, float v) { return std::min(w, v); });
        break;
    case model::MaskModeDifference:
        combineMask(coverage, width, height, rows, inverted, opacity, first, 0.0f,
                    [](float w, float v) { return std::abs(w - v); });
        break;
    default:
        // An unknown mode leaves the coverage as it is.
        break;
    }
}

} // namespace

std::vector<PreparedMask> evaluateMasks(const model::EvalContext& context, const model::Layer& layer)
{
    std::vector<PreparedMask> prepared;
    for (const model::Mask& mask : layer.masks) {
        if (mask.mode == model::MaskModeNone)
            continue;
        const QHash<QString, QVariant> values =
            context.evaluateProperties(&layer, QStringLiteral("masks/%1/").arg(mask.id), mask.properties);

        PreparedMask one;
        one.mode = int(mask.mode);
        one.inverted = mask.inverted;
        one.path = maskPath(values.value(QStringLiteral("path")));
        const double expansion = numberOr(values, QStringLiteral("expansion"), 0.0);
        if (std::abs(expansion) > kMinExpansion) {
            one.path = offsetPath(one.path, expansion, Qt::RoundJoin, 4.0);
            one.path.setFillRule(Qt::WindingFill);
        }
        one.feather = featherOf(values);
        one.opacity = std::clamp(numberOr(values, QStringLiteral("opacity"), 100.0) / 100.0, 0.0, 1.0);
        prepared.push_back(std::move(one));
    }
    return prepared;
}

void hashMasks(const std::vector<PreparedMask>& masks, QCryptographicHash& hash)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(masks.size());
    for (const PreparedMask& mask : masks)
        stream << qint32(mask.mode) << qint8(mask.inverted ? 1 : 0) << mask.path << mask.feather << mask.opacity;
    hash.addData(bytes);
}

std::vector<float> rasterizeMasks(const std::vector<PreparedMask>& masks, const QTransform& layerToGrid,
                                  const QRect& target)
{
    const int width = target.width();
    const int height = target.height();
    std::vector<float> coverage(std::size_t(std::max(0, width)) * std::size_t(std::max(0, height)), 0.0f);
    if (masks.empty() || width <= 0 || height <= 0) {
        std::fill(coverage.begin(), coverage.end(), 1.0f);
        return coverage;
    }

    const double scaleX = std::hypot(layerToGrid.m11(), layerToGrid.m12());
    const double scaleY = std::hypot(layerToGrid.m21(), layerToGrid.m22());
    const std::vector<float> zeros(std::size_t(width), 0.0f);

    for (std::size_t i = 0; i < masks.size(); ++i) {
        const PreparedMask& mask = masks[i];
        const double sigmaX = sigmaOf(mask.feather.x(), scaleX);
        const double sigmaY = sigmaOf(mask.feather.y(), scaleY);
        const int marginX = marginOf(sigmaX, width);
        const int marginY = marginOf(sigmaY, height);
        const QRect draw = target.adjusted(-marginX, -marginY, marginX, marginY);

        const bool first = i == 0;
        const float opacity = float(mask.opacity);
        const QImage image = drawMask(mask, layerToGrid, draw);
        const bool feathered = sigmaX > kMinSigma || sigmaY > kMinSigma;
        if (!image.isNull() && !feathered) {
            combineByMode(mask.mode, coverage.data(), width, height, AlphaRows{image.constBits(), image.bytesPerLine()},
                          mask.inverted, opacity, first);
            continue;
        }
        const std::unique_ptr<float[]> plane = image.isNull() ? nullptr : featheredPlane(image, sigmaX, sigmaY);
        PlaneRows rows{zeros.data(), 0};
        if (plane)
            rows = PlaneRows{plane.get() + std::ptrdiff_t(marginY) * draw.width() + marginX, draw.width()};
        combineByMode(mask.mode, coverage.data(), width, height, rows, mask.inverted, opacity, first);
    }
    return coverage;
}

} // namespace qv::render::detail
