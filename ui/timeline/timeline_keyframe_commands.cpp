#include "ui/timeline/timeline_controller.h"

#include "ui/timeline/timeline_controller_p.h"

namespace qv::ui {

// Keyframe commands are not built yet: each does nothing and answers nothing.

void TimelineController::addKeyframe() {}

void TimelineController::addTransformKey(const QString&) {}

void TimelineController::toggleKeyframe(const model::PropertyRef&) {}

void TimelineController::toggleStopwatch(const model::PropertyRef&) {}

void TimelineController::convertSelectedKeys(int) {}

void TimelineController::toggleHoldKeyframes() {}

void TimelineController::easyEase(model::EaseSide) {}

void TimelineController::timeReverseKeyframes() {}

void TimelineController::selectRelatedKeyframes(int) {}

bool TimelineController::editKeys(const QList<model::KeyRef>&, const QString&,
                                  const std::function<void(model::Keyframe&, const model::Property&)>&)
{
    return false;
}

void TimelineController::keyframeInterpolationDialog() {}

void TimelineController::keyframeVelocityDialog() {}

} // namespace qv::ui
