#include "ui/viewer/view_tool_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

ViewToolOverlay::ViewToolOverlay(ViewerScene* scene) : m_scene(scene) {}

ViewToolOverlay::~ViewToolOverlay() = default;

void ViewToolOverlay::paint(QPainter*, ImageView*) {}

void ViewToolOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool ViewToolOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
