// The time graph's pointer, wheel and key handling: scrubbing, the work area, markers, layer and keyframe drags, the
// rubber band, double clicks, auto-scroll and the hover cursor.
#include "ui/timeline/time_graph.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/preview_engine.h"
#include "ui/kit/pointer_loss.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace qv::ui {

namespace {

// A press turns into a drag once the pointer has moved this many pixels from the press point on
// either axis.
constexpr int kDragThreshold = 4;
// During a real drag, the pointer being within this many pixels of either side edge starts the
// auto-scroll timer.
constexpr int kAutoScrollMargin = 18;
// Time tolerance for treating a marker as lying at a hit time.
constexpr double kMarkerTolerance = 1e-6;

// Either modifier means the press extends or toggles the selection rather than replacing it.
bool isShiftOrCtrl(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}

// The band is half-open: a y of workAreaTop + workAreaHeight is already outside it.
bool inWorkAreaBand(int y)
{
    return y >= TimeGraph::workAreaTop && y < TimeGraph::workAreaTop + TimeGraph::workAreaHeight;
}

// The start handle reaches 3 px outside the work-area rect and 7 px inside it. For a left edge of
// 100, x from 97 to 107 hits. On a rect narrower than about 10 px it overlaps the end handle, and
// the start handle wins because callers test it first.
bool onStartHandle(const QRect& w, int x)
{
    return x >= w.left() - 3 && x <= w.left() + 7;
}

bool onEndHandle(const QRect& w, int x)
{
    return x >= w.right() - 7 && x <= w.right() + 3;
}

// The last marker at the hit time, so that a press grabs the one drawn on top.
std::optional<model::Marker> markerNear(const QList<model::Marker>& markers, double time)
{
    // Returns nullopt when no marker lies within kMarkerTolerance of the time.
    std::optional<model::Marker> found;
    for (const model::Marker& marker : markers)
        if (std::abs(marker.time - time) <= kMarkerTolerance)
            found = marker;
    return found;
}

} // namespace

// --- Hit tests

bool TimeGraph::compMarkerAt(const QPoint& p, double* time) const
{
    // Only the marker strip, from markerStripTop down to headerHeight, is searched. The first
    // marker in list order within 5.5 px wins. markerNear then chooses the last marker at that
    // exact time.
    const model::Composition* comp = m_controller->comp();
    if (!comp || p.y() < markerStripTop || p.y() >= headerHeight)
        return false;
    for (const model::Marker& marker : comp->markers) {
        if (std::abs(m_controller->timeToX(marker.time) - p.x()) <= 5.5) {
            *time = marker.time;
            return true;
        }
    }
    return false;
}

bool TimeGraph::layerMarkerAt(const QPoint& p, model::Id* layer, double* time) const
{
    // Layer markers only take hits in the top 12 px of a layer row, below the header.
    if (p.y() < headerHeight)
        return false;
    const int row = rowIndexAt(p.y());
    if (row < 0)
        return false;
    const TlRow& r = m_controller->rows().at(row);
    const model::Layer* l = r.kind == TlRow::Layer ? m_controller->layerById(r.layerId) : nullptr;
    if (!l || p.y() > rowRect(row).top() + 12)
        return false;
    for (const model::Marker& marker : l->markers) {
        if (std::abs(m_controller->timeToX(marker.time) - p.x()) <= 5.5) {
            *layer = l->id;
            *time = marker.time;
            return true;
        }
    }
    return false;
}

// Hits only in property rows that have keyframes, within 8 px of the row's vertical centre. The
// nearest keyframe closer than 6.5 px wins, and on a tie the earlier one in the list is kept.
bool TimeGraph::keyAt(const QPoint& p, model::KeyRef* key) const
{
    if (p.y() < headerHeight)
        return false;
    const int row = rowIndexAt(p.y());
    if (row < 0)
        return false;
    const TlRow& r = m_controller->rows().at(row);
    if (r.kind != TlRow::PropertyRow || !r.property || r.property->keyframes.isEmpty())
        return false;
    const QRect rect = rowRect(row);
    if (std::abs(p.y() - (rect.top() + rect.height() / 2)) > 8)
        return false;
    double best = 6.5;
    const model::Keyframe* hit = nullptr;
    for (const model::Keyframe& k : r.property->keyframes) {
        const double distance = std::abs(m_controller->timeToX(k.t) - p.x());
        if (distance < best) {
            best = distance;
            hit = &k;
        }
    }
    if (!hit)
        return false;
    // A keyframe is identified by its property reference plus its time, not by its position in the
    // list.
    const model::PropertyRef ref = m_controller->rowRef(r);
    *key = model::KeyRef{ref.compId, ref.layerId, ref.path, hit->t};
    return true;
}

