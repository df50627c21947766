/*
 * Runs the preview engine's cache renders. ensureRender keeps at most one render per cache key and
 * submits it to the job group; the job renders off-thread and posts its outcome back to the
 * engine's thread, where onRenderFinished caches it and hands it to the waiting views. Each render
 * is stamped with the composition's generation and the cache generation, so a render that started
 * before an edit or purge can still be delivered but is never cached. Project changes raise those
 * generations and drop the affected frames, and shared cancel flags stop renders that nobody waits
 * for.
 */
#include "services/preview_engine.h"

#include "core/frame_buffer_pool.h"
#include "core/handed_over_work.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "render/renderer.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/physical_memory.h"
#include "services/preview_engine_p.h"
#include "services/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::services {

PreviewRenderOutcome renderPreviewJob(render::Renderer* renderer, render::RenderRequest request,
                                      const std::atomic<bool>* cancel)
{
    // The flag goes into the request so the renderer can stop part way. The check below skips the
    // render entirely if it was cancelled before the job began.
    request.cancel = cancel;
    PreviewRenderOutcome outcome;
    if (cancel && cancel->load()) {
        outcome.cancelled = true;
        return outcome;
    }
    render::RenderResult result = renderer->render(request);
    // Only a finished, non-null result is converted. A cancelled result leaves the image null, and
    // onRenderFinished counts that as discarded.
    if (!result.cancelled && !result.image.isNull())
        outcome.image = result.image.toImage();
    outcome.messages = std::move(result.messages);
    outcome.expressionErrors = std::move(result.expressionErrors);
    outcome.cancelled = result.cancelled;
    outcome.renderMs = result.renderTime;
    return outcome;
}

PreviewEngine::Private::Private(PreviewEngine* engine) : q(engine) {}

PreviewEngine::Private::~Private() = default;

PreviewEngine::PreviewEngine(model::Project* project, FootageManager* footage, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    qRegisterMetaType<ViewFrame>();
    qRegisterMetaType<PlaybackState>();
    d->project = project;
    d->footage = footage;
    render::Renderer::Options options;
    // 805306368 bytes is 768 × 1024 × 1024, that is 768 MiB.
    options.cacheBytes = 805306368;
    options.expressionTimeLimit = 1000;
    options.maxNestingDepth = 32;
    // A frame larger than this process can hold fails with a message rather than taking the process down.
    options.memoryLimit = usableMemory();
    d->renderer = std::make_unique<render::Renderer>(footage ? footage->provider() : nullptr, options);
    d->elapsed.start();

    // Single-shot, so issueDeferredRenders runs once, 150 ms after the timer was last started.
    d->debounceTimer.setSingleShot(true);
    d->debounceTimer.setInterval(150);
    connect(&d->debounceTimer, &QTimer::timeout, this, [this] { d->issueDeferredRenders(); });
    d->clockTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->clockTimer, &QTimer::timeout, this, [this] { d->playbackTick(); });
    // Scrub audio stops 500 ms after this single-shot timer was last started.
    d->scrubTimer.setSingleShot(true);
    d->scrubTimer.setInterval(500);
    connect(&d->scrubTimer, &QTimer::timeout, this, [this] { d->stopScrub(); });

    if (project)
        connect(project, &model::Project::changed, this,
                [this](const model::ChangeSet& change) { d->onProjectChanged(change); });
    // Settings are read only after the renderer and the timers exist.
    reloadSettings();
}

PreviewEngine::~PreviewEngine()
{
    // shutdown cancels every job and waits for it, before Private and its renderer are destroyed.
    shutdown();
}

render::Renderer* PreviewEngine::renderer() const
{
    return d->renderer.get();
}

void PreviewEngine::reloadSettings()
{
    d->cache.setBudget(settings::previewCacheBytes());
    // The setting is clamped to 1..64, so 0 gives 1 and 100 gives 64.
    d->previewThreads = qBound(1, settings::previewThreads(), 64);
    workerPool(d->previewThreads + 2);
    d->adaptiveResolution = settings::adaptiveResolution();
}

int PreviewEngine::previewThreads() const
{
    return d->previewThreads;
}

void PreviewEngine::purgeCache()
{
    // The list is taken before the cache is cleared, because afterwards the cache no longer knows
    // which compositions had frames to report.
    const QList<qint64> comps = d->cache.compositions();
    // Raising the cache generation makes every render in flight stale, so none of their results is
    // cached.
    ++d->cacheGeneration;
    d->cache.clear();
    d->cancelBackgroundRenders();
    d->renderer->clearCache();
    // The frames just dropped would otherwise sit in the buffer pool until it next idles.
    core::trimFrameBufferPool();
    for (const qint64 comp : comps)
        emit cacheChanged(comp);
    d->pumpPrefetch();
    d->updateBusy();
}

