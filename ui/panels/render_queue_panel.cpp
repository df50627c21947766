#include "ui/panels/render_queue_panel.h"

#include "services/render_item.h"
#include "services/render_queue.h"
#include "ui/panels/render_queue_tree.h"

#include <QImage>

namespace qv::ui {

RenderQueuePanel::RenderQueuePanel(QObject* parent)
    : PanelBase(QStringLiteral("renderQueue"), tr("Render Queue"), Qt::BottomDockWidgetArea, parent)
{
}
RenderQueuePanel::~RenderQueuePanel() = default;
QList<PanelMenuItem> RenderQueuePanel::menuItems() const { return {}; }
QList<qint64> RenderQueuePanel::addToQueue() { return {}; }
qint64 RenderQueuePanel::duplicateItem(qint64) { return 0; }
bool RenderQueuePanel::removeItem(qint64) { return false; }
bool RenderQueuePanel::startRender() { return false; }
bool RenderQueuePanel::editRenderSettings(qint64) { return false; }
bool RenderQueuePanel::editOutputModule(qint64) { return false; }
bool RenderQueuePanel::editOutputTo(qint64) { return false; }
QString RenderQueuePanel::saveFrameAs() { return {}; }
void RenderQueuePanel::showLog(qint64) {}
void RenderQueuePanel::showContextMenu(const QPoint&) {}
void RenderQueuePanel::updateCommands() {}
QTreeWidget* RenderQueuePanel::tree() const { return m_tree; }
void RenderQueuePanel::onQueueStarted(int) {}
void RenderQueuePanel::onItemStarted(qint64, const QString&) {}
void RenderQueuePanel::onItemProgress(const services::RenderProgress&) {}
void RenderQueuePanel::onItemPreview(qint64, qlonglong, const QImage&) {}
void RenderQueuePanel::onItemFinished(qint64, services::RenderStatus) {}
void RenderQueuePanel::onQueueFinished(const services::QueueReport&) {}
void RenderQueuePanel::onFrameSaved(const QString&, bool, const QString&) {}
void RenderQueuePanel::connectSession() {}
void RenderQueuePanel::resetRunDisplay() {}
void RenderQueuePanel::setBar(qint64) {}

} // namespace qv::ui
