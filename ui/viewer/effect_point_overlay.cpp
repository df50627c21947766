#include "ui/viewer/effect_point_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

EffectPointOverlay::EffectPointOverlay(ViewerScene* scene) : m_scene(scene) {}

EffectPointOverlay::~EffectPointOverlay() = default;

void EffectPointOverlay::paint(QPainter*, ImageView*) {}

void EffectPointOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool EffectPointOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
