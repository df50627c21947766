#include "ui/panels/solid_settings_dialog.h"

namespace qv::ui {

SolidSettingsDialog::SolidSettingsDialog(QWidget* parent) : QDialog(parent) {}

SolidSettingsDialog::~SolidSettingsDialog() = default;

QString SolidSettingsDialog::problem() const
{
    return {};
}

void SolidSettingsDialog::refreshOk() {}

void SolidSettingsDialog::setCompSize(const QSize& size)
{
    m_compSize = size;
}

} // namespace qv::ui
