/*
 * Provides the timeline commands that act on layers and their rows: placing project items as
 * layers, adding effects, creating null, adjustment, shape and text layers, and duplicating,
 * deleting, cutting, splitting, precomposing, arranging, reordering, renaming and opening layer
 * sources. Several commands branch on selectionFocus(). deleteSelected treats 1 as keyframes, 2 as
 * property rows and 3 as layers; duplicate treats anything other than 2 as layers. Loops that edit
 * several layers run inside one NotifyAtEnd batch and re-read the project with a fresh snapshot at
 * each step. Commands that create layers or parts replace the layer selection with the new ids
 * when they succeed. Delete, split, arrange and reorder leave locked layers out, and addEffect
 * refuses one.
 */
#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/precompose_warnings.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/text_document.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/precompose_dialog.h"
#include "ui/timeline/timeline_paths.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>

namespace qv::ui {

namespace {

// A cut this close to a layer's in or out point counts as on it: the layer stays whole rather than leave a sliver.
constexpr double kSplitMargin = 1e-6;

// New layers go on top of the stack and start at the beginning of the composition.
const model::LayerPlacement kTopPlacement{0.0, 0};

// The layers of the list that are not locked, in the list's order.
QList<model::Id> unlockedLayers(const model::Composition& composition, const QList<model::Id>& ids)
{
    // An id the composition does not contain is kept rather than dropped.
    QList<model::Id> unlocked;
    for (const model::Id id : ids) {
        const model::Layer* layer = composition.layerById(id);
        if (!layer || !layer->switches.locked)
            unlocked.append(id);
    }
    return unlocked;
}

QObject* findViewerPanel(QObject* root)
{
    // Searches the object tree under root for an object named "viewerPanel". A null root gives
    // null.
    return root ? root->findChild<QObject*>(QStringLiteral("viewerPanel")) : nullptr;
}

} // namespace

// Runs fn on each selected layer that still exists in the current composition, all as one labelled
// change. fn receives a read-only layer and must edit through the project.
void TimelineController::forEachSelectedLayer(const QString& label, std::function<void(const model::Layer&)> fn)
{
    model::Project* project = this->project();
    const QList<model::Id> layers = selectedLayerIds();
    if (!project || !comp() || layers.isEmpty())
        return;
    const model::Id compId = d->compId;
    project->beginBatch(label, model::Project::NotifyAtEnd);
    for (const model::Id id : layers) {
        // Each layer as the edits for the layers before it left it.
        const model::ProjectSnapshot fresh = project->snapshot();
        if (const model::Layer* layer = fresh.layerById(compId, id))
            fn(*layer);
    }
    project->endBatch();
}

// Places the usable items as new layers, stacked from index downward in order, starting at start.
// It returns the ids of the layers it made. Folders are skipped, and so is any composition that
// would end up nested inside itself.
QList<model::Id> TimelineController::addLayersFromItems(const QList<model::Id>& items, int index, double start)
{
    QList<model::Id> made;
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition || items.isEmpty())
        return made;
    const model::Id compId = d->compId;

    QString message;
    QList<model::Id> kept;
    for (const model::Id id : items) {
        const model::Item* item = d->snapshot.itemById(id);
        if (!item || item->type == model::ItemTypeFolder)
            continue;
        // The containment test also covers the composition being dropped into itself, which gets
        // its own wording.
        if (item->type == model::ItemTypeComposition && d->snapshot.compositionContains(id, compId)) {
            message = id == compId ? tr("A composition cannot be placed inside itself.")
                                   : tr("'%1' already contains this composition: adding it here would nest it "
                                        "inside itself.")
                                         .arg(item->name);
            // A later refusal overwrites an earlier message, so only the last one is shown.
            continue;
        }
        kept.append(id);
    }

