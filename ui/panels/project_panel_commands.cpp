#include "ui/panels/project_panel.h"

#include <QMenu>

namespace qv::ui {

// The context menu and its commands.
QMenu* ProjectPanel::createContextMenu(QWidget* parent)
{
    return new QMenu(parent);
}

QString ProjectPanel::inUseDescription(const QList<qint64>&) const
{
    return {};
}

void ProjectPanel::newFolder() {}
void ProjectPanel::duplicateSelected() {}
void ProjectPanel::deleteSelected() {}

} // namespace qv::ui
