/*
 * Time edits on one layer: trimming the in and out points, setting the start time, stretching,
 * sliding, slipping, splitting, reversing, time remapping and freezing a frame. Most edits run as
 * a lambda passed to d->withLayer together with a label. The lambda checks its input and either
 * sets lastError and returns false, or changes the draft's layer and returns true. scaleLayerKeys
 * and shiftLayerKeys move keyframes and layer markers along with the layer's times, using
 * forEachKeyedProperty to reach only keyed properties. splitLayer builds and commits its own Draft
 * because it has to return the new layer's id.
 */
#include "model/document/project_layer_timing.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/property.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// A time that is not finite would leave the layer with times no conversion survives.
bool acceptTime(Project::Private& project, double value)
{
    // Rejects NaN and both infinities. Every finite value passes, including negative ones, so
    // callers check any range themselves.
    if (std::isfinite(value))
        return true;
    project.lastError = QStringLiteral("The time must be a finite number of seconds.");
    return false;
}

// Only layers that play a source over time have a duration; a stray source id on a text, shape or null layer
// does not give it one.
double sourceDuration(const Draft& draft, const Layer& layer)
{
    if (layer.type != LayerTypeFootage && layer.type != LayerTypeAudio)
        return 0.0;
    // The snapshot is built over the draft's data, so the duration reflects the draft rather than
    // the published state.
    return ProjectSnapshot(draft.data).layerSourceDuration(layer);
}

// Runs fn on every property of the layer that has keys. Each is reached through the writable path lookup, so only
// the lists on the way to a keyed property are detached; a path is visited once even where ids repeat.
template <typename Fn> void forEachKeyedProperty(Layer& layer, const Fn& fn)
{
    // Paths are gathered first through the const overload, so this walk detaches nothing. Writing
    // happens afterwards through the path lookup.
    QStringList paths;
    forEachProperty(std::as_const(layer), [&paths](const QString& path, const Property& property) {
        if (!property.keyframes.isEmpty())
            paths.append(path);
    });
    paths.removeDuplicates();
    for (const QString& path : std::as_const(paths)) {
        // A path that the writable lookup cannot resolve is skipped without an error.
        if (Property* property = layer.property(path))
            fn(*property);
    }
}

// A time-remap key at layer time `time` whose value is the source time. Both sides use the same
// interpolation.
Keyframe remapKey(double time, double sourceTime, Interpolation interpolation)
{
    Keyframe key;
    key.t = time;
    key.v = sourceTime;
    key.inInterpolation = interpolation;
    key.outInterpolation = interpolation;
    return key;
}

} // namespace

