// GuidesOverlay: the grid, the safe frames, the guides and the region-of-interest frame, painted under every other
// overlay; its Input, added later, lets guides be dragged.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

namespace qv::ui {

class ViewerScene;

class GuidesOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    // The guides' pointer and key input, added to the canvas above the paths so guides are grabbed before them.
    class Input : public ImageViewOverlay
    {
    public:
        explicit Input(GuidesOverlay* owner) : m_owner(owner) {}
        void paint(QPainter* painter, ImageView* view) override;

    private:
        GuidesOverlay* m_owner = nullptr;
    };

    explicit GuidesOverlay(ViewerScene* scene);
    ~GuidesOverlay() override;

    Input* input() { return &m_input; }

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    ViewerScene* m_scene = nullptr;
    Input m_input;
};

} // namespace qv::ui
