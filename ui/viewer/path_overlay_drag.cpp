/*
 * The selection tool's pointer and key handling for mask and shape paths. A press sorts what lies
 * under the pointer into a drag mode: 1 a click that only changes the selection, 2 moving
 * vertices, 3 a tangent handle, 4 a marquee, and 5, 6 and 7 moving, scaling or rotating the
 * free-transform box. Moves apply that mode, release commits or finishes the marquee, and stop
 * cancels. Each edit step starts again from the targets copied into m_dragRecords at the press, so
 * steps never pile up. The first move past the drag threshold opens the scene interaction that
 * release later commits.
 */
#include "ui/viewer/path_overlay.h"

#include "model/document/selection.h"
#include "model/eval_context.h"
#include "ui/kit/image_view.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>

#include <array>
#include <cmath>

namespace qv::ui {

namespace {

// Widget pixels within which the pointer counts as being on a box handle.
constexpr double kHandleReach = 7.0;
// Width in widget pixels of the band around the box where a press rotates instead of moving.
constexpr double kRotateRing = 22.0;
// 180 divided by pi, to turn the radians from atan2 into degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Each handle's place as fractions of the box width and height. Handle h and handle (h + 4) % 8
// are always opposite: 0 top left and 4 bottom right, 1 top middle and 5 bottom middle.
constexpr std::array<QPointF, 8> kBoxFractions = {QPointF(0, 0), QPointF(0.5, 0), QPointF(1, 0), QPointF(1, 0.5),
                                                  QPointF(1, 1), QPointF(0.5, 1), QPointF(0, 1), QPointF(0, 0.5)};
// Indexed like kBoxFractions: diagonal arrows for corners, vertical for the top and bottom
// middles, horizontal for the side middles.
constexpr std::array<Qt::CursorShape, 8> kBoxCursors = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
                                                        Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                        Qt::SizeBDiagCursor, Qt::SizeHorCursor};

// Undo label for the interaction a drag opens; modes 5 to 7 all fall to the default.
QString dragLabel(int mode)
{
    switch (mode) {
    case 2:
        return QCoreApplication::translate("qv::ui::Viewer", "Move Path Points");
    case 3:
        return QCoreApplication::translate("qv::ui::Viewer", "Edit Path Tangent");
    default:
        return QCoreApplication::translate("qv::ui::Viewer", "Free Transform Points");
    }
}

// Drops the translation. Offsets such as drag deltas and tangents must only be turned and scaled,
// never shifted.
QTransform linearPart(const QTransform& t)
{
    return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0.0, 0.0);
}

// Shift keeps the larger component; a tie keeps the horizontal one.
QPointF axisLocked(QPointF delta, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ShiftModifier))
        return delta;
    // Delta (5, -5) is a tie, so it gives (5, 0).
    if (std::abs(delta.x()) >= std::abs(delta.y()))
        return QPointF(delta.x(), 0.0);
    return QPointF(0.0, delta.y());
}

// Degrees in the range -180 to 180. Widget y grows downward, so a growing angle turns clockwise on
// screen.
double angleAround(QPointF centre, QPointF p)
{
    return std::atan2(p.y() - centre.y(), p.x() - centre.x()) * kDegreesPerRadian;
}

// Moves centre to the origin, applies m, then moves back, so centre stays fixed. QTransform
// products apply the left factor first.
QTransform about(QPointF centre, const QTransform& m)
{
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * m * QTransform::fromTranslate(centre.x(), centre.y());
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isDelete(int key)
{
    return key == Qt::Key_Delete || key == Qt::Key_Backspace;
}

} // namespace

// Box (10, 20, 100, 50), handle 3: fraction (1, 0.5) gives (110, 45).
QPointF PathOverlay::boxHandlePoint(const QRectF& box, int handle)
{
    const QPointF f = kBoxFractions[size_t(handle)];
    return QPointF(box.left() + f.x() * box.width(), box.top() + f.y() * box.height());
}

// Handles are tested first and in index order, so a handle beats the move zone, and on a tiny box
// where handles overlap the lowest index wins. The move zone is the box grown by one pixel each
// side; the rotate ring reaches kRotateRing beyond it.
int PathOverlay::boxZone(const QRectF& box, QPointF pos, int* handle)
{
    for (int i = 0; i < 8; ++i) {
        if (QLineF(boxHandlePoint(box, i), pos).length() <= kHandleReach) {
            *handle = i;
            return 1;
        }
    }
    if (box.adjusted(-1, -1, 1, 1).contains(pos))
        return 2;
    if (box.adjusted(-kRotateRing, -kRotateRing, kRotateRing, kRotateRing).contains(pos))
        return 3;
    return 0;
}

