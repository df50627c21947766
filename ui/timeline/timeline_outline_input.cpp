// The outline's pointer, wheel, keyboard, tooltip and drag-and-drop handling.
#include "ui/timeline/timeline_outline.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/mask_attributes.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_value_editor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace qv::ui {

namespace {

constexpr int kHeaderCellWidth = 18;
constexpr int kReorderDistance = 5;

bool isPaintableSwitchZone(int zone)
{
    return TimelineOutline::switchOfColumn(zone) >= 0;
}

// Connected on first use; unique, so a connection made elsewhere is not doubled.
void startOutlineAutoscroll(QTimer& timer, TimelineOutline* outline, void (TimelineOutline::*step)())
{
    QObject::connect(&timer, &QTimer::timeout, outline, step, Qt::UniqueConnection);
    if (!timer.isActive())
        timer.start();
}

} // namespace

int TimelineOutline::switchOfColumn(int zone)
{
    const SwitchCell* cell = switchCell(zone);
    return cell ? cell->layerSwitch : -1;
}

QList<model::Id> TimelineOutline::actionLayers(model::Id layer) const
{
    const QList<model::Id> selected = m_controller->selectedLayerIds();
    if (selected.contains(layer))
        return selected;
    return {layer};
}

bool TimelineOutline::layerHasAudio(const model::Layer& layer) const
{
    if (layer.type == model::LayerTypeAudio)
        return true;
    const model::Item* item = m_controller->snapshot().itemById(layer.source);
    if (!item)
        return false;
    return item->type == model::ItemTypeComposition || (item->type == model::ItemTypeFootage && item->footage.hasAudio);
}

// Maps a y position to a layer insert index from 0 to the layer count, or -1 when there is no
// composition. On a layer row, the top half gives that layer's index and the bottom half the next
// one. For example, with layerIndex 3, a y above the row's midpoint gives 3 and a y below it gives
// 4. Any other row kind belongs to a layer that is already open, so it always inserts after that
// layer (4 here).
int TimelineOutline::dropIndexAt(int y) const
{
    const model::Composition* composition = m_controller->comp();
    if (!composition)
        return -1;
    int index = -1;
    // Only the row index is wanted, so x is fixed at 0.
    columnAt(QPoint(0, y), &index);
    const QList<TlRow>& rows = m_controller->rows();
    if (index < 0 || index >= rows.size())
        return y > headerHeight - 1 ? int(composition->layers.size()) : 0;
    const TlRow& row = rows.at(index);
    if (row.kind != TlRow::Layer)
        return row.layerIndex + 1;
    const QRect rect = rowRect(row);
    return y < rect.top() + rect.height() / 2 ? row.layerIndex : row.layerIndex + 1;
}

// A switch-paint drag closes its open batch with cancelBatch here, unlike a release or a lost
// pointer, which end it with endBatch. Every drag field is reset and the autoscroll timer is
// stopped, and the repaint removes the insert line and the whip.
void TimelineOutline::cancelDrag()
{
    if (m_dragMode == switchPaint) {
        model::Project* project = m_controller->project();
        if (project && project->isInBatch())
            project->cancelBatch();
    }
    m_dragMode = none;
    m_reorderInsertIndex = -1;
    m_whipTargetRow = -1;
    m_paintedLayers.clear();
    m_autoscrollTimer.stop();
    update();
}

void TimelineOutline::toggleSwitchesModes()
{
    // Both shown gives the modes, and from then on each use alternates between the two panes.
    const bool showSwitches = !m_panes[paneSwitches];
    setPaneVisible(paneSwitches, showSwitches);
    setPaneVisible(paneModes, !showSwitches);
    // Changing pane visibility moves the columns, so the value editor is placed again only after
    // both panes are set.
    placeValueEditor();
    update();
}

