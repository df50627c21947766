// KeyframeInterpolationDialog: the temporal and spatial interpolation to give the selected keys.
#pragma once

#include "ui/timeline/timeline_dialog.h"

class QComboBox;

namespace qv::ui {

class KeyframeInterpolationDialog : public TimelineDialog
{
    Q_OBJECT

public:
    KeyframeInterpolationDialog(bool spatialAvailable, QWidget* parent);

    // 0 "Current Settings" (leave as is), 1 linear, 2 Bezier, 3 continuous Bezier, 4 auto Bezier, 5 hold.
    int temporalIndex() const;
    // As temporalIndex without hold; 0 whenever spatial interpolation cannot be chosen.
    int spatialIndex() const;

private:
    QComboBox* m_temporal = nullptr;
    QComboBox* m_spatial = nullptr;
    QComboBox* m_roving = nullptr;
};

} // namespace qv::ui
