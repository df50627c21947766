#include "ui/viewer/path_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

PathOverlay::PathOverlay(ViewerScene* scene) : m_scene(scene) {}

PathOverlay::~PathOverlay() = default;

void PathOverlay::paint(QPainter*, ImageView*) {}

void PathOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool PathOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
