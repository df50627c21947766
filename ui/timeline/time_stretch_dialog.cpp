/*
 * A dialog to edit a layer's stretch percentage and its resulting duration together, and to choose
 * which point stays fixed. Both fields are derived from an unstretched duration computed once in
 * the constructor. A flag stops each field's update from echoing back into the other. Results are
 * read through stretchFactor and holdInPlace.
 */
#include "ui/timeline/time_stretch_dialog.h"

#include "model/frame_rate.h"
#include "ui/kit/timecode_edit.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

namespace {

constexpr double kFactorBound = 10000;
constexpr double kDurationBound = 36000;

} // namespace

TimeStretchDialog::TimeStretchDialog(double stretch, double duration, model::FrameRate rate, QWidget* parent)
    : TimelineDialog(tr("Time Stretch"), parent)
{
    // The duration at 100%: 5 s at 200% gives 2.5 s. A factor within 1e-9 of zero leaves the
    // duration as given.
    m_unstretched = std::abs(stretch) > 1e-9 ? duration * 100 / std::abs(stretch) : duration;

    auto* layout = new QVBoxLayout(this);

    auto* stretchGroup = new QGroupBox(tr("Stretch"), this);
    auto* form = new QFormLayout(stretchGroup);
    m_factor = makeSpinBox(stretchGroup, -kFactorBound, kFactorBound, 4, tr(" %"));
    m_factor->setValue(stretch);
    // The spin box may round or clamp the given factor, so both the given and the shown values are
    // kept.
    m_givenFactor = stretch;
    m_shownFactor = m_factor->value();
    form->addRow(tr("Stretch Factor:"), m_factor);
    m_duration = new TimecodeEdit(stretchGroup);
    m_duration->setFrameRate(rate);
    // The field keeps a usable rate when handed an unusable one; one frame of that rate is the shortest duration.
    const model::FrameRate used = m_duration->frameRate();
    // The shortest allowed duration is one frame of the rate the field actually uses.
    m_duration->setRange(double(used.denominator) / used.numerator, kDurationBound);
    m_duration->setTime(duration);
    form->addRow(tr("New Duration:"), m_duration);
    layout->addWidget(stretchGroup);

    auto* holdGroup = new QGroupBox(tr("Hold in Place"), this);
    auto* holdLayout = new QVBoxLayout(holdGroup);
    m_holdIn = new QRadioButton(tr("Layer In-point"), holdGroup);
    m_holdCurrent = new QRadioButton(tr("Current Frame"), holdGroup);
    m_holdOut = new QRadioButton(tr("Layer Out-point"), holdGroup);
    m_holdIn->setChecked(true);
    holdLayout->addWidget(m_holdIn);
    holdLayout->addWidget(m_holdCurrent);
    holdLayout->addWidget(m_holdOut);
    layout->addWidget(holdGroup);

    connect(m_factor, &QDoubleSpinBox::valueChanged, this, &TimeStretchDialog::stretchChanged);
    connect(m_duration, &TimecodeEdit::timeChanged, this, &TimeStretchDialog::durationChanged);

    addOkCancel(this, layout);
}

void TimeStretchDialog::stretchChanged(double factor)
{
    if (m_updating)
        return;
    m_updating = true;
    // The duration follows the factor's magnitude, so a negative factor gives the same length.
    m_duration->setTime(std::abs(factor) * m_unstretched / 100);
    m_updating = false;
}

void TimeStretchDialog::durationChanged(double duration)
{
    if (m_updating || m_unstretched <= 0)
        return;
    m_updating = true;
    // The current factor's sign is kept when the duration drives it.
    const double sign = m_factor->value() < 0 ? -1 : 1;
    m_factor->setValue(sign * duration / m_unstretched * 100);
    m_updating = false;
}

double TimeStretchDialog::stretchFactor() const
{
    // Returns the exact given factor while the shown value is untouched and the given factor was
    // in range, so 33.33333 shown as 33.3333 comes back unchanged.
    const bool kept = m_factor->value() == m_shownFactor && std::abs(m_givenFactor) <= kFactorBound;
    return kept ? m_givenFactor : m_factor->value();
}

int TimeStretchDialog::holdInPlace() const
{
    // 0 holds the in-point, 1 the current frame and 2 the out-point.
    if (m_holdCurrent->isChecked())
        return 1;
    if (m_holdOut->isChecked())
        return 2;
    return 0;
}

} // namespace qv::ui
