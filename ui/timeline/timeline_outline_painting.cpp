// The outline's paint event: header, row backgrounds and the content of each row kind.
#include "model/color.h"
#include "model/composition.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "ui/kit/color_painting.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_value_editor.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace qv::ui {

namespace {

// Each channel moved the fraction toward the target, truncated, opaque.
QColor mixToward(const QColor& base, const QColor& target, double fraction)
{
    // For example, base (40, 40, 40) mixed toward (0, 120, 255) at 0.45 gives (22, 76, 136): the
    // blue channel is 40 + 96.75, and the int conversion truncates it.
    const auto channel = [fraction](int b, int t) { return int(b + (t - b) * fraction); };
    return QColor(channel(base.red(), target.red()), channel(base.green(), target.green()),
                  channel(base.blue(), target.blue()), 255);
}

QColor role(Theme::Role r)
{
    return Theme::color(r);
}

// The round menu button: a circle holding a right-pointing triangle.
void paintMenuGlyph(QPainter& p, const QPointF& centre, const QColor& color)
{
    // The painter state is saved and restored, so the caller's pen, brush and antialiasing survive
    // the call. The triangle fits inside the circle of radius 6.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 6.0, 6.0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QPolygonF triangle{centre + QPointF(-2, -3.2), centre + QPointF(3, 0), centre + QPointF(-2, 3.2)};
    p.drawPolygon(triangle);
    p.restore();
}

// The triangle is 14 wide and 11.5 tall around the rect's centre. The exclamation stroke and dot
// are drawn in the window colour, so they read as cut-outs.
void paintWarningGlyph(QPainter& p, const QRectF& rect)
{
    const QPointF c = rect.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(role(Theme::warning));
    p.drawPolygon(QPolygonF{c + QPointF(0, -6), c + QPointF(7, 5.5), c + QPointF(-7, 5.5)});
    QPen mark(role(Theme::window), 1.6);
    mark.setCapStyle(Qt::RoundCap);
    p.setPen(mark);
    p.drawLine(c + QPointF(0, -2), c + QPointF(0, 1.5));
    p.drawPoint(c + QPointF(0, 3.8));
    p.restore();
}

// These types are painted as underlined parts that can be dragged. All other types go through the
// switch in paintValue.
bool isNumeric(int type)
{
    return type == model::ValueTypeScalar || type == model::ValueTypeAngle || type == model::ValueTypePercent ||
           type == model::ValueTypeVec2 || type == model::ValueTypeVec3;
}

// A stored QColor is returned as it is. A string goes through model::parseColor. Anything else
// falls back to QVariant's own conversion, which yields an invalid QColor when the value cannot
// convert.
QColor colorOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    QColor color;
    if (value.typeId() == QMetaType::QString && model::parseColor(value.toString(), &color))
        return color;
    return value.value<QColor>();
}

// "%1. %2" for a layer of the composition, "" when it is not in it.
QString numberedLayerName(const model::ProjectSnapshot& snapshot, const model::Composition& comp, model::Id id)
{
    // The index found in the composition gives the number: a layer at index 2 shows as "3. "
    // followed by its display name.
    const int index = comp.layerIndex(id);
    const model::Layer* layer = index >= 0 ? comp.layerById(id) : nullptr;
    if (!layer)
        return {};
    return QStringLiteral("%1. %2").arg(index + 1).arg(snapshot.layerDisplayName(*layer));
}

} // namespace

// The hovered column must be this zone. After that, the hovered row itself is hot, and a Layer row
// is also hot when the hovered row is any Layer row with the same layer id.
bool TimelineOutline::isHot(int index, const TlRow& row, int zone) const
{
    if (m_hoveredColumn != zone)
        return false;
    if (m_hoveredRow == index)
        return true;
    if (row.kind != TlRow::Layer)
        return false;
    const QList<TlRow>& rows = m_controller->rows();
    if (m_hoveredRow < 0 || m_hoveredRow >= rows.size())
        return false;
    const TlRow& hovered = rows.at(m_hoveredRow);
    return hovered.kind == TlRow::Layer && hovered.layerId == row.layerId;
}

