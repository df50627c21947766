#include "ui/viewer/guides_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

void GuidesOverlay::Input::paint(QPainter*, ImageView*) {}

GuidesOverlay::GuidesOverlay(ViewerScene* scene) : m_scene(scene), m_input(this) {}

GuidesOverlay::~GuidesOverlay() = default;

void GuidesOverlay::paint(QPainter*, ImageView*) {}

void GuidesOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool GuidesOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
