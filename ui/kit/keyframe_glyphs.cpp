/*
 * Paints the small timeline glyphs: keyframe outlines built from two half shapes, the current-time
 * line, markers, the key navigator, the stopwatch and layer switches. It also gives switch names,
 * tool tips and icon names from one table indexed by SwitchGlyph. Each paint function returns at
 * once on a null painter. The shape painters snap their anchor points to device pixel centres
 * through snapToPixelCenter and save and restore the painter state. Colours come from Theme roles,
 * and an invalid fill colour falls back to the theme's default for keyframes and markers.
 */
#include "ui/kit/keyframe_glyphs.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace qv::ui::KeyframeGlyphs {

namespace {

// Must match the context literal in each QT_TRANSLATE_NOOP below, or translate finds no entry.
constexpr char kContext[] = "qv::ui::KeyframeGlyphs";

struct SwitchEntry
{
    const char* icon;
    const char* name;
    const char* toolTip;
};

// Looked up with the SwitchGlyph value as the index, so entry i serves the glyph whose value is i.
constexpr SwitchEntry kSwitches[] = {
    {"switch-video", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Video"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Video: shows or hides the layer")},
    {"switch-audio", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Audio"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Audio: turns the layer's sound on or off")},
    {"switch-solo", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Solo"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Solo: shows only the soloed layers")},
    {"switch-lock", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Lock"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Lock: protects the layer from changes")},
    {"switch-shy", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Shy"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Shy: hides the layer in the timeline while Hide Shy Layers is on")},
    {"switch-collapse", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Collapse Transformations"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Collapse Transformations / Continuously Rasterize")},
    {"switch-quality", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Quality"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Quality: draft or best sampling")},
    {"switch-effects", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Effects"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Effects: turns all effects of the layer on or off")},
    {"switch-frame-blend", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Frame Blending"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Frame Blending: blends frames of time-stretched footage")},
    {"switch-motion-blur", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Motion Blur"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Motion Blur: blurs the layer along its movement")},
    {"switch-adjustment", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Adjustment Layer"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "Adjustment Layer: applies the layer's effects to everything below")},
    {"switch-3d", QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "3D Layer"),
     QT_TRANSLATE_NOOP("qv::ui::KeyframeGlyphs", "3D Layer")},
};

// The exclusive upper bound that switchEntry checks.
constexpr int kSwitchCount = int(sizeof(kSwitches) / sizeof(kSwitches[0]));

// Null for an out-of-range glyph. The three name functions then return an empty string instead of
// reading past the table.
const SwitchEntry* switchEntry(SwitchGlyph glyph)
{
    return glyph >= 0 && glyph < kSwitchCount ? &kSwitches[glyph] : nullptr;
}

QPen outlinePen(const QColor& color, qreal width, Qt::PenJoinStyle join = Qt::MiterJoin)
{
    QPen pen(color, width, Qt::SolidLine, Qt::SquareCap, join);
    return pen;
}

// Falls back to 1 when the painter has no device.
qreal deviceRatio(QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    return device ? device->devicePixelRatio() : 1.0;
}

// Halves away from zero, as pixel sizes are rounded throughout the kit.
int roundHalfAway(double value)
{
    // For example, 1.5 gives 2 and -1.5 gives -2.
    return int(std::lround(value));
}

} // namespace

// Works in device pixels of the translated point. With dpr 2, no translation and x 3.2: floor(6.4)
// = 6, plus 0.5 gives 6.5, divided by 2 gives 3.25, the centre of that device pixel. Only the
// translation of the world transform is used. A null painter means ratio 1 and no translation.
QPointF snapToPixelCenter(QPainter* painter, const QPointF& point)
{
    const qreal dpr = painter ? deviceRatio(painter) : 1.0;
    const QTransform& world = painter ? painter->worldTransform() : QTransform();
    const qreal tx = world.dx();
    const qreal ty = world.dy();
    return QPointF((std::floor((tx + point.x()) * dpr) + 0.5) / dpr - tx,
                   (std::floor((ty + point.y()) * dpr) + 0.5) / dpr - ty);
}

