#include "ui/viewer/viewer_canvas.h"

namespace qv::ui {

ViewerCanvas::ViewerCanvas(QWidget* parent) : ImageView(parent) {}

ViewerCanvas::~ViewerCanvas() = default;

bool ViewerCanvas::event(QEvent* event)
{
    return ImageView::event(event);
}

void ViewerCanvas::keyPressEvent(QKeyEvent* event)
{
    ImageView::keyPressEvent(event);
}

void ViewerCanvas::focusOutEvent(QFocusEvent* event)
{
    ImageView::focusOutEvent(event);
}

void ViewerCanvas::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
}

} // namespace qv::ui
