#include "ui/panels/param_control.h"

#include "core/effect_descriptor.h"

namespace qv::ui {

ParamControl* createParamControl(const core::ParamDescriptor& descriptor, QWidget* parent)
{
    Q_UNUSED(descriptor)
    Q_UNUSED(parent)
    return nullptr;
}

} // namespace qv::ui
