// Where and when a new layer goes in a composition.
#pragma once

namespace qv::model {

struct LayerPlacement
{
    // Composition time of the new layer's start and in point; used only when its source has a duration.
    double time = 0.0;
    // Stack position: 0 is the top; a negative index, or one past the end, is the bottom.
    int index = 0;
};

} // namespace qv::model
