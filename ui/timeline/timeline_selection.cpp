#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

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

// Row clicks and the selection queries are not built yet.
void TimelineController::selectRow(int, Qt::KeyboardModifiers) {}

void TimelineController::selectLayerRange(model::Id, model::Id) {}

QList<model::KeyRef> TimelineController::selectedKeys() const
{
    return {};
}

QList<model::Id> TimelineController::selectedLayerIds() const
{
    return {};
}

QList<model::PropertyRef> TimelineController::selectedPropertyRefs() const
{
    return {};
}

int TimelineController::selectionFocus() const
{
    return 0;
}

} // namespace qv::ui
