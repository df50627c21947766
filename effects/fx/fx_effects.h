// Registration of the fx family: Distort, Generate, Stylize, Noise & Grain, Perspective, Time and Transition.
#pragma once

namespace qv::effects::fx {

// Once per process; concurrent callers wait for the first.
void registerEffects();

} // namespace qv::effects::fx
