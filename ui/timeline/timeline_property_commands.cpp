/*
 * Implements the timeline controller's property and layer commands: value edits and resets,
 * expressions, element enable flags, dimension separation, layer attributes, parenting, switches,
 * track mattes and auto-orient. Each command reads the project through a snapshot, skips targets
 * that no longer resolve, and writes through Project calls. Commands that touch several layers or
 * paths wrap them in one batch that notifies at its end, so they form a single labelled edit. When
 * a ref lies in a composition other than the shown one, setValue and editValueDialog take the time
 * from the selection's time for that composition.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_tree.h"
#include "model/text_document.h"
#include "ui/kit/text_formats.h"
#include "ui/timeline/auto_orient_dialog.h"
#include "ui/timeline/edit_value_dialog.h"
#include "ui/timeline/text_edit_dialog.h"
#include "ui/timeline/timeline_controller_p.h"
#include "ui/timeline/timeline_default_values.h"
#include "ui/timeline/timeline_paths.h"

#include <QCursor>
#include <QMenu>

namespace qv::ui {

namespace {

// The element a row stands for: its own id, or the one its path ends in.
model::Id rowElementId(const TlRow& row)
{
    // Used for effect, shape and text-animator rows. When objectId is 0, the id is the numeric
    // tail of the path, e.g. "effects/7" gives 7. A path without a numeric tail gives 0.
    return row.objectId != 0 ? row.objectId : Timeline::idFromPath(row.path);
}

// Every transform property of the layer back to its default, keys dropped, expressions kept; one edit.
void resetTransformOf(model::Project& project, model::Id compId, model::Id layerId, const QString& label)
{
    // All defaults are computed from one snapshot taken before the edit, then applied together
    // inside a single editLayer call.
    const model::ProjectSnapshot fresh = project.snapshot();
    const model::Composition* composition = fresh.compositionById(compId);
    const model::Layer* layer = composition ? composition->layerById(layerId) : nullptr;
    if (!layer)
        return;
    QHash<QString, QVariant> values;
    for (const model::Property& property : layer->transform) {
        const QString id = property.id();
        values.insert(id, Timeline::defaultPropertyValue(fresh, *composition, *layer, QStringLiteral("transform.") + id,
                                                         property));
    }
    project.editLayer(compId, layerId, label, [&values](model::Layer& target) {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // A transform property the target lacks is skipped. Keyframes are cleared before the
            // value is set, so the default holds at every time rather than only at one key.
            if (model::Property* property = model::findMutableProperty(target.transform, it.key())) {
                property->keyframes.clear();
                property->setValue(it.value());
            }
        }
        return true;
    });
}

// The properties a group's reset puts back, depth-first. Drawn paths (a mask's or a shape's outline) are left out:
// their default is no shape at all, and a reset must not wipe out what the user drew.
void collectResettablePaths(const model::PropertyNode& node, QStringList* paths)
{
    // Leaves without a property attached are still collected. resetGroup later skips any path the
    // layer cannot resolve.
    for (const model::PropertyNode& child : node.children) {
        if (child.isGroup)
            collectResettablePaths(child, paths);
        else if (!child.property || child.property->meta().valueType != model::ValueTypePath)
            paths->append(child.path);
    }
}

// A revealed list follows the way the position is held, so the rows it shows stay the ones the user asked for.
bool revealFollowsSeparation(QStringList& shown, bool separated)
{
    const QString position = QStringLiteral("transform.position");
    const QString x = QStringLiteral("transform.xPosition");
    const QString y = QStringLiteral("transform.yPosition");
    // Separating swaps a shown position row for its X and Y rows; joining swaps either X or Y back
    // for a single position row. The return value says whether the list changed. For example,
    // {"transform.position"} with separated true becomes {x, y} and returns true.
    if (separated) {
        if (!shown.contains(position))
            return false;
        shown.removeAll(position);
        shown.append(x);
        shown.append(y);
        return true;
    }
    if (!shown.contains(x) && !shown.contains(y))
        return false;
    shown.removeAll(x);
    shown.removeAll(y);
    shown.append(position);
    return true;
}

} // namespace

void TimelineController::setValue(const model::PropertyRef& ref, const QVariant& value)
{
    model::Project* project = this->project();
    if (!project)
        return;
    double time = currentTime();
    // A ref in another composition is written at that composition's own current time from the
    // selection, or at 0 when there is no selection.
    if (ref.compId != d->compId) {
        const model::Selection* selection = this->selection();
        time = selection ? selection->currentTime(ref.compId) : 0.0;
    }
    project->setValueAtTime(ref, time, value);
}

void TimelineController::resetProperty(const model::PropertyRef& ref)
{
    model::Project* project = this->project();
    if (!project)
        return;
    // The default is derived from a fresh project snapshot rather than the controller's
    // d->snapshot.
    const model::ProjectSnapshot fresh = project->snapshot();
    const model::Composition* composition = fresh.compositionById(ref.compId);
    const model::Layer* layer = composition ? composition->layerById(ref.layerId) : nullptr;
    const model::Property* property = layer ? layer->property(ref.path) : nullptr;
    if (!property)
        return;
    // Written at the controller's current time, whatever composition the ref is in.
    project->setValueAtTime(ref, currentTime(),
                            Timeline::defaultPropertyValue(fresh, *composition, *layer, ref.path, *property));
}

void TimelineController::resetGroup(const TlRow& row)
{
    model::Project* project = this->project();
    const model::Layer* layer = layerById(row.layerId);
    if (!project || !layer)
        return;
    const model::Id compId = d->compId;

    // Effects reset through a single Project call keyed by element id, ahead of the generic path
    // walk below.
    if (Timeline::pathKind(row.path) == Timeline::PathKindEffect) {
        project->resetEffect(compId, row.layerId, rowElementId(row));
        return;
    }

    if (row.path == QLatin1String("transform")) {
        model::Selection* selection = this->selection();
        if (!selection)
            return;
        // The command works on the selected layers; the row's layer stands in for them while it runs.
        const QList<model::Id> remembered = selection->layers();
        selection->setLayers({row.layerId});
        const QString label = tr("Reset Transform");
        forEachSelectedLayer(label, [project, compId, &label](const model::Layer& target) {
            resetTransformOf(*project, compId, target.id, label);
        });
        // The previous layer selection is put back afterwards, so the user's selection is left as
        // it was.
        selection->setLayers(remembered);
        return;
    }

    const model::PropertyNode tree = model::buildPropertyTree(*layer);
    const model::PropertyNode* node = tree.nodeByPath(row.path);
    if (!node)
        return;
    QStringList paths;
    collectResettablePaths(*node, &paths);
    const double time = currentTime();
    // One batch covers every collected path, so the group reset is a single edit labelled with the
    // row's name.
    project->beginBatch(tr("Reset %1").arg(row.label), model::Project::NotifyAtEnd);
    for (const QString& path : std::as_const(paths)) {
        // The layer is looked up again on each pass, and a path it no longer has is skipped.
        const model::ProjectSnapshot fresh = project->snapshot();
        const model::Composition* composition = fresh.compositionById(compId);
        const model::Layer* current = composition ? composition->layerById(row.layerId) : nullptr;
        const model::Property* property = current ? current->property(path) : nullptr;
        if (!property)
            continue;
        // Every path is written at the same time, which is read once before the batch.
        project->setValueAtTime({compId, row.layerId, path}, time,
                                Timeline::defaultPropertyValue(fresh, *composition, *current, path, *property));
    }
    project->endBatch();
}

void TimelineController::resetTransform()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id compId = d->compId;
    const QString label = tr("Reset Transform");
    // Unlike the transform case in resetGroup, this acts on whatever layers are currently
    // selected.
    forEachSelectedLayer(label, [project, compId, &label](const model::Layer& layer) {
        resetTransformOf(*project, compId, layer.id, label);
    });
}

void TimelineController::editValueDialog(const model::PropertyRef& ref, double keyTime)
{
    model::Project* project = this->project();
    const model::Property* property = d->snapshot.property(ref);
    if (!project || !property)
        return;
    // Text properties go to the text dialog, which edits only the string.
    if (property->meta().valueType == model::ValueTypeText) {
        editTextDialog(ref);
        return;
    }

    QVariant start;
    double time = 0.0;
    // A negative keyTime, or one with no key at it, falls back to the value at the current time.
    // When a key is found, the dialog starts from that key's value and writes back at that key's
    // own time t.
    const int key = keyTime >= 0.0 ? property->keyIndexAt(keyTime) : -1;
    if (key >= 0) {
        start = property->keyframes.at(key).v;
        time = property->keyframes.at(key).t;
    } else {
        time = currentTime();
        if (ref.compId != d->compId) {
            const model::Selection* selection = this->selection();
            time = selection ? selection->currentTime(ref.compId) : 0.0;
        }
        start = property->valueAtTime(time);
    }
    EditValueDialog dialog(property->meta(), start, dialogParent());
    if (!execDialog(&dialog))
        return;
    // Unchanged, OK writes nothing: between keyframes the write would add a key.
    const QVariant value = dialog.value();
    if (value == start)
        return;
    project->setValueAtTime(ref, time, value);
}

void TimelineController::editTextDialog(const model::PropertyRef& ref)
{
    model::Project* project = this->project();
    const model::Property* property = d->snapshot.property(ref);
    if (!project || !property || property->meta().valueType != model::ValueTypeText)
        return;
    const double time = currentTime();
    // The dialog shows the string of the document at the current time, and setTextString writes
    // only that string back, at that same time.
    const model::TextDocument document = property->valueAtTime(time).value<model::TextDocument>();
    TextEditDialog dialog(document.text, dialogParent());
    if (!execDialog(&dialog))
        return;
    project->setTextString(ref.compId, ref.layerId, dialog.text(), time);
}

void TimelineController::addExpression()
{
    const QList<model::PropertyRef> selected = selectedPropertyRefs();
    if (selected.isEmpty()) {
        showMessage(tr("Select a property to add an expression."));
        return;
    }
    // Only the first selected property gets the expression editor.
    beginExpressionEdit(selected.first());
}

void TimelineController::removeExpression(const model::PropertyRef& ref)
{
    model::Project* project = this->project();
    if (!project)
        return;
    // An editor open on this ref is closed and its stored error dropped before the expression is
    // set to an empty string.
    if (d->expressionEdit == ref)
        endExpressionEdit();
    d->expressionErrors.remove(ref);
    project->setExpression(ref, QString());
}

bool TimelineController::setExpressionEnabled(const model::PropertyRef& ref, bool on)
{
    model::Project* project = this->project();
    // False when there is no project or the project refuses the change.
    return project && project->setExpressionEnabled(ref, on);
}

void TimelineController::toggleSeparateDimensions()
{
    model::Project* project = this->project();
    const QList<model::Id> layers = selectedLayerIds();
    if (!project || !comp() || layers.isEmpty())
        return;
    const model::Id compId = d->compId;
    ViewState& state = viewState();
    project->beginBatch(tr("Separate Dimensions"), model::Project::NotifyAtEnd);
    for (const model::Id id : layers) {
        const model::ProjectSnapshot fresh = project->snapshot();
        const model::Layer* layer = fresh.layerById(compId, id);
        if (!layer)
            continue;
        // Each layer flips its own state, so a mixed selection is toggled layer by layer rather
        // than set all one way.
        const bool separated = !layer->separated;
        if (!project->setPositionSeparated(compId, id, separated))
            continue;
        // Only layers whose revealed list actually changed get a version bump. Rows are rebuilt
        // once, after the batch.
        auto shown = state.revealed.find(id);
        if (shown != state.revealed.end() && revealFollowsSeparation(*shown, separated))
            bumpLayerVersion(id);
    }
    project->endBatch();
    rebuildRows();
}

bool TimelineController::isRowEnabled(const TlRow& row) const
{
    const model::Layer* layer = layerById(row.layerId);
    // A missing layer, an element the layer lacks, or a kind without an enable flag all read as
    // enabled.
    if (!layer)
        return true;
    switch (Timeline::pathKind(row.path)) {
    case Timeline::PathKindEffect:
        if (const model::Effect* effect = layer->effectById(rowElementId(row)))
            return effect->enabled;
        return true;
    case Timeline::PathKindShapeElement:
        if (const model::ShapeNode* node = layer->shapeNodeById(rowElementId(row)))
            return node->enabled;
        return true;
    case Timeline::PathKindTextAnimator:
        if (const model::TextAnimator* animator = layer->textAnimatorById(rowElementId(row)))
            return animator->enabled;
        return true;
    default:
        return true;
    }
}

void TimelineController::setRowEnabled(const TlRow& row, bool on)
{
    model::Project* project = this->project();
    const model::Layer* layer = layerById(row.layerId);
    if (!project || !layer)
        return;
    const model::Id id = rowElementId(row);
    switch (Timeline::pathKind(row.path)) {
    case Timeline::PathKindEffect:
        project->setEffectEnabled(d->compId, row.layerId, id, on);
        break;
    case Timeline::PathKindShapeElement:
        project->setShapeNodeEnabled(d->compId, row.layerId, id, on);
        break;
    case Timeline::PathKindTextAnimator:
        // The attributes setter is given the animator's current name, so only the enabled flag
        // changes.
        if (const model::TextAnimator* animator = layer->textAnimatorById(id))
            project->setTextAnimatorAttributes(d->compId, row.layerId, id, animator->name, on);
        break;
    default:
        break;
    }
}

void TimelineController::setBlendMode(int mode, const QList<model::Id>& layers)
{
    model::Project* project = this->project();
    // An empty list means the selected layers.
    const QList<model::Id> targets = layers.isEmpty() ? selectedLayerIds() : layers;
    if (!project || !comp() || targets.isEmpty())
        return;
    project->beginBatch(tr("Blending Mode"), model::Project::NotifyAtEnd);
    for (const model::Id layer : targets)
        project->setLayerBlendMode(d->compId, layer, model::BlendMode(mode));
    project->endBatch();
}

void TimelineController::setLabelColour(const QList<model::Id>& layers, int label)
{
    model::Project* project = this->project();
    if (!project || !comp() || layers.isEmpty())
        return;
    project->beginBatch(tr("Label Colour"), model::Project::NotifyAtEnd);
    for (const model::Id layer : layers)
        project->setLayerLabel(d->compId, layer, label);
    project->endBatch();
}

void TimelineController::setParentLayer(const QList<model::Id>& layers, model::Id parent)
{
    model::Project* project = this->project();
    if (!project || !comp() || layers.isEmpty())
        return;
    const double time = currentTime();
    // Only the last refusal's error is kept. showMessage is called even when nothing was refused
    // and the text is empty.
    QString refusal;
    project->beginBatch(tr("Set Parent"), model::Project::NotifyAtEnd);
    for (const model::Id layer : layers) {
        // A layer cannot be its own parent, so it is skipped without a message.
        if (layer == parent)
            continue;
        if (!project->setLayerParent(d->compId, layer, parent, true, time))
            refusal = project->lastError();
    }
    project->endBatch();
    showMessage(refusal);
}

void TimelineController::parentToMenu()
{
    const model::Composition* composition = comp();
    const QList<model::Id> layers = selectedLayerIds();
    if (!composition || layers.isEmpty())
        return;
    const model::Layer* first = composition->layerById(layers.first());
    // The checkmarks reflect only the first selected layer's parent; other selected layers may
    // have different parents.
    const model::Id currentParent = first ? first->parent : 0;

    QMenu menu(dialogParent());
    QAction* none = menu.addAction(tr("None"));
    none->setCheckable(true);
    none->setChecked(currentParent == 0);
    menu.addSeparator();
    // Selected layers are not offered as parents. The numbers are 1-based positions in the full
    // stack, so gaps appear where selected layers were skipped.
    for (int index = 0; index < composition->layers.size(); ++index) {
        const model::Layer& layer = *composition->layers[index];
        if (layers.contains(layer.id))
            continue;
        // Layer names are the user's: an "&" in one must show, not turn into a shortcut.
        QAction* entry = menu.addAction(QStringLiteral("%1. %2").arg(
            QString::number(index + 1), escapeMnemonics(d->snapshot.layerDisplayName(layer))));
        entry->setCheckable(true);
        entry->setChecked(layer.id == currentParent);
        entry->setData(QVariant::fromValue(layer.id));
    }

    // Acts on the returned entry only; its triggered signal is connected to nothing.
    QAction* chosen = execMenu(&menu, QCursor::pos());
    if (!chosen)
        return;
    // The None entry carries no data, so it is matched by pointer before the data check.
    if (chosen == none)
        setParentLayer(layers, 0);
    else if (chosen->data().isValid())
        setParentLayer(layers, chosen->data().value<model::Id>());
}

void TimelineController::setQuality(model::Quality quality)
{
    model::Project* project = this->project();
    if (!project)
        return;
    const model::Id compId = d->compId;
    forEachSelectedLayer(tr("Layer Quality"), [project, compId, quality](const model::Layer& layer) {
        project->setLayerQuality(compId, layer.id, quality);
    });
}

void TimelineController::setLayerSwitch(const QList<model::Id>& layers, int switchId, bool on, const QString& label)
{
    model::Project* project = this->project();
    if (!project || !comp() || layers.isEmpty())
        return;
    // Switches painted by a drag along the column join the drag's open batch.
    const bool ownBatch = !project->isInBatch();
    if (ownBatch)
        project->beginBatch(label.isEmpty() ? tr("Layer Switch") : label, model::Project::NotifyAtEnd);
    for (const model::Id layer : layers)
        project->setLayerSwitch(d->compId, layer, model::LayerSwitch(switchId), on);
    if (ownBatch)
        project->endBatch();
}

void TimelineController::toggleLayerSwitch(int switchId)
{
    const QList<model::Id> layers = selectedLayerIds();
    if (layers.isEmpty())
        return;
    // A layer that no longer resolves is not counted. If every selected layer has the switch on,
    // it is turned off for all; otherwise it is turned on for all. For example, two on and one off
    // turns all three on.
    bool allOn = true;
    for (const model::Id id : layers) {
        if (const model::Layer* layer = layerById(id))
            allOn = allOn && model::isSwitchOn(layer->switches, switchId);
    }
    setLayerSwitch(layers, switchId, !allOn, QString());
}

void TimelineController::toggleGuideLayer()
{
    toggleLayerSwitch(model::LayerSwitchGuide);
}

void TimelineController::hideOtherVideo()
{
    const model::Composition* composition = comp();
    const QList<model::Id> selected = selectedLayerIds();
    if (!composition || selected.isEmpty())
        return;
    QList<model::Id> others;
    // Every layer outside the selection gets its video switch turned off, whatever its current
    // state.
    for (const std::shared_ptr<const model::Layer>& layer : composition->layers) {
        if (!selected.contains(layer->id))
            others.append(layer->id);
    }
    setLayerSwitch(others, model::LayerSwitchVideo, false, tr("Hide Other Video"));
}

void TimelineController::unlockAllLayers()
{
    const model::Composition* composition = comp();
    if (!composition)
        return;
    QList<model::Id> locked;
    for (const std::shared_ptr<const model::Layer>& layer : composition->layers) {
        // When nothing is locked, the empty list makes setLayerSwitch return without opening a
        // batch.
        if (layer->switches.locked)
            locked.append(layer->id);
    }
    setLayerSwitch(locked, model::LayerSwitchLocked, false, tr("Unlock All Layers"));
}

void TimelineController::setTrackMatte(int type, model::Id matte, const QList<model::Id>& layers)
{
    model::Project* project = this->project();
    const QList<model::Id> targets = layers.isEmpty() ? selectedLayerIds() : layers;
    // The stack as it was when the command started: a matte chosen for one layer does not shift the next.
    const model::ProjectSnapshot start = d->snapshot;
    const model::Composition* composition = start.compositionById(d->compId);
    if (!project || !composition || targets.isEmpty())
        return;
    // With type None, the matte id written is always 0.
    const bool none = type == model::TrackMatteTypeNone;
    bool refused = false;
    project->beginBatch(tr("Track Matte"), model::Project::NotifyAtEnd);
    for (const model::Id id : targets) {
        const int index = composition->layerIndex(id);
        const model::Layer* layer = composition->layerById(id);
        if (!layer || index < 0)
            continue;
        model::Id chosen = matte;
        // A matte of 0 or more names the matte directly, and 0 or the layer itself is refused
        // unless the type is None. A negative matte keeps the layer's existing matte, or else
        // takes the layer directly above it. For example, a layer at index 3 with no matte gets
        // the layer at index 2. The top layer has no layer above it and is refused.
        if (matte >= 0) {
            if (!none && (matte == 0 || matte == id)) {
                refused = true;
                continue;
            }
        } else if (layer->matte != 0) {
            chosen = layer->matte;
        } else if (!none) {
            if (index == 0) {
                refused = true;
                continue;
            }
            chosen = composition->layers.at(index - 1)->id;
        }
        // A failed set reports the project's error immediately, inside the batch. The top-layer
        // refusal is reported once, after the batch.
        if (!project->setLayerTrackMatte(d->compId, id, model::TrackMatteType(type), none ? 0 : chosen))
            showMessage(project->lastError());
    }
    project->endBatch();
    if (refused)
        showMessage(tr("The top layer has no layer above it to use as a matte. Choose the matte layer in the Track "
                       "Matte column."));
}

void TimelineController::autoOrientDialog()
{
    model::Project* project = this->project();
    const QList<model::Id> layers = selectedLayerIds();
    if (!project || layers.isEmpty())
        return;
    const model::Layer* first = layerById(layers.first());
    if (!first)
        return;
    // The dialog starts from the first selected layer's mode, and the choice is applied to every
    // selected layer.
    AutoOrientDialog dialog(first->autoOrient, dialogParent());
    if (!execDialog(&dialog))
        return;
    // The dialog yields only two outcomes: orient along the path, or off.
    const model::AutoOrient mode = dialog.orientAlongPath() ? model::AutoOrientAlongPath : model::AutoOrientOff;
    const model::Id compId = d->compId;
    forEachSelectedLayer(tr("Auto-Orient"), [project, compId, mode](const model::Layer& layer) {
        project->setLayerAutoOrient(compId, layer.id, mode);
    });
}

} // namespace qv::ui
