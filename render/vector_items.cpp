#include "render/vector_items.h"

#include "core/frame_buffer.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "render/compositing.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>

namespace qv::render::detail {

namespace {

// Larger targets are refused rather than allocated.
constexpr qint64 kMaxRasterPixels = qint64(1) << 28;
constexpr int kMaxRasterSide = 16384;

QRectF itemBounds(const VectorItem& item)
{
    QRectF bounds = item.path.controlPointRect();
    if (item.stroke) {
        const qreal half = item.pen.widthF() / 2.0;
        bounds.adjust(-half, -half, half, half);
    }
    return item.transform.mapRect(bounds);
}

} // namespace

VectorItems layerVectorItems(const model::EvalContext&, const model::Layer&)
{
    // Text and shape content is not drawn yet.
    return {};
}

QRectF vectorItemsBounds(const VectorItems& items)
{
    QRectF bounds;
    for (const VectorItem& item : items) {
        if (item.opacity <= 0.0)
            continue;
        const QRectF one = itemBounds(item);
        if (!one.isEmpty())
            bounds = bounds.isNull() ? one : bounds.united(one);
    }
    return bounds;
}

void hashVectorItems(const VectorItems& items, QCryptographicHash& hash)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(items.size());
    for (const VectorItem& item : items) {
        stream << item.path << qint32(item.path.fillRule()) << item.transform << qint8(item.stroke ? 1 : 0)
               << item.brush;
        if (item.stroke)
            stream << item.pen;
        stream << item.opacity << qint32(item.compositionMode) << item.blur;
    }
    hash.addData(bytes);
}

core::FrameBuffer rasterizeVectorItems(const VectorItems& items, const QTransform& layerToGrid, const QRect& target)
{
    if (target.isEmpty() || target.width() > kMaxRasterSide || target.height() > kMaxRasterSide ||
        qint64(target.width()) * target.height() > kMaxRasterPixels)
        return {};
    QImage image(target.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QTransform toImage = layerToGrid * QTransform::fromTranslate(-target.left(), -target.top());
        // Index 0 lies on top, so it is painted last.
        for (auto it = items.crbegin(); it != items.crend(); ++it) {
            const VectorItem& item = *it;
            if (item.opacity <= 0.0)
                continue;
            painter.setTransform(item.transform * toImage);
            painter.setOpacity(qBound(0.0, item.opacity, 1.0));
            painter.setCompositionMode(QPainter::CompositionMode(item.compositionMode));
            if (item.stroke) {
                QPen pen = item.pen;
                pen.setBrush(item.brush);
                painter.strokePath(item.path, pen);
            } else {
                painter.fillPath(item.path, item.brush);
            }
        }
    }
    return fromArgb32Premultiplied(image);
}

} // namespace qv::render::detail
