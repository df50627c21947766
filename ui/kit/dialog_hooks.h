// DialogHooks: one process-wide set of optional answers for modal runs, file choices and reveals, and execDialog.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

namespace qv::ui {

// Empty hooks leave the standard behaviour; a host (or a test) sets them to answer without showing anything.
struct DialogHooks
{
    // Replaces QDialog::exec() of the dialogs these helpers run; returns the dialog result.
    std::function<int(QDialog* dialog)> runDialog;
    // Replaces the Qt file dialogs; mode is "open", "save" or "folder".
    std::function<QStringList(const QString& mode, const QString& caption, const QString& folder)> chooseFiles;
    // Replaces showing a file in the file manager.
    std::function<void(const QString& path)> revealPath;
};

DialogHooks& dialogHooks();

// The runDialog hook when set, else dialog->exec().
int execDialog(QDialog* dialog);

} // namespace qv::ui
