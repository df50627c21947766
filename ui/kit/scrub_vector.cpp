/*
 * Lays out two or three scrub fields in a row, with a hidden chain button, and relays their edits
 * as one vector. When a field starts an edit, all values are copied into m_reference before its
 * first change. Each later change goes through fieldValueChanged, which, while constrained,
 * rewrites the other fields from that copy and then emits the whole vector. setConstrained changes
 * the chain without a signal, while a user toggle of the chain emits constrainedChanged.
 */
#include "ui/kit/scrub_vector.h"

#include "ui/kit/chain_button.h"
#include "ui/kit/scrub_value.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace qv::ui {

ScrubVector::ScrubVector(int count, QWidget* parent) : QWidget(parent)
{
    // A count of 1 becomes 2 and 5 becomes 3, which also keeps names[i] within its three entries.
    count = std::clamp(count, 2, 3);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_chain = new ChainButton(this);
    m_chain->hide();
    layout->addWidget(m_chain);
    // Only a toggle that differs from m_constrained updates it and emits, so a repeated state
    // never reports twice.
    connect(m_chain, &QAbstractButton::toggled, this, [this](bool on) {
        if (on == m_constrained)
            return;
        m_constrained = on;
        emit constrainedChanged(on);
    });

    const QString names[] = {tr("X"), tr("Y"), tr("Z")};
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral(","), this);
            separator->setProperty("dim", true);
            separator->setContentsMargins(0, 0, 3, 0);
            layout->addWidget(separator);
        }
        auto* field = new ScrubValue(this);
        field->setAccessibleName(names[i]);
        m_fields.append(field);
        layout->addWidget(field);
        connect(field, &HotText::editingStarted, this, [this] {
            // A field announces its edit just before its first change, so these are the values it started from.
            m_reference = values();
            emit editingStarted();
        });
        // i is captured by value, so each lambda reports its own field's index.
        connect(field, &ScrubValue::valueChanged, this, [this, i](double x) { fieldValueChanged(i, x); });
        connect(field, &HotText::editingFinished, this, &ScrubVector::editingFinished);
    }
    layout->addStretch(1);
}

double ScrubVector::value(int index) const
{
    return index >= 0 && index < m_fields.size() ? m_fields[index]->value() : 0.0;
}

QList<double> ScrubVector::values() const
{
    QList<double> result;
    for (const ScrubValue* field : m_fields)
        result.append(field->value());
    return result;
}

void ScrubVector::setValues(const QList<double>& values)
{
    const qsizetype n = std::min(values.size(), m_fields.size());
    for (qsizetype i = 0; i < n; ++i)
        m_fields[i]->setValue(values[i]);
}

void ScrubVector::setRange(double a, double b)
{
    for (ScrubValue* field : m_fields)
        field->setRange(a, b);
}

void ScrubVector::setStep(double step)
{
    for (ScrubValue* field : m_fields)
        field->setStep(step);
}

void ScrubVector::setDecimals(int decimals)
{
    for (ScrubValue* field : m_fields)
        field->setDecimals(decimals);
}

void ScrubVector::setExpressionActive(bool active)
{
    for (ScrubValue* field : m_fields)
        field->setExpressionActive(active);
}

void ScrubVector::setConstrained(bool on)
{
    m_constrained = on;
    {
        // The blocker stops the toggled handler above, so a change made from code leaves
        // constrainedChanged unsent while the button still shows the new state.
        const QSignalBlocker blocker(m_chain);
        m_chain->setChecked(on);
    }
    m_chain->update();
}

void ScrubVector::setConstrainButtonVisible(bool visible)
{
    m_chain->setVisible(visible);
}

void ScrubVector::fieldValueChanged(int index, double x)
{
    // The size check skips scaling until a snapshot of every field exists, for example while no
    // edit has started and m_reference is still empty.
    if (m_constrained && m_reference.size() == m_fields.size()) {
        // r is the edited field's starting value, and each other field is scaled by x / r from its
        // own starting value. For example, from (2, 4, 8) with field 0 set to 3, the others become
        // 6 and 12. From (0, 4) with field 0 set to 1, the other becomes 5.
        const double r = m_reference[index];
        for (int j = 0; j < m_fields.size(); ++j) {
            if (j == index)
                continue;
            // From a zero component there is no proportion: the others move by the same amount instead.
            const double target = r != 0 ? x / r * m_reference[j] : m_reference[j] + (x - r);
            // Kept unrounded, so the proportion survives the field's shown precision.
            m_fields[j]->setValue(target);
        }
    }
    // This is emitted for every field change, constrained or not, after the other fields have been
    // set, so the list holds the final vector.
    emit valuesChanged(values());
}

} // namespace qv::ui
