#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Layer time commands are not built yet: each does nothing and answers nothing.

void TimelineController::moveInPointToCurrentTime() {}

void TimelineController::moveOutPointToCurrentTime() {}

void TimelineController::trimInToCurrentTime() {}

void TimelineController::trimOutToCurrentTime() {}

void TimelineController::timeStretchDialog() {}

void TimelineController::timeReverseLayers() {}

void TimelineController::toggleTimeRemap() {}

void TimelineController::freezeFrame() {}

void TimelineController::setWorkAreaStart() {}

void TimelineController::setWorkAreaEnd() {}

void TimelineController::trimCompToWorkArea() {}

} // namespace qv::ui
