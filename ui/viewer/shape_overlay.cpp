#include "ui/viewer/shape_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

ShapeOverlay::ShapeOverlay(ViewerScene* scene) : m_scene(scene) {}

ShapeOverlay::~ShapeOverlay() = default;

void ShapeOverlay::fullSizeShape(const QString&) {}
void ShapeOverlay::paint(QPainter*, ImageView*) {}

void ShapeOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool ShapeOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
