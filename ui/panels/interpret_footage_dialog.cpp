/*
 * Edits how one footage item is read: its alpha mode and matte colour, a kept or conformed frame
 * rate, a start timecode and a loop count. setFootage stores the footage, writes its summary,
 * enables the controls its kind allows, then loads the footage's own interpretation through
 * setInterpretation; interpretation() reads the controls back. Both setters record what they
 * showed (rate, box value, matte, start), and interpretation() returns those exact values for any
 * control the user left alone, so opening and accepting unchanged gives back what came in. The fps
 * box and the start field are coupled: a new box value re-snaps the field from m_baseStart, never
 * from the field's own rounded time.
 */
#include "ui/panels/interpret_footage_dialog.h"

#include "model/frame_rate.h"
#include "model/timecode.h"
#include "model/vocabulary.h"
#include "ui/kit/color_button.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/timecode_edit.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

constexpr double kLongestStart = 86400;

// Video and image sequences are the kinds treated as having a timeline: only they get rate and
// duration in the summary and enabled rate choices.
bool hasTimeline(const model::ItemFootage& footage)
{
    return footage.kind == model::FootageKindVideo || footage.kind == model::FootageKindSequence;
}

} // namespace

InterpretFootageDialog::InterpretFootageDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("interpretFootageDialog"));
    setWindowTitle(tr("Interpret Footage"));
    auto* layout = new QVBoxLayout(this);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("interpretSummary"));
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto* alpha = new QGroupBox(tr("Alpha"), this);
    auto* alphaLayout = new QVBoxLayout(alpha);
    m_alphaIgnore = new QRadioButton(tr("Ignore"), alpha);
    m_alphaIgnore->setObjectName(QStringLiteral("interpretAlphaIgnore"));
    m_guess = new QPushButton(tr("Guess"), alpha);
    m_guess->setObjectName(QStringLiteral("interpretGuess"));
    auto* ignoreRow = new QHBoxLayout;
    ignoreRow->addWidget(m_alphaIgnore);
    ignoreRow->addStretch();
    ignoreRow->addWidget(m_guess);
    alphaLayout->addLayout(ignoreRow);
    m_alphaStraight = new QRadioButton(tr("Straight - Unmatted"), alpha);
    m_alphaStraight->setObjectName(QStringLiteral("interpretAlphaStraight"));
    alphaLayout->addWidget(m_alphaStraight);
    m_alphaPremultiplied = new QRadioButton(tr("Premultiplied - Matted With Color:"), alpha);
    m_alphaPremultiplied->setObjectName(QStringLiteral("interpretAlphaPremultiplied"));
    m_matteColor = new ColorButton(alpha);
    m_matteColor->setObjectName(QStringLiteral("interpretMatteColor"));
    auto* premultipliedRow = new QHBoxLayout;
    premultipliedRow->addWidget(m_alphaPremultiplied);
    premultipliedRow->addWidget(m_matteColor);
    premultipliedRow->addStretch();
    alphaLayout->addLayout(premultipliedRow);
    layout->addWidget(alpha);

    auto* rate = new QGroupBox(tr("Frame Rate"), this);
    auto* rateLayout = new QVBoxLayout(rate);
    m_rateFile = new QRadioButton(tr("Use frame rate from file"), rate);
    m_rateFile->setObjectName(QStringLiteral("interpretRateFile"));
    rateLayout->addWidget(m_rateFile);
    m_rateConform = new QRadioButton(tr("Conform to frame rate:"), rate);
    m_rateConform->setObjectName(QStringLiteral("interpretRateConform"));
    m_fps = new QDoubleSpinBox(rate);
    m_fps->setObjectName(QStringLiteral("interpretFps"));
    m_fps->setRange(1, 999);
    m_fps->setDecimals(3);
    m_fps->setSuffix(tr(" fps"));
    auto* conformRow = new QHBoxLayout;
    conformRow->addWidget(m_rateConform);
    conformRow->addWidget(m_fps);
    conformRow->addStretch();
    rateLayout->addLayout(conformRow);
    layout->addWidget(rate);

    auto* other = new QGroupBox(tr("Other Options"), this);
    auto* otherLayout = new QFormLayout(other);
    m_startTimecode = new TimecodeEdit(other);
    m_startTimecode->setObjectName(QStringLiteral("interpretStartTimecode"));
    m_startTimecode->setRange(0, kLongestStart);
    otherLayout->addRow(tr("Start Timecode:"), m_startTimecode);
    m_loop = new QSpinBox(other);
    m_loop->setObjectName(QStringLiteral("interpretLoop"));
    m_loop->setRange(1, 9999);
    m_loop->setSuffix(tr(" ×"));
    otherLayout->addRow(tr("Loop:"), m_loop);
    layout->addWidget(other);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    for (QRadioButton* button : {m_alphaIgnore, m_alphaStraight, m_alphaPremultiplied, m_rateFile, m_rateConform})
        connect(button, &QRadioButton::toggled, this, &InterpretFootageDialog::updateEnabled);
    // Guess reads the stored footage's hasAlpha: with alpha it picks Straight, without it Ignore.
    connect(m_guess, &QPushButton::clicked, this,
            [this] { (m_footage.hasAlpha ? m_alphaStraight : m_alphaIgnore)->setChecked(true); });
    // Each fps change, even key by key, hands the field the rate frameRateFromNumber makes of the
    // number and re-sets the unsnapped m_baseStart, so typing 25 (passing through 2) snaps the
    // start from the original value, not from one already rounded to 2 fps frames.
    connect(m_fps, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        m_startTimecode->setFrameRate(model::frameRateFromNumber(value));
        m_startTimecode->setTime(m_baseStart);
    });
    // Only the field's own timeChanged moves m_baseStart, so a start the user edits becomes the
    // base for later rate changes.
    connect(m_startTimecode, &TimecodeEdit::timeChanged, this, [this](double time) { m_baseStart = time; });

    // Puts every control into a default interpretation's state, so the dialog is consistent even
    // before setFootage.
    setInterpretation(services::FootageInterpretation());
}

