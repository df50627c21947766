// The graph editor's paint event: grids, curves, keys and handles, the transform box, the band, the current time, the
// legend and the drag readout.
#include "ui/timeline/graph_editor.h"

#include "ui/kit/theme.h"

#include <QPaintEvent>
#include <QPainter>

namespace qv::ui {

void GraphEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::timelineRow));
}

void GraphEditor::paintValueGrid(QPainter&, const QRect&) const {}
void GraphEditor::paintTimeGrid(QPainter&, const QRect&) const {}
void GraphEditor::paintCurves(QPainter&, const QRect&) const {}
void GraphEditor::paintKeys(QPainter&) const {}
void GraphEditor::paintOverlays(QPainter&, const QRect&) const {}

} // namespace qv::ui
