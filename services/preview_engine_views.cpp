// View requests: cache answers, substitutes, adaptive renders while dragging, region and layer renders, and
// delivery to the latest request of each view only.
#include "core/handed_over_work.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/preview_engine_p.h"

#include <algorithm>
#include <cmath>

namespace qv::services {

namespace {

constexpr Resolution kSubstituteOrder[] = {ResolutionFull, ResolutionHalf, ResolutionThird, ResolutionQuarter};

bool isConcrete(int resolution)
{
    return resolution >= ResolutionFull && resolution <= ResolutionQuarter;
}

} // namespace

quint64 PreviewEngine::newClientId()
{
    return d->nextClientId++;
}

// Resolves the resolution the same way request() does, so callers can predict the key their frames
// use.
Resolution PreviewEngine::effectiveResolution(const ViewRequest& request) const
{
    if (isConcrete(request.resolution))
        return Resolution(request.resolution);
    // Anything but auto is not a resolution a key can hold; it renders at full.
    if (request.resolution != ResolutionAuto || !d->project)
        return ResolutionFull;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Composition* comp = snapshot.compositionById(request.compId);
    return comp ? autoResolution(comp->size, request.targetSize) : ResolutionFull;
}

void PreviewEngine::request(const ViewRequest& req)
{
    if (d->shutDown || !d->project)
        return;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Composition* comp = snapshot.compositionById(req.compId);
    if (!comp)
        return;
    // A new request replaces the client's previous one and cancels or detaches whatever it was
    // waiting on.
    d->cancelPending(req.clientId);
    const qint64 generation = ++d->generation;
    // Queued deliveries carry this generation and are dropped unless it is still the client's
    // latest.
    d->clientGenerations.insert(req.clientId, generation);

    PendingView view;
    view.request = req;
    view.generation = generation;
    // The time is snapped to the start of its frame, and negative times map to frame 0.
    view.frame = std::max<qint64>(frameAtTime(comp->frameRate, req.time), 0);
    view.time = timeOfFrame(comp->frameRate, view.frame);
    view.resolution = isConcrete(req.resolution)         ? req.resolution
                      : req.resolution == ResolutionAuto ? autoResolution(comp->size, req.targetSize)
                                                         : ResolutionFull;
    // A region or a single layer takes the region path; whole frames go through the shared cache.
    if (!req.roi.isNull() || req.layerId != 0)
        d->requestRegion(std::move(view), snapshot);
    else
        d->requestFullFrame(std::move(view));
}

int PreviewEngine::setInteracting(bool on)
{
    // Calls nest: only the release that brings the count back to 0 issues the deferred full
    // renders, and a release at 0 is ignored.
    if (on)
        return ++d->interactionCount;
    if (d->interactionCount == 0)
        return 0;
    if (--d->interactionCount == 0 && !d->shutDown) {
        d->debounceTimer.stop();
        d->issueDeferredRenders();
    }
    return d->interactionCount;
}

void PreviewEngine::removeClient(quint64 clientId)
{
    d->cancelPending(clientId);
    // Bumping the generation drops any frame for this client already queued for delivery.
    d->clientGenerations.insert(clientId, ++d->generation);
    d->updateBusy();
}

ViewFrame PreviewEngine::Private::frameFor(const PendingView& view)
{
    ViewFrame frame;
    frame.clientId = view.request.clientId;
    frame.compId = view.request.compId;
    frame.time = view.time;
    frame.frame = view.frame;
    frame.resolution = view.resolution;
    frame.region = view.request.roi;
    frame.layerId = view.request.layerId;
    return frame;
}

ViewFrame PreviewEngine::Private::cachedFrame(const PendingView& view, const FrameCacheEntry& entry)
{
    ViewFrame frame = frameFor(view);
    frame.image = entry.image;
    frame.messages = entry.messages;
    frame.fromCache = true;
    return frame;
}

// Frames are always emitted later from the event loop, and dropped then if a newer request or a
// removal has replaced the generation.
void PreviewEngine::Private::deliver(const ViewFrame& frame, quint64 client, qint64 generation)
{
    PreviewEngine* engine = q;
    core::invokeQueued(engine, [engine, frame, client, generation] {
        const Private* d = engine->d.get();
        if (d->shutDown || d->clientGenerations.value(client, -1) != generation)
            return;
        emit engine->frameReady(frame);
    });
}

void PreviewEngine::Private::cancelPending(quint64 client)
{
    const auto it = pending.find(client);
    if (it == pending.end())
        return;
    const PendingView view = std::move(*it);
    pending.erase(it);
    // Stops a region render that may be running in a job.
    if (view.cancel)
        view.cancel->store(true);
    if (view.waitingPreliminary)
        detachClient(view.preliminaryKey, client);
    // A deferred full key was never rendered for this client, so it is detached only once
    // requested.
    if (view.waitingFull && view.fullRequested)
        detachClient(view.fullKey, client);
}

void PreviewEngine::Private::requestFullFrame(PendingView view)
{
    const quint64 client = view.request.clientId;
    const CacheKey key{view.request.compId, view.resolution, view.request.draft, view.frame};
    if (const FrameCacheEntry* entry = cacheLookup(key)) {
        ++hits;
        const ViewFrame frame = cachedFrame(view, *entry);
        // A cache hit is still recorded as the client's current view, with nothing left to wait
        // for.
        pending.insert(client, view);
        deliver(frame, client, view.generation);
        return;
    }

    // The first other resolution found in the cache is shown as preliminary while the requested
    // one renders.
    for (const Resolution resolution : kSubstituteOrder) {
        if (resolution == view.resolution)
            continue;
        const FrameCacheEntry* entry = cacheLookup(CacheKey{key.compId, resolution, key.draft, key.frame});
        if (!entry)
            continue;
        ViewFrame frame = cachedFrame(view, *entry);
        frame.resolution = resolution;
        frame.preliminary = true;
        deliver(frame, client, view.generation);
        break;
    }

    view.waitingFull = true;
    view.fullKey = key;
    // While interacting, a coarser adaptive render is shown first and the full render waits for
    // the debounce timer or the end of the interaction; the epsilon absorbs floating error between
    // equal scales.
    if (interactionCount > 0 &&
        resolutionScale(adaptiveResolution) < resolutionScale(Resolution(view.resolution)) - 0.000000001) {
        view.preliminaryKey = CacheKey{key.compId, adaptiveResolution, key.draft, key.frame};
        view.waitingPreliminary = !cache.contains(view.preliminaryKey);
        const bool renderPreliminary = view.waitingPreliminary;
        const CacheKey preliminaryKey = view.preliminaryKey;
        pending.insert(client, std::move(view));
        if (renderPreliminary)
            ensureRender(preliminaryKey, client, false);
        debounceTimer.start();
        return;
    }
    view.fullRequested = true;
    pending.insert(client, std::move(view));
    ensureRender(key, client, false);
}

void PreviewEngine::Private::requestRegion(PendingView view, const model::ProjectSnapshot& snapshot)
{
    const quint64 client = view.request.clientId;
    const QRect roi = view.request.roi;
    const double scale = resolutionScale(Resolution(view.resolution));
    // Only a whole-comp region can be cut from a cached frame; a layer always renders.
    if (view.request.layerId == 0) {
        const CacheKey key{view.request.compId, view.resolution, view.request.draft, view.frame};
        if (const FrameCacheEntry* entry = cacheLookup(key)) {
            // The region is scaled outward to whole pixels: at scale 0.5, columns 3 to 6 become
            // floor(1.5) = 1 to ceil(3.5) - 1 = 3.
            const int left = int(std::floor(roi.left() * scale));
            const int top = int(std::floor(roi.top() * scale));
            const int right = int(std::ceil((roi.right() + 1) * scale)) - 1;
            const int bottom = int(std::ceil((roi.bottom() + 1) * scale)) - 1;
            const QRect crop = QRect(QPoint(left, top), QPoint(right, bottom)).intersected(entry->image.rect());
            ++hits;
            ViewFrame frame = cachedFrame(view, *entry);
            // copy() of an empty rectangle would give the whole image; a region off the frame shows nothing.
            frame.image = crop.isEmpty() ? QImage() : entry->image.copy(crop);
            pending.insert(client, view);
            deliver(frame, client, view.generation);
            return;
        }
    }

    view.cancel = std::make_shared<std::atomic<bool>>(false);
    render::RenderRequest request;
    request.snapshot = snapshot;
    request.compId = view.request.compId;
    request.time = view.time;
    request.scale = scale;
    request.regionOfInterest = roi;
    request.layerId = view.request.layerId;
    request.motionBlur = true;
    // Draft requests skip motion blur.
    request.skipMotionBlur = view.request.draft;
    request.renderGuides = true;

    PreviewEngine* engine = q;
    render::Renderer* renderer = this->renderer.get();
    const CancelFlag cancel = view.cancel;
    const qint64 generation = view.generation;
    pending.insert(client, std::move(view));
    ++regionRenders;
    jobs.submit(
        [engine, renderer, request, cancel, client, generation] {
            PreviewRenderOutcome outcome = renderPreviewJob(renderer, request, cancel.get());
            // The outcome returns to the engine's thread; region renders are not stored in the
            // cache.
            core::invokeQueued(engine, [engine, client, generation, outcome = std::move(outcome),
                                        snapshot = request.snapshot, comp = request.compId, time = request.time] {
                engine->d->onViewRenderFinished(client, generation, outcome, snapshot, comp, time);
            });
        },
        1);
    updateBusy();
}

void PreviewEngine::Private::onViewRenderFinished(quint64 client, qint64 generation,
                                                  const PreviewRenderOutcome& outcome,
                                                  const model::ProjectSnapshot& snapshot, qint64 comp, double time)
{
    if (shutDown)
        return;
    --regionRenders;
    // A null image is a cancelled or failed render and is only counted.
    if (outcome.image.isNull()) {
        ++discarded;
    } else {
        ++rendered;
        lastRenderMs = outcome.renderMs;
        reportExpressionErrors(snapshot, comp, time, outcome.expressionErrors, false);
        const auto it = pending.constFind(client);
        // The frame is shown only if this request is still the client's latest; expression errors
        // above are reported either way.
        if (it != pending.cend() && it->generation == generation) {
            ViewFrame frame = frameFor(*it);
            frame.image = outcome.image;
            frame.renderMs = outcome.renderMs;
            frame.messages = outcome.messages;
            emit q->frameReady(frame);
        }
    }
    updateBusy();
}

void PreviewEngine::Private::deliverRendered(const CacheKey& key, const PreviewRenderOutcome& outcome)
{
    // One render can serve several clients, as a preliminary for some and a full frame for others.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        PendingView& view = *it;
        const quint64 client = it.key();
        if (view.waitingPreliminary && view.preliminaryKey == key) {
            view.waitingPreliminary = false;
            ViewFrame frame = frameFor(view);
            frame.resolution = key.resolution;
            frame.image = outcome.image;
            frame.preliminary = true;
            frame.renderMs = outcome.renderMs;
            frame.messages = outcome.messages;
            deliver(frame, client, view.generation);
        }
        if (view.waitingFull && view.fullRequested && view.fullKey == key) {
            view.waitingFull = false;
            ViewFrame frame = frameFor(view);
            frame.resolution = key.resolution;
            frame.image = outcome.image;
            frame.renderMs = outcome.renderMs;
            frame.messages = outcome.messages;
            deliver(frame, client, view.generation);
        }
    }
}

void PreviewEngine::Private::issueDeferredRenders()
{
    if (shutDown)
        return;
    QList<quint64> clients;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (it->waitingFull && !it->fullRequested)
            clients.append(it.key());
    }
    // Looked up again each time: a busyChanged receiver may have sent a new request meanwhile.
    for (const quint64 client : std::as_const(clients)) {
        const auto it = pending.find(client);
        if (it == pending.end() || !it->waitingFull || it->fullRequested)
            continue;
        it->fullRequested = true;
        // A full frame cached since the request is delivered without rendering.
        if (const FrameCacheEntry* entry = cacheLookup(it->fullKey)) {
            it->waitingFull = false;
            ++hits;
            deliver(cachedFrame(*it, *entry), client, it->generation);
        } else {
            const CacheKey key = it->fullKey;
            ensureRender(key, client, false);
        }
    }
}

} // namespace qv::services