bool TimelineOutline::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint point = help->pos();
        // The layout is computed once and used for the header hit tests below.
        const Layout l = layout();
        QString tip;
        // In the row area, an Expression row's error cell shows that expression's error text, and
        // the listed zones show fixed text. Any other zone leaves the tip empty.
        if (point.y() >= headerHeight) {
            int index = -1;
            const int zone = columnAt(point, &index);
            const QList<TlRow>& rows = m_controller->rows();
            if (index >= 0 && index < rows.size()) {
                const TlRow& row = rows.at(index);
                if (row.kind == TlRow::Expression && zone == columnExpressionError) {
                    tip = m_controller->expressionError(m_controller->rowRef(row));
                } else {
                    switch (zone) {
                    case columnParentWhip:
                        tip = tr("Parent pick whip: drag to the layer that becomes the parent");
                        break;
                    case columnStopwatch:
                        tip = tr("Time-vary stop watch (Alt-click: add an expression)");
                        break;
                    case columnExpressionEnable:
                        tip = tr("Enable expression");
                        break;
                    case columnExpressionGraph:
                        tip = tr("Show post-expression graph");
                        break;
                    case columnExpressionWhip:
                        tip = tr("Expression pick whip: drag to a property or a layer");
                        break;
                    case columnExpressionLanguage:
                        tip = tr("Expression language menu");
                        break;
                    default:
                        break;
                    }
                }
            }
        } else if (l.avWidth > 0 && point.x() >= l.avX && point.x() < l.avX + l.avWidth) {
            static const KeyframeGlyphs::SwitchGlyph glyphs[] = {
                KeyframeGlyphs::switchVideo, KeyframeGlyphs::switchAudio, KeyframeGlyphs::switchSolo,
                KeyframeGlyphs::switchLock};
            // Each cell is kHeaderCellWidth wide. For example, x - avX = 40 gives 40 / 18 = 2,
            // which is Solo. The clamp keeps any pixels past the fourth cell on Lock.
            tip = KeyframeGlyphs::switchToolTip(glyphs[std::clamp((point.x() - l.avX) / kHeaderCellWidth, 0, 3)]);
        } else if (l.switchesWidth > 0 && point.x() >= l.switchesX && point.x() < l.switchesX + l.switchesWidth) {
            // The pane is wider than its five cells; the last pixels belong to the last cell.
            static const KeyframeGlyphs::SwitchGlyph glyphs[] = {
                KeyframeGlyphs::switchShy, KeyframeGlyphs::switchQuality, KeyframeGlyphs::switchEffects,
                KeyframeGlyphs::switchMotionBlur, KeyframeGlyphs::switchAdjustment};
            // For example, x - switchesX = 100 gives 98 / 18 = 5, which is clamped to 4
            // (Adjustment). For x - switchesX = 0, the -2 / 18 truncates to 0 (Shy).
            tip = KeyframeGlyphs::switchToolTip(
                glyphs[std::clamp((point.x() - l.switchesX - 2) / kHeaderCellWidth, 0, 4)]);
        } else if (QRect(l.nameX, 0, l.nameWidth, headerHeight).contains(point)) {
            tip = tr("Click to switch between layer names and source names");
        }
        // Hiding on an empty tip removes a tooltip left from a previous position. Returning true
        // in both cases keeps the base class from handling the tooltip again.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip), this);
        return true;
    }
    default:
        break;
    }
    if (m_dragMode != none && losesPointer(event, this)) {
        // No release will come. The switches painted so far stay, as one step (an open batch would swallow every
        // later edit); a reorder or a pick whip that was never dropped does nothing.
        if (m_dragMode == switchPaint) {
            model::Project* project = m_controller->project();
            if (project && project->isInBatch())
                project->endBatch();
            // The mode is cleared first so that cancelDrag, called next, skips its cancelBatch
            // branch for a batch that has already ended.
            m_dragMode = none;
        }
        cancelDrag();
    }
    // Every event except tooltips reaches the base class, which dispatches the mouse and key
    // handlers below. This happens after the pointer-loss check.
    return QWidget::event(event);
}