// Classifies x on a layer row's bar, in the strip from 1 to 21 px below the row top. The edge grab
// width is a third of the bar's pixel width, clamped to 1..5. A 9 px bar gets 3 px edges and a 60
// px bar gets 5 px edges. The in edge is tested first, so on a very short bar it wins over the out
// edge.
int TimeGraph::barZoneAt(int row, const QPoint& p) const
{
    const QRect rect = rowRect(row);
    if (rect.isNull() || p.y() < rect.top() + 1 || p.y() > rect.top() + 21)
        return ZoneNone;
    const TlRow& r = m_controller->rows().at(row);
    const model::Layer* layer = r.kind == TlRow::Layer ? m_controller->layerById(r.layerId) : nullptr;
    if (!layer)
        return ZoneNone;
    const double d = m_controller->timeToX(layer->in);
    const double e = m_controller->timeToX(layer->out);
    const int g = int(std::min(std::max((e - d) / 3.0, 1.0), 5.0));
    const int x = p.x();
    if (std::abs(x - d) <= g)
        return ZoneInEdge;
    if (std::abs(x - e) <= g)
        return ZoneOutEdge;
    if (d < x && x < e)
        return ZoneBody;
    // Outside the bar, the span the whole source would cover counts as a slip zone. This needs a
    // positive source duration and no time remap. min/max keep the test valid when the mapping
    // runs backwards.
    const double duration = m_controller->snapshot().layerSourceDuration(*layer);
    if (duration > 0.0 && !layer->timeRemapEnabled) {
        const double a = m_controller->timeToX(layer->toCompTime(0.0));
        const double b = m_controller->timeToX(layer->toCompTime(duration));
        if (x >= std::min(a, b) && x <= std::max(a, b))
            return ZoneSourceExtent;
    }
    return ZoneNone;
}

// --- Press, move, release

void TimeGraph::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Hit tests only run for a left press with a composition open.
    const bool act = event->button() == Qt::LeftButton && m_controller->comp();
    const bool inRows = pos.y() >= headerHeight;
    const bool graphOn = m_controller->viewState().graphEditorVisible;

    // Everything under the pointer is resolved before an open expression is committed: the commit shrinks its row,
    // and the rows below it move up under the pointer.
    int row = -1;
    // Copied by value, so the row survives the commit below rebuilding the row list.
    TlRow pressedRow;
    model::KeyRef key;
    bool onKey = false;
    model::Id markerLayer = 0;
    double markerTime = 0.0;
    bool onLayerMarker = false;
    int zone = ZoneNone;
    // In graph editor mode nothing in the rows is hit-tested.
    if (act && inRows && !graphOn) {
        row = rowIndexAt(pos.y());
        if (row >= 0)
            pressedRow = m_controller->rows().at(row);
        // A keyframe under the pointer hides any layer marker there, while the bar zone is found
        // either way.
        onKey = keyAt(pos, &key);
        if (!onKey)
            onLayerMarker = layerMarkerAt(pos, &markerLayer, &markerTime);
        if (row >= 0)
            zone = barZoneAt(row, pos);
    }

    // Taking the focus from an open editor commits it too.
    const bool editing = m_expressionEditor && m_expressionEditor->isVisible();
    setFocus(Qt::MouseFocusReason);
    if (editing) {
        commitExpressionEditor();
        // The row index is looked up again from layer id, path and kind, because the commit
        // shifted the rows.
        if (row >= 0)
            row = m_controller->rowIndex(pressedRow.layerId, pressedRow.path, pressedRow.kind);
    }

    const model::Composition* comp = m_controller->comp();
    // A non-left press, or one with no composition, goes to the base class after the focus and
    // commit work above.
    if (event->button() != Qt::LeftButton || !comp) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();

    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Per-press drag state. m_pressTime is the time under the press, and dragTo measures every
    // delta from it.
    m_pressPos = pos;
    m_pointerPos = pos;
    m_modifiers = modifiers;
    m_pressTime = m_controller->xToTime(pos.x());
    m_started = false;
    m_applied = 0.0;
    m_dragRecords.clear();

    model::Selection* selection = m_controller->selection();
    if (inRows) {
        // In graph editor mode the press is taken but arms no drag.
        if (graphOn)
            return;
        m_pressRow = row;
        // Shift or Ctrl toggles the keyframe. A plain press on an unselected key makes it the only
        // selected key and selects its property. A plain press on an already selected key keeps
        // the whole group so it can be dragged together.
        if (onKey && selection) {
            if (isShiftOrCtrl(modifiers)) {
                if (selection->isKeyframeSelected(key))
                    selection->deselectKeyframe(key);
                else
                    selection->selectKeyframe(key, true);
            } else if (!selection->isKeyframeSelected(key)) {
                selection->setKeyframes({key});
                selection->setProperties({key.propertyRef()});
                m_controller->setSelectedProperties({});
            }
            // A key deselected by the toggle arms no drag.
            if (selection->isKeyframeSelected(key)) {
                m_pressedKey = key;
                // Snapshot of the selected keys at press; every move step is applied from these.
                m_savedKeys = m_controller->selectedKeys();
                m_altAtPress = modifiers & Qt::AltModifier;
                m_dragMode = DragKeyPending;
            }
            return;
        }
        // The lock is taken from the pressed row's layer, so property rows of a locked layer count
        // as locked too.
        const model::Layer* layer = row >= 0 ? m_controller->layerById(pressedRow.layerId) : nullptr;
        const bool unlocked = layer && !layer->switches.locked;
        if (onLayerMarker && unlocked) {
            if (const model::Layer* marked = m_controller->layerById(markerLayer)) {
                if (const auto marker = markerNear(marked->markers, markerTime)) {
                    m_pressedMarker = *marker;
                    m_markerLayer = markerLayer;
                    m_dragMode = DragLayerMarker;
                    return;
                }
            }
        }
        // Empty space or a locked layer starts a pending rubber band. With Shift held, the current
        // keyframes form the band's base and stay selected.
        if (zone == ZoneNone || !unlocked) {
            m_bandBase = (modifiers & Qt::ShiftModifier) && selection ? selection->keyframes() : QList<model::KeyRef>();
            m_dragMode = DragBandPending;
            return;
        }
        // A plain press on an already selected layer leaves a multi-selection intact for a group
        // drag. A click with no move narrows it on release.
        if (!selection || !selection->isLayerSelected(layer->id) || isShiftOrCtrl(modifiers))
            m_controller->selectRow(row, modifiers);
        // The controller may have replaced the layer while selecting; the id is what counts.
        const model::Id layerId = pressedRow.layerId;
        // Ctrl may have just deselected the layer, and then no drag is armed.
        if (selection && selection->isLayerSelected(layerId)) {
            m_pressedLayer = layerId;
            m_barZone = zone;
            m_altAtPress = modifiers & Qt::AltModifier;
            m_dragMode = DragLayerPending;
        }
        return;
    }

    m_pressRow = -1;
    double time = 0.0;
    // Composition markers are not hit inside the work-area band, so the band's handles take
    // precedence there.
    if (!inWorkAreaBand(pos.y()) && compMarkerAt(pos, &time)) {
        if (const auto marker = markerNear(comp->markers, time)) {
            m_pressedMarker = *marker;
            m_dragMode = DragCompMarker;
            return;
        }
    }
    // The work area at press time is kept; each drag step is computed from these values, not from
    // the current ones.
    if (inWorkAreaBand(pos.y())) {
        const QRect w = workAreaRect();
        m_workAreaStart = comp->workArea.first;
        m_workAreaEnd = comp->workArea.second;
        if (onStartHandle(w, pos.x()))
            m_dragMode = DragWorkAreaStart;
        else if (onEndHandle(w, pos.x()))
            m_dragMode = DragWorkAreaEnd;
        else if (pos.x() >= w.left() && pos.x() <= w.right())
            m_dragMode = DragWorkAreaMove;
        // A press in the band but outside the rect and its handles falls through to scrubbing.
        if (m_dragMode != DragNone)
            return;
    }
    m_dragMode = DragScrub;
    // m_scrubRaised records that interacting was raised, so endDrag and cancelDrag lower only what
    // this press raised.
    if (services::PreviewEngine* engine = m_controller->previewEngine()) {
        engine->setInteracting(true);
        m_scrubRaised = true;
    }
    scrubTo(pos, modifiers);
}

