// GoToTimeDialog: asks for a time as timecode or frame number, absolute or relative to the current time.
#pragma once

#include "model/frame_rate.h"
#include "ui/timeline/timeline_dialog.h"

class QLineEdit;

namespace qv::ui {

class GoToTimeDialog : public TimelineDialog
{
    Q_OBJECT

public:
    // offset: the composition's start timecode, added to every displayed time.
    GoToTimeDialog(double current, model::FrameRate rate, double maximum, bool timecode, double offset,
                   QWidget* parent);

    // The typed time within 0 and the maximum; the current time when the text does not parse.
    double time() const;

private:
    QLineEdit* m_edit = nullptr;
    // The text shown at open: it names the current frame's start, which may lie before the current time.
    QString m_shownText;
    double m_current = 0;
    model::FrameRate m_rate;
    double m_maximum = 0;
    double m_offset = 0;
    bool m_timecode = true;
};

} // namespace qv::ui
