// Registration of the Color Correction effects.
#pragma once

namespace qv::effects::detail {

// Registers the thirteen Color Correction effects into the process's effect registry; none grows the layer.
void registerColorCorrectionEffects();

} // namespace qv::effects::detail