void TimelineOutline::mousePressEvent(QMouseEvent* event)
{
    // Other buttons get the base behaviour; context menus arrive through contextMenuEvent.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Resolved before the focus change: committing an editor may change row heights.
    int index = -1;
    const int zone = point.y() >= headerHeight ? columnAt(point, &index) : int(columnNone);
    const QList<TlRow>& before = m_controller->rows();
    const bool hadRow = index >= 0 && index < before.size();
    // The row is copied by value because the commit below may rebuild the controller's row list.
    TlRow row = hadRow ? before.at(index) : TlRow();

    setFocus(Qt::MouseFocusReason);
    // An open rename is committed before the press acts, so the press works on the renamed state.
    if (renameEditor())
        commitRename();
    event->accept();

    if (point.y() < headerHeight) {
        const Layout l = layout();
        // Only the name header reacts to a click, and only when a composition is open. Other
        // header clicks are accepted and do nothing.
        if (QRect(l.nameX, 0, l.nameWidth, headerHeight).contains(point) && m_controller->comp()) {
            m_controller->viewState().showSourceNames = !m_controller->viewState().showSourceNames;
            update();
        }
        return;
    }

    if (hadRow) {
        // The same row after the commit, with fresh pointers into the current layer.
        const int now = m_controller->rowIndex(row.layerId, row.path, row.kind);
        // If the row vanished after the commit, the press is dropped entirely: no press point, row
        // or column is recorded.
        if (now < 0)
            return;
        index = now;
        row = m_controller->rows().at(index);
    }

    // The whip cases below overwrite m_pressPoint with their anchor point.
    m_pressPoint = point;
    m_pointerPoint = point;
    m_pressedRow = hadRow ? index : -1;
    m_pressedColumn = zone;

    // A click below the last row clears the selection.
    if (!hadRow) {
        m_controller->clearSelection();
        return;
    }
    // Row kinds not listed here ignore the press.
    switch (row.kind) {
    case TlRow::Layer:
        pressLayerRow(index, row, zone, event);
        break;
    case TlRow::Group:
        pressGroupRow(index, row, zone, event);
        break;
    case TlRow::PropertyRow:
        pressPropertyRow(index, row, zone, event);
        break;
    case TlRow::Expression:
        pressExpressionRow(index, row, zone, event);
        break;
    default:
        break;
    }
}

void TimelineOutline::pressLayerRow(int index, const TlRow& row, int zone, QMouseEvent* event)
{
    const model::Layer* layer = m_controller->layerById(row.layerId);
    if (!layer)
        return;
    const bool audioLayer = layer->type == model::LayerTypeAudio;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QPoint global = event->globalPosition().toPoint();

    // Switch cells that do not apply to this layer return before any drag state or batch is
    // created. This covers video, motion blur and adjustment on audio layers, audio on layers
    // without sound, and effects on layers with no effects.
    if (isPaintableSwitchZone(zone)) {
        if (audioLayer && (zone == columnVideo || zone == columnMotionBlur || zone == columnAdjustment))
            return;
        if (zone == columnAudio && !layerHasAudio(*layer))
            return;
        if (zone == columnEffects && layer->effects.isEmpty())
            return;
        model::Project* project = m_controller->project();
        if (!project)
            return;
        m_paintedSwitchColumn = zone;
        // The target is the opposite of the pressed layer's current state, and every layer crossed
        // gets this same value. For example, if the pressed layer has the switch on, every painted
        // layer is turned off, even one that was already off.
        m_paintedSwitchState = !model::isSwitchOn(layer->switches, switchOfColumn(zone));
        m_paintedLayers.clear();
        m_dragMode = switchPaint;
        // The batch stays open until release, pointer loss or Escape, so one drag is a single
        // step.
        project->beginBatch(tr("%1 Switch").arg(KeyframeGlyphs::switchName(switchCell(zone)->glyph)),
                            model::Project::NotifyEachEdit);
        // The pressed row is painted immediately, so a click without movement still toggles it.
        paintSwitchOnRow(index);
        return;
    }

    switch (zone) {
    case columnNone:
    case columnIndex:
    case columnLayerIcon:
    case columnName:
        if (layer->switches.locked) {
            // The locked layer takes no selection; a plain click must not leave another layer selected out of sight
            // for the next command either.
            if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
                m_controller->clearSelection();
            return;
        }
        // A plain press on an already selected layer keeps the whole selection, so a drag can move
        // all of it. If no drag follows, mouseReleaseEvent narrows the selection to this layer.
        if (!m_controller->selectedLayerIds().contains(row.layerId) || modifiers != Qt::NoModifier)
            m_controller->selectRow(index, modifiers);
        // This becomes a reorder after kReorderDistance of vertical travel; otherwise it stays a
        // click that is resolved on release.
        m_dragMode = layerPress;
        break;
    case columnLabel:
        showLabelMenu(row, global);
        break;
    case columnDisclosure:
        m_controller->toggleRow(index, modifiers.testFlag(Qt::ControlModifier));
        break;
    case columnQuality: {
        model::Project* project = m_controller->project();
        if (audioLayer || !project)
            return;
        // The new quality comes from the pressed layer alone: Best becomes Draft and any other
        // value becomes Best. That value is then set on every action layer under one batch.
        const model::Quality quality =
            layer->switches.quality == model::QualityBest ? model::QualityDraft : model::QualityBest;
        const QList<model::Id> layers = actionLayers(row.layerId);
        const model::Id comp = m_controller->compId();
        project->beginBatch(tr("Layer Quality"), model::Project::NotifyAtEnd);
        for (model::Id id : layers)
            project->setLayerQuality(comp, id, quality);
        project->endBatch();
        break;
    }
    case columnBlendMode:
        if (!audioLayer)
            showBlendModeMenu(row, global);
        break;
    case columnTrackMatte:
        if (!audioLayer)
            showTrackMatteMenu(row, global);
        break;
    case columnParentWhip:
        m_dragMode = parentWhip;
        m_parentWhipLayer = row.layerId;
        m_whipTargetRow = -1;
        // The whip is anchored at the centre of a 20×22 box at parentX on the row's top, not at
        // the click. For example, with parentX 300 and top 100, QRect::center gives (309, 110).
        m_pressPoint = QRect(layout().parentX, rowRect(row).top(), 20, 22).center();
        update();
        break;
    case columnParent:
        showParentMenu(row, global);
        break;
    default:
        break;
    }
}

