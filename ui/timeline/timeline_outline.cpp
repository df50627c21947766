/*
 * Works out the geometry and hit testing of the timeline outline's rows. layout() recomputes the
 * column positions on every call from the visible panes and the widget width. columnsOf() lists
 * the zones a row offers, which depends on its kind, the visible panes and model state.
 * columnRect() turns one zone into a widget rectangle at the row's scrolled top. columnAt() tests
 * those zones in list order and returns the first one that holds the point, and setHover() uses
 * that result to repaint only the rows it touches.
 */
#include "ui/timeline/timeline_outline.h"

#include "model/layer.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_value_editor.h"

#include <QEvent>
#include <QLineEdit>

#include <algorithm>

namespace qv::ui {

namespace {

// Height of every zone rectangle, whatever the row's own height.
constexpr int kRowHeight = 22;
constexpr int kSwitchCell = 18;
// Pixels of indent per row depth.
constexpr int kIndent = 14;

} // namespace

const QList<TimelineOutline::SwitchCell>& TimelineOutline::switchCells()
{
    // Built once on the first call, so the pointers that switchCell() returns stay valid for the
    // rest of the program.
    static const QList<SwitchCell> cells = {
        {columnVideo, KeyframeGlyphs::switchVideo, model::LayerSwitchVideo},
        {columnAudio, KeyframeGlyphs::switchAudio, model::LayerSwitchAudio},
        {columnSolo, KeyframeGlyphs::switchSolo, model::LayerSwitchSolo},
        {columnLock, KeyframeGlyphs::switchLock, model::LayerSwitchLocked},
        {columnShy, KeyframeGlyphs::switchShy, model::LayerSwitchShy},
        {columnQuality, KeyframeGlyphs::switchQuality, -1},
        {columnEffects, KeyframeGlyphs::switchEffects, model::LayerSwitchEffects},
        {columnMotionBlur, KeyframeGlyphs::switchMotionBlur, model::LayerSwitchMotionBlur},
        {columnAdjustment, KeyframeGlyphs::switchAdjustment, model::LayerSwitchAdjustment},
    };
    return cells;
}

// Linear search of the nine entries; zones such as columnLabel or columnName give null.
const TimelineOutline::SwitchCell* TimelineOutline::switchCell(int zone)
{
    for (const SwitchCell& cell : switchCells()) {
        if (cell.zone == zone)
            return &cell;
    }
    return nullptr;
}

TimelineOutline::TimelineOutline(TimelineController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumWidth(180);
    connectReactions();
    // Sets only the step interval; nothing here starts the timer.
    m_autoscrollTimer.setInterval(30);
}

TimelineOutline::~TimelineOutline() = default;

bool TimelineOutline::isPaneVisible(Pane pane) const
{
    // A pane number out of range reads as hidden rather than indexing past the array.
    return pane >= 0 && pane < paneCount && m_panes[pane];
}

void TimelineOutline::setPaneVisible(Pane pane, bool visible)
{
    // Returns early so an unchanged or invalid pane causes no repaint.
    if (pane < 0 || pane >= paneCount || m_panes[pane] == visible)
        return;
    m_panes[pane] = visible;
    update();
}

TimelineOutline::Layout TimelineOutline::layout() const
{
    Layout l;
    l.avX = 0;
    l.avWidth = m_panes[paneAV] ? 4 * kSwitchCell : 0;
    l.labelX = l.avX + l.avWidth;
    l.labelWidth = m_panes[paneLabel] ? 20 : 0;
    l.indexX = l.labelX + l.labelWidth;
    l.indexWidth = m_panes[paneIndex] ? 24 : 0;
    // Equals indexX + indexWidth, the sum of the three left pane widths.
    l.nameX = l.avWidth + l.labelWidth + l.indexWidth;
    l.switchesWidth = m_panes[paneSwitches] ? 94 : 0;
    l.modeWidth = m_panes[paneModes] ? 96 : 0;
    l.matteWidth = m_panes[paneModes] ? 112 : 0;
    l.parentWidth = m_panes[paneParent] ? 132 : 0;
    // The name column takes the width left over, but never less than 150. Example: at width 800
    // with every pane shown, nameX is 72+20+24 = 116 and the right panes take 94+96+112+132 = 434,
    // so nameWidth is 800-550 = 250. At width 500 the result would be -50, so it becomes 150 and
    // the right columns run past the edge.
    l.nameWidth = std::max(150, width() - (l.parentWidth + l.matteWidth + l.modeWidth + l.switchesWidth + l.nameX));
    l.switchesX = l.nameX + l.nameWidth;
    l.modeX = l.switchesX + l.switchesWidth;
    l.matteX = l.modeX + l.modeWidth;
    l.parentX = l.matteX + l.matteWidth;
    // The name column's end, kept no further right than width-200 and no further left than
    // nameX+130. Example: at width 800, min(600, 366) = 366 and max(246, 366) = 366.
    l.valueX = std::max(l.nameX + 130, std::min(width() - 200, l.nameX + l.nameWidth));
    return l;
}

QRect TimelineOutline::rowRect(const TlRow& row) const
{
    // row.y is in content coordinates, so it is shifted by the scroll offset and pushed below the
    // header.
    return QRect(0, row.y - m_controller->scrollY() + headerHeight, width(), row.height);
}

QRect TimelineOutline::rowRect(int row) const
{
    const QList<TlRow>& rows = m_controller->rows();
    return row >= 0 && row < rows.size() ? rowRect(rows.at(row)) : QRect();
}

QLineEdit* TimelineOutline::renameEditor() const
{
    return m_renameEditor;
}

TlValueEditor* TimelineOutline::valueEditor() const
{
    return m_valueEditor;
}

// Order matters, because columnAt() returns the first zone that contains the point. columnName is
// always last, so every other control wins where it overlaps the name.
QList<int> TimelineOutline::columnsOf(const TlRow& row) const
{
    QList<int> zones;
    switch (row.kind) {
    case TlRow::Layer:
        if (m_panes[paneAV])
            zones << columnVideo << columnAudio << columnSolo << columnLock;
        if (m_panes[paneLabel])
            zones << columnLabel;
        if (m_panes[paneIndex])
            zones << columnIndex;
        zones << columnDisclosure << columnLayerIcon;
        if (m_panes[paneSwitches])
            zones << columnShy << columnQuality << columnEffects << columnMotionBlur << columnAdjustment;
        if (m_panes[paneModes])
            zones << columnBlendMode << columnTrackMatte;
        if (m_panes[paneParent])
            zones << columnParentWhip << columnParent;
        zones << columnName;
        break;
    case TlRow::Group: {
        const int kind = Timeline::pathKind(row.path);
        zones << columnDisclosure;
        if (m_panes[paneAV] && (kind == Timeline::PathKindEffect || kind == Timeline::PathKindShapeElement ||
                                kind == Timeline::PathKindTextAnimator))
            zones << columnGroupEnable;
        bool shapeGroup = false;
        if (kind == Timeline::PathKindShapeElement) {
            const model::Layer* layer = m_controller->layerById(row.layerId);
            const model::ShapeNode* node = layer ? layer->shapeNodeById(row.objectId) : nullptr;
            shapeGroup = node && node->type == model::ShapeTypeGroup;
        }
        if (kind == Timeline::PathKindTextAnimator || kind == Timeline::PathKindContents ||
            kind == Timeline::PathKindText || shapeGroup)
            zones << columnAddMenu;
        if (kind == Timeline::PathKindEffect || kind == Timeline::PathKindTransform)
            zones << columnReset;
        if (kind == Timeline::PathKindMask)
            zones << columnMaskMode << columnMaskInverted;
        zones << columnName;
        break;
    }
    case TlRow::PropertyRow:
        // The 42-px key navigator fits only when the space left of the name column is at least
        // that wide, and it appears only for properties that have keyframes.
        if (row.property && !row.property->keyframes.isEmpty() && layout().nameX >= 42)
            zones << columnKeyPrevious << columnKeyToggle << columnKeyNext;
        if (row.property && row.property->meta().animatable)
            zones << columnStopwatch;
        zones << columnValue << columnName;
        break;
    case TlRow::Expression:
        zones << columnExpressionEnable << columnExpressionGraph << columnExpressionWhip << columnExpressionLanguage
              << columnExpressionError << columnName;
        break;
    default:
        zones << columnName;
        break;
    }
    return zones;
}

QRect TimelineOutline::columnRect(const TlRow& row, int zone, const Layout& l) const
{
    const int top = rowRect(row).top();
    const int depthX = l.nameX + kIndent * row.depth;
    // A negative width is clamped to 0, which gives an empty rectangle that nothing can hit.
    const auto cell = [top](int x, int w) { return QRect(x, top, std::max(w, 0), kRowHeight); };
    switch (zone) {
    case columnVideo:
    case columnAudio:
    case columnSolo:
    case columnLock:
        // The offset runs from 0 to 3, so columnSolo, for example, sits at avX+36.
        return cell(l.avX + kSwitchCell * (zone - columnVideo), kSwitchCell);
    case columnLabel:
        return cell(l.labelX, l.labelWidth);
    case columnIndex:
        return cell(l.indexX, l.indexWidth);
    case columnDisclosure:
        // A layer's disclosure ignores depth; a nested row's disclosure follows its indent.
        return cell(row.kind == TlRow::Layer ? l.nameX : depthX, 16);
    case columnLayerIcon:
        return cell(l.nameX + 16, kSwitchCell);
    case columnName: {
        int x = depthX;
        if (row.kind == TlRow::Layer)
            return cell(l.nameX + 36, std::max(l.nameWidth - 36, 10));
        if (row.kind == TlRow::Group)
            x += 16;
        else if (row.kind == TlRow::PropertyRow)
            x += 18;
        // Group names clear the disclosure and property names clear the stopwatch, and each runs
        // up to the value column.
        return cell(x, std::max(l.valueX - x, 10));
    }
    case columnShy:
    case columnQuality:
    case columnEffects:
    case columnMotionBlur:
    case columnAdjustment:
        // The five switches start 2 px into the pane; columnAdjustment ends at 2+72+18 = 92,
        // inside the 94-px pane.
        return cell(l.switchesX + 2 + kSwitchCell * (zone - columnShy), kSwitchCell);
    case columnBlendMode:
        return cell(l.modeX, l.modeWidth);
    case columnTrackMatte:
        return cell(l.matteX, l.matteWidth);
    case columnParentWhip:
        return cell(l.parentX, 20);
    case columnParent:
        return cell(l.parentX + 20, l.parentWidth - 20);
    case columnKeyPrevious:
    case columnKeyToggle:
    case columnKeyNext: {
        // Centers the 42-px navigator in the space left of the name column; for nameX 116 that
        // gives x = 37. The part index runs from 0 to 2.
        const int x = std::max((l.nameX - 42) / 2, 0);
        const QRectF part = KeyframeGlyphs::navigatorPartRect(QRectF(x, top, 42, kRowHeight), zone - columnKeyPrevious);
        return part.toRect();
    }
    case columnStopwatch:
        return cell(depthX, kSwitchCell);
    case columnValue:
        return cell(l.valueX, width() - l.valueX);
    case columnExpressionEnable:
    case columnExpressionGraph:
    case columnExpressionWhip:
    case columnExpressionLanguage:
        // Four 20-px cells from valueX; the error text starts at +84, just past them.
        return cell(l.valueX + 20 * (zone - columnExpressionEnable), 20);
    case columnExpressionError:
        return cell(l.valueX + 84, width() - l.valueX - 84);
    case columnGroupEnable:
        return cell(l.avX, kSwitchCell);
    case columnAddMenu:
        return cell(l.valueX, 70);
    case columnReset:
        return cell(l.valueX, 50);
    case columnMaskMode:
        return cell(l.valueX, 92);
    case columnMaskInverted:
        // Placed after the 92-px mode cell with a 4-px gap.
        return cell(l.valueX + 96, 84);
    default:
        return {};
    }
}

int TimelineOutline::columnAt(const QPoint& point, int* row) const
{
    // A point over the header hits no row. Otherwise the widget y is converted back to content y,
    // the inverse of rowRect().
    const int index =
        point.y() >= headerHeight ? m_controller->rowAtY(point.y() + m_controller->scrollY() - headerHeight) : -1;
    if (row)
        *row = index;
    // Also guards against rowAtY() returning an index past the rows.
    if (index < 0 || index >= m_controller->rows().size())
        return columnNone;
    const TlRow& r = m_controller->rows().at(index);
    const Layout l = layout();
    for (int zone : columnsOf(r)) {
        if (columnRect(r, zone, l).contains(point))
            return zone;
    }
    return columnNone;
}

void TimelineOutline::setHover(int row, int column)
{
    if (row == m_hoveredRow && column == m_hoveredColumn)
        return;
    // The old row is repainted to clear its highlight. The new row is repainted only when it
    // differs, so a change of column alone repaints one row once; repaintRow() ignores -1.
    const int old = m_hoveredRow;
    m_hoveredRow = row;
    m_hoveredColumn = column;
    repaintRow(old);
    if (row != old)
        repaintRow(row);
}

void TimelineOutline::repaintRow(int index)
{
    const QList<TlRow>& rows = m_controller->rows();
    if (index >= 0 && index < rows.size())
        update(rowRect(rows.at(index)));
}

void TimelineOutline::leaveEvent(QEvent* event)
{
    // Clears the hover so no row stays highlighted after the pointer leaves the widget.
    setHover(-1, columnNone);
    QWidget::leaveEvent(event);
}

} // namespace qv::ui
