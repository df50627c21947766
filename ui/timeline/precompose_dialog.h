// PrecomposeDialog: the new composition's name, whether the layers' attributes move into it, and whether it opens.
#pragma once

#include "ui/timeline/timeline_dialog.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qv::ui {

class PrecomposeDialog : public TimelineDialog
{
    Q_OBJECT

public:
    // canLeave: whether leaving the attributes in the current composition is possible.
    PrecomposeDialog(const QString& proposedName, bool canLeave, QWidget* parent);

    // Trimmed; empty when only blanks were typed.
    QString name() const;
    bool moveAllAttributes() const;
    bool openNewComposition() const;

private:
    QLineEdit* m_name = nullptr;
    QRadioButton* m_leave = nullptr;
    QRadioButton* m_move = nullptr;
    QCheckBox* m_open = nullptr;
};

} // namespace qv::ui
