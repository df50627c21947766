/*
 * Builds a form for a composition's name, size, frame rate, start, duration, background and
 * motion-blur settings, and turns it into a CompSettings and back. setSettings loads the fields
 * and records each given value; settings() returns a given value wherever its field is untouched,
 * so the display's rounding to frames or decimals never changes a value the user left alone.
 * Signal handlers keep the preset combo, the aspect label, the problem label and the OK button in
 * step with the fields. m_updating stops the dialog's own writes from re-entering the size and
 * rate handlers. A rate change reshows both time fields from their stored base seconds.
 */
#include "ui/panels/composition_settings_dialog.h"

#include "model/timecode.h"
#include "ui/kit/color_button.h"
#include "ui/kit/panel_helpers.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/timecode_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qv::ui {

namespace {

// The project's own limits for a composition's sides and duration.
constexpr int maximumSide = 30000;
// Both limits are in seconds, the unit the time fields and CompSettings use: 72 hours of duration
// and 24 hours of start.
constexpr double maximumDuration = 259200.0;
constexpr double maximumStart = 86400.0;

// frameRate() returns {0, 1} for bad text, which fails here, so callers can fall back to another
// rate or leave the times alone.
bool usable(const model::FrameRate& rate)
{
    return rate.numerator > 0 && rate.denominator > 0;
}

// The rate must be usable, or the division fails. Example: 10 s at 30000/1001 is 299.7 frames,
// which rounds to 300, and 300 * 1001 / 30000 gives 10.01 s.
double roundedToFrames(double seconds, const model::FrameRate& rate)
{
    const double frames = std::round(seconds * rate.numerator / rate.denominator);
    return frames * rate.denominator / rate.numerator;
}

// "29.97" for 30000/1001: the number of formatFrameRate without its unit.
QString rateText(const model::FrameRate& rate)
{
    // Cuts at the first space, and returns text that has no space whole.
    const QString text = formatFrameRate(rate);
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    return space < 0 ? text : text.left(space);
}

QFormLayout* pageLayout(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

// The range starts at 1, so neither side can be 0, and the aspect divisions by the height value
// never divide by zero.
QSpinBox* sideSpin(const QString& objectName, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(objectName);
    spin->setRange(1, maximumSide);
    spin->setSuffix(QStringLiteral(" px"));
    return spin;
}

// A field with its neighbours on one form row, then a stretch.
QHBoxLayout* fieldRow(std::initializer_list<QWidget*> widgets)
{
    // The layout has no parent here; the form row it is added to takes it.
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch(1);
    return row;
}

} // namespace

// Built on the first call only, so the names are translated with the language that is active then.
// The list order sets the combo indices, and the "Custom" item sits at index presets.size().
const QList<CompPreset>& compositionPresets()
{
    static const QList<CompPreset> presets = {
        {QObject::tr("HD 1080p 24"), {1920, 1080}, {24, 1}},
        {QObject::tr("HD 1080p 25"), {1920, 1080}, {25, 1}},
        {QObject::tr("HD 1080p 29.97"), {1920, 1080}, {30000, 1001}},
        {QObject::tr("HD 1080p 30"), {1920, 1080}, {30, 1}},
        {QObject::tr("HD 1080p 60"), {1920, 1080}, {60, 1}},
        {QObject::tr("HD 720p 30"), {1280, 720}, {30, 1}},
        {QObject::tr("UHD 4K 24"), {3840, 2160}, {24, 1}},
        {QObject::tr("UHD 4K 30"), {3840, 2160}, {30, 1}},
        {QObject::tr("UHD 4K 60"), {3840, 2160}, {60, 1}},
        {QObject::tr("Square 1080 30"), {1080, 1080}, {30, 1}},
        {QObject::tr("Vertical 1080 x 1920 30"), {1080, 1920}, {30, 1}},
        {QObject::tr("Vertical 1080 x 1920 60"), {1080, 1920}, {60, 1}},
        {QObject::tr("Social 4:5 1080 x 1350 30"), {1080, 1350}, {30, 1}},
    };
    return presets;
}

// Example: 1080 x 1920 has a gcd of 120, which gives "9:16 (0.56)". The gcd and the division both
// need both sides to be at least 1, which the guard ensures.
QString frameAspectText(int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    const int g = std::gcd(width, height);
    const QString ratio = QString::number(double(width) / double(height), 'f', 2);
    if (width / g <= 64 && height / g <= 64)
        return QObject::tr("%1:%2 (%3)").arg(width / g).arg(height / g).arg(ratio);
    return ratio;
}

// The widgets are built first and connected afterwards, then setSettings loads a default
// CompSettings. The handlers therefore already run during that load, and m_updating keeps the size
// and rate handlers out of it.
CompositionSettingsDialog::CompositionSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("compositionSettingsDialog"));
    setWindowTitle(tr("Composition Settings"));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("compName"));
    auto* nameForm = new QFormLayout;
    nameForm->addRow(tr("Composition Name:"), m_name);

    auto* tabs = new QTabWidget(this);

    auto* basic = new QWidget(tabs);
    QFormLayout* basicForm = pageLayout(basic);
    m_preset = new QComboBox(basic);
    m_preset->setObjectName(QStringLiteral("compPreset"));
    for (const CompPreset& preset : compositionPresets())
        m_preset->addItem(preset.name);
    // Appended after the presets, so its index equals presets.size(). syncPreset selects it when
    // nothing matches, and applyPreset ignores it.
    m_preset->addItem(tr("Custom"));
    basicForm->addRow(tr("Preset:"), m_preset);

    m_width = sideSpin(QStringLiteral("compWidth"), basic);
    m_lockAspect = new QCheckBox(tr("Lock Aspect Ratio"), basic);
    m_lockAspect->setObjectName(QStringLiteral("compLockAspect"));
    basicForm->addRow(tr("Width:"), fieldRow({m_width, m_lockAspect}));

    m_height = sideSpin(QStringLiteral("compHeight"), basic);
    m_frameAspect = new QLabel(basic);
    basicForm->addRow(tr("Height:"), fieldRow({m_height, m_frameAspect}));

    basicForm->addRow(tr("Pixel Aspect Ratio:"), new QLabel(tr("Square Pixels"), basic));

    m_frameRate = new QComboBox(basic);
    m_frameRate->setObjectName(QStringLiteral("compFrameRate"));
    m_frameRate->setEditable(true);
    // Typed rates stay typed; the list of common rates does not grow.
    m_frameRate->setInsertPolicy(QComboBox::NoInsert);
    m_frameRate->addItems({QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("23.976"),
                           QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("29.97"), QStringLiteral("30"),
                           QStringLiteral("50"), QStringLiteral("59.94"), QStringLiteral("60"), QStringLiteral("120")});
    basicForm->addRow(tr("Frame Rate:"), fieldRow({m_frameRate, new QLabel(tr("frames per second"), basic)}));

    m_startTimecode = new TimecodeEdit(basic);
    m_startTimecode->setObjectName(QStringLiteral("compStartTimecode"));
    m_startTimecode->setRange(0, maximumStart);
    basicForm->addRow(tr("Start Timecode:"), m_startTimecode);

    m_duration = new TimecodeEdit(basic);
    m_duration->setObjectName(QStringLiteral("compDuration"));
    m_duration->setRange(0, maximumDuration);
    basicForm->addRow(tr("Duration:"), m_duration);

    m_background = new ColorButton(basic);
    m_background->setObjectName(QStringLiteral("compBackground"));
    basicForm->addRow(tr("Background Color:"), m_background);
    tabs->addTab(basic, tr("Basic"));

    auto* advanced = new QWidget(tabs);
    QFormLayout* advancedForm = pageLayout(advanced);
    auto* motionBlur = new QLabel(tr("Motion Blur"), advanced);
    motionBlur->setFont(Theme::demiBoldFont());
    advancedForm->addRow(motionBlur);

    m_shutterAngle = new QDoubleSpinBox(advanced);
    m_shutterAngle->setObjectName(QStringLiteral("compShutterAngle"));
    m_shutterAngle->setRange(0, 720);
    m_shutterAngle->setDecimals(1);
    m_shutterAngle->setSuffix(QStringLiteral("°"));
    advancedForm->addRow(tr("Shutter Angle:"), m_shutterAngle);

    m_shutterPhase = new QDoubleSpinBox(advanced);
    m_shutterPhase->setObjectName(QStringLiteral("compShutterPhase"));
    m_shutterPhase->setRange(-360, 360);
    m_shutterPhase->setDecimals(1);
    m_shutterPhase->setSuffix(QStringLiteral("°"));
    advancedForm->addRow(tr("Shutter Phase:"), m_shutterPhase);

    m_samples = new QSpinBox(advanced);
    m_samples->setObjectName(QStringLiteral("compSamples"));
    m_samples->setRange(2, 64);
    advancedForm->addRow(tr("Samples Per Frame:"), m_samples);

    m_adaptiveSamples = new QSpinBox(advanced);
    m_adaptiveSamples->setObjectName(QStringLiteral("compAdaptiveSamples"));
    m_adaptiveSamples->setRange(2, 256);
    advancedForm->addRow(tr("Adaptive Sample Limit:"), m_adaptiveSamples);

    auto* note = new QLabel(tr("Motion blur is rendered for layers with the Motion Blur switch when the composition's "
                               "Enable Motion Blur is on."),
                            advanced);
    note->setWordWrap(true);
    note->setEnabled(false);
    advancedForm->addRow(note);
    tabs->addTab(advanced, tr("Advanced"));

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("compProblem"));
    m_problem->setMinimumHeight(22);
    setPaletteColor(m_problem, QPalette::WindowText, Theme::error);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that refreshProblem can disable OK while problem() reports something.
    m_ok = buttons->button(QDialogButtonBox::Ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameForm);
    layout->addWidget(tabs);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);

    // Accepts only when problem() is empty, a second check besides the disabled OK button.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (problem().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated fires only on the user's choice. The programmatic index changes in syncPreset do
    // not reach applyPreset.
    connect(m_preset, &QComboBox::activated, this, &CompositionSettingsDialog::applyPreset);
    connect(m_width, &QSpinBox::valueChanged, this, [this] { sizeChanged(true); });
    connect(m_height, &QSpinBox::valueChanged, this, [this] { sizeChanged(false); });
    // The locked ratio is taken when the box is checked. Unchecking leaves m_aspect as it was, and
    // the height range keeps the division valid.
    connect(m_lockAspect, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_height->value() > 0)
            m_aspect = double(m_width->value()) / double(m_height->value());
    });
    // Skipped while setSettings or applyPreset write the rate themselves. A rate that is not
    // usable, such as half-typed text, leaves the times as shown, but the preset and the problem
    // are still refreshed.
    connect(m_frameRate, &QComboBox::currentTextChanged, this, [this] {
        if (m_updating)
            return;
        const model::FrameRate rate = effectiveRate();
        if (usable(rate))
            retime(rate);
        syncPreset();
        refreshProblem();
    });
    connect(m_name, &QLineEdit::textChanged, this, &CompositionSettingsDialog::refreshProblem);
    // Only the base seconds change here. problem() does not look at the start, so nothing needs
    // refreshing.
    connect(m_startTimecode, &TimecodeEdit::timeChanged, this, [this](double time) { m_baseStart = time; });
    connect(m_duration, &TimecodeEdit::timeChanged, this, [this](double time) {
        m_baseDuration = time;
        refreshProblem();
    });

    setSettings(model::CompSettings());
}

