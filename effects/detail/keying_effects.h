// The Keying effects: Chroma Key, Luma Key, Color Range and Spill Suppressor.
#pragma once

namespace qv::effects::detail {

// In this order: Chroma Key, Luma Key, Color Range, Spill Suppressor.
void registerKeyingEffects();

} // namespace qv::effects::detail
