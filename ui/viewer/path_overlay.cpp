/*
 * Lets the selection tool edit the mask and shape paths of the current composition in the viewer:
 * it paints outlines, handles and vertex squares, finds which handle, vertex or segment lies under
 * the pointer, and runs the path commands. The selected vertices live in the model's selection as
 * layer, path and vertex references. So each query and command rebuilds the targets from the
 * scene's path targets for the current context and filters the references against them. Each
 * command writes its paths through ViewerScene::setPathValue inside one Project batch.
 */
#include "ui/viewer/path_overlay.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/path_geometry.h"
#include "ui/viewer/tool_settings.h"

#include <QCoreApplication>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Pointer reaches in widget pixels: 7 for anchors and handles, 5 for segments.
constexpr double kVertexReach = 7.0;
constexpr double kSegmentReach = 5.0;

// All viewer strings share one translation context.
QString viewerText(const char* text)
{
    return QCoreApplication::translate("qv::ui::Viewer", text);
}

// The linear part alone: it turns deltas, not points.
QTransform linearInverse(const QTransform& t)
{
    // A singular matrix yields the identity, so a nudge then moves vertices by the delta
    // unchanged.
    bool invertible = false;
    const QTransform inverse = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0).inverted(&invertible);
    return invertible ? inverse : QTransform();
}

model::MaskVertexRef vertexRef(const PathTarget& target, int vertex)
{
    return model::MaskVertexRef{target.layerId, target.pathId, vertex, target.isMask};
}

// Snapped to the pixel grid so that the 1 px outline stays sharp.
QRectF squareAt(QPointF p, double size)
{
    // The offset is 3 for either size: a 5 px square is centred on the rounded point, while a 6 px
    // one sits half a pixel right of and below it.
    return QRectF(std::round(p.x() - 3.0) + 0.5, std::round(p.y() - 3.0) + 0.5, size, size);
}

} // namespace

PathOverlay::PathOverlay(ViewerScene* scene) : m_scene(scene) {}

PathOverlay::~PathOverlay() = default;

// --- State and queries

bool PathOverlay::isActive() const
{
    // Only with the selection tool, while textLayer() is 0, with layer controls shown and a viewer
    // kind other than 2.
    const UiState* ui = m_scene->uiState;
    return ui && ui->toolId() == ToolIds::selection && ui->textLayer() == 0 && m_scene->showLayerControls &&
           m_scene->viewerKind != 2;
}

QTransform PathOverlay::toWidget(const PathTarget& target) const
{
    // The target's transform is applied first and the composition-to-widget mapping second, so
    // path points come out in widget pixels.
    return target.transform * m_scene->compToWidget();
}

QList<model::MaskVertexRef> PathOverlay::selectedVertices() const
{
    const model::Selection* selection = m_scene->selection();
    return selection ? selection->pathVertices() : QList<model::MaskVertexRef>();
}

void PathOverlay::setSelectedVertices(const QList<model::MaskVertexRef>& vertices)
{
    if (model::Selection* selection = m_scene->selection())
        selection->setPathVertices(vertices);
}

QList<int> PathOverlay::selectedIndices(const PathTarget& target, const QList<model::MaskVertexRef>& vertices)
{
    QList<int> indices;
    const int count = int(target.path.vertices.size());
    // References to other paths, or to a vertex past the end of this one, are dropped; order and
    // duplicates stay as the selection holds them.
    for (const model::MaskVertexRef& ref : vertices) {
        if (ref.layerId == target.layerId && ref.maskId == target.pathId && ref.isMask == target.isMask &&
            ref.vertex >= 0 && ref.vertex < count)
            indices.append(ref.vertex);
    }
    return indices;
}

QList<PathDragRecord> PathOverlay::dragRecords(const QList<PathTarget>& targets) const
{
    QList<PathDragRecord> records;
    const QList<model::MaskVertexRef> vertices = selectedVertices();
    for (const PathTarget& target : targets) {
        // Locked paths are never dragged or edited, even with vertices selected.
        if (target.locked)
            continue;
        QList<int> selected = selectedIndices(target, vertices);
        if (!selected.isEmpty())
            records.append(PathDragRecord{target, std::move(selected)});
    }
    return records;
}

