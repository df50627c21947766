// TlValueEditor: the small editor laid over a property row's value, so the value can be scrubbed or typed in place.
// It knows nothing of the project: it shows what it is given and reports one edit bracket per edit.
#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

namespace qv::model {
struct PropertyMeta;
}

namespace qv::ui {

class ColorButton;
class ScrubValue;
class ScrubVector;

class TlValueEditor : public QWidget
{
    Q_OBJECT

public:
    // constrained is the initial state of a scale vector's chain.
    TlValueEditor(const model::PropertyMeta& meta, bool constrained, QWidget* parent = nullptr);

    // Scalar, angle, percent, vec2 and colour; editors are opened for nothing else.
    static bool supportsType(int valueType);

    int valueType() const { return m_valueType; }
    // Angle: turns × 360 + degrees; invalid for a type without a control.
    QVariant value() const;
    // Emits nothing.
    void setValue(const QVariant& value);
    bool isEditing() const;
    // Marks the number fields only; the colour button is left as it is.
    void setFromExpression(bool on);

    const QList<ScrubValue*>& numberFields() const { return m_fields; }
    ScrubVector* vector() const { return m_vector; }
    ColorButton* colorButton() const { return m_colorButton; }

signals:
    void editingStarted();
    void valueChanged(QVariant value);
    void editingFinished();
    void constrainedChanged(bool on);

private:
    void beginEdit();
    void endEdit();

    int m_valueType = 0;
    QList<ScrubValue*> m_fields;
    ScrubVector* m_vector = nullptr;
    ColorButton* m_colorButton = nullptr;
    bool m_editing = false;
};

} // namespace qv::ui
