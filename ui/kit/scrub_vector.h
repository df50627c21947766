// ScrubVector: two or three scrub values in a row, with a chain button that keeps their proportions.
#pragma once

#include <QList>
#include <QWidget>

namespace qv::ui {

class ScrubValue;

class ScrubVector : public QWidget
{
    Q_OBJECT

public:
    class ChainButton;

    // The count is brought into 2..3.
    explicit ScrubVector(int count, QWidget* parent = nullptr);

    // 0 outside the fields.
    double value(int index) const;
    QList<double> values() const;
    // Extra entries on either side are ignored; emits nothing.
    void setValues(const QList<double>& values);
    void setRange(double a, double b);
    void setStep(double step);
    void setDecimals(int decimals);
    void setExpressionActive(bool active);

    bool isConstrained() const { return m_constrained; }
    // Emits nothing.
    void setConstrained(bool on);
    void setConstrainButtonVisible(bool visible);

    const QList<ScrubValue*>& fields() const { return m_fields; }
    ChainButton* chainButton() const { return m_chain; }

signals:
    void editingStarted();
    void valuesChanged(QList<double> values);
    void editingFinished();
    void constrainedChanged(bool on);

private:
    void fieldValueChanged(int index, double x);

    QList<ScrubValue*> m_fields;
    ChainButton* m_chain = nullptr;
    bool m_constrained = false;
    // The values when the current field edit began; the chain scales against them.
    QList<double> m_reference;
};

} // namespace qv::ui
