#pragma once

// The ways a held mouse button stops reaching a widget, as a person meets them: a modal dialog opens, another window
// comes to the front, the widget is hidden or disabled. No release is sent in any of them.
#include "support/ui_fixtures.h"
#include "ui/kit/dialog_hooks.h"

#include <QDialog>
#include <QTest>
#include <QWidget>

namespace qv::test {

enum class PointerLoss { modalDialog, otherWindow, hidden, disabled };

inline const char* pointerLossName(PointerLoss loss)
{
    switch (loss) {
    case PointerLoss::modalDialog:
        return "a modal dialog opens";
    case PointerLoss::otherWindow:
        return "another window comes to the front";
    case PointerLoss::hidden:
        return "the widget is hidden";
    case PointerLoss::disabled:
        return "the widget is disabled";
    }
    return "";
}

// Hiding and disabling act on widget; the dialog and the other window on the application, while widget's window is
// shown. The dialog runs through the kit's hooks and is shown (modal, not blocking) until it is answered.
inline void losePointer(QWidget* widget, PointerLoss loss)
{
    switch (loss) {
    case PointerLoss::modalDialog: {
        ScriptedDialogs dialogs;
        dialogs.answer([](QDialog* dialog) {
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            dialog->hide();
            return int(QDialog::Rejected);
        });
        QDialog dialog(widget->window());
        ui::execDialog(&dialog);
        break;
    }
    case PointerLoss::otherWindow: {
        QWidget other;
        other.resize(160, 90);
        other.show();
        other.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
        break;
    }
    case PointerLoss::hidden:
        widget->hide();
        break;
    case PointerLoss::disabled:
        widget->setEnabled(false);
        break;
    }
}

} // namespace qv::test
