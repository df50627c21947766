#include "services/preview_engine.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "render/renderer.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/settings.h"
#include "services/worker_pool.h"

#include <cmath>

namespace qv::services {

class PreviewEngine::Private
{
public:
    model::Project* project = nullptr;
    FootageManager* footage = nullptr;
    std::unique_ptr<render::Renderer> renderer;
    int previewThreads = 1;
    bool shutDown = false;
};

PreviewEngine::PreviewEngine(model::Project* project, FootageManager* footage, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->project = project;
    d->footage = footage;
    render::Renderer::Options options;
    options.cacheBytes = 805306368;
    options.expressionTimeLimit = 1000;
    options.maxNestingDepth = 32;
    d->renderer = std::make_unique<render::Renderer>(footage ? footage->provider() : nullptr, options);
    reloadSettings();
}

PreviewEngine::~PreviewEngine()
{
    shutdown();
}

render::Renderer* PreviewEngine::renderer() const
{
    return d->renderer.get();
}

void PreviewEngine::reloadSettings()
{
    d->previewThreads = qBound(1, settings::previewThreads(), 64);
    workerPool(d->previewThreads + 2);
}

int PreviewEngine::previewThreads() const
{
    return d->previewThreads;
}

void PreviewEngine::purgeCache() {}

void PreviewEngine::purgeComposition(model::Id) {}

QList<QPair<qint64, qint64>> PreviewEngine::cachedRanges(model::Id, Resolution) const
{
    return {};
}

PreviewCacheStats PreviewEngine::cacheStats() const
{
    return {};
}

render::RenderResult PreviewEngine::renderFrame(const model::ProjectSnapshot& snapshot, qint64 compId, double time,
                                                Resolution resolution, bool draft,
                                                const std::atomic<bool>* cancel, bool guides) const
{
    render::RenderRequest request;
    request.snapshot = snapshot;
    request.compId = compId;
    request.scale = resolutionScale(resolution);
    request.skipMotionBlur = draft;
    request.renderGuides = guides;
    request.cancel = cancel;
    request.time = time;
    if (const model::Composition* comp = snapshot.compositionById(compId)) {
        const model::FrameRate rate = comp->frameRate;
        request.time = std::floor(rate.numerator * time / rate.denominator + 0.000001) * rate.denominator
                       / rate.numerator;
    }
    return d->renderer->render(request);
}

void PreviewEngine::shutdown()
{
    d->shutDown = true;
}

} // namespace qv::services
