// PathOverlay: Mask and shape paths: outlines, vertices and tangents, edited in place.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QString>

namespace qv::ui {

class ViewerScene;

class PathOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit PathOverlay(ViewerScene* scene);
    ~PathOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
};

} // namespace qv::ui
