/*
 * Thumbnail and waveform requests of the footage manager: a request arrives on the manager's
 * thread, its work runs on the job group or thread pool against a project snapshot, and the result
 * is queued back to the manager's thread, where the cache and signals are updated. Thumbnails are
 * cached per item and size, with a running byte count. Per-item generation counters, raised by
 * project changes, let a finished job see that its picture is stale and request it again. A
 * pending set keeps one job per key, and every step checks the shared stop flag or shutDown before
 * acting.
 */
#include "services/footage_thumbnails.h"

#include "core/handed_over_work.h"
#include "model/document/change_set.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_manager.h"
#include "services/footage_manager_p.h"
#include "services/thumbnail_pictures.h"
#include "services/waveform_peaks_p.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>

namespace qv::services {

namespace {

// Past this many bytes the cache is emptied in one go rather than tracked per picture.
constexpr qint64 kThumbnailCacheBytes = 100663296;

// Width and height are part of the key, so one item drawn at two sizes takes two cache entries.
ThumbKey thumbKey(model::Id itemId, const QSize& size)
{
    return ThumbKey{itemId, size.width(), size.height()};
}

model::ProjectSnapshot currentSnapshot(const model::Project* project)
{
    return project ? project->snapshot() : model::ProjectSnapshot();
}

} // namespace

void FootageManager::requestThumbnail(model::Id itemId, const QSize& size)
{
    // Invalid or empty sizes are dropped without any signal.
    if (d->shutDown || !size.isValid() || size.isEmpty())
        return;
    const ThumbKey key = thumbKey(itemId, size);
    if (d->thumbnails.contains(key)) {
        // Even a cached picture is delivered through the queue, so thumbnailReady never fires
        // inside this call.
        core::invokeQueued(this, [this, key, itemId, size] {
            if (d->shutDown)
                return;
            const auto it = d->thumbnails.constFind(key);
            if (it != d->thumbnails.constEnd())
                emit thumbnailReady(itemId, size, *it);
        });
        return;
    }
    // A job for this key is already running; its result will emit the signal.
    if (d->pendingThumbnails.contains(key))
        return;
    d->pendingThumbnails.insert(key);
    const model::ProjectSnapshot snapshot = currentSnapshot(d->project);
    // The generation at submit time, 0 for an item never changed; the finished job compares it to
    // see whether the picture is stale.
    const qint64 generation = d->thumbnailGenerations.value(itemId, 0);
    // The job may use the private object: shutdown waits for the job group before anything goes.
    Private* const p = d.get();
    p->jobs.submit(
        [this, p, snapshot, key, itemId, size, generation, stop = p->stop] {
            if (stop->load())
                return;
            CompositionRenderer renderer;
            const model::Item* item = snapshot.itemById(itemId);
            // The renderer is copied under the mutex, and only for compositions, so a concurrent
            // setCompositionRenderer cannot change it mid-job; other items get a
            // default-constructed renderer.
            if (item && item->type == model::ItemTypeComposition) {
                QMutexLocker lock(&p->rendererMutex);
                renderer = p->compositionRenderer;
            }
            QImage picture = makeThumbnail(snapshot, itemId, size, p->provider.get(), renderer, stop.get());
            if (stop->load())
                return;
            core::invokeQueued(this, [this, key, size, generation, picture = std::move(picture)] {
                if (d->shutDown)
                    return;
                // The key leaves the pending set first, so the requestThumbnail call below can
                // submit a fresh job.
                d->pendingThumbnails.remove(key);
                if (d->thumbnailGenerations.value(key.item, 0) != generation) {
                    // The item changed while the picture was made.
                    requestThumbnail(key.item, size);
                    return;
                }
                // The limit is checked before inserting: when the count is above it, everything is
                // dropped and the count restarts at the new picture's size, so the cache can
                // exceed the limit by its latest picture.
                if (d->thumbnailBytes > kThumbnailCacheBytes) {
                    d->thumbnails.clear();
                    d->thumbnailBytes = 0;
                }
                // A replaced picture's bytes are subtracted so thumbnailBytes stays the sum of the
                // cached pictures.
                const auto old = d->thumbnails.constFind(key);
                if (old != d->thumbnails.constEnd())
                    d->thumbnailBytes -= old->sizeInBytes();
                d->thumbnails.insert(key, picture);
                d->thumbnailBytes += picture.sizeInBytes();
                emit thumbnailReady(key.item, size, picture);
            });
        },
        0);
}

QImage FootageManager::cachedThumbnail(model::Id itemId, const QSize& size) const
{
    return d->thumbnails.value(thumbKey(itemId, size));
}

void FootageManager::requestWaveform(model::Id itemId, int samplesPerBucket)
{
    if (d->shutDown)
        return;
    const model::ProjectSnapshot snapshot = currentSnapshot(d->project);
    std::shared_ptr<const model::Item> item = snapshot.sharedItemById(itemId);
    // A project sample rate below 1 falls back to 48000.
    const int rate = snapshot->settings.sampleRate < 1 ? 48000 : snapshot->settings.sampleRate;
    // Peaks are read with the bucket raised to kMinSamplesPerBucket, but the signal carries the
    // samplesPerBucket that was asked for.
    const int bucket = std::max(kMinSamplesPerBucket, samplesPerBucket);
    Private* const p = d.get();
    p->pool.start([p, item = std::move(item), itemId, bucket, samplesPerBucket, rate, stop = p->stop] {
        QList<media::AudioPeak> peaks;
        // Items that are not footage, have no audio or are missing still get a waveformReady, with
        // empty peaks.
        if (item && item->type == model::ItemTypeFootage && item->footage.hasAudio && !item->footage.missing &&
            !stop->load())
            peaks = p->provider->audioPeaks(itemId, item->footage.path, rate, bucket, stop.get());
        if (stop->load())
            return;
        core::invokeQueued(p->q, [p, itemId, samplesPerBucket, peaks = std::move(peaks)] {
            if (!p->shutDown)
                emit p->q->waveformReady(itemId, samplesPerBucket, peaks);
        });
    });
}

void FootageManager::setCompositionRenderer(CompositionRenderer renderer)
{
    QMutexLocker lock(&d->rendererMutex);
    d->compositionRenderer = std::move(renderer);
}

void FootageManager::onProjectChanged(const model::ChangeSet& change)
{
    if (d->shutDown)
        return;
    // On reset every cached item is invalidated and every known generation is raised.
    if (change.direction == model::ChangeDirectionReset) {
        QList<model::Id> cached;
        QSet<model::Id> seen;
        for (auto it = d->thumbnails.constBegin(); it != d->thumbnails.constEnd(); ++it) {
            if (!seen.contains(it.key().item)) {
                seen.insert(it.key().item);
                cached.append(it.key().item);
            }
        }
        d->thumbnails.clear();
        d->thumbnailBytes = 0;
        for (auto it = d->thumbnailGenerations.begin(); it != d->thumbnailGenerations.end(); ++it)
            ++it.value();
        // A job still running was made from the old project, whose ids the new one may reuse.
        for (const ThumbKey& key : std::as_const(d->pendingThumbnails)) {
            // A pending item without a generation gets 1, so its job, which captured 0, finds a
            // mismatch and is redone.
            if (!d->thumbnailGenerations.contains(key.item))
                d->thumbnailGenerations.insert(key.item, 1);
        }
        for (const model::Id id : std::as_const(cached))
            emit thumbnailInvalidated(id);
        return;
    }
    QList<model::Id> ids;
    QSet<model::Id> seen;
    const auto gather = [&ids, &seen](model::Id id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    };
    for (const model::Id id : change.removedItems)
        gather(id);
    for (const model::Id id : change.changedItems)
        gather(id);
    for (const model::CompositionChange& comp : change.compositions) {
        // A composition counts as changed when removed, when its settings or layers changed, or
        // when its dirty range is non-empty (second greater than first).
        if (comp.removed || comp.settingsChanged || comp.layersChanged || comp.dirty.second > comp.dirty.first)
            gather(comp.comp);
    }
    if (ids.isEmpty())
        return;
    for (const model::Id id : std::as_const(ids))
        ++d->thumbnailGenerations[id];
    // Every cached size of each gathered item is erased, with its bytes taken off the count.
    for (auto it = d->thumbnails.begin(); it != d->thumbnails.end();) {
        if (seen.contains(it.key().item)) {
            d->thumbnailBytes -= it.value().sizeInBytes();
            it = d->thumbnails.erase(it);
        } else {
            ++it;
        }
    }
    for (const model::Id id : std::as_const(ids))
        emit thumbnailInvalidated(id);
}

} // namespace qv::services
