#include "effects/detail/detail_effects.h"

#include "effects/detail/blur_sharpen_effects.h"
#include "effects/detail/color_correction_effects.h"
#include "effects/detail/channel_effects.h"
#include "effects/detail/keying_effects.h"
#include "effects/detail/matte_utility_effects.h"

#include <mutex>

namespace qv::effects::detail {

void registerEffects()
{
    // A second registration would replace entries and leave callers holding stale descriptor pointers.
    static std::once_flag once;
    std::call_once(once, [] {
        registerBlurSharpenEffects();
        registerColorCorrectionEffects();
        registerChannelEffects();
        registerKeyingEffects();
        registerMatteUtilityEffects();
    });
}

} // namespace qv::effects::detail