InterpretFootageDialog::~InterpretFootageDialog() = default;

void InterpretFootageDialog::setFootage(const model::ItemFootage& footage, const QString& title)
{
    // Stored first: setInterpretation at the end falls back to this footage's frame rate when no
    // override is set, and Guess reads its alpha.
    m_footage = footage;

    QStringList lines;
    // Size shows for anything with video or not of the audio kind; a still shows its size but no
    // rate or duration.
    if (footage.hasVideo || footage.kind != model::FootageKindAudio)
        lines.append(tr("%1 x %2").arg(footage.width).arg(footage.height));
    if (hasTimeline(footage)) {
        lines.append(formatFrameRate(footage.frameRate));
        lines.append(timecodeText(footage.duration, footage.frameRate));
    }
    if (footage.hasAudio)
        lines.append(tr("audio %1 Hz").arg(footage.audioSampleRate));
    // The title is HTML-escaped because the label renders rich text; it goes bold above the parts
    // joined by middle dots.
    m_summary->setText(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), lines.join(QStringLiteral(" · "))));

    // Alpha choices, Guess included, apply to every kind but audio.
    const bool alpha = footage.kind != model::FootageKindAudio;
    for (QWidget* widget : {static_cast<QWidget*>(m_alphaIgnore), static_cast<QWidget*>(m_alphaStraight),
                            static_cast<QWidget*>(m_alphaPremultiplied), static_cast<QWidget*>(m_guess)})
        widget->setEnabled(alpha);

    const bool rate = hasTimeline(footage);
    m_rateFile->setEnabled(rate);
    m_rateConform->setEnabled(rate);
    const QString rateText = formatFrameRate(footage.frameRate);
    // Sequence wording speaks of the import rate and of assuming a rate; every other kind speaks
    // of the file's rate and conforming, both naming the current rate.
    if (footage.kind == model::FootageKindSequence) {
        m_rateFile->setText(tr("Use the import frame rate (%1)").arg(rateText));
        m_rateConform->setText(tr("Assume this frame rate:"));
    } else {
        m_rateFile->setText(tr("Use frame rate from file (%1)").arg(rateText));
        m_rateConform->setText(tr("Conform to frame rate:"));
    }

    // Loops are offered for every kind but stills.
    m_loop->setEnabled(footage.kind != model::FootageKindStill);

    setInterpretation(services::FootageInterpretation::fromFootage(footage));
    // setInterpretation ends in updateEnabled, which enables the box whenever Conform is checked;
    // footage without a timeline gets it disabled again here.
    if (!rate)
        m_fps->setEnabled(false);
}

