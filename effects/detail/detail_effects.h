// Registration of the detail family: Blur & Sharpen, Color Correction, Channel, Keying, Matte and Utility.
#pragma once

namespace qv::effects::detail {

// Once per process; concurrent callers wait for the first.
void registerEffects();

} // namespace qv::effects::detail