QList<PathTarget> PathOverlay::commandTargets(const QList<PathTarget>& targets) const
{
    QList<PathTarget> result;
    for (const PathDragRecord& record : dragRecords(targets))
        result.append(record.target);
    // Targets with selected vertices win; only when there are none do masks selected as a whole
    // count, and shape paths have no such fallback.
    if (!result.isEmpty())
        return result;
    const model::Selection* selection = m_scene->selection();
    const QList<model::MaskRef> masks = selection ? selection->masks() : QList<model::MaskRef>();
    for (const PathTarget& target : targets) {
        if (target.isMask && !target.locked && masks.contains(model::MaskRef{target.layerId, target.pathId}))
            result.append(target);
    }
    return result;
}

bool PathOverlay::hasSelectedVertices() const
{
    // True for any stored vertex reference, whether or not it matches a current target.
    return m_scene->session && !selectedVertices().isEmpty();
}

bool PathOverlay::hasCommandTargets() const
{
    return m_scene->session && !commandTargets(m_scene->pathTargets(m_scene->currentContext())).isEmpty();
}

bool PathOverlay::allCommandTargetsClosed() const
{
    if (!m_scene->session)
        return false;
    const QList<PathTarget> targets = commandTargets(m_scene->pathTargets(m_scene->currentContext()));
    // An empty target list gives false.
    return !targets.isEmpty() &&
           std::all_of(targets.cbegin(), targets.cend(), [](const PathTarget& t) { return t.path.closed; });
}

bool PathOverlay::canSetFirstVertex() const
{
    if (!m_scene->session)
        return false;
    const QList<model::MaskVertexRef> vertices = selectedVertices();
    // Needs exactly one vertex reference, one closed command target and an index above 0, since
    // vertex 0 is already first.
    if (vertices.size() != 1)
        return false;
    const QList<PathTarget> targets = commandTargets(m_scene->pathTargets(m_scene->currentContext()));
    if (targets.size() != 1 || !targets.first().path.closed)
        return false;
    const QList<int> indices = selectedIndices(targets.first(), vertices);
    return indices.size() == 1 && indices.first() > 0;
}

// --- Commands

void PathOverlay::writeClosed(bool closed)
{
    model::Project* project = m_scene->project();
    const QList<PathTarget> targets = commandTargets(m_scene->pathTargets(m_scene->currentContext()));
    if (!project || targets.isEmpty())
        return;
    // One batch for all targets, so closing several paths is a single undo step.
    project->beginBatch(closed ? viewerText("Close Path") : viewerText("Open Path"), model::Project::NotifyEachEdit);
    for (const PathTarget& target : targets) {
        model::PathShape path = target.path;
        path.closed = closed;
        m_scene->setPathValue(target, path);
    }
    project->endBatch();
    m_scene->updateCanvas();
}

void PathOverlay::setClosed(bool closed)
{
    writeClosed(closed);
}

void PathOverlay::setFirstVertexCommand()
{
    model::Project* project = m_scene->project();
    if (!project || !canSetFirstVertex())
        return;
    const PathTarget target = commandTargets(m_scene->pathTargets(m_scene->currentContext())).first();
    const int vertex = selectedIndices(target, selectedVertices()).first();
    model::PathShape path = target.path;
    makeFirstVertex(path, vertex);
    project->beginBatch(viewerText("Set First Vertex"), model::Project::NotifyEachEdit);
    m_scene->setPathValue(target, path);
    project->endBatch();
    // After the rotation the chosen vertex is index 0, so the selection follows it: choosing
    // vertex 3 of 5 moves old 4 to 1 and old 0 to 2.
    setSelectedVertices({vertexRef(target, 0)});
    m_scene->updateCanvas();
}

