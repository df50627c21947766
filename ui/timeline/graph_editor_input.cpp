// The graph editor's toolbar and menus, hit testing, the mouse state machine, Space, Escape, the wheel and fitting.
#include "ui/timeline/graph_editor.h"

#include "model/document/selection.h"
#include "model/project_data.h"
#include "model/property.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/timeline/timeline_controller.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qv::ui {

namespace {

constexpr double kGraphHitRadius = 6.5;
constexpr double kGraphBoxGrip = 5.0;
// Distance in widget pixels that the pointer must move from the press point before a press becomes
// a drag or a rubber band. For example, moving 2 px and releasing counts as a click, while moving
// 4 px starts the drag.
constexpr double kGraphDragThreshold = 3.0;

// Plain Euclidean length. It is used both for the hit radius and for the drag threshold.
double graphDistance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

// (0, 0) is how the geometry helpers say "none".
bool nearGraphPoint(const QPointF& point, const QPointF& target)
{
    // A target at exactly (0, 0) never matches, even under the pointer. Without this check, a
    // point at (3, 4) would be 5 px from a missing target and would count as a hit.
    return !target.isNull() && graphDistance(point, target) <= kGraphHitRadius;
}

// Keys are addressed by their time, not their index, so the reference stays valid while keys are
// reordered. The index must lie inside keyTimes.
model::KeyRef graphKeyRef(const GraphEditor::Curve& curve, int key)
{
    return {curve.ref.compId, curve.ref.layerId, curve.ref.path, curve.keyTimes.at(key)};
}

// Reads without making a view-state record for a composition that has none yet.
const TimelineController::ViewState& currentState(const TimelineController* controller)
{
    // Writes elsewhere in this file use the non-const viewState(), and each one is preceded by a
    // comp() check. Reads that may run without a composition come through here.
    return controller->viewState();
}

} // namespace

// --- Toolbar and menus

