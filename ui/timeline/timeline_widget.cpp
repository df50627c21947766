#include "ui/timeline/timeline_widget.h"

#include "services/preview_engine.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"

namespace qv::ui {

TimelineWidget::TimelineWidget(TimelineController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("timelinePanel"));
    m_outline = new TimelineOutline(controller, this);
    m_timeGraph = new TimeGraph(controller, this);
}

TimelineWidget::~TimelineWidget() = default;

QSize TimelineWidget::sizeHint() const { return {1200, 320}; }
QSize TimelineWidget::minimumSizeHint() const { return {420, 120}; }
bool TimelineWidget::isPickTarget() const { return false; }
void TimelineWidget::mousePressEvent(QMouseEvent* event) { QWidget::mousePressEvent(event); }
void TimelineWidget::mouseReleaseEvent(QMouseEvent* event) { QWidget::mouseReleaseEvent(event); }
void TimelineWidget::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
void TimelineWidget::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }
void TimelineWidget::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

} // namespace qv::ui
