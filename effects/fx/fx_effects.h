// Registration of the fx family: Distort, Generate, Stylize, Noise & Grain, Perspective, Time and Transition.
#pragma once

namespace qv::effects::fx {

// Registers every fx category in a fixed order; the built-in registration calls it once per process.
void registerEffects();

} // namespace qv::effects::fx
