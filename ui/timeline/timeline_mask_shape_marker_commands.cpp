/*
 * Runs timeline commands for masks, shape-layer contents, text animators and markers. Mask
 * commands work on pairs of layer id and mask id. The pairs come from selected mask rows when
 * there are any, otherwise from every mask on the selected layers. Several commands run one
 * Project batch and re-read a snapshot for each pair, so reads follow the edits already made.
 * Commands that add elements then update the view state (revealed paths, expanded keys), bump
 * layer versions and rebuild rows; new masks and shape nodes are then selected. Marker dialogs go
 * through runMarkerDialog and replaceMarker, which rebuild the whole marker list and write it
 * back.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/marker_list.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/shape_schema.h"
#include "ui/timeline/marker_dialog.h"
#include "ui/timeline/timeline_controller_p.h"
#include "ui/timeline/timeline_mask_rect.h"
#include "ui/timeline/timeline_paths.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

using model::Id;
using MaskPair = QPair<Id, Id>;

// These element paths are the row paths used for expansion keys, revealed lists and selection; a
// mask's path value is written at its element path plus "/path".
QString maskElementPath(Id mask)
{
    return QStringLiteral("masks/%1").arg(mask);
}

QString shapeElementPath(Id node)
{
    return QStringLiteral("contents/%1").arg(node);
}

QString animatorElementPath(Id animator)
{
    return QStringLiteral("text.animators/%1").arg(animator);
}

// The element id of a selected row of the kind, or 0: rows inside the element (a mask's path group) do not count.
Id rowElementOfKind(const TimelineController::SelectedProperty& entry, int kind)
{
    return Timeline::pathKind(entry.path) == kind ? Timeline::idFromPath(entry.path) : 0;
}

// The masks of the selected mask rows that still exist, in row order: layers top first, masks in list order.
QList<MaskPair> maskRowPairsInRowOrder(const QList<TimelineController::SelectedProperty>& selected,
                                       const model::Composition& composition)
{
    // A set first, so duplicate rows collapse and the order comes from the composition walk below
    // rather than from the selection.
    QSet<MaskPair> wanted;
    for (const TimelineController::SelectedProperty& entry : selected) {
        if (const Id mask = rowElementOfKind(entry, Timeline::PathKindMask))
            wanted.insert({entry.layer, mask});
    }
    QList<MaskPair> pairs;
    if (wanted.isEmpty())
        return pairs;
    // Walking the composition drops any pair whose layer or mask no longer exists.
    for (const auto& layer : composition.layers) {
        for (const model::Mask& mask : layer->masks) {
            if (wanted.contains({layer->id, mask.id}))
                pairs.append({layer->id, mask.id});
        }
    }
    return pairs;
}

// Groups and geometry (rectangle, ellipse, polystar, path) go above the paints and operators of their list, so that
// those still act on them.
bool placesAbovePaints(int shapeType)
{
    // Every type numbered from ShapeTypeGroup through ShapeTypePath counts as group or geometry.
    return shapeType >= model::ShapeTypeGroup && shapeType <= model::ShapeTypePath;
}

} // namespace

QList<QPair<model::Id, model::Id>> TimelineController::selectedMasks() const
{
    const model::Composition* composition = comp();
    if (!composition)
        return {};
    // Selected mask rows take precedence; only when there are none do the selected layers give all
    // their masks.
    QList<MaskPair> pairs = maskRowPairsInRowOrder(d->propertySelection, *composition);
    if (!pairs.isEmpty())
        return pairs;
    for (const Id id : selectedLayerIds()) {
        if (const model::Layer* layer = composition->layerById(id)) {
            for (const model::Mask& mask : layer->masks)
                pairs.append({id, mask.id});
        }
    }
    return pairs;
}

void TimelineController::newMask()
{
    model::Project* project = this->project();
    const Id compId = d->compId;
    if (!project || !comp())
        return;
    QList<SelectedProperty> made;
    forEachSelectedLayer(QStringLiteral("New Mask"), [&](const model::Layer& layer) {
        // The project refuses masks on audio layers; not asking keeps the batch quiet.
        if (layer.type == model::LayerTypeAudio)
            return;
        // A fresh snapshot is taken for each layer, because masks added to earlier layers in this
        // loop have already changed the project.
        const model::ProjectSnapshot current = project->snapshot();
        const model::Composition* composition = current.compositionById(compId);
        if (!composition)
            return;
        const model::PathShape path = model::PathShape::fromRect(Timeline::newMaskRect(current, *composition, layer));
        // An id of 0 means no mask was added, and that layer gets no new row.
        if (const Id mask = project->addMaskFromPath(compId, layer.id, path, QString(), model::MaskModeAdd))
            made.append({layer.id, maskElementPath(mask)});
    });
    if (made.isEmpty())
        return;

    ViewState& state = viewState();
    for (const SelectedProperty& row : std::as_const(made)) {
        // If the layer has a revealed list, the new mask path joins it; otherwise the layer row
        // and its masks group are expanded.
        const auto revealed = state.revealed.find(row.layer);
        if (revealed != state.revealed.end()) {
            if (!revealed->contains(row.path))
                revealed->append(row.path);
        } else {
            state.expanded.insert(expansionKey(row.layer, QString()));
            state.expanded.insert(expansionKey(row.layer, QStringLiteral("masks")));
        }
        state.expanded.insert(expansionKey(row.layer, row.path));
        bumpLayerVersion(row.layer);
    }
    // Rows are rebuilt before setSelectedProperties so that the new mask rows exist when they are
    // selected.
    rebuildRows();
    setSelectedProperties(made);
}

void TimelineController::removeMasks(bool all)
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition)
        return;
    QList<MaskPair> pairs;
    // With all, every mask of the selected layers is taken and mask rows are ignored; otherwise
    // only selected mask rows count, with no fallback to the selected layers.
    if (all) {
        for (const Id id : selectedLayerIds()) {
            if (const model::Layer* layer = composition->layerById(id)) {
                for (const model::Mask& mask : layer->masks)
                    pairs.append({id, mask.id});
            }
        }
    } else {
        pairs = maskRowPairsInRowOrder(d->propertySelection, *composition);
    }
    if (pairs.isEmpty())
        return;
    const Id compId = d->compId;
    project->beginBatch(all ? QStringLiteral("Remove All Masks") : QStringLiteral("Remove Mask"),
                        model::Project::NotifyAtEnd);
    // One removeMasks call per pair, each with a single mask id.
    for (const MaskPair& pair : std::as_const(pairs))
        project->removeMasks(compId, pair.first, {pair.second});
    project->endBatch();
}

void TimelineController::resetMask()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const QList<MaskPair> pairs = selectedMasks();
    if (pairs.isEmpty())
        return;
    const Id compId = d->compId;
    const double time = currentTime();
    project->beginBatch(QStringLiteral("Reset Mask"), model::Project::NotifyAtEnd);
    // The snapshot is re-read for each pair after the earlier resets; a composition or layer
    // missing from it is skipped.
    for (const MaskPair& pair : pairs) {
        const model::ProjectSnapshot current = project->snapshot();
        const model::Composition* composition = current.compositionById(compId);
        const model::Layer* layer = current.layerById(compId, pair.first);
        if (!composition || !layer)
            continue;
        const model::PathShape path = model::PathShape::fromRect(Timeline::newMaskRect(current, *composition, *layer));
        // The rectangle is written as the mask path's value at the current time.
        project->setValueAtTime({compId, pair.first, maskElementPath(pair.second) + QStringLiteral("/path")}, time,
                                QVariant::fromValue(path));
    }
    project->endBatch();
}

void TimelineController::editSelectedMasks(const QString& label, std::function<void(model::MaskAttributes&)> fn)
{
    model::Project* project = this->project();
    // A null fn ends the command before any batch begins.
    if (!project || !fn)
        return;
    const QList<MaskPair> pairs = selectedMasks();
    if (pairs.isEmpty())
        return;
    const Id compId = d->compId;
    project->beginBatch(label, model::Project::NotifyAtEnd);
    for (const MaskPair& pair : pairs) {
        const model::ProjectSnapshot current = project->snapshot();
        const model::Layer* layer = current.layerById(compId, pair.first);
        const model::Mask* mask = layer ? layer->maskById(pair.second) : nullptr;
        if (!mask)
            continue;
        // The attributes start from the mask's current values, so fn changes only what it sets and
        // everything else is written back unchanged.
        model::MaskAttributes attributes{mask->name, mask->color, mask->mode, mask->inverted, mask->locked};
        fn(attributes);
        project->setMaskAttributes(compId, pair.first, pair.second, attributes);
    }
    project->endBatch();
}

void TimelineController::setMaskMode(model::MaskMode mode)
{
    editSelectedMasks(QStringLiteral("Mask Mode"),
                      [mode](model::MaskAttributes& attributes) { attributes.mode = mode; });
}

// Each selected mask flips its own inverted state, so a mixed selection stays mixed.
void TimelineController::toggleMaskInverted()
{
    editSelectedMasks(QStringLiteral("Invert Mask"),
                      [](model::MaskAttributes& attributes) { attributes.inverted = !attributes.inverted; });
}

void TimelineController::toggleMaskLocked()
{
    editSelectedMasks(QStringLiteral("Lock Mask"),
                      [](model::MaskAttributes& attributes) { attributes.locked = !attributes.locked; });
}

void TimelineController::addShapeNode(model::Id layerId, model::Id group, int shapeType)
{
    model::Project* project = this->project();
    const model::Layer* layer = layerById(layerId);
    if (!project || !layer || layer->type != model::LayerTypeShape)
        return;

    // A group that is not found leaves the top level to count in; the project then refuses the edit.
    const model::ShapeNode* parent = group != 0 ? layer->shapeNodeById(group) : nullptr;
    const QList<model::ShapeNode>& target = parent ? parent->contents : layer->contents;

    // The new node's number counts the nodes of its type already in the target list: with two
    // rectangles there, the name ends in 3.
    const auto sameType = std::count_if(target.cbegin(), target.cend(),
                                        [shapeType](const model::ShapeNode& node) { return node.type == shapeType; });
    const QString name = QStringLiteral("%1 %2").arg(model::schema::shapeTypeDisplayName(shapeType)).arg(sameType + 1);
    const model::ShapeNode node = model::schema::makeShapeNode(shapeType, name);

    // -1 is passed when no position is chosen. Group and geometry nodes are placed before the
    // first paint or operator: contents [Rect, Fill, Stroke] gives index 1 for a new ellipse.
    int index = -1;
    if (placesAbovePaints(shapeType)) {
        const auto paint = std::find_if(target.cbegin(), target.cend(),
                                        [](const model::ShapeNode& n) { return !placesAbovePaints(n.type); });
        if (paint != target.cend())
            index = int(paint - target.cbegin());
    }

    const Id added = project->addShapeNode(d->compId, layerId, node, group, index);
    // An id of 0 means the project refused; its last error is shown and the view is left
    // unchanged.
    if (added == 0) {
        showMessage(project->lastError());
        return;
    }

    ViewState& state = viewState();
    // The contents group, any parent group and the new node are expanded so that the rows lead
    // down to the new node before it is selected.
    state.expanded.insert(expansionKey(layerId, QStringLiteral("contents")));
    if (group != 0)
        state.expanded.insert(expansionKey(layerId, shapeElementPath(group)));
    state.expanded.insert(expansionKey(layerId, shapeElementPath(added)));
    bumpLayerVersion(layerId);
    rebuildRows();
    setSelectedProperties({SelectedProperty{layerId, shapeElementPath(added)}});
}

void TimelineController::addTextAnimator(const QString& property)
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    // Per layer, the animator of its selected animator row latest in the selection.
    QHash<Id, Id> selectedAnimator;
    // Later entries overwrite earlier ones for the same layer, so the animator row selected last
    // wins.
    for (const SelectedProperty& entry : std::as_const(d->propertySelection)) {
        if (const Id animator = rowElementOfKind(entry, Timeline::PathKindTextAnimator))
            selectedAnimator.insert(entry.layer, animator);
    }

    const Id compId = d->compId;
    QList<Id> touched;
    forEachSelectedLayer(QStringLiteral("Add Text Animator"), [&](const model::Layer& layer) {
        if (layer.type != model::LayerTypeText)
            return;
        Id animator = selectedAnimator.value(layer.id);
        // With a selected animator, the property is added to it. Otherwise a new animator is made
        // that holds only this property, and if that add is refused (id 0) the layer's view is
        // left as it is.
        if (animator != 0) {
            project->addTextAnimatorProperty(compId, layer.id, animator, property);
        } else {
            animator = project->addTextAnimator(compId, layer.id, {property}, QString());
            if (animator == 0)
                return;
        }
        const QString path = animatorElementPath(animator);
        ViewState& state = viewState();
        const auto revealed = state.revealed.find(layer.id);
        if (revealed != state.revealed.end()) {
            if (!revealed->contains(path))
                revealed->append(path);
        } else {
            state.expanded.insert(expansionKey(layer.id, QString()));
        }
        state.expanded.insert(expansionKey(layer.id, QStringLiteral("text")));
        state.expanded.insert(expansionKey(layer.id, path));
        touched.append(layer.id);
    });
    // Layer versions are bumped and rows rebuilt once, after every layer, and only if some text
    // layer was handled.
    if (touched.isEmpty())
        return;
    for (const Id layer : std::as_const(touched))
        bumpLayerVersion(layer);
    rebuildRows();
}

void TimelineController::addRangeSelector()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    QList<SelectedProperty> animators;
    for (const SelectedProperty& entry : std::as_const(d->propertySelection)) {
        if (rowElementOfKind(entry, Timeline::PathKindTextAnimator) != 0)
            animators.append(entry);
    }
    if (animators.isEmpty())
        return;
    const Id compId = d->compId;
    project->beginBatch(QStringLiteral("Add Range Selector"), model::Project::NotifyAtEnd);
    for (const SelectedProperty& entry : std::as_const(animators))
        project->addRangeSelector(compId, entry.layer, Timeline::idFromPath(entry.path));
    project->endBatch();
}

void TimelineController::addMarker()
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    // A new marker sits at the current time, with an empty comment and zero in its other fields.
    const model::Marker marker{currentTime(), QString(), 0.0, 0};
    const QList<Id> layers = selectedLayerIds();
    const Id compId = d->compId;
    // A marker already at the current time is left as it is: the project's add would overwrite its comment.
    if (layers.isEmpty()) {
        // With no layers selected, the marker goes on the composition as a single edit, outside
        // any batch.
        if (!model::findMarkerAt(comp()->markers, marker.time))
            project->addCompMarker(compId, marker);
        return;
    }
    project->beginBatch(QStringLiteral("Add Marker"), model::Project::NotifyAtEnd);
    for (const Id layer : layers) {
        const model::Layer* found = layerById(layer);
        // A layer that is no longer found is skipped.
        if (found && !model::findMarkerAt(found->markers, marker.time))
            project->addLayerMarker(compId, layer, marker);
    }
    project->endBatch();
}

void TimelineController::addCompMarkerDialog()
{
    const model::Composition* composition = comp();
    if (!composition)
        return;
    // At an occupied time the dialog edits the marker there rather than replacing it with an empty one.
    if (const model::Marker* existing = model::findMarkerAt(composition->markers, currentTime())) {
        // runMarkerDialog later matches this copy, not the list entry, to find the marker to
        // replace.
        const model::Marker copy = *existing;
        runMarkerDialog(copy, true, 0, false);
        return;
    }
    // Only this call passes isNew as true, so a delete chosen in this dialog leads to no edit.
    runMarkerDialog(model::Marker{currentTime(), QString(), 0.0, 0}, true, 0, true);
}

void TimelineController::editCompMarkerAt(double time)
{
    const model::Composition* composition = comp();
    if (!composition)
        return;
    if (const model::Marker* marker = model::findMarkerAt(composition->markers, time)) {
        const model::Marker copy = *marker;
        runMarkerDialog(copy, true, 0, false);
    }
}

void TimelineController::editLayerMarkerAt(model::Id layerId, double time)
{
    const model::Layer* layer = layerById(layerId);
    if (!layer)
        return;
    if (const model::Marker* marker = model::findMarkerAt(layer->markers, time)) {
        const model::Marker copy = *marker;
        runMarkerDialog(copy, false, layerId, false);
    }
}

void TimelineController::runMarkerDialog(const model::Marker& marker, bool compMarker, model::Id layer, bool isNew)
{
    model::Project* project = this->project();
    if (!project || !comp())
        return;
    const model::FrameRate rate = frameRate();
    model::Marker edited;
    bool deleted = false;
    {
        MarkerDialog dialog(marker, rate, compMarker, dialogParent());
        if (!execDialog(&dialog))
            return;
        edited = dialog.marker();
        deleted = dialog.deleteRequested();
    }
    // Deleting a marker that was never added needs no edit.
    if (deleted && isNew)
        return;
    if (!deleted) {
        // The dialog's time fields snap to frames: a field left as shown keeps the marker's own value, so a marker
        // between frames does not move when only its comment changes.
        const MarkerDialog untouched(marker, rate, compMarker, nullptr);
        const model::Marker shown = untouched.marker();
        // For example, a marker at 1.01 shows as the frame at 1.0; if the field still reads 1.0,
        // the saved time stays 1.01.
        if (edited.time == shown.time)
            edited.time = marker.time;
        if (edited.duration == shown.duration)
            edited.duration = marker.duration;
        // An existing marker that comes back unchanged writes nothing.
        if (!isNew && edited == marker)
            return;
    }

    project->beginBatch(isNew ? QStringLiteral("Add Marker") : QStringLiteral("Edit Marker"),
                        model::Project::NotifyAtEnd);
    // lastOfEqual is false, so the first marker equal to the old one is replaced. A new marker has
    // no old one, and a delete has no replacement.
    replaceMarker(compMarker, layer, isNew ? nullptr : &marker, false, deleted ? nullptr : &edited);
    project->endBatch();
}

bool TimelineController::replaceMarker(bool compMarker, model::Id layer, const model::Marker* old, bool lastOfEqual,
                                       const model::Marker* replacement)
{
    model::Project* project = this->project();
    if (!project)
        return false;
    // The whole list is written back, so a marker at the replacement's time is kept beside it.
    const Id compId = d->compId;
    const model::ProjectSnapshot fresh = project->snapshot();
    const model::Composition* composition = fresh.compositionById(compId);
    const model::Layer* marked = compMarker ? nullptr : fresh.layerById(compId, layer);
    if (!composition || (!compMarker && !marked))
        return false;
    // The list is copied from a fresh snapshot, edited, and then written back as a whole.
    QList<model::Marker> markers = compMarker ? composition->markers : marked->markers;
    if (old) {
        // When the list holds equal markers, lastOfEqual decides which one is removed; if the old
        // marker is not found, the call returns false and writes nothing.
        const qsizetype index = lastOfEqual ? markers.lastIndexOf(*old) : markers.indexOf(*old);
        if (index < 0)
            return false;
        markers.removeAt(index);
    }
    // The replacement is appended to the end of the list.
    if (replacement)
        markers.append(*replacement);
    // Returns the result of the project's write.
    return compMarker ? project->setCompMarkers(compId, markers) : project->setLayerMarkers(compId, layer, markers);
}

void TimelineController::setNumberedCompMarker(int n)
{
    model::Project* project = this->project();
    const model::Composition* composition = comp();
    if (!project || !composition)
        return;
    const QString text = QString::number(n);
    const double time = currentTime();
    QList<model::Marker> markers;
    for (const model::Marker& marker : composition->markers) {
        // Drops any marker already carrying this number and any within kKeyTimeTolerance of the
        // current time. Setting 3 at 5.0 removes an older "3" at 2.0 as well as a marker at 5.0.
        if (marker.comment != text && std::abs(marker.time - time) > model::kKeyTimeTolerance)
            markers.append(marker);
    }
    markers.append(model::Marker{time, text, 0.0, 0});
    // stable_sort puts the list in time order and keeps markers with equal times in their former
    // order.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const model::Marker& a, const model::Marker& b) { return a.time < b.time; });
    project->setCompMarkers(d->compId, markers);
}

} // namespace qv::ui