void PreviewEngine::purgeComposition(model::Id comp)
{
    // Only this composition's renders go stale: they are still delivered to their views but not
    // inserted. Unlike purgeCache, nothing is cancelled here.
    ++d->compGenerations[comp];
    if (d->cache.removeComposition(comp) > 0)
        emit cacheChanged(comp);
}

QList<QPair<qint64, qint64>> PreviewEngine::cachedRanges(model::Id comp, Resolution resolution) const
{
    return d->cache.ranges(comp, resolution);
}

PreviewCacheStats PreviewEngine::cacheStats() const
{
    PreviewCacheStats stats;
    stats.bytesUsed = d->cache.bytesUsed();
    stats.budgetBytes = d->cache.budget();
    stats.frameCount = d->cache.frameCount();
    stats.hits = d->hits;
    stats.rendered = d->rendered;
    stats.discarded = d->discarded;
    stats.evicted = d->evicted;
    stats.invalidated = d->invalidated;
    stats.lastRenderMs = d->lastRenderMs;
    return stats;
}

render::RenderResult PreviewEngine::renderFrame(const model::ProjectSnapshot& snapshot, qint64 compId, double time,
                                                Resolution resolution, bool draft, const std::atomic<bool>* cancel,
                                                bool guides) const
{
    return renderFrameAtDivisor(snapshot, compId, time, resolutionDivisor(resolution), draft, cancel, guides);
}

render::RenderResult PreviewEngine::renderFrameAtDivisor(const model::ProjectSnapshot& snapshot, qint64 compId,
                                                         double time, int divisor, bool draft,
                                                         const std::atomic<bool>* cancel, bool guides) const
{
    render::RenderRequest request;
    request.snapshot = snapshot;
    request.compId = compId;
    // For example, a divisor of 4 gives scale 0.25, and 0 is treated as 1.
    request.scale = 1.0 / std::clamp(divisor, 1, kMaxResolutionDivisor);
    request.skipMotionBlur = draft;
    request.renderGuides = guides;
    request.cancel = cancel;
    request.time = time;
    if (const model::Composition* comp = snapshot.compositionById(compId)) {
        const model::FrameRate rate = comp->frameRate;
        // Every time that frameAtTime maps to one frame renders at that frame's time. A rate with
        // a zero part leaves the time as given.
        if (rate.numerator > 0 && rate.denominator > 0)
            request.time = timeOfFrame(rate, frameAtTime(rate, time));
    }
    return d->renderer->render(request);
}

void PreviewEngine::shutdown()
{
    // The destructor also calls this function, so later calls return at once.
    if (d->shutDown)
        return;
    d->stopPlayback();
    d->stopScrub();
    d->shutDown = true;
    d->debounceTimer.stop();
    // The flags are set before the maps are cleared, so running jobs still see them. jobs.wait()
    // then blocks until every submitted job has returned.
    for (auto& [key, render] : d->inFlight)
        render.cancel->store(true);
    for (const PendingView& view : std::as_const(d->pending)) {
        if (view.cancel)
            view.cancel->store(true);
    }
    d->inFlight.clear();
    d->pending.clear();
    d->jobs.wait();
    d->releaseAudio();
}

