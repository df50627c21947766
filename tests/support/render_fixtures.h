#pragma once

// Requests, renderer options and layers that the renderer's tests share. Header-only: the support library does not
// link the renderer.

#include "model/layer.h"
#include "model/property.h"
#include "render/render_request.h"
#include "render/renderer.h"

#include "support/layer_fixtures.h"

#include <QPointF>

namespace qv::test {

inline render::RenderRequest requestFor(const model::ProjectSnapshot& snapshot, model::Id comp, double time = 0.0,
                                        double scale = 1.0)
{
    render::RenderRequest request;
    request.snapshot = snapshot;
    request.compId = comp;
    request.time = time;
    request.scale = scale;
    return request;
}

// A cache small enough for test machines.
inline render::Renderer::Options smallCache()
{
    render::Renderer::Options options;
    options.cacheBytes = 64 << 20;
    return options;
}

// A layer of that type showing the source, its position set.
inline model::Layer layerAt(model::LayerType type, model::Id id, model::Id source, const QPointF& position)
{
    model::Layer layer = makeTestLayer(type, id, source);
    model::setPropertyValue(layer.transform, u"position", position);
    return layer;
}

inline model::Layer solidLayer(model::Id id, model::Id source, const QPointF& position = QPointF(0, 0))
{
    return layerAt(model::LayerTypeSolid, id, source, position);
}

} // namespace qv::test
