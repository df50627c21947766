// The OK and Cancel row of the render-queue dialogs.
#pragma once

class QDialog;
class QDialogButtonBox;

namespace qv::ui {

// Parented to the dialog; OK accepts and Cancel rejects, with no check of their own.
QDialogButtonBox* makeDialogButtons(QDialog* dialog);

} // namespace qv::ui
