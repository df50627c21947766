#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Navigation, selection and playback commands are not built yet: each does nothing and answers nothing.

QList<double> TimelineController::navigationTimes() const
{
    return {};
}

void TimelineController::goToStart() {}

void TimelineController::goToEnd() {}

void TimelineController::stepFrames(int) {}

void TimelineController::goToLayerIn() {}

void TimelineController::goToLayerOut() {}

void TimelineController::goToNextKeyTime() {}

void TimelineController::goToPreviousKeyTime() {}

void TimelineController::goToTimeDialog() {}

void TimelineController::selectAll() {}

void TimelineController::selectAdjacentLayer(int, bool) {}

void TimelineController::selectLabelGroup() {}

void TimelineController::togglePlayback() {}

void TimelineController::setCompositionSwitch(int, bool) {}

} // namespace qv::ui