CompositionSettingsDialog::~CompositionSettingsDialog() = default;

void CompositionSettingsDialog::setSettings(const model::CompSettings& s)
{
    // Covers the name, size and rate writes, so sizeChanged and the rate handler return early. The
    // aspect is then set from the given size rather than from the spin boxes.
    m_updating = true;
    m_givenName = s.name;
    m_name->setText(s.name);
    // Typing replaces the offered name, as it does in every dialog that proposes one.
    m_name->selectAll();
    m_width->setValue(s.size.width());
    m_height->setValue(s.size.height());
    m_givenRate = s.frameRate;
    m_givenRateText = rateText(s.frameRate);
    // The given times belong to this rate. retime and settings compare against it, and applyPreset
    // does not move it.
    m_openRate = s.frameRate;
    m_frameRate->setCurrentText(m_givenRateText);
    m_updating = false;
    // Given settings may carry a height below 1. The fallback ratio of 1.0 keeps the division away
    // from zero.
    m_aspect = s.size.height() < 1 ? 1.0 : double(s.size.width()) / double(s.size.height());

    // The rate is set before the times, so the fields show the given times in frames of the given
    // rate.
    m_startTimecode->setFrameRate(s.frameRate);
    m_duration->setFrameRate(s.frameRate);
    m_startTimecode->setTime(s.startTimecode);
    m_duration->setTime(s.duration);
    // Assigned after setTime, so any value that the timeChanged handlers stored meanwhile is
    // overwritten with the exact given seconds.
    m_givenStart = m_baseStart = s.startTimecode;
    m_givenDuration = m_baseDuration = s.duration;
    m_givenBackground = s.background;
    m_background->setColor(s.background);
    // Records what the button holds after setColor. settings() compares against this shown color,
    // not the given one.
    m_shownBackground = m_background->color();
    m_givenShutterAngle = s.shutterAngle;
    m_shutterAngle->setValue(s.shutterAngle);
    // The spin box keeps one decimal, so an angle given with more shows rounded. Comparing with
    // the shown value returns the given angle for as long as the user leaves the field.
    m_shownShutterAngle = m_shutterAngle->value();
    m_givenShutterPhase = s.shutterPhase;
    m_shutterPhase->setValue(s.shutterPhase);
    m_shownShutterPhase = m_shutterPhase->value();
    m_samples->setValue(s.samplesPerFrame);
    m_adaptiveSamples->setValue(s.adaptiveSampleLimit);
    // Selects the preset matching the given size and rate, or Custom.
    syncPreset();
    refreshProblem();
}

