// ImageViewOverlay: something drawn over an ImageView's picture that gets the view's mouse and key input first.
#pragma once

#include <QList>
#include <QPointF>

class QCursor;
class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace qv::ui {

class ImageView;

// The view asks its overlays from the last added to the first and paints them from the first to the last. Positions
// are widget positions. The view does not own its overlays, but an overlay leaves every view it was added to when
// it is deleted, so no view is left holding it.
class ImageViewOverlay
{
public:
    ImageViewOverlay() = default;
    // A copy is in no view.
    ImageViewOverlay(const ImageViewOverlay&) noexcept {}
    ImageViewOverlay& operator=(const ImageViewOverlay&) noexcept { return *this; }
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

private:
    friend class ImageView;
    // Kept by the views themselves: they add and remove it, and a view being destroyed takes itself off.
    QList<ImageView*> m_views;
};

} // namespace qv::ui
