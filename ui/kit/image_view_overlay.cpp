/*
 * Supplies the overlay's default input hooks and its destructor. Each hook either does nothing or
 * returns false, so an overlay reacts only to the input it overrides. The destructor takes the
 * overlay off every view still listing it.
 */
#include "ui/kit/image_view_overlay.h"

#include "ui/kit/image_view.h"

namespace qv::ui {

ImageViewOverlay::~ImageViewOverlay()
{
    // A copy: each removal takes a view off the list.
    const QList<ImageView*> views = m_views;
    for (ImageView* view : views)
        view->removeOverlay(this);
}

bool ImageViewOverlay::mousePress(QMouseEvent*, ImageView*)
{
    return false;
}

void ImageViewOverlay::mouseMove(QMouseEvent*, ImageView*) {}

void ImageViewOverlay::mouseRelease(QMouseEvent*, ImageView*) {}

bool ImageViewOverlay::hover(QPointF, ImageView*)
{
    return false;
}

bool ImageViewOverlay::keyPress(QKeyEvent*, ImageView*)
{
    return false;
}

bool ImageViewOverlay::cursor(QPointF, ImageView*, QCursor*)
{
    return false;
}

} // namespace qv::ui
