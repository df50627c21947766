#include "ui/viewer/viewer_canvas.h"

#include "ui/kit/image_view_overlay.h"

#include <QEvent>
#include <QKeyEvent>

namespace qv::ui {

ViewerCanvas::ViewerCanvas(QWidget* parent) : ImageView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MouseTracking, true);
    // Clicks belong to the tools; a plain wheel zooms.
    setToggleZoomOnClick(false);
    setZoomOnWheel(true);
}

ViewerCanvas::~ViewerCanvas() = default;

bool ViewerCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && keyFilter) {
        if (keyFilter(static_cast<const QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    return ImageView::event(event);
}

void ViewerCanvas::keyPressEvent(QKeyEvent* event)
{
    // Topmost first, over a copy: an overlay may take another off the canvas while it handles the key.
    const QList<ImageViewOverlay*> all = overlays();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!overlays().contains(*it))
            continue;
        if ((*it)->keyPress(event, this)) {
            update();
            event->accept();
            return;
        }
    }
    // Only the temporary hand mode of the image view; its zoom and pan keys are the viewer's own shortcuts here.
    if (event->key() == Qt::Key_Space) {
        ImageView::keyPressEvent(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ViewerCanvas::focusOutEvent(QFocusEvent* event)
{
    ImageView::focusOutEvent(event);
    emit focusLost();
}

void ViewerCanvas::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    emit resized();
}

} // namespace qv::ui
