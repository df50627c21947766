// ShapeOverlay: The shape tools: rectangles, ellipses, polygons and stars drawn as shapes or masks.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QString>

namespace qv::ui {

class ViewerScene;

class ShapeOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit ShapeOverlay(ViewerScene* scene);
    ~ShapeOverlay() override;

    // A composition-sized shape of that tool, as a double-click on the tools bar's shape button asks.
    void fullSizeShape(const QString& toolId);
    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
};

} // namespace qv::ui
