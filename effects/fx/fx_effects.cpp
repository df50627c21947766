#include "effects/fx/fx_effects.h"

#include <mutex>

namespace qv::effects::fx {

void registerEffects()
{
    static std::once_flag once;
    // The fx categories register here as they are built.
    std::call_once(once, [] {});
}

} // namespace qv::effects::fx
