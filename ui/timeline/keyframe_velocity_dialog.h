// KeyframeVelocityDialog: the incoming and outgoing speed and influence of the selected keys.
#pragma once

#include "ui/timeline/timeline_dialog.h"

class QCheckBox;
class QDoubleSpinBox;

namespace qv::model {
struct Ease;
}

namespace qv::ui {

class KeyframeVelocityDialog : public TimelineDialog
{
    Q_OBJECT

public:
    // unit: of the property's values, may be empty; speeds read in it per second.
    KeyframeVelocityDialog(const QString& unit, QWidget* parent);

    // Before running; the fields clamp to their ranges.
    void setValues(const model::Ease& incoming, const model::Ease& outgoing, bool continuous);

    model::Ease incoming() const;
    // Its speed is the incoming one while continuous.
    model::Ease outgoing() const;
    bool isContinuous() const;

private:
    void continuousToggled(bool on);

    QDoubleSpinBox* m_inSpeed = nullptr;
    QDoubleSpinBox* m_inInfluence = nullptr;
    QDoubleSpinBox* m_outSpeed = nullptr;
    QDoubleSpinBox* m_outInfluence = nullptr;
    QCheckBox* m_continuous = nullptr;
    // The values given and as the boxes showed them (speeds to three decimals, influences to two): a box still
    // showing that gives back the value it was given.
    struct Kept
    {
        double given = 0;
        double shown = 0;
    };
    Kept m_givenInSpeed;
    Kept m_givenInInfluence;
    Kept m_givenOutSpeed;
    Kept m_givenOutInfluence;
};

} // namespace qv::ui
