/*
 * Holds process-wide hooks that, when set, replace QDialog::exec and QMenu::exec; without them the
 * real modal loops run.
 */
#include "ui/kit/dialog_hooks.h"

#include <QAction>
#include <QDialog>
#include <QMenu>

namespace qv::ui {

DialogHooks& dialogHooks()
{
    // A function-local static, created on first use and shared by every caller.
    static DialogHooks hooks;
    return hooks;
}

int execDialog(QDialog* dialog)
{
    if (const auto& run = dialogHooks().runDialog)
        return run(dialog);
    return dialog->exec();
}

QAction* execMenu(QMenu* menu, const QPoint& globalPos)
{
    if (const auto& run = dialogHooks().runMenu) {
        QAction* chosen = run(menu, globalPos);
        // A hooked menu triggers the chosen action here, as a real menu would. A disabled choice
        // is returned but not triggered.
        if (chosen && chosen->isEnabled())
            chosen->activate(QAction::Trigger);
        return chosen;
    }
    return menu->exec(globalPos);
}

} // namespace qv::ui