void TimeGraph::mouseMoveEvent(QMouseEvent* event)
{
    m_pointerPos = event->position().toPoint();
    m_modifiers = event->modifiers();
    if (m_dragMode == DragNone) {
        updateHoverCursor(m_pointerPos);
        return;
    }
    // dragTo may switch the mode from pending to a real drag or to DragNone, so the mode is read
    // again afterwards.
    dragTo(m_pointerPos, m_modifiers);
    const int x = m_pointerPos.x();
    const bool pending =
        m_dragMode == DragLayerPending || m_dragMode == DragKeyPending || m_dragMode == DragBandPending;
    // Pending presses never auto-scroll, because they have not moved anything yet.
    if (m_dragMode != DragNone && !pending && (x < kAutoScrollMargin || x > width() - kAutoScrollMargin)) {
        if (!m_autoscrollTimer.isActive()) {
            // UniqueConnection stops each restart of the timer from adding another connection.
            connect(&m_autoscrollTimer, &QTimer::timeout, this, &TimeGraph::autoScrollStep, Qt::UniqueConnection);
            m_autoscrollTimer.start();
        }
    } else {
        m_autoscrollTimer.stop();
    }
}

bool TimeGraph::event(QEvent* event)
{
    // Pending presses are cancelled. A started drag ends through endDrag with no modifiers, which
    // commits what it did.
    if (m_dragMode != DragNone && losesPointer(event, this)) {
        // No release will come. A press that was still a click does nothing; a drag keeps what it did, as one step,
        // and the pointer passing over the rows later moves nothing.
        if (m_dragMode == DragLayerPending || m_dragMode == DragKeyPending || m_dragMode == DragBandPending)
            cancelDrag();
        else
            endDrag(m_pointerPos, Qt::NoModifier);
    }
    return QWidget::event(event);
}

void TimeGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragMode == DragNone) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endDrag(event->position().toPoint(), event->modifiers());
}

void TimeGraph::scrubTo(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    // Ctrl also scrubs audio at the current time read back from the controller after setting it.
    m_controller->setCurrentTime(m_controller->xToTime(p.x()));
    services::PreviewEngine* engine = m_controller->previewEngine();
    if ((modifiers & Qt::ControlModifier) && engine)
        engine->scrubAudio(m_controller->compId(), m_controller->currentTime());
}

