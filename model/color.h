// Colour text as files and console tools write it, and colour blending for animation.
#pragma once

class QColor;
class QString;

namespace qv::model {

// Reads "none"/"transparent", "#argb", "rgb(...)"/"rgba(...)" and Qt's colour names.
// Returns false and leaves *out untouched when the text names no colour.
bool parseColor(const QString& text, QColor* out);

// "#rrggbb", or "#aarrggbb" when the colour is not opaque.
QString formatColor(const QColor& color);

// Straight (not premultiplied) RGBA blend; t is not clamped, the components are.
QColor interpolateColor(const QColor& from, const QColor& to, double t);

} // namespace qv::model
