// ProjectSettingsDialog: the audio sample rate and still duration of the project, and the time display, which is a
// view option. It changes nothing by itself; the caller applies settings() and showTimecode() after acceptance.
#pragma once

#include "model/project_data.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

namespace qv::ui {

class ProjectSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    ProjectSettingsDialog(const model::ProjectSettings& settings, bool showTimecode, QWidget* parent = nullptr);

    // The given record with the chosen sample rate and still duration; every other field passes through.
    model::ProjectSettings settings() const;
    bool showTimecode() const;

private:
    model::ProjectSettings m_settings;
    QComboBox* m_timeDisplay = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QDoubleSpinBox* m_stillDuration = nullptr;
};

} // namespace qv::ui
