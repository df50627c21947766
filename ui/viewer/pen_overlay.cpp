/*
 * The pen tool: clicks start new paths, extend the open path being drawn, close it on its first
 * vertex, or add, delete and convert vertices in the other modes. m_currentLayer and m_currentPath
 * name the path being drawn and persist between clicks until resetPath. A press that appends or
 * converts a vertex opens a scene interaction and sets drag mode 2; moves then pull symmetric
 * tangents and release commits, so the vertex and its tangents undo together. One-shot edits such
 * as adding on a segment, reversing or closing go through project batches, and deleting reuses the
 * PathOverlay given at construction.
 */
#include "ui/viewer/pen_overlay.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/vocabulary.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/path_geometry.h"
#include "ui/viewer/path_overlay.h"
#include "ui/viewer/shape_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_scene.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace qv::ui {

namespace {

// Widget pixels; vertices are tested before segments, so a vertex wins where both are in reach.
constexpr double kPenVertexReach = 7.0;
constexpr double kPenSegmentReach = 5.0;

// Undo labels for the pen, translated in the viewer's context.
QString penText(const char* text)
{
    return QCoreApplication::translate("qv::ui::Viewer", text);
}

// Built once on first use and kept for the life of the process.
const QCursor& penCursor(int mode)
{
    // Pointers are never deleted, so the cursors outlive every caller.
    static const QCursor* cursors[4] = {};
    static const char* const icons[4] = {"tool-pen", "tool-add-vertex", "tool-delete-vertex", "tool-convert-vertex"};
    // Any mode outside 0 to 3 shows the plain pen cursor.
    const int index = mode >= 0 && mode < 4 ? mode : 0;
    if (!cursors[index]) {
        // The convert cursor's hot spot is at its centre; the others use (5, 19).
        const QPoint hotSpot = index == int(PenMode::ConvertVertex) ? QPoint(12, 12) : QPoint(5, 19);
        cursors[index] = new QCursor(ViewerScene::toolCursor(QString::fromLatin1(icons[index]), hotSpot));
    }
    return *cursors[index];
}

// Depth first, as the scene lists shape paths.
const model::ShapeNode* firstPathElement(const QList<model::ShapeNode>& nodes)
{
    // Each node's contents are searched before its next sibling; null when there is no path node.
    for (const model::ShapeNode& node : nodes) {
        if (node.type == model::ShapeTypePath)
            return &node;
        if (const model::ShapeNode* found = firstPathElement(node.contents))
            return found;
    }
    return nullptr;
}

} // namespace

PenOverlay::PenOverlay(ViewerScene* scene, PathOverlay* paths) : m_scene(scene), m_paths(paths) {}

PenOverlay::~PenOverlay() = default;

bool PenOverlay::isActive() const
{
    const UiState* ui = m_scene->uiState;
    return ui && ui->toolId() == ToolIds::pen && ui->textLayer() == 0 && m_scene->viewerKind != 2;
}

int PenOverlay::penMode() const
{
    // With no tool settings, the plain pen mode 0.
    return m_scene->toolSettings ? m_scene->toolSettings->penMode : 0;
}

void PenOverlay::resetPath()
{
    // Forgets the path being drawn, so the next press starts a new one; clearing hover hides the
    // rubber band.
    m_currentLayer = 0;
    m_currentPath = 0;
    m_hoverValid = false;
    m_scene->updateCanvas();
}

QTransform PenOverlay::toWidget(const PathTarget& target) const
{
    // Path coordinates to composition, then to widget; the target's own transform applies first.
    return target.transform * m_scene->compToWidget();
}

// The index only while that path is still listed, open, unlocked and has vertices; a path closed,
// locked or emptied elsewhere ends drawing.
int PenOverlay::pathInProgress(const QList<PathTarget>& targets) const
{
    if (m_currentPath == 0)
        return -1;
    for (int i = 0; i < targets.size(); ++i) {
        const PathTarget& target = targets[i];
        if (target.layerId == m_currentLayer && target.pathId == m_currentPath)
            return !target.path.closed && !target.locked && !target.path.vertices.isEmpty() ? i : -1;
    }
    return -1;
}

