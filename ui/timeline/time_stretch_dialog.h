// TimeStretchDialog: a layer's stretch factor and new duration, linked, and the point held in place.
#pragma once

#include "ui/timeline/timeline_dialog.h"

class QDoubleSpinBox;
class QRadioButton;

namespace qv::model {
struct FrameRate;
}

namespace qv::ui {

class TimecodeEdit;

class TimeStretchDialog : public TimelineDialog
{
    Q_OBJECT

public:
    // stretch in percent (negative plays backwards), duration in seconds.
    TimeStretchDialog(double stretch, double duration, model::FrameRate rate, QWidget* parent);

    double stretchFactor() const;
    // 0 the layer's in-point, 1 the current frame, 2 the layer's out-point.
    int holdInPlace() const;

private:
    void stretchChanged(double factor);
    void durationChanged(double duration);

    QDoubleSpinBox* m_factor = nullptr;
    TimecodeEdit* m_duration = nullptr;
    QRadioButton* m_holdIn = nullptr;
    QRadioButton* m_holdCurrent = nullptr;
    QRadioButton* m_holdOut = nullptr;
    double m_unstretched = 0;
    // The factor given and as the box showed it (to four decimals): still showing that, the given factor goes back.
    double m_givenFactor = 0;
    double m_shownFactor = 0;
    bool m_updating = false;
};

} // namespace qv::ui
