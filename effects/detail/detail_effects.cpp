#include "effects/detail/detail_effects.h"

#include "effects/detail/blur_sharpen_effects.h"
#include "effects/detail/color_correction_effects.h"

#include <mutex>

namespace qv::effects::detail {

void registerEffects()
{
    // A second registration would replace entries and leave callers holding stale descriptor pointers.
    static std::once_flag once;
    std::call_once(once, [] {
        registerBlurSharpenEffects();
        registerColorCorrectionEffects();
    });
}

} // namespace qv::effects::detail
