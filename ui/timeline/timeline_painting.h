// The timeline views' shared painters and texts: layer-bar colours, small vector glyphs, glyph pixmaps kept in one
// process-wide cache, and the display texts of values, units, mask modes, track mattes and layer kinds.
#pragma once

#include "ui/kit/keyframe_glyphs.h"

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QColor;
class QPainter;
class QRectF;
class QSizeF;
class QVariant;

namespace qv::model {
class ProjectSnapshot;
struct Composition;
struct Keyframe;
struct Layer;
struct PropertyMeta;
} // namespace qv::model

namespace qv::ui::Timeline {

// Both from the label colour (the theme's layerBar for none), dimmed less while selected.
QColor layerBarColor(int label, bool selected);
QColor layerBarEdgeColor(int label, bool selected);

// Drawn unscaled at a corner snapped to device pixels, so cached pixmaps are never resampled.
void drawPixmapCentered(QPainter* painter, const QRectF& rect, const QPixmap& pixmap, const QSizeF& logicalSize);

// Shared by every timeline widget; grows without limit until cleared (the theme changed). GUI thread only.
QHash<QString, QPixmap>& pixmapCache();
void clearPixmapCache();

void paintCheckBox(QPainter* painter, const QRectF& rect, bool checked, bool enabled);
void paintDropDown(QPainter* painter, const QRectF& rect, const QString& text, bool enabled, bool hot);
void paintDisclosureTriangle(QPainter* painter, const QRectF& rect, bool expanded, const QColor& color);

// Rendered once per state, device pixel ratio and theme, then blitted.
void paintCachedIcon(QPainter* painter, const QRectF& rect, const QString& icon, const QColor& color, int size);
void paintCachedLayerSwitch(QPainter* painter, const QRectF& rect, KeyframeGlyphs::SwitchGlyph glyph, bool on,
                            bool enabled, bool hot);
void paintCachedStopwatch(QPainter* painter, const QRectF& rect, bool animated, bool enabled, bool hot);

// KeyframeGlyphs::GlyphKind of the key's incoming and outgoing side.
int inKeyGlyph(const model::Keyframe& key);
int outKeyGlyph(const model::Keyframe& key);

QString layerIconName(const model::ProjectSnapshot& snapshot, const model::Layer& layer);
// Empty outside the table.
QString maskModeName(int mode);
QString trackMatteName(int type, bool shortForm);

// Fixed-point, never "-0.0".
QString formatNumber(double v, int decimals);
QString unitSuffix(const model::PropertyMeta& meta);
double scrubStep(const model::PropertyMeta& meta);
// One text per part of a numeric value (turns and rest of an angle); empty for other types.
QStringList valueTextParts(const model::PropertyMeta& meta, const QVariant& value);
QString valueText(const model::ProjectSnapshot& snapshot, const model::Composition* comp,
                  const model::PropertyMeta& meta, const QVariant& value);

} // namespace qv::ui::Timeline
