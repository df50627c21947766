#include "ui/panels/render_queue_tree.h"

#include "ui/panels/render_queue_panel.h"

#include <QDropEvent>

namespace qv::ui {

QString detailLink(const QString& label, const QString& href, const QString& text)
{
    Q_UNUSED(label)
    Q_UNUSED(href)
    Q_UNUSED(text)
    return {};
}

QueueTree::QueueTree(RenderQueuePanel* panel, QWidget* parent) : QTreeWidget(parent), m_panel(panel) {}
void QueueTree::dropEvent(QDropEvent* event) { QTreeWidget::dropEvent(event); }

DetailWidget::DetailWidget(QWidget* parent) : QWidget(parent) {}

} // namespace qv::ui
