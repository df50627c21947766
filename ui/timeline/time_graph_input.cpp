// The time graph's pointer, wheel and key handling, its menus and drops, and the hosted expression field.
#include "ui/timeline/time_graph.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace qv::ui {

void TimeGraph::cancelDrag() {}

void TimeGraph::syncExpressionEditor() {}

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

void TimeGraph::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget::contextMenuEvent(event);
}

void TimeGraph::dragEnterEvent(QDragEnterEvent* event)
{
    QWidget::dragEnterEvent(event);
}

void TimeGraph::dragMoveEvent(QDragMoveEvent* event)
{
    QWidget::dragMoveEvent(event);
}

void TimeGraph::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
}

void TimeGraph::dropEvent(QDropEvent* event)
{
    QWidget::dropEvent(event);
}

} // namespace qv::ui
