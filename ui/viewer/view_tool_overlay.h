// ViewToolOverlay: The hand and zoom tools, and the drag that draws the region of interest.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QString>

namespace qv::ui {

class ViewerScene;

class ViewToolOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit ViewToolOverlay(ViewerScene* scene);
    ~ViewToolOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
};

} // namespace qv::ui
