/*
 * Registers the detail and fx effect families through std::call_once, so repeated or concurrent
 * calls fill the registry a single time.
 */
#include "effects/built_in_effects.h"

#include "effects/detail/detail_effects.h"
#include "effects/fx/fx_effects.h"

#include <mutex>

namespace qv::effects {

void registerBuiltInEffects()
{
    static std::once_flag once;
    std::call_once(once, [] {
        detail::registerEffects();
        fx::registerEffects();
    });
}

} // namespace qv::effects