namespace {

// One half's edge from the top point (0, -r) to the bottom point (0, r), or back up when reversed; false for a kind
// without a shape. Both halves run along the axis, so the right edge down and the left edge up close the outline of
// their union without a path boolean.
bool appendHalfEdge(QPainterPath& path, int kind, double r, double s, bool upwards)
{
    // Every caller's current point is the tip where the arc starts (top going down, bottom going
    // up), so arcTo adds no connecting line.
    if (kind == autoBezierKind) {
        // 90 degrees is the top point; the right half turns clockwise, the left half counter-clockwise.
        const QRectF circle(-r, -r, 2 * r, 2 * r);
        if (upwards)
            path.arcTo(circle, 270, 180 * s);
        else
            path.arcTo(circle, 90, -180 * s);
        return true;
    }
    // The points are listed top to bottom after the starting tip. The sign of s mirrors them to
    // the right of the axis or to the left.
    QPointF points[4];
    int count = 0;
    switch (kind) {
    case linearKind:
        // A single point at half-width r makes the half a triangle, and two such halves give the
        // plain diamond.
        points[count++] = {s * r, 0};
        break;
    case bezierKind:
        // The middle point pulled in to 0.3 r gives a concave waist between corners at 0.86 r that
        // are level with the tips.
        points[count++] = {0.86 * s * r, -r};
        points[count++] = {0.3 * s * r, 0};
        points[count++] = {0.86 * s * r, r};
        break;
    // A rectangle 0.86 r wide that runs the full height from tip to tip.
    case holdKind:
        points[count++] = {0.86 * s * r, -r};
        points[count++] = {0.86 * s * r, r};
        break;
    // Adds nothing to the path, so the caller can put the straight axis line in its place.
    default:
        return false;
    }
    // Going upwards walks the points in reverse, so the edge runs bottom to top.
    for (int i = 0; i < count; ++i)
        path.lineTo(points[upwards ? count - 1 - i : i]);
    // Ends on the opposite tip, so the other half can continue from there.
    path.lineTo(0, upwards ? -r : r);
    return true;
}

} // namespace

// Builds one closed half on its own, starting at the top tip; a positive side gives the right half
// and a negative side the left. A kind without a shape adds nothing.
void keyframeHalfPath(QPainterPath& path, int kind, double r, double side)
{
    QPainterPath half(QPointF(0, -r));
    if (!appendHalfEdge(half, kind, r, side, false))
        return;
    half.closeSubpath();
    path.addPath(half);
}

void paintKeyframe(QPainter* painter, const QPointF& centre, int inKind, int outKind, bool selected, double size,
                   const QColor& fill)
{
    if (!painter)
        return;
    const QPointF at = snapToPixelCenter(painter, centre);
    // The 1.5 keeps the 1-unit outline inside size: size 11 gives r = 4.75, a 9.5-unit shape plus
    // half the pen on each side.
    const double r = (size - 1.5) * 0.5;
    QPainterPath outline(QPointF(0, -r));
    const bool right = appendHalfEdge(outline, outKind, r, 1.0, false);
    // A right half without a shape becomes the straight axis, so the left half still starts from
    // the bottom tip.
    if (!right)
        outline.lineTo(0, r);
    const bool left = appendHalfEdge(outline, inKind, r, -1.0, true);
    if (!right && !left)
        return;
    outline.closeSubpath();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(at);
    // Selection overrides any custom fill; an invalid fill means the theme's keyframe colour.
    painter->setBrush(selected ? Theme::color(Theme::keyframeSelected)
                               : (fill.isValid() ? fill : Theme::color(Theme::keyframe)));
    painter->setPen(outlinePen(Theme::color(selected ? Theme::textBright : Theme::border), 1.0));
    painter->drawPath(outline);
    painter->restore();
}

QPixmap keyframePixmap(int inKind, int outKind, bool selected, qreal dpr, double size)
{
    // One spare logical unit on each side keeps the antialiased outline inside the pixmap. Size 11
    // gives logical 13, and at dpr 1.5 a side of round(19.5) = 20 device pixels, never less than
    // 1.
    const double logical = std::ceil(size) + 2;
    const int side = std::max(1, roundHalfAway(logical * dpr));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintKeyframe(&painter, QPointF(logical / 2, logical / 2), inKind, outKind, selected, size, QColor());
    return pixmap;
}

