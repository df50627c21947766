#pragma once

// Small effects that tests register under their own ids, so suites never meet in the registry.
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"

#include <QColor>
#include <QString>

namespace qv::test {

// A blur with a "radius" bounded to 0..500 (default 10) and a green "tint"; parameters only, no render function.
inline void registerBoundedBlur(const QString& id, const QString& displayName)
{
    core::ParamDescriptor radius;
    radius.key = QStringLiteral("radius");
    radius.label = QStringLiteral("Radius");
    radius.kind = core::ParamKindFloat;
    radius.defaultValue = 10.0;
    radius.min = 0;
    radius.max = 500;
    core::ParamDescriptor tint;
    tint.key = QStringLiteral("tint");
    tint.label = QStringLiteral("Tint");
    tint.kind = core::ParamKindColor;
    tint.defaultValue = QColor(0, 255, 0);
    core::EffectDescriptor descriptor;
    descriptor.id = id;
    descriptor.displayName = displayName;
    descriptor.category = QStringLiteral("Test");
    descriptor.params = {radius, tint};
    effects::EffectRegistry::instance().add(descriptor, {}, {});
}

} // namespace qv::test