void scaleLayerKeys(Layer* layer, double pivot, double factor)
{
    // A factor of 1 maps every time to itself, so nothing is touched and no list is detached.
    if (!layer || factor == 1.0)
        return;
    forEachKeyedProperty(*layer, [pivot, factor](Property& property) { property.scaleKeyTimes(pivot, factor); });
    if (layer->markers.isEmpty())
        return;
    // Example: with pivot 2 and factor 2, a marker at 3 moves to 4 and its duration doubles. With
    // factor -1 it moves to 1 and keeps its duration, because the absolute factor is used.
    for (Marker& marker : layer->markers) {
        marker.time = (marker.time - pivot) * factor + pivot;
        marker.duration = std::abs(factor) * marker.duration;
    }
    // A negative factor reverses the marker order, so the markers are sorted again. stable_sort
    // keeps markers with equal times in their previous relative order.
    std::stable_sort(layer->markers.begin(), layer->markers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
}

void shiftLayerKeys(Layer* layer, double delta)
{
    // A zero delta is skipped so that the layer's lists are not detached for no change.
    if (!layer || delta == 0.0)
        return;
    forEachKeyedProperty(*layer, [delta](Property& property) { property.shiftKeyTimes(delta); });
    // A uniform shift keeps the markers in order, so unlike scaleLayerKeys no sort is needed here.
    for (Marker& marker : layer->markers)
        marker.time += delta;
}

bool Project::setLayerInPoint(Id comp, Id layer, double time)
{
    return d->withLayer(comp, layer, QStringLiteral("Trim Layer In Point"), [&](Layer& target, Composition&, Draft&) {
        if (!acceptTime(*d, time))
            return false;
        // The negated comparison rejects equal times, so in must stay strictly before out.
        if (!(time < target.out)) {
            d->lastError = QStringLiteral("The in point must be before the out point.");
            return false;
        }
        target.in = time;
        return true;
    });
}

bool Project::setLayerOutPoint(Id comp, Id layer, double time)
{
    return d->withLayer(comp, layer, QStringLiteral("Trim Layer Out Point"), [&](Layer& target, Composition&, Draft&) {
        if (!acceptTime(*d, time))
            return false;
        if (!(time > target.in)) {
            d->lastError = QStringLiteral("The out point must be after the in point.");
            return false;
        }
        target.out = time;
        return true;
    });
}

bool Project::setLayerStartTime(Id comp, Id layer, double time)
{
    return d->withLayer(comp, layer, QStringLiteral("Set Layer Start Time"), [&](Layer& target, Composition&, Draft&) {
        if (!acceptTime(*d, time))
            return false;
        // Only the start time changes. In, out, keys and markers are left as they are.
        target.startTime = time;
        return true;
    });
}

bool Project::setLayerStretch(Id comp, Id layer, double stretch, double pivot)
{
    return d->withLayer(comp, layer, QStringLiteral("Time Stretch"), [&](Layer& target, Composition&, Draft&) {
        // Written so that NaN fails too.
        if (!(std::abs(stretch) >= 0.01 && std::abs(stretch) <= 1000000.0)) {
            d->lastError =
                QStringLiteral("The stretch factor must be between 0.01 % and 1000000 % (negative plays backwards).");
            return false;
        }
        // An unchanged stretch returns success before the pivot is checked, so in that case a
        // non-finite pivot is not reported.
        if (stretch == target.stretch)
            return true;
        if (!acceptTime(*d, pivot))
            return false;

        // factor is the ratio of the new stretch to the old one, and a stored stretch of 0 is read
        // as 100. Example: going from 100 to 200 about pivot 0 gives factor 2, so in 1 and out 3
        // become 2 and 6.
        const double factor = stretch / (target.stretch == 0.0 ? 100.0 : target.stretch);
        const auto map = [pivot, factor](double t) { return (t - pivot) * factor + pivot; };
        const double a = map(target.in);
        const double b = map(target.out);
        // A very short layer squeezed hard enough can lose its length to rounding.
        if (!(std::max(a, b) > std::min(a, b))) {
            d->lastError = QStringLiteral("A layer's out point must be after its in point.");
            return false;
        }
        target.stretch = stretch;
        target.startTime = map(target.startTime);
        // A negative factor maps in past out, so min and max put them back in order. Example: in
        // 1, out 3, pivot 2, factor -1 gives a = 3 and b = 1, so in stays 1 and out stays 3.
        target.in = std::min(a, b);
        target.out = std::max(a, b);
        // Keys and markers use the same pivot and factor as the start, in and out times, so they
        // stay aligned with them.
        scaleLayerKeys(&target, pivot, factor);
        return true;
    });
}

bool Project::slideLayer(Id comp, Id layer, double delta)
{
    return d->withLayer(comp, layer, QStringLiteral("Move Layer in Time"), [&](Layer& target, Composition&, Draft&) {
        if (!acceptTime(*d, delta))
            return false;
        if (delta == 0.0)
            return true;
        // Start, in, out, keys and markers all move by delta, so the whole layer shifts together
        // in composition time.
        target.startTime += delta;
        target.in += delta;
        target.out += delta;
        shiftLayerKeys(&target, delta);
        return true;
    });
}

bool Project::slipLayer(Id comp, Id layer, double delta, bool moveKeys)
{
    return d->withLayer(comp, layer, QStringLiteral("Slip Layer"), [&](Layer& target, Composition&, Draft&) {
        if (!acceptTime(*d, delta))
            return false;
        if (delta == 0.0)
            return true;
        // Only the start time moves; in and out stay where they are. Keys follow only when
        // moveKeys is set.
        target.startTime += delta;
        if (moveKeys)
            shiftLayerKeys(&target, delta);
        return true;
    });
}

Id Project::splitLayer(Id comp, Id layer, double time)
{
    // This edit uses its own draft instead of withLayer so that it can return the new layer's id.
    d->lastError.clear();
    Draft draft(d.get());
    Composition* composition = draft.composition(comp);
    Layer* original = draft.layer(composition, layer);
    if (!original) {
        d->lastError = QStringLiteral("Layer %1 does not exist in composition %2.").arg(layer).arg(comp);
        return 0;
    }
    // The bounds are strict because splitting exactly at in or out would leave a half with no
    // length.
    if (!(original->in < time && time < original->out)) {
        d->lastError = QStringLiteral("A layer can only be split between its in and out points.");
        return 0;
    }

    // The copy keeps the original's start time, stretch and keys. The copy then spans from time to
    // out and the original from in to time.
    Layer copy = *original;
    copy.id = draft.newId();
    Private::assignOwnedIds(draft, copy, true);
    copy.in = time;
    original->out = time;
    // Inserting at the original's index puts the copy directly before the original in the layer
    // list.
    draft.insertLayer(*composition, copy, composition->layerIndex(layer));
    // A failed commit returns 0, the same value that the validation failures return.
    if (!d->commit(QStringLiteral("Split Layer"), draft))
        return 0;
    return copy.id;
}

bool Project::reverseLayer(Id comp, Id layer)
{
    return d->withLayer(comp, layer, QStringLiteral("Time-Reverse Layer"), [&](Layer& target, Composition&, Draft&) {
        // Mirroring about the middle keeps in and out where they are; only the source runs the other way.
        const double middle = (target.in + target.out) / 2.0;
        // The sign of the stretch flips. A stored 0 is first read as 100, so it becomes -100.
        target.stretch = -(target.stretch == 0.0 ? 100.0 : target.stretch);
        // The start time is mirrored about the middle like every key. Example: in 0, out 10 and
        // start 2 give a middle of 5 and a new start of 8.
        target.startTime = 2.0 * middle - target.startTime;
        scaleLayerKeys(&target, middle, -1.0);
        return true;
    });
}

bool Project::setTimeRemapEnabled(Id comp, Id layer, bool enabled)
{
    const QString label = enabled ? QStringLiteral("Enable Time Remapping") : QStringLiteral("Disable Time Remapping");
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft& draft) {
        // Asking for the state the layer already has succeeds without any change.
        if (enabled == target.timeRemapEnabled)
            return true;
        // The duration is checked only when enabling; remapping can be disabled on any layer.
        if (enabled && !(sourceDuration(draft, target) > 0.0)) {
            d->lastError = QStringLiteral(
                "Time remapping needs a layer with a duration (video, sequence, audio or a composition).");
            return false;
        }
        // Both ways start from a fresh property: earlier remap keys are never brought back.
        Property remap = schema::makeTimeRemapProperty();
        if (enabled) {
            // Enabling adds two linear keys at in and out. Their values are the source times that
            // toLayerTime gives at those points.
            remap.setKeyframes({remapKey(target.in, target.toLayerTime(target.in), InterpolationLinear),
                                remapKey(target.out, target.toLayerTime(target.out), InterpolationLinear)});
        }
        target.timeRemap = remap;
        target.timeRemapEnabled = enabled;
        return true;
    });
}

bool Project::freezeFrame(Id comp, Id layer, double time)
{
    return d->withLayer(comp, layer, QStringLiteral("Freeze Frame"), [&](Layer& target, Composition&, Draft& draft) {
        if (!acceptTime(*d, time))
            return false;
        // The draft's layer is still equal to the published one, which is what gets evaluated.
        const double sourceTime = EvalContext(ProjectSnapshot(d->current), comp, time).sourceTime(target);
        // sourceTime is computed above this check but is used only after the check has passed.
        if (!(sourceDuration(draft, target) > 0.0)) {
            d->lastError =
                QStringLiteral("Freeze frame needs a layer with a duration (video, sequence, audio or a composition).");
            return false;
        }
        Property remap = schema::makeTimeRemapProperty();
        // A single hold key pins the layer to one source time. It replaces any remap keys the
        // layer had before.
        remap.setKeyframes({remapKey(time, sourceTime, InterpolationHold)});
        target.timeRemap = remap;
        target.timeRemapEnabled = true;
        return true;
    });
}

} // namespace qv::model
