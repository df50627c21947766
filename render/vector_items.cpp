/*
 * Turns text and shape layers into lists of paint items, then measures, hashes and rasterises
 * those lists. Each item holds a path, a transform, a brush or pen, an opacity, a composition mode
 * and a blur. paintNodeItem builds one item from a paint node's values through strokePen,
 * gradientBrush and toCompositionMode. rasterizeVectorItems paints a list from last to first into
 * a transparent premultiplied image. A blurred item instead goes through drawBlurredItem, which
 * paints it alone on a padded image, blurs that image and draws it back. Bounds start from
 * unblurredBounds and are grown for blur in vectorItemBounds, and hashVectorItems streams each
 * item's fields into one hash update.
 */
#include "render/vector_items.h"

#include "core/frame_buffer.h"
#include "model/eval_context.h"
#include "model/gradient.h"
#include "model/layer.h"
#include "model/vocabulary.h"
#include "render/compositing.h"
#include "render/evaluated_values.h"
#include "render/gaussian_blur.h"
#include "render/shape_items.h"
#include "render/text_animators.h"
#include "render/text_layout.h"

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QDataStream>
#include <QGradient>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::render::detail {

// The flag is cleared before dispatch, so text and other layers always report false; only the
// shape branch passes it on.
VectorItems layerVectorItems(const model::EvalContext& context, const model::Layer& layer, bool* truncated)
{
    if (truncated)
        *truncated = false;
    if (layer.type == model::LayerTypeText)
        return textVectorItems(layoutText(context, layer));
    if (layer.type == model::LayerTypeShape)
        return shapeItems(context, layer, truncated);
    return {};
}

