#include "ui/viewer/text_overlay.h"

#include "ui/viewer/viewer_scene.h"

namespace qv::ui {

TextOverlay::TextOverlay(ViewerScene* scene, QObject* parent) : QObject(parent), m_scene(scene) {}

TextOverlay::~TextOverlay() = default;

void TextOverlay::beginEditingAt(model::Id, QPointF) {}

void TextOverlay::connectSession() {}

void TextOverlay::paint(QPainter*, ImageView*) {}

void TextOverlay::stop(bool)
{
    m_scene->updateCanvas();
}

bool TextOverlay::wantsKey(const QKeyEvent&) const
{
    return false;
}

} // namespace qv::ui