void TimeGraph::dragTo(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    const model::Composition* comp = m_controller->comp();
    model::Project* project = m_controller->project();
    if (!comp || !project)
        return;
    const model::Id compId = comp->id;
    // Movement is measured from the press point, not from the last move event.
    const bool moved =
        std::abs(p.x() - m_pressPos.x()) >= kDragThreshold || std::abs(p.y() - m_pressPos.y()) >= kDragThreshold;
    // Every mode works from the total offset since the press, so each step replaces the previous
    // one instead of adding to it.
    const double delta = m_controller->xToTime(p.x()) - m_pressTime;
    const double fd = m_controller->frameDuration();
    const bool snap = modifiers & Qt::ShiftModifier;
    model::Selection* selection = m_controller->selection();

    switch (m_dragMode) {
    case DragScrub:
        scrubTo(p, modifiers);
        return;
    case DragWorkAreaStart:
    case DragWorkAreaEnd:
    case DragWorkAreaMove: {
        // The first call past the threshold opens the undo interaction; until then nothing
        // changes.
        if (!startOnceMoved(moved, tr("Set Work Area")))
            return;
        const double s0 = m_workAreaStart;
        const double e0 = m_workAreaEnd;
        if (m_dragMode == DragWorkAreaStart) {
            // The start stays in [0, end - one frame]. With end 5 s and a 0.04 s frame, dragging
            // the start to 6 s gives 4.96 s.
            const double s = s0 + snapDelta(delta, s0, snap);
            project->setWorkArea(compId, s > e0 - fd ? e0 - fd : std::max(s, 0.0), e0);
        } else if (m_dragMode == DragWorkAreaEnd) {
            const double e = e0 + snapDelta(delta, e0, snap);
            // The end stays in [start + one frame, composition duration].
            project->setWorkArea(compId, s0, e > comp->duration ? comp->duration : std::max(e, s0 + fd));
        } else {
            double d = snapDelta(delta, s0, snap);
            // A move keeps the length and keeps both ends in [0, duration]. With start 1, end 3
            // and duration 10, the offset ranges over -1..7.
            d = d > comp->duration - e0 ? comp->duration - e0 : std::max(d, -s0);
            project->setWorkArea(compId, s0 + d, e0 + d);
        }
        return;
    }
    case DragCompMarker:
    case DragLayerMarker: {
        if (!startOnceMoved(moved, tr("Move Marker")))
            return;
        const double t0 = m_pressedMarker.time;
        // The marker lands on a frame. m_applied holds the offset last applied, so repeated events
        // at the same offset do nothing.
        const double d = m_controller->snapToFrame(t0 + delta) - t0;
        if (d == m_applied)
            return;
        m_applied = d;
        m_controller->restartInteraction();
        // The new time is clamped to [0, last frame time]. Returning the marker to its press time
        // leaves it unreplaced after the restart.
        const double t = std::max(std::min(t0 + d, m_controller->lastFrameTime()), 0.0);
        if (std::abs(t - t0) < 1e-9)
            return;
        // A marker already at the new time stays beside the moved one; of markers sharing t0 the pressed one, the
        // last, moves.
        model::Marker shifted = m_pressedMarker;
        shifted.time = t;
        m_controller->replaceMarker(m_dragMode == DragCompMarker, m_markerLayer, &m_pressedMarker, true, &shifted);
        return;
    }
    // Alt at press turns an edge drag into a stretch. The body and any other zone move the layers.
    case DragLayerPending: {
        if (!moved)
            return;
        const model::Layer* pressed = m_controller->layerById(m_pressedLayer);
        if (!pressed) {
            m_dragMode = DragNone;
            return;
        }
        QString label;
        Qt::CursorShape shape = Qt::SizeHorCursor;
        switch (m_barZone) {
        case ZoneInEdge:
            m_dragMode = m_altAtPress ? DragStretchIn : DragTrimIn;
            label = m_altAtPress ? tr("Time Stretch") : tr("Trim Layer In Point");
            break;
        case ZoneOutEdge:
            m_dragMode = m_altAtPress ? DragStretchOut : DragTrimOut;
            label = m_altAtPress ? tr("Time Stretch") : tr("Trim Layer Out Point");
            break;
        case ZoneSourceExtent:
            m_dragMode = DragSlip;
            label = tr("Slip Layer");
            shape = Qt::ClosedHandCursor;
            break;
        default:
            m_dragMode = DragMoveLayers;
            label = tr("Move Layer");
            shape = Qt::ArrowCursor;
            break;
        }
        // The pressed layer comes first, so the single-layer modes below use records.first(). Only
        // a move carries the other selected layers.
        QList<model::Id> ids{m_pressedLayer};
        if (m_dragMode == DragMoveLayers)
            for (model::Id id : m_controller->selectedLayerIds())
                if (id != m_pressedLayer)
                    ids.append(id);
        const model::ProjectSnapshot& snapshot = m_controller->snapshot();
        for (model::Id id : std::as_const(ids)) {
            const model::Layer* layer = m_controller->layerById(id);
            // Locked layers get no record; if none remain, the press is dropped.
            if (!layer || layer->switches.locked)
                continue;
            LayerDragRecord record;
            record.layer = id;
            record.in = layer->in;
            record.out = layer->out;
            record.startTime = layer->startTime;
            record.stretch = layer->stretch;
            // The source extent in composition time is kept for the trim and slip clamps below.
            const double duration = snapshot.layerSourceDuration(*layer);
            const double a = layer->toCompTime(0.0);
            const double b = layer->toCompTime(duration);
            record.sourceStart = std::min(a, b);
            record.sourceEnd = std::max(a, b);
            record.hasSource = duration > 0.0 && !layer->timeRemapEnabled;
            m_dragRecords.append(record);
        }
        if (m_dragRecords.isEmpty()) {
            m_dragMode = DragNone;
            return;
        }
        m_started = true;
        m_applied = 0.0;
        m_controller->beginInteraction(label);
        setCursor(shape);
        // The current pointer position is applied at once in the new mode.
        dragTo(p, modifiers);
        return;
    }
    case DragMoveLayers: {
        const LayerDragRecord& r = m_dragRecords.first();
        // The out point is also probed, so either end of the pressed layer can snap. Layers slide
        // by the change since the last step: offsets 0.5 then 0.8 slide 0.5 then 0.3.
        const double d = snapDelta(delta, r.in, snap, {r.out});
        if (d == m_applied)
            return;
        for (const LayerDragRecord& record : std::as_const(m_dragRecords))
            project->slideLayer(compId, record.layer, d - m_applied);
        m_applied = d;
        return;
    }
    case DragTrimIn: {
        const LayerDragRecord& r = m_dragRecords.first();
        // The new in point stays at least one frame before the out point, and not before the
        // source start when there is a source.
        double t = std::min(r.in + snapDelta(delta, r.in, snap), r.out - fd);
        if (r.hasSource)
            t = std::max(t, r.sourceStart);
        project->setLayerInPoint(compId, r.layer, t);
        return;
    }
    case DragTrimOut: {
        const LayerDragRecord& r = m_dragRecords.first();
        // The new out point stays at least one frame after the in point, and not after the source
        // end when there is a source.
        double t = std::max(r.in + fd, r.out + snapDelta(delta, r.out, snap));
        if (r.hasSource)
            t = std::min(t, r.sourceEnd);
        project->setLayerOutPoint(compId, r.layer, t);
        return;
    }
    case DragStretchIn:
    case DragStretchOut: {
        const LayerDragRecord& r = m_dragRecords.first();
        // The factor is the new span over the old, with a floor that keeps the span at least one
        // frame. With in 2 and out 6, dragging the out edge +2 s gives (8 - 2) / 4 = 1.5. The
        // stored stretch times that factor is applied around the fixed end.
        const double moving = m_dragMode == DragStretchIn ? r.in : r.out;
        const double fixed = m_dragMode == DragStretchIn ? r.out : r.in;
        const double span = moving - fixed;
        if (span == 0.0)
            return;
        const double d = snapDelta(delta, moving, snap);
        const double f = std::max((moving + d - fixed) / span, fd / std::abs(span));
        if (f == m_applied)
            return;
        m_applied = f;
        m_controller->restartInteraction();
        // A factor of 1 applies nothing after the restart, leaving the layer as pressed.
        if (std::abs(f - 1.0) > 1e-9)
            project->setLayerStretch(compId, r.layer, f * r.stretch, fixed);
        return;
    }
    case DragSlip: {
        const LayerDragRecord& r = m_dragRecords.first();
        // The start time moves by whole frames.
        double d = m_controller->snapToFrame(r.startTime + delta) - r.startTime;
        // The source keeps covering the trimmed bar.
        if (r.hasSource)
            d = d > r.in - r.sourceStart ? r.in - r.sourceStart : std::max(d, r.out - r.sourceEnd);
        if (d == m_applied)
            return;
        // Applied as the change since the last step, like the layer move.
        project->slipLayer(compId, r.layer, d - m_applied, true);
        m_applied = d;
        return;
    }
    case DragKeyPending: {
        if (!moved || m_savedKeys.isEmpty())
            return;
        // Time range of the keys selected at press.
        double lo = m_savedKeys.first().time;
        double hi = lo;
        for (const model::KeyRef& k : std::as_const(m_savedKeys)) {
            lo = std::min(lo, k.time);
            hi = std::max(hi, k.time);
        }
        const double t = m_pressedKey.time;
        const bool atLo = std::abs(t - lo) <= 1e-6;
        const bool atHi = std::abs(t - hi) <= 1e-6;
        // Alt on the earliest or latest of at least two keys that differ in time scales them. The
        // opposite extreme is the anchor. Anything else moves the keys.
        if (m_altAtPress && m_savedKeys.size() >= 2 && hi - lo > 1e-6 && (atLo || atHi)) {
            m_dragMode = DragScaleKeys;
            m_scaleAnchor = atHi ? lo : hi;
            m_applied = 1.0;
            m_controller->beginInteraction(tr("Scale Keyframes in Time"));
        } else {
            m_dragMode = DragMoveKeys;
            m_applied = 0.0;
            m_controller->beginInteraction(tr("Move Keyframes"));
        }
        m_started = true;
        dragTo(p, modifiers);
        return;
    }
    case DragMoveKeys: {
        // The pressed key's time is what snaps; the other keys keep their spacing from it.
        const double d = snapDelta(delta, m_pressedKey.time, snap);
        if (d == m_applied || !selection)
            return;
        m_applied = d;
        // The press selection is restored, and the interaction restarted, before each new offset
        // is applied to the saved keys. The selection follows the keys only when moveKeyframes
        // reports success.
        selection->setKeyframes(m_savedKeys);
        m_controller->restartInteraction();
        if (std::abs(d) > 1e-9 && project->moveKeyframes(m_savedKeys, d)) {
            QList<model::KeyRef> moved = m_savedKeys;
            for (model::KeyRef& k : moved)
                k.time += d;
            selection->setKeyframes(moved);
        }
        return;
    }
    case DragScaleKeys: {
        const double pressed = m_pressedKey.time;
        const double v = snapDelta(delta, pressed, snap);
        // The factor maps the pressed key to its new time around the anchor. With anchor 0 and the
        // pressed key moved from 2 to 3, f is 1.5 and a key at 1 goes to 1.5. Crossing the anchor
        // would go negative, so the floor of 0.02 keeps the order.
        const double f = std::max((pressed + v - m_scaleAnchor) / (pressed - m_scaleAnchor), 0.02);
        if (f == m_applied || !selection)
            return;
        m_applied = f;
        selection->setKeyframes(m_savedKeys);
        m_controller->restartInteraction();
        if (std::abs(f - 1.0) > 1e-9 && project->scaleKeyframes(m_savedKeys, m_scaleAnchor, f)) {
            QList<model::KeyRef> scaled = m_savedKeys;
            for (model::KeyRef& k : scaled)
                k.time = (k.time - m_scaleAnchor) * f + m_scaleAnchor;
            selection->setKeyframes(scaled);
        }
        return;
    }
    case DragBandPending:
        if (!moved)
            return;
        m_dragMode = DragBand;
        [[fallthrough]];
    case DragBand:
        // The band runs from the press point to the pointer and is normalised when used.
        m_band = QRect(m_pressPos, p);
        m_bandActive = true;
        updateRubberBand();
        update();
        return;
    default:
        return;
    }
}