void TimelineOutline::pressGroupRow(int index, const TlRow& row, int zone, QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    switch (zone) {
    case columnDisclosure:
        m_controller->toggleRow(index, event->modifiers().testFlag(Qt::ControlModifier));
        break;
    case columnGroupEnable:
        m_controller->setRowEnabled(row, !m_controller->isRowEnabled(row));
        break;
    case columnAddMenu:
        showAddMenu(row, global);
        break;
    case columnReset:
        m_controller->resetGroup(row);
        break;
    case columnMaskMode:
        showMaskModeMenu(row, global);
        break;
    // Every other attribute is copied from the mask unchanged, so only the inverted flag flips.
    case columnMaskInverted: {
        const model::Layer* layer = m_controller->layerById(row.layerId);
        const model::Mask* mask = layer ? layer->maskById(row.objectId) : nullptr;
        model::Project* project = m_controller->project();
        if (!mask || !project)
            return;
        model::MaskAttributes attributes;
        attributes.name = mask->name;
        attributes.color = mask->color;
        attributes.mode = mask->mode;
        attributes.inverted = !mask->inverted;
        attributes.locked = mask->locked;
        project->setMaskAttributes(m_controller->compId(), row.layerId, mask->id, attributes);
        break;
    }
    // Clicks outside the listed cells select the group row, with the modifiers passed through.
    default:
        m_controller->selectRow(index, event->modifiers());
        break;
    }
}

void TimelineOutline::pressPropertyRow(int index, const TlRow& row, int zone, QMouseEvent* event)
{
    const model::Property* property = row.property;
    if (!property)
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);
    switch (zone) {
    case columnKeyPrevious: {
        // The lookup time is nudged 1e-6 before the current time, so a key lying exactly on the
        // current time falls after the query point. A result of -1 leaves the time unchanged.
        const int key = property->previousKeyIndex(m_controller->currentTime() - 1e-6);
        if (key >= 0)
            m_controller->setCurrentTime(property->keyframes.at(key).t);
        break;
    }
    case columnKeyToggle:
        m_controller->toggleKeyframe(ref);
        break;
    case columnKeyNext: {
        // This mirrors the previous-key case: the query sits 1e-6 after the current time, so a key
        // exactly at the current time lies before it.
        const int key = property->nextKeyIndex(m_controller->currentTime() + 1e-6);
        if (key >= 0)
            m_controller->setCurrentTime(property->keyframes.at(key).t);
        break;
    }
    case columnStopwatch:
        // Alt-click opens expression editing instead of toggling the stopwatch, as the tooltip
        // says.
        if (event->modifiers().testFlag(Qt::AltModifier))
            m_controller->beginExpressionEdit(ref);
        else
            m_controller->toggleStopwatch(ref);
        break;
    case columnValue: {
        const QPoint global = event->globalPosition().toPoint();
        switch (property->meta().valueType) {
        case model::ValueTypeBool:
            m_controller->setValue(ref, !m_controller->rowValue(row).toBool());
            break;
        case model::ValueTypeEnum:
            showEnumMenu(row, global);
            break;
        // Path values are edited in the viewer, so the row is selected and the pen tool is chosen.
        // This happens only when a UI state is present.
        case model::ValueTypePath:
            m_controller->selectRow(index, Qt::NoModifier);
            if (UiState* state = m_controller->context().uiState)
                state->setToolId(QStringLiteral("pen"));
            break;
        case model::ValueTypeText:
            m_controller->editTextDialog(ref);
            break;
        // These types have no inline editor, so the row is selected and the effect controls panel
        // is requested, if a showPanel callback is set.
        case model::ValueTypeGradient:
        case model::ValueTypeMarker:
        case model::ValueTypeCustom: {
            m_controller->selectRow(index, Qt::NoModifier);
            const PanelContext& context = m_controller->context();
            if (context.showPanel)
                context.showPanel(QStringLiteral("effectControls"));
            break;
        }
        case model::ValueTypeLayer:
            showLayerValueMenu(row, global);
            break;
        // Every remaining value type opens the inline value editor on this row.
        default:
            openValueEditor(index);
            break;
        }
        break;
    }
    default:
        m_controller->selectRow(index, event->modifiers());
        break;
    }
}

