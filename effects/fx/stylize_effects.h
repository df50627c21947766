// The Stylize category of the fx family: its registration.
#pragma once

namespace qv::effects::fx {

// Glow, Drop Shadow, Posterize, Mosaic, Find Edges, Emboss, Threshold and Strobe Light, in that order.
void registerStylizeEffects();

} // namespace qv::effects::fx
