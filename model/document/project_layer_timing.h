// Carrying a layer's keyframes and layer markers along when its timing changes.
#pragma once

namespace qv::model {

struct Layer;

// Maps every key and layer-marker time t to (t - pivot) * factor + pivot; ease speeds and marker durations scale
// with it, and a negative factor swaps each key's in and out sides. Markers stay sorted by time.
void scaleLayerKeys(Layer* layer, double pivot, double factor);
// Adds delta to every key and layer-marker time.
void shiftLayerKeys(Layer* layer, double delta);

} // namespace qv::model
