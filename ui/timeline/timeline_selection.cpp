/*
 * Turns clicks on timeline rows into changes of the shared model::Selection, and reports what is
 * selected in the open composition. Layers, properties and keyframes live in the Selection. Group
 * rows are kept in the controller's own d->propertySelection, and only their mask entries are
 * mirrored into the Selection. selectRow branches on the row kind: a plain click replaces, ctrl
 * toggles, and shift extends. A shift click on a layer row extends from d->anchorLayer, which the
 * other clicks set to the clicked layer. The query methods filter the Selection down to d->compId,
 * and return layers in stack order rather than click order.
 */
#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

#include "model/composition.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/property.h"

#include <algorithm>

namespace qv::ui {

namespace {

// The mask a group path stands for ("masks/<id>" and what lies below it), or 0.
model::Id maskIdOfPath(const QString& path)
{
    // A path counts only with the exact "masks/" prefix. For example, "masks/7/path" gives 7,
    // while "masks/x" or plain "masks" gives 0, which callers read as "not a mask".
    if (!path.startsWith(QLatin1String("masks/")))
        return 0;
    bool ok = false;
    // Section 1 is the text between the first and second slash, parsed in base 10. A failed parse
    // leaves ok false.
    const model::Id id = path.section(QLatin1Char('/'), 1, 1).toLongLong(&ok, 10);
    return ok ? id : 0;
}

} // namespace

const QList<TimelineController::SelectedProperty>& TimelineController::propertySelection() const
{
    return d->propertySelection;
}

void TimelineController::setSelectedProperties(const QList<SelectedProperty>& properties)
{
    // An equal list returns early, so an unchanged pick neither rewrites the Selection's masks nor
    // emits selectionChanged.
    if (properties == d->propertySelection)
        return;
    d->propertySelection = properties;
    if (model::Selection* selection = this->selection()) {
        // Mask rows are the one kind of group row other panels act on, so they reach the shared Selection.
        QList<model::MaskRef> masks;
        // Several rows of one mask, such as "masks/7" and "masks/7/path" on the same layer,
        // collapse into one MaskRef.
        for (const SelectedProperty& entry : properties) {
            const model::Id mask = maskIdOfPath(entry.path);
            const model::MaskRef ref{entry.layer, mask};
            if (mask != 0 && !masks.contains(ref))
                masks.append(ref);
        }
        // This is called even with an empty list, so picking only non-mask rows, or none, clears
        // the masks in the Selection.
        selection->setMasks(masks);
    }
    emit selectionChanged();
}

bool TimelineController::isPropertySelected(model::Id layer, const QString& path) const
{
    return d->propertySelection.contains(SelectedProperty{layer, path});
}

void TimelineController::selectRow(int row, Qt::KeyboardModifiers modifiers)
{
    model::Selection* selection = this->selection();
    if (row < 0 || row >= d->rows.size() || !selection)
        return;
    // A copy: the selection's signals reach views that may ask for new rows.
    const TlRow clicked = d->rows[row];
    const model::Id layer = clicked.layerId;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);

    switch (clicked.kind) {
    case TlRow::Layer:
        // With an anchor, shift replaces the layers with the range and ignores ctrl. The anchor is
        // left unchanged, so further shift clicks still extend from the same layer.
        if (shift && d->anchorLayer != 0) {
            selectLayerRange(d->anchorLayer, layer);
            return;
        }
        if (ctrl) {
            selection->toggleLayer(layer);
            d->anchorLayer = layer;
            return;
        }
        // A plain layer click drops properties and keyframes before picking the layer, so the
        // layer alone is selected.
        selection->setProperties({});
        selection->setKeyframes({});
        selection->setLayers({layer});
        d->anchorLayer = layer;
        // Shift without an anchor only starts a range; the group rows picked so far stay.
        if (!shift)
            setSelectedProperties({});
        return;

    case TlRow::Group: {
        // The row's layer is selected only when it is not already, so a multi-layer selection
        // survives a click on a group row.
        if (!selection->isLayerSelected(layer))
            selection->setLayers({layer});
        const SelectedProperty entry{layer, clicked.path};
        // Ctrl and shift extend the current group rows. A plain click starts from an empty list.
        QList<SelectedProperty> list = (ctrl || shift) ? d->propertySelection : QList<SelectedProperty>();
        // Only ctrl removes a row that is already listed. A shift click on a listed row keeps it
        // and does not add it twice.
        if (ctrl && list.contains(entry)) {
            list.removeAll(entry);
        } else {
            if (!list.contains(entry))
                list.append(entry);
            // A plain click also empties the Selection's properties and keyframes, so the group
            // row is the only focus below the layer.
            if (!ctrl && !shift) {
                selection->setProperties({});
                selection->setKeyframes({});
            }
        }
        setSelectedProperties(list);
        d->anchorLayer = layer;
        return;
    }

    case TlRow::PropertyRow:
    case TlRow::Expression: {
        if (!selection->isLayerSelected(layer))
            selection->setLayers({layer});
        const model::PropertyRef ref = rowRef(clicked);
        // Without ctrl, the property and every one of its keyframes are selected. Shift adds them
        // to what is already there, and a plain click replaces it.
        if (!ctrl) {
            QList<model::PropertyRef> properties = shift ? selection->properties() : QList<model::PropertyRef>();
            if (!properties.contains(ref))
                properties.append(ref);
            selection->setProperties(properties);

            QList<model::KeyRef> keys = shift ? selection->keyframes() : QList<model::KeyRef>();
            if (clicked.property) {
                for (const model::Keyframe& key : clicked.property->keyframes) {
                    // A key counts as listed when it has the same property and the exact same
                    // time. For example, with keys at 0 s and 1 s and a shift selection that
                    // already holds this property's 0 s key, only the 1 s key is appended.
                    const bool listed = std::any_of(keys.cbegin(), keys.cend(), [&](const model::KeyRef& k) {
                        return k.propertyRef() == ref && k.time == key.t;
                    });
                    if (!listed)
                        keys.append(model::KeyRef{ref.compId, ref.layerId, ref.path, key.t});
                }
            }
            selection->setKeyframes(keys);
            // A property click ends any group-row selection.
            setSelectedProperties({});
        } else if (selection->isPropertySelected(ref)) {
            selection->deselectProperty(ref);
            QList<model::KeyRef> keys = selection->keyframes();
            keys.removeIf([&](const model::KeyRef& k) { return k.propertyRef() == ref; });
            selection->setKeyframes(keys);
        } else {
            selection->selectProperty(ref, true);
        }
        d->anchorLayer = layer;
        return;
    }

    default:
        // Waveform rows select nothing.
        return;
    }
}