void TimeGraph::endDrag(const QPoint& p, Qt::KeyboardModifiers modifiers)
{
    // The mode is read and cleared in one step, so anything called from here sees no drag in
    // progress.
    const int mode = std::exchange(m_dragMode, int(DragNone));
    m_autoscrollTimer.stop();
    m_bandActive = false;
    switch (mode) {
    case DragScrub:
        // Stopping a scrub opens no interaction, so there is nothing to commit.
        if (m_scrubRaised)
            if (services::PreviewEngine* engine = m_controller->previewEngine())
                engine->setInteracting(false);
        m_scrubRaised = false;
        break;
    case DragLayerPending:
        // A click on one of several selected layers leaves it alone selected.
        if (modifiers == Qt::NoModifier && m_pressRow >= 0 && m_pressRow < m_controller->rows().size())
            m_controller->selectRow(m_pressRow, Qt::NoModifier);
        break;
    case DragBandPending: {
        model::Selection* selection = m_controller->selection();
        // A click on empty space without Shift drops the keyframe selection. Below the last row it
        // clears everything; a property row changes nothing further.
        if (!(modifiers & Qt::ShiftModifier) && selection)
            selection->setKeyframes({});
        const int row = rowIndexAt(p.y());
        if (row < 0) {
            m_controller->clearSelection();
        } else {
            const TlRow& r = m_controller->rows().at(row);
            const model::Layer* layer = r.kind == TlRow::Layer ? m_controller->layerById(r.layerId) : nullptr;
            if (layer && !layer->switches.locked)
                m_controller->selectRow(row, modifiers);
            // A locked layer takes no selection; a plain click leaves no other layer selected out of sight either.
            else if (layer && !isShiftOrCtrl(modifiers))
                m_controller->clearSelection();
        }
        break;
    }
    // Band selections were applied live during the drag, and a key press that never moved changed
    // nothing.
    case DragKeyPending:
    case DragBand:
        break;
    default:
        // Only a drag that passed the threshold opened an interaction, so a depth of zero means
        // there is nothing to commit.
        if (m_controller->interactionDepth() > 0)
            m_controller->commitInteraction();
        break;
    }
    m_dragRecords.clear();
    updateHoverCursor(p);
    update();
}