    if (!kept.isEmpty()) {
        // The index is clamped to [0, layer count]. For example, -1 becomes 0, and 9 in a 4-layer
        // composition becomes 4.
        const int base = index < 0 ? 0 : std::min(index, int(composition->layers.size()));
        // Not "start < 0": a NaN start must not reach the project either.
        const double time = start > 0.0 ? start : 0.0;
        project->beginBatch(kept.size() == 1 ? tr("Add Layer") : tr("Add Layers"), model::Project::NotifyAtEnd);
        for (const model::Id item : kept) {
            const model::Id layer =
                project->addLayerFromItem(compId, item, model::LayerPlacement{time, base + int(made.size())});
            if (layer)
                made.append(layer);
            else if (message.isEmpty())
                message = project->lastError();
        }
        project->endBatch();
        if (!made.isEmpty()) {
            if (model::Selection* selection = this->selection())
                selection->setLayers(made);
        }
    }
    showMessage(message);
    return made;
}

// Returns the new effect id, or 0 on any failure. A locked layer is refused with a message.
model::Id TimelineController::addEffect(model::Id layer, const QString& effectId, int index)
{
    model::Project* project = this->project();
    const model::Layer* target = layerById(layer);
    if (!project || !target || effectId.isEmpty())
        return 0;
    if (target->switches.locked) {
        showMessage(tr("The layer is locked."));
        return 0;
    }
    const model::Id added = project->addEffect(d->compId, layer, effectId, index);
    if (!added) {
        showMessage(project->lastError());
        return 0;
    }
    model::Selection* selection = this->selection();
    // The layer is selected only if it is not already, so a larger selection that contains it is
    // kept.
    if (selection && !selection->isLayerSelected(layer))
        selection->setLayers({layer});
    return added;
}

// Only opens the dialog registered as "newSolid"; no layer is made here.
void TimelineController::newSolidLayer()
{
    if (comp() && d->context.openNamed)
        d->context.openNamed(QStringLiteral("newSolid"));
}

void TimelineController::newNullLayer()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id layer = project->addNullLayer(d->compId, kTopPlacement);
    if (layer && selection())
        selection()->setLayers({layer});
}

void TimelineController::newAdjustmentLayer()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id layer = project->addAdjustmentLayer(d->compId, kTopPlacement);
    if (layer && selection())
        selection()->setLayers({layer});
}

void TimelineController::newShapeLayer()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    // The shape layer starts with empty contents and an empty name.
    const model::Id layer = project->addShapeLayer(d->compId, {}, QString(), kTopPlacement);
    if (!layer)
        return;
    if (model::Selection* selection = this->selection())
        selection->setLayers({layer});
    // The layer row and its contents group are expanded so the new layer's shapes are visible.
    setExpanded(layer, QString(), true, false);
    setExpanded(layer, QStringLiteral("contents"), true, false);
}

void TimelineController::newTextLayer()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    model::CharacterStyle style;
    UiState* uiState = d->context.uiState;
    if (uiState) {
        // The text style remembered in the UI state is used when it holds a TextDocument;
        // otherwise a default CharacterStyle applies.
        const QVariant defaults = uiState->property(UiState::textDefaultsProperty);
        if (defaults.canConvert<model::TextDocument>())
            style = defaults.value<model::TextDocument>().style;
    }
    const model::Id layer =
        project->addTextLayer(d->compId, model::schema::makeTextDocument(tr("Text"), style), kTopPlacement);
    if (!layer) {
        showMessage(project->lastError());
        return;
    }
    if (model::Selection* selection = this->selection())
        selection->setLayers({layer});
    // The text tool is activated so the user can type straight into the new layer.
    if (uiState)
        uiState->setToolId(QStringLiteral("text"));
}

