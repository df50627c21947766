/*
 * Edits render settings in a dialog: quality template, resolution, time span, frame rate and
 * motion blur. setRenderSettings fills the controls and records the given custom times and rate
 * beside what the fields then showed; renderSettings returns the given values unless a field was
 * changed, so whatever the fields apply to a value does not alter untouched settings.
 * setCompositionInfo supplies the frame rate, duration and work area that the fixed spans and
 * field ranges come from. The template box tracks resolution and motion blur: picking a template
 * sets both, and changing either reselects the last matching template or Custom, except while
 * m_updating marks a load in progress.
 */
#include "ui/panels/render_settings_dialog.h"

#include "model/timecode.h"
#include "services/render_settings.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/timecode_edit.h"
#include "ui/panels/dialog_buttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace qv::ui {

namespace {

bool usableRate(const model::FrameRate& rate)
{
    // A zero or negative part rejects the rate; setCompositionInfo then falls back to 30/1 and
    // setRenderSettings to 30 fps.
    return rate.numerator >= 1 && rate.denominator >= 1;
}

TimecodeEdit* timeField(QWidget* parent, const QString& name)
{
    auto* field = new TimecodeEdit(parent);
    field->setObjectName(name);
    return field;
}

} // namespace

RenderSettingsDialog::RenderSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("renderSettingsDialog"));
    setWindowTitle(tr("Render Settings"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(form);

    m_template = new QComboBox(this);
    m_template->setObjectName(QStringLiteral("rsTemplate"));
    // Each template's name is also its item data; Custom, added last, carries an empty string, and
    // the code treats the last index as Custom throughout.
    for (const QString& name : services::renderSettingsTemplateNames())
        m_template->addItem(name, name);
    m_template->addItem(tr("Custom"), QString());
    form->addRow(tr("Quality:"), m_template);

    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QStringLiteral("rsResolution"));
    m_resolution->addItem(tr("Full"), int(services::ResolutionFull));
    m_resolution->addItem(tr("Half"), int(services::ResolutionHalf));
    m_resolution->addItem(tr("Third"), int(services::ResolutionThird));
    m_resolution->addItem(tr("Quarter"), int(services::ResolutionQuarter));
    form->addRow(tr("Resolution:"), m_resolution);

    m_range = new QComboBox(this);
    m_range->setObjectName(QStringLiteral("rsRange"));
    // The item order must match services::RangeMode, since the index and the enum are cast into
    // each other and compared directly.
    m_range->addItems({tr("Work Area Only"), tr("Length of Comp"), tr("Custom")});
    form->addRow(tr("Time Span:"), m_range);

    auto* times = new QHBoxLayout;
    m_start = timeField(this, QStringLiteral("rsStart"));
    m_end = timeField(this, QStringLiteral("rsEnd"));
    m_duration = timeField(this, QStringLiteral("rsDuration"));
    times->addWidget(new QLabel(tr("Start"), this));
    times->addWidget(m_start);
    times->addSpacing(8);
    times->addWidget(new QLabel(tr("End"), this));
    times->addWidget(m_end);
    times->addSpacing(8);
    times->addWidget(new QLabel(tr("Duration"), this));
    times->addWidget(m_duration);
    times->addStretch(1);
    form->addRow(QString(), times);

    m_rateComp = new QRadioButton(tr("Use the composition's frame rate"), this);
    m_rateComp->setObjectName(QStringLiteral("rsRateComp"));
    m_rateCustom = new QRadioButton(tr("Use this frame rate:"), this);
    m_rateCustom->setObjectName(QStringLiteral("rsRateCustom"));
    m_fps = new QDoubleSpinBox(this);
    m_fps->setObjectName(QStringLiteral("rsFps"));
    m_fps->setRange(1.0, 240.0);
    m_fps->setDecimals(3);
    auto* rates = new QVBoxLayout;
    rates->addWidget(m_rateComp);
    auto* customRate = new QHBoxLayout;
    customRate->addWidget(m_rateCustom);
    customRate->addWidget(m_fps);
    customRate->addStretch(1);
    rates->addLayout(customRate);
    form->addRow(tr("Frame Rate:"), rates);

    m_motionBlur = new QComboBox(this);
    m_motionBlur->setObjectName(QStringLiteral("rsMotionBlur"));
    // Index 0 means motion blur on and 1 off, as setRenderSettings and renderSettings read it.
    m_motionBlur->addItems({tr("On for Checked Layers"), tr("Off for All Layers")});
    form->addRow(tr("Motion Blur:"), m_motionBlur);

    layout->addWidget(makeDialogButtons(this));

    // activated fires only for user choices, so the setCurrentIndex calls in setRenderSettings
    // neither reapply a template nor rematch one.
    connect(m_template, &QComboBox::activated, this, &RenderSettingsDialog::applyTemplate);
    connect(m_resolution, &QComboBox::activated, this, &RenderSettingsDialog::selectMatchingTemplate);
    connect(m_motionBlur, &QComboBox::activated, this, &RenderSettingsDialog::selectMatchingTemplate);
    // currentIndexChanged fires for programmatic changes too, which is why setRenderSettings
    // stores the given times before setting the range.
    connect(m_range, &QComboBox::currentIndexChanged, this, &RenderSettingsDialog::updateTimeSpan);
    connect(m_rateComp, &QRadioButton::toggled, m_fps, [this](bool checked) { m_fps->setEnabled(!checked); });
    connect(m_start, &TimecodeEdit::timeChanged, this, &RenderSettingsDialog::startEdited);
    connect(m_end, &TimecodeEdit::timeChanged, this, &RenderSettingsDialog::endEdited);
    connect(m_duration, &TimecodeEdit::timeChanged, this, &RenderSettingsDialog::durationEdited);

    setRenderSettings(services::RenderSettings());
}

