/*
 * Builds a form for typing one property value and picks the control from the value type: a colour
 * button, a check box, a choice list, one spin box per numeric component, or a note for a type
 * that cannot be typed. The constructor records what each control was given and what it first
 * showed. value() compares the controls against those records and returns the original value
 * unchanged when nothing visibly changed, so precision the controls cannot display is not lost.
 */
#include "ui/timeline/edit_value_dialog.h"

#include "model/property.h"
#include "ui/kit/color_button.h"
#include "ui/kit/text_formats.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace qv::ui {

namespace {

// The range a spin box gets on a side where the property's limit is not finite, e.g. -1e9 for an
// infinite minimum.
constexpr double kOpenBound = 1e9;

// Display names may come from effect descriptors; shown literally, never as markup or a mnemonic.
QLabel* nameLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(escapeMnemonics(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

QColor colorOf(const QVariant& value)
{
    // A QColor passes straight through; any other value tries QVariant's conversion, and a failed
    // conversion gives an invalid QColor.
    if (value.metaType() == QMetaType::fromType<QColor>())
        return value.value<QColor>();
    QVariant converted = value;
    return converted.convert(QMetaType::fromType<QColor>()) ? converted.value<QColor>() : QColor();
}

} // namespace

EditValueDialog::EditValueDialog(const model::PropertyMeta& meta, const QVariant& value, QWidget* parent)
    : TimelineDialog(meta.displayName, parent), m_type(meta.valueType), m_original(value)
{
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const QString rowName = tr("%1:").arg(meta.displayName);

    if (m_type == model::ValueTypeColor) {
        // The kit's button keeps its own colour when handed an invalid one, so that is what an unconvertible value
        // starts from.
        m_colorButton = new ColorButton(this);
        m_colorButton->setAlphaEnabled(true);
        m_colorButton->setColor(colorOf(value));
        // This is read back from the button, so value() compares against what the button actually
        // shows rather than what it was handed.
        m_shownColor = m_colorButton->color();
        form->addRow(nameLabel(rowName, m_colorButton, this), m_colorButton);
    } else if (m_type == model::ValueTypeBool) {
        m_checkBox = new QCheckBox(escapeMnemonics(meta.displayName), this);
        m_checkBox->setChecked(value.toBool());
        form->addRow(m_checkBox);
    } else if (m_type == model::ValueTypeEnum) {
        m_comboBox = new QComboBox(this);
        m_comboBox->addItems(meta.choiceLabels);
        m_comboBox->setCurrentIndex(value.toInt());
        form->addRow(nameLabel(rowName, m_comboBox, this), m_comboBox);
    } else if (model::valueTypeDimensions(m_type) < 1) {
        form->addRow(new QLabel(tr("This value cannot be typed."), this));
    } else {
        const int dimensions = model::valueTypeDimensions(m_type);
        const QList<double> components = model::valueComponents(value, m_type);
        const double minimum = std::isfinite(meta.min) ? meta.min : -kOpenBound;
        const double maximum = std::isfinite(meta.max) ? meta.max : kOpenBound;
        // Integer properties show no decimals, and others show at least 2, e.g. a meta.decimals of
        // 1 still gives 2.
        const int decimals = meta.integer ? 0 : std::max(meta.decimals, 2);
        const QString suffix = meta.unit.isEmpty() ? QString() : QStringLiteral(" ") + meta.unit;
        const QString axisNames[] = {tr("X:"), tr("Y:"), tr("Z:")};
        for (int i = 0; i < dimensions; ++i) {
            QDoubleSpinBox* spin = makeSpinBox(this, minimum, maximum, decimals, suffix);
            // Missing components start at 0.
            spin->setValue(components.value(i, 0.0));
            m_spinBoxes.append(spin);
            m_givenComponents.append(components.value(i, 0.0));
            // This is the box's own value after clamping and rounding, e.g. 1.23456 with 2
            // decimals reads back as 1.23.
            m_shownComponents.append(spin->value());
            if (dimensions == 1)
                form->addRow(nameLabel(rowName, spin, this), spin);
            else
                form->addRow(axisNames[std::min(i, 2)], spin);
        }
    }

    addOkCancel(this, layout);
    if (!m_spinBoxes.isEmpty()) {
        // The first box gets focus with its text selected, so typing replaces it.
        m_spinBoxes.first()->setFocus(Qt::OtherFocusReason);
        m_spinBoxes.first()->selectAll();
    }
}

QVariant EditValueDialog::value() const
{
    if (m_colorButton) {
        // The button compares colours at 8 bits; a colour it was handed and still shows goes back exactly.
        const QColor color = m_colorButton->color();
        // An original that is not convertible to a colour never goes back, even when the colour is
        // unchanged.
        return color == m_shownColor && colorOf(m_original).isValid() ? m_original : QVariant(color);
    }
    if (m_checkBox)
        return m_checkBox->isChecked();
    if (m_comboBox)
        return m_comboBox->currentIndex();
    // A type with no control returns the value it was opened with.
    if (m_spinBoxes.isEmpty())
        return m_original;
    QList<double> components;
    bool changed = false;
    for (qsizetype i = 0; i < m_spinBoxes.size(); ++i) {
        const QDoubleSpinBox* spin = m_spinBoxes.at(i);
        const double value = spin->value();
        // A component the box clamped to the property's limits goes back clamped.
        const double given = m_givenComponents.at(i);
        // For example, given 1.23456 and shown 1.23, an untouched box returns 1.23456. Given 5
        // with a maximum of 1, the box shows 1; the given value is out of range, so 1 goes back.
        const bool kept = value == m_shownComponents.at(i) && given >= spin->minimum() && given <= spin->maximum();
        components.append(kept ? given : value);
        changed = changed || !kept;
    }
    // When no box changed, the original QVariant itself is returned, type and all.
    return changed ? model::valueFromComponents(components, m_type) : m_original;
}

} // namespace qv::ui
