/*
 * Edits of layer attributes, plus the transform remapping that lets a layer keep its place on
 * screen. The setters hand d->withLayer a label and a lambda that changes the target layer. They
 * refuse ids that are missing and links that would make a parent or track-matte cycle.
 * applyTransform rewrites position, rotation and scale, both values and keyframes, so that the
 * layer under a matrix looks as it did; setLayerParent calls it when keepPlace is set. The helpers
 * split a two-dimensional position into separate x and y properties and join them back, and which
 * set is live follows the layer's separated flag.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/transform_math.h"

#include <QTransform>

#include <cmath>

namespace qv::model {

namespace {

// Bounds the ancestor walk, so a damaged parent loop elsewhere in the stack cannot hang an edit.
constexpr int kMaxAncestorSteps = 100000;

// Position speeds are measured in spatial units per time, so a spatial scale of k changes them by
// the same factor k.
void scaleEaseSpeeds(QList<Ease>& eases, double factor)
{
    for (Ease& ease : eases)
        ease.speed *= factor;
}

// Only the first two ease entries carry an axis: x, then y.
void scaleAxisEase(QList<Ease>& eases, int axis, double factor)
{
    // An axis beyond the list's length is left alone.
    if (axis < eases.size())
        eases[axis].speed *= factor;
}

// Tangents ti and to are offsets from the key's value, so each is mapped as an end point and the
// mapped value is subtracted. Example: a shift of (10,0) with v=(0,0) and to=(5,0) gives
// mapped=(10,0) and v+to→(15,0), so to stays (5,0): a pure shift never changes tangents.
void mapPosition(Property& position, const QTransform& m, double k)
{
    if (position.keyframes.isEmpty()) {
        position.setValue(m.map(position.value.toPointF()));
        return;
    }
    QList<Keyframe> keys = position.keyframes;
    for (Keyframe& key : keys) {
        const QPointF v = key.v.toPointF();
        const QPointF mapped = m.map(v);
        key.ti = m.map(v + key.ti) - mapped;
        key.to = m.map(v + key.to) - mapped;
        key.v = mapped;
        scaleEaseSpeeds(key.easeIn, k);
        scaleEaseSpeeds(key.easeOut, k);
    }
    position.setKeyframes(keys);
}

// One dimension of a separated position: coordinate 0 for x, 1 for y, computed from copies taken before either
// dimension changed.
void mapSeparatedDimension(Property& target, int coordinate, const Property& xBefore, const Property& yBefore,
                           const QTransform& m)
{
    // Both coordinates are needed at the same instant to map a point. Reading the copies keeps x's
    // new values from feeding into y's mapping.
    const auto mappedAt = [&](double t) {
        const QPointF p = m.map(QPointF(xBefore.valueAtTime(t).toDouble(), yBefore.valueAtTime(t).toDouble()));
        return coordinate == 0 ? p.x() : p.y();
    };
    if (target.keyframes.isEmpty()) {
        // A dimension without keys takes the mapped point at time 0.
        target.setValue(mappedAt(0.0));
        return;
    }
    QList<Keyframe> keys = target.keyframes;
    // Only this dimension's own key times are resampled; the other dimension contributes its value
    // at those times.
    for (Keyframe& key : keys)
        key.v = mappedAt(key.t);
    target.setKeyframes(keys);
}

// The interpolation a separated key takes from a position key's side: bezier survives only as a pair.
Interpolation separatedSide(Interpolation side)
{
    // A single bezier side falls back to linear.
    return side == InterpolationBezier ? InterpolationLinear : side;
}

void separatePosition(const Property& position, Property& dimension, int coordinate)
{
    // The dimension is rebuilt entirely from the position, so its old keys and expression are
    // dropped.
    dimension.setKeyframes({});
    dimension.expression.clear();
    const auto coordinateOf = [coordinate](const QVariant& value) {
        const QPointF p = value.toPointF();
        return coordinate == 0 ? p.x() : p.y();
    };
    if (position.keyframes.isEmpty()) {
        dimension.setValue(coordinateOf(position.value));
        return;
    }
    QList<Keyframe> keys;
    keys.reserve(position.keyframes.size());
    for (const Keyframe& source : position.keyframes) {
        Keyframe key;
        key.t = source.t;
        key.v = coordinateOf(source.v);
        // Only a key with bezier on both sides stays bezier, marked autoBezier. No ease lists or
        // tangents are copied into any separated key.
        if (source.inInterpolation == InterpolationBezier && source.outInterpolation == InterpolationBezier) {
            key.inInterpolation = InterpolationBezier;
            key.outInterpolation = InterpolationBezier;
            key.autoBezier = true;
        } else {
            key.inInterpolation = separatedSide(source.inInterpolation);
            key.outInterpolation = separatedSide(source.outInterpolation);
        }
        keys.append(key);
    }
    dimension.setKeyframes(keys);
}

void joinPosition(Property& position, const Property& x, const Property& y)
{
    // Collects the union of key times. A y time within kKeyTimeTolerance of any collected time
    // adds nothing. Example: x keys at 0 and 2, y keys at 2 and 3 give times 0, 2 and 3.
    QList<double> times;
    for (const Keyframe& key : x.keyframes)
        times.append(key.t);
    for (const Keyframe& key : y.keyframes) {
        bool known = false;
        for (double t : times)
            known = known || std::abs(t - key.t) <= kKeyTimeTolerance;
        if (!known)
            times.append(key.t);
    }

    position.setKeyframes({});
    position.expression.clear();
    if (times.isEmpty()) {
        // With no keys on either dimension, the position becomes a static point built from the two
        // values.
        position.setValue(QPointF(x.value.toDouble(), y.value.toDouble()));
        return;
    }
    QList<Keyframe> keys;
    keys.reserve(times.size());
    for (double t : times) {
        Keyframe key;
        key.t = t;
        // Each joined key samples both dimensions at t and uses automatic spatial tangents.
        key.v = QPointF(x.valueAtTime(t).toDouble(), y.valueAtTime(t).toDouble());
        key.spatialAuto = true;
        // Hold sides are copied from x's key at this time if it has one, otherwise from y's; a
        // negative keyIndexAt means no key there.
        int index = x.keyIndexAt(t);
        const Keyframe* source = index >= 0 ? &x.keyframes.at(index) : nullptr;
        if (!source) {
            index = y.keyIndexAt(t);
            source = index >= 0 ? &y.keyframes.at(index) : nullptr;
        }
        if (source && source->inInterpolation == InterpolationHold)
            key.inInterpolation = InterpolationHold;
        if (source && source->outInterpolation == InterpolationHold)
            key.outInterpolation = InterpolationHold;
        keys.append(key);
    }
    position.setKeyframes(keys);
}

} // namespace

void Layer::applyTransform(const QTransform& m)
{
    // The decomposed scale is in percent, hence the division by 100. k is the geometric mean of
    // the two factors: 200% by 50% gives kx=2, ky=0.5 and k=1.
    const DecomposedTransform parts = decomposeTransform(m);
    const double kx = parts.scale.x() / 100.0;
    const double ky = parts.scale.y() / 100.0;
    const double k = std::sqrt(std::abs(kx * ky));

    // The separated flag decides whether the joined position or the x and y pair is the live
    // property to remap.
    if (!separated) {
        if (Property* position = findMutableProperty(transform, u"position"))
            mapPosition(*position, m, k);
    } else {
        Property* x = findMutableProperty(transform, u"xPosition");
        Property* y = findMutableProperty(transform, u"yPosition");
        if (x && y) {
            // Copies taken before either dimension is rewritten; mapSeparatedDimension reads only
            // these.
            const Property xBefore = *x;
            const Property yBefore = *y;
            mapSeparatedDimension(*x, 0, xBefore, yBefore, m);
            mapSeparatedDimension(*y, 1, xBefore, yBefore, m);
        }
    }

    // Rotation takes the matrix's rotation as an added offset, applied to the static value or to
    // every key.
    if (Property* rotation = findMutableProperty(transform, u"rotation")) {
        if (rotation->keyframes.isEmpty()) {
            rotation->setValue(rotation->value.toDouble() + parts.rotation);
        } else {
            QList<Keyframe> keys = rotation->keyframes;
            for (Keyframe& key : keys)
                key.v = key.v.toDouble() + parts.rotation;
            rotation->setKeyframes(keys);
        }
    }

    // Scale is multiplied per axis. Each key's ease speeds for axis 0 scale by kx and those for
    // axis 1 by ky.
    if (Property* scale = findMutableProperty(transform, u"scale")) {
        const auto scaled = [kx, ky](const QVariant& value) {
            const QPointF s = value.toPointF();
            return QPointF(kx * s.x(), ky * s.y());
        };
        if (scale->keyframes.isEmpty()) {
            scale->setValue(scaled(scale->value));
        } else {
            QList<Keyframe> keys = scale->keyframes;
            for (Keyframe& key : keys) {
                key.v = scaled(key.v);
                scaleAxisEase(key.easeIn, 0, kx);
                scaleAxisEase(key.easeOut, 0, kx);
                scaleAxisEase(key.easeIn, 1, ky);
                scaleAxisEase(key.easeOut, 1, ky);
            }
            scale->setKeyframes(keys);
        }
    }
}

bool Project::setLayerName(Id comp, Id layer, const QString& name)
{
    return d->withLayer(comp, layer, QStringLiteral("Rename Layer"), [&](Layer& target, Composition&, Draft&) {
        target.name = name;
        return true;
    });
}

bool Project::setLayerLabel(Id comp, Id layer, int label)
{
    // The label check runs before withLayer, so the error is cleared here first. Valid labels are
    // 0 up to one less than the number of label names in the current settings.
    d->lastError.clear();
    if (label < 0 || label >= d->current->settings.labelNames.size()) {
        d->lastError = QStringLiteral("Label %1 does not exist.").arg(label);
        return false;
    }
    return d->withLayer(comp, layer, QStringLiteral("Change Label"), [&](Layer& target, Composition&, Draft&) {
        target.label = label;
        return true;
    });
}

bool Project::setLayerBlendMode(Id comp, Id layer, BlendMode mode)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Blending Mode"), [&](Layer& target, Composition&, Draft&) {
        target.blendMode = mode;
        return true;
    });
}

bool Project::setLayerQuality(Id comp, Id layer, Quality quality)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Layer Quality"), [&](Layer& target, Composition&, Draft&) {
        target.switches.quality = quality;
        return true;
    });
}

bool Project::setLayerSwitch(Id comp, Id layer, LayerSwitch which, bool on)
{
    return d->withLayer(comp, layer, QStringLiteral("Change Layer Switch"), [&](Layer& target, Composition&, Draft&) {
        // When switchFlag gives no flag for this switch, nothing changes but the edit still
        // reports success.
        if (bool* flag = switchFlag(target.switches, which))
            *flag = on;
        return true;
    });
}

bool Project::setLayerAutoOrient(Id comp, Id layer, AutoOrient mode)
{
    return d->withLayer(comp, layer, QStringLiteral("Auto-Orient"), [&](Layer& target, Composition&, Draft&) {
        target.autoOrient = mode;
        return true;
    });
}

bool Project::setLayerParent(Id comp, Id layer, Id parent, bool keepPlace, double time)
{
    const QString label = parent != 0 ? QStringLiteral("Set Parent") : QStringLiteral("Remove Parent");
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition& composition, Draft&) {
        // Setting the parent the layer already has succeeds without any checks or transform
        // changes.
        if (parent == target.parent)
            return true;
        if (parent != 0) {
            if (parent == target.id || !composition.layerById(parent)) {
                d->lastError = QStringLiteral("The parent must be another layer of the same composition.");
                return false;
            }
            // Walks up from the new parent; meeting the target on the way means a loop. The walk
            // ends at a layer without a parent or with an unknown id, and after kMaxAncestorSteps.
            Id current = parent;
            for (int step = 0; step < kMaxAncestorSteps; ++step) {
                const Layer* ancestor = composition.layerById(current);
                if (!ancestor)
                    break;
                if (ancestor->parent == target.id) {
                    d->lastError = QStringLiteral("That would make the layer its own ancestor.");
                    return false;
                }
                current = ancestor->parent;
            }
        }

        if (keepPlace) {
            // The state before this edit, keyframed values only: expressions may read what is being changed.
            const EvalContext context(ProjectSnapshot(d->current), comp, time, nullptr);
            // A layer absent from that state gets no remapping; only the parent link changes.
            const Layer* before = context.composition ? context.composition->layerById(layer) : nullptr;
            const Layer* newParent =
                context.composition && parent != 0 ? context.composition->layerById(parent) : nullptr;
            if (before) {
                // Multiplying the old parent space by the inverse of the new one carries the layer
                // from its old space into the new parent's. Example: if the old space is the
                // identity and the new parent sits at a (100,0) offset, a position of (300,200)
                // becomes (200,200).
                const QTransform oldParentSpace = context.parentTransform(*before);
                const QTransform newParentSpace = newParent ? context.layerToCompTransform(*newParent) : QTransform();
                // A collapsed parent has no inverse: the layer then keeps its values.
                if (newParentSpace.isInvertible())
                    target.applyTransform(oldParentSpace * newParentSpace.inverted());
            }
        }

        // The link changes after the remapping, which needs the old parent's transform.
        target.parent = parent;
        return true;
    });
}

// Follows matte links from a layer and reports whether any of them points at target. A layer with
// no matte type or no matte ends the walk, which is bounded by one step more than the layer count.
// Example: A matted by B and B by C; giving C the matte A is checked as matteChainReaches(A, C):
// A→B, then B→C, so it is refused.
bool matteChainReaches(const Composition& comp, Id from, Id target)
{
    Id current = from;
    for (qsizetype steps = 0; steps <= comp.layers.size(); ++steps) {
        const Layer* at = comp.layerById(current);
        if (!at || at->matteType == TrackMatteTypeNone || at->matte == 0)
            return false;
        if (at->matte == target)
            return true;
        current = at->matte;
    }
    return false;
}

bool Project::setLayerTrackMatte(Id comp, Id layer, TrackMatteType type, Id matte)
{
    return d->withLayer(
        comp, layer, QStringLiteral("Change Track Matte"), [&](Layer& target, Composition& composition, Draft&) {
            // A type of none or a matte id of 0 clears both fields together.
            if (type == TrackMatteTypeNone || matte == 0) {
                target.matteType = TrackMatteTypeNone;
                target.matte = 0;
                return true;
            }
            if (matte == target.id || !composition.layerById(matte)) {
                d->lastError = QStringLiteral("The track matte must be another layer of the same composition.");
                return false;
            }
            // The renderer takes a matte's own pixels without its matte, so a loop would silently drop one link.
            if (matteChainReaches(composition, matte, target.id)) {
                d->lastError = QStringLiteral("That would make a cycle of track mattes.");
                return false;
            }
            target.matteType = type;
            target.matte = matte;
            return true;
        });
}

bool Project::setPositionSeparated(Id comp, Id layer, bool separated)
{
    const QString label = separated ? QStringLiteral("Separate Dimensions") : QStringLiteral("Join Dimensions");
    return d->withLayer(comp, layer, label, [&](Layer& target, Composition&, Draft&) {
        // Asking for the state the layer is already in does nothing.
        if (target.separated == separated)
            return true;
        Property* position = findMutableProperty(target.transform, u"position");
        Property* x = findMutableProperty(target.transform, u"xPosition");
        Property* y = findMutableProperty(target.transform, u"yPosition");
        if (!position || !x || !y) {
            d->lastError = QStringLiteral("The layer has no position.");
            return false;
        }
        // Separating leaves the joined position unchanged, and joining leaves x and y unchanged;
        // only the flag decides which set is used from then on.
        if (separated) {
            separatePosition(*position, *x, 0);
            separatePosition(*position, *y, 1);
        } else {
            joinPosition(*position, *x, *y);
        }
        target.separated = separated;
        return true;
    });
}

} // namespace qv::model
