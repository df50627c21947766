/*
 * Edits the incoming and outgoing speed and influence of keyframe easing in two side-by-side
 * groups, with a checkbox that locks the outgoing speed to the incoming one. setValues fills the
 * boxes and records each given value next to what its box then showed. incoming and outgoing then
 * hand back the exact given value for any box still showing it, and the box's own value otherwise.
 */
#include "ui/timeline/keyframe_velocity_dialog.h"

#include "model/keyframe.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// A given speed beyond plus or minus this bound is clamped by its box, so it is never kept.
constexpr double kSpeedBound = 1e9;

// A value the box had to clamp is not kept: the box's limits are the project's.
double keptOrTyped(const QDoubleSpinBox* box, double given, double shown)
{
    // Given 12.34567, a three-decimal box shows 12.346; while it still shows 12.346 the exact
    // 12.34567 comes back. Given 2e9, the box clamps to 1e9 and that is returned even if
    // untouched.
    const bool kept = box->value() == shown && given >= box->minimum() && given <= box->maximum();
    return kept ? given : box->value();
}

} // namespace

KeyframeVelocityDialog::KeyframeVelocityDialog(const QString& unit, QWidget* parent)
    : TimelineDialog(tr("Keyframe Velocity"), parent)
{
    // " /sec" without a unit, " px/sec" with one.
    const QString speedSuffix = tr(" %1%2").arg(unit, tr("/sec"));

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    // Writes the new boxes through the referenced members, so the pointers are set before the
    // connections below use them.
    const auto addSide = [&](const QString& title, QDoubleSpinBox*& speed, QDoubleSpinBox*& influence) {
        auto* group = new QGroupBox(title, this);
        auto* form = new QFormLayout(group);
        speed = makeSpinBox(group, -kSpeedBound, kSpeedBound, 3, speedSuffix);
        influence = makeSpinBox(group, 0.1, 100, 2, tr(" %"));
        form->addRow(tr("Speed:"), speed);
        form->addRow(tr("Influence:"), influence);
        row->addWidget(group);
    };
    addSide(tr("Incoming Velocity"), m_inSpeed, m_inInfluence);
    addSide(tr("Outgoing Velocity"), m_outSpeed, m_outInfluence);

    m_continuous = new QCheckBox(tr("Continuous (lock outgoing to incoming)"), this);
    layout->addWidget(m_continuous);

    connect(m_continuous, &QCheckBox::toggled, this, &KeyframeVelocityDialog::continuousToggled);
    // While locked, each incoming change is copied so the disabled outgoing box keeps showing the
    // incoming speed.
    connect(m_inSpeed, &QDoubleSpinBox::valueChanged, this, [this](double speed) {
        if (m_continuous->isChecked())
            m_outSpeed->setValue(speed);
    });

    addOkCancel(this, layout);
}

void KeyframeVelocityDialog::continuousToggled(bool on)
{
    m_outSpeed->setEnabled(!on);
    if (on)
        m_outSpeed->setValue(m_inSpeed->value());
}

void KeyframeVelocityDialog::setValues(const model::Ease& incoming, const model::Ease& outgoing, bool continuous)
{
    m_inSpeed->setValue(incoming.speed);
    m_inInfluence->setValue(incoming.influence);
    m_outSpeed->setValue(outgoing.speed);
    m_outInfluence->setValue(outgoing.influence);
    m_continuous->setChecked(continuous);
    // Already continuous, the box does not toggle; the locked field must still show the speed it stands for.
    continuousToggled(continuous);
    // Recorded after continuousToggled, which may overwrite the outgoing box, so each pair holds
    // what its box finally shows.
    m_givenInSpeed = {incoming.speed, m_inSpeed->value()};
    m_givenInInfluence = {incoming.influence, m_inInfluence->value()};
    // While continuous, the outgoing box shows the incoming speed, so the incoming given value is
    // the one paired with it.
    m_givenOutSpeed = {continuous ? incoming.speed : outgoing.speed, m_outSpeed->value()};
    m_givenOutInfluence = {outgoing.influence, m_outInfluence->value()};
}

model::Ease KeyframeVelocityDialog::incoming() const
{
    return {keptOrTyped(m_inSpeed, m_givenInSpeed.given, m_givenInSpeed.shown),
            keptOrTyped(m_inInfluence, m_givenInInfluence.given, m_givenInInfluence.shown)};
}

model::Ease KeyframeVelocityDialog::outgoing() const
{
    // Locked, the speed comes from incoming() rather than the disabled box, so it carries the
    // incoming kept value.
    const double speed = m_continuous->isChecked()
                             ? incoming().speed
                             : keptOrTyped(m_outSpeed, m_givenOutSpeed.given, m_givenOutSpeed.shown);
    return {speed, keptOrTyped(m_outInfluence, m_givenOutInfluence.given, m_givenOutInfluence.shown)};
}

bool KeyframeVelocityDialog::isContinuous() const
{
    return m_continuous->isChecked();
}

} // namespace qv::ui