void TimeGraph::cancelDrag()
{
    if (m_dragMode == DragNone)
        return;
    // Everything else falls back to the state before the drag.
    const int mode = std::exchange(m_dragMode, int(DragNone));
    m_autoscrollTimer.stop();
    m_bandActive = false;
    if (mode == DragScrub) {
        // The current time stays where the scrub left it.
        if (m_scrubRaised)
            if (services::PreviewEngine* engine = m_controller->previewEngine())
                engine->setInteracting(false);
        m_scrubRaised = false;
    } else if (m_controller->interactionDepth() > 0) {
        // The key selection goes back to the press-time keys before the interaction is cancelled,
        // so it matches the restored keyframes.
        if ((mode == DragMoveKeys || mode == DragScaleKeys) && m_controller->selection())
            m_controller->selection()->setKeyframes(m_savedKeys);
        m_controller->cancelInteraction();
    }
    m_dragRecords.clear();
    setCursor(Qt::ArrowCursor);
    update();
}

// --- Snapping and the rubber band

double TimeGraph::snapDelta(double delta, double base, bool snap, const QList<double>& probes) const
{
    // The result is always frame-snapped. With snapping on, the search looks for a target within 8
    // pixels, converted to seconds, of the base or of any probe shifted by the delta. The closest
    // match sets the offset that puts that point exactly on the target.
    double result = m_controller->snapToFrame(base + delta) - base;
    const double pps = m_controller->pixelsPerSecond();
    if (!snap || pps <= 0.0)
        return result;
    // Example: at 100 px per second the window is 0.08 s. A base of 2 with a delta of 1.03 finds a
    // target at 3 and returns 1.0; this offset is not frame-snapped again.
    double best = 8.0 / pps;
    const QList<double> targets = snapTargets();
    QList<double> all{base};
    all += probes;
    for (double probe : std::as_const(all)) {
        for (double t : targets) {
            const double distance = std::abs(t - (probe + delta));
            if (distance < best) {
                result = t - probe;
                best = distance;
            }
        }
    }
    return result;
}

