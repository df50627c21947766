// TransformOverlay: The selection, rotation and pan-behind tools: layer boxes, handles and motion paths.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QString>

namespace qv::ui {

class ViewerScene;

class TransformOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit TransformOverlay(ViewerScene* scene);
    ~TransformOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
};

} // namespace qv::ui