void TimelineOutline::pressExpressionRow(int index, const TlRow& row, int zone, QMouseEvent* event)
{
    if (!row.property)
        return;
    const model::PropertyRef ref = m_controller->rowRef(row);
    switch (zone) {
    case columnExpressionEnable:
        m_controller->setExpressionEnabled(ref, !row.property->expressionEnabled);
        break;
    case columnExpressionGraph:
        m_controller->toggleReferenceGraph();
        break;
    case columnExpressionWhip:
        m_dragMode = expressionWhip;
        m_expressionWhipSource = ref;
        m_whipTargetRow = -1;
        // As with the parent whip, the drag is anchored at the centre of a fixed 20×22 box, here
        // at valueX + 40 on the row's top.
        m_pressPoint = QRect(layout().valueX + 40, rowRect(row).top(), 20, 22).center();
        update();
        break;
    case columnExpressionLanguage:
        showExpressionLanguageMenu(row, event->globalPosition().toPoint());
        break;
    case columnExpressionError:
        m_controller->beginExpressionEdit(ref);
        break;
    default:
        m_controller->selectRow(index, event->modifiers());
        break;
    }
}

// Applies m_paintedSwitchState to the row's layer, at most once per layer in each drag. Only the
// first painted row expands to actionLayers. For example, with A and B selected, pressing A sets A
// and B, dragging over C sets C, and returning over A changes nothing.
void TimelineOutline::paintSwitchOnRow(int index)
{
    const QList<TlRow>& rows = m_controller->rows();
    if (index < 0 || index >= rows.size() || rows.at(index).kind != TlRow::Layer)
        return;
    // The column comes from the press, so the pointer's own column does not matter while painting.
    const int layerSwitch = switchOfColumn(m_paintedSwitchColumn);
    if (layerSwitch < 0)
        return;
    const model::Id layer = rows.at(index).layerId;
    const QList<model::Id> candidates = m_paintedLayers.isEmpty() ? actionLayers(layer) : QList<model::Id>{layer};
    QList<model::Id> fresh;
    for (model::Id id : candidates) {
        if (!m_paintedLayers.contains(id)) {
            m_paintedLayers.insert(id);
            fresh.append(id);
        }
    }
    if (!fresh.isEmpty())
        m_controller->setLayerSwitch(fresh, layerSwitch, m_paintedSwitchState, QString());
}

