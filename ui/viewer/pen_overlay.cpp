#include "ui/viewer/pen_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

PenOverlay::PenOverlay(ViewerScene* scene, PathOverlay* paths) : m_scene(scene), m_paths(paths) {}

PenOverlay::~PenOverlay() = default;

void PenOverlay::resetPath() {}

void PenOverlay::paint(QPainter*, ImageView*) {}

void PenOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool PenOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
