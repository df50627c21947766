#include "effects/fx/fx_effects.h"

#include "effects/fx/distort_effects.h"

namespace qv::effects::fx {

void registerEffects()
{
    registerDistortEffects();
}

} // namespace qv::effects::fx
