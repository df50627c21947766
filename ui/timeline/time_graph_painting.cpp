// The time graph's paint event: rows, layer bars, keys, summary keys, expression text, waveforms, the ruler and the
// current-time indicator.
#include "ui/timeline/time_graph.h"

#include "ui/kit/theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace qv::ui {

QPixmap TimeGraph::keyframeGlyph(int, int, bool, qreal)
{
    return {};
}

void TimeGraph::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), Theme::color(Theme::timelineRow));
}

void TimeGraph::paintRows(QPainter&, const QRect&) {}
void TimeGraph::paintRuler(QPainter&) {}
void TimeGraph::paintLayerBar(QPainter&, const TlRow&, const model::Layer&, const QRect&) {}
void TimeGraph::paintKeyframes(QPainter&, const TlRow&, const QRect&) {}
void TimeGraph::paintSummaryKeys(QPainter&, const TlRow&, const model::Layer&, const QRect&) {}
void TimeGraph::paintExpressionRow(QPainter&, const TlRow&, const QRect&) {}
void TimeGraph::paintWaveform(QPainter&, const TlRow&, const model::Layer&, const QRect&) {}

} // namespace qv::ui