// Vertices on any target beat segments on any target, and targets are searched from last to first.
// Kind 1 is a vertex; kind 2 is a segment, with its index in the vertex field and its parameter in
// t.
PenHit PenOverlay::hitTest(const QList<PathTarget>& targets, QPointF widgetPos) const
{
    for (int i = int(targets.size()) - 1; i >= 0; --i) {
        if (!targets[i].active || targets[i].locked)
            continue;
        const int vertex = PathOverlay::nearestVertex(targets[i], toWidget(targets[i]), widgetPos, kPenVertexReach);
        if (vertex >= 0)
            return PenHit{1, i, vertex, 0.0};
    }
    for (int i = int(targets.size()) - 1; i >= 0; --i) {
        const PathTarget& target = targets[i];
        // A path with fewer than 2 vertices has no segment.
        if (!target.active || target.locked || target.path.vertices.size() < 2)
            continue;
        const SegmentHit hit = PathOverlay::nearestSegment(target, toWidget(target), widgetPos, kPenSegmentReach);
        if (hit.segment >= 0)
            return PenHit{2, i, hit.segment, hit.t};
    }
    return {};
}

// --- Vertex edits

void PenOverlay::selectVertex(const PathTarget& target, int vertex)
{
    model::Selection* selection = m_scene->selection();
    if (!selection)
        return;
    const model::MaskRef mask{target.layerId, target.pathId};
    // An unselected mask replaces the mask selection; the vertex selection becomes just this
    // vertex.
    if (target.isMask && !selection->masks().contains(mask))
        selection->setMasks({mask});
    selection->setPathVertices({model::MaskVertexRef{target.layerId, target.pathId, vertex, target.isMask}});
}

void PenOverlay::addVertexOnSegment(const PathTarget& target, int segment, double t)
{
    model::Project* project = m_scene->project();
    model::PathShape path = target.path;
    // A negative index means nothing was inserted.
    const int vertex = insertVertexAt(path, segment, t);
    if (!project || vertex < 0)
        return;
    // A one-step edit, so it goes through a project batch rather than an interaction.
    project->beginBatch(penText("Add Vertex"), model::Project::NotifyEachEdit);
    m_scene->setPathValue(target, path);
    project->endBatch();
    selectVertex(target, vertex);
}

void PenOverlay::deleteVertex(const PathTarget& target, int vertex)
{
    // Selecting just this vertex lets the path overlay's deletion do the work, including removing
    // a path left with fewer than 2 vertices.
    if (model::Selection* selection = m_scene->selection())
        selection->setPathVertices({model::MaskVertexRef{target.layerId, target.pathId, vertex, target.isMask}});
    m_paths->deleteSelectedPoints();
}

// The path is named by ids, since mouseMove rebuilds the target list on each move.
void PenOverlay::startTangentDrag(const PathTarget& target, int vertex)
{
    m_dragLayer = target.layerId;
    m_dragPath = target.pathId;
    m_dragVertex = vertex;
    m_dragMode = 2;
}

void PenOverlay::convertVertexAt(const PathTarget& target, int vertex)
{
    model::PathShape path = target.path;
    convertVertex(path, vertex);
    // Left open here; the tangent drag that follows joins it and release commits both as one step.
    m_scene->beginInteraction(penText("Convert Vertex"));
    m_scene->setPathValue(target, path);
    selectVertex(target, vertex);
    startTangentDrag(target, vertex);
}

void PenOverlay::continuePath(const PathTarget& target, int vertex)
{
    const int count = int(target.path.vertices.size());
    // Only an end of an open path resumes drawing. With a single vertex, vertex 0 is already the
    // last one, so no reversal is needed.
    const bool atEnd = vertex == count - 1 && count >= 2;
    if (target.path.closed || (!atEnd && vertex != 0)) {
        selectVertex(target, vertex);
        return;
    }
    if (vertex == 0 && count > 1) {
        // Drawing always extends the last vertex, so the clicked end has to become it.
        model::Project* project = m_scene->project();
        if (!project)
            return;
        project->beginBatch(penText("Reverse Path"), model::Project::NotifyEachEdit);
        // With 4 vertices, clicking vertex 0 reverses the path, so drawing continues from what is
        // now vertex 3.
        m_scene->setPathValue(target, target.path.reversed());
        project->endBatch();
    }
    m_currentLayer = target.layerId;
    m_currentPath = target.pathId;
    // count - 1 is the clicked end in both cases, since reversing keeps the count.
    selectVertex(target, count - 1);
}

