#include "effects/fx/fx_effects.h"

#include "effects/fx/distort_effects.h"
#include "effects/fx/stylize_effects.h"

namespace qv::effects::fx {

void registerEffects()
{
    registerDistortEffects();
    registerStylizeEffects();
}

} // namespace qv::effects::fx
