#include "ui/timeline/time_graph.h"

#include "ui/timeline/expression_editor.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"

#include <QResizeEvent>

namespace qv::ui {

TimeGraph::TimeGraph(TimelineController* controller, QWidget* parent) : QWidget(parent), m_controller(controller)
{
    m_graphEditor = new GraphEditor(controller, this);
    m_graphEditor->hide();
}

TimeGraph::~TimeGraph() = default;

int TimeGraph::rowIndexAt(int) const
{
    return -1;
}

QRect TimeGraph::rowRect(int) const
{
    return {};
}

QRect TimeGraph::workAreaRect() const
{
    return {};
}

void TimeGraph::layoutChildren() {}

void TimeGraph::rebuildCachedRanges() {}

QList<QRect> TimeGraph::cachedFrameRects() const
{
    return {};
}

QList<double> TimeGraph::selectedKeyTimes(const model::PropertyRef&) const
{
    return {};
}

bool TimeGraph::isKeyTimeSelected(const model::PropertyRef&, double) const
{
    return false;
}

void TimeGraph::connectServices() {}

void TimeGraph::resetState() {}

ExpressionEditor* TimeGraph::expressionEditor() const
{
    return m_expressionEditor;
}

void TimeGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

void TimeGraph::onProjectChanged() {}

void TimeGraph::onWaveformReady(model::Id, int, const QList<media::AudioPeak>&) {}

} // namespace qv::ui
