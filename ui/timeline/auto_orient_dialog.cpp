/*
 * Offers two radio choices for a layer's auto-orientation, starts on the one that matches the
 * given mode, and reports which one is checked.
 */
#include "ui/timeline/auto_orient_dialog.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::ui {

AutoOrientDialog::AutoOrientDialog(int mode, QWidget* parent) : TimelineDialog(tr("Auto-Orientation"), parent)
{
    auto* layout = new QVBoxLayout(this);
    m_off = new QRadioButton(tr("Off"), this);
    m_alongPath = new QRadioButton(tr("Orient Along Path"), this);
    (mode == 1 ? m_alongPath : m_off)->setChecked(true);
    layout->addWidget(m_off);
    layout->addWidget(m_alongPath);
    addOkCancel(this, layout);
}

bool AutoOrientDialog::orientAlongPath() const
{
    return m_alongPath->isChecked();
}

} // namespace qv::ui
