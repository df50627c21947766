// CompositionSettingsDialog: sets up a new composition or changes one: name, size with presets and an aspect lock,
// frame rate, start timecode, duration, background and motion blur. It fills a CompSettings; it never edits the
// project itself.
#pragma once

#include "model/composition.h"
#include "model/frame_rate.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qv::ui {

class ColorButton;
class TimecodeEdit;

struct CompPreset
{
    QString name;
    QSize size;
    model::FrameRate frameRate;
};

// The 13 presets, built once.
const QList<CompPreset>& compositionPresets();
// "16:9 (1.78)" for 1920 x 1080; "1.00" where the reduced sides exceed 64; empty when a side is below 1.
QString frameAspectText(int width, int height);

class CompositionSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CompositionSettingsDialog(QWidget* parent = nullptr);
    ~CompositionSettingsDialog() override;

    void setSettings(const model::CompSettings& settings);
    model::CompSettings settings() const;
    // The first validation message; empty when there is none.
    QString problem() const;
    // The rate field parsed; {0, 1} for text that is no number between 1 and 999.
    model::FrameRate frameRate() const;

private:
    // The rate the dialog stands for: the given one while its text is unchanged, else the field parsed.
    model::FrameRate effectiveRate() const;
    void applyPreset(int index);
    void sizeChanged(bool widthChanged);
    // Both time fields show the seconds they stand for, rounded to whole frames of the new rate.
    void retime(const model::FrameRate& rate);
    void syncPreset();
    void refreshProblem();

    QLineEdit* m_name = nullptr;
    QComboBox* m_preset = nullptr;
    QSpinBox* m_width = nullptr;
    QCheckBox* m_lockAspect = nullptr;
    QSpinBox* m_height = nullptr;
    QLabel* m_frameAspect = nullptr;
    QComboBox* m_frameRate = nullptr;
    TimecodeEdit* m_startTimecode = nullptr;
    TimecodeEdit* m_duration = nullptr;
    ColorButton* m_background = nullptr;
    QDoubleSpinBox* m_shutterAngle = nullptr;
    QDoubleSpinBox* m_shutterPhase = nullptr;
    QSpinBox* m_samples = nullptr;
    QSpinBox* m_adaptiveSamples = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;

    // The width-to-height ratio the lock keeps.
    double m_aspect = 16.0 / 9.0;
    // Raised while the dialog writes its own size and rate fields.
    bool m_updating = false;
    // The rate setSettings was given and the text it showed for it: while the text is unchanged, settings returns
    // that rate, not the three-decimal text parsed back (29.97 would become 30000/1001 for 2997/100).
    model::FrameRate m_givenRate;
    QString m_givenRateText;
    // The rate setSettings was given, which the given times belong to.
    model::FrameRate m_openRate;
    // Likewise the times: the fields snap to whole frames, so a 10 s composition at 29.97 would come back shorter.
    // Each field stands for a time in seconds, changed only when the user edits that field; a rate change shows
    // it anew from those seconds, so typing a rate key by key never rounds one interim rate's frames into the next.
    // Until the user edits a field or the rate, settings returns the time it was given.
    double m_givenStart = 0.0;
    double m_baseStart = 0.0;
    double m_givenDuration = 0.0;
    double m_baseDuration = 0.0;
    // The name and the values of fields that show less than they hold, as given and as shown at open.
    QString m_givenName;
    QColor m_givenBackground;
    QColor m_shownBackground;
    double m_givenShutterAngle = 0.0;
    double m_shownShutterAngle = 0.0;
    double m_givenShutterPhase = 0.0;
    double m_shownShutterPhase = 0.0;
};

} // namespace qv::ui
