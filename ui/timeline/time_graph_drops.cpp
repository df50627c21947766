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
#include <optional>

namespace qv::ui {

namespace {

constexpr double kMarkerReach = 5.5;
constexpr double kKeyReach = 6.5;
constexpr int kKeyRowReach = 8;
// Layer markers sit in the top 12 pixels of the layer row, over the bar.
constexpr int kLayerMarkerBand = 12;

struct LayerMarkerHit
{
    model::Id layer = 0;
    double time = 0.0;
};

// The first composition marker within reach in the marker strip.
std::optional<double> compMarkerNear(const TimelineController& controller, QPoint p)
{
    const model::Composition* composition = controller.comp();
    if (!composition || p.y() < TimeGraph::markerStripTop || p.y() >= TimeGraph::headerHeight)
        return std::nullopt;
    for (const model::Marker& marker : composition->markers)
        if (std::abs(controller.timeToX(marker.time) - p.x()) <= kMarkerReach)
            return marker.time;
    return std::nullopt;
}

// The first marker within reach of a layer row, near the row's top.
std::optional<LayerMarkerHit> layerMarkerNear(const TimeGraph& graph, const TimelineController& controller, QPoint p)
{
    const int index = graph.rowIndexAt(p.y());
    if (index < 0)
        return std::nullopt;
    const TlRow& row = controller.rows().at(index);
    const model::Layer* layer = controller.layerById(row.layerId);
    if (row.kind != TlRow::Layer || !layer || p.y() > graph.rowRect(index).top() + kLayerMarkerBand)
        return std::nullopt;
    for (const model::Marker& marker : layer->markers)
        if (std::abs(controller.timeToX(marker.time) - p.x()) <= kMarkerReach)
            return LayerMarkerHit{layer->id, marker.time};
    return std::nullopt;
}

// The key drawn nearest to p on a keyed property row; the earlier one on a tie.
std::optional<model::KeyRef> keyNear(const TimeGraph& graph, const TimelineController& controller, QPoint p)
{
    const int index = graph.rowIndexAt(p.y());
    if (index < 0)
        return std::nullopt;
    const TlRow& row = controller.rows().at(index);
    if (row.kind != TlRow::PropertyRow || !row.property || row.property->keyframes.isEmpty())
        return std::nullopt;
    const QRect rect = graph.rowRect(index);
    if (std::abs(p.y() - (rect.top() + rect.height() / 2)) > kKeyRowReach)
        return std::nullopt;
    const model::Keyframe* best = nullptr;
    double bestDistance = kKeyReach;
    for (const model::Keyframe& key : row.property->keyframes) {
        const double distance = std::abs(controller.timeToX(key.t) - p.x());
        if (distance < bestDistance) {
            best = &key;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    const model::PropertyRef ref = controller.rowRef(row);
    return model::KeyRef{ref.compId, ref.layerId, ref.path, best->t};
}

bool graphEditorOn(const TimelineController& controller)
{
    return controller.viewState().graphEditorVisible;
}

// The row an effect dropped at y goes to, through its layer; -1 over the header, past the rows and on audio layers.
int effectRowAt(const TimeGraph& graph, const TimelineController& controller, int y)
{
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
    if (!event->source())
        return {};
    return Timeline::itemIdsFromMime(event->mimeData());
}

} // namespace

// --- Context menus

void TimeGraph::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_controller->comp())
        return;
    const QPoint p = event->pos();
    QMenu menu(this);

