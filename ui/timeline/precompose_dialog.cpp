/*
 * Asks for the new composition's name, whether the selected layers' attributes stay behind or move
 * into it, and whether to open it. The constructor fills the fields and picks a default choice.
 * The three getters read the widgets once the dialog has closed.
 */
#include "ui/timeline/precompose_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::ui {

PrecomposeDialog::PrecomposeDialog(const QString& proposedName, bool canLeave, QWidget* parent)
    : TimelineDialog(tr("Pre-compose"), parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_name = new QLineEdit(proposedName, this);
    m_name->setMinimumWidth(280);
    form->addRow(tr("New composition name:"), m_name);

    m_leave = new QRadioButton(tr("Leave all attributes in the current composition"), this);
    m_leave->setToolTip(tr("The new composition holds only the layer's source; the layer keeps its transform, masks, "
                           "effects and keyframes."));
    // Without canLeave the leave choice is disabled and the move choice is checked by default
    // instead.
    m_leave->setEnabled(canLeave);
    m_move = new QRadioButton(tr("Move all attributes into the new composition"), this);
    m_move->setToolTip(tr("The selected layers move into the new composition with everything they have."));
    (canLeave ? m_leave : m_move)->setChecked(true);
    layout->addWidget(m_leave);
    layout->addWidget(m_move);

    m_open = new QCheckBox(tr("Open New Composition"), this);
    layout->addWidget(m_open);

    addOkCancel(this, layout);
    // Selecting the proposed name lets the first keystroke replace it.
    m_name->selectAll();
}

QString PrecomposeDialog::name() const
{
    return m_name->text().trimmed();
}

bool PrecomposeDialog::moveAllAttributes() const
{
    // Reports a move unless leave is both checked and enabled, so a disabled leave option can
    // never come back as the answer.
    return !(m_leave->isChecked() && m_leave->isEnabledTo(this));
}

bool PrecomposeDialog::openNewComposition() const
{
    return m_open->isChecked();
}

} // namespace qv::ui