void TimelineController::duplicate()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id compId = d->compId;

    // Any focus other than property rows duplicates the selected layers as a whole.
    if (selectionFocus() != 2) {
        const QList<model::Id> layers = selectedLayerIds();
        if (layers.isEmpty())
            return;
        const QList<model::Id> copies = project->duplicateLayers(compId, layers);
        if (!copies.isEmpty() && selection())
            selection()->setLayers(copies);
        return;
    }

    // A copy: the batch's change may prune the row selection.
    const QList<SelectedProperty> rows = d->propertySelection;
    project->beginBatch(tr("Duplicate"), model::Project::NotifyAtEnd);
    for (const SelectedProperty& row : rows) {
        const model::ProjectSnapshot fresh = project->snapshot();
        const model::Layer* layer = fresh.layerById(compId, row.layer);
        if (!layer)
            continue;
        const model::Id id = Timeline::idFromPath(row.path);
        switch (Timeline::pathKind(row.path)) {
        case Timeline::PathKindMask:
            if (const model::Mask* mask = layer->maskById(id)) {
                model::Mask copy = *mask;
                // Id 0 and a "copy" name go to the new mask, which is inserted right after the
                // original.
                copy.id = 0;
                copy.name = tr("%1 copy").arg(mask->name);
                project->addMask(compId, row.layer, copy, layer->maskIndex(id) + 1);
            }
            break;
        case Timeline::PathKindEffect:
            project->duplicateEffect(compId, row.layer, id);
            break;
        case Timeline::PathKindShapeElement: {
            const model::ShapeNode* node = layer->shapeNodeById(id);
            model::Id parent = 0;
            int index = 0;
            // A node whose parent group cannot be found is not duplicated.
            if (!node || !Timeline::findShapeParent(layer->contents, id, &parent, &index))
                break;
            model::ShapeNode copy = *node;
            Timeline::clearShapeNodeIds(copy);
            copy.name = tr("%1 copy").arg(node->name);
            project->addShapeNode(compId, row.layer, copy, parent, index);
            break;
        }
        default:
            break;
        }
    }
    project->endBatch();
}

// Focus 1 deletes the selected keys, 2 deletes the selected property rows, 3 deletes the unlocked
// selected layers, and any other focus does nothing.
void TimelineController::deleteSelected()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id compId = d->compId;

    switch (selectionFocus()) {
    case 1:
        project->removeKeyframes(selectedKeys());
        return;
    case 2: {
        // The rows are copied before the batch for the same reason as in duplicate.
        const QList<SelectedProperty> rows = d->propertySelection;
        project->beginBatch(tr("Delete"), model::Project::NotifyAtEnd);
        for (const SelectedProperty& row : rows) {
            const model::Id id = Timeline::idFromPath(row.path);
            switch (Timeline::pathKind(row.path)) {
            case Timeline::PathKindMask:
                project->removeMasks(compId, row.layer, {id});
                break;
            case Timeline::PathKindEffect:
                project->removeEffects(compId, row.layer, {id});
                break;
            case Timeline::PathKindShapeElement:
                project->removeShapeNodes(compId, row.layer, {id});
                break;
            case Timeline::PathKindTextAnimator:
                project->removeTextAnimator(compId, row.layer, id);
                break;
            case Timeline::PathKindRangeSelector: {
                // text.animators/<animator>/selectors/<selector>
                const QStringList parts = row.path.split(QLatin1Char('/'));
                if (parts.size() >= 4)
                    project->removeRangeSelector(compId, row.layer, parts[1].toLongLong(), parts[3].toLongLong());
                break;
            }
            default:
                break;
            }
        }
        project->endBatch();
        // The row selection is emptied after the batch, since the rows it named were just removed.
        setSelectedProperties({});
        return;
    }
    case 3: {
        const model::ProjectSnapshot fresh = project->snapshot();
        QList<model::Id> layers;
        for (const model::Id id : selectedLayerIds()) {
            const model::Layer* layer = fresh.layerById(compId, id);
            if (layer && !layer->switches.locked)
                layers.append(id);
        }
        if (!layers.isEmpty())
            project->deleteLayers(compId, layers);
        return;
    }
    default:
        return;
    }
}

// With focus 0 there is nothing to cut. Copying runs first so the clipboard is filled before the
// items are removed.
void TimelineController::cut()
{
    if (selectionFocus() == 0)
        return;
    copy();
    deleteSelected();
}

void TimelineController::clearSelection()
{
    model::Selection* selection = this->selection();
    if (!selection)
        return;
    setSelectedProperties({});
    selection->clear();
}

