// Effects and adjustment layers in the render job.

#include "model/composition.h"
#include "model/layer.h"
#include "render/render_job_p.h"

namespace qv::render::detail {

void Job::applyEffects(Raster&, const model::Composition&, const model::Layer&, double, const GridSpec&, int,
                       const QSize&, int)
{
    // Effects are not applied yet: the raster goes on unchanged.
}

void Job::applyAdjustment(core::FrameBuffer&, const QRect&, const model::Composition&, const model::Layer&, double, int)
{
    // Adjustment layers change nothing until effects are applied.
}

} // namespace qv::render::detail
