/*
 * Builds the OK and Cancel button box for a dialog: the box is parented to the dialog, OK calls
 * accept and Cancel calls reject.
 */
#include "ui/panels/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>

namespace qv::ui {

QDialogButtonBox* makeDialogButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace qv::ui
