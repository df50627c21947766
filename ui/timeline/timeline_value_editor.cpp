/*
 * Builds the in-row value editor from a property's meta, and funnels its controls' edits into one
 * set of signals. The constructor picks the controls by value type: one ScrubValue for scalar and
 * percent, a turns field plus a degrees field for angles, a ScrubVector for vec2, a ColorButton
 * for colour, and none for any other type. value() and setValue() convert between those controls
 * and a single QVariant. beginEdit and endEdit use m_editing to turn the controls' many start and
 * finish reports into one editingStarted/editingFinished pair.
 */
#include "ui/timeline/timeline_value_editor.h"

#include "model/property_meta.h"
#include "ui/kit/color_button.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"
#include "ui/timeline/timeline_painting.h"

#include <QColor>
#include <QHBoxLayout>
#include <QPointF>

#include <cmath>

namespace qv::ui {

namespace {

// Matches "scale" or any id ending in ".scale", such as "layer.scale". An id like "rescale" does
// not match, because the dot is required.
bool isScaleId(const QString& id)
{
    return id == QLatin1String("scale") || id.endsWith(QLatin1String(".scale"));
}

// Truncates toward zero, so the degrees part keeps the sign of the whole angle. For example, 450
// gives 1 turn and 90°, and -450 gives -1 turn and -90° rather than -2 turns and +270°.
double turnsOf(double degrees)
{
    return degrees >= 0 ? std::floor(degrees / 360.0) : std::ceil(degrees / 360.0);
}

} // namespace

TlValueEditor::TlValueEditor(const model::PropertyMeta& meta, bool constrained, QWidget* parent)
    : QWidget(parent), m_valueType(meta.valueType)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    setProperty("hotTextRow", true);

    // An integer property always shows 0 decimals, whatever meta.decimals says.
    const int decimals = meta.integer ? 0 : meta.decimals;
    const double step = Timeline::scrubStep(meta);
    const QString suffix = Timeline::unitSuffix(meta);

    switch (m_valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypePercent: {
        auto* field = new ScrubValue(this);
        field->setRange(meta.min, meta.max);
        field->setDecimals(decimals);
        field->setStep(step);
        field->setSuffix(suffix);
        m_fields.append(field);
        break;
    }
    case model::ValueTypeAngle: {
        // Unbounded with the kit's step of 1: whole turns and degrees are each dragged on their own.
        auto* turns = new ScrubValue(this);
        turns->setDecimals(0);
        turns->setSuffix(QStringLiteral("x"));
        auto* degrees = new ScrubValue(this);
        degrees->setDecimals(decimals);
        degrees->setShowPlusSign(true);
        degrees->setSuffix(QStringLiteral("\u00B0"));
        // The order is relied on: value() and setValue() read index 0 as turns and index 1 as
        // degrees.
        m_fields = {turns, degrees};
        break;
    }
    case model::ValueTypeVec2: {
        m_vector = new ScrubVector(2, this);
        m_vector->setRange(meta.min, meta.max);
        m_vector->setDecimals(decimals);
        m_vector->setStep(step);
        // The vector's fields go into m_fields so that isEditing and setFromExpression cover them.
        // The unit suffix goes only on the last field, so a pair reads like "50, 50%".
        m_fields = m_vector->fields();
        if (!suffix.isEmpty())
            m_fields.last()->setSuffix(suffix);
        // Only a scale property gets the chain button, and the constructor argument sets its first
        // state.
        if (isScaleId(meta.id)) {
            m_vector->setConstrainButtonVisible(true);
            m_vector->setConstrained(constrained);
        }
        break;
    }
    case model::ValueTypeColor:
        m_colorButton = new ColorButton(this);
        m_colorButton->setAlphaEnabled(true);
        m_colorButton->setFixedSize(34, 16);
        break;
    default:
        break;
    }