// Splits the layers returned by revealTargets at the playhead, as one change, and selects the
// pieces splitLayer returns.
void TimelineController::splitLayers()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::Id compId = d->compId;
    const double t = currentTime();
    const QList<model::Id> targets = revealTargets();
    QList<model::Id> made;
    project->beginBatch(tr("Split Layer"), model::Project::NotifyAtEnd);
    for (const model::Id id : targets) {
        const model::ProjectSnapshot fresh = project->snapshot();
        const model::Layer* layer = fresh.layerById(compId, id);
        if (!layer || layer->switches.locked)
            continue;
        // A cut at or within the margin of a layer's in or out point is skipped. For example, with
        // in 0 and out 10, a cut at 10 is skipped and a cut at 5 splits.
        if (t <= layer->in + kSplitMargin || t >= layer->out - kSplitMargin)
            continue;
        if (const model::Id part = project->splitLayer(compId, id, t))
            made.append(part);
    }
    project->endBatch();
    if (!made.isEmpty() && selection())
        selection()->setLayers(made);
}

void TimelineController::precomposeDialog()
{
    const QList<model::Id> layers = selectedLayerIds();
    if (layers.isEmpty())
        return;
    // A single layer offers its own name as the base and allows leaving its attributes only when
    // its source item exists; a group gets the generic base.
    QString base = tr("Pre-comp");
    bool canLeave = false;
    if (layers.size() == 1) {
        if (const model::Layer* layer = layerById(layers.first())) {
            base = tr("%1 Comp").arg(d->snapshot.layerDisplayName(*layer));
            canLeave = d->snapshot.itemById(layer->source) != nullptr;
        }
    }
    int n = 1;
    const auto numbered = [&base](int number) { return QStringLiteral("%1 %2").arg(base, QString::number(number)); };
    // The suffix counts up to the first free composition name. For example, if "Pre-comp 1"
    // exists, the dialog proposes "Pre-comp 2".
    while (d->snapshot.itemByName(numbered(n), model::ItemTypeComposition))
        ++n;

    PrecomposeDialog dialog(numbered(n), canLeave, dialogParent());
    if (!execDialog(&dialog))
        return;
    // The layers are looked up again: the selection may have changed while the dialog was open.
    precomposeSelected(dialog.name(), dialog.moveAllAttributes(), dialog.openNewComposition());
}

// Returns the new composition's id, or 0 on failure. After success it either opens the new
// composition or selects the layer that now stands for it.
model::Id TimelineController::precomposeSelected(const QString& name, bool moveAll, bool openNew)
{
    model::Project* project = this->project();
    const QList<model::Id> layers = selectedLayerIds();
    if (!project || !comp() || layers.isEmpty())
        return 0;
    const model::Id compId = d->compId;
    const QString nestedName = name.isEmpty() ? tr("Pre-comp 1") : name;
    // The snapshot from before the change is what lets the warnings describe the links the move
    // cut.
    const model::ProjectSnapshot before = project->snapshot();
    const model::Id made = project->precompose(compId, layers, nestedName, moveAll);
    if (!made) {
        showMessage(project->lastError());
        return 0;
    }
    const model::ProjectSnapshot fresh = project->snapshot();
    const model::Composition* composition = fresh.compositionById(compId);
    model::Id replacing = 0;
    if (composition) {
        // The replacing layer is the first layer in the composition whose source is the new
        // composition.
        for (const auto& layer : composition->layers) {
            if (layer->source == made) {
                replacing = layer->id;
                break;
            }
        }
    }
    // Parents, mattes and layer parameters cannot reach across compositions; the user is told which were cut, as a
    // layer that lost its parent may jump.
    const QStringList warnings = moveAll && replacing != 0
                                     ? model::precomposeCrossingWarnings(before, compId, layers, nestedName, replacing,
                                                                         model::PrecomposeWarningForm::NamesOnly)
                                     : QStringList();
    if (openNew) {
        openComp(made);
    } else if (replacing != 0) {
        if (model::Selection* selection = this->selection())
            selection->setLayers({replacing});
    }
    if (!warnings.isEmpty())
        qv::ui::showMessage(dialogParent(), tr("Pre-compose"), warnings.join(QLatin1Char('\n')));
    return made;
}