// --- Press

bool PathOverlay::pressBox(QPointF pos, const QList<PathTarget>& targets)
{
    QRectF box;
    int handle = -1;
    // Zone 0 also when no vertex is selected, since there is then no box.
    const int zone = selectionBox(targets, &box) ? boxZone(box, pos, &handle) : 0;
    // A press outside the box ends free transform; returning false lets mousePress go on to the
    // ordinary hit test.
    if (zone == 0) {
        m_freeTransform = false;
        m_scene->updateCanvas();
        return false;
    }
    if (zone == 1) {
        m_dragMode = 6;
        m_boxHandle = handle;
    } else if (zone == 2) {
        m_dragMode = 5;
    } else {
        m_dragMode = 7;
        // The rotation is measured from the press angle and starts at zero.
        m_lastAngle = angleAround(box.center(), pos);
        m_totalAngle = 0.0;
    }
    // The box and the records are frozen at the press; each step's transform is relative to them.
    m_box = box;
    m_dragTransform = QTransform();
    m_dragRecords = dragRecords(targets);
    return true;
}

// For a mask, first makes sure the mask is selected, passing addMask on. The vertex selection is
// then set to every vertex of this one target.
void PathOverlay::selectWholeTarget(const PathTarget& target, bool addMask)
{
    model::Selection* selection = m_scene->selection();
    if (!selection)
        return;
    if (target.isMask && !selection->masks().contains(model::MaskRef{target.layerId, target.pathId}))
        selection->selectMask(target.layerId, target.pathId, addMask);
    QList<model::MaskVertexRef> all;
    for (int i = 0; i < target.path.vertices.size(); ++i)
        all.append(model::MaskVertexRef{target.layerId, target.pathId, i, target.isMask});
    selection->setPathVertices(all);
}

void PathOverlay::startMove(const model::EvalContext& context)
{
    m_dragMode = 2;
    // The selection has just changed, and with it which targets are active.
    m_dragRecords = dragRecords(m_scene->pathTargets(context));
}

// The order of tests matters: the free-transform box, then tangent handles, then empty space, then
// double-click, then vertex, segment or inactive path.
bool PathOverlay::mousePress(QMouseEvent* event, ImageView* view)
{
    if (event->button() != Qt::LeftButton || !isActive() || !view || !view->hasImage())
        return false;
    const model::EvalContext context = m_scene->currentContext();
    model::Selection* selection = m_scene->selection();
    if (!context.composition || !selection)
        return false;
    const QList<PathTarget> targets = m_scene->pathTargets(context);
    // With no path to work on, free transform ends and the press is not taken.
    if (targets.isEmpty()) {
        m_freeTransform = false;
        return false;
    }
    const QPointF pos = event->position();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Reset for each press, so nothing from the last gesture leaks into this one.
    m_pressPoint = m_currentPoint = pos;
    m_started = false;
    m_dragRecords.clear();
    if (m_freeTransform && pressBox(pos, targets))
        return true;

    const PathHit hit = hitTest(targets, pos);
    if (hit.kind == 2 || hit.kind == 3) {
        m_dragMode = 3;
        m_tangentIsOut = hit.kind == 3;
        m_tangentVertex = hit.vertex;
        // A tangent drag holds just this one target and the handle's vertex.
        m_dragRecords = {PathDragRecord{targets[hit.target], {hit.vertex}}};
        return true;
    }
    if (hit.kind == 0) {
        // With nothing selected, a press on empty space is left for others to handle; otherwise it
        // starts a marquee.
        if (selection->masks().isEmpty() && selection->pathVertices().isEmpty())
            return false;
        m_dragMode = 4;
        return true;
    }

    const PathTarget& target = targets[hit.target];
    // A double-click on any part of a path selects all of it and turns on free transform. Mode 1
    // keeps the rest of the gesture from moving anything.
    if (event->type() == QEvent::MouseButtonDblClick) {
        selectWholeTarget(target, false);
        m_freeTransform = true;
        m_dragMode = 1;
        m_scene->updateCanvas();
        return true;
    }

    QList<model::MaskVertexRef> vertices = selection->pathVertices();
    const auto ref = [&target](int vertex) {
        return model::MaskVertexRef{target.layerId, target.pathId, vertex, target.isMask};
    };
    // Shift toggles the vertex and uses mode 1, so dragging after a Shift-click moves nothing.
    // Without Shift, a vertex already selected keeps the whole selection, so a group can be
    // dragged by any of its members.
    if (hit.kind == 1) {
        const model::MaskVertexRef clicked = ref(hit.vertex);
        if (shift) {
            if (vertices.contains(clicked))
                vertices.removeAll(clicked);
            else
                vertices.append(clicked);
            selection->setPathVertices(vertices);
            m_dragMode = 1;
            return true;
        }
        if (!vertices.contains(clicked))
            selection->setPathVertices({clicked});
    } else if (hit.kind == 4) {
        const model::MaskVertexRef first = ref(hit.vertex);
        // Segment i joins vertex i and vertex i + 1, wrapping at the end: with 5 vertices, segment
        // 4 joins 4 and 0.
        const model::MaskVertexRef second = ref((hit.vertex + 1) % int(target.path.vertices.size()));
        if (!vertices.contains(first) || !vertices.contains(second)) {
            if (!shift)
                vertices.clear();
            for (const model::MaskVertexRef& end : {first, second}) {
                if (!vertices.contains(end))
                    vertices.append(end);
            }
            selection->setPathVertices(vertices);
        }
    } else {
        // Kind 5, a path that is not active: select all of it, Shift adding the mask to the
        // selection.
        selectWholeTarget(target, shift);
    }
    // The context is read again because the selection has just changed.
    startMove(m_scene->currentContext());
    return true;
}