QList<double> TimeGraph::snapTargets() const
{
    const model::Composition* comp = m_controller->comp();
    if (!comp)
        return {};
    // Targets are the current time, both work-area ends, the composition markers, and snap points
    // from the rows that are visible.
    QList<double> targets{m_controller->currentTime(), comp->workArea.first, comp->workArea.second};
    for (const model::Marker& marker : comp->markers)
        targets.append(marker.time);
    const int top = m_controller->scrollY();
    const int bottom = top + m_controller->viewportHeight();
    for (const TlRow& row : m_controller->rows()) {
        // A row counts when it overlaps the scrolled viewport, edges included.
        if (row.y + row.height < top || row.y > bottom)
            continue;
        const model::Layer* layer = m_controller->layerById(row.layerId);
        if (!layer)
            continue;
        if (row.kind == TlRow::Layer) {
            // Layers being dragged are skipped, so a layer never snaps to its own in or out point.
            const bool dragged = std::any_of(m_dragRecords.cbegin(), m_dragRecords.cend(),
                                             [&](const LayerDragRecord& r) { return r.layer == layer->id; });
            if (dragged)
                continue;
            targets.append(layer->in);
            targets.append(layer->out);
            for (const model::Marker& marker : layer->markers)
                targets.append(marker.time);
        } else if (row.kind == TlRow::PropertyRow && row.property) {
            const model::PropertyRef ref = m_controller->rowRef(row);
            for (const model::Keyframe& k : row.property->keyframes)
                if (!isKeyTimeSelected(ref, k.t))
                    targets.append(k.t);
        }
    }
    return targets;
}

void TimeGraph::updateRubberBand()
{
    model::Selection* selection = m_controller->selection();
    if (!selection)
        return;
    const QRect b = m_band.normalized();
    const double t0 = m_controller->xToTime(b.left());
    const double t1 = m_controller->xToTime(b.right());
    // The band starts from the keys kept at press, so with Shift held it adds to them.
    QList<model::KeyRef> keys = m_bandBase;
    const QList<TlRow>& rows = m_controller->rows();
    const int first = std::max(m_controller->rowAtY(m_controller->scrollY() - headerHeight + std::max(b.top(), 52)), 0);
    for (int i = first; i < rows.size(); ++i) {
        const QRect rect = rowRect(i);
        // Rows are scanned from the first under the band's top until one starts below its bottom.
        if (rect.top() > b.bottom())
            break;
        const TlRow& row = rows.at(i);
        const int centre = rect.top() + rect.height() / 2;
        // A property row counts only if its vertical centre lies inside the band.
        if (row.kind != TlRow::PropertyRow || !row.property || centre < b.top() || centre > b.bottom())
            continue;
        const model::PropertyRef ref = m_controller->rowRef(row);
        for (const model::Keyframe& k : row.property->keyframes) {
            if (k.t < t0 || k.t > t1)
                continue;
            const model::KeyRef key{ref.compId, ref.layerId, ref.path, k.t};
            // Keys already in the list are matched on composition, layer, path and time, so none
            // is added twice.
            const bool known = std::any_of(keys.cbegin(), keys.cend(), [&](const model::KeyRef& o) {
                return o.compId == key.compId && o.layerId == key.layerId && o.path == key.path && o.time == key.time;
            });
            if (!known)
                keys.append(key);
        }
    }
    // The whole selection is replaced on each move, so shrinking the band deselects keys again.
    selection->setKeyframes(keys);
}

void TimeGraph::autoScrollStep()
{
    if (m_dragMode == DragNone) {
        m_autoscrollTimer.stop();
        return;
    }
    const int x = m_pointerPos.x();
    int step = 0;
    // The step grows with how far the pointer is past a point 24 px in from the edge. At x = 5 on
    // the left it is -19 px; it is clamped to ±60 px below.
    if (x <= kAutoScrollMargin - 1)
        step = x - 24;
    else if (x > width() - kAutoScrollMargin)
        step = x - width() + 24;
    if (step == 0) {
        m_autoscrollTimer.stop();
        return;
    }
    step = std::clamp(step, -60, 60);
    const double pps = m_controller->pixelsPerSecond();
    if (pps <= 0.0)
        return;
    const double before = m_controller->viewState().scrollTime;
    // The step is in pixels and is converted to seconds at the current zoom.
    m_controller->setScrollTime(before + step / pps);
    // At either end of the view the timer idles until the pointer comes back.
    if (m_controller->viewState().scrollTime != before)
        dragTo(m_pointerPos, m_modifiers);
}