    // A vector reports through its own signals, so its inner fields are not connected one by one.
    // For a colour editor m_fields is empty, and the loop connects nothing.
    if (m_vector) {
        layout->addWidget(m_vector);
        connect(m_vector, &ScrubVector::editingStarted, this, &TlValueEditor::beginEdit);
        connect(m_vector, &ScrubVector::editingFinished, this, &TlValueEditor::endEdit);
        connect(m_vector, &ScrubVector::valuesChanged, this, [this] { emit valueChanged(value()); });
        connect(m_vector, &ScrubVector::constrainedChanged, this, &TlValueEditor::constrainedChanged);
    } else {
        for (ScrubValue* field : m_fields) {
            layout->addWidget(field);
            connect(field, &HotText::editingStarted, this, &TlValueEditor::beginEdit);
            connect(field, &HotText::editingFinished, this, &TlValueEditor::endEdit);
            connect(field, &ScrubValue::valueChanged, this, [this] { emit valueChanged(value()); });
        }
    }
    if (m_colorButton) {
        layout->addWidget(m_colorButton);
        connect(m_colorButton, &ColorButton::editingStarted, this, &TlValueEditor::beginEdit);
        connect(m_colorButton, &ColorButton::editingFinished, this, &TlValueEditor::endEdit);
        // The colour is emitted as a QColor directly rather than through value().
        connect(m_colorButton, &ColorButton::colorChanged, this, [this](const QColor& c) { emit valueChanged(c); });
    }
    // The stretch keeps the controls packed to the left of the row.
    layout->addStretch(1);
}

bool TlValueEditor::supportsType(int valueType)
{
    switch (valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypeAngle:
    case model::ValueTypePercent:
    case model::ValueTypeVec2:
    case model::ValueTypeColor:
        return true;
    default:
        return false;
    }
}

QVariant TlValueEditor::value() const
{
    switch (m_valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypePercent:
        return m_fields.first()->value();
    case model::ValueTypeAngle:
        // For example, 1 turn and -30° read as 330°.
        return m_fields[0]->value() * 360.0 + m_fields[1]->value();
    case model::ValueTypeVec2:
        return QPointF(m_vector->value(0), m_vector->value(1));
    case model::ValueTypeColor:
        return m_colorButton->color();
    default:
        return QVariant();
    }
}

void TlValueEditor::setValue(const QVariant& v)
{
    switch (m_valueType) {
    case model::ValueTypeScalar:
    case model::ValueTypePercent:
        m_fields.first()->setValue(v.toDouble());
        break;
    case model::ValueTypeAngle: {
        // For example, 390 splits into 1 turn and +30°.
        const double t = v.toDouble();
        const double turns = turnsOf(t);
        m_fields[0]->setValue(turns);
        m_fields[1]->setValue(t - turns * 360.0);
        break;
    }
    case model::ValueTypeVec2: {
        const QPointF p = v.toPointF();
        m_vector->setValues({p.x(), p.y()});
        break;
    }
    case model::ValueTypeColor: {
        QVariant converted = v;
        // Non-colour variants, such as a colour name string, are converted first. If the
        // conversion fails, value<QColor>() yields an invalid QColor.
        if (converted.metaType() != QMetaType::fromType<QColor>())
            converted.convert(QMetaType::fromType<QColor>());
        m_colorButton->setColor(converted.value<QColor>());
        break;
    }
    default:
        break;
    }
    // The new text can change the fields' width, so the layout is asked to recompute the size
    // hint.
    updateGeometry();
}

bool TlValueEditor::isEditing() const
{
    // The editor counts as editing during a scrub bracket, while the colour popup is open, or
    // while any number field has its text editor open.
    if (m_editing || (m_colorButton && m_colorButton->isPopupOpen()))
        return true;
    for (const ScrubValue* field : m_fields) {
        if (field->isEditorOpen())
            return true;
    }
    return false;
}

void TlValueEditor::setFromExpression(bool on)
{
    for (ScrubValue* field : m_fields)
        field->setExpressionActive(on);
}

void TlValueEditor::beginEdit()
{
    // Repeated start reports, such as from a second field, emit editingStarted only once per
    // bracket. endEdit likewise emits only once.
    if (m_editing)
        return;
    m_editing = true;
    emit editingStarted();
}

void TlValueEditor::endEdit()
{
    if (!m_editing)
        return;
    m_editing = false;
    emit editingFinished();
}

} // namespace qv::ui
