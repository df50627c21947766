// The keyframe drags of the graph editor: moving and scaling keys, value-graph handles and speed-graph eases.
#include "ui/timeline/graph_editor.h"

namespace qv::ui {

void GraphEditor::captureDragKeys() {}

void GraphEditor::cancelDrag()
{
    m_mode = DragMode::none;
    m_readout.clear();
}

void GraphEditor::moveDrag(const QPointF&, Qt::KeyboardModifiers) {}
void GraphEditor::scaleDrag(const QPointF&) {}
void GraphEditor::valueHandleDrag(const QPointF&) {}
void GraphEditor::speedDrag(const QPointF&) {}

} // namespace qv::ui