void GraphEditor::buildToolbar()
{
    // The toolbar is a hand-placed child strip on the bottom toolbarHeight pixels, sized from the
    // editor's size at the time of this call.
    m_toolbar = new QWidget(this);
    m_toolbar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(2);
    m_toolbar->setGeometry(0, height() - toolbarHeight, width(), toolbarHeight);

    // The type menu mixes three exclusive graph types, tagged with int data, and one reference
    // toggle, tagged with string data. The click handler below tells them apart by that tag.
    QToolButton* type = makeButton(QStringLiteral("type"), tr("Graph"), QStringLiteral("graph-editor"),
                                   tr("Choose graph type and options"), false);
    auto* menu = new QMenu(type);
    const std::pair<QString, int> types[] = {
        {tr("Auto-Select Graph Type"), 0}, {tr("Edit Value Graph"), 1}, {tr("Edit Speed Graph"), 2}};
    for (const auto& [text, number] : types) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setData(number);
        // The init-capture copies the bound int into each handler. Picking a type with no
        // composition open does nothing.
        connect(action, &QAction::triggered, this, [this, number = number] {
            if (!m_controller->comp())
                return;
            m_controller->viewState().graphType = number;
            rebuild();
        });
    }
    menu->addSeparator();
    QAction* reference = menu->addAction(tr("Show Reference Graph"));
    reference->setCheckable(true);
    reference->setData(QStringLiteral("reference"));
    connect(reference, &QAction::triggered, this, [this](bool checked) {
        if (!m_controller->comp())
            return;
        m_controller->viewState().showReferenceGraph = checked;
        rebuild();
    });
    // Run through the controller rather than as the button's own pop-up, so the menu hook can answer it.
    connect(type, &QToolButton::clicked, this, [this, type, menu] {
        // The actions are checkable but not grouped, so their check marks are set from the view
        // state each time the menu opens. A separator's invalid QVariant is neither Int nor
        // "reference", so it is left alone.
        const TimelineController::ViewState& state = currentState(m_controller);
        for (QAction* action : menu->actions()) {
            const QVariant data = action->data();
            if (data.typeId() == QMetaType::Int)
                action->setChecked(data.toInt() == state.graphType);
            else if (data.toString() == QLatin1String("reference"))
                action->setChecked(state.showReferenceGraph);
        }
        // The menu opens at the button's bottom-left corner, just under the button.
        m_controller->execMenu(menu, type->mapToGlobal(QPoint(0, type->height())));
    });

    // The member pointer picks which view-state flag the button writes. With no composition
    // nothing is stored, and rebuildAlways decides whether to rebuild anyway: Box and Snap still
    // rebuild, while Auto returns silently.
    const auto toggle = [this](const QString& key, const QString& text, const QString& toolTip,
                               bool TimelineController::ViewState::*field, bool rebuildAlways) {
        QToolButton* b = makeButton(key, text, QString(), toolTip, true);
        connect(b, &QToolButton::clicked, this, [this, field, rebuildAlways](bool checked) {
            if (m_controller->comp())
                m_controller->viewState().*field = checked;
            else if (!rebuildAlways)
                return;
            rebuild();
        });
    };
    toggle(QStringLiteral("transformBox"), tr("Box"), tr("Show the transform box when several keyframes are selected"),
           &TimelineController::ViewState::showTransformBox, true);
    toggle(QStringLiteral("snap"), tr("Snap"), tr("Snap keyframes to the current time and to other keyframes"),
           &TimelineController::ViewState::snap, true);
    toggle(QStringLiteral("autoZoom"), tr("Auto"), tr("Auto-zoom the graph height"),
           &TimelineController::ViewState::autoZoom, false);

    // Connects a non-checkable button's click straight to the given callable. No composition check
    // happens here, so each callable handles that case itself.
    const auto command = [this](const QString& key, const QString& text, const QString& icon, const QString& toolTip,
                                auto&& run) {
        connect(makeButton(key, text, icon, toolTip, false), &QToolButton::clicked, this, run);
    };
    command(QStringLiteral("fitSelection"), tr("Fit Sel"), QString(), tr("Fit the selected keyframes to view"),
            [this] { fitSelection(); });
    command(QStringLiteral("fitAll"), tr("Fit All"), QString(), tr("Fit all graphs to view"), [this] { fitAll(); });
    layout->addSpacing(10);
    command(QStringLiteral("separate"), tr("X | Y"), QString(), tr("Separate Dimensions"),
            [this] { separateShownPositions(); });
    command(QStringLiteral("editKeyframe"), tr("Interp\u2026"), QStringLiteral("keyframe"),
            tr("Keyframe Interpolation\u2026"), [this] { m_controller->keyframeInterpolationDialog(); });
    command(QStringLiteral("hold"), tr("Hold"), QString(), tr("Convert the selected keyframes to Hold"),
            [this] { m_controller->convertSelectedKeys(0); });
    command(QStringLiteral("linear"), tr("Linear"), QString(), tr("Convert the selected keyframes to Linear"),
            [this] { m_controller->convertSelectedKeys(1); });
    command(QStringLiteral("autoBezier"), tr("Auto Bezier"), QString(),
            tr("Convert the selected keyframes to Auto Bezier"), [this] { m_controller->convertSelectedKeys(2); });
    layout->addSpacing(10);
    command(QStringLiteral("easyEase"), tr("Ease"), QStringLiteral("easy-ease"), tr("Easy Ease"),
            [this] { m_controller->easyEase(model::EaseSideBoth); });
    command(QStringLiteral("easeIn"), tr("Ease In"), QString(), tr("Easy Ease In"),
            [this] { m_controller->easyEase(model::EaseSideIn); });
    command(QStringLiteral("easeOut"), tr("Ease Out"), QString(), tr("Easy Ease Out"),
            [this] { m_controller->easyEase(model::EaseSideOut); });
    layout->addStretch(1);
}

