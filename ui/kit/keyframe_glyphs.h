// KeyframeGlyphs: stateless painters for keyframes, the current-time indicator, markers, the key navigator, the
// stopwatch and the layer switches, so they look alike wherever they appear.
#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QPainterPath;
class QPixmap;
class QPointF;
class QRectF;
class QString;

namespace qv::ui::KeyframeGlyphs {

// Half shapes of a keyframe side: 0 linear, 1 Bezier, 2 auto Bezier, 3 hold; others draw nothing.
enum GlyphKind : int { linearKind, bezierKind, autoBezierKind, holdKind };

// Not the model's switch numbering: the quality glyph stands for the layer's quality setting.
enum SwitchGlyph : int {
    switchVideo,
    switchAudio,
    switchSolo,
    switchLock,
    switchShy,
    switchCollapse,
    switchQuality,
    switchEffects,
    switchFrameBlend,
    switchMotionBlur,
    switchAdjustment,
    switch3d,
};

// Navigator parts; -1 is none.
enum NavigatorPart : int { previousKeyPart, toggleKeyPart, nextKeyPart };

// The point moved onto the centre of a device pixel under the painter's translation and device pixel ratio.
QPointF snapToPixelCenter(QPainter* painter, const QPointF& point);

// Appends one closed half shape starting at (0, -r); side is +1 for the right (outgoing) half, -1 for the left.
void keyframeHalfPath(QPainterPath& path, int kind, double r, double side);

// An invalid fill takes the theme's keyframe colour.
void paintKeyframe(QPainter* painter, const QPointF& centre, int inKind, int outKind, bool selected, double size,
                   const QColor& fill);
QPixmap keyframePixmap(int inKind, int outKind, bool selected, qreal dpr, double size);

void paintCurrentTime(QPainter* painter, double x, double top, double bottom);
// A pentagon 9 px wide and 10 px high pointing down at the tip; an invalid fill takes the marker colour.
void paintMarker(QPainter* painter, const QPointF& tip, const QColor& fill);

QRectF navigatorPartRect(const QRectF& rect, int part);
int navigatorPartAt(const QRectF& rect, const QPointF& point);
void paintKeyNavigator(QPainter* painter, const QRectF& rect, bool hasPrevious, bool onKeyframe, bool hasNext,
                       int hoveredPart, bool enabled);
// Swapped hovered part and enabled flag would convert silently; this makes them a compile error.
void paintKeyNavigator(QPainter* painter, const QRectF& rect, bool hasPrevious, bool onKeyframe, bool hasNext,
                       bool enabled, int hoveredPart) = delete;

void paintStopwatch(QPainter* painter, const QRectF& rect, bool animated, bool enabled, bool hovered);
void paintLayerSwitch(QPainter* painter, const QRectF& rect, SwitchGlyph glyph, bool on, bool enabled, bool hovered);

// Empty for a value outside the table.
QString switchIconName(SwitchGlyph glyph);
QString switchName(SwitchGlyph glyph);
QString switchToolTip(SwitchGlyph glyph);

} // namespace qv::ui::KeyframeGlyphs
