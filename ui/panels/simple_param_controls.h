// The seven one-line parameter controls: number (float, percent, integer), angle, checkbox, choice, colour, point
// and layer. Each wraps one kit widget and forwards its edit bracket as the ParamControl protocol.
#pragma once

#include "ui/panels/param_control.h"

#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QComboBox;

namespace qv::ui {

class AngleDial;
class ColorButton;
class MiniSlider;
class PointControl;
class ScrubValue;

class NumberControl : public ParamControl
{
    Q_OBJECT

public:
    NumberControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);
    ~NumberControl() override;

    QVariant value() const override;
    void setValue(const QVariant& value) override;
    void setExpressionActive(bool active) override;

    ScrubValue* field() const { return m_field; }
    MiniSlider* slider() const { return m_slider; }
    // The drag and arrow-key step for a slider range low..high at these decimals (not for integers).
    static double stepFor(double low, double high, int decimals);

private:
    // The field's and the slider's edits may overlap (a key step's edit is still open when the slider is pressed);
    // the control reports one edit from the first start to the last finish.
    void partStarted(bool& part);
    void partFinished(bool& part);

    ScrubValue* m_field = nullptr;
    MiniSlider* m_slider = nullptr;
    bool m_integer = false;
    int m_decimals = 0;
    bool m_fieldEditing = false;
    bool m_sliderEditing = false;
};

class AngleControl : public ParamControl
{
    Q_OBJECT

public:
    AngleControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    QVariant value() const override;
    void setValue(const QVariant& value) override;
    void setExpressionActive(bool active) override;

    AngleDial* dial() const { return m_dial; }

private:
    AngleDial* m_dial = nullptr;
};

class BoolControl : public ParamControl
{
    Q_OBJECT

public:
    BoolControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    QVariant value() const override;
    void setValue(const QVariant& value) override;

    QCheckBox* checkBox() const { return m_box; }

private:
    QCheckBox* m_box = nullptr;
};

class ChoiceControl : public ParamControl
{
    Q_OBJECT

public:
    ChoiceControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    QVariant value() const override;
    void setValue(const QVariant& value) override;

    QComboBox* comboBox() const { return m_combo; }

private:
    QComboBox* m_combo = nullptr;
};

class ColorControl : public ParamControl
{
    Q_OBJECT

public:
    ColorControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    QVariant value() const override;
    void setValue(const QVariant& value) override;

    ColorButton* button() const { return m_button; }

private:
    ColorButton* m_button = nullptr;
};

class PointParamControl : public ParamControl
{
    Q_OBJECT

public:
    PointParamControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    QVariant value() const override;
    void setValue(const QVariant& value) override;
    void setExpressionActive(bool active) override;

    // The owner asks it whether a pick runs and ends one.
    PointControl* pointControl() const { return m_point; }

private:
    PointControl* m_point = nullptr;
};

class LayerControl : public ParamControl
{
    Q_OBJECT

public:
    // A layer id and its text, in display order.
    using Entry = QPair<qint64, QString>;

    LayerControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    // The layer id, 0 for none; an id missing from the list is still reported.
    QVariant value() const override;
    void setValue(const QVariant& value) override;
    void setLayers(const QList<Entry>& layers);

    QComboBox* comboBox() const { return m_combo; }

private:
    void selectCurrent();

    QComboBox* m_combo = nullptr;
    qint64 m_layerId = 0;
};

} // namespace qv::ui
