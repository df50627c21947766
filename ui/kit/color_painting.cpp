/*
 * Paints the small colour elements the colour widgets share: swatches, the checkerboard shown
 * behind colours that are not opaque, and focus frames. Each function returns at once on a null
 * painter and wraps its drawing in save and restore, so the caller's pen, brush, render hints and
 * clip come back unchanged. paintColorSwatch calls paintCheckerboard for colours that are not
 * opaque, and every colour drawn here comes from the theme.
 */
#include "ui/kit/color_painting.h"

#include "ui/kit/theme.h"

#include <QBrush>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace qv::ui {

void paintColorSwatch(QPainter* painter, const QRectF& rect, const QColor& color, bool enabled)
{
    if (!painter)
        return;
    painter->save();
    // The one-pixel inset leaves the outer ring free for the border drawn last, so no fill ever
    // covers it.
    const QRectF inner = rect.adjusted(1, 1, -1, -1);
    if (color.isValid()) {
        if (color.alpha() < 255)
            paintCheckerboard(painter, inner, 4);
        painter->fillRect(inner, color);
    } else {
        painter->fillRect(inner, Theme::color(Theme::input));
        // A nested save limits the antialiasing and the clip to the diagonal alone; the veil and
        // the border below are drawn without them.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipRect(inner, Qt::IntersectClip);
        painter->setPen(QPen(Theme::color(Theme::error), 1.5));
        painter->drawLine(inner.bottomLeft(), inner.topRight());
        painter->restore();
    }
    if (!enabled) {
        QColor veil = Theme::color(Theme::panel);
        veil.setAlpha(150);
        painter->fillRect(inner, veil);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Theme::color(Theme::borderLight), 1));
    // Insetting by half a pixel puts the one-pixel line on pixel centres, so with antialiasing off
    // it lands exactly on the outer ring of pixels.
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

void paintCheckerboard(QPainter* painter, const QRectF& rect, int cell)
{
    if (!painter)
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The cell size in device pixels, never below one; for example a 4-pixel cell at ratio 1.5
    // becomes 6 device pixels.
    const int c = std::max(1, int(std::lround(cell * ratio)));
    // The tile is drawn in device pixels and scaled back, so the cells stay sharp on any screen.
    QImage tile(2 * c, 2 * c, QImage::Format_RGB32);
    tile.fill(Theme::color(Theme::transparencyLight));
    {
        QPainter tilePainter(&tile);
        const QColor dark = Theme::color(Theme::transparencyDark);
        // The dark cells sit top right and bottom left, over the light fill, giving a 2 x 2
        // repeating tile.
        tilePainter.fillRect(QRect(c, 0, c, c), dark);
        tilePainter.fillRect(QRect(0, c, c, c), dark);
    }
    QBrush brush(tile);
    QTransform transform;
    // The pattern starts at the rectangle's corner, not at the device origin, and scaling by 1 /
    // ratio maps the 2c-pixel tile back to 2 x cell logical pixels.
    transform.translate(rect.left(), rect.top());
    transform.scale(1.0 / ratio, 1.0 / ratio);
    brush.setTransform(transform);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // With smoothing off the scaled tile is sampled pixel for pixel, so cell edges do not blur.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->fillRect(rect, brush);
    painter->restore();
}

void paintFocusFrame(QPainter* painter, const QRect& rect)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Theme::color(Theme::accent), 1));
    // Shrinking by one on the right and bottom keeps the outline of an integer rectangle inside
    // it.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace qv::ui
