#include "effects/fx/fx_effects.h"

#include "effects/fx/distort_effects.h"
#include "effects/fx/generate_effects.h"
#include "effects/fx/stylize_effects.h"

namespace qv::effects::fx {

void registerEffects()
{
    registerDistortEffects();
    registerGenerateEffects();
    registerStylizeEffects();
}

} // namespace qv::effects::fx