RenderSettingsDialog::~RenderSettingsDialog() = default;

void RenderSettingsDialog::setCompositionInfo(const model::FrameRate& rate, double duration, double workAreaStart,
                                              double workAreaEnd)
{
    // A 30/1 fallback keeps the time fields and the label usable when the composition's rate is
    // zero or negative.
    m_compRate = usableRate(rate) ? rate : model::FrameRate{30, 1};
    m_compDuration = duration;
    m_workAreaStart = workAreaStart;
    m_workAreaEnd = workAreaEnd;
    for (TimecodeEdit* field : {m_start, m_end, m_duration}) {
        field->setFrameRate(m_compRate);
        // All three fields, Duration included, are bounded by the composition's duration.
        field->setRange(0.0, duration);
    }
    m_rateComp->setText(tr("Use the composition's frame rate (%1)").arg(formatFrameRate(m_compRate)));
    updateTimeSpan();
}

void RenderSettingsDialog::setRenderSettings(const services::RenderSettings& settings)
{
    m_updating = true;
    // An unknown resolution makes findData return -1, which max turns into the first item, Full.
    m_resolution->setCurrentIndex(std::max(0, m_resolution->findData(int(settings.resolution))));
    m_motionBlur->setCurrentIndex(settings.motionBlur ? 0 : 1);

    (settings.useCompFrameRate ? m_rateComp : m_rateCustom)->setChecked(true);
    m_fps->setValue(usableRate(settings.frameRate) ? settings.frameRate.fps() : 30.0);
    m_fps->setEnabled(!settings.useCompFrameRate);
    m_givenRate = settings.frameRate;
    m_shownFps = m_fps->value();
    m_guideLayers = settings.guideLayers;

    // Set before the range: a change of range shows the span at once.
    m_givenStart = settings.customStart;
    m_givenEnd = settings.customEnd;
    // NaN equals no time, so after a load on another span followed by a switch to Custom,
    // renderSettings returns whatever the fields show.
    m_shownStart = m_shownEnd = std::numeric_limits<double>::quiet_NaN();
    if (settings.range == services::RangeCustom) {
        m_start->setTime(settings.customStart);
        m_end->setTime(settings.customEnd);
        // Duration is never negative, even if the stored end precedes the start.
        m_duration->setTime(std::max(0.0, settings.customEnd - settings.customStart));
        m_shownStart = m_start->time();
        m_shownEnd = m_end->time();
    }
    m_range->setCurrentIndex(int(settings.range));
    updateTimeSpan();
    // Cleared before the template pick so selectMatchingTemplate may run.
    m_updating = false;

    // A stored template name wins over what the settings match.
    const int named = settings.templateName.isEmpty() ? -1 : m_template->findText(settings.templateName);
    // A name found only at the last index, Custom, or not at all falls back to matching by
    // resolution and motion blur.
    if (named >= 0 && named < m_template->count() - 1)
        m_template->setCurrentIndex(named);
    else
        selectMatchingTemplate();
}