// Each button is registered in m_buttons under its key and named with the "timeline.graph."
// prefix. NoFocus keeps keyboard focus on the editor, so Space and Escape keep reaching its key
// handlers.
QToolButton* GraphEditor::makeButton(const QString& key, const QString& text, const QString& icon,
                                     const QString& toolTip, bool checkable)
{
    auto* b = new QToolButton(m_toolbar);
    b->setObjectName(QStringLiteral("timeline.graph.") + key);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(toolTip);
    b->setCheckable(checkable);
    b->setText(text);
    // The icon is used only when one is named and the theme provides it. Otherwise the label is
    // shown as text in the small font.
    if (!icon.isEmpty() && Theme::hasIcon(icon)) {
        b->setIcon(Theme::icon(icon));
        b->setIconSize(QSize(14, 14));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        b->setFont(Theme::smallFont());
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    m_toolbar->layout()->addWidget(b);
    m_buttons.insert(key, b);
    return b;
}

void GraphEditor::contextMenuEvent(QContextMenuEvent* event)
{
    // The event is accepted even when no menu is shown, so it does not propagate to the parent.
    event->accept();
    if (!m_controller->comp())
        return;
    const Hit hit = hitTest(event->pos());
    QMenu menu(this);
    if (hit.kind == HitKind::key) {
        const model::KeyRef key = graphKeyRef(m_curves.at(hit.curve), hit.key);
        // Right-clicking an unselected key selects it with the same flag a plain, non-Shift press
        // passes. That way the key under the pointer belongs to the selection before any of these
        // commands runs.
        if (model::Selection* selection = m_controller->selection(); selection && !selection->isKeyframeSelected(key))
            selection->selectKeyframe(key, false);
        // The handlers capture the controller pointer and a copy of the key, not the hit, whose
        // curve index could change on rebuild.
        TimelineController* c = m_controller;
        connect(menu.addAction(tr("Edit Value\u2026")), &QAction::triggered, this,
                [c, key] { c->editValueDialog(key.propertyRef(), key.time); });
        connect(menu.addAction(tr("Keyframe Interpolation\u2026")), &QAction::triggered, this,
                [c] { c->keyframeInterpolationDialog(); });
        connect(menu.addAction(tr("Keyframe Velocity\u2026")), &QAction::triggered, this,
                [c] { c->keyframeVelocityDialog(); });
        connect(menu.addAction(tr("Toggle Hold Keyframe")), &QAction::triggered, this,
                [c] { c->toggleHoldKeyframes(); });
        menu.addSeparator();
        connect(menu.addAction(tr("Easy Ease")), &QAction::triggered, this, [c] { c->easyEase(model::EaseSideBoth); });
        connect(menu.addAction(tr("Easy Ease In")), &QAction::triggered, this, [c] { c->easyEase(model::EaseSideIn); });
        connect(menu.addAction(tr("Easy Ease Out")), &QAction::triggered, this,
                [c] { c->easyEase(model::EaseSideOut); });
        menu.addSeparator();
        connect(menu.addAction(tr("Delete")), &QAction::triggered, this, [c] { c->deleteSelected(); });
    } else {
        // Over empty space, the box or a handle, the menu offers only view fitting and the
        // auto-zoom flag.
        connect(menu.addAction(tr("Fit All Graphs to View")), &QAction::triggered, this, [this] { fitAll(); });
        connect(menu.addAction(tr("Fit Selection to View")), &QAction::triggered, this, [this] { fitSelection(); });
        QAction* autoZoom = menu.addAction(tr("Auto-Zoom Graph Height"));
        autoZoom->setCheckable(true);
        autoZoom->setChecked(currentState(m_controller).autoZoom);
        connect(autoZoom, &QAction::triggered, this, [this](bool checked) {
            if (!m_controller->comp())
                return;
            m_controller->viewState().autoZoom = checked;
            rebuild();
        });
    }
    m_controller->execMenu(&menu, event->globalPos());
}

// --- Hit testing

GraphEditor::Hit GraphEditor::hitTest(const QPointF& point) const
{
    // The order of the searches sets priority. Handles come first, and only for selected keys,
    // with the out handle before the in handle. Then come the keys themselves, then the transform
    // box. A handle lying over a key therefore wins, and reference curves are never hit.
    for (int i = 0; i < m_curves.size(); ++i) {
        const Curve& c = m_curves.at(i);
        if (c.reference)
            continue;
        for (int k = 0; k < c.keyTimes.size(); ++k) {
            if (!isKeySelected(i, c.keyTimes.at(k)))
                continue;
            if (nearGraphPoint(point, handlePoint(i, k, 1)))
                return {HitKind::outHandle, i, k, 1, 0};
            if (nearGraphPoint(point, handlePoint(i, k, 0)))
                return {HitKind::inHandle, i, k, 0, 0};
        }
    }
    for (int i = 0; i < m_curves.size(); ++i) {
        const Curve& c = m_curves.at(i);
        if (c.reference)
            continue;
        for (int k = 0; k < c.keyTimes.size(); ++k) {
            if (nearGraphPoint(point, keyPoint(i, k, 0)))
                return {HitKind::key, i, k, 0, 0};
            // Speed curves also test a second point per key, starting from the second key. Its hit
            // carries 1 in the fourth field, so a press records which of the key's points was
            // grabbed.
            if (c.speed && k >= 1 && nearGraphPoint(point, keyPoint(i, k, 1)))
                return {HitKind::key, i, k, 1, 0};
        }
    }
    // The box is grown by the grip margin, and edges collects every edge within reach. For
    // example, with the box's left edge at 100, a point at x=103 is 3 px away and sets edgeLeft.
    // Near a corner two bits are set, and a point inside but away from every edge is a plain box
    // hit.
    const QRectF box = transformBoxRect();
    if (!box.isEmpty() && box.adjusted(-kGraphBoxGrip, -kGraphBoxGrip, kGraphBoxGrip, kGraphBoxGrip).contains(point)) {
        int edges = 0;
        if (std::abs(point.x() - box.left()) <= kGraphBoxGrip)
            edges |= edgeLeft;
        if (std::abs(point.x() - box.right()) <= kGraphBoxGrip)
            edges |= edgeRight;
        if (std::abs(point.y() - box.top()) <= kGraphBoxGrip)
            edges |= edgeTop;
        if (std::abs(point.y() - box.bottom()) <= kGraphBoxGrip)
            edges |= edgeBottom;
        return {edges ? HitKind::boxEdge : HitKind::box, -1, -1, 0, edges};
    }
    // The default Hit is what the press handler treats as empty space.
    return {};
}

// --- Fitting

void GraphEditor::fitAll()
{
    // The infinities make an empty curve list leave largest < smallest, so the time axis stays
    // unchanged. Reference curves count toward the range here.
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -smallest;
    for (const Curve& c : std::as_const(m_curves)) {
        for (double t : c.keyTimes) {
            smallest = std::min(smallest, t);
            largest = std::max(largest, t);
        }
    }
    if (m_controller->comp())
        m_controller->viewState().autoZoom = true;
    // The span fills the width with an 8% margin on each side (1 + 2 × 0.08 = 1.16). For example,
    // keys from 2 s to 7 s give a span of 5, a zoom of width / 5.8 and a scroll time of 1.6 s, so
    // 1.6 s to 7.4 s is shown. If all keys share one time, only the auto-zoom flag changes.
    if (largest > smallest) {
        m_controller->setZoom(width() / ((largest - smallest) * 1.16), 0);
        m_controller->setScrollTime(smallest - (largest - smallest) * 0.08);
    }
    rebuild();
}

void GraphEditor::fitSelection()
{
    // The points are in graph units: x is time, y is value.
    const QList<QPointF> points = selectedKeyPoints();
    // With fewer than two selected keys there is no box to fit, so the whole graph is fitted
    // instead.
    if (points.size() < 2) {
        fitAll();
        return;
    }
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0, low = t0, high = -t0;
    for (const QPointF& p : points) {
        t0 = std::min(t0, p.x());
        t1 = std::max(t1, p.x());
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    // This uses the same 8% horizontal margin as fitAll.
    if (t1 > t0) {
        m_controller->setZoom(width() / ((t1 - t0) * 1.16), 0);
        m_controller->setScrollTime(t0 - (t1 - t0) * 0.08);
    }
    // Equal values would give a zero-height range, so it is widened by one unit each way. The
    // vertical range then gets a 10% margin: values of 5 and 5 become 4 to 6, and then 3.8 to 6.2.
    if (high - low < 1e-6) {
        low -= 1.0;
        high += 1.0;
    }
    const double range = high - low;
    setVerticalRange(low - 0.1 * range, high + 0.1 * range);
    rebuild();
}

void GraphEditor::separateShownPositions()
{
    QList<model::Id> layers;
    for (const Curve& c : std::as_const(m_curves)) {
        // Only layers with a position curve currently shown are collected, each layer once.
        const QString& path = c.ref.path;
        // Both the combined and the separated position properties.
        if (path.startsWith(QLatin1String("transform.")) && path.contains(QLatin1String("osition")) &&
            !layers.contains(c.ref.layerId))
            layers.append(c.ref.layerId);
    }
    model::Selection* selection = m_controller->selection();
    if (layers.isEmpty() || !selection)
        return;
    // The layer selection is replaced by these layers so that the controller's toggle acts on
    // exactly them.
    selection->setLayers(layers);
    m_controller->toggleSeparateDimensions();
}

// --- Mouse

void GraphEditor::rubberBandSelect()
{
    model::Selection* selection = m_controller->selection();
    if (!selection)
        return;
    // The band is rebuilt from scratch on every move, starting from the selection saved at the
    // press: empty, or the existing keys with Shift. Keys that leave a shrinking band are
    // therefore dropped again.
    const QRectF band = QRectF(m_pressPos, m_lastPos).normalized();
    const auto inside = [&band](const QPointF& p) { return !p.isNull() && band.contains(p); };
    QList<model::KeyRef> keys = m_pressSelection;
    for (int i = 0; i < m_curves.size(); ++i) {
        const Curve& c = m_curves.at(i);
        if (c.reference)
            continue;
        for (int k = 0; k < c.keyTimes.size(); ++k) {
            // On speed curves, a key also counts if its second point, from the second key on, lies
            // in the band.
            if (!inside(keyPoint(i, k, 0)) && !(c.speed && k >= 1 && inside(keyPoint(i, k, 1))))
                continue;
            const model::KeyRef key = graphKeyRef(c, k);
            // Duplicates are found by comparing every field, with time compared by exact equality.
            // This keeps keys already in the Shift selection from being listed twice.
            const bool listed = std::any_of(keys.cbegin(), keys.cend(), [&key](const model::KeyRef& other) {
                return other.compId == key.compId && other.layerId == key.layerId && other.path == key.path &&
                       other.time == key.time;
            });
            if (!listed)
                keys.append(key);
        }
    }
    selection->setKeyframes(keys);
}

void GraphEditor::editStep(Qt::KeyboardModifiers modifiers)
{
    // Each drag routine works from m_lastPos and the state captured at the press. Key-pressed,
    // pending, pan and zoom-rectangle modes only repaint here.
    switch (m_mode) {
    case DragMode::moveKeys:
    case DragMode::boxMove:
        moveDrag(m_lastPos, modifiers);
        break;
    case DragMode::valueHandle:
        valueHandleDrag(m_lastPos);
        break;
    case DragMode::speedHandle:
    case DragMode::keyVelocity:
        speedDrag(m_lastPos);
        break;
    case DragMode::boxScale:
        scaleDrag(m_lastPos);
        break;
    case DragMode::rubberBand:
        rubberBandSelect();
        break;
    default:
        break;
    }
    update();
}

void GraphEditor::mousePressEvent(QMouseEvent* event)
{
    // Taking focus on the press is what lets Space and Escape reach this widget afterwards.
    setFocus(Qt::MouseFocusReason);
    event->accept();
    const QPointF pos = event->position();
    // A second button during a drag must not abandon the drag's open interaction.
    if (m_mode != DragMode::none || !m_controller->comp() || !plotRect().contains(pos.toPoint()))
        return;
    m_pressPos = pos;
    m_lastPos = pos;
    m_pressGraph = screenToGraph(pos);
    m_started = false;
    m_readout.clear();

    // Setting m_panned on a pan keeps the later Space release from toggling playback. The saved
    // scroll time and value range are the origin from which each pan step is computed from the
    // total offset, not in increments.
    if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_spaceHeld)) {
        m_mode = DragMode::pan;
        m_panned = true;
        m_panScrollTime = currentState(m_controller).scrollTime;
        m_panVMin = m_vMin;
        m_panVMax = m_vMax;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    m_hit = hitTest(pos);
    model::Selection* selection = m_controller->selection();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // These store the pressed key's eases as they were at the press, looking the key up by time in
    // the snapshot. If the property or key is missing, both stay empty.
    const auto grabEases = [this](const model::KeyRef& key) {
        m_grabbedEaseIn.clear();
        m_grabbedEaseOut.clear();
        const model::Property* property = m_controller->snapshot().property(key.propertyRef());
        const int index = property ? property->keyIndexAt(key.time) : -1;
        if (index < 0)
            return;
        m_grabbedEaseIn = property->keyframes.at(index).easeIn;
        m_grabbedEaseOut = property->keyframes.at(index).easeOut;
    };

    switch (m_hit.kind) {
    case HitKind::none:
        if (event->modifiers() & Qt::AltModifier) {
            m_mode = DragMode::zoomRect;
            break;
        }
        // Shift keeps the current keyframes as the base for the rubber band. A plain press starts
        // it from nothing.
        m_pressSelection = shift && selection ? selection->keyframes() : QList<model::KeyRef>();
        m_mode = DragMode::rubberPending;
        break;
    case HitKind::key: {
        if (!selection)
            break;
        const model::KeyRef key = graphKeyRef(m_curves.at(m_hit.curve), m_hit.key);
        const bool wasSelected = selection->isKeyframeSelected(key);
        // Shift toggles the key. A plain press replaces the selection only when the key was
        // unselected, so pressing a key that is already selected keeps the group and drags all of
        // it. If Shift just deselected the key, no drag is armed.
        if (shift && wasSelected)
            selection->deselectKeyframe(key);
        else if (shift || !wasSelected)
            selection->selectKeyframe(key, shift);
        if (!selection->isKeyframeSelected(key))
            break;
        captureDragKeys();
        grabEases(key);
        // No interaction is opened yet. Mouse moves decide, after the threshold, whether this
        // press becomes a move or a velocity drag.
        m_mode = DragMode::keyPressed;
        break;
    }
    case HitKind::box:
        captureDragKeys();
        m_mode = DragMode::boxMove;
        break;
    case HitKind::boxEdge: {
        captureDragKeys();
        // These bounds of the selected keys, in graph units, are the starting box that the scale
        // drag measures against. Here "top" holds the smallest value, not the highest on screen.
        double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
        for (const QPointF& p : selectedKeyPoints()) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        m_boxGraphRect = QRectF(QPointF(left, top), QPointF(right, bottom));
        m_mode = DragMode::boxScale;
        break;
    }
    case HitKind::outHandle:
    case HitKind::inHandle: {
        const Curve& c = m_curves.at(m_hit.curve);
        // An out handle belongs to the segment starting at its key, and an in handle to the
        // segment ending at it, which starts at the previous key. For example, the in handle of
        // key 3 uses segment 2. If no segment matches, a default segment is kept.
        const int segmentKey = m_hit.kind == HitKind::outHandle ? m_hit.key : m_hit.key - 1;
        const bool speed = c.speed;
        m_grabbedSegment = {};
        for (const GraphSegment& segment : c.segments) {
            if (segment.keyIndex == segmentKey) {
                m_grabbedSegment = segment;
                break;
            }
        }
        const model::KeyRef key = graphKeyRef(c, m_hit.key);
        captureDragKeys();
        grabEases(key);
        m_mode = speed ? DragMode::speedHandle : DragMode::valueHandle;
        break;
    }
    }
}

void GraphEditor::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    // m_lastPos is tracked even with no button down, since hover also runs through here.
    m_lastPos = pos;
    const QPointF offset = pos - m_pressPos;
    const bool passed = graphDistance(m_pressPos, pos) > kGraphDragThreshold;

    switch (m_mode) {
    case DragMode::none: {
        Qt::CursorShape shape = Qt::ArrowCursor;
        // While Space is held, the open hand shows wherever the pointer is, because a left press
        // will pan. Otherwise the cursor reflects what lies under the pointer.
        if (m_spaceHeld) {
            shape = Qt::OpenHandCursor;
        } else {
            const Hit hit = hitTest(pos);
            if (hit.kind == HitKind::outHandle || hit.kind == HitKind::inHandle) {
                shape = Qt::CrossCursor;
            } else if (hit.kind == HitKind::boxEdge) {
                const bool horizontal = hit.edges & (edgeLeft | edgeRight);
                const bool vertical = hit.edges & (edgeTop | edgeBottom);
                // A corner hit sets both an x and a y edge bit and shows the four-way cursor.
                shape = horizontal && vertical ? Qt::SizeAllCursor : horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
            }
        }
        if (cursor().shape() != shape)
            setCursor(shape);
        return;
    }
    case DragMode::keyPressed: {
        if (!passed)
            return;
        const bool speed = m_hit.curve >= 0 && m_hit.curve < m_curves.size() && m_curves.at(m_hit.curve).speed;
        // On a speed curve, a mostly vertical drag edits velocity and anything else moves keys.
        // For example, an offset of (2, 10) becomes a velocity drag, while (10, 2) becomes a move.
        // This same event then falls through to editStep.
        if (speed && std::abs(offset.y()) > std::abs(offset.x())) {
            m_mode = DragMode::keyVelocity;
            m_controller->beginInteraction(tr("Keyframe Velocity"));
        } else {
            m_mode = DragMode::moveKeys;
            m_controller->beginInteraction(tr("Move Keyframes"));
        }
        m_started = true;
        break;
    }
    case DragMode::valueHandle:
    case DragMode::speedHandle:
    case DragMode::boxMove:
    case DragMode::boxScale:
        // Handle and box drags open their undo interaction only once the threshold is passed, so a
        // click on a handle records nothing.
        if (!m_started) {
            if (!passed)
                return;
            m_started = true;
            m_controller->beginInteraction(m_mode == DragMode::boxScale  ? tr("Scale Keyframes")
                                           : m_mode == DragMode::boxMove ? tr("Move Keyframes")
                                                                         : tr("Edit Keyframe Velocity"));
        }
        break;
    case DragMode::rubberPending:
        if (!passed)
            return;
        // Past the threshold the band becomes live, and editStep selects at once.
        m_mode = DragMode::rubberBand;
        break;
    case DragMode::pan: {
        // Time follows the pointer by offset / pixelsPerSecond from the scroll time saved at the
        // press.
        m_controller->setScrollTime(m_panScrollTime - offset.x() / m_controller->pixelsPerSecond());
        // Vertical panning waits for more than 2 px, so a horizontal pan does not drift the
        // values. Dragging down raises the range. For example, with h = 200, a span of 10 and a 40
        // px drag, the range moves from 0–10 to 2–12.
        if (std::abs(offset.y()) > 2.0) {
            const double h = std::max(plotRect().height() - 28, 1);
            const double t = offset.y() / h * (m_panVMax - m_panVMin);
            setVerticalRange(m_panVMin + t, m_panVMax + t);
        }
        rebuild();
        return;
    }
    case DragMode::zoomRect:
        update();
        return;
    default:
        break;
    }
    editStep(event->modifiers());
}

