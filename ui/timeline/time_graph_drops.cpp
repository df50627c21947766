// The time graph's context menus, its drops of project items and effects, and the hosted expression editor.
#include "ui/timeline/time_graph.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "ui/kit/drag_formats.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

bool graphEditorOn(const TimelineController& controller)
{
    return controller.viewState().graphEditorVisible;
}

// The row an effect dropped at y goes to, through its layer; -1 over the header, past the rows and on audio layers.
int effectRowAt(const TimeGraph& graph, const TimelineController& controller, int y)
{
    // Any row of a layer, property rows included, resolves through its layerId to that layer.
    const int index = graph.rowIndexAt(y);
    if (index < 0)
        return -1;
    const model::Layer* layer = controller.layerById(controller.rows().at(index).layerId);
    if (!layer || layer->type == model::LayerTypeAudio)
        return -1;
    return index;
}

// Item ids count only from drags that started in this process.
QList<model::Id> droppedItemIds(const QDropEvent* event)
{
    // A drag from another application has no source widget, so its mime data yields no items.
    if (!event->source())
        return {};
    return Timeline::itemIdsFromMime(event->mimeData());
}

} // namespace

// --- Context menus

void TimeGraph::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a composition there is nothing to act on, so no menu opens.
    if (!m_controller->comp())
        return;
    const QPoint p = event->pos();
    QMenu menu(this);

    if (p.y() < headerHeight) {
        double t = 0.0;
        // Marker hits take priority over the ruler menu; the composition id is captured now so
        // that Delete acts on the composition the menu was opened for.
        if (compMarkerAt(p, &t)) {
            const model::Id comp = m_controller->compId();
            connect(menu.addAction(tr("Edit Marker…")), &QAction::triggered, this,
                    [this, t] { m_controller->editCompMarkerAt(t); });
            connect(menu.addAction(tr("Delete Marker")), &QAction::triggered, this,
                    [this, comp, t] { m_controller->project()->removeCompMarker(comp, t); });
        } else if (menuFiller) {
            menuFiller(&menu, QStringLiteral("ruler"));
        }
    } else {
        // The graph editor covers the rows and handles its own input, so this widget opens no row
        // menu.
        if (graphEditorOn(*m_controller))
            return;
        model::KeyRef key;
        if (keyAt(p, &key)) {
            model::Selection* selection = m_controller->selection();
            // Right-clicking an unselected key makes it the only selected key and property; a key
            // that is already selected keeps the current multi-selection for the menu.
            if (selection && !selection->isKeyframeSelected(key)) {
                selection->setKeyframes({key});
                selection->setProperties({key.propertyRef()});
            }
            keyframeMenu(event->globalPos());
            return;
        }
        model::Id markerLayer = 0;
        double markerTime = 0.0;
        // Layer marker hits come before the layer menu, with the composition, layer and time
        // captured for the actions.
        if (layerMarkerAt(p, &markerLayer, &markerTime)) {
            const model::Id comp = m_controller->compId();
            connect(menu.addAction(tr("Edit Marker…")), &QAction::triggered, this,
                    [this, markerLayer, markerTime] { m_controller->editLayerMarkerAt(markerLayer, markerTime); });
            connect(menu.addAction(tr("Delete Marker")), &QAction::triggered, this,
                    [this, comp, markerLayer, markerTime] {
                        m_controller->project()->removeLayerMarker(comp, markerLayer, markerTime);
                    });
        } else {
            const int index = rowIndexAt(p.y());
            const TlRow* row = index >= 0 ? &m_controller->rows().at(index) : nullptr;
            if (row && row->kind == TlRow::Layer) {
                const model::Layer* layer = m_controller->layerById(row->layerId);
                const model::Selection* selection = m_controller->selection();
                if (layer && selection && !selection->isLayerSelected(layer->id)) {
                    // A locked layer takes no selection, and the menu's commands must not act on other layers out
                    // of sight.
                    if (layer->switches.locked)
                        m_controller->clearSelection();
                    else
                        m_controller->selectRow(index, Qt::NoModifier);
                }
                if (menuFiller)
                    menuFiller(&menu, QStringLiteral("layer"));
            } else if (menuFiller) {
                // Rows that are not layer rows, and space past the last row, get the "new" menu
                // zone.
                menuFiller(&menu, QStringLiteral("new"));
            }
        }
    }

    // A menu left empty, for example without a menuFiller, is never shown.
    if (!menu.isEmpty())
        m_controller->execMenu(&menu, event->globalPos());
}

