// ImageViewOverlay: something drawn over an ImageView's picture that gets the view's mouse and key input first.
#pragma once

#include <QPointF>

class QCursor;
class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace qv::ui {

class ImageView;

// The view asks its overlays from the last added to the first and paints them from the first to the last. Positions
// are widget positions. The view does not own its overlays.
class ImageViewOverlay
{
public:
    virtual ~ImageViewOverlay();

    virtual void paint(QPainter* painter, ImageView* view) = 0;
    // True takes the press: this overlay alone then gets the moves and the release.
    virtual bool mousePress(QMouseEvent* event, ImageView* view);
    virtual void mouseMove(QMouseEvent* event, ImageView* view);
    virtual void mouseRelease(QMouseEvent* event, ImageView* view);
    // True when the hover changed what the overlay shows.
    virtual bool hover(QPointF pos, ImageView* view);
    // True consumes the key.
    virtual bool keyPress(QKeyEvent* event, ImageView* view);
    // True when the overlay wants the cursor it wrote into out.
    virtual bool cursor(QPointF pos, ImageView* view, QCursor* out);
};

} // namespace qv::ui
