/*
 * Builds the one-line parameter controls, each around a single widget, and turns that widget's
 * signals into the ParamControl edit protocol: editingStarted, then valueEdited, then
 * editingFinished. The dial, colour and point widgets already bracket their own edits, so their
 * signals are forwarded. A checkbox click or a combo activation is one gesture and sends the whole
 * bracket at once. The number control joins a field and a slider that mirror each other, and
 * merges their overlapping edits into one bracket. setValue pushes a value in from outside; the
 * checkbox and combo controls block their own signals while it does.
 */
#include "ui/panels/simple_param_controls.h"

#include "core/effect_descriptor.h"
#include "ui/kit/angle_dial.h"
#include "ui/kit/color_button.h"
#include "ui/kit/point_control.h"
#include "ui/kit/scrub_value.h"
#include "ui/panels/mini_slider.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Zero margins put the inner widgets flush with the control's own edges, with 4 px between them.
QHBoxLayout* controlLayout(QWidget* control)
{
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

// Leaves a widget at its natural width, left-aligned.
void addNaturalWidth(QWidget* control, QWidget* inner)
{
    QHBoxLayout* layout = controlLayout(control);
    layout->addWidget(inner);
    layout->addStretch();
}

QComboBox* makeListBox(QWidget* control)
{
    auto* box = new QComboBox(control);
    // As wide as the longest entry, so a choice never shows cut off; the panel scrolls when a row is wider.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A minimum contents length would set the minimum width in place of the entries.
    box->setMinimumContentsLength(0);
    // Stretch 1 lets the box take the row's spare width beyond its contents size.
    controlLayout(control)->addWidget(box, 1);
    return box;
}

// A one-gesture edit: the whole bracket at once.
void emitWholeEdit(ParamControl* control, const QVariant& value)
{
    // Sent in this order so that a listener sees the same start, value and finish sequence as from
    // a dragged widget.
    emit control->editingStarted();
    emit control->valueEdited(value);
    emit control->editingFinished();
}

// Angles and points show at most three decimals; a number up to six.
int clampedDecimals(const core::ParamDescriptor& descriptor, int most)
{
    return std::clamp(descriptor.decimals, 0, most);
}

} // namespace

NumberControl::NumberControl(const core::ParamDescriptor& descriptor, QWidget* parent) : ParamControl(parent)
{
    m_integer = descriptor.kind == core::ParamKindInteger;
    // Integers show no decimals; other kinds take the descriptor's decimals clamped to 0..6, so 8
    // becomes 6 and -1 becomes 0.
    m_decimals = m_integer ? 0 : clampedDecimals(descriptor, 6);

    m_field = new ScrubValue(this);
    m_field->setRange(descriptor.min, descriptor.max);
    m_field->setDecimals(m_decimals);

    QString unit = descriptor.unit.trimmed();
    if (unit.isEmpty() && descriptor.kind == core::ParamKindPercent)
        unit = QStringLiteral("%");
    if (!unit.isEmpty()) {
        // Percent and degree signs sit against the number ("50%"); other units follow a space ("12
        // px").
        const bool tight = unit == QStringLiteral("%") || unit == QStringLiteral("°");
        m_field->setSuffix(tight ? unit : QLatin1Char(' ') + unit);
    }

    // The slider covers the overlap of the slider range and the hard range; for example, slider
    // 0..200 inside hard 0..100 gives 0..100.
    const double low = std::max(descriptor.sliderMin, descriptor.min);
    const double high = std::min(descriptor.sliderMax, descriptor.max);
    m_field->setStep(m_integer ? 1.0 : stepFor(low, high, m_decimals));
    m_field->setMinimumWidth(58);

    m_slider = new MiniSlider(this);
    m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty or inverted span gets one unit of width, so the slider still has a range to move
    // over.
    m_slider->setRange(low, low < high ? high : low + 1);

    QHBoxLayout* layout = controlLayout(this);
    layout->addWidget(m_field, 0);
    layout->addWidget(m_slider, 1);

    connect(m_field, &ScrubValue::editingStarted, this, [this] { partStarted(m_fieldEditing); });
    connect(m_field, &ScrubValue::valueChanged, this, [this](double v) {
        // Keeps the slider on the field's value; value() then rounds it for integer controls.
        m_slider->setValue(v);
        emit valueEdited(value());
    });
    connect(m_field, &ScrubValue::editingFinished, this, [this] { partFinished(m_fieldEditing); });
    connect(m_slider, &MiniSlider::editingStarted, this, [this] { partStarted(m_sliderEditing); });
    connect(m_slider, &MiniSlider::valueChanged, this, [this](double v) {
        // The slider's raw position, brought to the decimals the field shows, so the value emitted is the one seen.
        const double scale = std::pow(10.0, m_decimals);
        m_field->setValue(std::round(v * scale) / scale);
        emit valueEdited(value());
    });
    connect(m_slider, &MiniSlider::editingFinished, this, [this] { partFinished(m_sliderEditing); });
}