void PathOverlay::setFreeTransform(bool on)
{
    if (on) {
        const QList<PathTarget> targets = m_scene->pathTargets(m_scene->currentContext());
        // With no selected vertex, turning the box on selects every vertex of the command targets,
        // which are then the selected masks; with nothing to select it stays off.
        if (dragRecords(targets).isEmpty()) {
            QList<model::MaskVertexRef> all;
            for (const PathTarget& target : commandTargets(targets)) {
                for (int i = 0; i < target.path.vertices.size(); ++i)
                    all.append(vertexRef(target, i));
            }
            if (all.isEmpty())
                on = false;
            else
                setSelectedVertices(all);
        }
    }
    m_freeTransform = on;
    m_scene->updateCanvas();
}

void PathOverlay::nudge(QPointF delta)
{
    model::Project* project = m_scene->project();
    const QList<PathDragRecord> records = dragRecords(m_scene->pathTargets(m_scene->currentContext()));
    if (!project || records.isEmpty())
        return;
    project->beginBatch(viewerText("Nudge Path Points"), model::Project::NotifyEachEdit);
    for (const PathDragRecord& record : records) {
        // The delta goes back through the target's own transform without its translation: in a
        // target scaled by 2, a step of 1 moves the anchor by 0.5 in path coordinates.
        const QPointF step = linearInverse(record.target.transform).map(delta);
        model::PathShape path = record.target.path;
        for (const int index : record.selected)
            path.vertices[index].point += step;
        m_scene->setPathValue(record.target, path);
    }
    project->endBatch();
}

void PathOverlay::deleteSelectedPoints()
{
    model::Project* project = m_scene->project();
    const QList<PathDragRecord> records = dragRecords(m_scene->pathTargets(m_scene->currentContext()));
    if (!project || records.isEmpty())
        return;
    const model::Id comp = m_scene->activeCompId();
    project->beginBatch(viewerText("Delete Path Points"), model::Project::NotifyEachEdit);
    for (const PathDragRecord& record : records) {
        model::PathShape path = record.target.path;
        removeVertices(path, record.selected);
        // A path keeps at least two vertices; with fewer left the whole mask or shape node is
        // removed. Three vertices with two selected leave one, so the path goes.
        if (path.vertices.size() >= 2)
            m_scene->setPathValue(record.target, path);
        else if (record.target.isMask)
            project->removeMasks(comp, record.target.layerId, {record.target.pathId});
        else
            project->removeShapeNodes(comp, record.target.layerId, {record.target.pathId});
    }
    project->endBatch();
    // The old references point at removed or shifted vertices, so the selection is cleared and the
    // box turned off.
    setSelectedVertices({});
    m_freeTransform = false;
    m_scene->updateCanvas();
}

// --- Hit test

