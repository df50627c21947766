#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Layer and item commands are not built yet: each does nothing and answers nothing.

void TimelineController::forEachSelectedLayer(const QString&, std::function<void(const model::Layer&)>) {}

QList<model::Id> TimelineController::addLayersFromItems(const QList<model::Id>&, int, double)
{
    return {};
}

model::Id TimelineController::addEffect(model::Id, const QString&, int)
{
    return 0;
}

void TimelineController::newSolidLayer() {}

void TimelineController::newNullLayer() {}

void TimelineController::newAdjustmentLayer() {}

void TimelineController::newShapeLayer() {}

void TimelineController::newTextLayer() {}

void TimelineController::duplicate() {}

void TimelineController::deleteSelected() {}

void TimelineController::cut() {}

void TimelineController::clearSelection() {}

void TimelineController::splitLayers() {}

void TimelineController::precomposeDialog() {}

model::Id TimelineController::precomposeSelected(const QString&, bool, bool)
{
    return 0;
}

void TimelineController::arrangeLayers(int) {}

void TimelineController::reorderLayers(const QList<model::Id>&, int) {}

void TimelineController::renameLayer(model::Id, const QString&) {}

void TimelineController::openLayerSource() {}

void TimelineController::layerSettings() {}

} // namespace qv::ui