NumberControl::~NumberControl()
{
    // The field and the slider outlive this part of the control: their ends (on the hide of a control that is a
    // window) must not call back into it.
    disconnect(m_field, nullptr, this, nullptr);
    disconnect(m_slider, nullptr, this, nullptr);
}

void NumberControl::partStarted(bool& part)
{
    // Only the first part to open announces the edit; a second part joining an open edit sends
    // nothing.
    const bool open = m_fieldEditing || m_sliderEditing;
    part = true;
    if (!open)
        emit editingStarted();
}

void NumberControl::partFinished(bool& part)
{
    // A finish from a part that never started, or that already finished, is ignored, so the
    // bracket is not closed twice.
    if (!part)
        return;
    part = false;
    if (!m_fieldEditing && !m_sliderEditing)
        emit editingFinished();
}

QVariant NumberControl::value() const
{
    const double v = m_field->value();
    // The field may hold a fractional value; integer controls round it, so 2.6 reports 3.
    return m_integer ? std::round(v) : v;
}

void NumberControl::setValue(const QVariant& value)
{
    m_field->setValue(value.toDouble());
    // Reads back from the field rather than using the given value, so the slider follows whatever
    // the field kept.
    m_slider->setValue(m_field->value());
}

void NumberControl::setExpressionActive(bool active)
{
    m_field->setExpressionActive(active);
}

double NumberControl::stepFor(double low, double high, int decimals)
{
    const double resolution = std::pow(10.0, -decimals);
    const double span = high - low;
    // A zero, negative, NaN or infinite span falls back to 1, or to the display resolution if that
    // is larger; 0 or 3 decimals both give 1.
    if (!(span > 0) || !std::isfinite(span))
        return std::max(resolution, 1.0);
    // About 200 steps across the slider's span, on a 1-2-5 ladder.
    const double t = span / 200;
    // The power of ten at or below t; for example, span 100 gives t = 0.5 and unit = 0.1.
    const double unit = std::pow(10.0, std::floor(std::log10(t)));
    if (!(unit > 0) || !std::isfinite(unit))
        return resolution;
    // The quotient of exact powers of ten can land a hair below 2 or 5.
    const double ratio = t / unit * (1 + 1e-9);
    // Continuing the example, ratio 5 picks 5 × 0.1 = 0.5; span 30 gives t = 0.15, ratio 1.5 and
    // step 0.1, before the resolution floor (0.01 at 2 decimals) applies.
    const double step = ratio >= 5 ? 5 * unit : ratio >= 2 ? 2 * unit : unit;
    return std::max(resolution, step);
}

AngleControl::AngleControl(const core::ParamDescriptor& descriptor, QWidget* parent) : ParamControl(parent)
{
    m_dial = new AngleDial(this);
    m_dial->setDecimals(clampedDecimals(descriptor, 3));
    addNaturalWidth(this, m_dial);
    // The dial brackets its own edits, so its start and finish pass straight through.
    connect(m_dial, &AngleDial::editingStarted, this, &ParamControl::editingStarted);
    connect(m_dial, &AngleDial::degreesChanged, this, [this](double degrees) { emit valueEdited(degrees); });
    connect(m_dial, &AngleDial::editingFinished, this, &ParamControl::editingFinished);
}

QVariant AngleControl::value() const
{
    return m_dial->degrees();
}

void AngleControl::setValue(const QVariant& value)
{
    m_dial->setDegrees(value.toDouble());
}

void AngleControl::setExpressionActive(bool active)
{
    m_dial->setExpressionActive(active);
}

BoolControl::BoolControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent)
{
    m_box = new QCheckBox(this);
    addNaturalWidth(this, m_box);
    // clicked fires only on user clicks, so a programmatic setChecked never emits an edit.
    connect(m_box, &QCheckBox::clicked, this, [this](bool checked) { emitWholeEdit(this, checked); });
}

QVariant BoolControl::value() const
{
    return m_box->isChecked();
}

void BoolControl::setValue(const QVariant& value)
{
    // Blocked so that loading a value emits none of the box's own signals.
    const QSignalBlocker blocker(m_box);
    m_box->setChecked(value.toBool());
}

