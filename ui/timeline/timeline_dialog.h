// TimelineDialog: the base of the timeline's small modal input dialogs, and the two helpers they share.
#pragma once

#include <QDialog>

class QBoxLayout;
class QDialogButtonBox;
class QDoubleSpinBox;

namespace qv::ui {

// Built for one showing and run through the controller's dialog runner; a dialog only collects input.
class TimelineDialog : public QDialog
{
    Q_OBJECT

public:
    // Modal, with the default window flags.
    TimelineDialog(const QString& title, QWidget* parent);
};

// OK and Cancel at the end of the layout, wired to the dialog's accept() and reject(); the box is owned by the dialog.
QDialogButtonBox* addOkCancel(QDialog* dialog, QBoxLayout* layout);

// A spin box without up/down buttons, at least 110 pixels wide.
QDoubleSpinBox* makeSpinBox(QWidget* parent, double minimum, double maximum, int decimals, const QString& suffix);

} // namespace qv::ui