// --- Double clicks, wheel, keys, cursor

void TimeGraph::mouseDoubleClickEvent(QMouseEvent* event)
{
    const model::Composition* comp = m_controller->comp();
    if (event->button() != Qt::LeftButton || !comp) {
        // Non-left buttons and a missing composition are handled as an ordinary press.
        mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    double time = 0.0;
    if (compMarkerAt(p, &time)) {
        // The first click's press may have armed a drag; it is dropped before a dialog or editor
        // opens.
        cancelDrag();
        m_controller->editCompMarkerAt(time);
        return;
    }
    if (p.y() >= headerHeight) {
        if (m_controller->viewState().graphEditorVisible)
            return;
        model::KeyRef key;
        model::Id layerId = 0;
        if (keyAt(p, &key)) {
            cancelDrag();
            m_controller->editValueDialog(key.propertyRef(), key.time);
            return;
        }
        if (layerMarkerAt(p, &layerId, &time)) {
            cancelDrag();
            m_controller->editLayerMarkerAt(layerId, time);
            return;
        }
        const int row = rowIndexAt(p.y());
        if (row >= 0) {
            const TlRow& r = m_controller->rows().at(row);
            if (r.kind == TlRow::Expression) {
                m_controller->beginExpressionEdit(m_controller->rowRef(r));
                return;
            }
            const model::Layer* layer = m_controller->layerById(r.layerId);
            // Only a double click on the body of a precomp layer's bar opens the source
            // composition.
            if (layer && barZoneAt(row, p) == ZoneBody && m_controller->snapshot().isPrecompLayer(*layer)) {
                cancelDrag();
                m_controller->openComp(layer->source);
                return;
            }
        }
    } else if (workAreaRect().contains(p)) {
        cancelDrag();
        // A double click on the work area resets it to the whole composition.
        if (model::Project* project = m_controller->project())
            project->setWorkArea(comp->id, 0.0, comp->duration);
        return;
    }
    // Anything else acts as a fresh press, so a double click on empty space scrubs or bands as
    // usual.
    mousePressEvent(event);
}

void TimeGraph::wheelEvent(QWheelEvent* event)
{
    if (!m_controller->comp()) {
        event->ignore();
        return;
    }
    // The vertical delta is used, or the horizontal one for sideways-only wheels. One notch is
    // 120.
    const int a = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (a == 0) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        // Ctrl or Alt zooms by 1.25 per notch, anchored at the pointer's x.
        m_controller->zoomBy(std::pow(1.25, a / 120.0), event->position().x());
    } else if (modifiers & Qt::ShiftModifier) {
        const double pps = m_controller->pixelsPerSecond();
        if (pps > 0.0)
            m_controller->setScrollTime(m_controller->viewState().scrollTime - (a / 120.0) * 80.0 / pps);
    } else {
        // Otherwise rows scroll 66 px per notch. The integer division rounds small trackpad deltas
        // toward zero, so a delta of 10 scrolls 5 px.
        m_controller->setScrollY(m_controller->scrollY() - a * 66 / 120);
    }
    event->accept();
}

void TimeGraph::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only while a press or drag is active.
    if (event->key() == Qt::Key_Escape && m_dragMode != DragNone) {
        cancelDrag();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TimeGraph::updateHoverCursor(const QPoint& p)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (m_controller->comp()) {
        if (inWorkAreaBand(p.y())) {
            const QRect w = workAreaRect();
            if (onStartHandle(w, p.x()) || onEndHandle(w, p.x()))
                shape = Qt::SizeHorCursor;
        } else if (p.y() >= headerHeight && !m_controller->viewState().graphEditorVisible) {
            const int row = rowIndexAt(p.y());
            model::KeyRef key;
            // A keyframe under the pointer keeps the arrow, since a press there grabs the key
            // rather than the bar.
            if (row >= 0 && !keyAt(p, &key)) {
                const model::Layer* layer = m_controller->layerById(m_controller->rows().at(row).layerId);
                if (layer && !layer->switches.locked) {
                    const int zone = barZoneAt(row, p);
                    if (zone == ZoneInEdge || zone == ZoneOutEdge)
                        shape = Qt::SizeHorCursor;
                    else if (zone == ZoneSourceExtent)
                        shape = Qt::OpenHandCursor;
                }
            }
        }
    }
    // The cursor is set only when the shape changes.
    if (cursor().shape() != shape)
        setCursor(shape);
}

// Opens the undo interaction on the first move past the threshold. Once started, it returns true
// regardless of movement.
bool TimeGraph::startOnceMoved(bool moved, const QString& label)
{
    if (m_started)
        return true;
    if (!moved)
        return false;
    m_started = true;
    m_controller->beginInteraction(label);
    return true;
}

} // namespace qv::ui
