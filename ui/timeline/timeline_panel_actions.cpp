#include "ui/timeline/timeline_panel.h"

#include "ui/timeline/timeline_controller.h"

namespace qv::ui {

void TimelinePanel::createActions()
{
    createEditActions();
    createCompositionActions();
    createLayerActions();
    createAnimationActions();
}

void TimelinePanel::createEditActions() {}
void TimelinePanel::createCompositionActions() {}
void TimelinePanel::createLayerActions() {}
void TimelinePanel::createAnimationActions() {}
void TimelinePanel::addLayerMarker() {}

} // namespace qv::ui