model::CompSettings CompositionSettingsDialog::settings() const
{
    model::CompSettings s;
    // An unchanged name comes back exactly as given, even with outer spaces. An edited one is
    // trimmed.
    s.name = m_name->text() == m_givenName ? m_givenName : m_name->text().trimmed();
    s.size = QSize(m_width->value(), m_height->value());
    const model::FrameRate rate = effectiveRate();
    // Falls back to 30/1 when the rate text does not parse. problem() reports that case, so OK is
    // disabled then.
    s.frameRate = usable(rate) ? rate : model::FrameRate{30, 1};
    const bool sameRate = s.frameRate == m_openRate;
    // Example: opened at 30000/1001 with 10 s, the field shows 10.01 s. Left untouched at the same
    // rate, 10 s comes back. After a rate change or an edit, the field's own time is returned.
    s.duration = sameRate && m_baseDuration == m_givenDuration ? m_givenDuration : m_duration->time();
    s.startTimecode = sameRate && m_baseStart == m_givenStart ? m_givenStart : m_startTimecode->time();
    s.background = m_background->color() == m_shownBackground ? m_givenBackground : m_background->color();
    s.shutterAngle = m_shutterAngle->value() == m_shownShutterAngle ? m_givenShutterAngle : m_shutterAngle->value();
    s.shutterPhase = m_shutterPhase->value() == m_shownShutterPhase ? m_givenShutterPhase : m_shutterPhase->value();
    s.samplesPerFrame = m_samples->value();
    s.adaptiveSampleLimit = m_adaptiveSamples->value();
    return s;
}

