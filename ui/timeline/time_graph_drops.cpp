// The time graph's context menus, its drops of project items and effects, and the hosted expression editor.
#include "ui/timeline/time_graph.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>

namespace qv::ui {

void TimeGraph::syncExpressionEditor() {}
void TimeGraph::commitExpressionEditor() {}
void TimeGraph::cancelExpressionEditor() {}
void TimeGraph::insertPickedText(const model::PropertyRef&, const QString&) {}
void TimeGraph::keyframeMenu(const QPoint&) {}

int TimeGraph::insertIndexAt(int) const
{
    return -1;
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