// --- Drag

void PathOverlay::mouseMove(QMouseEvent* event, ImageView*)
{
    if (m_dragMode == 0)
        return;
    const QPointF pos = event->position();
    m_currentPoint = pos;
    // The threshold applies only before the drag has started, so small moves later still count.
    if (!m_started && QLineF(pos, m_pressPoint).length() < ViewerScene::dragThreshold)
        return;
    switch (m_dragMode) {
    case 1:
        return;
    // A marquee only repaints; it opens no interaction and edits nothing until release.
    case 4:
        m_started = true;
        m_scene->updateCanvas();
        return;
    default:
        break;
    }
    if (!m_started) {
        m_started = true;
        // Opened once, on the first real step, so a click with no drag leaves no undo entry.
        m_scene->beginInteraction(dragLabel(m_dragMode));
    }
    if (m_dragMode == 2)
        moveVertices(pos, event->modifiers());
    else if (m_dragMode == 3)
        dragTangent(pos, event->modifiers());
    else
        transformBox(pos, event->modifiers());
    m_scene->updateCanvas();
}

void PathOverlay::moveVertices(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    // The delta runs from the press, not from the last move, and is applied to the path copied at
    // the press.
    const QPointF delta = axisLocked(pos - m_pressPoint, modifiers);
    for (const PathDragRecord& record : m_dragRecords) {
        bool invertible = false;
        // Only the linear part maps the widget delta into path units: with a layer shown at 2x, 10
        // widget pixels become 5. A target whose transform can't be inverted is skipped.
        const QTransform inverse = linearPart(toWidget(record.target)).inverted(&invertible);
        if (!invertible)
            continue;
        const QPointF step = inverse.map(delta);
        model::PathShape path = record.target.path;
        for (const int index : record.selected)
            path.vertices[index].point += step;
        m_scene->setPathValue(record.target, path);
    }
}

void PathOverlay::dragTangent(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    if (m_dragRecords.isEmpty())
        return;
    const PathDragRecord& record = m_dragRecords.first();
    bool invertible = false;
    const QTransform inverse = toWidget(record.target).inverted(&invertible);
    if (!invertible || m_tangentVertex < 0 || m_tangentVertex >= record.target.path.vertices.size())
        return;
    model::PathShape path = record.target.path;
    model::PathVertex& v = path.vertices[m_tangentVertex];
    // Tangents are stored relative to their vertex, so the pointer is mapped into path coordinates
    // and the vertex point subtracted.
    const QPointF dragged = inverse.map(pos) - v.point;
    QPointF& moved = m_tangentIsOut ? v.outTangent : v.inTangent;
    QPointF& opposite = m_tangentIsOut ? v.inTangent : v.outTangent;
    moved = dragged;
    // Example: dragged (3, 4) has length 5; an opposite handle of length 10 becomes (-6, -8). Alt
    // breaks the pair, and a zero opposite handle stays zero, so a corner stays a corner.
    const double draggedLength = std::hypot(dragged.x(), dragged.y());
    // A smooth vertex stays smooth: the other handle turns with this one and keeps its own length.
    if (!(modifiers & Qt::AltModifier) && !opposite.isNull() && draggedLength > 1e-9)
        opposite = -dragged / draggedLength * std::hypot(opposite.x(), opposite.y());
    m_scene->setPathValue(record.target, path);
}