int PathOverlay::nearestVertex(const PathTarget& target, const QTransform& toWidget, QPointF widgetPos, double reach)
{
    int best = -1;
    // Starting from the reach keeps anything farther out; with <= a later vertex at the same
    // distance wins.
    double bestDistance = reach;
    for (int k = 0; k < target.path.vertices.size(); ++k) {
        const double d = QLineF(toWidget.map(target.path.vertices[k].point), widgetPos).length();
        if (d <= bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

PathHit PathOverlay::hitTest(const QList<PathTarget>& targets, QPointF widgetPos) const
{
    const QList<model::MaskVertexRef> vertices = selectedVertices();
    QList<QTransform> maps;
    // Each target's mapping is built once and reused by all three passes.
    maps.reserve(targets.size());
    for (const PathTarget& target : targets)
        maps.append(toWidget(target));

    // Every pass runs from the last target to the first, so the later target wins where paths
    // overlap. The passes go by priority: handles of selected vertices, out-handle before
    // in-handle (kinds 3 and 2), then anchors (1), then segments.
    for (int i = int(targets.size()) - 1; i >= 0; --i) {
        const PathTarget& target = targets[i];
        if (!target.active || target.locked)
            continue;
        for (const int index : selectedIndices(target, vertices)) {
            const model::PathVertex& v = target.path.vertices[index];
            if (!v.outTangent.isNull() &&
                QLineF(maps[i].map(v.point + v.outTangent), widgetPos).length() <= kVertexReach)
                return PathHit{3, i, index, 0.0};
            if (!v.inTangent.isNull() && QLineF(maps[i].map(v.point + v.inTangent), widgetPos).length() <= kVertexReach)
                return PathHit{2, i, index, 0.0};
        }
    }
    for (int i = int(targets.size()) - 1; i >= 0; --i) {
        const PathTarget& target = targets[i];
        if (!target.active || target.locked)
            continue;
        const int best = nearestVertex(target, maps[i], widgetPos, kVertexReach);
        if (best >= 0)
            return PathHit{1, i, best, 0.0};
    }
    // Segments of inactive targets are hit too, reported as 5 instead of 4; locked paths and paths
    // under two vertices never are.
    for (int i = int(targets.size()) - 1; i >= 0; --i) {
        const PathTarget& target = targets[i];
        if (target.locked || target.path.vertices.size() < 2)
            continue;
        const SegmentHit hit = nearestSegment(target, maps[i], widgetPos, kSegmentReach);
        if (hit.segment >= 0)
            return PathHit{target.active ? 4 : 5, i, hit.segment, hit.t};
    }
    return {};
}

SegmentHit PathOverlay::nearestSegment(const PathTarget& target, const QTransform& toWidget, QPointF widgetPos,
                                       double reach)
{
    // Most outlines are nowhere near the pointer, and a segment's curve stays inside the box of its four control
    // points: the full search runs only for a path with a box within reach.
    const QList<model::PathVertex>& vertices = target.path.vertices;
    const int n = int(vertices.size());
    // Fewer than two vertices give no segment.
    const int segments = n < 2 ? 0 : (target.path.closed ? n : n - 1);
    bool inReach = false;
    for (int i = 0; i < segments && !inReach; ++i) {
        const model::PathVertex& a = vertices[i];
        const model::PathVertex& b = vertices[(i + 1) % n];
        const QPointF p[4] = {toWidget.map(a.point), toWidget.map(a.point + a.outTangent),
                              toWidget.map(b.point + b.inTangent), toWidget.map(b.point)};
        const auto [minX, maxX] = std::minmax({p[0].x(), p[1].x(), p[2].x(), p[3].x()});
        const auto [minY, maxY] = std::minmax({p[0].y(), p[1].y(), p[2].y(), p[3].y()});
        inReach = widgetPos.x() >= minX - reach && widgetPos.x() <= maxX + reach && widgetPos.y() >= minY - reach &&
                  widgetPos.y() <= maxY + reach;
    }
    if (!inReach)
        return {};
    // The full search covers every segment, not only the one whose box was in reach, and its
    // result is kept only within reach.
    const SegmentHit hit = nearestPointOnPath(target.path, toWidget, widgetPos);
    return hit.segment >= 0 && hit.distance <= reach ? hit : SegmentHit();
}

bool PathOverlay::selectionBox(const QList<PathTarget>& targets, QRectF* box) const
{
    const QList<model::MaskVertexRef> vertices = selectedVertices();
    bool any = false;
    // Only anchors count, not handles; the bounds start at the first selected anchor.
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const PathTarget& target : targets) {
        const QTransform map = toWidget(target);
        for (const int index : selectedIndices(target, vertices)) {
            const QPointF p = map.map(target.path.vertices[index].point);
            if (!any) {
                left = right = p.x();
                top = bottom = p.y();
                any = true;
            } else {
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
            }
        }
    }
    // box is written only when something is selected.
    if (any)
        *box = QRectF(QPointF(left, top), QPointF(right, bottom));
    return any;
}

// --- Painting

void PathOverlay::paint(QPainter* painter, ImageView* view)
{
    // Unlike isActive this does not check the tool, so outlines show with any tool.
    if (!m_scene->showLayerControls || m_scene->viewerKind == 2 || !view || !view->hasImage())
        return;
    const model::EvalContext context = m_scene->currentContext();
    if (!context.composition)
        return;
    const QList<PathTarget> targets = m_scene->pathTargets(context);
    painter->save();
    paintPaths(painter, targets);
    if (m_freeTransform)
        paintBox(painter, targets);
    // The rubber band, in widget coordinates, has a faint fill (alpha 36 of 255) under the accent
    // outline.
    if (m_dragMode == 4 && m_started) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QColor accent = Theme::color(Theme::accent);
        QColor fill = accent;
        fill.setAlpha(36);
        painter->setPen(ViewerScene::handlePen(accent, 1.0));
        painter->setBrush(fill);
        painter->drawRect(QRectF(m_pressPoint, m_currentPoint).normalized());
    }
    painter->restore();
}

void PathOverlay::paintPaths(QPainter* painter, const QList<PathTarget>& targets) const
{
    const QString tool = m_scene->uiState ? m_scene->uiState->toolId() : QString();
    // Handles and vertex squares show only with the selection or pen tool.
    const bool editing = tool == ToolIds::selection || tool == ToolIds::pen;
    const QList<model::MaskVertexRef> vertices = selectedVertices();
    const QPen shadow = ViewerScene::shadowPen(3.0);
    const QColor window = Theme::color(Theme::window);
    const QColor bright = Theme::color(Theme::textBright);
    for (const PathTarget& target : targets) {
        if (target.path.vertices.isEmpty())
            continue;
        const QTransform map = toWidget(target);
        const QPainterPath outline = map.map(target.path.toPainterPath());
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        // Every outline is drawn twice: a 3 px shadow, then a 1 px line in the target's colour,
        // dashed when locked.
        painter->setPen(shadow);
        painter->drawPath(outline);
        QPen pen = ViewerScene::handlePen(target.color, 1.0);
        if (target.locked)
            pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        painter->drawPath(outline);
        // Inactive or locked targets show only their outline.
        if (!target.active || target.locked || !editing)
            continue;

        const QList<int> selected = selectedIndices(target, vertices);
        painter->setPen(ViewerScene::handlePen(target.color, 1.0));
        painter->setBrush(bright);
        // Only selected vertices show handle lines and round knobs; zero handles are skipped.
        for (const int index : selected) {
            const model::PathVertex& v = target.path.vertices[index];
            const QPointF p = map.map(v.point);
            for (const QPointF& tangent : {v.inTangent, v.outTangent}) {
                if (tangent.isNull())
                    continue;
                const QPointF handle = map.map(v.point + tangent);
                painter->drawLine(p, handle);
                painter->drawEllipse(handle, 3.0, 3.0);
            }
        }
        // With antialiasing off the squares from squareAt land on whole pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QPen plainPen = ViewerScene::handlePen(target.color, 1.0);
        const QPen selectedPen = ViewerScene::handlePen(window, 1.0);
        for (int k = 0; k < target.path.vertices.size(); ++k) {
            // Selected squares are filled with the target colour and outlined in the window
            // colour; the others the other way round.
            const bool isSelected = selected.contains(k);
            painter->setPen(isSelected ? selectedPen : plainPen);
            painter->setBrush(isSelected ? target.color : window);
            painter->drawRect(squareAt(map.map(target.path.vertices[k].point), 5.0));
        }
    }
}

void PathOverlay::paintBox(QPainter* painter, const QList<PathTarget>& targets) const
{
    QRectF box;
    QTransform map;
    // In drag modes 5 to 7 the box and mapping stored for the drag are drawn; otherwise the box
    // comes from the selected anchors with the identity mapping.
    if (m_dragMode >= 5 && m_dragMode <= 7) {
        box = m_box;
        map = m_dragTransform;
    } else if (!selectionBox(targets, &box)) {
        return;
    }
    QPolygonF handles;
    for (int i = 0; i < 8; ++i)
        handles.append(map.map(boxHandlePoint(box, i)));
    // The frame runs through handles 0, 2, 4 and 6 and back to 0; all eight get squares.
    const QPolygonF outline({handles[0], handles[2], handles[4], handles[6], handles[0]});
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(ViewerScene::shadowPen(3.0));
    painter->drawPolyline(outline);
    painter->setPen(ViewerScene::handlePen(Theme::color(Theme::textBright), 1.0));
    painter->drawPolyline(outline);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(ViewerScene::handlePen(Theme::color(Theme::window), 1.0));
    painter->setBrush(Theme::color(Theme::textBright));
    for (const QPointF& handle : handles)
        painter->drawRect(squareAt(handle, 6.0));
}

} // namespace qv::ui
