#include "ui/viewer/transform_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

TransformOverlay::TransformOverlay(ViewerScene* scene) : m_scene(scene) {}

TransformOverlay::~TransformOverlay() = default;

void TransformOverlay::paint(QPainter*, ImageView*) {}

void TransformOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool TransformOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
