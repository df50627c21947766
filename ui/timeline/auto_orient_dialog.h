// AutoOrientDialog: whether a layer turns along its motion path.
#pragma once

#include "ui/timeline/timeline_dialog.h"

class QRadioButton;

namespace qv::ui {

class AutoOrientDialog : public TimelineDialog
{
    Q_OBJECT

public:
    // mode: the layer's auto-orient mode; 1 orients along the path, anything else counts as off.
    AutoOrientDialog(int mode, QWidget* parent);

    bool orientAlongPath() const;

private:
    QRadioButton* m_off = nullptr;
    QRadioButton* m_alongPath = nullptr;
};

} // namespace qv::ui