void PenOverlay::closePath(const PathTarget& target)
{
    model::Project* project = m_scene->project();
    if (!project)
        return;
    model::PathShape path = target.path;
    path.closed = true;
    project->beginBatch(penText("Close Path"), model::Project::NotifyEachEdit);
    m_scene->setPathValue(target, path);
    project->endBatch();
    // Closing a path ends drawing it.
    resetPath();
}

void PenOverlay::appendVertex(const PathTarget& target, QPointF widgetPos)
{
    bool invertible = false;
    const QTransform toPath = toWidget(target).inverted(&invertible);
    if (!invertible)
        return;
    model::PathShape path = target.path;
    model::PathVertex vertex;
    vertex.point = toPath.map(widgetPos);
    path.vertices.append(vertex);
    // Left open for the tangent drag, committed on release.
    m_scene->beginInteraction(penText("Add Vertex"));
    m_scene->setPathValue(target, path);
    const int index = int(path.vertices.size()) - 1;
    selectVertex(target, index);
    startTangentDrag(target, index);
}

// --- New paths

void PenOverlay::startNewPath(const model::EvalContext& context, QPointF widgetPos)
{
    // Opened before creating the path, so creation and the first tangent drag undo together;
    // cancelled if creation fails.
    m_scene->beginInteraction(penText("New Path"));
    if (!createPath(context, m_scene->widgetToComp(widgetPos))) {
        m_scene->cancelInteraction();
        return;
    }
    m_dragLayer = m_currentLayer;
    m_dragPath = m_currentPath;
    m_dragVertex = 0;
    m_dragMode = 2;
}

bool PenOverlay::createPath(const model::EvalContext& context, QPointF compPoint)
{
    const ShapeTarget target = ShapeOverlay::shapeTarget(m_scene, context);
    model::Project* project = m_scene->project();
    model::Selection* selection = m_scene->selection();
    // Kind 0 means there is nowhere to put a path.
    if (target.kind == 0 || !project || !selection)
        return false;
    const model::Id comp = context.composition->id;
    QTransform toLayer;
    // Maps the composition point into the target layer's coordinates.
    if (!ShapeOverlay::fromContent(m_scene, context, target, &toLayer))
        return false;
    model::PathShape path;
    path.closed = false;
    model::PathVertex first;
    first.point = toLayer.map(compPoint);
    path.vertices.append(first);

    if (target.kind == 3) {
        const model::Id maskId = project->addMaskFromPath(comp, target.layerId, path, QString(), model::MaskModeAdd);
        // Id 0 means the mask could not be added.
        if (maskId == 0)
            return false;
        m_currentLayer = target.layerId;
        m_currentPath = maskId;
        selection->setMasks({model::MaskRef{target.layerId, maskId}});
        selection->setPathVertices({model::MaskVertexRef{target.layerId, maskId, 0, true}});
        return true;
    }

    // A group holding the path element followed by the style nodes the UI state supplies.
    model::ShapeNode element = model::schema::makeShapeNode(model::ShapeTypePath, QStringLiteral("Path 1"));
    model::setPropertyValue(element.properties, u"path", QVariant::fromValue(path));
    QList<model::ShapeNode> contents{element};
    contents.append(ShapeOverlay::styleNodes(m_scene->uiState));
    const model::ShapeNode group = model::schema::makeShapeGroup(QStringLiteral("Shape 1"), contents);

    model::Id layerId = target.layerId;
    model::Id groupId = 0;
    if (target.kind == 2) {
        // Kind 2 adds the group to the existing layer; any other kind makes a new shape layer
        // holding it.
        groupId = project->addShapeNode(comp, layerId, group, 0, 0);
        if (groupId == 0)
            return false;
    } else {
        layerId = project->addShapeLayer(comp, {group}, QString(), model::LayerPlacement{0.0, 0});
        if (layerId == 0)
            return false;
        selection->setLayers({layerId});
    }
    // The new path's id is read back from a snapshot, searching the added group, or the whole new
    // layer, depth first.
    const model::ProjectSnapshot snapshot = project->snapshot();
    const model::Layer* added = snapshot.layerById(comp, layerId);
    const model::ShapeNode* found = nullptr;
    if (added && groupId != 0) {
        for (const model::ShapeNode& node : added->contents) {
            if (const model::ShapeNode* addedGroup = node.nodeById(groupId)) {
                found = firstPathElement(addedGroup->contents);
                break;
            }
        }
    } else if (added) {
        found = firstPathElement(added->contents);
    }
    if (!found)
        return false;
    m_currentLayer = layerId;
    m_currentPath = found->id;
    selection->setPathVertices({model::MaskVertexRef{layerId, found->id, 0, false}});
    return true;
}