void TimelineOutline::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_pointerPoint = point;
    // The mode is cleared and the timer stopped before acting, so a timer tick or a move during
    // the handling below sees no drag.
    const DragMode ended = m_dragMode;
    m_dragMode = none;
    m_autoscrollTimer.stop();
    const QList<TlRow>& rows = m_controller->rows();
    int index = -1;
    if (point.y() >= headerHeight)
        columnAt(point, &index);
    // The target is null for a release in the header or below the last row.
    const TlRow* target = index >= 0 && index < rows.size() ? &rows.at(index) : nullptr;

    switch (ended) {
    case layerPress:
        // This completes a plain click on a selected layer by narrowing the selection to it. Any
        // modifier keeps the selection as the press left it.
        if (m_pressedRow >= 0 && m_pressedRow < rows.size() && event->modifiers() == Qt::NoModifier)
            m_controller->selectRow(m_pressedRow, Qt::NoModifier);
        break;
    case switchPaint: {
        model::Project* project = m_controller->project();
        if (project && project->isInBatch())
            project->endBatch();
        m_paintedLayers.clear();
        break;
    }
    case reorder: {
        const int insert = m_reorderInsertIndex;
        m_reorderInsertIndex = -1;
        const model::Composition* composition = m_controller->comp();
        if (composition && insert >= 0) {
            // Selected layers above the line leave with the selection, so only the others count.
            const QList<model::Id> selected = m_controller->selectedLayerIds();
            int n = 0;
            for (int i = 0; i < insert && i < composition->layers.size(); ++i) {
                if (!selected.contains(composition->layers.at(i)->id))
                    ++n;
            }
            m_controller->reorderLayers(selected, n);
        }
        break;
    }
    case parentWhip:
        // Dropping on the whipped layer itself or on a non-layer row does nothing. Otherwise the
        // whipped layer's action layers all get the target as parent.
        if (target && target->kind == TlRow::Layer && target->layerId != m_parentWhipLayer)
            m_controller->setParentLayer(actionLayers(m_parentWhipLayer), target->layerId);
        m_whipTargetRow = -1;
        break;
    case expressionWhip: {
        QString text;
        const model::PropertyRef source = m_expressionWhipSource;
        // A property row gives a property reference unless it is the source property itself, and a
        // layer row gives a layer reference. Anything else leaves the text empty, so nothing is
        // emitted.
        if (target && target->kind == TlRow::PropertyRow &&
            !(target->layerId == source.layerId && target->path == source.path))
            text = m_controller->propertyReferenceText(source.layerId, m_controller->rowRef(*target));
        else if (target && target->kind == TlRow::Layer)
            text = m_controller->layerReferenceText(source.layerId, target->layerId);
        m_whipTargetRow = -1;
        if (!text.isEmpty())
            emit expressionTextPicked(source, text);
        break;
    }
    default:
        break;
    }
    // The repaint removes the insert line, whip and target highlight.
    update();
}

void TimelineOutline::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    int index = -1;
    const int zone = columnAt(event->position().toPoint(), &index);
    const QList<TlRow>& rows = m_controller->rows();
    // A double click outside the icon and name columns acts as one more press. For example, a fast
    // double click on a switch toggles it twice.
    if (index < 0 || index >= rows.size() || (zone != columnLayerIcon && zone != columnName)) {
        mousePressEvent(event);
        return;
    }
    const TlRow row = rows.at(index);
    event->accept();
    switch (row.kind) {
    case TlRow::Layer: {
        const model::Layer* layer = m_controller->layerById(row.layerId);
        if (!layer)
            return;
        // A precomp's icon opens its composition. Otherwise, including the name of a precomp, the
        // layer is renamed unless it is locked.
        if (zone == columnLayerIcon && m_controller->snapshot().isPrecompLayer(*layer))
            m_controller->openComp(layer->source);
        else if (!layer->switches.locked)
            startRename(row.layerId, QString());
        break;
    }
    case TlRow::Group: {
        const int kind = Timeline::pathKind(row.path);
        // Renaming covers the path kinds from PathKindMask to PathKindTextAnimator, so it relies
        // on their order in the enumeration. Other groups toggle open or closed.
        if (kind >= Timeline::PathKindMask && kind <= Timeline::PathKindTextAnimator)
            startRename(row.layerId, row.path);
        else
            m_controller->toggleRow(index, false);
        break;
    }
    case TlRow::PropertyRow:
        if (row.property)
            m_controller->editValueDialog(m_controller->rowRef(row), -1.0);
        break;
    case TlRow::Expression:
        if (row.property)
            m_controller->beginExpressionEdit(m_controller->rowRef(row));
        break;
    default:
        mousePressEvent(event);
        break;
    }
}

