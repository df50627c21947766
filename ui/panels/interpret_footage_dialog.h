// InterpretFootageDialog: how footage is read: its alpha, its frame rate kept or replaced, its start timecode and its
// loops.
#pragma once

#include "model/item.h"
#include "services/footage_maintenance.h"

#include <QDialog>
#include <QString>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv::ui {

class ColorButton;
class TimecodeEdit;

class InterpretFootageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InterpretFootageDialog(QWidget* parent = nullptr);
    ~InterpretFootageDialog() override;

    // Shows the footage's summary under the title, enables what applies to its kind and shows its interpretation.
    void setFootage(const model::ItemFootage& footage, const QString& title);
    void setInterpretation(const services::FootageInterpretation& value);
    services::FootageInterpretation interpretation() const;

private:
    // The matte colour follows "premultiplied", the rate box "conform".
    void updateEnabled();

    model::ItemFootage m_footage;
    QLabel* m_summary = nullptr;
    QRadioButton* m_alphaIgnore = nullptr;
    QPushButton* m_guess = nullptr;
    QRadioButton* m_alphaStraight = nullptr;
    QRadioButton* m_alphaPremultiplied = nullptr;
    ColorButton* m_matteColor = nullptr;
    QRadioButton* m_rateFile = nullptr;
    QRadioButton* m_rateConform = nullptr;
    QDoubleSpinBox* m_fps = nullptr;
    TimecodeEdit* m_startTimecode = nullptr;
    QSpinBox* m_loop = nullptr;
    // The rate setInterpretation showed and the box's value for it: unchanged, the rate goes back as it came.
    model::FrameRate m_shownRate{30, 1};
    double m_shownFps = 30.0;
    // The start the field stands for, changed only by editing it: the field snaps to frames of the rate box, which
    // must not round the start away while a rate is typed key by key. Until then the given start goes back.
    double m_givenStart = 0.0;
    double m_baseStart = 0.0;
    QColor m_givenMatte;
    QColor m_shownMatte;
};

} // namespace qv::ui