void PreviewEngine::Private::ensureRender(const CacheKey& key, quint64 client, bool prefetch)
{
    QSet<quint64> waiting;
    // If a render for the key is current, it only gains the client and, when asked for, the
    // prefetch role. A stale render is cancelled and replaced.
    if (auto it = inFlight.find(key); it != inFlight.end()) {
        InFlightRender& render = it->second;
        if (isCurrent(key, render)) {
            if (client != 0)
                render.clients.insert(client);
            // prefetchInFlight counts entries that have the prefetch flag, so it rises only when
            // the flag turns on.
            if (prefetch && !render.prefetch) {
                render.prefetch = true;
                ++prefetchInFlight;
            }
            return;
        }
        render.cancel->store(true);
        // The stale render's prefetch count is released here; the new render counts its own.
        if (render.prefetch)
            --prefetchInFlight;
        // The views of the stale render still wait for this key: the new render is theirs too, so one of them
        // moving on must not cancel it under the others.
        waiting = render.clients;
        inFlight.erase(it);
    }
    // With no project, or with the composition gone from the snapshot, nothing starts, and the
    // stale entry stays erased.
    if (!project)
        return;
    const model::ProjectSnapshot snapshot = project->snapshot();
    const model::Composition* comp = snapshot.compositionById(key.compId);
    if (!comp)
        return;

    InFlightRender render;
    render.jobId = nextJobId++;
    render.cancel = std::make_shared<std::atomic<bool>>(false);
    render.clients = waiting;
    if (client != 0)
        render.clients.insert(client);
    render.prefetch = prefetch;
    // These stamps let isCurrent later tell whether an edit or a purge happened while the job ran.
    render.compGeneration = compGeneration(key.compId);
    render.cacheGeneration = cacheGeneration;
    if (prefetch)
        ++prefetchInFlight;

    render::RenderRequest request;
    request.snapshot = snapshot;
    request.compId = key.compId;
    // The key holds a frame number, so the render time comes from the composition's rate.
    request.time = timeOfFrame(comp->frameRate, key.frame);
    request.scale = resolutionScale(Resolution(key.resolution));
    request.motionBlur = true;
    request.skipMotionBlur = key.draft;
    request.renderGuides = true;

    // The job captures only copies and the shared cancel flag. The InFlightRender itself stays in
    // the map on the engine's thread.
    PreviewEngine* engine = q;
    render::Renderer* renderer = this->renderer.get();
    const quint64 jobId = render.jobId;
    const CancelFlag cancel = render.cancel;
    const bool waited = !render.clients.isEmpty();
    inFlight.emplace(key, std::move(render));
    jobs.submit(
        [engine, renderer, request, key, jobId, cancel] {
            PreviewRenderOutcome outcome = renderPreviewJob(renderer, request, cancel.get());
            // The queued call brings onRenderFinished, and every map it touches, back onto the
            // engine's thread.
            core::invokeQueued(
                engine, [engine, key, jobId, outcome = std::move(outcome), snapshot = request.snapshot,
                         time = request.time] { engine->d->onRenderFinished(key, jobId, outcome, snapshot, time); });
        },
        waited ? 1 : 0);
    updateBusy();
}

void PreviewEngine::Private::onRenderFinished(const CacheKey& key, quint64 jobId, const PreviewRenderOutcome& outcome,
                                              const model::ProjectSnapshot& snapshot, double time)
{
    // Results that were queued before the jobs ended are ignored after shutdown.
    if (shutDown)
        return;
    const auto it = inFlight.find(key);
    // A missing entry or a different job id means this render was cancelled or replaced, so its
    // result is dropped.
    if (it == inFlight.end() || it->second.jobId != jobId) {
        ++discarded;
        updateBusy();
        return;
    }
    const InFlightRender render = std::move(it->second);
    inFlight.erase(it);
    if (render.prefetch)
        --prefetchInFlight;

    if (!outcome.image.isNull() && !outcome.cancelled) {
        ++rendered;
        lastRenderMs = outcome.renderMs;
        reportExpressionErrors(snapshot, key.compId, time, outcome.expressionErrors, true);
        // A render that went stale while it ran still reaches its views but is not cached, because
        // the frame may have changed.
        if (isCurrent(key, render)) {
            QSet<qint64> changedComps;
            // insert returns the number of frames it evicted and adds to changedComps the
            // compositions that lost frames. Each of those compositions gets cacheChanged, along
            // with this one.
            evicted += cache.insert(key, outcome.image, outcome.messages, &changedComps);
            changedComps.insert(key.compId);
            for (const qint64 comp : std::as_const(changedComps))
                emit q->cacheChanged(comp);
        }
        deliverRendered(key, outcome);
    } else {
        ++discarded;
        // Only an uncancelled render without a picture is remembered. Prefetch then skips its key
        // until the generations change.
        if (!outcome.cancelled)
            rememberFailedRender(key, render);
    }

    pumpPrefetch();
    // The frame that just finished may be the one the playback clock waits for.
    if (!playbackStopped())
        playbackTick();
    updateBusy();
}

