// ScrubValue: a hot-text number with bounds, step, decimals, unit suffix, optional wrapping and plus sign, whose
// typed input accepts arithmetic and entries relative to the current value.
#pragma once

#include "ui/kit/hot_text.h"

#include <QString>

#include <limits>

namespace qv::ui {

class ScrubValue : public HotText
{
    Q_OBJECT

public:
    explicit ScrubValue(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // Wrapped or clamped, not rounded to the decimals; emits nothing.
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setRange(double a, double b);
    double step() const { return m_step; }
    // Ignored unless above zero.
    void setStep(double step);
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString& suffix);
    bool wrapping() const { return m_wrapping; }
    void setWrapping(bool wrapping);
    bool showPlusSign() const { return m_showPlusSign; }
    void setShowPlusSign(bool show);

    // The value brought into the range: around it when wrapping, else clamped; the current value for a non-finite x.
    double wrapOrClamp(double x) const;
    // The number without the suffix, "+" in front of non-negative values when asked for.
    QString valueText() const;

    QString displayText() const override;
    QString editText() const override;
    bool applyEditText(const QString& text) override;

signals:
    void valueChanged(double value);

protected:
    void beginScrub() override;
    void scrub(double deltaPixels, Qt::KeyboardModifiers modifiers) override;
    void step(int steps, Qt::KeyboardModifiers modifiers) override;

    // A change by the user: wrapped or clamped, rounded to the decimals, and announced when it differs.
    void commitValue(double x);
    double roundToDecimals(double x) const;

private:
    // Moves the value (and a running drag with it) without announcing it.
    void storeQuietly(double value);

    double m_value = 0;
    double m_minimum = -std::numeric_limits<double>::infinity();
    double m_maximum = std::numeric_limits<double>::infinity();
    double m_step = 1.0;
    int m_decimals = 1;
    QString m_suffix;
    bool m_wrapping = false;
    bool m_showPlusSign = false;
    double m_scrubValue = 0;
};

} // namespace qv::ui
