#include "model/composition.h"
#include "model/layer.h"

namespace qv::model {

namespace {

// Stretch is in percent; exactly 0 would divide by zero and counts as 100.
double effectiveStretch(double stretch)
{
    return stretch == 0.0 ? 100.0 : stretch;
}

} // namespace

double Layer::toLayerTime(double compTime) const
{
    return (compTime - startTime) * 100.0 / effectiveStretch(stretch);
}

double Layer::toCompTime(double layerTime) const
{
    return layerTime * effectiveStretch(stretch) / 100.0 + startTime;
}

bool Composition::isLayerVisible(const Layer& layer, double time) const
{
    if (layer.type == LayerTypeAudio || !layer.switches.video)
        return false;
    if (!(layer.in <= time && time < layer.out))
        return false;
    return layer.switches.solo || !hasSoloLayer();
}

} // namespace qv::model