// Index 0 is the top of the stack. Mode 0 moves the layers to the top, 1 moves them up one place,
// 2 moves them down one place, and any other mode moves them to the bottom. For example, with 5
// layers, 2 selected and the first at index 3, the targets are 0, 2, 3 and 3.
void TimelineController::arrangeLayers(int mode)
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition)
        return;
    // Locked layers stay where they are; they count among the layers the others move past.
    const QList<model::Id> layers = unlockedLayers(*composition, selectedLayerIds());
    if (layers.isEmpty())
        return;
    const int count = int(composition->layers.size());
    const int selected = int(layers.size());
    // In stack order, so every layer above the first selected one stays.
    const int above = composition->layerIndex(layers.first());
    int target = count - selected;
    if (mode == 0)
        target = 0;
    else if (mode == 1)
        target = std::max(above - 1, 0);
    else if (mode == 2)
        target = std::min(above + 1, count - selected);
    project->reorderLayers(d->compId, layers, target);
}

// Moves the unlocked layers among those asked to sit above the index-th layer that was not asked
// to move. A negative index passes -1 through.
void TimelineController::reorderLayers(const QList<model::Id>& layers, int index)
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition || layers.isEmpty())
        return;
    const QList<model::Id> moving = unlockedLayers(*composition, layers);
    if (moving.isEmpty())
        return;
    // The index counts places among the layers not asked to move; locked ones among those asked stay put, so it is
    // counted again with them in: the moved layers land just above the same layer they were dropped above.
    const QSet<model::Id> asked(layers.cbegin(), layers.cend());
    const QSet<model::Id> moved(moving.cbegin(), moving.cend());
    int others = 0;
    int target = 0;
    for (const auto& layer : composition->layers) {
        // For example, with stack A, B, C, D, asked B and C, C locked, and index 1: A adds 1,
        // locked C adds 1, and D stops the loop, so the target is 2. An index past the last layer
        // lets the loop run out and counts every layer that does not move.
        if (!asked.contains(layer->id) && others++ == index)
            break;
        if (!moved.contains(layer->id))
            ++target;
    }
    project->reorderLayers(d->compId, moving, index < 0 ? -1 : target);
}

void TimelineController::renameLayer(model::Id layer, const QString& name)
{
    model::Project* project = this->project();
    if (project && comp())
        project->setLayerName(d->compId, layer, name);
}

// A composition source opens in the timeline. Any other source goes to a viewer panel, or failing
// that it is selected as an item and the viewer panel is shown.
void TimelineController::openLayerSource()
{
    const QList<model::Id> layers = selectedLayerIds();
    if (layers.isEmpty())
        return;
    const model::Layer* layer = layerById(layers.first());
    const model::Item* item = layer ? d->snapshot.itemById(layer->source) : nullptr;
    if (!item)
        return;
    const model::Id layerId = layer->id;
    const model::Id itemId = item->id;
    if (item->type == model::ItemTypeComposition) {
        openComp(itemId);
        return;
    }

    // The panel is looked for under the host first, then under the dialog parent's window.
    QObject* viewer = findViewerPanel(d->context.host);
    if (!viewer) {
        if (QWidget* parent = dialogParent())
            viewer = findViewerPanel(parent->window());
    }
    if (viewer) {
        // invokeMethod returns false when the viewer has no such invokable, which moves on to the
        // next fallback.
        if (QMetaObject::invokeMethod(viewer, "openLayerViewer", Q_ARG(qlonglong, qlonglong(layerId))))
            return;
        if (QMetaObject::invokeMethod(viewer, "openFootageViewer", Q_ARG(qlonglong, qlonglong(itemId))))
            return;
    }

    if (model::Selection* selection = this->selection())
        selection->setItems({itemId});
    if (d->context.showPanel)
        d->context.showPanel(QStringLiteral("viewer"));
}

void TimelineController::layerSettings()
{
    const QList<model::Id> layers = selectedLayerIds();
    if (layers.isEmpty())
        return;
    const model::Layer* layer = layerById(layers.first());
    if (!layer)
        return;
    const model::Id layerId = layer->id;
    const model::Item* item = d->snapshot.itemById(layer->source);
    // A solid's settings open with its item selected, so that dialog acts on the right solid;
    // every other layer asks for a rename instead.
    if (item && item->type == model::ItemTypeSolid && d->context.openNamed) {
        if (model::Selection* selection = this->selection())
            selection->setItems({item->id});
        d->context.openNamed(QStringLiteral("solidSettings"));
        return;
    }
    emit renameRequested(layerId);
}

} // namespace qv::ui