void TimelineOutline::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_pointerPoint = point;
    const QList<TlRow>& rows = m_controller->rows();
    int index = -1;
    const int zone = columnAt(point, &index);
    const TlRow* row = index >= 0 && index < rows.size() ? &rows.at(index) : nullptr;
    const bool inRows = point.y() >= headerHeight;

    switch (m_dragMode) {
    case none:
        setHover(index, zone);
        // With no drag, hovering a value cell of a type the inline editor supports opens the
        // editor. The check against the open property stops each move from reopening the same
        // editor.
        if (zone == columnValue && row && row->kind == TlRow::PropertyRow && row->property &&
            TlValueEditor::supportsType(row->property->meta().valueType)) {
            const bool alreadyOpen = valueEditor() && m_valueEditorProperty == m_controller->rowRef(*row);
            if (!alreadyOpen)
                openValueEditor(index);
        }
        break;
    case layerPress: {
        // For example, with a press at y 100, a move to y 104 stays a press and y 105 starts a
        // reorder. Horizontal travel never counts.
        if (std::abs(point.y() - m_pressPoint.y()) < kReorderDistance)
            break;
        if (m_pressedRow >= 0 && m_pressedRow < rows.size()) {
            const model::Id layer = rows.at(m_pressedRow).layerId;
            model::Selection* selection = m_controller->selection();
            // If the pressed layer is not selected, the selection becomes just that layer, so the
            // dragged layer is the one that moves.
            if (selection && !m_controller->selectedLayerIds().contains(layer))
                selection->setLayers({layer});
        }
        m_dragMode = reorder;
        startOutlineAutoscroll(m_autoscrollTimer, this, &TimelineOutline::autoscrollStep);
        m_reorderInsertIndex = dropIndexAt(point.y());
        update();
        break;
    }
    case reorder:
        m_reorderInsertIndex = dropIndexAt(point.y());
        update();
        break;
    case switchPaint:
        // Painting only reacts to layer rows in the row area; header, group and property rows are
        // skipped.
        if (inRows && row && row->kind == TlRow::Layer)
            paintSwitchOnRow(index);
        break;
    case parentWhip:
        m_whipTargetRow = inRows && row && row->kind == TlRow::Layer && row->layerId != m_parentWhipLayer ? index : -1;
        // Whip drags start autoscroll too; autoscrollStep stops the timer once no scrolling drag
        // is active.
        startOutlineAutoscroll(m_autoscrollTimer, this, &TimelineOutline::autoscrollStep);
        update();
        break;
    case expressionWhip: {
        const model::PropertyRef& source = m_expressionWhipSource;
        const bool target =
            inRows && row &&
            (row->kind == TlRow::Layer ||
             (row->kind == TlRow::PropertyRow && !(row->layerId == source.layerId && row->path == source.path)));
        m_whipTargetRow = target ? index : -1;
        startOutlineAutoscroll(m_autoscrollTimer, this, &TimelineOutline::autoscrollStep);
        update();
        break;
    }
    }
}

// Scrolls while the pointer is in the band near the top or bottom edge, faster the further out it
// is, capped at 30. For example, y 10 gives -((26) / 2 + 4) = -17. With a height of 400, y 395
// gives 9 / 2 + 4 = 8. A pointer far above, such as y -50, gives 47, which is capped to 30.
void TimelineOutline::autoscrollStep()
{
    if (m_dragMode != reorder && m_dragMode != parentWhip && m_dragMode != expressionWhip) {
        m_autoscrollTimer.stop();
        return;
    }
    const int y = m_pointerPoint.y();
    int step = 0;
    if (y < 36)
        step = -std::min((36 - y) / 2 + 4, 30);
    else if (y > height() - 14)
        step = std::min((y - height() + 14) / 2 + 4, 30);
    if (step == 0)
        return;
    m_controller->setScrollY(m_controller->scrollY() + step);
    // The rows moved under a pointer that is standing still, so the insert index is computed
    // again.
    if (m_dragMode == reorder)
        m_reorderInsertIndex = dropIndexAt(y);
    update();
}

void TimelineOutline::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Integer arithmetic: a delta of 120 scrolls by 66, a delta of 15 by 8, and a positive delta
    // scrolls up.
    if (delta != 0)
        m_controller->setScrollY(m_controller->scrollY() - delta * 66 / 120);
    // The event is accepted even with no vertical delta, so horizontal wheel motion does not reach
    // the parent.
    event->accept();
}

