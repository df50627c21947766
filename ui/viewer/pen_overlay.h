// PenOverlay: the pen tool in its four modes: draws new paths and adds, deletes and converts vertices.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

namespace qv::ui {

class PathOverlay;
class ViewerScene;

class PenOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    PenOverlay(ViewerScene* scene, PathOverlay* paths);
    ~PenOverlay() override;

    // Forgets the path being drawn (the pen mode changed).
    void resetPath();

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
    PathOverlay* m_paths = nullptr;
};

} // namespace qv::ui
