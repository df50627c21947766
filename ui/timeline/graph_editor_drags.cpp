// The keyframe drags of the graph editor: moving and scaling keys, value-graph handles and speed-graph eases.
#include "ui/timeline/graph_editor.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/vocabulary.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace qv::ui {

namespace {

// Colour components are edited in graph units, their stored value times this, matching what the
// graph shows.
constexpr double kDragColorScale = 255.0;
// A selected key is captured only when a keyframe lies within this distance of its time.
constexpr double kDragKeyTolerance = 1e-6;
// Influence given to the ease entries speedDrag adds when a key has fewer entries than the dragged
// dimension needs.
constexpr double kDragDefaultInfluence = 16.666666666666668;

// Offset 0 gives the keys at their captured times; any other offset gives the times moveDrag sends
// them to.
QList<model::KeyRef> dragKeyRefs(const QList<GraphEditor::DragKey>& keys, double offset)
{
    QList<model::KeyRef> refs;
    refs.reserve(keys.size());
    for (const GraphEditor::DragKey& key : keys) {
        model::KeyRef ref = key.key;
        ref.time += offset;
        refs.append(ref);
    }
    return refs;
}

model::KeyRef dragKeyRefAt(const model::PropertyRef& ref, double time)
{
    return {ref.compId, ref.layerId, ref.path, time};
}

// The property of a key as the project holds it now, when its value has numeric components.
const model::Property* numericDragProperty(const model::ProjectSnapshot& snapshot, const model::KeyRef& key)
{
    // Numeric types, colours included, return the property; types with no components give null.
    const model::Property* property = snapshot.property(key.propertyRef());
    if (!property || model::valueTypeDimensions(property->meta().valueType) == 0)
        return nullptr;
    return property;
}

double dragGraphScale(const model::Property& property)
{
    return property.meta().valueType == model::ValueTypeColor ? kDragColorScale : 1.0;
}

// Writes each dragged key's value at its new time: edit gets the captured components in graph units (colours times
// 255) and the component count; keys whose property is gone or not numeric are skipped.
void writeDragValues(model::Project& project, const QList<GraphEditor::DragKey>& keys, const QList<model::KeyRef>& to,
                     const std::function<void(QList<double>&)>& edit)
{
    // keys and to are index-aligned: value i is written at to[i].time, the key's time after the
    // move or scale. Each value starts from the one captured at the drag's start, so repeated
    // calls do not compound. Example: a colour channel of 0.5 becomes 127.5, an edit adding 10
    // gives 137.5, and that is written back as about 0.539.
    const model::ProjectSnapshot snapshot = project.snapshot();
    for (int i = 0; i < keys.size(); ++i) {
        const model::Property* property = numericDragProperty(snapshot, keys.at(i).key);
        if (!property)
            continue;
        const model::ValueType type = property->meta().valueType;
        const double scale = dragGraphScale(*property);
        QList<double> components = model::valueComponents(keys.at(i).value, type);
        // Values with no components are skipped rather than written.
        if (components.isEmpty())
            continue;
        for (double& x : components)
            x *= scale;
        edit(components);
        for (double& x : components)
            x /= scale;
        project.setValueAtTime(keys.at(i).key.propertyRef(), to.at(i).time,
                               model::valueFromComponents(components, type));
    }
}

} // namespace

void GraphEditor::captureDragKeys()
{
    m_dragKeys.clear();
    const model::ProjectSnapshot& snapshot = m_controller->snapshot();
    for (const model::KeyRef& key : m_controller->selectedKeys()) {
        const model::Property* property = snapshot.property(key.propertyRef());
        if (!property)
            continue;
        // Selected keys with no keyframe within the tolerance of their time are left out, so a
        // drag carries only keys that exist, each with its value at the press.
        const int index = property->keyIndexAt(key.time);
        if (index < 0 || std::abs(property->keyframes.at(index).t - key.time) > kDragKeyTolerance)
            continue;
        m_dragKeys.append({key, property->keyframes.at(index).v});
    }
}

