#include "ui/panels/interpret_footage_dialog.h"

namespace qv::ui {

InterpretFootageDialog::InterpretFootageDialog(QWidget* parent) : QDialog(parent) {}

InterpretFootageDialog::~InterpretFootageDialog() = default;

void InterpretFootageDialog::setFootage(const model::ItemFootage& footage, const QString&)
{
    m_footage = footage;
}

void InterpretFootageDialog::setInterpretation(const services::FootageInterpretation&) {}

services::FootageInterpretation InterpretFootageDialog::interpretation() const
{
    return {};
}

void InterpretFootageDialog::updateEnabled() {}

} // namespace qv::ui