ChoiceControl::ChoiceControl(const core::ParamDescriptor& descriptor, QWidget* parent) : ParamControl(parent)
{
    m_combo = makeListBox(this);
    m_combo->addItems(descriptor.options);
    m_combo->setFocusPolicy(Qt::StrongFocus);
    // activated fires only for a user's choice, including one that reselects the current entry.
    connect(m_combo, &QComboBox::activated, this, [this](int index) { emitWholeEdit(this, index); });
}

QVariant ChoiceControl::value() const
{
    // An empty list reports 0 rather than -1.
    return std::max(m_combo->currentIndex(), 0);
}

void ChoiceControl::setValue(const QVariant& value)
{
    const QSignalBlocker blocker(m_combo);
    // Out-of-range values are clamped to a real entry: 7 with three entries selects index 2, and
    // with no entries the index asked for is 0.
    m_combo->setCurrentIndex(std::clamp(value.toInt(), 0, std::max(m_combo->count() - 1, 0)));
}

ColorControl::ColorControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent)
{
    m_button = new ColorButton(this);
    m_button->setAlphaEnabled(true);
    addNaturalWidth(this, m_button);
    connect(m_button, &ColorButton::editingStarted, this, &ParamControl::editingStarted);
    connect(m_button, &ColorButton::colorChanged, this, [this](const QColor& color) { emit valueEdited(color); });
    connect(m_button, &ColorButton::editingFinished, this, &ParamControl::editingFinished);
}

QVariant ColorControl::value() const
{
    return m_button->color();
}

void ColorControl::setValue(const QVariant& value)
{
    // A QColor is taken as it is; anything else (a name, a string from a file) through the meta-type conversion.
    m_button->setColor(value.value<QColor>());
}

PointParamControl::PointParamControl(const core::ParamDescriptor& descriptor, QWidget* parent) : ParamControl(parent)
{
    m_point = new PointControl(this);
    m_point->setDecimals(clampedDecimals(descriptor, 3));
    addNaturalWidth(this, m_point);
    connect(m_point, &PointControl::editingStarted, this, &ParamControl::editingStarted);
    connect(m_point, &PointControl::pointChanged, this, [this](QPointF point) { emit valueEdited(point); });
    connect(m_point, &PointControl::editingFinished, this, &ParamControl::editingFinished);
    connect(m_point, &PointControl::pickRequested, this, &ParamControl::pickRequested);
    connect(m_point, &PointControl::pickCancelled, this, &ParamControl::pickCancelled);
}

QVariant PointParamControl::value() const
{
    return m_point->point();
}

void PointParamControl::setValue(const QVariant& value)
{
    m_point->setPoint(value.toPointF());
}

void PointParamControl::setExpressionActive(bool active)
{
    m_point->setExpressionActive(active);
}

LayerControl::LayerControl(const core::ParamDescriptor&, QWidget* parent) : ParamControl(parent)
{
    m_combo = makeListBox(this);
    // Entry 0 is the "None" choice with id 0; each list rebuild puts it back first.
    m_combo->addItem(tr("None"), QVariant::fromValue<qlonglong>(0));
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        // Stored before the edit is sent, so a listener that calls value() during valueEdited gets
        // the new id.
        m_layerId = m_combo->itemData(index).toLongLong();
        emitWholeEdit(this, QVariant::fromValue<qlonglong>(m_layerId));
    });
}

QVariant LayerControl::value() const
{
    return QVariant::fromValue<qlonglong>(m_layerId);
}

void LayerControl::setValue(const QVariant& value)
{
    m_layerId = value.toLongLong();
    selectCurrent();
}

void LayerControl::setLayers(const QList<Entry>& layers)
{
    const QSignalBlocker blocker(m_combo);
    // Blocked while rebuilding, so clearing and refilling sends no index-change signals.
    m_combo->clear();
    m_combo->addItem(tr("None"), QVariant::fromValue<qlonglong>(0));
    for (const Entry& entry : layers)
        m_combo->addItem(entry.second, QVariant::fromValue<qlonglong>(entry.first));
    selectCurrent();
}

// An id missing from the list shows "None" but stays the value, so a layer outside the list is not lost.
void LayerControl::selectCurrent()
{
    const QSignalBlocker blocker(m_combo);
    int index = 0;
    // Starts at 1 to skip "None"; an id of 0, or an id not found, leaves index 0.
    for (int i = 1; i < m_combo->count(); ++i) {
        if (m_combo->itemData(i).toLongLong() == m_layerId) {
            index = i;
            break;
        }
    }
    m_combo->setCurrentIndex(index);
}

} // namespace qv::ui
