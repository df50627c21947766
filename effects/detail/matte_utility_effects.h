// The Matte effects (Simple Choker, Matte Choker, Set Matte) and the Utility effect Grow Bounds.
#pragma once

#include <array>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

// In this order: Simple Choker, Matte Choker, Set Matte, Grow Bounds.
void registerMatteUtilityEffects();

struct MatteChokerStage
{
    double geometricSoftness = 0.0; // buffer pixels
    double choke = 0.0;             // -127..127
    double grayLevelSoftness = 1.0; // 0..1
    // Blur, threshold and softness all at rest.
    bool isActive() const;
};

struct MatteChokerSettings
{
    std::array<MatteChokerStage, 2> stages;
    int iterations = 1;
};

// The two stages and the iteration count, clamped.
MatteChokerSettings matteChokerSettings(const core::EffectContext& context);

} // namespace qv::effects::detail
