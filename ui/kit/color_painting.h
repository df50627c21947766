// Colour swatches, checkerboards and focus frames, painted in the theme's colours by the colour widgets and others.
#pragma once

class QColor;
class QPainter;
class QRect;
class QRectF;

namespace qv::ui {

// An invalid colour is no colour: the input fill crossed by a diagonal in the error colour. Colours that are not
// opaque show over a checkerboard; a disabled swatch is veiled by the panel colour.
void paintColorSwatch(QPainter* painter, const QRectF& rect, const QColor& color, bool enabled);
// Cells of `cell` logical pixels, sharp at the device's pixel ratio.
void paintCheckerboard(QPainter* painter, const QRectF& rect, int cell);
// A one-pixel accent frame inside the rectangle.
void paintFocusFrame(QPainter* painter, const QRect& rect);

} // namespace qv::ui