void GraphEditor::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_mode == DragMode::none)
        return;
    const DragMode ended = m_mode;
    // The mode is cleared before the work below, so the final rebuild sees no drag.
    m_mode = DragMode::none;
    m_readout.clear();
    switch (ended) {
    case DragMode::rubberPending:
        // A press on empty space that never passed the threshold is a click. It clears the
        // keyframe selection unless Shift is held.
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            if (model::Selection* selection = m_controller->selection())
                selection->setKeyframes({});
        }
        break;
    case DragMode::pan:
        setCursor(m_spaceHeld ? Qt::OpenHandCursor : Qt::ArrowCursor);
        break;
    case DragMode::zoomRect: {
        const QRectF r = QRectF(m_pressPos, event->position()).normalized();
        // Rectangles 6 px or smaller on either side are ignored. Screen top maps to the higher
        // value, so the bottom-right corner gives the new minimum. The time span is never less
        // than one frame duration.
        if (r.width() > 6.0 && r.height() > 6.0) {
            const QPointF topLeft = screenToGraph(r.topLeft());
            const QPointF bottomRight = screenToGraph(r.bottomRight());
            setVerticalRange(bottomRight.y(), topLeft.y());
            m_controller->setZoom(width() / std::max(m_controller->frameDuration(), bottomRight.x() - topLeft.x()), 0);
            m_controller->setScrollTime(topLeft.x());
        }
        break;
    }
    case DragMode::moveKeys:
    case DragMode::valueHandle:
    case DragMode::speedHandle:
    case DragMode::keyVelocity:
    case DragMode::boxMove:
    case DragMode::boxScale:
        // Below the threshold nothing was opened, so nothing is recorded.
        if (m_started && m_controller->interactionDepth() > 0)
            m_controller->commitInteraction();
        break;
    default:
        break;
    }
    m_started = false;
    rebuild();
}

void GraphEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_controller->comp()) {
        const Hit hit = hitTest(event->position());
        if (hit.kind == HitKind::key) {
            event->accept();
            const model::KeyRef key = graphKeyRef(m_curves.at(hit.curve), hit.key);
            // The first click of the double-click left a key press armed, and this drops it before
            // the dialog opens.
            cancelDrag();
            m_controller->editValueDialog(key.propertyRef(), key.time);
            return;
        }
    }
    // A double-click anywhere else acts as the second press of the pair.
    mousePressEvent(event);
}

void GraphEditor::wheelEvent(QWheelEvent* event)
{
    if (!m_controller->comp()) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint angle = event->angleDelta();
    // Horizontal wheels are used only when there is no vertical delta. One standard notch is 120
    // units.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    const double notches = delta / 120.0;
    const QPointF pos = event->position();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        // The time axis zooms by 1.25 per notch, around the pointer's x position.
        m_controller->zoomBy(std::pow(1.25, notches), pos.x());
    } else if (modifiers & Qt::ShiftModifier) {
        // This scrolls 80 px worth of time per notch.
        m_controller->setScrollTime(currentState(m_controller).scrollTime -
                                    notches * 80.0 / m_controller->pixelsPerSecond());
    } else {
        // The value axis zooms about the value under the pointer, keeping that value fixed. With a
        // range of 0–10 and the pointer at 5, one notch forward (f = 0.8) gives 1–9, and one notch
        // back gives −1.25 to 11.25.
        const double v = screenToGraph(pos).y();
        const double f = std::pow(0.8, notches);
        setVerticalRange((m_vMin - v) * f + v, (m_vMax - v) * f + v);
        rebuild();
    }
}

