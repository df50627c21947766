// GuidesOverlay: the grid, the safe frames, the guides and the region-of-interest frame, painted under every other
// overlay; its Input, added later, lets guides be dragged. The rulers pull new guides out through it.
#pragma once

#include "ui/kit/image_view_overlay.h"
#include "ui/viewer/tool_overlay.h"

#include <QList>
#include <QRect>
#include <QRectF>

class QColor;

namespace qv::model {
struct Guide;
}

namespace qv::ui {

class ViewerScene;

class GuidesOverlay : public ImageViewOverlay, public ToolOverlay
{
public:
    // The guides' pointer input, added to the canvas above the paths so guides are grabbed before them.
    class Input : public ImageViewOverlay
    {
    public:
        explicit Input(GuidesOverlay* owner) : m_owner(owner) {}
        void paint(QPainter* painter, ImageView* view) override;
        bool mousePress(QMouseEvent* event, ImageView* view) override;
        void mouseMove(QMouseEvent* event, ImageView* view) override;
        void mouseRelease(QMouseEvent* event, ImageView* view) override;
        bool cursor(QPointF pos, ImageView* view, QCursor* out) override;

    private:
        GuidesOverlay* m_owner = nullptr;
    };

    explicit GuidesOverlay(ViewerScene* scene);
    ~GuidesOverlay() override;

    Input* input() { return &m_input; }

    void paint(QPainter* painter, ImageView* view) override;
    void stop(bool projectReset) override;
    bool wantsKey(const QKeyEvent& event) const override;

    // A guide pulled out of a ruler; points in canvas coordinates. Orientation 1 horizontal, 2 vertical.
    void beginRulerDrag(int orientation);
    void moveRulerDrag(QPointF canvasPos);
    void endRulerDrag(QPointF canvasPos);

    // The active composition's guides in the composition viewer; empty otherwise.
    QList<model::Guide> guides() const;

    // The region of interest's frame, also the zoom tool's rectangle: a dark 3 px outline under a dashed line, on
    // whole pixels, antialiasing off.
    static void paintDashedFrame(QPainter* painter, const QRectF& frame, const QRect& canvas);

    // Canvas coordinates, after the content size and the current view.
    QRectF actionSafeRect() const;
    QRectF titleSafeRect() const;

private:
    int guideAt(QPointF widgetPos) const;
    bool guidesEditable() const;
    void finishGuideDrag(QPointF widgetPos, const ImageView* view);
    void drawGuideLine(QPainter* painter, const ImageView* view, int orientation, double position,
                       const QColor& color) const;
    void paintGrid(QPainter* painter, const QRect& visible) const;
    void paintSafeFrames(QPainter* painter, const QRectF& picture, const QRect& canvas) const;
    // Rounds a canvas point and tells whether the canvas holds it; stores the new guide's position.
    bool trackRulerDrag(QPointF canvasPos);

    ViewerScene* m_scene = nullptr;
    Input m_input;
    int m_dragIndex = -1;
    bool m_creating = false;
    bool m_insideCanvas = false;
    int m_newOrientation = 1;
    double m_newPosition = 0.0;
};

} // namespace qv::ui
