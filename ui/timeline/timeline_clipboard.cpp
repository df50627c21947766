#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Clipboard commands are not built yet: each does nothing and answers nothing.

void TimelineController::copy() {}

void TimelineController::paste() {}

} // namespace qv::ui