namespace {

// Larger layer images are refused rather than allocated.
constexpr int kMaxRasterSide = 16384;
// 2^26 is 67,108,864 pixels. A target at the full side cap of 16384 × 16384 would hold 268 million
// pixels, so for square targets this pixel cap is the one that binds, at 8192 × 8192.
constexpr qint64 kMaxRasterPixels = qint64(1) << 26;
// The padded image a blurred item is painted into.
constexpr qint64 kMaxBlurSidePixels = qint64(1) << 24;
// Widths at or below this count as zero: such a stroke makes no item, gets no dash pattern and is
// not drawn.
constexpr double kMinPenWidth = 1e-6;

bool isMiterJoin(Qt::PenJoinStyle join)
{
    return join == Qt::MiterJoin || join == Qt::SvgMiterJoin;
}

// The item's bounds in layer coordinates as if it had no blur.
QRectF unblurredBounds(const VectorItem& item)
{
    if (item.path.isEmpty())
        return {};
    // controlPointRect includes the curve control points, so it may be larger than the drawn curve
    // but never smaller.
    QRectF r = item.path.controlPointRect();
    if (item.stroke) {
        const double w = item.pen.widthF();
        double reach = w / 2.0;
        // A miter can stick out up to miterLimit half-widths from the joint, e.g. width 10 with
        // limit 4 reaches 20.
        if (isMiterJoin(item.pen.joinStyle()))
            reach *= std::max(item.pen.miterLimit(), 1.0);
        // A square cap reaches half the width along the line and across it, so √2 · w/2 at a corner.
        if (item.pen.capStyle() == Qt::SquareCap)
            reach = std::max(reach, w * 0.7072);
        r.adjust(-reach, -reach, reach, reach);
    }
    // For a rotated or skewed transform, mapRect returns the axis-aligned box around the mapped
    // rectangle.
    return item.transform.mapRect(r);
}

bool hasBlur(const VectorItem& item)
{
    return item.blur.x() > 0.0 || item.blur.y() > 0.0;
}

// Blurs the item on its own small image, cut to its bounds plus three standard deviations, and draws the result.
void drawBlurredItem(QPainter& painter, const VectorItem& item, const QTransform& layerToGrid,
                     const QTransform& toImage, const QSize& imageSize)
{
    // hypot(m11, m12) is the grid length of one layer unit along x, so the sigma is in grid
    // pixels: blur 10 at scale 2 gives sigma 10.
    const double sigmaX = std::hypot(layerToGrid.m11(), layerToGrid.m12()) * item.blur.x() * 0.5;
    const double sigmaY = std::hypot(layerToGrid.m21(), layerToGrid.m22()) * item.blur.y() * 0.5;
    const QRectF layerBounds = unblurredBounds(item);
    if (layerBounds.isNull())
        return;
    // Margins are held far below int range; a side that large is refused below anyway.
    const int mx = int(std::ceil(3.0 * std::clamp(sigmaX, 0.0, 1e7))) + 2;
    const int my = int(std::ceil(3.0 * std::clamp(sigmaY, 0.0, 1e7))) + 2;
    // Cut in floating point first, so far-away geometry cannot overflow the integer rectangle.
    const QRectF grown = toImage.mapRect(layerBounds).adjusted(-mx, -my, mx, my);
    // The image grown by the same margins, so an item just off the image still bleeds its blur
    // onto it.
    const QRectF area = QRectF(QPointF(0.0, 0.0), QSizeF(imageSize)).adjusted(-mx, -my, mx, my);
    const QRectF cut = grown & area;
    if (cut.isEmpty())
        return;
    // toAlignedRect rounds outward, so the side image covers the whole cut.
    const QRect side = cut.toAlignedRect();
    // 2^24 is 16,777,216 pixels, e.g. 4096 × 4096. Items over that are not drawn at all.
    if (side.isEmpty() || qint64(side.width()) * side.height() > kMaxBlurSidePixels)
        return;

    QImage sideImage(side.size(), QImage::Format_ARGB32_Premultiplied);
    if (sideImage.isNull())
        return;
    sideImage.fill(Qt::transparent);
    {
        QPainter sidePainter(&sideImage);
        sidePainter.setRenderHint(QPainter::Antialiasing);
        // The translation puts the side rectangle's top-left at the side image's origin.
        drawVectorItem(sidePainter, item,
                       item.transform * toImage * QTransform::fromTranslate(-side.left(), -side.top()));
    }
    core::FrameBuffer blurred = fromArgb32Premultiplied(sideImage);
    float* pixels = blurred.data();
    if (!pixels)
        return;
    gaussianBlur(pixels, blurred.width(), blurred.height(), 4, sigmaX, sigmaY);

    // The side image is positioned in image pixels, so the painter's previous item transform must
    // not apply. Opacity and composition mode apply only here, after the blur.
    painter.resetTransform();
    painter.setOpacity(std::clamp(item.opacity, 0.0, 1.0));
    painter.setCompositionMode(QPainter::CompositionMode(item.compositionMode));
    painter.drawImage(side.topLeft(), blurred.toImage());
}

// QGradient keeps only the last of several stops at one position; moving each later one up by the smallest step
// keeps them all, so two stops at one position still make a hard edge. A run at 1 moves down instead.
void separateEqualStops(QGradientStops& stops)
{
    // Forward pass: each stop not above its predecessor moves to the next double above it, e.g.
    // 0.5, 0.5 becomes 0.5, 0.5 + ε.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (stops[i].first <= stops[i - 1].first)
            stops[i].first = std::nextafter(stops[i - 1].first, 2.0);
    }
    // Only a run pushed past 1 needs the second pass.
    if (stops.isEmpty() || stops.last().first <= 1.0)
        return;
    // The last stop is pinned to 1 and earlier stops step down from it, e.g. 1, 1 ends as 1 − ε,
    // 1.
    stops.last().first = 1.0;
    for (qsizetype i = stops.size() - 2; i >= 0; --i) {
        if (stops[i].first >= stops[i + 1].first)
            stops[i].first = std::nextafter(stops[i + 1].first, -1.0);
    }
}

} // namespace

