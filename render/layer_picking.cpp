// Which layer lies under a point, and the rectangle a layer's content occupies.

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "render/layer_content_bounds.h"
#include "render/render_job_p.h"
#include "render/renderer.h"
#include "render/vector_items.h"

#include <QTransform>

namespace qv::render {

namespace {

// Picks ignore faint fringes (anti-aliasing, soft mask edges) that a user would not call the layer.
constexpr float kPickAlpha = 0.02f;

// A layer counts only while its video switch is on and the time lies in [in, out); when any layer
// is soloed, it must be soloed too.
bool isPickable(const model::Layer& layer, double time, bool anySolo)
{
    return layer.switches.video && layer.in <= time && time < layer.out && (!anySolo || layer.switches.solo);
}

} // namespace

// Renders each layer at full scale without motion blur and returns the id of the first layer in
// list order that is opaque enough at the point; 0 when none is or the composition is missing.
model::Id Renderer::layerAt(const model::ProjectSnapshot& snapshot, model::Id compId, double time, const QPointF& point)
{
    RenderRequest request;
    request.snapshot = snapshot;
    request.compId = compId;
    request.time = time;
    request.scale = 1.0;
    request.motionBlur = false;
    request.skipMotionBlur = false;
    request.renderGuides = true;
    request.layerId = 0;
    request.cancel = nullptr;
    detail::Job job(*d, request, 1.0);

    model::Id hit = 0;
    if (const model::Composition* composition = snapshot.compositionById(compId)) {
        job.compositionStack.append(composition->id);
        const bool anySolo = composition->hasSoloLayer();
        for (const auto& entry : composition->layers) {
            if (!entry)
                continue;
            const model::Layer& layer = *entry;
            if (layer.type == model::LayerTypeAudio || !isPickable(layer, time, anySolo))
                continue;
            // The point is mapped back into the layer's own units; a transform with no inverse
            // (such as a layer scaled to zero) can hold no point, so the layer is skipped.
            const QTransform toComp = job.evalContext(*composition, time).layerToCompTransform(layer);
            if (!toComp.isInvertible())
                continue;
            const QPointF p = toComp.inverted().map(point);
            // A null layer has no pixels and is picked by the same 100 by 100 square that
            // layerContentBounds gives it.
            if (layer.type == model::LayerTypeNull) {
                if (QRectF(0, 0, 100, 100).contains(p)) {
                    hit = layer.id;
                    break;
                }
                continue;
            }
            const detail::GridSpec grid = job.gridSpec(*composition, layer, time, false);
            const detail::Raster raster = job.layerRaster(*composition, layer, time, time, grid, detail::kAllEffects,
                                                          layer.switches.adjustment, 0);
            if (raster.isNull())
                continue;
            // Layer units become raster pixels by scaling, adding the phase and subtracting the
            // raster origin: p.x 10 at scaleX 0.5, phaseX 0 and origin x -3 samples column 8.
            const auto sample = raster.image.sampleBilinear(p.x() * raster.scaleX + raster.phaseX - raster.origin.x(),
                                                            p.y() * raster.scaleY + raster.phaseY - raster.origin.y());
            // Alpha at or below kPickAlpha lets the search go on to the next layer.
            if (sample[3] > kPickAlpha) {
                hit = layer.id;
                break;
            }
        }
    }
    // A hit test leaves no errors behind; the job's messages go with it.
    d->engine.clearErrors();
    return hit;
}

QRectF layerContentBounds(const model::EvalContext& context, const model::Layer& layer)
{
    switch (layer.type) {
    case model::LayerTypeText:
    case model::LayerTypeShape:
        return detail::vectorItemsBounds(detail::layerVectorItems(context, layer));
    case model::LayerTypeNull:
        return QRectF(0, 0, 100, 100);
    default:
        break;
    }
    // Other layer types take their size from the snapshot; with no snapshot or an invalid size,
    // the bounds are empty.
    if (!context.snapshot)
        return QRectF();
    const QSizeF size = model::ProjectSnapshot(context.snapshot).layerSize(layer);
    return size.isValid() ? QRectF(QPointF(0, 0), size) : QRectF();
}

} // namespace qv::render
