#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Mask, shape, text and marker commands are not built yet: each does nothing and answers nothing.

QList<QPair<model::Id, model::Id>> TimelineController::selectedMasks() const
{
    return {};
}

void TimelineController::newMask() {}

void TimelineController::removeMasks(bool) {}

void TimelineController::resetMask() {}

void TimelineController::editSelectedMasks(const QString&, std::function<void(model::MaskAttributes&)>) {}

void TimelineController::setMaskMode(model::MaskMode) {}

void TimelineController::toggleMaskInverted() {}

void TimelineController::toggleMaskLocked() {}

void TimelineController::addShapeNode(model::Id, model::Id, int) {}

void TimelineController::addTextAnimator(const QString&) {}

void TimelineController::addRangeSelector() {}

void TimelineController::addMarker() {}

void TimelineController::addCompMarkerDialog() {}

void TimelineController::editCompMarkerAt(double) {}

void TimelineController::editLayerMarkerAt(model::Id, double) {}

void TimelineController::runMarkerDialog(const model::Marker&, bool, model::Id, bool) {}

void TimelineController::setNumberedCompMarker(int) {}

} // namespace qv::ui
