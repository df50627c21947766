// What the viewer's commands ask of the path overlay and hand to it; a viewer without the overlay answers "not
// available" and does nothing.
#pragma once

#include <QPointF>

namespace qv::ui {

class PathOverlay;

namespace PathCommands {

bool hasSelectedVertices(const PathOverlay* overlay);
void nudge(PathOverlay* overlay, QPointF delta);
bool hasCommandTargets(const PathOverlay* overlay);
bool allCommandTargetsClosed(const PathOverlay* overlay);
bool canSetFirstVertex(const PathOverlay* overlay);
bool isFreeTransform(const PathOverlay* overlay);
void setClosed(PathOverlay* overlay, bool closed);
void setFirstVertex(PathOverlay* overlay);
void setFreeTransform(PathOverlay* overlay, bool on);

} // namespace PathCommands

} // namespace qv::ui
