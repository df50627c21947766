#include "ui/panels/project_panel.h"

#include <QAction>
#include <QTreeWidget>

namespace qv::ui {

ProjectPanel::ProjectPanel(QObject* parent)
    : PanelBase(QStringLiteral("project"), tr("Project"), Qt::LeftDockWidgetArea, parent)
{
}

ProjectPanel::~ProjectPanel() = default;

QList<PanelMenuItem> ProjectPanel::menuItems() const
{
    return {};
}

bool ProjectPanel::eventFilter(QObject* watched, QEvent* event)
{
    return PanelBase::eventFilter(watched, event);
}

QList<qint64> ProjectPanel::selectedIds() const
{
    return {};
}

void ProjectPanel::selectItems(const QList<qint64>&) {}
void ProjectPanel::rebuildTree() {}
void ProjectPanel::applySearch() {}
void ProjectPanel::updateActions() {}

qint64 ProjectPanel::itemIdOf(const QTreeWidgetItem* row)
{
    return row ? row->data(columnName, Qt::UserRole).toLongLong() : 0;
}

void ProjectPanel::setColumnVisible(int, bool) {}
void ProjectPanel::openItem(qint64) {}

QAction* ProjectPanel::action(const QString& id) const
{
    return m_actions.value(id);
}

void ProjectPanel::connectSession() {}
void ProjectPanel::buildUi() {}
void ProjectPanel::buildActions() {}
void ProjectPanel::onProjectChanged(const model::ChangeSet&) {}
void ProjectPanel::onTreeSelectionChanged() {}
void ProjectPanel::onItemChanged(QTreeWidgetItem*, int) {}
void ProjectPanel::onImportFinished(const services::ImportReport&) {}
void ProjectPanel::showColumnMenu(const QPoint&) {}
void ProjectPanel::fillRow(QTreeWidgetItem*, qint64) {}
void ProjectPanel::openCompositionSettings() {}

} // namespace qv::ui