void TimeGraph::keyframeMenu(const QPoint& globalPos)
{
    // Acts on the selected keys; Edit Value opens on the first of them only.
    const QList<model::KeyRef> keys = m_controller->selectedKeys();
    if (keys.isEmpty())
        return;
    const model::KeyRef first = keys.first();
    QMenu menu(this);
    connect(menu.addAction(tr("Edit Value…")), &QAction::triggered, this,
            [this, first] { m_controller->editValueDialog(first.propertyRef(), first.time); });
    menu.addSeparator();
    if (menuFiller)
        menuFiller(&menu, QStringLiteral("keyframe"));
    menu.addSeparator();
    connect(menu.addAction(tr("Select Previous Keyframes")), &QAction::triggered, this,
            [this] { m_controller->selectRelatedKeyframes(0); });
    connect(menu.addAction(tr("Select Following Keyframes")), &QAction::triggered, this,
            [this] { m_controller->selectRelatedKeyframes(1); });
    connect(menu.addAction(tr("Select Equal Keyframes")), &QAction::triggered, this,
            [this] { m_controller->selectRelatedKeyframes(2); });
    menu.addSeparator();
    if (menuFiller)
        menuFiller(&menu, QStringLiteral("edit"));
    m_controller->execMenu(&menu, globalPos);
}

// --- Drops

int TimeGraph::insertIndexAt(int y) const
{
    const model::Composition* composition = m_controller->comp();
    if (!composition)
        return -1;
    // Over the header an insertion goes to the top, and past the last row to the end of the layer
    // list.
    if (y < headerHeight)
        return 0;
    const int index = rowIndexAt(y);
    if (index < 0)
        return int(composition->layers.size());
    const TlRow& row = m_controller->rows().at(index);
    const QRect rect = rowRect(index);
    // The upper half of a layer row inserts before that layer; its lower half, and any property
    // row under it, inserts after. For layerIndex 3 that gives 3 and 4.
    if (row.kind == TlRow::Layer && y < rect.top() + rect.height() / 2)
        return row.layerIndex;
    return row.layerIndex + 1;
}

void TimeGraph::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering is handled like a move, so the indicators appear at once.
    dragMoveEvent(event);
}

