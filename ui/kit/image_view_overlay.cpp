#include "ui/kit/image_view_overlay.h"

namespace qv::ui {

ImageViewOverlay::~ImageViewOverlay() = default;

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
