// Displacement Map: moves a layer's pixels by a channel of another layer's picture.
#pragma once

namespace qv::effects::fx {

// Adds "fy.displacementMap", the last effect of "Distort".
void registerDisplacementMap();

} // namespace qv::effects::fx