// --- Keys

bool GraphEditor::event(QEvent* event)
{
    // Hidden, it builds no curves; shown again (with its window, its dock or the editor flag), it catches up.
    if (event->type() == QEvent::Show)
        rebuild();
    // Space is cleared here as well as any drag, so a later Space release does not toggle
    // playback.
    if (losesPointer(event, this)) {
        // Nor will the release of Space come here.
        m_spaceHeld = false;
        if (m_mode != DragMode::none) {
            // No release will come. A drag keeps what it did, as one step; a press, a band or a zoom rectangle
            // does nothing more, and the pointer passing over the curves later moves nothing.
            const DragMode ended = std::exchange(m_mode, DragMode::none);
            m_readout.clear();
            // Only a started drag has an open interaction to commit.
            if (m_started && m_controller->interactionDepth() > 0)
                m_controller->commitInteraction();
            m_started = false;
            if (ended == DragMode::pan)
                setCursor(Qt::ArrowCursor);
            rebuild();
        }
    }
    if (event->type() == QEvent::ToolTip) {
        // An elided legend entry shows its whole label.
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const LegendEntry& entry : std::as_const(m_legend)) {
            // Only entries whose shown text differs from their full label get a tooltip.
            if (entry.rect.contains(help->pos()) && entry.text != entry.label) {
                QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(entry.label), this);
                return true;
            }
        }
        // Off any elided entry, a stale tooltip is hidden and the event is still consumed.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space belongs to the editor (pan or play) while the mouse is over it, not to the timeline's shortcut.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && underMouse()) {
            // Accepting the override makes Qt deliver Space to keyPressEvent instead of firing the
            // shortcut. Modified Space, or Space with the pointer elsewhere, still reaches the
            // shortcut.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void GraphEditor::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only during a drag. Otherwise it passes on to the base class.
    if (event->key() == Qt::Key_Escape && m_mode != DragMode::none) {
        cancelDrag();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space) {
        event->accept();
        // Auto-repeat presses are ignored so that m_panned, once set by a pan, is not reset while
        // Space stays down.
        if (event->isAutoRepeat())
            return;
        m_spaceHeld = true;
        m_panned = false;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    QWidget::keyPressEvent(event);
}

void GraphEditor::keyReleaseEvent(QKeyEvent* event)
{
    // Only the real release of a Space that this widget saw pressed is handled, since m_spaceHeld
    // guards it.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_spaceHeld) {
        event->accept();
        m_spaceHeld = false;
        setCursor(Qt::ArrowCursor);
        // A tap plays or stops; Space held for a pan does not.
        if (!m_panned)
            m_controller->togglePlayback();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

} // namespace qv::ui
