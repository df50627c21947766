#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

#include "model/composition.h"
#include "model/document/selection.h"

namespace qv::ui {

const QList<TimelineController::SelectedProperty>& TimelineController::propertySelection() const
{
    return d->propertySelection;
}

void TimelineController::setSelectedProperties(const QList<SelectedProperty>& properties)
{
    d->propertySelection = properties;
    emit selectionChanged();
}

bool TimelineController::isPropertySelected(model::Id layer, const QString& path) const
{
    return d->propertySelection.contains(SelectedProperty{layer, path});
}

// Row clicks are not built yet.
void TimelineController::selectRow(int, Qt::KeyboardModifiers) {}

void TimelineController::selectLayerRange(model::Id, model::Id) {}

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
    const QList<model::Id> selected = selection->layers();
    if (selected.isEmpty())
        return ids;
    // Stack order, not the order of clicks.
    for (const auto& layer : composition->layers) {
        if (selected.contains(layer->id))
            ids.append(layer->id);
    }
    return ids;
}

QList<model::PropertyRef> TimelineController::selectedPropertyRefs() const
{
    QList<model::PropertyRef> refs;
    const model::Selection* selection = this->selection();
    if (!selection || d->compId == 0)
        return refs;
    for (const model::PropertyRef& ref : selection->properties()) {
        if (ref.compId == d->compId && !refs.contains(ref))
            refs.append(ref);
    }
    for (const model::KeyRef& key : selection->keyframes()) {
        const model::PropertyRef ref = key.propertyRef();
        if (ref.compId == d->compId && !refs.contains(ref))
            refs.append(ref);
    }
    return refs;
}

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
