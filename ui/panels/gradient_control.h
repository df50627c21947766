// GradientControl: a gradient parameter edited in a GradientEditor.
#pragma once

#include "ui/panels/param_control.h"

namespace qv::ui {

class GradientEditor;

class GradientControl : public ParamControl
{
    Q_OBJECT

public:
    GradientControl(const core::ParamDescriptor& descriptor, QWidget* parent = nullptr);

    // A model::Gradient.
    QVariant value() const override;
    void setValue(const QVariant& value) override;
    bool isWide() const override { return true; }

    GradientEditor* editor() const { return m_editor; }

private:
    GradientEditor* m_editor = nullptr;
};

} // namespace qv::ui
