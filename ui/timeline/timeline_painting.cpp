/*
 * Paints the timeline's small controls (check boxes, drop-downs, disclosure triangles) with
 * QPainter, and maps model values to display text. Icons, layer switches and stopwatches are drawn
 * through a pixmap cache instead. Each cached call builds a string key from everything that
 * changes the look, including the device pixel ratio. It renders into the shared process-wide hash
 * only on a miss, then draws the pixmap centred and snapped to device pixels. The text helpers
 * formatNumber, unitSuffix and valueTextParts feed valueText, and every label is translated in the
 * "qv::ui::Timeline" context.
 */
#include "ui/timeline/timeline_painting.h"

#include "model/color.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QColor>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

#include <cmath>
#include <iterator>

namespace qv::ui::Timeline {

namespace {

// This must equal the context written in every QT_TRANSLATE_NOOP marker below, or translate finds
// no entry and returns the source text.
constexpr const char* kContext = "qv::ui::Timeline";

QString timelineText(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// Without a painter or device this returns 1.0, so keys and pixmap sizes fall back to logical
// scale.
qreal painterRatio(QPainter* painter)
{
    const QPaintDevice* device = painter ? painter->device() : nullptr;
    return device ? device->devicePixelRatio() : 1.0;
}

// Shortest form, so keys read 1, 1.5, 2.
QString ratioKey(qreal dpr)
{
    return QString::number(dpr, 'g', QLocale::FloatingPointShortest);
}

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// An invalid label colour falls back to the theme's layer bar colour, so bars always get a usable
// colour.
QColor labelOrBarColor(int label)
{
    const QColor labelColor = Theme::labelColor(label);
    return labelColor.isValid() ? labelColor : Theme::color(Theme::layerBar);
}

// The unselected bar colour, before the edge darkens it.
QColor dimmedBarColor(int label)
{
    // Saturation drops to 75% and value to 85% in the light theme or 62% in the dark one. For
    // example, a dark-theme value of 200 becomes int(124.0) = 124.
    int h = 0, s = 0, v = 0;
    labelOrBarColor(label).getHsv(&h, &s, &v);
    const double f = Theme::isLight() ? 0.85 : 0.62;
    return QColor::fromHsv(h, int(s * 0.75), int(v * f), 255);
}

// Looks the key up and renders the pixmap only on a miss.
template <typename Render>
void paintCached(QPainter* painter, const QRectF& rect, const QString& key, const QSizeF& logicalSize, Render render)
{
    // Entries are never evicted here; the hash keeps growing until clearPixmapCache empties it.
    // Because render() runs only on a miss, the key must capture every input that changes the
    // pixmap.
    QHash<QString, QPixmap>& cache = pixmapCache();
    auto found = cache.constFind(key);
    if (found == cache.constEnd())
        found = cache.insert(key, render());
    drawPixmapCentered(painter, rect, found.value(), logicalSize);
}

// A transparent square of the logical side at the ratio, ready for a glyph painter.
QPixmap blankGlyphPixmap(int side, qreal dpr)
{
    // The device side is at least one pixel. An 18-point side at ratio 1.5 gives a 27-pixel
    // square, which paints in 18 logical units once the ratio is set.
    const int device = qMax(1, qRound(side * dpr));
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Each entry's index is the mask mode number that maskModeName receives, so the order must follow
// those values.
const char* const kMaskModes[] = {
    QT_TRANSLATE_NOOP("qv::ui::Timeline", "None"),       QT_TRANSLATE_NOOP("qv::ui::Timeline", "Add"),
    QT_TRANSLATE_NOOP("qv::ui::Timeline", "Subtract"),   QT_TRANSLATE_NOOP("qv::ui::Timeline", "Intersect"),
    QT_TRANSLATE_NOOP("qv::ui::Timeline", "Lighten"),    QT_TRANSLATE_NOOP("qv::ui::Timeline", "Darken"),
    QT_TRANSLATE_NOOP("qv::ui::Timeline", "Difference"),
};

// Each row is indexed by the track matte type and holds the long form and the short form that
// trackMatteName chooses between.
const struct
{
    const char* longForm;
    const char* shortForm;
} kTrackMattes[] = {
    {QT_TRANSLATE_NOOP("qv::ui::Timeline", "No Track Matte"), QT_TRANSLATE_NOOP("qv::ui::Timeline", "None")},
    {QT_TRANSLATE_NOOP("qv::ui::Timeline", "Alpha Matte"), QT_TRANSLATE_NOOP("qv::ui::Timeline", "Alpha")},
    {QT_TRANSLATE_NOOP("qv::ui::Timeline", "Alpha Inverted Matte"), QT_TRANSLATE_NOOP("qv::ui::Timeline", "A.Inv")},
    {QT_TRANSLATE_NOOP("qv::ui::Timeline", "Luma Matte"), QT_TRANSLATE_NOOP("qv::ui::Timeline", "Luma")},
    {QT_TRANSLATE_NOOP("qv::ui::Timeline", "Luma Inverted Matte"), QT_TRANSLATE_NOOP("qv::ui::Timeline", "L.Inv")},
};

// Only Hold and Bezier get their own glyphs; every other interpolation draws as linear, and
// autoBezier matters only for Bezier.
int keyGlyph(model::Interpolation interpolation, bool autoBezier)
{
    switch (interpolation) {
    case model::InterpolationHold:
        return KeyframeGlyphs::holdKind;
    case model::InterpolationBezier:
        return autoBezier ? KeyframeGlyphs::autoBezierKind : KeyframeGlyphs::bezierKind;
    default:
        return KeyframeGlyphs::linearKind;
    }
}

// Integer properties always show zero decimals, whatever meta.decimals holds.
int valueDecimals(const model::PropertyMeta& meta)
{
    return meta.integer ? 0 : meta.decimals;
}

} // namespace

// When selected, saturation becomes 85%, and value is kept in the light theme or scaled to 82% in
// the dark one, then raised by 6 and capped at 255. For example, dark v=200 gives 164+6=170, and
// light v=252 gives 258, capped to 255.
QColor layerBarColor(int label, bool selected)
{
    int h = 0, s = 0, v = 0;
    labelOrBarColor(label).getHsv(&h, &s, &v);
    const bool light = Theme::isLight();
    if (selected)
        return QColor::fromHsv(h, int(s * 0.85), qMin(255, int(v * (light ? 1.0 : 0.82)) + 6), 255);
    return dimmedBarColor(label);
}

QColor layerBarEdgeColor(int label, bool selected)
{
    if (selected)
        return Theme::color(Theme::textBright);
    // darker(150) divides the dimmed colour's brightness by 1.5, so an unselected edge always sits
    // below its bar.
    return dimmedBarColor(label).darker(150);
}

// The top-left corner comes from logicalSize, not from the pixmap, so callers must pass the size
// the pixmap was rendered at. For example, centre x 10.3, width 18 and ratio 1.5 give
// (1.3*1.5)=1.95, rounded to 2, then /1.5 = 1.333, which lies on a device pixel.
void drawPixmapCentered(QPainter* painter, const QRectF& rect, const QPixmap& pixmap, const QSizeF& logicalSize)
{
    if (!painter || pixmap.isNull())
        return;
    const qreal dpr = painterRatio(painter);
    const QPointF centre = rect.center();
    const qreal x = qRound((centre.x() - logicalSize.width() / 2) * dpr) / dpr;
    const qreal y = qRound((centre.y() - logicalSize.height() / 2) * dpr) / dpr;
    painter->drawPixmap(QPointF(x, y), pixmap);
}

QHash<QString, QPixmap>& pixmapCache()
{
    // This is a function-local static, so one hash built on first use serves every painter in the
    // process.
    static QHash<QString, QPixmap> cache;
    return cache;
}

void clearPixmapCache()
{
    // Swapping with an empty hash releases the buckets too, which clear() may keep.
    QHash<QString, QPixmap>().swap(pixmapCache());
}

void paintCheckBox(QPainter* painter, const QRectF& rect, bool checked, bool enabled)
{
    if (!painter)
        return;
    painter->save();
    // Antialiasing is off for the box, so a 1-pixel pen at half-pixel coordinates fills exactly
    // one row of pixels. The check mark turns it back on below.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QPointF centre = rect.center();
    // Flooring and then adding 0.5 puts the 12x12 box on pixel centres, about the rect's centre.
    const QRectF box(std::floor(centre.x() - 6) + 0.5, std::floor(centre.y() - 6) + 0.5, 12, 12);
    painter->setPen(QPen(Theme::color(enabled ? Theme::borderLight : Theme::border), 1.0, Qt::SolidLine));
    painter->setBrush(Theme::color(Theme::input));
    painter->drawRect(box);
    if (checked) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(Theme::color(enabled ? Theme::accent : Theme::textDisabled), 1.8, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        QPainterPath mark;
        mark.moveTo(box.left() + 2.5, box.center().y() + 0.5);
        mark.lineTo(box.left() + 5, box.bottom() - 3);
        mark.lineTo(box.right() - 2.5, box.top() + 3);
        painter->drawPath(mark);
    }
    painter->restore();
}

void paintDropDown(QPainter* painter, const QRectF& rect, const QString& text, bool enabled, bool hot)
{
    if (!painter)
        return;
    painter->save();
    // The rect is floored and inset by 2.5 on each side, which keeps the 1-pixel frame crisp and
    // inside the cell.
    const QRectF r(std::floor(rect.left()) + 2.5, std::floor(rect.top()) + 2.5, std::floor(rect.width()) - 5,
                   std::floor(rect.height()) - 5);
    painter->setRenderHint(QPainter::Antialiasing, false);
    QColor edge = Theme::color(Theme::borderLight);
    edge.setAlpha(hot ? 255 : 140);
    painter->setPen(QPen(edge, 1.0));
    painter->setBrush(Theme::color(hot ? Theme::hover : Theme::input));
    painter->drawRect(r);

    const QFont font = Theme::uiFont();
    // The text area leaves 5 units on the left and 14 on the right, where the arrow sits 7.5 units
    // in from the edge.
    const QRectF textRect = r.adjusted(5, 0, -14, 0);
    painter->setFont(font);
    painter->setPen(Theme::color(enabled ? Theme::text : Theme::textDisabled));
    // The width is clamped at zero so a very narrow cell elides to nothing rather than passing a
    // negative width.
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, qMax<qreal>(0, textRect.width()));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(enabled ? Theme::textDim : Theme::textDisabled));
    const qreal cx = r.right() - 7.5;
    const qreal cy = r.center().y() + 0.5;
    painter->drawPolygon(QPolygonF{{cx - 3.5, cy - 2}, {cx + 3.5, cy - 2}, {cx, cy + 2.5}});
    painter->restore();
}

void paintDisclosureTriangle(QPainter* painter, const QRectF& rect, bool expanded, const QColor& color)
{
    if (!painter)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    const qreal cx = rect.center().x();
    const qreal cy = rect.center().y();
    // When expanded the triangle points down; when collapsed it points right.
    if (expanded)
        painter->drawPolygon(QPolygonF{{cx - 4, cy - 2.5}, {cx + 4, cy - 2.5}, {cx, cy + 3}});
    else
        painter->drawPolygon(QPolygonF{{cx - 2.5, cy - 4}, {cx + 3, cy}, {cx - 2.5, cy + 4}});
    painter->restore();
}

void paintCachedIcon(QPainter* painter, const QRectF& rect, const QString& icon, const QColor& color, int size)
{
    if (!painter)
        return;
    const qreal dpr = painterRatio(painter);
    // The key holds the colour as hexadecimal ARGB, so the same icon in two colours or at two
    // ratios is cached twice.
    const QString key = QStringLiteral("i|%1|%2|%3|%4")
                            .arg(icon, QString::number(size), ratioKey(dpr), QString::number(color.rgba(), 16));
    paintCached(painter, rect, key, QSizeF(size, size), [&] { return Theme::iconPixmap(icon, size, dpr, color); });
}

void paintCachedLayerSwitch(QPainter* painter, const QRectF& rect, KeyframeGlyphs::SwitchGlyph glyph, bool on,
                            bool enabled, bool hot)
{
    if (!painter)
        return;
    const qreal dpr = painterRatio(painter);
    // The key includes the theme's lightness, so switching theme produces new entries instead of
    // reusing pixmaps drawn for the other theme.
    const QString key =
        QStringLiteral("s|%1|%2|%3|%4|%5|%6")
            .arg(QString::number(int(glyph)), bit(on), bit(enabled), bit(hot), ratioKey(dpr), bit(Theme::isLight()));
    paintCached(painter, rect, key, QSizeF(18, 18), [&] {
        QPixmap pixmap = blankGlyphPixmap(18, dpr);
        QPainter glyphPainter(&pixmap);
        // The glyph is painted in logical 18x18 coordinates, and the pixmap's device pixel ratio
        // scales it to device pixels.
        KeyframeGlyphs::paintLayerSwitch(&glyphPainter, QRectF(0, 0, 18, 18), glyph, on, enabled, hot);
        return pixmap;
    });
}

void paintCachedStopwatch(QPainter* painter, const QRectF& rect, bool animated, bool enabled, bool hot)
{
    if (!painter)
        return;
    const qreal dpr = painterRatio(painter);
    const QString key = QStringLiteral("w|%1|%2|%3|%4|%5")
                            .arg(bit(animated), bit(enabled), bit(hot), ratioKey(dpr), bit(Theme::isLight()));
    paintCached(painter, rect, key, QSizeF(16, 16), [&] {
        QPixmap pixmap = blankGlyphPixmap(16, dpr);
        QPainter glyphPainter(&pixmap);
        KeyframeGlyphs::paintStopwatch(&glyphPainter, QRectF(0, 0, 16, 16), animated, enabled, hot);
        return pixmap;
    });
}

int inKeyGlyph(const model::Keyframe& key)
{
    // The in and out glyphs share a single autoBezier flag and differ only by which interpolation
    // they read.
    return keyGlyph(key.inInterpolation, key.autoBezier);
}

int outKeyGlyph(const model::Keyframe& key)
{
    return keyGlyph(key.outInterpolation, key.autoBezier);
}

QString layerIconName(const model::ProjectSnapshot& snapshot, const model::Layer& layer)
{
    // The adjustment switch takes priority over the layer type.
    if (layer.switches.adjustment)
        return QStringLiteral("layer-adjustment");
    switch (layer.type) {
    case model::LayerTypeSolid:
        return QStringLiteral("solid");
    case model::LayerTypeText:
        return QStringLiteral("layer-text");
    case model::LayerTypeShape:
        return QStringLiteral("layer-shape");
    case model::LayerTypeNull:
        return QStringLiteral("layer-null");
    case model::LayerTypeAudio:
        return QStringLiteral("footage-audio");
    default:
        break;
    }
    // Other layer types resolve through their source item, and a source that cannot be found shows
    // as missing footage.
    const model::Item* item = snapshot.itemById(layer.source);
    if (!item)
        return QStringLiteral("footage-missing");
    if (item->type == model::ItemTypeComposition)
        return QStringLiteral("precomp");
    if (item->type == model::ItemTypeSolid)
        return QStringLiteral("solid");
    // Only footage items are checked for a missing file; anything that gets past these checks is
    // chosen by footage kind, and unknown kinds show as video.
    if (item->type == model::ItemTypeFootage && item->footage.missing)
        return QStringLiteral("footage-missing");
    switch (item->footage.kind) {
    case model::FootageKindStill:
        return QStringLiteral("footage-still");
    case model::FootageKindSequence:
        return QStringLiteral("footage-sequence");
    case model::FootageKindAudio:
        return QStringLiteral("footage-audio");
    default:
        return QStringLiteral("footage-video");
    }
}

QString maskModeName(int mode)
{
    // A mode out of range returns an empty string rather than reading past the table.
    if (mode < 0 || mode >= int(std::size(kMaskModes)))
        return {};
    return timelineText(kMaskModes[mode]);
}

QString trackMatteName(int type, bool shortForm)
{
    if (type < 0 || type >= int(std::size(kTrackMattes)))
        return {};
    return timelineText(shortForm ? kTrackMattes[type].shortForm : kTrackMattes[type].longForm);
}

QString formatNumber(double v, int decimals)
{
    // Negative decimals are clamped to 0, which makes the threshold 0.5.
    decimals = qMax(0, decimals);
    const double threshold = 0.5 * std::pow(10.0, -decimals);
    // Values that would round to zero print as plain zero with no minus sign. For example, -0.004
    // at 2 decimals is under 0.005 and prints "0.00" instead of "-0.00".
    return QString::number(std::abs(v) < threshold ? 0.0 : v, 'f', decimals);
}

QString unitSuffix(const model::PropertyMeta& meta)
{
    // Percent values always get "%". Pixels and an empty unit show nothing, "%" and the degree
    // sign attach directly, and any other unit follows a space.
    if (meta.valueType == model::ValueTypePercent)
        return QStringLiteral("%");
    if (meta.unit.isEmpty() || meta.unit == QLatin1String("px"))
        return {};
    if (meta.unit == QLatin1String("%") || meta.unit == QStringLiteral("\u00b0"))
        return meta.unit;
    return QLatin1Char(' ') + meta.unit;
}

double scrubStep(const model::PropertyMeta& meta)
{
    if (meta.integer)
        return 1.0;
    // The step follows the slider span: up to 2 steps by 0.01, up to 20 by 0.1, and anything wider
    // by 1. Integer properties always step by 1.
    const double span = std::abs(meta.sliderMax - meta.sliderMin);
    if (span <= 2)
        return 0.01;
    if (span <= 20)
        return 0.1;
    return 1.0;
}

QStringList valueTextParts(const model::PropertyMeta& meta, const QVariant& value)
{
    const int decimals = valueDecimals(meta);
    switch (meta.valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypePercent:
        return {formatNumber(value.toDouble(), decimals) + unitSuffix(meta)};
    case model::ValueTypeAngle: {
        const double v = value.toDouble();
        // Adding 0.0 turns the -0 of ceil(-30 / 360) into 0, and formatting avoids an integer overflow.
        const double turns = (v >= 0 ? std::floor(v / 360) : std::ceil(v / 360)) + 0.0;
        const double rest = v - turns * 360;
        return {QString::number(turns, 'f', 0) + QLatin1Char('x'), (rest >= 0 ? QStringLiteral("+") : QString()) +
                                                                       formatNumber(rest, decimals) +
                                                                       QStringLiteral("\u00b0")};
    }
    case model::ValueTypeVec2:
    case model::ValueTypeVec3: {
        QStringList parts;
        for (double component : model::valueComponents(value, meta.valueType))
            parts << formatNumber(component, decimals);
        // The unit suffix goes on the last component only, so the list reads as numbers followed
        // by a single unit.
        if (!parts.isEmpty())
            parts.last() += unitSuffix(meta);
        return parts;
    }
    default:
        return {};
    }
}

QString valueText(const model::ProjectSnapshot& snapshot, const model::Composition* comp,
                  const model::PropertyMeta& meta, const QVariant& value)
{
    switch (meta.valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypePercent:
    case model::ValueTypeVec2:
    case model::ValueTypeVec3:
        // Scalar and vector parts are joined with a comma and a space, and angle parts with a
        // single space, as in "-1x -30°".
        return valueTextParts(meta, value).join(QStringLiteral(", "));
    case model::ValueTypeAngle:
        return valueTextParts(meta, value).join(QLatin1Char(' '));
    case model::ValueTypeColor:
        return model::formatColor(qvariant_cast<QColor>(value));
    case model::ValueTypeBool:
        return value.toBool() ? timelineText(QT_TRANSLATE_NOOP("qv::ui::Timeline", "On"))
                              : timelineText(QT_TRANSLATE_NOOP("qv::ui::Timeline", "Off"));
    case model::ValueTypeEnum: {
        bool ok = false;
        const int index = value.toInt(&ok);
        // A value that is not an integer, or an index outside choiceLabels, yields an empty string
        // because QList::value falls back to a default.
        return ok ? meta.choiceLabels.value(index) : QString();
    }
    case model::ValueTypePath:
        return timelineText(QT_TRANSLATE_NOOP("qv::ui::Timeline", "Shape\u2026"));
    case model::ValueTypeGradient:
        return timelineText(QT_TRANSLATE_NOOP("qv::ui::Timeline", "Edit Gradient\u2026"));
    case model::ValueTypeText:
    case model::ValueTypeMarker:
    case model::ValueTypeCustom:
        return timelineText(QT_TRANSLATE_NOOP("qv::ui::Timeline", "Edit\u2026"));
    case model::ValueTypeLayer: {
        const model::Id id = value.toLongLong();
        // An id of 0 or a null composition falls through to "None". A match shows its 1-based
        // position in comp->layers, for example "3. Name" for the third entry. Null entries are
        // skipped but still count toward that position.
        if (comp && id != 0) {
            for (qsizetype i = 0; i < comp->layers.size(); ++i) {
                const auto& layer = comp->layers.at(i);
                if (layer && layer->id == id)
                    return QStringLiteral("%1. %2").arg(QString::number(i + 1), snapshot.layerDisplayName(*layer));
            }
        }
        return timelineText(QT_TRANSLATE_NOOP("qv::ui::Timeline", "None"));
    }
    default:
        return {};
    }
}

} // namespace qv::ui::Timeline