services::RenderSettings RenderSettingsDialog::renderSettings() const
{
    services::RenderSettings settings;
    settings.resolution = services::Resolution(m_resolution->currentData().toInt());
    settings.range = services::RangeMode(m_range->currentIndex());
    settings.customStart = m_givenStart;
    settings.customEnd = m_givenEnd;
    // A stored time is returned unless its field now shows something other than what it showed
    // after loading.
    if (settings.range == services::RangeCustom) {
        if (m_start->time() != m_shownStart)
            settings.customStart = m_start->time();
        if (m_end->time() != m_shownEnd)
            settings.customEnd = m_end->time();
    }
    settings.useCompFrameRate = m_rateComp->isChecked();
    // An untouched box returns the given rate exactly, such as 30000/1001, which three decimals
    // show as 29.970; an edited value is converted by frameRateFromNumber.
    settings.frameRate = m_fps->value() == m_shownFps ? m_givenRate : model::frameRateFromNumber(m_fps->value());
    settings.motionBlur = m_motionBlur->currentIndex() == 0;
    settings.guideLayers = m_guideLayers;
    // The last entry is Custom, which stores no name.
    const bool custom = m_template->currentIndex() == m_template->count() - 1;
    settings.templateName = custom ? QString() : m_template->currentText();
    return settings;
}

void RenderSettingsDialog::updateTimeSpan()
{
    const int range = m_range->currentIndex();
    const bool custom = range == services::RangeCustom;
    for (TimecodeEdit* field : {m_start, m_end, m_duration})
        field->setEnabled(custom);
    // A custom span keeps whatever the fields hold; the fixed spans overwrite them.
    if (custom)
        return;
    // Work Area takes the work area's bounds; Length of Comp runs from 0 to the composition's
    // duration.
    const double start = range == services::RangeWorkArea ? m_workAreaStart : 0.0;
    const double end = range == services::RangeWorkArea ? m_workAreaEnd : m_compDuration;
    m_start->setTime(start);
    m_end->setTime(end);
    m_duration->setTime(end - start);
}

void RenderSettingsDialog::selectMatchingTemplate()
{
    if (m_updating)
        return;
    const services::RenderSettings current = renderSettings();
    // Starts at Custom; the loop keeps the last template whose resolution and motion blur both
    // match, ignoring all other fields.
    int choice = m_template->count() - 1;
    for (int i = 0; i < m_template->count() - 1; ++i) {
        services::RenderSettings candidate;
        if (services::renderSettingsTemplate(m_template->itemText(i), candidate) &&
            candidate.resolution == current.resolution && candidate.motionBlur == current.motionBlur)
            choice = i;
    }
    m_template->setCurrentIndex(choice);
}

void RenderSettingsDialog::applyTemplate(int index)
{
    services::RenderSettings chosen;
    // If no template is found for that entry's text, the controls stay as they are.
    if (!services::renderSettingsTemplate(m_template->itemText(index), chosen))
        return;
    // Starts from the current controls so only resolution, motion blur and name change; everything
    // else goes back through setRenderSettings unchanged.
    services::RenderSettings settings = renderSettings();
    settings.resolution = chosen.resolution;
    settings.motionBlur = chosen.motionBlur;
    // The kept name makes setRenderSettings select that entry by name when findText finds it,
    // rather than matching.
    settings.templateName = chosen.templateName.isEmpty() ? m_template->itemText(index) : chosen.templateName;
    setRenderSettings(settings);
}

void RenderSettingsDialog::startEdited()
{
    // Pushing the other edge keeps start at or before end: start 5 with end 3 moves end to 5, and
    // the duration becomes 0.
    if (m_start->time() > m_end->time())
        m_end->setTime(m_start->time());
    setDurationFromFields();
}

void RenderSettingsDialog::endEdited()
{
    if (m_start->time() > m_end->time())
        m_start->setTime(m_end->time());
    setDurationFromFields();
}

void RenderSettingsDialog::durationEdited()
{
    // The end field holds the span inside the composition, so a duration past its end is cut back.
    m_end->setTime(m_start->time() + m_duration->time());
    setDurationFromFields();
}

void RenderSettingsDialog::setDurationFromFields()
{
    // Recomputed from the fields so Duration always matches what start and end now hold, never
    // below zero.
    m_duration->setTime(std::max(0.0, m_end->time() - m_start->time()));
}

} // namespace qv::ui
