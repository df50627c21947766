#include "ui/viewer/viewer_path_commands.h"

namespace qv::ui::PathCommands {

bool hasSelectedVertices(const PathOverlay*)
{
    return false;
}

void nudge(PathOverlay*, QPointF) {}

bool hasCommandTargets(const PathOverlay*)
{
    return false;
}

bool allCommandTargetsClosed(const PathOverlay*)
{
    return false;
}

bool canSetFirstVertex(const PathOverlay*)
{
    return false;
}

bool isFreeTransform(const PathOverlay*)
{
    return false;
}

void setClosed(PathOverlay*, bool) {}

void setFirstVertex(PathOverlay*) {}

void setFreeTransform(PathOverlay*, bool) {}

} // namespace qv::ui::PathCommands