void TimeGraph::dragMoveEvent(QDragMoveEvent* event)
{
    // Both indicators are reset on every move, so only the current drag content sets one of them.
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    const QPoint p = event->position().toPoint();
    if (m_controller->comp() && !graphEditorOn(*m_controller)) {
        if (!droppedItemIds(event).isEmpty()) {
            m_dropInsertIndex = insertIndexAt(p.y());
            // Snapped to a frame and held within 0 and the last frame time; a negative last frame
            // time clamps everything to 0.
            m_dropTime = std::clamp(m_controller->snapToFrame(m_controller->xToTime(p.x())), 0.0,
                                    std::max(m_controller->lastFrameTime(), 0.0));
        } else if (event->mimeData()->hasFormat(QString::fromLatin1(effectMimeType))) {
            m_effectDropRow = effectRowAt(*this, *m_controller, p.y());
        }
    }
    update();
    // A drag is accepted only while one of the indicators is set.
    if (m_dropInsertIndex >= 0 || m_effectDropRow >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TimeGraph::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    update();
    event->accept();
}

void TimeGraph::dropEvent(QDropEvent* event)
{
    // The indicators clear before any early return, so none stays drawn after the drop.
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    update();
    if (!m_controller->comp() || graphEditorOn(*m_controller)) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // Project items take precedence over an effect in the same drag.
    const QList<model::Id> ids = droppedItemIds(event);
    if (!ids.isEmpty()) {
        const double time = std::clamp(m_controller->snapToFrame(m_controller->xToTime(p.x())), 0.0,
                                       std::max(m_controller->lastFrameTime(), 0.0));
        m_controller->addLayersFromItems(ids, insertIndexAt(p.y()), time);
        event->acceptProposedAction();
        return;
    }
    const QString effectId = Timeline::effectIdFromMime(event->mimeData());
    const int row = effectRowAt(*this, *m_controller, p.y());
    if (effectId.isEmpty() || row < 0) {
        event->ignore();
        return;
    }
    // A zero result counts as a failed add, and the drop is ignored.
    if (m_controller->addEffect(m_controller->rows().at(row).layerId, effectId, -1) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- The hosted expression editor

void TimeGraph::syncExpressionEditor()
{
    const model::PropertyRef edited = m_controller->expressionEdit();
    // A different property tears down the old editor with its signals blocked, so closing it
    // neither commits nor cancels.
    if (m_expressionEditor && m_editedProperty != edited) {
        m_expressionEditor->blockSignals(true);
        m_expressionEditor->hide();
        m_expressionEditor->deleteLater();
        m_expressionEditor.clear();
    }
    if (!m_expressionEditor)
        m_editedProperty = model::PropertyRef();

    // Nothing to open when no property is being edited or the editor is already open for it; only
    // a repaint follows.
    if (edited.compId == 0 || edited.layerId == 0 || edited.path.isEmpty() || m_expressionEditor) {
        update();
        return;
    }
    // A property that no longer exists leaves the edit without an editor.
    const model::Property* property = m_controller->snapshot().property(edited);
    if (!property)
        return;
    // The editor covers a row, which the graph editor would hide.
    if (graphEditorOn(*m_controller))
        m_controller->setGraphEditorVisible(false);
    m_editedProperty = edited;
    auto* editor = new ExpressionEditor(this);
    m_expressionEditor = editor;
    editor->setPlainText(property->expression);
    // Each hosted editor gets the probe the widget installed on this time graph.
    editor->pickTargetProbe = pickTargetProbe;
    connect(editor, &ExpressionEditor::commitRequested, this, &TimeGraph::commitExpressionEditor);
    connect(editor, &ExpressionEditor::cancelRequested, this, &TimeGraph::cancelExpressionEditor);
    // Shown before the layout, which hides it again while its row is out of view.
    editor->show();
    layoutChildren();
    editor->selectAll();
    editor->setFocus(Qt::OtherFocusReason);
    update();
}

void TimeGraph::commitExpressionEditor()
{
    if (!m_expressionEditor)
        return;
    const QString text = m_expressionEditor->toPlainText();
    const model::PropertyRef ref = m_editedProperty;
    // Losing the focus as the editor goes must not commit a second time.
    m_expressionEditor->blockSignals(true);
    // The text is committed only while the property still exists; the edit ends either way.
    if (m_controller->snapshot().property(ref))
        m_controller->commitExpression(ref, text);
    m_controller->endExpressionEdit();
}

void TimeGraph::cancelExpressionEditor()
{
    if (!m_expressionEditor)
        return;
    m_expressionEditor->blockSignals(true);
    m_controller->endExpressionEdit();
    // Focus returns to the time graph once the editor closes.
    setFocus(Qt::OtherFocusReason);
}

void TimeGraph::insertPickedText(const model::PropertyRef& ref, const QString& text)
{
    // Another property or no open editor first commits the current edit, then starts an edit of
    // ref; text is typed in only if an editor exists afterwards.
    if (!m_expressionEditor || m_editedProperty != ref) {
        commitExpressionEditor();
        m_controller->beginExpressionEdit(ref);
    }
    if (m_expressionEditor) {
        m_expressionEditor->insertText(text);
        m_expressionEditor->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace qv::ui