// --- Input

bool PenOverlay::mousePress(QMouseEvent* event, ImageView* view)
{
    if (event->button() != Qt::LeftButton || !isActive() || !view || !view->hasImage())
        return false;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return false;
    // The second press of a double-click is taken and ignored, so it doesn't add another vertex.
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;

    const QPointF pos = event->position();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int mode = penMode();
    const QList<PathTarget> targets = m_scene->pathTargets(context);
    // The path in progress matters only in plain pen mode.
    const int progress = mode == int(PenMode::Pen) ? pathInProgress(targets) : -1;
    const PenHit hit = hitTest(targets, pos);
    m_pressPoint = pos;
    // Mode 1 is a press with nothing to drag; actions that open an interaction switch it to 2.
    m_dragMode = 1;
    m_dragVertex = -1;
    m_hoverValid = false;

    // The explicit modes act only on their own hit kind, and take the press either way.
    switch (PenMode(mode)) {
    case PenMode::AddVertex:
        if (hit.kind == 2)
            addVertexOnSegment(targets[hit.target], hit.vertex, hit.t);
        return true;
    case PenMode::DeleteVertex:
        if (hit.kind == 1)
            deleteVertex(targets[hit.target], hit.vertex);
        return true;
    case PenMode::ConvertVertex:
        if (hit.kind == 1)
            convertVertexAt(targets[hit.target], hit.vertex);
        return true;
    default:
        break;
    }

    // While drawing, any press extends the path, except a press on its own first vertex with at
    // least 2 vertices, which closes it. Hits on other paths are ignored.
    if (progress >= 0) {
        const PathTarget& current = targets[progress];
        if (hit.kind == 1 && hit.target == progress && hit.vertex == 0 && current.path.vertices.size() >= 2)
            closePath(current);
        else
            appendVertex(current, pos);
        return true;
    }
    // Not drawing: Ctrl deletes, Alt converts, and a plain click continues from an end vertex or
    // selects another.
    if (hit.kind == 1) {
        const PathTarget& target = targets[hit.target];
        if (modifiers & Qt::ControlModifier)
            deleteVertex(target, hit.vertex);
        else if (modifiers & Qt::AltModifier)
            convertVertexAt(target, hit.vertex);
        else
            continuePath(target, hit.vertex);
    } else if (hit.kind == 2) {
        addVertexOnSegment(targets[hit.target], hit.vertex, hit.t);
    } else {
        startNewPath(context, pos);
    }
    return true;
}

void PenOverlay::mouseMove(QMouseEvent* event, ImageView*)
{
    // Only during a tangent drag, and only past the threshold from the press.
    if (m_dragMode != 2 || QLineF(event->position(), m_pressPoint).length() < ViewerScene::dragThreshold)
        return;
    for (const PathTarget& target : m_scene->pathTargets(m_scene->currentContext())) {
        if (target.layerId != m_dragLayer || target.pathId != m_dragPath)
            continue;
        bool invertible = false;
        const QTransform toPath = toWidget(target).inverted(&invertible);
        if (!invertible || m_dragVertex < 0 || m_dragVertex >= target.path.vertices.size())
            return;
        model::PathShape path = target.path;
        model::PathVertex& vertex = path.vertices[m_dragVertex];
        // Out tangent to the pointer, in tangent mirrored, so the vertex is smooth and symmetric:
        // vertex (10, 10), pointer at (14, 13) gives out (4, 3) and in (-4, -3).
        vertex.outTangent = toPath.map(event->position()) - vertex.point;
        vertex.inTangent = -vertex.outTangent;
        m_scene->setPathValue(target, path);
        return;
    }
}