// The checks run in order (name, rate, duration), and only the first failing one is reported.
QString CompositionSettingsDialog::problem() const
{
    if (m_name->text().trimmed().isEmpty())
        return tr("Give the composition a name.");
    const model::FrameRate rate = effectiveRate();
    if (rate.numerator < 1 || rate.denominator < 1)
        return tr("The frame rate must be between 1 and 999 frames per second.");
    // One frame lasts denominator / numerator seconds, about 0.0334 s at 30000/1001. The 1e-9
    // tolerance keeps a duration of exactly one frame, computed in floating point, from being
    // rejected.
    if (m_duration->time() < double(rate.denominator) / double(rate.numerator) - 1e-9)
        return tr("The duration must be at least one frame.");
    return {};
}

model::FrameRate CompositionSettingsDialog::frameRate() const
{
    QString text = m_frameRate->currentText().trimmed();
    // Accepts a comma as the decimal mark, so "29,97" parses as 29.97.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = text.toDouble(&ok);
    // The negated range test also rejects NaN, which fails both comparisons.
    if (!ok || !(number >= 1 && number <= 999))
        return {0, 1};
    return model::frameRateFromNumber(number);
}

model::FrameRate CompositionSettingsDialog::effectiveRate() const
{
    // The shown text is rounded to three decimals; parsing it back would turn 2997/100 into 30000/1001.
    if (m_frameRate->currentText() == m_givenRateText && usable(m_givenRate))
        return m_givenRate;
    return frameRate();
}

