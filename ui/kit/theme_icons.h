// Themed icons: monochrome SVG drawings recoloured at paint time, their cached pixmaps and the application icon.
#pragma once

#include <QtGlobal>

class QByteArray;
class QColor;
class QIcon;
class QPainter;
class QPixmap;
class QRectF;
class QSize;
class QString;

namespace qv::ui::Theme {

// ":/fy/icons/<name>.svg".
QString iconPath(const QString& name);
bool hasIcon(const QString& name);
// The SVG bytes, empty for a missing icon (reported once per name).
QByteArray iconSource(const QString& name);

// Null for a missing icon; otherwise coloured from the theme by mode and state whenever it is drawn.
QIcon icon(const QString& name);

// Draws the icon in the colour (its alpha as opacity), centred in the rectangle without distortion.
void paintIcon(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color);

// A square pixmap of round(size x ratio) device pixels (at least 1), from the cache.
QPixmap iconPixmap(const QString& name, int size, qreal devicePixelRatio, const QColor& color);
// The cached pixmap for any device size; null for an empty size or a missing icon.
QPixmap renderIconPixmap(const QString& name, const QSize& devicePixels, qreal devicePixelRatio, const QColor& color);

QIcon appIcon();
QPixmap appPixmap(int size, qreal devicePixelRatio);

} // namespace qv::ui::Theme
