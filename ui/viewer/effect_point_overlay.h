// EffectPointOverlay: The point parameters of the selected layers' effects, dragged and picked on the canvas.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QString>

namespace qv::ui {

class ViewerScene;

class EffectPointOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit EffectPointOverlay(ViewerScene* scene);
    ~EffectPointOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
};

} // namespace qv::ui