void GraphEditor::beginDragForTest(DragMode mode, const Hit& hit, const QPointF& pressPos)
{
    m_mode = mode;
    m_hit = hit;
    m_pressPos = pressPos;
    m_lastPos = pressPos;
    m_pressGraph = screenToGraph(pressPos);
    m_started = true;
    m_readout.clear();
    captureDragKeys();

    // The box rect is in graph coordinates: its top is the smallest value and its bottom the
    // largest, the reverse of the screen.
    const QList<QPointF> points = selectedKeyPoints();
    if (!points.isEmpty()) {
        double left = std::numeric_limits<double>::infinity(), right = -left, top = left, bottom = -left;
        for (const QPointF& p : points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        m_boxGraphRect = QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    m_grabbedSegment = {};
    m_grabbedEaseIn.clear();
    m_grabbedEaseOut.clear();
    if (hit.curve < 0 || hit.curve >= m_curves.size() || hit.key < 0)
        return;
    const Curve& curve = m_curves.at(hit.curve);
    // An in handle belongs to the segment ending at the key, which starts at the previous key. If
    // several segments share that index, the last one is kept.
    const int segment = hit.kind == HitKind::inHandle ? hit.key - 1 : hit.key;
    for (const GraphSegment& s : curve.segments) {
        if (s.keyIndex == segment)
            m_grabbedSegment = s;
    }
    // The key's eases at the press are kept so speedDrag can change one dimension and write the
    // rest back unchanged.
    if (const model::Property* property = m_controller->snapshot().property(curve.ref);
        property && hit.key < property->keyframes.size()) {
        m_grabbedEaseIn = property->keyframes.at(hit.key).easeIn;
        m_grabbedEaseOut = property->keyframes.at(hit.key).easeOut;
    }
}

void GraphEditor::cancelDrag()
{
    if (m_mode == DragMode::none)
        return;
    // The selection is restored to the keys' start times and the interaction cancelled only when
    // one is open. The mode is cleared before rebuild so auto zoom may refit again.
    const bool open = m_controller->interactionDepth() > 0;
    m_mode = DragMode::none;
    m_readout.clear();
    if (open) {
        if (!m_dragKeys.isEmpty()) {
            if (model::Selection* selection = m_controller->selection())
                selection->setKeyframes(dragKeyRefs(m_dragKeys, 0.0));
        }
        m_controller->cancelInteraction();
    }
    rebuild();
}

void GraphEditor::moveDrag(const QPointF& mouse, Qt::KeyboardModifiers modifiers)
{
    model::Project* project = m_controller->project();
    model::Selection* selection = m_controller->selection();
    if (!project || !selection || m_dragKeys.isEmpty())
        return;

    // Offsets are measured from the press, not from the last event, so each call redoes the whole
    // drag from the captured keys.
    double dx = mouse.x() - m_pressPos.x();
    double dy = mouse.y() - m_pressPos.y();
    // Shift keeps only the larger axis: dx 30 with dy 5 moves in time only.
    if (modifiers & Qt::ShiftModifier) {
        if (std::abs(dx) < std::abs(dy))
            dx = 0.0;
        else
            dy = 0.0;
    }

    // Curves are rebuilt by every edit below, so what the drag needs of the grabbed curve is read first.
    const bool keyDrag = m_hit.curve >= 0 && m_hit.curve < m_curves.size();
    bool valuesChange = false;
    model::PropertyRef grabbedRef;
    int grabbedDimension = 0;
    if (keyDrag) {
        const Curve& curve = m_curves.at(m_hit.curve);
        valuesChange = !curve.speed;
        grabbedRef = curve.ref;
        grabbedDimension = curve.dimension;
    } else {
        // A drag not started on a curve, such as a box move, changes values only on a value graph.
        // Graph type 0 takes its kind from the first non-reference curve, and is a value graph
        // when there is none.
        int type = m_controller->viewState().graphType;
        if (type == 0) {
            type = 1;
            for (const Curve& curve : std::as_const(m_curves)) {
                if (!curve.reference) {
                    type = curve.speed ? 2 : 1;
                    break;
                }
            }
        }
        valuesChange = type == 1;
    }

    const double pps = m_controller->pixelsPerSecond();
    // The anchor is the time that gets snapped and reported. By default it is the first dragged
    // key; otherwise it is the last dragged key of the grabbed property lying within 8.5 pixels of
    // the press. The grabbed key therefore lands on frames while the others keep their spacing.
    double anchor = m_dragKeys.constFirst().key.time;
    if (keyDrag) {
        for (const DragKey& key : std::as_const(m_dragKeys)) {
            if (key.key.compId == grabbedRef.compId && key.key.layerId == grabbedRef.layerId &&
                key.key.path == grabbedRef.path &&
                std::abs(m_controller->timeToX(key.key.time) - m_pressPos.x()) <= 8.5)
                anchor = key.key.time;
        }
    }

    // Example: at 100 pixels per second, dx 50 and anchor 2.0 give 2.5 before frame snapping. With
    // snap on, a result within 6 pixels of the current time lands exactly on it. Zero pixels per
    // second leaves the time unchanged.
    const double unsnapped = pps > 0.0 ? anchor + dx / pps : anchor;
    double offset = m_controller->snapToFrame(unsnapped) - anchor;
    const double now = m_controller->currentTime();
    if (m_controller->viewState().snap &&
        std::abs(m_controller->timeToX(unsnapped) - m_controller->timeToX(now)) <= 6.0)
        offset = now - anchor;

    // Screen y grows downward, so dragging up adds value. Example: range 0..100 on a 228-pixel
    // plot (200 usable) with dy -20 adds 10.
    const double valueOffset = valuesChange ? (m_vMax - m_vMin) * (-dy / std::max(plotRect().height() - 28, 1)) : 0.0;
    const int component = std::max(grabbedDimension, 0);

    // The selection is put on the captured times before restartInteraction, so the move and the
    // value writes start from there. If the project refuses the move, values are written at the
    // old times.
    const QList<model::KeyRef> from = dragKeyRefs(m_dragKeys, 0.0);
    QList<model::KeyRef> to = dragKeyRefs(m_dragKeys, offset);
    selection->setKeyframes(from);
    m_controller->restartInteraction();
    if (std::abs(offset) > 1e-9 && !project->moveKeyframes(from, offset))
        to = from;

    if (std::abs(valueOffset) > 1e-12) {
        writeDragValues(*project, m_dragKeys, to, [&](QList<double>& components) {
            if (keyDrag) {
                // A key drag changes only the grabbed component, clamped to the last one; a box
                // drag shifts every component.
                components[std::min(component, int(components.size()) - 1)] += valueOffset;
            } else {
                for (double& x : components)
                    x += valueOffset;
            }
        });
    }
    selection->setKeyframes(to);

    const QString time = m_controller->formatTime(anchor + offset);
    m_readout = valuesChange ? tr("%1   \u0394 %2").arg(time, Timeline::formatNumber(valueOffset, 2)) : time;
}

void GraphEditor::scaleDrag(const QPointF& mouse)
{
    model::Project* project = m_controller->project();
    model::Selection* selection = m_controller->selection();
    if (!project || !selection || m_dragKeys.isEmpty())
        return;

    const QPointF delta = screenToGraph(mouse) - m_pressGraph;
    const QRectF& r = m_boxGraphRect;

    // f scales time about the opposite vertical edge, which the drag moves by delta.x. Example:
    // for a box over 1..3 s, dragging the left edge by -1 s gives f = (0 - 3) / (1 - 3) = 1.5
    // about pivot 3, so a key at 1 goes to 0. With no left or right edge, or a box of no width, f
    // stays 1.
    double f = 1.0;
    double pivot = r.left();
    if ((m_hit.edges & edgeLeft) && r.width() > 1e-9) {
        pivot = r.right();
        f = (r.left() + delta.x() - r.right()) / (r.left() - r.right());
    } else if ((m_hit.edges & edgeRight) && r.width() > 1e-9) {
        pivot = r.left();
        f = (r.right() + delta.x() - r.left()) / (r.right() - r.left());
    }
    // Keys never collapse onto the pivot nor pass each other in time.
    f = std::max(f, 0.02);

    // The box's top edge on screen holds the largest values; values may flip past the other edge.
    double k = 1.0;
    // k scales values about the opposite horizontal edge in the same way; a box of no height
    // leaves k at 1.
    double g = r.top();
    if ((m_hit.edges & edgeTop) && r.height() > 1e-9) {
        g = r.top();
        k = (r.bottom() + delta.y() - r.top()) / (r.bottom() - r.top());
    } else if ((m_hit.edges & edgeBottom) && r.height() > 1e-9) {
        g = r.bottom();
        k = (r.top() + delta.y() - r.bottom()) / (r.top() - r.bottom());
    }

    const QList<model::KeyRef> from = dragKeyRefs(m_dragKeys, 0.0);
    QList<model::KeyRef> to = from;
    // Target times are computed here too, so values are written at the scaled times. They fall
    // back to the start times if the project refuses the scale.
    for (model::KeyRef& key : to)
        key.time = (key.time - pivot) * f + pivot;
    selection->setKeyframes(from);
    m_controller->restartInteraction();
    if (std::abs(f - 1.0) > 1e-9 && !project->scaleKeyframes(from, pivot, f))
        to = from;

    if (std::abs(k - 1.0) > 1e-9) {
        writeDragValues(*project, m_dragKeys, to, [&](QList<double>& components) {
            for (double& x : components)
                x = (x - g) * k + g;
        });
    }
    selection->setKeyframes(to);

    // Factors are shown in percent, so f = 1.5 reads Time 150%.
    m_readout =
        tr("Time %1%   Value %2%").arg(Timeline::formatNumber(f * 100.0, 0), Timeline::formatNumber(k * 100.0, 0));
}

void GraphEditor::valueHandleDrag(const QPointF& mouse)
{
    model::Project* project = m_controller->project();
    if (!project || m_hit.curve < 0 || m_hit.curve >= m_curves.size())
        return;
    const Curve& curve = m_curves.at(m_hit.curve);
    const bool out = m_hit.kind == HitKind::outHandle;
    // s is the key that starts the grabbed segment: the hit key for an out handle, the key before
    // it for an in handle.
    const int s = out ? m_hit.key : m_hit.key - 1;
    if (s < 0 || s >= curve.keyTimes.size())
        return;
    const model::PropertyRef ref = curve.ref;
    const int dimension = std::max(curve.dimension, 0);
    const model::KeyRef key = dragKeyRefAt(ref, curve.keyTimes.at(s));
    const double hitTime = m_hit.key >= 0 && m_hit.key < curve.keyTimes.size() ? curve.keyTimes.at(m_hit.key) : 0.0;

    // Both handles start from the segment captured at the press and only the dragged one follows
    // the mouse, so the other keeps its press position.
    QPointF p1 = m_grabbedSegment.p1;
    QPointF p2 = m_grabbedSegment.p2;
    (out ? p1 : p2) = screenToGraph(mouse);
    // A refused segment leaves the key as it was; the drag goes on silently.
    project->setGraphHandles(key, dimension, p1, p2);

    const model::ProjectSnapshot snapshot = project->snapshot();
    const model::Property* property = snapshot.property(ref);
    if (!property)
        return;
    // The readout reads back from the project, at the hit key's time, the speed and influence the
    // new handles produced. The dimension is clamped to the key's last ease entry, and a default
    // ease is shown when there is none.
    const int index = property->keyIndexAt(hitTime);
    if (index < 0)
        return;
    const QList<model::Ease>& eases =
        out ? property->keyframes.at(index).easeOut : property->keyframes.at(index).easeIn;
    model::Ease ease;
    if (!eases.isEmpty())
        ease = eases.at(std::min(dimension, int(eases.size()) - 1));
    m_readout = tr("Speed %1/sec   Influence %2%")
                    .arg(Timeline::formatNumber(ease.speed, 2), Timeline::formatNumber(ease.influence, 1));
}

void GraphEditor::speedDrag(const QPointF& mouse)
{
    model::Project* project = m_controller->project();
    if (!project || m_hit.curve < 0 || m_hit.curve >= m_curves.size())
        return;
    const Curve& curve = m_curves.at(m_hit.curve);
    const int k = m_hit.key;
    if (k < 0 || k >= curve.keyTimes.size())
        return;
    const QPointF graph = screenToGraph(mouse);
    const int j = std::max(curve.dimension, 0);
    const double keyTime = curve.keyTimes.at(k);
    const model::KeyRef key = dragKeyRefAt(curve.ref, keyTime);

    // Eases start from those captured at the press and are padded up to dimension j with speed 0,
    // so only entry j changes.
    QList<model::Ease> in = m_grabbedEaseIn;
    QList<model::Ease> out = m_grabbedEaseOut;
    while (in.size() < j + 1)
        in.append({0.0, kDragDefaultInfluence});
    while (out.size() < j + 1)
        out.append({0.0, kDragDefaultInfluence});

    if (m_mode == DragMode::speedHandle) {
        const bool outSide = m_hit.kind == HitKind::outHandle;
        // Influence is the mouse's horizontal reach toward the neighbour as a percentage of the
        // span, kept within 0.1..100. Example: a key at 1 s with the next at 3 s and the mouse at
        // 1.5 s gives 25%. A missing neighbour or a zero span ends the step with nothing written.
        const int neighbour = outSide ? k + 1 : k - 1;
        if (neighbour < 0 || neighbour >= curve.keyTimes.size())
            return;
        const double span = std::abs(curve.keyTimes.at(neighbour) - keyTime);
        if (span < 1e-9)
            return;
        const double reach = outSide ? graph.x() - keyTime : keyTime - graph.x();
        const double influence = std::clamp(reach / span * 100.0, 0.1, 100.0);
        (outSide ? out : in)[j] = {graph.y(), influence};
        m_readout = tr("Speed %1/sec   Influence %2%")
                        .arg(Timeline::formatNumber(graph.y(), 2), Timeline::formatNumber(influence, 1));
    } else {
        // Any other mode, such as keyVelocity, sets the same speed on both sides and keeps the
        // influences.
        in[j].speed = graph.y();
        out[j].speed = graph.y();
        m_readout = tr("Speed %1/sec").arg(Timeline::formatNumber(graph.y(), 2));
    }
    project->setKeyEase(key, in, out);
}

} // namespace qv::ui
