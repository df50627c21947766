/*
 * Lookups over a composition's layer stack, each a linear scan that skips null entries. The
 * single-layer lookups return the first match from index 0, so a duplicate id or name resolves to
 * the topmost layer. dependentLayers walks the stack breadth-first through dependsOn and collects
 * every layer that follows the given one, directly or through a chain.
 */
#include "model/composition.h"

#include "model/layer.h"

namespace qv::model {

namespace {

// Through its parent, its track matte, or a layer parameter's static value (keys are not looked at).
bool dependsOn(const Layer& layer, Id id)
{
    if (layer.parent == id || (layer.matteType != TrackMatteTypeNone && layer.matte == id))
        return true;
    for (const Effect& effect : layer.effects) {
        for (const Property& param : effect.params) {
            // A layer-typed parameter holds the followed layer's id as its value.
            if (param.meta().valueType == ValueTypeLayer && param.value.toLongLong() == id)
                return true;
        }
    }
    return false;
}

} // namespace

const Layer* Composition::layerById(Id layerId) const
{
    for (const std::shared_ptr<const Layer>& layer : layers) {
        if (layer && layer->id == layerId)
            return layer.get();
    }
    return nullptr;
}

std::shared_ptr<const Layer> Composition::sharedLayerById(Id layerId) const
{
    for (const std::shared_ptr<const Layer>& layer : layers) {
        if (layer && layer->id == layerId)
            return layer;
    }
    return {};
}

const Layer* Composition::layerByName(const QString& name) const
{
    for (const std::shared_ptr<const Layer>& layer : layers) {
        if (layer && layer->name == name)
            return layer.get();
    }
    return nullptr;
}

int Composition::layerIndex(Id layerId) const
{
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (layers.at(i) && layers.at(i)->id == layerId)
            return int(i);
    }
    return -1;
}

bool Composition::hasSoloLayer() const
{
    for (const std::shared_ptr<const Layer>& layer : layers) {
        if (layer && layer->switches.solo)
            return true;
    }
    return false;
}

QList<Id> Composition::dependentLayers(Id layerId) const
{
    QList<Id> result;
    // 0 names no layer; without this every unparented layer would "depend" on it.
    if (layerId == 0)
        return result;
    QList<Id> queue{layerId};
    // The queue grows while it is walked, so each new dependent is searched in turn.
    // result.contains lists each layer once even when it is reached twice. The start layer is
    // never added, so a cycle back to it stops.
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Id id = queue.at(next);
        for (const std::shared_ptr<const Layer>& layer : layers) {
            if (!layer || layer->id == layerId || result.contains(layer->id))
                continue;
            if (dependsOn(*layer, id)) {
                result.append(layer->id);
                queue.append(layer->id);
            }
        }
    }
    return result;
}

} // namespace qv::model
