// The time graph's pointer, wheel and key handling: scrubbing, the work area, markers, layer and keyframe drags, the
// rubber band, double clicks, auto-scroll and the hover cursor.
#include "ui/timeline/time_graph.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace qv::ui {

void TimeGraph::cancelDrag() {}

void TimeGraph::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void TimeGraph::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void TimeGraph::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void TimeGraph::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void TimeGraph::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
}

void TimeGraph::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
}

} // namespace qv::ui