bool paintNodeItem(int kind, const QHash<QString, QVariant>& values, const std::vector<QPainterPath>& paths,
                   const QTransform& transform, VectorItem* item)
{
    // On any false return *item is left untouched; it is written only after every check has
    // passed.
    if (paths.empty() || !item)
        return false;
    const bool gradient = kind == model::ShapeTypeGradientFill || kind == model::ShapeTypeGradientStroke;
    const bool stroke = kind == model::ShapeTypeStroke || kind == model::ShapeTypeGradientStroke;
    // Only the four paint node kinds make items; any other kind returns false.
    if (!gradient && !stroke && kind != model::ShapeTypeFill)
        return false;

    VectorItem made;
    for (const QPainterPath& path : paths)
        made.path.addPath(path);
    made.transform = transform;
    // Opacity is stored in percent with a default of 100, so 50 becomes 0.5.
    made.opacity = std::clamp(numberValue(values, QStringLiteral("opacity"), 100.0) / 100.0, 0.0, 1.0);
    made.compositionMode = toCompositionMode(int(numberValue(values, QStringLiteral("blendMode"), 0.0)));
    // A plain fill or stroke uses a solid brush from "color"; the gradient kinds build theirs from
    // the gradient values.
    made.brush = gradient ? gradientBrush(values) : QBrush(valueOf(values, QStringLiteral("color")).value<QColor>());
    if (stroke) {
        made.stroke = true;
        made.pen = strokePen(values);
        if (made.pen.widthF() <= kMinPenWidth)
            return false;
    } else {
        // A fillRule of 1 selects odd-even; any other value selects winding. A stroke ignores this
        // because drawVectorItem strokes with its own winding outline.
        const bool evenOdd = int(numberValue(values, QStringLiteral("fillRule"), 0.0)) == 1;
        made.path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    }
    // A fully transparent item makes no item, which keeps such items out of bounds, hashes and
    // painting.
    if (made.opacity <= 0.0)
        return false;
    *item = std::move(made);
    return true;
}

QPen strokePen(const QHash<QString, QVariant>& values)
{
    // Negative widths become 0. The shape then counts as zero width and paintNodeItem drops it.
    const double width = std::max(numberValue(values, QStringLiteral("width"), 1.0), 0.0);
    QPen pen;
    pen.setWidthF(width);

    const int cap = int(numberValue(values, QStringLiteral("lineCap"), 0.0));
    // 1 is round, 2 is square, and anything else, including the default 0, is flat.
    pen.setCapStyle(cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap);
    const int join = int(numberValue(values, QStringLiteral("lineJoin"), 0.0));
    // 1 is round, 2 is bevel, and anything else is an SVG-style miter, which falls back to bevel
    // past the limit.
    pen.setJoinStyle(join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::SvgMiterJoin);
    pen.setMiterLimit(std::max(numberValue(values, QStringLiteral("miterLimit"), 4.0), 1.0));

    // Dashes are divided by the width, so they are skipped for zero widths.
    if (width > kMinPenWidth) {
        // The model's dashes are in layer pixels; Qt counts them in pen widths.
        static const char* const kPairs[][2] = {{"dash", "gap"}, {"dash2", "gap2"}, {"dash3", "gap3"}};
        QList<qreal> pattern;
        for (const auto& pair : kPairs) {
            const double dash = numberValue(values, QLatin1String(pair[0]), 0.0);
            // The negated comparison also skips a NaN dash.
            if (!(dash > 0.0))
                continue;
            const double gap = numberValue(values, QLatin1String(pair[1]), 0.0);
            // A missing or non-positive gap equals the dash: width 2 with dash 10 and no gap gives
            // the pattern 5, 5.
            pattern << dash / width << (gap > 0.0 ? gap : dash) / width;
        }
        if (!pattern.isEmpty()) {
            pen.setDashPattern(pattern);
            pen.setDashOffset(numberValue(values, QStringLiteral("dashOffset"), 0.0) / width);
        }
    }
    return pen;
}

