#pragma once

// Premultiplied colours that the effects' tests fill their cards with. Header-only, like the pixel checks.
#include "support/pixel_checks.h"

namespace qv::test {

inline constexpr Rgba kGrey{0.5f, 0.5f, 0.5f, 1.0f};

} // namespace qv::test
