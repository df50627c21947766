// DialogHooks: one process-wide set of optional answers for modal runs, menus, file choices and reveals, and
// execDialog and execMenu.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QPoint;

namespace qv::ui {

// Empty hooks leave the standard behaviour; a host (or a test) sets them to answer without showing anything.
struct DialogHooks
{
    // Replaces QDialog::exec() of the dialogs these helpers run; returns the dialog result.
    std::function<int(QDialog* dialog)> runDialog;
    // Replaces QMenu::exec() of the menus execMenu runs; returns the chosen action or null.
    std::function<QAction*(QMenu* menu, const QPoint& globalPos)> runMenu;
    // Replaces the Qt file dialogs; mode is "open", "save" or "folder".
    std::function<QStringList(const QString& mode, const QString& caption, const QString& folder)> chooseFiles;
    // Replaces showing a file in the file manager.
    std::function<void(const QString& path)> revealPath;
};

DialogHooks& dialogHooks();

// The runDialog hook when set, else dialog->exec().
int execDialog(QDialog* dialog);

// The runMenu hook when set, triggering its answer when that is enabled, else menu->exec(globalPos). Returns the
// chosen action, also a disabled one a hook chose (untriggered).
QAction* execMenu(QMenu* menu, const QPoint& globalPos);

} // namespace qv::ui
