// ViewToolOverlay: the hand and zoom tools, and the drag that draws the region of interest. It changes only the
// view, never the project.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QPointF>

namespace qv::ui {

class ViewerScene;

class ViewToolOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    explicit ViewToolOverlay(ViewerScene* scene);
    ~ViewToolOverlay() override;

    void paint(QPainter* painter, ImageView* view) override;
    bool mousePress(QMouseEvent* event, ImageView* view) override;
    void mouseMove(QMouseEvent* event, ImageView* view) override;
    void mouseRelease(QMouseEvent* event, ImageView* view) override;
    bool keyPress(QKeyEvent* event, ImageView* view) override;
    bool cursor(QPointF pos, ImageView* view, QCursor* out) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

private:
    enum DragMode { None = 0, Hand = 1, Zoom = 2, RegionOfInterest = 3 };

    void finishZoom(QPointF releasePos, ImageView* view, Qt::KeyboardModifiers modifiers);
    void finishRegion(QPointF releasePos);
    bool escapeWanted() const;

    ViewerScene* m_scene = nullptr;
    int m_dragMode = None;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    bool m_started = false;
};

} // namespace qv::ui
