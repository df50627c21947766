/*
 * Forwards each path command of the viewer to its PathOverlay. For a null overlay each query
 * returns false and each command does nothing. Action effects pass v.pathOverlay() straight
 * through, so the null case is handled here.
 */
#include "ui/viewer/viewer_path_commands.h"

#include "ui/viewer/path_overlay.h"

namespace qv::ui::PathCommands {

bool hasSelectedVertices(const PathOverlay* overlay)
{
    // Short-circuit evaluation keeps the member call from running on a null overlay; the other
    // queries work the same way.
    return overlay && overlay->hasSelectedVertices();
}

void nudge(PathOverlay* overlay, QPointF delta)
{
    if (overlay)
        overlay->nudge(delta);
}

bool hasCommandTargets(const PathOverlay* overlay)
{
    return overlay && overlay->hasCommandTargets();
}

bool allCommandTargetsClosed(const PathOverlay* overlay)
{
    return overlay && overlay->allCommandTargetsClosed();
}

bool canSetFirstVertex(const PathOverlay* overlay)
{
    return overlay && overlay->canSetFirstVertex();
}

bool isFreeTransform(const PathOverlay* overlay)
{
    return overlay && overlay->isFreeTransform();
}

void setClosed(PathOverlay* overlay, bool closed)
{
    if (overlay)
        overlay->setClosed(closed);
}

void setFirstVertex(PathOverlay* overlay)
{
    if (overlay)
        overlay->setFirstVertexCommand();
}

void setFreeTransform(PathOverlay* overlay, bool on)
{
    if (overlay)
        overlay->setFreeTransform(on);
}

} // namespace qv::ui::PathCommands