void PreviewEngine::Private::onProjectChanged(const model::ChangeSet& change)
{
    if (shutDown)
        return;
    // A reset drops every cached frame and every remembered expression error. Renders that views
    // wait for survive cancelBackgroundRenders, but the new cache generation keeps them out of the
    // cache.
    if (change.direction == model::ChangeDirectionReset) {
        if (!playbackStopped())
            stopPlayback();
        const QList<qint64> comps = cache.compositions();
        ++cacheGeneration;
        invalidated += cache.clear();
        expressionErrorRefs.clear();
        cancelBackgroundRenders();
        renderer->clearCache();
        for (const qint64 comp : comps)
            emit q->cacheChanged(comp);
        updateBusy();
        return;
    }

    const model::ProjectSnapshot snapshot = project->snapshot();
    // The compositions checked are those with cached frames, those with renders in flight and
    // those named in the change, each listed once.
    QList<qint64> comps = cache.compositions();
    for (const auto& [key, render] : inFlight) {
        if (!comps.contains(key.compId))
            comps.append(key.compId);
    }
    for (const model::CompositionChange& record : change.compositions) {
        if (!comps.contains(record.comp))
            comps.append(record.comp);
    }

    for (const qint64 comp : std::as_const(comps)) {
        const model::Composition* composition = snapshot.compositionById(comp);
        const model::CompositionChange* record = change.compositionChange(comp);
        // A composition that is gone or marked removed loses all its frames, and its raised
        // generation keeps in-flight renders out of the cache.
        if (!composition || (record && record->removed)) {
            ++compGenerations[comp];
            const qint64 removed = cache.removeComposition(comp);
            invalidated += removed;
            forgetExpressionErrors(comp);
            if (removed > 0)
                emit q->cacheChanged(comp);
            continue;
        }
        const model::TimeRange dirty = change.dirtyRange(comp);
        // An empty or inverted dirty range leaves the composition untouched, generation included.
        if (!(dirty.second > dirty.first))
            continue;
        ++compGenerations[comp];
        const auto [first, last] = dirtyFrameSpan(composition->frameRate, dirty);
        const qint64 removed = cache.removeFrames(comp, first, last);
        invalidated += removed;
        if (removed > 0)
            emit q->cacheChanged(comp);
    }
    // During playback, prefetch refills the frames that were just dropped.
    if (!playbackStopped())
        pumpPrefetch();
}

void PreviewEngine::Private::cancelBackgroundRenders()
{
    // Renders that a view waits for survive but lose the prefetch role; all others are cancelled
    // and erased. Afterwards no entry has the flag, so the count is 0.
    for (auto it = inFlight.begin(); it != inFlight.end();) {
        it->second.prefetch = false;
        if (it->second.clients.isEmpty()) {
            it->second.cancel->store(true);
            it = inFlight.erase(it);
        } else {
            ++it;
        }
    }
    prefetchInFlight = 0;
}

void PreviewEngine::Private::detachClient(const CacheKey& key, quint64 client)
{
    const auto it = inFlight.find(key);
    if (it == inFlight.end())
        return;
    it->second.clients.remove(client);
    // A render is cancelled only when no view waits for it and prefetch has not adopted it.
    if (it->second.clients.isEmpty() && !it->second.prefetch) {
        it->second.cancel->store(true);
        inFlight.erase(it);
    }
}

void PreviewEngine::Private::reportExpressionErrors(const model::ProjectSnapshot& snapshot, qint64 comp, double time,
                                                    const QHash<model::PropertyRef, QString>& errors, bool clear)
{
    // Errors of an older state may already be fixed; only the published state speaks for the project.
    if (!project || snapshot.shared() != project->snapshot().shared())
        return;
    // The set starts from the refs already reported for this composition, and every ref with an
    // error now is added to it.
    QSet<model::PropertyRef> remembered = expressionErrorRefs.value(comp);
    QList<std::pair<model::PropertyRef, QString>> updates;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it) {
        // Only changed messages are queued, so an unchanged error causes no setExpressionError
        // call.
        if (project->expressionError(it.key()) != it.value())
            updates.append({it.key(), it.value()});
        remembered.insert(it.key());
    }
    if (clear) {
        for (auto it = remembered.begin(); it != remembered.end();) {
            if (errors.contains(*it)) {
                ++it;
                continue;
            }
            // A layer not evaluated at this time says nothing about its expressions.
            const model::Layer* layer = snapshot.layerById(comp, it->layerId);
            // A null layer means the layer is gone, so its ref is cleared like the others. A layer
            // outside [in, out) at this time keeps its ref.
            if (layer && !(time >= layer->in && time < layer->out)) {
                ++it;
                continue;
            }
            if (!project->expressionError(*it).isEmpty())
                updates.append({*it, QString()});
            it = remembered.erase(it);
        }
    }
    // The entry for a composition is dropped once it has no refs, so the hash keeps no empty sets.
    if (remembered.isEmpty())
        expressionErrorRefs.remove(comp);
    else
        expressionErrorRefs.insert(comp, remembered);
    // Last, since listeners of the project's signal may call back into the engine.
    for (const auto& [ref, message] : std::as_const(updates))
        project->setExpressionError(ref, message);
}

void PreviewEngine::Private::updateBusy()
{
    // The engine is busy while any render is in flight or any region render runs, and busyChanged
    // fires only when that state changes.
    const bool now = !inFlight.empty() || regionRenders > 0;
    if (now == busy)
        return;
    busy = now;
    emit q->busyChanged(busy);
}

} // namespace qv::services
