/*
 * Registers the whole fx family by calling each category's registration function in a fixed
 * sequence: Distort, Generate, Stylize, Noise & Grain, Perspective, Time, then Transition. Effects
 * enter the registry in that order.
 */
#include "effects/fx/fx_effects.h"

#include "effects/fx/distort_effects.h"
#include "effects/fx/generate_effects.h"
#include "effects/fx/noise_grain_effects.h"
#include "effects/fx/perspective_effects.h"
#include "effects/fx/stylize_effects.h"
#include "effects/fx/time_effects.h"
#include "effects/fx/transition_effects.h"

namespace qv::effects::fx {

void registerEffects()
{
    registerDistortEffects();
    registerGenerateEffects();
    registerStylizeEffects();
    registerNoiseGrainEffects();
    registerPerspectiveEffects();
    registerTimeEffects();
    registerTransitionEffects();
}

} // namespace qv::effects::fx
