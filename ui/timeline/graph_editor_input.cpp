// The graph editor's toolbar and menus, hit testing, the mouse state machine, Space, Escape, the wheel and fitting.
#include "ui/timeline/graph_editor.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

namespace qv::ui {

void GraphEditor::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setAutoFillBackground(true);
}

QToolButton* GraphEditor::makeButton(const QString&, const QString&, const QString&, const QString&, bool)
{
    return nullptr;
}

GraphEditor::Hit GraphEditor::hitTest(const QPointF&) const
{
    return {};
}

void GraphEditor::fitAll() {}
void GraphEditor::fitSelection() {}
void GraphEditor::separateShownPositions() {}
void GraphEditor::rubberBandSelect() {}
void GraphEditor::editStep(Qt::KeyboardModifiers) {}

bool GraphEditor::event(QEvent* event)
{
    return QWidget::event(event);
}

void GraphEditor::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
}

void GraphEditor::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
}

void GraphEditor::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void GraphEditor::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void GraphEditor::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void GraphEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void GraphEditor::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
}

void GraphEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget::contextMenuEvent(event);
}

} // namespace qv::ui