void paintCurrentTime(QPainter* painter, double x, double top, double bottom)
{
    if (!painter)
        return;
    const QPointF p = snapToPixelCenter(painter, QPointF(x, top));
    const qreal dpr = deviceRatio(painter);
    // Whole device pixels, so the line stays crisp on fractional ratios.
    const qreal width = std::max(roundHalfAway(dpr), 1) / dpr;
    const QColor color = Theme::color(Theme::currentTime);

    painter->save();
    // Antialiasing is off so the snapped rectangle fills whole pixels. It is turned back on for
    // the slanted edges of the head.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRectF(p.x() - width / 2, top, width, bottom - top), color);

    // An 11-unit-wide head hanging from top: straight sides for 6 units, then a point 11 below top
    // on the line's x.
    QPainterPath head;
    head.moveTo(p.x() - 5.5, top);
    head.lineTo(p.x() + 5.5, top);
    head.lineTo(p.x() + 5.5, top + 6);
    head.lineTo(p.x(), top + 11);
    head.lineTo(p.x() - 5.5, top + 6);
    head.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPath(head);
    painter->restore();
}

void paintMarker(QPainter* painter, const QPointF& tip, const QColor& fill)
{
    if (!painter)
        return;
    const QPointF p = snapToPixelCenter(painter, tip);
    // A 9-unit-wide pentagon whose point is the tip, with its body rising 10 units above it.
    QPainterPath path;
    path.moveTo(p);
    path.lineTo(p.x() + 4.5, p.y() - 4.5);
    path.lineTo(p.x() + 4.5, p.y() - 10);
    path.lineTo(p.x() - 4.5, p.y() - 10);
    path.lineTo(p.x() - 4.5, p.y() - 4.5);
    path.closeSubpath();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(outlinePen(Theme::color(Theme::border), 1.0));
    painter->setBrush(fill.isValid() ? fill : Theme::color(Theme::marker));
    painter->drawPath(path);
    painter->restore();
}

QRectF navigatorPartRect(const QRectF& rect, int part)
{
    if (part < previousKeyPart || part > nextKeyPart)
        return QRectF();
    // The three parts share a strip at most 42 units wide, centred in rect; each is a third of it,
    // offset by part times its width. A 60-wide rect gives 14-wide parts in a strip starting 21
    // left of centre.
    const qreal width = std::min(rect.width(), qreal(42)) / 3;
    return QRectF(rect.center().x() - 1.5 * width + part * width, rect.top(), width, rect.height());
}

// Neighbouring rects share an edge that QRectF::contains counts as inside both, so the lower part
// wins there. Returns -1 when no part contains the point.
int navigatorPartAt(const QRectF& rect, const QPointF& point)
{
    for (int part = previousKeyPart; part <= nextKeyPart; ++part) {
        if (navigatorPartRect(rect, part).contains(point))
            return part;
    }
    return -1;
}

void paintKeyNavigator(QPainter* painter, const QRectF& rect, bool hasPrevious, bool onKeyframe, bool hasNext,
                       int hoveredPart, bool enabled)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const int part : {previousKeyPart, nextKeyPart}) {
        // d flips the arrow: -1 points it left for the previous key, +1 right for the next.
        const double d = part == previousKeyPart ? -1 : 1;
        const bool active = part == previousKeyPart ? hasPrevious : hasNext;
        const QPointF c = snapToPixelCenter(painter, navigatorPartRect(rect, part).center());
        // Greyed when disabled or when there is no key that way; otherwise brighter under the
        // hover.
        const Theme::Role role = !(enabled && active)  ? Theme::textDisabled
                                 : hoveredPart == part ? Theme::textBright
                                                       : Theme::text;
        const QPointF arrow[] = {{c.x() + 3 * d, c.y()}, {c.x() - 2.5 * d, c.y() - 4}, {c.x() - 2.5 * d, c.y() + 4}};
        painter->setBrush(Theme::color(role));
        painter->drawPolygon(arrow, 3);
    }

    const QPointF c = snapToPixelCenter(painter, navigatorPartRect(rect, toggleKeyPart).center());
    const Theme::Role base = !enabled                       ? Theme::textDisabled
                             : hoveredPart == toggleKeyPart ? Theme::textBright
                                                            : Theme::textDim;
    const QPointF diamond[] = {{c.x(), c.y() - 4.5}, {c.x() + 4.5, c.y()}, {c.x(), c.y() + 4.5}, {c.x() - 4.5, c.y()}};
    // On a keyframe the pen and fill use the selected keyframe colour; when disabled, the pen
    // takes the base role and the fill turns grey.
    painter->setPen(outlinePen(Theme::color(onKeyframe && enabled ? Theme::keyframeSelected : base), 1.2));
    if (onKeyframe)
        painter->setBrush(Theme::color(enabled ? Theme::keyframeSelected : Theme::textDisabled));
    else
        painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(diamond, 4);
    painter->restore();
}

