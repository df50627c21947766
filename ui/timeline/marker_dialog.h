// MarkerDialog: edits a composition or layer marker, or asks to delete it.
#pragma once

#include "model/marker.h"
#include "ui/timeline/timeline_dialog.h"

class QPlainTextEdit;

namespace qv::model {
struct FrameRate;
}

namespace qv::ui {

class LabelColorButton;
class TimecodeEdit;

class MarkerDialog : public TimelineDialog
{
    Q_OBJECT

public:
    MarkerDialog(const model::Marker& marker, model::FrameRate rate, bool compositionMarker, QWidget* parent);

    model::Marker marker() const;
    // "Delete Marker" also accepts the dialog, so a caller checks this before applying marker().
    bool deleteRequested() const { return m_deleteRequested; }

private:
    model::Marker m_marker;
    TimecodeEdit* m_time = nullptr;
    TimecodeEdit* m_duration = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    // The comment as the editor gives it back unedited (its own line breaks and spaces).
    QString m_shownComment;
    LabelColorButton* m_label = nullptr;
    bool m_deleteRequested = false;
};

} // namespace qv::ui
