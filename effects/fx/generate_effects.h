// The Generate category of the fx family: its registration.
#pragma once

namespace qv::effects::fx {

// Fill, Gradient Ramp, 4-Color Gradient, Fractal Noise, Checkerboard, Grid, Circle and Lens Flare, in that order.
void registerGenerateEffects();

} // namespace qv::effects::fx