// Replaces the layer selection with every visible layer between the anchor and the clicked layer,
// inclusive, in stack order.
void TimelineController::selectLayerRange(model::Id anchor, model::Id layer)
{
    const model::Composition* composition = comp();
    model::Selection* selection = this->selection();
    if (!composition || !selection)
        return;
    const int b = composition->layerIndex(layer);
    if (b < 0)
        return;
    // An anchor that is no longer in the composition collapses the range to the clicked layer.
    int a = composition->layerIndex(anchor);
    if (a < 0)
        a = b;
    QList<model::Id> ids;
    // Either direction works. For example, an anchor at index 5 and a click at index 2 take
    // indices 2 through 5.
    for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
        const model::Layer* candidate = composition->layers[i].get();
        // A hidden shy layer has no row, so a range drawn over the rows must not pick it up.
        if (!candidate || (composition->hideShy && candidate->switches.shy))
            continue;
        ids.append(candidate->id);
    }
    selection->setLayers(ids);
}

// Keeps only the keys of the open composition. With no composition open, the list is empty.
QList<model::KeyRef> TimelineController::selectedKeys() const
{
    QList<model::KeyRef> keys;
    const model::Selection* selection = this->selection();
    if (!selection || d->compId == 0)
        return keys;
    for (const model::KeyRef& key : selection->keyframes()) {
        if (key.compId == d->compId)
            keys.append(key);
    }
    return keys;
}

QList<model::Id> TimelineController::selectedLayerIds() const
{
    QList<model::Id> ids;
    const model::Selection* selection = this->selection();
    const model::Composition* composition = comp();
    if (!selection || !composition)
        return ids;
    const QList<model::Id>& selected = selection->layers();
    if (selected.isEmpty())
        return ids;
    // Stack order, not the order of clicks; a set, since both lists can be long.
    const QSet<model::Id> chosen(selected.cbegin(), selected.cend());
    for (const auto& layer : composition->layers) {
        if (chosen.contains(layer->id))
            ids.append(layer->id);
    }
    return ids;
}

// Returns the explicitly selected properties first, then each property that owns a selected
// keyframe. Each property appears once, and every entry belongs to the open composition.
QList<model::PropertyRef> TimelineController::selectedPropertyRefs() const
{
    QList<model::PropertyRef> refs;
    const model::Selection* selection = this->selection();
    if (!selection || d->compId == 0)
        return refs;
    QSet<model::PropertyRef> seen;
    const auto add = [&](const model::PropertyRef& ref) {
        if (ref.compId != d->compId || seen.contains(ref))
            return;
        seen.insert(ref);
        refs.append(ref);
    };
    for (const model::PropertyRef& ref : selection->properties())
        add(ref);
    for (const model::KeyRef& key : selection->keyframes())
        add(key.propertyRef());
    return refs;
}

// Reports the most specific kind of selection by priority: 1 for keyframes, 2 for group rows, 3
// for layers, and 0 for nothing or no composition. Keyframes win even when layers are also
// selected.
int TimelineController::selectionFocus() const
{
    const model::Selection* selection = this->selection();
    if (!selection || !comp())
        return 0;
    if (!selectedKeys().isEmpty())
        return 1;
    if (!d->propertySelection.isEmpty())
        return 2;
    return selection->layers().isEmpty() ? 0 : 3;
}

} // namespace qv::ui
