#include "ui/kit/dialog_hooks.h"

#include <QDialog>

namespace qv::ui {

DialogHooks& dialogHooks()
{
    static DialogHooks hooks;
    return hooks;
}

int execDialog(QDialog* dialog)
{
    if (const auto& run = dialogHooks().runDialog)
        return run(dialog);
    return dialog->exec();
}

} // namespace qv::ui