void PenOverlay::mouseRelease(QMouseEvent*, ImageView*)
{
    if (m_dragMode == 0)
        return;
    m_dragMode = 0;
    m_scene->commitInteraction();
    // Outside plain pen mode there is no path to continue, so each edit ends drawing.
    if (penMode() != int(PenMode::Pen))
        resetPath();
    m_scene->updateCanvas();
}

bool PenOverlay::hover(QPointF pos, ImageView*)
{
    // The rubber band needs the pointer only while a path is being drawn.
    if (!isActive() || m_currentPath == 0)
        return false;
    m_hoverPoint = pos;
    m_hoverValid = true;
    return true;
}

bool PenOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (!isActive())
        return false;
    const int key = event->key();
    // Escape during a drag cancels the vertex or path just begun and ends drawing.
    if (key == Qt::Key_Escape && m_dragMode != 0) {
        m_dragMode = 0;
        m_scene->cancelInteraction();
        resetPath();
        return true;
    }
    // Otherwise Escape or Return finishes the path, keeping what was drawn.
    if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) && m_currentPath != 0) {
        resetPath();
        return true;
    }
    return false;
}

// Tells in advance which keys keyPress will take, by the same tests.
bool PenOverlay::wantsKey(const QKeyEvent& event) const
{
    if (!isActive())
        return false;
    const int key = event.key();
    if (key == Qt::Key_Escape)
        return m_dragMode != 0 || m_currentPath != 0;
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && m_currentPath != 0;
}

void PenOverlay::stop(bool projectReset)
{
    if (m_dragMode != 0) {
        m_dragMode = 0;
        // What was drawn so far stays, unless the project it was drawn in is gone.
        if (projectReset)
            m_scene->releaseInteraction();
        else
            m_scene->commitInteraction();
    }
    // Drawing ends on every stop, drag or not.
    resetPath();
}

bool PenOverlay::cursor(QPointF pos, ImageView* view, QCursor* out)
{
    if (!isActive() || !view || !view->hasImage())
        return false;
    const int mode = penMode();
    // The explicit modes always show their own cursor.
    if (mode == int(PenMode::AddVertex) || mode == int(PenMode::DeleteVertex) || mode == int(PenMode::ConvertVertex)) {
        *out = penCursor(mode);
        return true;
    }
    const QList<PathTarget> targets = m_scene->pathTargets(m_scene->currentContext());
    const int progress = pathInProgress(targets);
    const PenHit hit = hitTest(targets, pos);
    // The cursor call carries only a position, so modifiers are read from the application.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    int shown = int(PenMode::Pen);
    // In plain pen mode the cursor shows what a click would do, following the same tests as
    // mousePress.
    if (hit.kind == 2 && progress < 0)
        shown = int(PenMode::AddVertex);
    else if (hit.kind == 1 && hit.target != progress && (modifiers & Qt::ControlModifier))
        shown = int(PenMode::DeleteVertex);
    else if (hit.kind == 1 && hit.target != progress && (modifiers & Qt::AltModifier))
        shown = int(PenMode::ConvertVertex);
    *out = penCursor(shown);
    return true;
}

void PenOverlay::paint(QPainter* painter, ImageView* view)
{
    // Hidden during a drag and until the pointer has moved since the last press.
    if (!isActive() || !m_hoverValid || m_dragMode != 0 || !view || !view->hasImage())
        return;
    const QList<PathTarget> targets = m_scene->pathTargets(m_scene->currentContext());
    const int progress = pathInProgress(targets);
    if (progress < 0)
        return;
    const PathTarget& target = targets[progress];
    const model::PathVertex& last = target.path.vertices.last();
    const QTransform map = toWidget(target);
    QPainterPath band(map.map(last.point));
    // A cubic from the last vertex, its first control at that vertex's out tangent, ending at the
    // pointer.
    band.cubicTo(map.map(last.point + last.outTangent), m_hoverPoint, m_hoverPoint);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    // Drawn twice, a wide shadow under a dashed line, so it stays visible on any image.
    painter->setPen(ViewerScene::shadowPen(3.0));
    painter->drawPath(band);
    QPen dashed = ViewerScene::handlePen(Theme::color(Theme::textBright), 1.0);
    dashed.setStyle(Qt::DashLine);
    painter->setPen(dashed);
    painter->drawPath(band);
    painter->restore();
}

} // namespace qv::ui