void PathOverlay::transformBox(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    // Each branch builds m_dragTransform in widget coordinates, relative to the box as it was at
    // the press.
    if (m_dragMode == 5) {
        const QPointF delta = axisLocked(pos - m_pressPoint, modifiers);
        m_dragTransform = QTransform::fromTranslate(delta.x(), delta.y());
    } else if (m_dragMode == 6) {
        // The opposite handle stays put while this one moves.
        const QPointF anchor = boxHandlePoint(m_box, (m_boxHandle + 4) % 8);
        const QPointF handle = boxHandlePoint(m_box, m_boxHandle);
        // Subtracting the press's offset from the handle keeps the box from jumping when the press
        // landed a little off the handle.
        const QPointF target = pos - (m_pressPoint - handle);
        const QPointF fraction = kBoxFractions[size_t(m_boxHandle)];
        // Middle handles scale one axis only, and an axis with zero extent stays at 1 so there is
        // no division by zero.
        const bool xActive = fraction.x() != 0.5 && std::abs(handle.x() - anchor.x()) > 1e-6;
        const bool yActive = fraction.y() != 0.5 && std::abs(handle.y() - anchor.y()) > 1e-6;
        // Anchor x 0, handle x 100, pointer at x 150 gives sx 1.5; pulling past the anchor gives a
        // negative factor, which mirrors.
        double sx = xActive ? (target.x() - anchor.x()) / (handle.x() - anchor.x()) : 1.0;
        double sy = yActive ? (target.y() - anchor.y()) / (handle.y() - anchor.y()) : 1.0;
        if (modifiers & Qt::ShiftModifier) {
            // Shift scales evenly by the active factor of larger size; on a middle handle only the
            // one active factor counts.
            const double s = xActive && (!yActive || std::abs(sx) > std::abs(sy)) ? sx : sy;
            sx = sy = s;
        }
        m_dragTransform = about(anchor, QTransform::fromScale(sx, sy));
    } else {
        const QPointF centre = m_box.center();
        const double angle = angleAround(centre, pos);
        double change = angle - m_lastAngle;
        // Increments are wrapped into -180 to 180 and summed, so crossing the back of the circle
        // doesn't jump: last 170, now -170 gives -340, wrapped to +20.
        while (change <= -180.0)
            change += 360.0;
        while (change > 180.0)
            change -= 360.0;
        m_totalAngle += change;
        m_lastAngle = angle;
        // Shift snaps the total to multiples of 45 degrees.
        const double applied = (modifiers & Qt::ShiftModifier) ? std::round(m_totalAngle / 45.0) * 45.0 : m_totalAngle;
        m_dragTransform = about(centre, QTransform().rotate(applied));
    }

    for (const PathDragRecord& record : m_dragRecords) {
        const QTransform layerToWidget = toWidget(record.target);
        bool invertible = false;
        const QTransform widgetToLayer = layerToWidget.inverted(&invertible);
        if (!invertible)
            continue;
        // The widget-space transform is carried into each layer: to widget, then the drag, then
        // back. Tangents take only its linear part.
        const QTransform inLayer = layerToWidget * m_dragTransform * widgetToLayer;
        const QTransform linear = linearPart(inLayer);
        model::PathShape path = record.target.path;
        for (const int index : record.selected) {
            model::PathVertex& v = path.vertices[index];
            v.point = inLayer.map(v.point);
            v.inTangent = linear.map(v.inTangent);
            v.outTangent = linear.map(v.outTangent);
        }
        m_scene->setPathValue(record.target, path);
    }
}

// --- Release

void PathOverlay::finishMarquee(Qt::KeyboardModifiers modifiers)
{
    // Normalized so a drag up and to the left works too.
    const QRectF rect = QRectF(m_pressPoint, m_currentPoint).normalized();
    QList<model::MaskVertexRef> vertices =
        (modifiers & Qt::ShiftModifier) ? selectedVertices() : QList<model::MaskVertexRef>();
    // Only active, unlocked targets are swept, and a vertex already in the list isn't added twice.
    for (const PathTarget& target : m_scene->pathTargets(m_scene->currentContext())) {
        if (!target.active || target.locked)
            continue;
        const QTransform map = toWidget(target);
        for (int i = 0; i < target.path.vertices.size(); ++i) {
            const model::MaskVertexRef ref{target.layerId, target.pathId, i, target.isMask};
            if (rect.contains(map.map(target.path.vertices[i].point)) && !vertices.contains(ref))
                vertices.append(ref);
        }
    }
    setSelectedVertices(vertices);
}

