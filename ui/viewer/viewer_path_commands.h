// What the viewer's commands ask of the path overlay and hand to it. Each question answers "not available" and each
// command does nothing until the overlay offers it; every one is a single call to forward.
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
