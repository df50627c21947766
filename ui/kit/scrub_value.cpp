/*
 * Holds a bounded number for hot-text editing. Every change by typing, dragging or stepping goes
 * through commitValue, which wraps or clamps, rounds to the shown decimals and emits valueChanged
 * only on a real change. The public setters store values quietly. A drag keeps its own unrounded
 * running value, so pixel moves smaller than the shown precision still add up.
 */
#include "ui/kit/scrub_value.h"

#include "ui/kit/value_expression.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

double factor(Qt::KeyboardModifiers modifiers)
{
    // Shift multiplies by 10 and Control by 0.1; both together give 1.
    double f = (modifiers & Qt::ShiftModifier) ? 10.0 : 1.0;
    if (modifiers & Qt::ControlModifier)
        f *= 0.1;
    return f;
}

} // namespace

ScrubValue::ScrubValue(QWidget* parent) : HotText(parent)
{
    setAccessibleName(tr("Value"));
    refresh();
}

double ScrubValue::wrapOrClamp(double x) const
{
    if (!std::isfinite(x))
        return m_value;
    // Wrapping needs a finite, non-empty range: with 0 to 360, 370 maps to 10 and -30 to 330.
    // Otherwise the value is clamped.
    if (m_wrapping && std::isfinite(m_minimum) && std::isfinite(m_maximum) && m_minimum < m_maximum) {
        const double span = m_maximum - m_minimum;
        double r = std::fmod(x - m_minimum, span);
        if (r < 0)
            r += span;
        return m_minimum + r;
    }
    return std::clamp(x, m_minimum, m_maximum);
}

double ScrubValue::roundToDecimals(double x) const
{
    const double scale = std::pow(10.0, m_decimals);
    const double scaled = std::round(x * scale);
    // Values too large to scale are already whole at any precision shown.
    const double rounded = std::isfinite(scaled) ? scaled / scale : x;
    // Turns a rounded -0 into 0 so the text never shows "-0.0".
    return rounded == 0 ? 0.0 : rounded;
}

void ScrubValue::commitValue(double x)
{
    double v = roundToDecimals(wrapOrClamp(x));
    // Rounding can step past a bound, so clamp again. When wrapping, a rounded value can land on
    // the maximum: in 0 to 360 with one decimal, 359.96 rounds to 360.0 and becomes 0.
    if (!m_wrapping)
        v = std::clamp(v, m_minimum, m_maximum);
    else if (v >= m_maximum)
        v = m_minimum;
    if (v == m_value)
        return;
    markEditingStarted();
    m_value = v;
    refresh();
    emit valueChanged(v);
}

void ScrubValue::storeQuietly(double value)
{
    if (value == m_value)
        return;
    // Shifting the drag's running value by the same delta keeps a drag in progress relative to the
    // new value.
    m_scrubValue += value - m_value;
    m_value = value;
    refresh();
}

void ScrubValue::setValue(double value)
{
    storeQuietly(wrapOrClamp(value));
}

void ScrubValue::setRange(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return;
    m_minimum = std::min(a, b);
    m_maximum = std::max(a, b);
    const double v = wrapOrClamp(m_value);
    if (v != m_value) {
        m_value = v;
        refresh();
    }
}

void ScrubValue::setStep(double step)
{
    if (step > 0 && std::isfinite(step))
        m_step = step;
}

void ScrubValue::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 9);
    refresh();
}

void ScrubValue::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    refresh();
}

void ScrubValue::setWrapping(bool wrapping)
{
    m_wrapping = wrapping;
    setValue(m_value);
}

void ScrubValue::setShowPlusSign(bool show)
{
    m_showPlusSign = show;
    refresh();
}

QString ScrubValue::valueText() const
{
    const double rounded = roundToDecimals(m_value);
    QString text = QLocale::c().toString(rounded, 'f', m_decimals);
    if (m_showPlusSign && rounded >= 0)
        text.prepend(QLatin1Char('+'));
    return text;
}

QString ScrubValue::displayText() const
{
    return valueText() + m_suffix;
}

QString ScrubValue::editText() const
{
    return valueText();
}

bool ScrubValue::applyEditText(const QString& text)
{
    QString body = text.trimmed();
    const QString suffix = m_suffix.trimmed();
    // With suffix " px", typing "12PX" leaves "12" for evaluation.
    if (!suffix.isEmpty() && body.endsWith(suffix, Qt::CaseInsensitive))
        body.chop(suffix.size());
    const std::optional<double> result = evaluateTypedValue(body, m_value);
    if (!result)
        return false;
    commitValue(*result);
    return true;
}

void ScrubValue::beginScrub()
{
    m_scrubValue = m_value;
}

void ScrubValue::scrub(double deltaPixels, Qt::KeyboardModifiers modifiers)
{
    // The drag accumulates on the unrounded running value: step 0.5, Shift held and 3 pixels add 3
    // × 0.5 × 10 = 15.
    m_scrubValue = wrapOrClamp(deltaPixels * m_step * factor(modifiers) + m_scrubValue);
    commitValue(m_scrubValue);
}

void ScrubValue::step(int steps, Qt::KeyboardModifiers modifiers)
{
    commitValue(m_value + steps * m_step * factor(modifiers));
}

} // namespace qv::ui
