/*
 * Maps an effect parameter's descriptor kind to the widget that edits it. The float, percent and
 * integer kinds share NumberControl. Every other listed kind has its own control class.
 */
#include "ui/panels/param_control.h"

#include "core/effect_descriptor.h"
#include "ui/panels/curves_control.h"
#include "ui/panels/gradient_control.h"
#include "ui/panels/simple_param_controls.h"

namespace qv::ui {

ParamControl* createParamControl(const core::ParamDescriptor& descriptor, QWidget* parent)
{
    switch (descriptor.kind) {
    case core::ParamKindFloat:
    case core::ParamKindPercent:
    case core::ParamKindInteger:
        return new NumberControl(descriptor, parent);
    case core::ParamKindAngle:
        return new AngleControl(descriptor, parent);
    case core::ParamKindBool:
        return new BoolControl(descriptor, parent);
    case core::ParamKindChoice:
        return new ChoiceControl(descriptor, parent);
    case core::ParamKindColor:
        return new ColorControl(descriptor, parent);
    case core::ParamKindPoint:
        return new PointParamControl(descriptor, parent);
    case core::ParamKindLayer:
        return new LayerControl(descriptor, parent);
    case core::ParamKindCurves:
        return new CurvesControl(descriptor, parent);
    case core::ParamKindGradient:
        return new GradientControl(descriptor, parent);
    // Group markers break out of the switch, as does any kind not listed, and the function returns
    // null for them.
    case core::ParamKindGroupStart:
    case core::ParamKindGroupEnd:
        break;
    }
    return nullptr;
}

} // namespace qv::ui
