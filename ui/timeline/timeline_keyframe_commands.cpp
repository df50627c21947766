/*
 * Provides the timeline commands that act on keyframes: adding and toggling keys, switching the
 * stopwatch, converting interpolation, Easy Ease, time-reverse, selecting related keys, and the
 * interpolation and velocity dialogs. Each key is addressed by a KeyRef, which is a property
 * reference plus a time, and is resolved against a snapshot with keyIndexAt. Commands read state
 * from d->snapshot, or from a fresh project->snapshot() taken at each step inside a batch so that
 * a step sees the earlier edits. Multi-step edits sit between beginBatch and endBatch with
 * NotifyAtEnd, so they form one labelled change. editKeys is the shared helper that rewrites
 * chosen keys property by property.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "ui/timeline/keyframe_interpolation_dialog.h"
#include "ui/timeline/keyframe_velocity_dialog.h"
#include "ui/timeline/timeline_controller_p.h"

#include <algorithm>

namespace qv::ui {

namespace {

// The distinct properties of the keys, in order of first appearance.
QList<model::PropertyRef> keyProperties(const QList<model::KeyRef>& keys)
{
    // A linear contains() check keeps out duplicates. For example, keys on properties A, B, A give
    // [A, B].
    QList<model::PropertyRef> refs;
    for (const model::KeyRef& key : keys) {
        const model::PropertyRef ref = key.propertyRef();
        if (!refs.contains(ref))
            refs.append(ref);
    }
    return refs;
}

// The stored key a reference names, null when its property or the key is gone.
const model::Keyframe* findKey(const model::ProjectSnapshot& snapshot, const model::KeyRef& key,
                               const model::Property** property = nullptr)
{
    const model::Property* found = snapshot.property(key.propertyRef());
    // A missing property yields index -1, so a lost property and a lost key share the null return
    // below.
    const int index = found ? found->keyIndexAt(key.time) : -1;
    if (index < 0)
        return nullptr;
    // The out parameter is written only when the key is found; otherwise it keeps the caller's
    // value.
    if (property)
        *property = found;
    return &found->keyframes.at(index);
}

} // namespace

// Keys every selected property at the playhead as one undoable change. Properties that are not
// animatable are skipped without a message.
void TimelineController::addKeyframe()
{
    model::Project* project = this->project();
    const QList<model::PropertyRef> refs = selectedPropertyRefs();
    if (!project || refs.isEmpty())
        return;
    const double t = currentTime();
    project->beginBatch(QStringLiteral("Add Keyframe"), model::Project::NotifyAtEnd);
    for (const model::PropertyRef& ref : refs) {
        // The snapshot is taken inside the loop, so each check reads the project as the earlier
        // adds in this batch left it.
        const model::ProjectSnapshot snapshot = project->snapshot();
        const model::Property* property = snapshot.property(ref);
        if (property && property->meta().animatable)
            project->addKeyframe(ref, t);
    }
    project->endBatch();
}

// The argument is a transform sub-path such as "position", joined to "transform.". Audio layers
// are skipped.
void TimelineController::addTransformKey(const QString& property)
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id comp = d->compId;
    const double t = currentTime();
    forEachSelectedLayer(QStringLiteral("Add Keyframe"), [&](const model::Layer& layer) {
        if (layer.type == model::LayerTypeAudio)
            return;
        // A layer with separated dimensions is keyed on its two position components instead of
        // transform.position.
        if (property == QLatin1String("position") && layer.separated) {
            project->addKeyframe({comp, layer.id, QStringLiteral("transform.xPosition")}, t);
            project->addKeyframe({comp, layer.id, QStringLiteral("transform.yPosition")}, t);
            return;
        }
        project->addKeyframe({comp, layer.id, QStringLiteral("transform.") + property}, t);
    });
}

// Removes the key at the playhead if one matches, and adds one otherwise.
void TimelineController::toggleKeyframe(const model::PropertyRef& ref)
{
    model::Project* project = this->project();
    const model::Property* property = d->snapshot.property(ref);
    if (!project || !property || !property->meta().animatable)
        return;
    const double t = currentTime();
    const int index = property->keyIndexAt(t);
    if (index >= 0)
        project->removeKeyframes({{ref.compId, ref.layerId, ref.path, property->keyframes.at(index).t}});
    else
        project->addKeyframe(ref, t);
}

void TimelineController::toggleStopwatch(const model::PropertyRef& ref)
{
    model::Project* project = this->project();
    const model::Property* property = d->snapshot.property(ref);
    if (!project || !property || !property->meta().animatable)
        return;
    // Passes true only when the property has no keys, so an unkeyed property is asked to animate
    // at the playhead and a keyed one is asked to stop.
    project->setAnimated(ref, property->keyframes.isEmpty(), currentTime());
}

void TimelineController::convertSelectedKeys(int mode)
{
    model::Project* project = this->project();
    const QList<model::KeyRef> keys = selectedKeys();
    if (!project || keys.isEmpty())
        return;
    // Mode 0 is hold, mode 1 is linear, and any other value is auto Bezier.
    if (mode == 0)
        project->convertKeysToHold(keys);
    else if (mode == 1)
        project->convertKeysToLinear(keys);
    else
        project->convertKeysToAutoBezier(keys);
}

// If every selected key already holds on its outgoing side, all of them become linear; otherwise
// all of them become hold.
void TimelineController::toggleHoldKeyframes()
{
    model::Project* project = this->project();
    const QList<model::KeyRef> keys = selectedKeys();
    if (!project || keys.isEmpty())
        return;
    const bool allHold = std::all_of(keys.cbegin(), keys.cend(), [this](const model::KeyRef& key) {
        const model::Keyframe* found = findKey(d->snapshot, key);
        // A key that can no longer be found counts as not hold, which sends the whole set to hold.
        return found && found->outInterpolation == model::InterpolationHold;
    });
    if (allHold)
        project->convertKeysToLinear(keys);
    else
        project->convertKeysToHold(keys);
}

void TimelineController::easyEase(model::EaseSide side)
{
    model::Project* project = this->project();
    const QList<model::KeyRef> keys = selectedKeys();
    if (!project || keys.isEmpty())
        return;
    // The message appears only when easyEase reports a change, and it counts every selected key,
    // found or not.
    if (project->easyEase(keys, side))
        showMessage(tr("Easy Ease applied to %n keyframe(s)", nullptr, int(keys.size())));
}

void TimelineController::timeReverseKeyframes()
{
    model::Project* project = this->project();
    const QList<model::KeyRef> keys = selectedKeys();
    // Reversing needs at least two keys to swap times.
    if (project && keys.size() >= 2)
        project->reverseKeyframes(keys);
}

// Replaces the key selection, property by property. Mode 0 takes keys before the earliest selected
// one, mode 1 takes keys after the latest, and any other mode takes keys whose value equals one of
// the selected values. For example, with selected keys at 2 s and 5 s, mode 0 takes keys earlier
// than 2 s minus the tolerance.
void TimelineController::selectRelatedKeyframes(int mode)
{
    model::Selection* selection = this->selection();
    const QList<model::KeyRef> keys = selectedKeys();
    if (!selection || keys.isEmpty())
        return;
    QList<model::KeyRef> taken;
    for (const model::PropertyRef& ref : keyProperties(keys)) {
        const model::Property* property = d->snapshot.property(ref);
        if (!property)
            continue;
        double earliest = 0.0;
        double latest = 0.0;
        bool first = true;
        QList<QVariant> values;
        for (const model::KeyRef& key : keys) {
            if (key.propertyRef() != ref)
                continue;
            // The first matching key seeds both bounds, so the 0.0 starting values never take part
            // in the comparison.
            earliest = first ? key.time : std::min(earliest, key.time);
            latest = first ? key.time : std::max(latest, key.time);
            first = false;
            const int index = property->keyIndexAt(key.time);
            if (index >= 0)
                values.append(property->keyframes.at(index).v);
        }
        for (const model::Keyframe& key : property->keyframes) {
            // The tolerance keeps the selected keys out of modes 0 and 1. In value mode they match
            // their own values, so they stay selected.
            const bool take = mode == 0   ? key.t < earliest - model::kKeyTimeTolerance
                              : mode == 1 ? key.t > latest + model::kKeyTimeTolerance
                                          : values.contains(key.v);
            if (take)
                taken.append({ref.compId, ref.layerId, ref.path, key.t});
        }
    }
    // If nothing matched, the key selection is cleared.
    selection->setKeyframes(taken);
}

// Applies fn to each found selected key, with one editLayer call per distinct property, all inside
// one batch. It returns endBatch's result, and false straight away when there is no project or no
// key.
bool TimelineController::editKeys(const QList<model::KeyRef>& keys, const QString& label,
                                  const std::function<void(model::Keyframe&, const model::Property&)>& fn)
{
    model::Project* project = this->project();
    if (!project || keys.isEmpty())
        return false;
    project->beginBatch(label, model::Project::NotifyAtEnd);
    for (const model::PropertyRef& ref : keyProperties(keys)) {
        project->editLayer(ref.compId, ref.layerId, label, [&](model::Layer& layer) {
            model::Property* property = layer.property(ref.path);
            // A property that has gone makes the edit return false, and that layer is left
            // unchanged.
            if (!property)
                return false;
            // Keys are looked up in the untouched property and edited in a copy, which
            // setKeyframes writes back in a single call.
            QList<model::Keyframe> copy = property->keyframes;
            for (const model::KeyRef& key : keys) {
                if (key.propertyRef() != ref)
                    continue;
                const int index = property->keyIndexAt(key.time);
                if (index >= 0)
                    fn(copy[index], *property);
            }
            property->setKeyframes(copy);
            return true;
        });
    }
    return project->endBatch();
}

// Temporal choices are 0 for no change, 1 linear, 2 Bezier, 3 continuous Bezier, 4 auto Bezier and
// 5 hold. Spatial choices are 0 for no change, 1 linear, 2 Bezier, 3 continuous Bezier, and any
// other value auto Bezier.
void TimelineController::keyframeInterpolationDialog()
{
    model::Project* project = this->project();
    const QList<model::KeyRef> keys = selectedKeys();
    if (!project || keys.isEmpty())
        return;
    // The dialog offers spatial options only when at least one selected key sits on a spatial
    // property.
    const bool spatial = std::any_of(keys.cbegin(), keys.cend(), [this](const model::KeyRef& key) {
        const model::Property* property = d->snapshot.property(key.propertyRef());
        return property && property->meta().spatial;
    });

    KeyframeInterpolationDialog dialog(spatial, dialogParent());
    if (!execDialog(&dialog))
        return;
    const int temporal = dialog.temporalIndex();
    const int spatialMode = dialog.spatialIndex();
    // With both choices at 0, nothing is recorded.
    if (temporal == 0 && spatialMode == 0)
        return;

    const QString label = QStringLiteral("Keyframe Interpolation");
    // The outer batch groups the temporal edit and the spatial edit under one label.
    project->beginBatch(label, model::Project::NotifyAtEnd);
    if (temporal == 1) {
        project->convertKeysToLinear(keys);
    } else if (temporal == 4) {
        project->convertKeysToAutoBezier(keys);
    } else if (temporal == 5) {
        project->convertKeysToHold(keys);
    } else if (temporal == 2 || temporal == 3) {
        const bool continuous = temporal == 3;
        editKeys(keys, label, [continuous](model::Keyframe& key, const model::Property&) {
            key.inInterpolation = model::InterpolationBezier;
            key.outInterpolation = model::InterpolationBezier;
            key.autoBezier = false;
            key.continuous = continuous;
            // A continuous key leaves at the speed it arrives with; influences are the user's.
            if (continuous && !key.easeOut.isEmpty()) {
                // Only the dimensions both sides have are matched. For example, with 2 in-eases
                // and 3 out-eases, out-eases 0 and 1 take the incoming speeds and the third keeps
                // its own.
                const qsizetype shared = std::min(key.easeIn.size(), key.easeOut.size());
                for (qsizetype i = 0; i < shared; ++i)
                    key.easeOut[i].speed = key.easeIn.at(i).speed;
            }
        });
    }
    if (spatialMode != 0) {
        editKeys(keys, label, [spatialMode](model::Keyframe& key, const model::Property& property) {
            // A spatial edit leaves keys on non-spatial properties untouched, even inside a mixed
            // selection.
            if (!property.meta().spatial)
                return;
            switch (spatialMode) {
            case 1:
                // Zero in and out tangents make the path through the key straight.
                key.ti = QPointF(0, 0);
                key.to = QPointF(0, 0);
                key.spatialAuto = false;
                key.spatialContinuous = false;
                break;
            case 2:
                key.spatialAuto = false;
                key.spatialContinuous = false;
                break;
            case 3:
                key.spatialAuto = false;
                key.spatialContinuous = true;
                break;
            default:
                key.spatialAuto = true;
                key.spatialContinuous = true;
                break;
            }
        });
    }
    project->endBatch();
}

// The dialog is seeded from the first selected key's first ease on each side. Its result is
// applied to every dimension of every selected key that still exists.
void TimelineController::keyframeVelocityDialog()
{
    model::Project* project = this->project();
    const QList<model::KeyRef> keys = selectedKeys();
    if (!project || keys.isEmpty())
        return;
    const model::Property* property = nullptr;
    // Because the key was found, property is set, and its unit labels the dialog.
    const model::Keyframe* first = findKey(d->snapshot, keys.constFirst(), &property);
    if (!first)
        return;

    // A key without eases shows the default ease: speed 0 at the default influence.
    const model::Ease incoming = first->easeIn.isEmpty() ? model::Ease{} : first->easeIn.constFirst();
    const model::Ease outgoing = first->easeOut.isEmpty() ? model::Ease{} : first->easeOut.constFirst();
    KeyframeVelocityDialog dialog(property->meta().unit, dialogParent());
    dialog.setValues(incoming, outgoing, first->continuous);
    if (!execDialog(&dialog))
        return;
    const model::Ease in = dialog.incoming();
    const model::Ease out = dialog.outgoing();
    const bool continuous = dialog.isContinuous();

    const QString label = QStringLiteral("Keyframe Velocity");
    project->beginBatch(label, model::Project::NotifyAtEnd);
    for (const model::KeyRef& key : keys) {
        const model::ProjectSnapshot snapshot = project->snapshot();
        const model::Property* keyed = nullptr;
        if (!findKey(snapshot, key, &keyed))
            continue;
        // At least one ease is written, even for a property that reports zero ease dimensions.
        const int n = std::max(1, keyed->easeDimensions());
        project->setKeyEase(key, QList<model::Ease>(n, in), QList<model::Ease>(n, out));
    }
    // Continuity and the clearing of auto Bezier are written in a second pass over the keys, after
    // the eases.
    editKeys(keys, label, [continuous](model::Keyframe& key, const model::Property&) {
        key.continuous = continuous;
        key.autoBezier = false;
    });
    project->endBatch();
}

} // namespace qv::ui
