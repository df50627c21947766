// The menus whose entries change at run time: Open Recent, History and Workspace.
#include "app/main_window.h"

#include "model/document/project.h"
#include "services/session.h"
#include "services/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QMenu>

#include <algorithm>

namespace qv::ui {

namespace {

// Only the newest twenty history steps get entries. With 35 labels the loop starts at index 15, so
// every entry keeps its index in the full list.
const int kHistoryShown = 20;
// Object names with this prefix mark the entries that rebuildWorkspaceMenu removes and recreates.
// Entries with other names stay in the menu.
const QString kWorkspacePrefix = QStringLiteral("app.workspace.");

} // namespace

// Rebuilds Open Recent from the stored list on each call. Each entry gets an index-based object
// name and carries its raw path as data. An empty list gets a disabled placeholder and no Clear
// entry.
void MainWindow::rebuildRecentMenu()
{
    if (!recentMenu)
        return;
    recentMenu->clear();
    const QStringList paths = services::settings::recentProjects();
    for (qsizetype n = 0; n < paths.size(); ++n) {
        const QString path = paths.at(n);
        // Paths may hold "&": doubled so the menu shows it rather than taking it as a mnemonic.
        QAction* entry = recentMenu->addAction(escapeMnemonics(QDir::toNativeSeparators(path)));
        entry->setObjectName(QStringLiteral("app.recent.%1").arg(n));
        entry->setData(path);
        // The path is captured by value, so each entry opens the path it was built with.
        connect(entry, &QAction::triggered, this, [this, path] { openProject(path); });
    }
    if (paths.isEmpty()) {
        recentMenu->addAction(tr("No recent projects"))->setEnabled(false);
        return;
    }
    recentMenu->addSeparator();
    QAction* clear = recentMenu->addAction(tr("&Clear Recent Projects"));
    clear->setObjectName(QStringLiteral("app.clearRecent"));
    // The menu is rebuilt straight after clearing, so the placeholder shows the next time it
    // opens.
    connect(clear, &QAction::triggered, this, [this] {
        services::settings::clearRecentProjects();
        rebuildRecentMenu();
    });
}

void MainWindow::rebuildHistoryMenu()
{
    if (!historyMenu || shuttingDown)
        return;
    historyMenu->clear();
    // clear() leaves the previous exclusive group as a child of the menu. Deleting the
    // direct-child groups keeps them from piling up over rebuilds.
    qDeleteAll(historyMenu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    model::Project* project = session->project();
    const QStringList labels = project->historyLabels();
    const int current = project->historyIndex();
    const int count = int(labels.size());
    auto* group = new QActionGroup(historyMenu);
    group->setExclusive(true);
    // i is the position in the full history. It is the value compared with historyIndex and passed
    // to jumpToHistory, so when the current step lies before the shown window no entry is checked.
    for (int i = std::max(0, count - kHistoryShown); i < count; ++i) {
        QAction* entry = historyMenu->addAction(escapeMnemonics(labels.at(i)));
        entry->setObjectName(QStringLiteral("app.history.%1").arg(i));
        entry->setData(i);
        entry->setCheckable(true);
        entry->setChecked(i == current);
        group->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, i] { session->project()->jumpToHistory(i); });
    }
}

void MainWindow::rebuildWorkspaceMenu()
{
    if (!workspaceMenu)
        return;
    // Only separators and prefixed entries are removed. Any other actions stay, and the first of
    // them becomes the anchor that workspace entries go in front of.
    for (QAction* entry : workspaceMenu->actions()) {
        if (!entry->isSeparator() && !entry->objectName().startsWith(kWorkspacePrefix))
            continue;
        workspaceMenu->removeAction(entry);
        // Gone from lookups at once; the object itself may still be delivering its own trigger.
        entry->setObjectName(QString());
        entry->deleteLater();
    }
    const QList<QAction*> remaining = workspaceMenu->actions();
    // With no other actions left the anchor is null, and the inserts then append at the end.
    QAction* anchor = remaining.isEmpty() ? nullptr : remaining.constFirst();

    const QStringList names = allWorkspaces();
    const qsizetype builtInCount = builtInWorkspaces().size();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        // A separator goes between built-in and user names. With five built-ins it goes before the
        // sixth name, and none is added when there are no user workspaces.
        if (i == builtInCount)
            workspaceMenu->insertSeparator(anchor);
        auto* entry = new QAction(escapeMnemonics(name), workspaceMenu);
        entry->setObjectName(kWorkspacePrefix + name);
        entry->setCheckable(true);
        entry->setChecked(name == currentWorkspace);
        // Queued: the menu closes before the docks are rearranged.
        connect(entry, &QAction::triggered, this, [this, name] {
            QMetaObject::invokeMethod(this, [this, name] { switchWorkspace(name); }, Qt::QueuedConnection);
        });
        workspaceMenu->insertAction(anchor, entry);
    }
    // This separator divides the workspace names from the fixed actions after them.
    workspaceMenu->insertSeparator(anchor);

    // The reset and delete entries are looked up by name and updated only if they exist. Delete
    // stays enabled only while at least one user workspace is stored.
    if (QAction* reset = action(QStringLiteral("resetWorkspace")))
        reset->setText(tr("&Reset \"%1\" to Saved Layout").arg(escapeMnemonics(currentWorkspace)));
    if (QAction* remove = action(QStringLiteral("deleteWorkspace")))
        remove->setEnabled(!userWorkspaces().isEmpty());
}

} // namespace qv::ui
