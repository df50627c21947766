/*
 * Sets up the timeline's base dialog as modal with a title, and supplies two builders that its
 * input dialogs call while laying themselves out. One appends an OK/Cancel box wired to accept and
 * reject; the other makes a configured decimal spin box.
 */
#include "ui/timeline/timeline_dialog.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>

namespace qv::ui {

TimelineDialog::TimelineDialog(const QString& title, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
}

QDialogButtonBox* addOkCancel(QDialog* dialog, QBoxLayout* layout)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QDoubleSpinBox* makeSpinBox(QWidget* parent, double minimum, double maximum, int decimals, const QString& suffix)
{
    auto* spin = new QDoubleSpinBox(parent);
    // Decimals first: the range is rounded to them.
    spin->setDecimals(decimals);
    // For example, with 2 decimals a minimum of 0.123 is kept as 0.12.
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setMinimumWidth(110);
    return spin;
}

} // namespace qv::ui