void PathOverlay::mouseRelease(QMouseEvent* event, ImageView*)
{
    if (m_dragMode == 0)
        return;
    m_currentPoint = event->position();
    const int mode = m_dragMode;
    const bool started = m_started;
    // State is cleared before acting, so anything the calls below trigger sees an idle overlay.
    m_dragMode = 0;
    m_started = false;
    m_dragRecords.clear();
    if (mode == 4) {
        model::Selection* selection = m_scene->selection();
        if (started) {
            finishMarquee(event->modifiers());
        } else if (selection && !(event->modifiers() & Qt::ShiftModifier)) {
            // A plain click on nothing steps back one level: the vertices first, then the masks.
            if (!selection->pathVertices().isEmpty())
                selection->setPathVertices({});
            else
                selection->setMasks({});
        }
    } else if (started) {
        // Only modes that opened an interaction commit, and only if the drag got past the
        // threshold; mode 1 never starts one.
        m_scene->commitInteraction();
    }
    m_scene->updateCanvas();
}

// --- Keys

bool PathOverlay::keyPress(QKeyEvent* event, ImageView*)
{
    if (!isActive())
        return false;
    const int key = event->key();
    // Escape during a drag cancels it through stop(false), putting the paths back as they were at
    // the press.
    if (key == Qt::Key_Escape && m_dragMode != 0) {
        stop(false);
        return true;
    }
    if ((key == Qt::Key_Escape || isReturn(key)) && m_freeTransform) {
        setFreeTransform(false);
        return true;
    }
    // During a drag, Delete and the arrows are not taken.
    if (m_dragMode != 0 || !hasSelectedVertices())
        return false;
    if (isDelete(key)) {
        deleteSelectedPoints();
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Only Shift and the keypad flag may be held, as keypad arrows carry the latter; Shift makes
    // the step 10.
    if (isArrow(key) && !(modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        const double step = (modifiers & Qt::ShiftModifier) ? 10.0 : 1.0;
        nudge(QPointF(key == Qt::Key_Left    ? -step
                      : key == Qt::Key_Right ? step
                                             : 0.0,
                      key == Qt::Key_Up     ? -step
                      : key == Qt::Key_Down ? step
                                            : 0.0));
        return true;
    }
    return false;
}

// Tells in advance which keys keyPress may take, by the same key groups.
bool PathOverlay::wantsKey(const QKeyEvent& event) const
{
    if (!isActive())
        return false;
    const int key = event.key();
    if (key == Qt::Key_Escape)
        return m_dragMode != 0 || m_freeTransform;
    if (isReturn(key))
        return m_freeTransform;
    if (isDelete(key) || isArrow(key))
        return hasSelectedVertices();
    return false;
}

void PathOverlay::stop(bool projectReset)
{
    // Only modes 2, 3 and 5 to 7 open an interaction, and only once started.
    const bool open = m_started && m_dragMode != 0 && m_dragMode != 1 && m_dragMode != 4;
    m_dragMode = 0;
    m_started = false;
    m_dragRecords.clear();
    // A project reset also drops free transform and releases rather than cancels the interaction;
    // a plain stop keeps free transform.
    if (projectReset)
        m_freeTransform = false;
    if (open) {
        if (projectReset)
            m_scene->releaseInteraction();
        else
            m_scene->cancelInteraction();
    }
    m_scene->updateCanvas();
}

// --- Cursor

bool PathOverlay::cursor(QPointF pos, ImageView* view, QCursor* out)
{
    if (!isActive() || !view || !view->hasImage())
        return false;
    const QList<PathTarget> targets = m_scene->pathTargets(m_scene->currentContext());
    QRectF box;
    // Box zones take priority over path parts while free transform is on.
    if (m_freeTransform && selectionBox(targets, &box)) {
        int handle = -1;
        switch (boxZone(box, pos, &handle)) {
        case 1:
            *out = QCursor(kBoxCursors[size_t(handle)]);
            return true;
        case 2:
            *out = QCursor(Qt::SizeAllCursor);
            return true;
        case 3: {
            // Built once and kept for the life of the process.
            static const QCursor* rotate =
                new QCursor(ViewerScene::toolCursor(QStringLiteral("tool-rotate"), {12, 12}));
            *out = *rotate;
            return true;
        }
        default:
            break;
        }
    }
    const int kind = hitTest(targets, pos).kind;
    if (kind == 0)
        return false;
    *out = QCursor(kind >= 4 ? Qt::PointingHandCursor : Qt::CrossCursor);
    return true;
}

} // namespace qv::ui
