// The render queue panel's rows: refresh by item id, row content, ticks and detail links.
#include "ui/panels/render_queue_panel.h"

#include "services/render_item.h"
#include "ui/panels/render_queue_tree.h"

namespace qv::ui {

void RenderQueuePanel::refreshRows() {}
void RenderQueuePanel::updateRow(const services::RenderItem&, int) {}
qint64 RenderQueuePanel::itemIdOfRow(const QTreeWidgetItem*) { return 0; }
QList<qint64> RenderQueuePanel::selectedItemIds() const { return {}; }
QList<qint64> RenderQueuePanel::rowItemIds() const { return {}; }
void RenderQueuePanel::onRowTicked(QTreeWidgetItem*, int) {}
void RenderQueuePanel::onDetailLink(qint64, const QString&) {}

} // namespace qv::ui