void TimelineOutline::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Escape is consumed only during a drag; otherwise it reaches the base class.
    if (key == Qt::Key_Escape && m_dragMode != none) {
        cancelDrag();
        event->accept();
        return;
    }
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Plain Return or Enter, keypad allowed, renames only while the outline itself holds focus
    // rather than a child editor. The first selected property wins over the first selected layer.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain && QApplication::focusWidget() == this) {
        const QList<TimelineController::SelectedProperty>& properties = m_controller->propertySelection();
        if (!properties.isEmpty()) {
            startRename(properties.first().layer, properties.first().path);
        } else {
            const QList<model::Id> layers = m_controller->selectedLayerIds();
            if (!layers.isEmpty())
                startRename(layers.first(), QString());
        }
        // The key is consumed even when nothing is selected to rename.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TimelineOutline::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint point = event->pos();
    const QPoint global = event->globalPos();
    event->accept();
    // The header opens the column menu, a row opens its row menu, and empty space below the rows
    // opens a menu of "new" entries. That last menu appears only when a filler is set, a
    // composition is open and the menu ends up non-empty.
    if (point.y() < headerHeight) {
        showColumnMenu(global);
        return;
    }
    int index = -1;
    columnAt(point, &index);
    if (index >= 0 && index < m_controller->rows().size()) {
        showRowContextMenu(index, global);
        return;
    }
    if (menuFiller && m_controller->comp()) {
        QMenu menu(this);
        menuFiller(&menu, QStringLiteral("new"));
        if (!menu.isEmpty())
            m_controller->execMenu(&menu, global);
    }
}

void TimelineOutline::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter shares the move logic, so a drag is accepted or refused in the same way from its first
    // position.
    dragMoveEvent(event);
}

void TimelineOutline::dragMoveEvent(QDragMoveEvent* event)
{
    const int y = event->position().toPoint().y();
    const QMimeData* data = event->mimeData();
    const bool hasComp = m_controller->comp() != nullptr;
    int dropIndex = -1;
    int effectRow = -1;
    // Item ids only mean something to the process that wrote them.
    if (hasComp && event->source() && data->hasFormat(QLatin1String(itemIdsMimeType))) {
        dropIndex = dropIndexAt(y);
    } else if (hasComp && data->hasFormat(QLatin1String(effectMimeType)) && y > headerHeight - 1) {
        int index = -1;
        columnAt(QPoint(0, y), &index);
        const QList<TlRow>& rows = m_controller->rows();
        if (index >= 0 && index < rows.size()) {
            const model::Layer* layer = m_controller->layerById(rows.at(index).layerId);
            if (layer && layer->type != model::LayerTypeAudio)
                effectRow = index;
        }
    }
    // A repaint happens only when an indicator actually changes, since move events arrive
    // continuously.
    if (dropIndex != m_dropInsertIndex || effectRow != m_effectDropRow) {
        m_dropInsertIndex = dropIndex;
        m_effectDropRow = effectRow;
        update();
    }
    // Ignoring refuses the drop at this position only; later moves can still accept it.
    if (dropIndex >= 0 || effectRow >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TimelineOutline::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Both drop indicators are cleared and repainted when the drag leaves.
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    update();
    event->accept();
}

void TimelineOutline::dropEvent(QDropEvent* event)
{
    // The indicators are cleared before any early return, so a refused drop leaves none behind.
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    update();
    if (!m_controller->comp()) {
        event->ignore();
        return;
    }
    const int y = event->position().toPoint().y();
    const QMimeData* data = event->mimeData();
    // Item ids are read only from drags with a source in this process. Items take precedence over
    // an effect in the same data.
    const QList<model::Id> items = event->source() ? Timeline::itemIdsFromMime(data) : QList<model::Id>();
    if (!items.isEmpty()) {
        m_controller->addLayersFromItems(items, dropIndexAt(y), -1.0);
        event->acceptProposedAction();
        return;
    }
    const QString effect = Timeline::effectIdFromMime(data);
    int index = -1;
    // Without an effect id, or in the header, the index stays -1 and the drop is refused.
    if (!effect.isEmpty() && y >= headerHeight)
        columnAt(QPoint(0, y), &index);
    const QList<TlRow>& rows = m_controller->rows();
    if (index < 0 || index >= rows.size()) {
        event->ignore();
        return;
    }
    const TlRow& row = rows.at(index);
    const model::Layer* layer = m_controller->layerById(row.layerId);
    // An audio layer has no picture for an effect to work on.
    if (layer && layer->type == model::LayerTypeAudio) {
        event->ignore();
        return;
    }
    int at = -1;
    // Dropping on an effect group inserts the new effect at that effect's index. Anywhere else -1
    // is passed to addEffect.
    if (layer && row.kind == TlRow::Group && Timeline::pathKind(row.path) == Timeline::PathKindEffect)
        at = layer->effectIndex(row.objectId);
    // Whether the drop is accepted depends on addEffect's result.
    if (m_controller->addEffect(row.layerId, effect, at))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace qv::ui
