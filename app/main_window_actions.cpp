// The window's actions and menu bar.
#include "app/main_window.h"

#include <QAction>
#include <QMenu>

namespace qv::ui {

// Filled by the action and menu work that follows.
void MainWindow::buildActions() {}
void MainWindow::buildMenuBar() {}

QAction* MainWindow::action(const QString& id) const
{
    return findChild<QAction*>(QStringLiteral("app.") + id);
}

QString MainWindow::menuKey(const QString& text)
{
    QString key = text;
    return key.remove(QLatin1Char('&'));
}

QString MainWindow::menuDisplayTitle(const QString& key)
{
    return key;
}

void MainWindow::updateProjectActions() {}
void MainWindow::updateUndoRedoActions() {}

QMenu* MainWindow::findOrCreateSubmenu(QMenu* menu, const QString& title)
{
    for (QAction* entry : menu->actions()) {
        if (entry->menu() && entry->text() == title)
            return entry->menu();
    }
    return menu->addMenu(title);
}

void MainWindow::ensureTrailingSeparator(QMenu* menu)
{
    const QList<QAction*> entries = menu->actions();
    if (!entries.isEmpty() && !entries.constLast()->isSeparator())
        menu->addSeparator();
}

} // namespace qv::ui