void TimelineOutline::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setFont(Theme::uiFont());
    const QRect exposed = event->rect();
    p.fillRect(exposed, role(Theme::panel));
    const Layout l = layout();
    const QList<TlRow>& rows = m_controller->rows();
    const int scroll = m_controller->scrollY();

    p.save();
    p.setClipRect(exposed.intersected(QRect(0, headerHeight, width(), height() - headerHeight)));
    // The top of the exposed area is converted from widget to content coordinates and clamped at
    // 0. With exposed top 30, scroll 100 and a header of 24, the first row looked up is the one at
    // content y 106.
    const int firstY = std::max(exposed.top() + scroll - headerHeight, 0);
    int first = m_controller->rowAtY(firstY);
    if (first < 0)
        first = firstY >= m_controller->totalHeight() ? int(rows.size()) : 0;
    for (int i = first; i < rows.size(); ++i) {
        const TlRow& row = rows.at(i);
        const int top = row.y - scroll + headerHeight;
        if (top > exposed.bottom())
            break;
        // Rows that reach into the exposed area only partly are still painted. The loop stops at
        // the first row that starts below it.
        if (top + row.height >= exposed.top())
            paintRow(p, i, l);
    }

    // The overlays are drawn after every row so they sit on top. They stay inside the clip, below
    // the header.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (m_effectDropRow >= 0 && m_effectDropRow < rows.size()) {
        p.setPen(QPen(role(Theme::accent), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rowRect(rows.at(m_effectDropRow))).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The insertion line goes at the top of the first Layer row whose layerIndex is at least the
    // insert index. When there is none, it goes at the end of the content. The 2 px band straddles
    // that y.
    const int insertIndex = m_dragMode == reorder ? m_reorderInsertIndex : m_dropInsertIndex;
    if (insertIndex >= 0) {
        int y = m_controller->totalHeight() - scroll + headerHeight;
        for (const TlRow& row : rows) {
            if (row.kind == TlRow::Layer && row.layerIndex >= insertIndex) {
                y = rowRect(row).top();
                break;
            }
        }
        p.fillRect(QRect(0, y - 1, width(), 2), role(Theme::accent));
    }
    // While a pick-whip drag runs from a valid row, the target row gets an outline and a line is
    // drawn from the press point to the pointer, ending in a dot.
    if ((m_dragMode == parentWhip || m_dragMode == expressionWhip) && m_pressedRow >= 0 && m_pressedRow < rows.size()) {
        if (m_whipTargetRow >= 0 && m_whipTargetRow < rows.size()) {
            p.setPen(QPen(role(Theme::accent), 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(rowRect(rows.at(m_whipTargetRow))).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(role(Theme::accent), 1.5));
        p.drawLine(QPointF(m_pressPoint), QPointF(m_pointerPoint));
        p.setPen(Qt::NoPen);
        p.setBrush(role(Theme::accent));
        p.drawEllipse(QPointF(m_pointerPoint), 2.5, 2.5);
    }
    // The clip is dropped before the header is painted, because the clip excluded the header
    // strip.
    p.restore();

    // The header is repainted only when the exposed area reaches into it.
    if (exposed.top() < headerHeight)
        paintHeader(p, l);
}

void TimelineOutline::paintHeader(QPainter& p, const Layout& l) const
{
    const int w = width();
    // The bottom pixel row of the header is kept for the border line. All header content is laid
    // out within the height h above it.
    constexpr int h = headerHeight - 1;
    p.fillRect(QRect(0, 0, w, headerHeight), role(Theme::panelHeader));
    p.setPen(role(Theme::border));
    p.drawLine(0, h, w, h);
    const QColor title = role(Theme::textDim);
    const int left = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    if (m_panes[paneAV]) {
        // The four A/V icons sit at 18 px steps from avX, in SwitchGlyph order 0 to 3, matching
        // the switch cells painted on layer rows.
        for (int i = 0; i < 4; ++i)
            Timeline::paintCachedIcon(&p, QRectF(l.avX + 18 * i, 0, 18, h),
                                      KeyframeGlyphs::switchIconName(KeyframeGlyphs::SwitchGlyph(i)), title, 14);
    }
    // Small font is used for the header captions from here on, and it is reset to the UI font at
    // the end.
    p.setFont(Theme::smallFont());
    if (m_panes[paneLabel])
        Timeline::paintCachedIcon(&p, QRectF(l.labelX, 0, l.labelWidth, h), QStringLiteral("tag"), title, 12);
    p.setPen(title);
    if (m_panes[paneIndex])
        p.drawText(QRect(l.indexX, 0, l.indexWidth - 4, h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("#"));
    const QString nameTitle = m_controller->viewState().showSourceNames ? tr("Source Name") : tr("Layer Name");
    p.drawText(QRect(l.nameX + 36, 0, l.nameWidth - 40, h), left, nameTitle);
    if (m_panes[paneSwitches]) {
        static constexpr KeyframeGlyphs::SwitchGlyph glyphs[] = {
            KeyframeGlyphs::switchShy, KeyframeGlyphs::switchQuality, KeyframeGlyphs::switchEffects,
            KeyframeGlyphs::switchMotionBlur, KeyframeGlyphs::switchAdjustment};
        for (int i = 0; i < 5; ++i)
            Timeline::paintCachedIcon(&p, QRectF(l.switchesX + 18 * i + 2, 0, 18, h),
                                      KeyframeGlyphs::switchIconName(glyphs[i]), title, 14);
    }
    p.setPen(title);
    if (m_panes[paneModes]) {
        p.drawText(QRect(l.modeX + 6, 0, l.modeWidth - 8, h), left, tr("Mode"));
        p.drawText(QRect(l.matteX + 6, 0, l.matteWidth - 8, h), left, tr("Track Matte"));
    }
    if (m_panes[paneParent])
        p.drawText(QRect(l.parentX + 24, 0, l.parentWidth - 26, h), left, tr("Parent & Link"));

    p.setPen(role(Theme::border));
    // A divider is drawn only for column edges inside the widget, so hidden panes at x 0 or edges
    // past the right side get none.
    for (int x : {l.nameX, l.switchesX, l.modeX, l.matteX, l.parentX}) {
        if (x > 0 && x < w)
            p.drawLine(x, 3, x, 18);
    }
    p.setFont(Theme::uiFont());
}

void TimelineOutline::paintRow(QPainter& p, int index, const Layout& l) const
{
    const TlRow& row = m_controller->rows().at(index);
    const QRect rect = rowRect(row);
    const bool layerRow = row.kind == TlRow::Layer;
    QColor background;
    if (layerRow) {
        // Layer rows alternate colours by layer index, so nested rows never shift the stripe. A
        // selected layer is mixed 45% toward the selection colour.
        background = role(row.layerIndex % 2 == 0 ? Theme::timelineRow : Theme::timelineRowAlt);
        const model::Selection* selection = m_controller->selection();
        if (selection && selection->isLayerSelected(row.layerId))
            background = mixToward(background, role(Theme::selection), 0.45);
    } else {
        // Every non-layer row gets the same fixed mix, 60% toward the panel colour.
        background = mixToward(role(Theme::timelineRow), role(Theme::panel), 0.6);
    }
    p.fillRect(rect, background);
    QColor line = role(Theme::border);
    // The bottom line is fully opaque under layer rows and faint (alpha 110) under nested rows.
    line.setAlpha(layerRow ? 255 : 110);
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);

    switch (row.kind) {
    case TlRow::Layer:
        paintLayerRow(p, index, row, rect, l);
        break;
    case TlRow::Group:
        paintGroupRow(p, index, row, rect, l);
        break;
    case TlRow::PropertyRow:
        paintPropertyRow(p, index, row, rect, l);
        break;
    case TlRow::Expression:
        paintExpressionRow(p, index, row, rect, l);
        break;
    // Waveform rows show only a dim label in the name column.
    case TlRow::Waveform: {
        p.setPen(role(Theme::textDim));
        const QRect name = columnRect(row, columnName, l).adjusted(2, 0, 0, 0);
        p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.label);
        break;
    }
    default:
        break;
    }
}

void TimelineOutline::paintName(QPainter& p, const QString& text, const QRect& nameRect, const QColor& color,
                                bool italic) const
{
    QFont font = Theme::uiFont();
    font.setItalic(italic);
    p.setFont(font);
    p.setPen(color);
    // The text is elided to 6 px less than the rect, which covers the 2 px left and 4 px right
    // insets of the drawing rect.
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(nameRect.width() - 6, 0));
    p.drawText(nameRect.adjusted(2, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    // The font is put back only after italic was set. In the non-italic case the font set above is
    // already the UI font.
    if (italic)
        p.setFont(Theme::uiFont());
}

void TimelineOutline::paintLayerRow(QPainter& p, int index, const TlRow& row, const QRect& rect, const Layout& l) const
{
    const model::Composition* comp = m_controller->comp();
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!layer || !comp)
        return;
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();
    const model::Selection* selection = m_controller->selection();
    const bool locked = layer->switches.locked;
    const bool selected = selection && selection->isLayerSelected(layer->id);
    const bool audioLayer = layer->type == model::LayerTypeAudio;
    // Text colour goes by precedence: locked, then selected, then normal.
    const QColor textColor = role(locked ? Theme::textDisabled : selected ? Theme::textBright : Theme::text);
    const auto zone = [&](int z) { return QRectF(columnRect(row, z, l)); };
    const auto paintSwitch = [&](int z, bool on) {
        Timeline::paintCachedLayerSwitch(&p, zone(z), switchCell(z)->glyph, on, true, isHot(index, row, z));
    };

    if (m_panes[paneAV]) {
        // Audio layers get no video switch. The audio switch appears for audio layers and for
        // layers whose source is a composition or footage with audio.
        if (!audioLayer)
            paintSwitch(columnVideo, layer->switches.video);
        const model::Item* source = snapshot.itemById(layer->source);
        const bool hasAudio =
            audioLayer || (source && (source->type == model::ItemTypeComposition ||
                                      (source->type == model::ItemTypeFootage && source->footage.hasAudio)));
        if (hasAudio)
            paintSwitch(columnAudio, layer->switches.audio);
        paintSwitch(columnSolo, layer->switches.solo);
        paintSwitch(columnLock, locked);
    }
    if (m_panes[paneLabel]) {
        const QPointF c = zone(columnLabel).center();
        // The 12 px swatch starts 5.5 px up and left of the cell centre, which puts its own centre
        // half a pixel past the cell centre.
        paintLabelSwatch(&p, QRectF(c.x() - 5.5, c.y() - 5.5, 12, 12), layer->label, true);
    }
    if (m_panes[paneIndex]) {
        p.setPen(role(Theme::textDim));
        p.drawText(columnRect(row, columnIndex, l).adjusted(0, 0, -5, 0), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(row.layerIndex + 1));
    }
    Timeline::paintDisclosureTriangle(&p, zone(columnDisclosure), row.expanded,
                                      role(isHot(index, row, columnDisclosure) ? Theme::textBright : Theme::textDim));
    Timeline::paintCachedIcon(&p, zone(columnLayerIcon), Timeline::layerIconName(snapshot, *layer),
                              role(layer->switches.guide ? Theme::accent : Theme::textDim), 14);
    // While the rename editor is open on this layer's own name (an empty path), the name is not
    // painted, so it does not show through the editor.
    const bool renaming = m_renameEditor && m_renameLayer == layer->id && m_renamePath.isEmpty();
    if (!renaming) {
        // The name is set in italic only when the layer has no name of its own, has a source item,
        // and layer names rather than source names are shown.
        const bool italic =
            layer->name.isEmpty() && snapshot.itemById(layer->source) && !m_controller->viewState().showSourceNames;
        paintName(p, m_controller->displayedLayerName(*layer), columnRect(row, columnName, l), textColor, italic);
    }
    // Audio layers show only the shy switch. The effects switch appears only when the layer has
    // effects.
    if (m_panes[paneSwitches]) {
        paintSwitch(columnShy, layer->switches.shy);
        if (!audioLayer) {
            paintSwitch(columnQuality, layer->switches.quality == model::QualityBest);
            if (!layer->effects.isEmpty())
                paintSwitch(columnEffects, layer->switches.effects);
            paintSwitch(columnMotionBlur, layer->switches.motionBlur);
            paintSwitch(columnAdjustment, layer->switches.adjustment);
        }
    }
    if (m_panes[paneModes] && !audioLayer) {
        Timeline::paintDropDown(&p, zone(columnBlendMode), model::blendModeDisplayName(layer->blendMode), !locked,
                                isHot(index, row, columnBlendMode));
        QString matte = Timeline::trackMatteName(model::TrackMatteTypeNone, true);
        if (layer->matteType != model::TrackMatteTypeNone) {
            QString matteLayer = numberedLayerName(snapshot, *comp, layer->matte);
            if (matteLayer.isEmpty())
                matteLayer = tr("?");
            // A set matte reads as the type, a middle dot and the numbered matte layer. The layer
            // part shows "?" when the matte id is not in the composition.
            matte = QStringLiteral("%1 \u00b7 %2").arg(Timeline::trackMatteName(layer->matteType, true), matteLayer);
        }
        Timeline::paintDropDown(&p, zone(columnTrackMatte), matte, !locked, isHot(index, row, columnTrackMatte));
    }
    if (m_panes[paneParent]) {
        // The parent pick-whip is highlighted while hovered, and for the whole time a parent drag
        // started from this layer is running.
        const bool whip =
            isHot(index, row, columnParentWhip) || (m_dragMode == parentWhip && m_parentWhipLayer == layer->id);
        Timeline::paintCachedIcon(&p, zone(columnParentWhip), QStringLiteral("pick-whip"),
                                  role(whip ? Theme::accent : Theme::textDim), 14);
        // A parent id of 0, or one that is not in the composition, both read as "None".
        QString parent = layer->parent != 0 ? numberedLayerName(snapshot, *comp, layer->parent) : QString();
        if (parent.isEmpty())
            parent = tr("None");
        Timeline::paintDropDown(&p, zone(columnParent), parent, !locked, isHot(index, row, columnParent));
    }
}

void TimelineOutline::paintGroupRow(QPainter& p, int index, const TlRow& row, const QRect& rect, const Layout& l) const
{
    const QList<int> zones = columnsOf(row);
    const QRect nameRect = columnRect(row, columnName, l);
    const bool selected = m_controller->isPropertySelected(row.layerId, row.path);
    if (selected) {
        const int x = nameRect.left() - 18;
        // The highlight runs from 18 px left of the name up to the value column. It stops 1 px
        // short of the bottom so the row's divider line stays visible.
        p.fillRect(QRect(x, rect.top(), l.valueX - x, rect.height() - 1),
                   mixToward(role(Theme::panel), role(Theme::selection), 0.6));
    }
    const auto zone = [&](int z) { return QRectF(columnRect(row, z, l)); };
    Timeline::paintDisclosureTriangle(&p, zone(columnDisclosure), row.expanded,
                                      role(isHot(index, row, columnDisclosure) ? Theme::textBright : Theme::textDim));
    const bool enabled = m_controller->isRowEnabled(row);
    if (zones.contains(columnGroupEnable))
        Timeline::paintCachedLayerSwitch(&p, zone(columnGroupEnable), KeyframeGlyphs::switchVideo, enabled, true,
                                         isHot(index, row, columnGroupEnable));
    const bool renaming = m_renameEditor && m_renameLayer == row.layerId && m_renamePath == row.path;
    if (!renaming)
        paintName(p, row.label, nameRect,
                  role(!enabled   ? Theme::textDisabled
                       : selected ? Theme::textBright
                                  : Theme::text),
                  false);

    if (zones.contains(columnAddMenu)) {
        const QRect r = columnRect(row, columnAddMenu, l);
        // Text groups read "Animate:" and other groups "Add:". The menu glyph centre is placed
        // 13.5 px past the text's advance, which leaves a small gap before the circle of radius 6.
        const QString text =
            (Timeline::pathKind(row.path) == Timeline::PathKindText ? tr("Animate") : tr("Add")) + QLatin1Char(':');
        const QColor color = role(isHot(index, row, columnAddMenu) ? Theme::textBright : Theme::textDim);
        p.setPen(color);
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        const double cx = r.left() + QFontMetrics(p.font()).horizontalAdvance(text) + 13.5;
        paintMenuGlyph(p, QPointF(cx, QRectF(r).center().y() + 0.5), color);
    }
    if (zones.contains(columnReset)) {
        p.setPen(role(isHot(index, row, columnReset) ? Theme::textBright : Theme::accent));
        p.drawText(columnRect(row, columnReset, l).adjusted(2, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tr("Reset"));
    }
    if (zones.contains(columnMaskMode)) {
        const model::Layer* layer = m_controller->layerById(row.layerId);
        const model::Mask* mask = layer ? layer->maskById(row.objectId) : nullptr;
        // When the mask cannot be found, neither the mode dropdown nor the Inverted box is drawn.
        // When the mask is locked, both are drawn disabled.
        if (mask) {
            Timeline::paintDropDown(&p, zone(columnMaskMode), Timeline::maskModeName(mask->mode), !mask->locked,
                                    isHot(index, row, columnMaskMode));
            const QRect inverted = columnRect(row, columnMaskInverted, l);
            Timeline::paintCheckBox(&p, QRectF(inverted.left(), inverted.top(), 16, inverted.height()), mask->inverted,
                                    !mask->locked);
            p.setPen(role(Theme::textDim));
            p.drawText(inverted.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       tr("Inverted"));
        }
    }
}

void TimelineOutline::paintPropertyRow(QPainter& p, int index, const TlRow& row, const QRect& rect,
                                       const Layout& l) const
{
    if (!row.property)
        return;
    const model::Property& property = *row.property;
    const model::PropertyRef ref = m_controller->rowRef(row);
    const model::Selection* selection = m_controller->selection();
    const QRect nameRect = columnRect(row, columnName, l);
    const bool selected = selection && selection->isPropertySelected(ref);
    if (selected) {
        // Property rows start their highlight 20 px left of the name, against 18 px for group
        // rows.
        const int x = nameRect.left() - 20;
        p.fillRect(QRect(x, rect.top(), l.valueX - x, rect.height() - 1),
                   mixToward(role(Theme::panel), role(Theme::selection), 0.6));
    }
    // The key navigator is drawn only when the property has keyframes and the name column starts
    // at least 42 px in. It is centred in that margin: with nameX 100 it spans x 29 to 71.
    if (!property.keyframes.isEmpty() && l.nameX >= 42) {
        const double t = m_controller->currentTime();
        int hotPart = -1;
        // The hovered column's offset from columnKeyPrevious picks which part of the navigator is
        // highlighted.
        if (m_hoveredRow == index && m_hoveredColumn >= columnKeyPrevious && m_hoveredColumn <= columnKeyNext)
            hotPart = m_hoveredColumn - columnKeyPrevious;
        const QRectF navigator(std::max((l.nameX - 42) / 2, 0), rect.top(), 42, rect.height());
        // The 1e-6 offsets leave out a key exactly at the current time from the previous and next
        // tests, so those arrows light up only for other keys.
        KeyframeGlyphs::paintKeyNavigator(&p, navigator, property.previousKeyIndex(t - 1e-6) >= 0,
                                          property.keyIndexAt(t) >= 0, property.nextKeyIndex(t + 1e-6) >= 0, hotPart,
                                          true);
    }
    // The stopwatch is drawn only for animatable properties, and shows as on while any keyframe
    // exists.
    if (property.meta().animatable)
        Timeline::paintCachedStopwatch(&p, QRectF(columnRect(row, columnStopwatch, l)), !property.keyframes.isEmpty(),
                                       true, isHot(index, row, columnStopwatch));
    paintName(p, row.label, nameRect, role(selected ? Theme::textBright : Theme::text), false);
    const bool editing = m_valueEditor && m_valueEditor->isVisible() && m_valueEditorProperty == ref;
    // While the inline editor is visible for this property, the value is left unpainted so the
    // editor covers a blank area. The value band is 22 px high, whatever the row height.
    if (!editing)
        paintValue(p, row, QRect(l.valueX, rect.top(), width() - l.valueX, 22));
}

void TimelineOutline::paintValue(QPainter& p, const TlRow& row, const QRect& rect) const
{
    const model::PropertyMeta& meta = row.property->meta();
    bool viaExpression = false;
    const QVariant value = m_controller->rowValue(row, &viaExpression);
    // Values that come from an expression use the expression text colour, and all others use the
    // accent colour.
    const QColor color = role(viaExpression ? Theme::expressionText : Theme::accent);
    const QFontMetrics fm(p.font());
    int x = rect.left();
    const int top = rect.top();
    const int h = rect.height();

    // Each call draws one part, underlines it at baseline plus 2 (kept at least 2 px above the
    // bottom), and moves x past it plus 5 px, so parts lay out left to right.
    const auto underlined = [&](const QString& text) {
        const int w = fm.horizontalAdvance(text);
        const QRect box(x + 2, top + (h - fm.height()) / 2, w, fm.height());
        p.setPen(color);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        QColor under = color;
        under.setAlpha(150);
        const int y = std::min(box.top() + fm.ascent() + 2, top + h - 2);
        p.fillRect(QRect(box.left(), y, w, 1), under);
        x += w + 5;
    };

    const int type = meta.valueType;
    if (isNumeric(type)) {
        // Two-value scale properties get a chain icon for m_constrainProportions first, and the
        // parts then start 18 px further right.
        if (type == model::ValueTypeVec2 &&
            (meta.id == QLatin1String("scale") || meta.id.endsWith(QLatin1String(".scale")))) {
            Timeline::paintCachedIcon(&p, QRectF(x, top, 16, h),
                                      m_constrainProportions ? QStringLiteral("chain") : QStringLiteral("chain-off"),
                                      role(m_constrainProportions ? Theme::text : Theme::textDim), 12);
            x += 18;
        }
        const QStringList parts = Timeline::valueTextParts(meta, value);
        for (int i = 0; i < parts.size(); ++i) {
            // Parts are separated by a dim comma centred 4 px left of the next part, except for
            // angle values, whose parts are drawn without commas.
            if (i > 0 && type != model::ValueTypeAngle) {
                p.setPen(role(Theme::textDim));
                p.drawText(QRect(x - 4, top, 8, h), Qt::AlignCenter, QStringLiteral(","));
                x += 4;
            }
            underlined(parts.at(i));
        }
        return;
    }
    switch (type) {
    case model::ValueTypeColor:
        paintColorSwatch(&p, QRectF(x + 1, QRectF(rect).center().y() - 7, 34, 16), colorOf(value), true);
        return;
    case model::ValueTypeBool:
        Timeline::paintCheckBox(&p, QRectF(x, top, 16, h), value.toBool(), true);
        p.setPen(role(Theme::textDim));
        p.drawText(QRect(x + 20, top, 60, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   value.toBool() ? tr("On") : tr("Off"));
        return;
    case model::ValueTypeEnum:
    case model::ValueTypeLayer: {
        const QString text = Timeline::valueText(m_controller->snapshot(), m_controller->comp(), meta, value);
        // The dropdown width is the text width plus 30, at least 84 and at most the rect width
        // minus 4. Text 40 px wide gives 84, and text 100 px wide gives 130.
        const int w = std::min(std::max(fm.horizontalAdvance(text) + 30, 84), rect.width() - 4);
        bool hot = false;
        const QList<TlRow>& rows = m_controller->rows();
        // The dropdown is hot when the hovered row in the value column has the same layer and
        // path, compared by identity rather than by row index.
        if (m_hoveredColumn == columnValue && m_hoveredRow >= 0 && m_hoveredRow < rows.size()) {
            const TlRow& hovered = rows.at(m_hoveredRow);
            hot = hovered.layerId == row.layerId && hovered.path == row.path;
        }
        Timeline::paintDropDown(&p, QRectF(x, top, std::max(w, 0), h), text, true, hot);
        return;
    }
    default:
        underlined(Timeline::valueText(m_controller->snapshot(), m_controller->comp(), meta, value));
        return;
    }
}

void TimelineOutline::paintExpressionRow(QPainter& p, int index, const TlRow& row, const QRect& rect,
                                         const Layout& l) const
{
    Q_UNUSED(rect);
    if (!row.property)
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);
    paintName(p, row.label, columnRect(row, columnName, l), role(Theme::textDim), false);

    const QRect enable = columnRect(row, columnExpressionEnable, l);
    const bool on = row.property->expressionEnabled;
    // The "=" toggle is drawn in the demi-bold font, and the UI font is restored right after.
    p.setFont(Theme::demiBoldFont());
    p.setPen(role(on ? Theme::expressionText : Theme::textDisabled));
    p.drawText(enable, Qt::AlignCenter, QStringLiteral("="));
    p.setFont(Theme::uiFont());
    // A disabled expression gets a diagonal stroke through the "=", drawn with the disabled pen
    // that is already set.
    if (!on) {
        const QPointF c = QRectF(enable).center();
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
        p.restore();
    }

    const auto dimOrHot = [&](int zone) { return role(isHot(index, row, zone) ? Theme::textBright : Theme::textDim); };
    // The graph icon stays in the accent colour while the reference graph is shown. Otherwise it
    // follows hover, like the other icons on the row.
    Timeline::paintCachedIcon(
        &p, QRectF(columnRect(row, columnExpressionGraph, l)), QStringLiteral("graph-editor"),
        m_controller->viewState().showReferenceGraph ? role(Theme::accent) : dimOrHot(columnExpressionGraph), 14);
    const bool whipping = m_dragMode == expressionWhip && m_expressionWhipSource == ref;
    Timeline::paintCachedIcon(&p, QRectF(columnRect(row, columnExpressionWhip, l)), QStringLiteral("pick-whip"),
                              whipping ? role(Theme::accent) : dimOrHot(columnExpressionWhip), 14);
    paintMenuGlyph(p, QRectF(columnRect(row, columnExpressionLanguage, l)).center() + QPointF(0.5, 0.5),
                   dimOrHot(columnExpressionLanguage));

    // An error shows a warning triangle and the error text, elided to the space left in the error
    // column.
    const QString error = m_controller->expressionError(ref);
    if (!error.isEmpty()) {
        const QRect zone = columnRect(row, columnExpressionError, l);
        paintWarningGlyph(p, QRectF(zone.left(), zone.top(), 18, zone.height()));
        const QRect textRect = zone.adjusted(22, 0, -4, 0);
        p.setPen(role(Theme::warning));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(p.font()).elidedText(error, Qt::ElideRight, std::max(textRect.width(), 0)));
    }
}

} // namespace qv::ui