void paintStopwatch(QPainter* painter, const QRectF& rect, bool animated, bool enabled, bool hovered)
{
    if (!painter)
        return;
    // At most 16 units and never larger than the shorter side of rect.
    const qreal side = std::min({rect.width(), rect.height(), qreal(16)});
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // Disabled outranks animated, and animated outranks hover.
    const Theme::Role role = !enabled   ? Theme::textDisabled
                             : animated ? Theme::accent
                             : hovered  ? Theme::textBright
                                        : Theme::textDim;
    Theme::paintIcon(painter, square, animated ? QStringLiteral("stopwatch-on") : QStringLiteral("stopwatch"),
                     Theme::color(role));
}

void paintLayerSwitch(QPainter* painter, const QRectF& rect, SwitchGlyph glyph, bool on, bool enabled, bool hovered)
{
    if (!painter)
        return;
    const qreal side = std::min({rect.width(), rect.height(), qreal(16)});
    // A half-unit corner and a side one unit smaller put the unantialiased 1-unit outline on whole
    // pixel rows at ratio 1 with whole-unit translation.
    const QRectF box(std::floor(rect.center().x() - side / 2) + 0.5, std::floor(rect.center().y() - side / 2) + 0.5,
                     side - 1, side - 1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (hovered && enabled)
        painter->fillRect(box, Theme::color(Theme::hover));
    if (on) {
        // Only solo and lock get their own colour when on; the other switches use the plain text
        // colour.
        const Theme::Role role = !enabled              ? Theme::textDisabled
                                 : glyph == switchSolo ? Theme::accent
                                 : glyph == switchLock ? Theme::warning
                                                       : Theme::text;
        // Undoes the half-unit snap back to a whole-unit square, then insets it one unit on each
        // side: side 16 gives a 14-unit icon.
        const QRectF iconRect = QRectF(box.left() - 0.5, box.top() - 0.5, side, side).adjusted(1, 1, -1, -1);
        const QString name = switchIconName(glyph);
        const QColor ink = Theme::color(role);
        // Timeline rows paint hundreds of switches per repaint: blit the cached picture wherever it lands unscaled.
        const qreal iconSide = iconRect.width();
        // iconPixmap takes a whole size, so the cached pixmap is used only for a translation-only
        // transform and a whole icon side of at least 1. Otherwise the icon is painted scaled.
        if (painter->worldTransform().type() <= QTransform::TxTranslate && iconSide >= 1 &&
            iconSide == std::floor(iconSide))
            painter->drawPixmap(iconRect.topLeft(), Theme::iconPixmap(name, int(iconSide), deviceRatio(painter), ink));
        else
            Theme::paintIcon(painter, iconRect, name, ink);
    } else {
        // The dim text colour, thinned: it stands off the row in both themes (the light border colour all but
        // vanished on light rows).
        QColor edge = Theme::color(Theme::textDim);
        // Alpha 90 of 255 when enabled and 40 when disabled.
        edge.setAlpha(enabled ? 90 : 40);
        painter->setPen(outlinePen(edge, 1.0, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        // Inset two units inside the box, so the off state shows as a smaller outlined square.
        painter->drawRect(box.adjusted(2, 2, -2, -2));
    }
    painter->restore();
}

QString switchIconName(SwitchGlyph glyph)
{
    const SwitchEntry* entry = switchEntry(glyph);
    // Icon names are not translated, unlike the name and tool tip.
    return entry ? QString::fromLatin1(entry->icon) : QString();
}

QString switchName(SwitchGlyph glyph)
{
    const SwitchEntry* entry = switchEntry(glyph);
    // Translated on each call, so the text follows whichever translator is installed at that time.
    return entry ? QCoreApplication::translate(kContext, entry->name) : QString();
}

QString switchToolTip(SwitchGlyph glyph)
{
    const SwitchEntry* entry = switchEntry(glyph);
    return entry ? QCoreApplication::translate(kContext, entry->toolTip) : QString();
}

} // namespace qv::ui::KeyframeGlyphs