QBrush gradientBrush(const QHash<QString, QVariant>& values)
{
    // Without points the gradient runs from (0, 0) to (100, 0).
    const QPointF start = pointValue(values, QStringLiteral("startPoint"), QPointF(0.0, 0.0));
    const QPointF end = pointValue(values, QStringLiteral("endPoint"), QPointF(100.0, 0.0));

    QGradientStops stops;
    const QVariant colors = valueOf(values, QStringLiteral("colors"));
    if (colors.canConvert<model::Gradient>()) {
        for (const model::GradientStop& stop : colors.value<model::Gradient>().stops)
            stops.append(QGradientStop(std::clamp(stop.position, 0.0, 1.0), stop.color));
    }
    if (stops.isEmpty())
        stops = {QGradientStop(0.0, QColor(Qt::white)), QGradientStop(1.0, QColor(Qt::black))};
    // Stable, so stops at one position keep their order and make a hard edge.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });

    separateEqualStops(stops);

    // A gradientType of 1 makes a radial gradient; any other value makes a linear one.
    if (int(numberValue(values, QStringLiteral("gradientType"), 0.0)) == 1) {
        // The radius is the start-to-end distance, kept above zero so the radial gradient is never
        // degenerate.
        const double radius = std::max(std::hypot(end.x() - start.x(), end.y() - start.y()), 1e-6);
        // The highlight length is in percent of the radius and is clamped to ±0.99, which keeps
        // the focal point inside the circle.
        const double h = std::clamp(numberValue(values, QStringLiteral("highlightLength"), 0.0) / 100.0, -0.99, 0.99);
        const double angle = std::atan2(end.y() - start.y(), end.x() - start.x()) +
                             numberValue(values, QStringLiteral("highlightAngle"), 0.0) * std::numbers::pi / 180.0;
        // The focal point lies along the start-to-end direction turned by highlightAngle degrees.
        // For example, start (0, 0), end (100, 0), length 50 and angle 0 put it at (50, 0).
        const QPointF focal = start + h * radius * QPointF(std::cos(angle), std::sin(angle));
        QRadialGradient radial(start, radius, focal);
        radial.setStops(stops);
        return QBrush(radial);
    }
    QLinearGradient linear(start, end);
    linear.setStops(stops);
    return QBrush(linear);
}

