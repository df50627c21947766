// The outline's pointer, wheel, keyboard, tooltip and drag-and-drop handling.
#include "ui/timeline/timeline_outline.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace qv::ui {

int TimelineOutline::switchOfColumn(int zone)
{
    const SwitchCell* cell = switchCell(zone);
    return cell ? cell->layerSwitch : -1;
}

QList<model::Id> TimelineOutline::actionLayers(model::Id layer) const
{
    return {layer};
}

bool TimelineOutline::layerHasAudio(const model::Layer&) const
{
    return false;
}

int TimelineOutline::dropIndexAt(int) const
{
    return -1;
}

void TimelineOutline::cancelDrag() {}

void TimelineOutline::toggleSwitchesModes() {}

bool TimelineOutline::event(QEvent* event)
{
    return QWidget::event(event);
}

void TimelineOutline::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void TimelineOutline::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void TimelineOutline::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void TimelineOutline::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void TimelineOutline::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
}

void TimelineOutline::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
}

void TimelineOutline::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget::contextMenuEvent(event);
}

void TimelineOutline::dragEnterEvent(QDragEnterEvent* event)
{
    QWidget::dragEnterEvent(event);
}

void TimelineOutline::dragMoveEvent(QDragMoveEvent* event)
{
    QWidget::dragMoveEvent(event);
}

void TimelineOutline::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
}

void TimelineOutline::dropEvent(QDropEvent* event)
{
    QWidget::dropEvent(event);
}

void TimelineOutline::pressLayerRow(int, const TlRow&, int, QMouseEvent*) {}
void TimelineOutline::pressGroupRow(int, const TlRow&, int, QMouseEvent*) {}
void TimelineOutline::pressPropertyRow(int, const TlRow&, int, QMouseEvent*) {}
void TimelineOutline::pressExpressionRow(int, const TlRow&, int, QMouseEvent*) {}
void TimelineOutline::paintSwitchOnRow(int) {}
void TimelineOutline::autoscrollStep() {}

} // namespace qv::ui
