#include "ui/panels/composition_settings_dialog.h"

namespace qv::ui {

const QList<CompPreset>& compositionPresets()
{
    static const QList<CompPreset> presets;
    return presets;
}

QString frameAspectText(int, int)
{
    return {};
}

CompositionSettingsDialog::CompositionSettingsDialog(QWidget* parent) : QDialog(parent) {}

CompositionSettingsDialog::~CompositionSettingsDialog() = default;

void CompositionSettingsDialog::setSettings(const model::CompSettings&) {}

model::CompSettings CompositionSettingsDialog::settings() const
{
    return {};
}

QString CompositionSettingsDialog::problem() const
{
    return {};
}

model::FrameRate CompositionSettingsDialog::frameRate() const
{
    return {};
}

void CompositionSettingsDialog::applyPreset(int) {}
void CompositionSettingsDialog::sizeChanged(bool) {}
void CompositionSettingsDialog::retime(const model::FrameRate&) {}
void CompositionSettingsDialog::syncPreset() {}
void CompositionSettingsDialog::refreshProblem() {}

} // namespace qv::ui