int toCompositionMode(int blendMode)
{
    switch (blendMode) {
    case model::BlendModeDarken:
        return QPainter::CompositionMode_Darken;
    case model::BlendModeMultiply:
        return QPainter::CompositionMode_Multiply;
    case model::BlendModeColorBurn:
        return QPainter::CompositionMode_ColorBurn;
    case model::BlendModeAdd:
    // Add and linear dodge both map to Qt's additive Plus mode.
    case model::BlendModeLinearDodge:
        return QPainter::CompositionMode_Plus;
    case model::BlendModeLighten:
        return QPainter::CompositionMode_Lighten;
    case model::BlendModeScreen:
        return QPainter::CompositionMode_Screen;
    case model::BlendModeColorDodge:
        return QPainter::CompositionMode_ColorDodge;
    case model::BlendModeOverlay:
        return QPainter::CompositionMode_Overlay;
    case model::BlendModeSoftLight:
        return QPainter::CompositionMode_SoftLight;
    case model::BlendModeHardLight:
        return QPainter::CompositionMode_HardLight;
    case model::BlendModeDifference:
        return QPainter::CompositionMode_Difference;
    case model::BlendModeExclusion:
        return QPainter::CompositionMode_Exclusion;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

QRectF vectorItemBounds(const VectorItem& item)
{
    QRectF bounds = unblurredBounds(item);
    if (bounds.isNull() || !hasBlur(item))
        return bounds;
    // Each side grows by twice the blur plus one layer unit, e.g. 11 for blur 5. A negative
    // component counts as 0.
    const double gx = 2.0 * std::max(item.blur.x(), 0.0) + 1.0;
    const double gy = 2.0 * std::max(item.blur.y(), 0.0) + 1.0;
    return bounds.adjusted(-gx, -gy, gx, gy);
}

void drawVectorItem(QPainter& painter, const VectorItem& item, const QTransform& transform)
{
    // This replaces the painter's transform; callers pass the full item-to-device transform.
    painter.setTransform(transform);
    if (!item.stroke) {
        // A fill uses the path's own fill rule, set in paintNodeItem.
        painter.fillPath(item.path, item.brush);
        return;
    }
    // The stroker would widen a zero width to one unit; such a stroke shows nothing.
    if (item.pen.widthF() <= kMinPenWidth)
        return;
    // s is the larger axis scale of the transform. The curve threshold shrinks as s grows, so
    // flattened curves stay smooth in device pixels: s = 2 gives 0.015, and scales up to 0.12
    // reach the 0.25 cap.
    const double s =
        std::max(std::hypot(transform.m21(), transform.m22()), std::hypot(transform.m11(), transform.m12()));
    QPainterPathStroker stroker(item.pen);
    stroker.setCurveThreshold(std::min(0.03 / std::max(s, 1e-6), 0.25));
    QPainterPath outline = stroker.createStroke(item.path);
    // A stroke outline overlaps itself at joins and crossings; odd-even filling would punch holes
    // there.
    outline.setFillRule(Qt::WindingFill);
    painter.fillPath(outline, item.brush);
}

QRectF vectorItemsBounds(const VectorItems& items)
{
    QRectF bounds;
    for (const VectorItem& item : items) {
        // Transparent items add nothing. vectorItemBounds alone would still measure them.
        if (item.opacity <= 0.0)
            continue;
        const QRectF one = vectorItemBounds(item);
        if (!one.isEmpty())
            bounds = bounds.isNull() ? one : bounds.united(one);
    }
    return bounds;
}

void hashVectorItems(const VectorItems& items, QCryptographicHash& hash)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The item count goes first, so lists differing only in length also hash differently.
    stream << qint32(items.size());
    for (const VectorItem& item : items) {
        stream << item.path << qint32(item.path.fillRule()) << item.transform << qint8(item.stroke ? 1 : 0)
               << item.brush;
        // The pen is streamed only for strokes, so a fill's unused pen never changes the hash.
        if (item.stroke)
            stream << item.pen;
        stream << item.opacity << qint32(item.compositionMode) << item.blur;
    }
    hash.addData(bytes);
}

core::FrameBuffer rasterizeVectorItems(const VectorItems& items, const QTransform& layerToGrid, const QRect& target)
{
    // An empty target or one over either cap yields an empty buffer rather than an allocation.
    if (target.isEmpty() || target.width() > kMaxRasterSide || target.height() > kMaxRasterSide ||
        qint64(target.width()) * target.height() > kMaxRasterPixels)
        return {};
    QImage image(target.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // toImage maps layer coordinates into target-local pixels, with the target's top-left at
        // (0, 0).
        const QTransform toImage = layerToGrid * QTransform::fromTranslate(-target.left(), -target.top());
        // Index 0 lies on top, so it is painted last.
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            const VectorItem& item = *it;
            // Invisible and empty items are skipped before any painter state is changed.
            if (item.opacity <= 0.0 || item.path.isEmpty())
                continue;
            if (hasBlur(item)) {
                drawBlurredItem(painter, item, layerToGrid, toImage, image.size());
                continue;
            }
            // Opacity and composition mode are set for every item because painter state carries
            // over from the previous item.
            painter.setOpacity(std::clamp(item.opacity, 0.0, 1.0));
            painter.setCompositionMode(QPainter::CompositionMode(item.compositionMode));
            drawVectorItem(painter, item, item.transform * toImage);
        }
    }
    return fromArgb32Premultiplied(image);
}

} // namespace qv::render::detail