    if (p.y() < headerHeight) {
        if (const std::optional<double> time = compMarkerNear(*m_controller, p)) {
            const model::Id comp = m_controller->compId();
            const double t = *time;
            connect(menu.addAction(tr("Edit Marker…")), &QAction::triggered, this,
                    [this, t] { m_controller->editCompMarkerAt(t); });
            connect(menu.addAction(tr("Delete Marker")), &QAction::triggered, this,
                    [this, comp, t] { m_controller->project()->removeCompMarker(comp, t); });
        } else if (menuFiller) {
            menuFiller(&menu, QStringLiteral("ruler"));
        }
    } else {
        if (graphEditorOn(*m_controller))
            return;
        if (const std::optional<model::KeyRef> key = keyNear(*this, *m_controller, p)) {
            model::Selection* selection = m_controller->selection();
            if (selection && !selection->isKeyframeSelected(*key)) {
                selection->setKeyframes({*key});
                selection->setProperties({key->propertyRef()});
            }
            keyframeMenu(event->globalPos());
            return;
        }
        if (const std::optional<LayerMarkerHit> marker = layerMarkerNear(*this, *m_controller, p)) {
            const model::Id comp = m_controller->compId();
            const LayerMarkerHit hit = *marker;
            connect(menu.addAction(tr("Edit Marker…")), &QAction::triggered, this,
                    [this, hit] { m_controller->editLayerMarkerAt(hit.layer, hit.time); });
            connect(menu.addAction(tr("Delete Marker")), &QAction::triggered, this,
                    [this, comp, hit] { m_controller->project()->removeLayerMarker(comp, hit.layer, hit.time); });
        } else {
            const int index = rowIndexAt(p.y());
            const TlRow* row = index >= 0 ? &m_controller->rows().at(index) : nullptr;
            if (row && row->kind == TlRow::Layer) {
                const model::Layer* layer = m_controller->layerById(row->layerId);
                const model::Selection* selection = m_controller->selection();
                if (layer && !layer->switches.locked && selection && !selection->isLayerSelected(layer->id))
                    m_controller->selectRow(index, Qt::NoModifier);
                if (menuFiller)
                    menuFiller(&menu, QStringLiteral("layer"));
            } else if (menuFiller) {
                menuFiller(&menu, QStringLiteral("new"));
            }
        }
    }

    if (!menu.isEmpty())
        m_controller->execMenu(&menu, event->globalPos());
}

void TimeGraph::keyframeMenu(const QPoint& globalPos)
{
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
    if (y < headerHeight)
        return 0;
    const int index = rowIndexAt(y);
    if (index < 0)
        return int(composition->layers.size());
    const TlRow& row = m_controller->rows().at(index);
    const QRect rect = rowRect(index);
    if (row.kind == TlRow::Layer && y < rect.top() + rect.height() / 2)
        return row.layerIndex;
    return row.layerIndex + 1;
}

void TimeGraph::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TimeGraph::dragMoveEvent(QDragMoveEvent* event)
{
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    const QPoint p = event->position().toPoint();
    if (m_controller->comp() && !graphEditorOn(*m_controller)) {
        if (!droppedItemIds(event).isEmpty()) {
            m_dropInsertIndex = insertIndexAt(p.y());
            m_dropTime = std::clamp(m_controller->snapToFrame(m_controller->xToTime(p.x())), 0.0,
                                    std::max(m_controller->lastFrameTime(), 0.0));
        } else if (event->mimeData()->hasFormat(QString::fromLatin1(effectMimeType))) {
            m_effectDropRow = effectRowAt(*this, *m_controller, p.y());
        }
    }
    update();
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
    m_dropInsertIndex = -1;
    m_effectDropRow = -1;
    update();
    if (!m_controller->comp() || graphEditorOn(*m_controller)) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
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
    if (m_controller->addEffect(m_controller->rows().at(row).layerId, effectId, -1) != 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- The hosted expression editor

void TimeGraph::syncExpressionEditor()
{
    const model::PropertyRef edited = m_controller->expressionEdit();
    if (m_expressionEditor && m_editedProperty != edited) {
        m_expressionEditor->blockSignals(true);
        m_expressionEditor->hide();
        m_expressionEditor->deleteLater();
        m_expressionEditor.clear();
    }
    if (!m_expressionEditor)
        m_editedProperty = model::PropertyRef();

    if (edited.compId == 0 || edited.layerId == 0 || edited.path.isEmpty() || m_expressionEditor) {
        update();
        return;
    }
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
    setFocus(Qt::OtherFocusReason);
}

void TimeGraph::insertPickedText(const model::PropertyRef& ref, const QString& text)
{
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