// index comes from the combo. The Custom index, presets.size(), is ignored.
void CompositionSettingsDialog::applyPreset(int index)
{
    const QList<CompPreset>& presets = compositionPresets();
    if (index < 0 || index >= presets.size())
        return;
    const CompPreset& preset = presets.at(index);
    m_updating = true;
    m_width->setValue(preset.size.width());
    m_height->setValue(preset.size.height());
    // The field now stands for the preset's exact rate.
    m_givenRate = preset.frameRate;
    m_givenRateText = rateText(preset.frameRate);
    m_frameRate->setCurrentText(m_givenRateText);
    m_updating = false;
    // Every preset height is positive. The ratio is updated even with the lock off, and checking
    // the lock later recomputes it anyway.
    m_aspect = double(preset.size.width()) / double(preset.size.height());
    // The rate handler was skipped under m_updating, so the times are reshown here.
    retime(preset.frameRate);
    syncPreset();
    refreshProblem();
}

void CompositionSettingsDialog::sizeChanged(bool widthChanged)
{
    if (m_updating)
        return;
    // Example: width 1280 at 16/9 gives a height of 720. The result is clamped to 1 and
    // maximumSide, so with a 9/16 ratio a width of 30000 gives 30000 rather than 53333, which
    // breaks the ratio.
    if (m_lockAspect->isChecked() && m_aspect > 0) {
        // Stops the other side's valueChanged from coming back here and adjusting the side the
        // user just edited.
        m_updating = true;
        if (widthChanged) {
            const double height = std::round(m_width->value() / m_aspect);
            m_height->setValue(int(std::clamp(height, 1.0, double(maximumSide))));
        } else {
            const double width = std::round(m_height->value() * m_aspect);
            m_width->setValue(int(std::clamp(width, 1.0, double(maximumSide))));
        }
        m_updating = false;
    }
    // Reached only on user edits; setSettings and applyPreset return above and call syncPreset
    // themselves.
    syncPreset();
    refreshProblem();
}

void CompositionSettingsDialog::retime(const model::FrameRate& rate)
{
    // The rate is set before the time, so the time is shown in frames of the new rate.
    const auto show = [&](TimecodeEdit* field, double base, double given) {
        field->setFrameRate(rate);
        // Back at the rate it was opened with, an untouched field shows what it showed then.
        const bool asGiven = rate == m_openRate && base == given;
        // Rounds from the base seconds, not from what is shown. Example: base 1.2 s at 2 fps shows
        // 1.0 s, and then at 25 fps shows 1.2 s again. Rounding the 1.0 s on screen would have
        // given 1.0 s.
        field->setTime(asGiven ? given : roundedToFrames(base, rate));
    };
    show(m_startTimecode, m_baseStart, m_givenStart);
    show(m_duration, m_baseDuration, m_givenDuration);
}

void CompositionSettingsDialog::syncPreset()
{
    const int width = m_width->value();
    const int height = m_height->value();
    const model::FrameRate rate = effectiveRate();
    const QList<CompPreset>& presets = compositionPresets();
    // Defaults to the Custom index when no preset matches.
    int index = int(presets.size());
    for (int i = 0; i < presets.size(); ++i) {
        const CompPreset& preset = presets.at(i);
        // The first preset with the same size and an equal rate wins.
        if (preset.size == QSize(width, height) && preset.frameRate == rate) {
            index = i;
            break;
        }
    }
    {
        // Blocked so that no handler connected to the combo sees this programmatic selection.
        const QSignalBlocker blocker(m_preset);
        m_preset->setCurrentIndex(index);
    }
    m_frameAspect->setText(frameAspectText(width, height));
}

void CompositionSettingsDialog::refreshProblem()
{
    // The label and the OK button both come from this single problem() call.
    const QString text = problem();
    m_problem->setText(text);
    m_ok->setEnabled(text.isEmpty());
}

} // namespace qv::ui
