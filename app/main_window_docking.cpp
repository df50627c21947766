// The panels' docks: one per registered panel, found by panel id.
#include "app/main_window.h"

#include "ui/kit/panel_interface.h"

#include <QDockWidget>
#include <QHash>
#include <QWidget>

namespace qv::ui {

void MainWindow::setUpDocking()
{
    setDockNestingEnabled(true);
    // Per area, the first two panels share its height; later ones become tabs beside the second, so none is
    // squeezed below a usable height.
    QHash<int, QList<QDockWidget*>> docksByArea;
    for (PanelEntry& entry : panelEntries) {
        QWidget* content = entry.panel->widget();
        if (!content)
            continue;
        auto* dock = new QDockWidget(entry.panel->title(), this);
        dock->setObjectName(entry.panel->id());
        dock->setWidget(content);
        auto area = Qt::DockWidgetArea(entry.panel->defaultArea());
        if (area == Qt::NoDockWidgetArea)
            area = Qt::RightDockWidgetArea;
        QList<QDockWidget*>& inArea = docksByArea[int(area)];
        if (inArea.size() < 2)
            addDockWidget(area, dock);
        else
            tabifyDockWidget(inArea.at(1), dock);
        inArea.append(dock);
        entry.dock = dock;
    }
    for (const QList<QDockWidget*>& inArea : std::as_const(docksByArea)) {
        if (inArea.size() > 2)
            inArea.at(1)->raise();
    }
}

PanelEntry* MainWindow::panelEntry(const QString& id)
{
    for (PanelEntry& entry : panelEntries) {
        if (entry.panel->id() == id)
            return &entry;
    }
    return nullptr;
}

IPanel* MainWindow::panel(const QString& id) const
{
    for (IPanel* registered : panels) {
        if (registered->id() == id)
            return registered;
    }
    return nullptr;
}

bool MainWindow::isPanelShown(const QString& id) const
{
    for (const PanelEntry& entry : panelEntries) {
        if (entry.panel->id() == id)
            return entry.dock && entry.dock->isVisible();
    }
    return false;
}

void MainWindow::focusPanel(const QString& id)
{
    PanelEntry* entry = panelEntry(id);
    if (!entry || !entry->dock)
        return;
    entry->dock->show();
    entry->dock->raise();
    if (QWidget* content = entry->panel->widget())
        content->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setPanelVisible(const QString& id, bool visible)
{
    if (PanelEntry* entry = panelEntry(id); entry && entry->dock)
        entry->dock->setVisible(visible);
}

// Filled by the docking work that follows.
QString MainWindow::panelIdUnderCursor() const
{
    return QString();
}
bool MainWindow::isPanelFrontmost(const QString& id) const
{
    return isPanelShown(id);
}
void MainWindow::toggleMaximizePanel(const QString&) {}
void MainWindow::restoreMaximizedPanel() {}
void MainWindow::updateDockTitleBarFocus(QWidget*) {}
void MainWindow::refreshDockTabs() {}
void MainWindow::scheduleDockTabRefresh() {}
void MainWindow::syncPanelActions() {}

} // namespace qv::ui