void InterpretFootageDialog::setInterpretation(const services::FootageInterpretation& value)
{
    // Any alpha mode other than Ignore or Premultiplied shows as Straight.
    switch (value.alphaMode) {
    case model::AlphaModeIgnore:
        m_alphaIgnore->setChecked(true);
        break;
    case model::AlphaModePremultiplied:
        m_alphaPremultiplied->setChecked(true);
        break;
    default:
        m_alphaStraight->setChecked(true);
        break;
    }
    // The given colour is kept apart from the button's read-back, so an untouched button returns
    // the given QColor exactly, whatever form the button holds it in.
    m_givenMatte = value.matteColor;
    m_matteColor->setColor(value.matteColor);
    m_shownMatte = m_matteColor->color();
    // Set before the box's setValue below: its valueChanged handler re-sets the field to
    // m_baseStart, which must already hold the new start.
    m_givenStart = m_baseStart = value.startTimecode;

    (value.frameRateOverridden ? m_rateConform : m_rateFile)->setChecked(true);
    const model::FrameRate shown = value.frameRateOverridden ? value.frameRateOverride : m_footage.frameRate;
    // A rate with a term below 1, such as 0/0, shows as 30 fps and is remembered as 30/1.
    const bool usable = shown.numerator >= 1 && shown.denominator >= 1;
    // The box's own handler rounds through three decimals (2997/100 would come back as 30000/1001); the field
    // takes the exact rate after it.
    m_fps->setValue(usable ? shown.fps() : 30.0);
    m_shownRate = usable ? shown : model::FrameRate{30, 1};
    // Read back from the box rather than taken from shown.fps(): the box keeps three decimals and
    // its 1 to 999 range, so 30000/1001 (29.97003...) is held as 29.97, and that is what
    // interpretation() compares against.
    m_shownFps = m_fps->value();
    m_startTimecode->setFrameRate(m_shownRate);
    m_startTimecode->setTime(value.startTimecode);

    // A loop count below 2, zero and negatives included, shows as 1, so interpretation() then
    // returns 1.
    m_loop->setValue(value.loopCount < 2 ? 1 : value.loopCount);
    // Called directly because setChecked on an already checked button emits no toggled, which
    // would leave the previous enabled states.
    updateEnabled();
}

services::FootageInterpretation InterpretFootageDialog::interpretation() const
{
    services::FootageInterpretation value;
    // The override rate is filled in even when File is chosen; only the flag says whether it
    // counts.
    value.frameRateOverridden = m_rateConform->isChecked();
    // While the box still shows the rate it was given, that exact rate, not its three-decimal text read back.
    value.frameRateOverride = m_fps->value() == m_shownFps ? m_shownRate : model::frameRateFromNumber(m_fps->value());
    value.alphaMode = m_alphaIgnore->isChecked()          ? model::AlphaModeIgnore
                      : m_alphaPremultiplied->isChecked() ? model::AlphaModePremultiplied
                                                          : model::AlphaModeStraight;
    value.matteColor = m_matteColor->color() == m_shownMatte ? m_givenMatte : m_matteColor->color();
    value.loopCount = m_loop->value();
    // E.g. a given start that falls between frames of the shown rate comes back exactly as given,
    // not as the field's snapped time, until the user edits the field.
    value.startTimecode = m_baseStart == m_givenStart ? m_givenStart : m_startTimecode->time();
    return value;
}

void InterpretFootageDialog::updateEnabled()
{
    m_matteColor->setEnabled(m_alphaPremultiplied->isChecked());
    m_fps->setEnabled(m_rateConform->isChecked());
}

} // namespace qv::ui
