// RenderSettingsDialog: how a render-queue item renders: a quality template, resolution, time span, frame rate and
// motion blur, against the frame rate, duration and work area of the item's composition.
#pragma once

#include "model/frame_rate.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace qv::services {
struct RenderSettings;
}

namespace qv::ui {

class TimecodeEdit;

class RenderSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RenderSettingsDialog(QWidget* parent = nullptr);
    ~RenderSettingsDialog() override;

    // A rate with a part below 1 counts as 30/1. Given before the settings.
    void setCompositionInfo(const model::FrameRate& rate, double duration, double workAreaStart, double workAreaEnd);
    void setRenderSettings(const services::RenderSettings& settings);
    services::RenderSettings renderSettings() const;

    // The time fields follow the range: work area, whole length, or editable for a custom span.
    void updateTimeSpan();
    // "Best", "Draft" or "Custom" by resolution and motion blur; nothing while settings are being shown.
    void selectMatchingTemplate();

private:
    void applyTemplate(int index);
    void startEdited();
    void endEdited();
    void durationEdited();
    void setDurationFromFields();

    QComboBox* m_template = nullptr;
    QComboBox* m_resolution = nullptr;
    QComboBox* m_range = nullptr;
    TimecodeEdit* m_start = nullptr;
    TimecodeEdit* m_end = nullptr;
    TimecodeEdit* m_duration = nullptr;
    QRadioButton* m_rateComp = nullptr;
    QRadioButton* m_rateCustom = nullptr;
    QDoubleSpinBox* m_fps = nullptr;
    QComboBox* m_motionBlur = nullptr;

    model::FrameRate m_compRate;
    double m_compDuration = 10.0;
    double m_workAreaStart = 0.0;
    double m_workAreaEnd = 10.0;
    bool m_guideLayers = false;
    bool m_updating = false;
    // What the settings last shown held and what the fields showed for it. The time fields snap to whole frames
    // and the rate box to three decimals, so a field still showing that keeps the value it was given; a custom
    // span also stays as it was while another range is chosen. The shown times are NaN unless the range was custom.
    double m_givenStart = 0.0;
    double m_givenEnd = 0.0;
    double m_shownStart = 0.0;
    double m_shownEnd = 0.0;
    model::FrameRate m_givenRate;
    double m_shownFps = 0.0;
};

} // namespace qv::ui
