#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Property, expression and layer attribute commands are not built yet: each does nothing and answers nothing.

void TimelineController::setValue(const model::PropertyRef&, const QVariant&) {}

void TimelineController::resetProperty(const model::PropertyRef&) {}

void TimelineController::resetGroup(const TlRow&) {}

void TimelineController::resetTransform() {}

void TimelineController::editValueDialog(const model::PropertyRef&, double) {}

void TimelineController::editTextDialog(const model::PropertyRef&) {}

void TimelineController::addExpression() {}

void TimelineController::removeExpression(const model::PropertyRef&) {}

bool TimelineController::setExpressionEnabled(const model::PropertyRef&, bool)
{
    return false;
}

void TimelineController::toggleSeparateDimensions() {}

bool TimelineController::isRowEnabled(const TlRow&) const
{
    return false;
}

void TimelineController::setRowEnabled(const TlRow&, bool) {}

void TimelineController::setBlendMode(int, const QList<model::Id>&) {}

void TimelineController::setLabelColour(const QList<model::Id>&, int) {}

void TimelineController::setParentLayer(const QList<model::Id>&, model::Id) {}

void TimelineController::parentToMenu() {}

void TimelineController::setQuality(model::Quality) {}

void TimelineController::setLayerSwitch(const QList<model::Id>&, int, bool, const QString&) {}

void TimelineController::toggleLayerSwitch(int) {}

void TimelineController::toggleGuideLayer() {}

void TimelineController::hideOtherVideo() {}

void TimelineController::unlockAllLayers() {}

void TimelineController::setTrackMatte(int, model::Id, const QList<model::Id>&) {}

void TimelineController::autoOrientDialog() {}

} // namespace qv::ui
