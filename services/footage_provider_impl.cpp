/*
 * Serves the decoded frames and audio of footage items to many threads at once. Each video file,
 * keyed by its footage key, has a pool of readers: acquireReader lends the idle reader that is
 * cheapest to move to the wanted frame, opens a new one while fewer than readersPerFile exist, and
 * otherwise waits for giveBack. Stills are decoded once per size and alpha mode into the still
 * store, sequences are read through a shared sequence description, and audio uses a bounded set of
 * readers keyed by file and sample rate. One mutex guards these tables; forgetFile and purge raise
 * each video entry's generation so that leases and opens in flight no longer count, and warnings
 * go out once per file, queued to the owner.
 */
#include "services/footage_provider_impl.h"

#include "core/handed_over_work.h"
#include "media/audio_reader.h"
#include "media/decode_cache.h"
#include "media/file_key.h"
#include "media/image_probe.h"
#include "media/image_sequence.h"
#include "media/media_kind.h"
#include "media/reader_counters_p.h"
#include "media/still_decoder.h"
#include "media/video_reader.h"
#include "model/item.h"
#include "services/footage_key.h"
#include "services/footage_provider_impl_p.h"
#include "services/services_text_p.h"
#include "services/still_store_p.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace qv::services {

namespace {

// Decoding forward from a reader behind the frame is cheap; a reader at or past it must seek back.
constexpr qint64 kSeekBackCost = 1000000;
// Above this many audio entries, audioEntry evicts the one least recently used.
constexpr int kMaxAudioEntries = 24;
// Far beyond any real frame count; the readers clamp to their last frame.
constexpr double kMaxFrameNumber = 1e15;

// Maps a footage time to a frame index from 0; an invalid rate is read as 30 fps. The 1e-6 nudge
// keeps a time such as 7/24 at 24/1, which can multiply out just under 7, on frame 7 instead of 6.
// Negative times read as frame 0.
qint64 frameNumber(const model::FrameRate& rate, double time)
{
    const bool valid = rate.numerator > 0 && rate.denominator > 0;
    const double numerator = valid ? rate.numerator : 30.0;
    const double denominator = valid ? rate.denominator : 1.0;
    const double f = std::floor(std::max(time, 0.0) * numerator / denominator + 1e-6);
    if (!(f >= 1.0)) // also NaN
        return 0;
    // The clamp comes before the conversion, so an infinite or huge time gives 1e15 instead of
    // overflowing qint64.
    return qint64(std::min(f, kMaxFrameNumber));
}

// The footage time at which frame n starts, in the rate frameNumber reads.
double frameStart(const model::FrameRate& rate, qint64 n)
{
    const bool valid = rate.numerator > 0 && rate.denominator > 0;
    // The n/30 fallback matches frameNumber's reading of an invalid rate.
    return valid ? double(n) * rate.denominator / rate.numerator : n / 30.0;
}

bool isCancelled(const std::atomic<bool>* cancel)
{
    // A null flag means the request can never be cancelled.
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Decoded as straight alpha for the renderer to reinterpret, except an ignored alpha: it is dropped before the
// colour is premultiplied, or pixels stored with alpha 0 would lose their colour.
int decodeAlphaMode(const model::Item& item)
{
    return item.footage.alphaMode == model::AlphaModeIgnore ? 0 : 1;
}

media::ReadOptions readOptions(const model::Item& item, int divisor, const std::atomic<bool>* cancel)
{
    media::ReadOptions options;
    options.divisor = divisor;
    options.alphaMode = decodeAlphaMode(item);
    // Every item is decoded with a black matte here.
    options.matte = Qt::black;
    options.cancel = cancel;
    options.useCache = true;
    return options;
}

// A reader outside or inside the pool. Its generation lets giveBack recognise a lease handed out
// before a forget or purge.
struct ReaderLease
{
    std::unique_ptr<media::VideoReader> reader;
    qint64 position = -1; // the frame decoded last; -1 for a new reader and after a failed decode
    qint64 generation = 0;
};

// The reader pool of one footage key.
struct VideoEntry
{
    std::vector<ReaderLease> idle; // in the order they came back
    // Bounded by readersPerFile; readers that are lent out count too.
    int openCount = 0;             // lent and idle
    // Set by a failed open. Every later acquire for the key then returns no lease until dropVideo
    // clears it.
    bool failed = false;
    qint64 generation = 0;
    int variableRate = -1; // from the first reader opened: 1 when the file's frame rate varies, -1 before
};

// For example, wanting frame 15: a reader at 10 costs 5, a reader at 20 costs 5 + 1e6, and a
// reader at -1 costs 16. A reader already at 15 must seek back too, because frame 15 was consumed.
qint64 leaseCost(const ReaderLease& lease, qint64 n)
{
    return lease.position < n ? n - lease.position : lease.position - n + kSeekBackCost;
}

} // namespace

// Uses the smaller whole ratio of the two sides, kept within 1 to 16. For example, 1920×1080 to
// 480×270 gives 4, and to 500×270 gives min(4, 3) = 3. An empty or invalid request decodes at full
// size.
int decodeDivisor(const QSize& native, const QSize& requested)
{
    if (!requested.isValid() || requested.isEmpty() || native.isEmpty())
        return 1;
    const int d = std::min(native.height() / requested.height(), native.width() / requested.width());
    return std::clamp(d, 1, 16);
}

// One audio reader per file and sample rate.
struct FootageProviderImpl::AudioEntry
{
    std::mutex openMutex; // serialises the one open; reads are serialised by the reader
    media::AudioReader reader;
    bool opened = false;
    bool ok = false;
    // The file as it was before the open that failed: one that comes back or changes is opened again, so a clip
    // moved away and back sounds without a restart.
    qint64 failedSize = -1;
    qint64 failedModified = 0;
    // A stamp from audioUse that drives eviction by least recent use.
    std::atomic<qint64> lastUse{0};
};

class FootageProviderImpl::Private
{
public:
    Private(int readers, qint64 budget) : readersPerFile(readers), stills(budget) {}

    // No lease with triedOpen false means the provider is shutting down or the key was already
    // marked failed.
    struct Acquired
    {
        ReaderLease lease;
        bool hasLease = false;
        bool triedOpen = false;
        QString openError;
    };

    Acquired acquireReader(const QString& key, const QString& path, qint64 n);
    void giveBack(const QString& key, ReaderLease lease);
    core::FrameBuffer videoFrame(const model::Item& item, double time, const QSize& size,
                                 const std::atomic<bool>* cancel, render::FootageFault* fault);
    core::FrameBuffer stillFrame(const model::Item& item, const QSize& size, const std::atomic<bool>* cancel,
                                 render::FootageFault* fault);
    core::FrameBuffer sequenceFrame(const model::Item& item, double time, const QSize& size,
                                    const std::atomic<bool>* cancel, render::FootageFault* fault);
    std::shared_ptr<AudioEntry> audioEntry(model::Id itemId, const QString& path, int rate);
    void reportWarning(model::Id itemId, const QString& path, const QString& message);

    // Everything but the frame store and sets; the caller holds the mutex and destroys what is handed out after
    // releasing it, so no reader closes under the lock.
    void dropVideo(VideoEntry& entry, std::vector<ReaderLease>* doomed);

    std::mutex mutex;
    std::condition_variable readerReturned;
    std::map<QString, VideoEntry> videos;
    QHash<QString, std::shared_ptr<AudioEntry>> audioEntries;
    QHash<QString, std::shared_ptr<const media::SequenceInfo>> sequences;
    const int readersPerFile;
    detail::StillStore stills;
    // Stills and sequences that failed are not tried again until forgetFile or purge.
    QSet<QString> failedFiles;
    // Keys already warned about; each gets one warning until forgetFile or purge.
    QSet<QString> warnedFiles;
    qint64 audioUse = 0;
    std::atomic<bool> shuttingDown{false};

    // Kept apart from mutex. reportWarning takes it only after releasing mutex.
    std::mutex ownerMutex;
    QObject* owner = nullptr;
    WarningReceiver receiver;

    std::function<void(detail::ProviderStep)> hook; // tests only

    void step(detail::ProviderStep at) const
    {
        if (hook)
            hook(at);
    }
};

FootageProviderImpl::Private::Acquired FootageProviderImpl::Private::acquireReader(const QString& key,
                                                                                   const QString& path, qint64 n)
{
    Acquired result;
    std::unique_lock lock(mutex);
    for (;;) {
        // Returns with triedOpen false, so videoFrame returns quietly.
        if (shuttingDown.load())
            return result;
        // operator[] creates the entry on first use of a key.
        VideoEntry& entry = videos[key];
        if (entry.failed)
            return result;
        if (!entry.idle.empty()) {
            auto best = entry.idle.begin();
            for (auto it = best + 1; it != entry.idle.end(); ++it) {
                if (leaseCost(*it, n) < leaseCost(*best, n))
                    best = it;
            }
            result.lease = std::move(*best);
            result.hasLease = true;
            entry.idle.erase(best);
            return result;
        }
        // The slot is counted before unlocking, so callers that arrive during the open see it
        // taken.
        if (entry.openCount < readersPerFile) {
            ++entry.openCount;
            // Compared after the open to learn whether a forget or purge ran meanwhile.
            const qint64 generation = entry.generation;
            lock.unlock();
            auto reader = std::make_unique<media::VideoReader>(media::DecodeCache::shared());
            // The path as the item gives it, not the key.
            const bool opened = reader->open(path);
            const QString error = opened ? QString() : reader->errorString();
            const bool variable = opened && reader->variableFrameRate();
            lock.lock();
            if (opened) {
                VideoEntry& again = videos[key];
                // A changed generation still gets the reader, but with the old generation;
                // giveBack then destroys it instead of pooling it.
                if (again.generation == generation)
                    again.variableRate = variable ? 1 : 0;
                result.lease = ReaderLease{std::move(reader), -1, generation};
                result.hasLease = true;
                return result;
            }
            result.triedOpen = true;
            result.openError = error;
            VideoEntry& again = videos[key];
            // A forget or purge meanwhile restarted the count and cleared the mark.
            if (again.generation == generation) {
                --again.openCount;
                // Every later acquire for this key now fails until the entry is dropped.
                again.failed = true;
            }
            // Waiters wake, see the failed mark and return instead of waiting on.
            readerReturned.notify_all();
            lock.unlock();
            return result;
        }
        // All readersPerFile readers are lent. giveBack, a failed open, forgetFile and purge each
        // wake this wait.
        readerReturned.wait(lock);
    }
}

void FootageProviderImpl::Private::giveBack(const QString& key, ReaderLease lease)
{
    // Declared outside the lock's scope, so a reader that is not pooled is destroyed after the
    // mutex is released.
    std::unique_ptr<media::VideoReader> doomed;
    {
        std::lock_guard lock(mutex);
        VideoEntry& entry = videos[key];
        // The reader is pooled only if no forget, purge or shutdown came in between.
        if (entry.generation == lease.generation && !shuttingDown.load()) {
            entry.idle.push_back(std::move(lease));
        } else {
            // A lease from before a forget or purge is no longer counted.
            if (entry.generation == lease.generation)
                --entry.openCount;
            doomed = std::move(lease.reader);
        }
        readerReturned.notify_all();
    }
}

core::FrameBuffer FootageProviderImpl::Private::videoFrame(const model::Item& item, double time, const QSize& size,
                                                           const std::atomic<bool>* cancel, render::FootageFault* fault)
{
    const QString& path = item.footage.path;
    const QString key = footageKey(path);
    // The index comes from the item's recorded rate, not from the reader.
    const qint64 n = frameNumber(item.footage.frameRate, time);
    Acquired acquired = acquireReader(key, path, n);
    if (!acquired.hasLease) {
        // During shutdown no fault and no warning are produced.
        if (shuttingDown.load())
            return {};
        // Sent even when cancelled: the open failure is about the file, not this request.
        const QString text = acquired.triedOpen && !acquired.openError.isEmpty()
                                 ? acquired.openError
                                 : serviceText("The file cannot be decoded.");
        if (fault)
            fault->error = text;
        reportWarning(item.id, path, text);
        return {};
    }
    ReaderLease lease = std::move(acquired.lease);
    step(detail::ProviderStep::ReaderLent);
    media::VideoReader& reader = *lease.reader;
    const media::ReadOptions options = readOptions(item, decodeDivisor(reader.size(), size), cancel);
    const qint64 count = reader.frameCount();
    // Clamps to the last frame when the count is known: with 100 frames, n = 150 reads 99.
    const qint64 wanted = count > 0 && n > count - 1 ? count - 1 : n;
    // A variable-rate file's frames stand at their own timestamps, not at indices of its average rate.
    media::FrameResult result =
        reader.variableFrameRate() ? reader.readFrameAt(time, options) : reader.readFrame(wanted, options);
    const bool ok = result.ok();
    QString message;
    qint64 decodableEnd = -1;
    if (!ok) {
        message = !result.error.isEmpty() ? result.error : reader.errorString();
        decodableEnd = reader.decodableEnd();
    }
    // With -1, the next cost is n + 1, as for a fresh reader.
    lease.position = ok ? result.frameIndex : -1;
    step(detail::ProviderStep::ReaderReturning);
    // The reader goes back before the fault is filled and the warning sent, so others can use it
    // sooner.
    giveBack(key, std::move(lease));
    if (!ok) {
        // A cancelled read leaves no fault and sends no warning.
        if (isCancelled(cancel))
            return {};
        if (message.isEmpty())
            message = serviceText("The file cannot be decoded.");
        if (fault) {
            // For example, if decodableEnd is 240 at 24/1, the fault marks everything from 10.0 s
            // onward as undecodable.
            if (decodableEnd >= 0 && wanted >= decodableEnd)
                fault->undecodableFrom = frameStart(item.footage.frameRate, decodableEnd);
            fault->error = message;
        }
        reportWarning(item.id, path, message);
        return {};
    }
    return result.frame;
}

core::FrameBuffer FootageProviderImpl::Private::stillFrame(const model::Item& item, const QSize& size,
                                                           const std::atomic<bool>* cancel, render::FootageFault* fault)
{
    const QString& path = item.footage.path;
    const QString key = footageKey(path);
    // Recorded sizes below 1 are read as 1.
    const QSize native(std::max(1, item.footage.width), std::max(1, item.footage.height));
    QSize raster; // invalid: the file's own size reduced by the divisor
    int divisor = 1;
    QSize stored;
    // An SVG is rasterised at the requested size, or at its native size when none is given, with
    // divisor 1; other stills decode at native size divided by the divisor.
    if (media::isSvgPath(path)) {
        raster = size.isValid() && !size.isEmpty() ? size : native;
        stored = raster;
    } else {
        divisor = decodeDivisor(native, size);
        stored = media::reducedSize(native, divisor);
    }
    // The stored size and alpha mode are part of the key, so one still at two sizes takes two
    // entries.
    const detail::FrameKey frameKey{key, stored.width(), stored.height(), decodeAlphaMode(item)};
    {
        std::lock_guard lock(mutex);
        core::FrameBuffer hit;
        // A cached frame wins even if the file was later marked failed.
        if (stills.find(frameKey, &hit))
            return hit;
        if (failedFiles.contains(key)) {
            if (fault)
                fault->error = serviceText("The file cannot be decoded.");
            return {};
        }
    }
    // Two threads that miss together both decode; only one copy is kept.
    media::FrameResult result = media::decodeStill(path, readOptions(item, divisor, cancel), raster);
    if (!result.ok()) {
        // Cancellation does not mark the file failed.
        if (!isCancelled(cancel)) {
            {
                std::lock_guard lock(mutex);
                failedFiles.insert(key);
            }
            const QString text = result.error.isEmpty() ? serviceText("The file cannot be decoded.") : result.error;
            if (fault)
                fault->error = text;
            reportWarning(item.id, path, text);
        }
        return {};
    }
    std::lock_guard lock(mutex);
    stills.insert(frameKey, result.frame);
    return result.frame;
}

core::FrameBuffer FootageProviderImpl::Private::sequenceFrame(const model::Item& item, double time, const QSize& size,
                                                              const std::atomic<bool>* cancel,
                                                              render::FootageFault* fault)
{
    const QString& path = item.footage.path;
    const QString key = footageKey(path);
    std::shared_ptr<const media::SequenceInfo> info;
    {
        std::lock_guard lock(mutex);
        // The warning for a failed key went out the first time, so none is sent here.
        if (failedFiles.contains(key))
            return {};
        info = sequences.value(key);
    }
    if (!info) {
        // The footage path of a sequence is its first frame's file.
        auto detected = std::make_shared<media::SequenceInfo>(media::detectImageSequence(path));
        if (!detected->frames.isEmpty()) {
            std::lock_guard lock(mutex);
            auto it = sequences.constFind(key);
            // Another thread may have inserted first; its description is used so all threads share
            // one.
            if (it != sequences.constEnd())
                info = *it;
            else
                info = *sequences.insert(key, detected);
        }
    }
    // Empty detection marks the key failed, so it is not detected again until forget or purge.
    if (!info) {
        {
            std::lock_guard lock(mutex);
            failedFiles.insert(key);
        }
        reportWarning(item.id, path, serviceText("The image sequence was not found."));
        return {};
    }
    const qint64 n = frameNumber(item.footage.frameRate, time);
    const QSize native(std::max(1, item.footage.width), std::max(1, item.footage.height));
    // Sequence frames are kept by the shared decode cache, not the still store.
    media::SequenceReader reader(*info, media::DecodeCache::shared());
    // The divisor comes from the recorded width and height, since there is no reader size here.
    media::FrameResult result = reader.readFrame(n, readOptions(item, decodeDivisor(native, size), cancel));
    if (!result.ok()) {
        if (!isCancelled(cancel)) {
            const QString text = result.error.isEmpty() ? serviceText("The file cannot be decoded.") : result.error;
            if (fault)
                fault->error = text;
            reportWarning(item.id, path, text);
        }
        return {};
    }
    return result.frame;
}

std::shared_ptr<FootageProviderImpl::AudioEntry> FootageProviderImpl::Private::audioEntry(model::Id itemId,
                                                                                          const QString& path, int rate)
{
    // One reader per file and rate; forgetFile drops all of a file's rates through the
    // key-plus-"|" prefix.
    const QString key = footageKey(path) + QLatin1Char('|') + QString::number(rate);
    std::shared_ptr<AudioEntry> entry;
    std::vector<std::shared_ptr<AudioEntry>> evicted; // closed outside the lock, or by the read that holds one
    {
        std::lock_guard lock(mutex);
        entry = audioEntries.value(key);
        if (!entry) {
            entry = std::make_shared<AudioEntry>();
            audioEntries.insert(key, entry);
            // The entry just added is never chosen; the one with the smallest lastUse is evicted.
            while (audioEntries.size() > kMaxAudioEntries) {
                auto oldest = audioEntries.end();
                for (auto it = audioEntries.begin(); it != audioEntries.end(); ++it) {
                    if (it.key() != key &&
                        (oldest == audioEntries.end() || it.value()->lastUse < oldest.value()->lastUse))
                        oldest = it;
                }
                evicted.push_back(oldest.value());
                audioEntries.erase(oldest);
            }
        }
        entry->lastUse = ++audioUse;
    }
    // Evicted entries are released outside the lock; a read that still holds one keeps it alive.
    evicted.clear();

    bool ok = false;
    QString error;
    bool failedNow = false;
    {
        // The per-entry lock keeps one file's open from blocking other files.
        std::lock_guard lock(entry->openMutex);
        bool open = !entry->opened;
        media::FileKey file;
        // The file is checked only before the first open or after a failed one. A failed file is
        // retried once its size or modification time differs from the values recorded at the
        // failure.
        if (open || !entry->ok) {
            file = media::fileKey(path);
            open = open || file.size != entry->failedSize || file.modified != entry->failedModified;
        }
        if (open) {
            entry->opened = true;
            entry->ok = entry->reader.open(path, rate);
            if (!entry->ok) {
                failedNow = true;
                error = entry->reader.errorString();
                entry->failedSize = file.size;
                entry->failedModified = file.modified;
            }
        }
        ok = entry->ok;
    }
    // Sent after openMutex is released.
    if (failedNow)
        reportWarning(itemId, path, error.isEmpty() ? serviceText("The file cannot be decoded.") : error);
    return ok ? entry : nullptr;
}

void FootageProviderImpl::Private::reportWarning(model::Id itemId, const QString& path, const QString& message)
{
    // Any item with the same file shares the one warning.
    const QString key = footageKey(path);
    {
        std::lock_guard lock(mutex);
        if (warnedFiles.contains(key))
            return;
        warnedFiles.insert(key);
    }
    std::lock_guard lock(ownerMutex);
    // Without an owner the message is dropped, but the key stays marked as warned.
    if (!owner || !receiver)
        return;
    // The receiver is copied into the call, so a later setWarningReceiver does not change calls
    // already queued.
    core::invokeQueued(owner, [receiver = receiver, itemId, path, message] { receiver(itemId, path, message); });
}

// Only idle readers can be collected here. Lent readers come back with the old generation and
// giveBack destroys them.
void FootageProviderImpl::Private::dropVideo(VideoEntry& entry, std::vector<ReaderLease>* doomed)
{
    for (ReaderLease& lease : entry.idle)
        doomed->push_back(std::move(lease));
    entry.idle.clear();
    entry.openCount = 0;
    entry.failed = false;
    entry.variableRate = -1;
    // A bumped generation makes pending opens and lent readers stop counting.
    ++entry.generation;
}

// A readersPerFile of 0 or less means max(2, ideal thread count); a negative still budget means 0.
FootageProviderImpl::FootageProviderImpl(int readersPerFile, qint64 stillBudget)
    : d(std::make_unique<Private>(readersPerFile > 0 ? readersPerFile : std::max(2, QThread::idealThreadCount()),
                                  std::max<qint64>(0, stillBudget)))
{
}

FootageProviderImpl::~FootageProviderImpl() = default;

core::FrameBuffer FootageProviderImpl::frame(const model::Item& item, double time, const QSize& targetSize,
                                             const std::atomic<bool>* cancel)
{
    return frameWithFault(item, time, targetSize, cancel, nullptr);
}

core::FrameBuffer FootageProviderImpl::frameWithFault(const model::Item& item, double time, const QSize& targetSize,
                                                      const std::atomic<bool>* cancel, render::FootageFault* fault)
{
    if (d->shuttingDown.load() || item.type != model::ItemTypeFootage || item.footage.missing ||
        item.footage.path.isEmpty())
        return {};
    switch (item.footage.kind) {
    case model::FootageKindStill:
        return d->stillFrame(item, targetSize, cancel, fault);
    case model::FootageKindSequence:
        return d->sequenceFrame(item, time, targetSize, cancel, fault);
    case model::FootageKindVideo:
        return d->videoFrame(item, time, targetSize, cancel, fault);
    case model::FootageKindAudio:
        // Audio footage has no picture.
        break;
    }
    return {};
}

// The answer is kept from the first reader opened in each generation; otherwise a reader is opened
// now.
bool FootageProviderImpl::variableFrameRate(const model::Item& item)
{
    if (d->shuttingDown.load() || item.type != model::ItemTypeFootage || item.footage.kind != model::FootageKindVideo ||
        item.footage.missing || item.footage.path.isEmpty())
        return false;
    const QString key = footageKey(item.footage.path);
    {
        std::lock_guard lock(d->mutex);
        const auto it = d->videos.find(key);
        if (it != d->videos.end() && it->second.variableRate >= 0)
            return it->second.variableRate == 1;
    }
    // Opening a reader tells; it stays in the pool for the frames that follow.
    Private::Acquired acquired = d->acquireReader(key, item.footage.path, 0);
    if (!acquired.hasLease) {
        // Only this open knows why the file failed: the frame requests after it find it marked failed.
        if (acquired.triedOpen)
            d->reportWarning(item.id, item.footage.path,
                             acquired.openError.isEmpty() ? serviceText("The file cannot be decoded.")
                                                          : acquired.openError);
        return false;
    }
    const bool variable = acquired.lease.reader->variableFrameRate();
    d->giveBack(key, std::move(acquired.lease));
    return variable;
}

void FootageProviderImpl::audio(const model::Item& item, qint64 startFrame, int frameCount, int sampleRate,
                                float* output)
{
    // Any guard that fails leaves output untouched.
    if (d->shuttingDown.load() || frameCount < 1 || !output || item.type != model::ItemTypeFootage ||
        item.footage.missing || !item.footage.hasAudio || item.footage.path.isEmpty())
        return;
    const std::shared_ptr<AudioEntry> entry = d->audioEntry(item.id, item.footage.path, sampleRate);
    if (!entry)
        return;
    d->step(detail::ProviderStep::AudioReading);
    // The entry stays alive through the read even when evicted meanwhile.
    if (entry->reader.read(startFrame, frameCount, output, nullptr) < 0)
        std::fill(output, output + 2 * qint64(frameCount), 0.0f);
}

void FootageProviderImpl::forgetFile(const QString& path)
{
    const QString key = footageKey(path);
    const QString audioPrefix = key + QLatin1Char('|');
    // Declared before the lock_guard, so they are destroyed after it is released and no reader
    // closes under the lock.
    std::vector<ReaderLease> doomedReaders;
    std::vector<std::shared_ptr<AudioEntry>> doomedAudio;
    std::shared_ptr<const media::SequenceInfo> doomedSequence;
    std::lock_guard lock(d->mutex);
    const auto video = d->videos.find(key);
    if (video != d->videos.end())
        d->dropVideo(video->second, &doomedReaders);
    for (auto it = d->audioEntries.begin(); it != d->audioEntries.end();) {
        if (it.key().startsWith(audioPrefix)) {
            doomedAudio.push_back(it.value());
            it = d->audioEntries.erase(it);
        } else {
            ++it;
        }
    }
    doomedSequence = d->sequences.take(key);
    d->stills.removeFile(key);
    d->failedFiles.remove(key);
    d->warnedFiles.remove(key);
    // Waiters wake to the reset count and can open readers again.
    d->readerReturned.notify_all();
}

void FootageProviderImpl::purge()
{
    // The same order as in forgetFile: the doomed holders outlive the lock.
    std::vector<ReaderLease> doomedReaders;
    QHash<QString, std::shared_ptr<AudioEntry>> doomedAudio;
    std::lock_guard lock(d->mutex);
    for (auto& [key, entry] : d->videos)
        d->dropVideo(entry, &doomedReaders);
    doomedAudio.swap(d->audioEntries);
    d->sequences.clear();
    d->stills.clear();
    d->failedFiles.clear();
    d->warnedFiles.clear();
    d->readerReturned.notify_all();
}

void FootageProviderImpl::shutdown()
{
    // The flag comes first, so new requests return empty and returned leases are destroyed rather
    // than pooled.
    d->shuttingDown.store(true);
    purge();
}

void FootageProviderImpl::setWarningReceiver(QObject* context, WarningReceiver receiver)
{
    std::lock_guard lock(d->ownerMutex);
    d->owner = context;
    // A null context also clears the receiver.
    d->receiver = context ? std::move(receiver) : WarningReceiver();
}

int FootageProviderImpl::readersPerFile() const
{
    return d->readersPerFile;
}

qint64 FootageProviderImpl::audioFrameCount(model::Id itemId, const QString& path, int sampleRate)
{
    if (d->shuttingDown.load() || path.isEmpty())
        return -1;
    const std::shared_ptr<AudioEntry> entry = d->audioEntry(itemId, path, sampleRate);
    // Returns -1 when the reader cannot be opened.
    return entry ? entry->reader.sampleCount() : -1;
}

QList<media::AudioPeak> FootageProviderImpl::audioPeaks(model::Id itemId, const QString& path, int sampleRate,
                                                        int samplesPerBucket, const std::atomic<bool>* cancel)
{
    if (d->shuttingDown.load() || path.isEmpty() || isCancelled(cancel))
        return {};
    const std::shared_ptr<AudioEntry> entry = d->audioEntry(itemId, path, sampleRate);
    if (!entry)
        return {};
    d->step(detail::ProviderStep::AudioReading);
    return entry->reader.peaks(samplesPerBucket, cancel);
}

namespace detail {

// Gives the detail helpers below access to the private state.
struct ProviderAccess
{
    static FootageProviderImpl::Private& of(const FootageProviderImpl& provider) { return *provider.d; }
};

void setProviderHook(FootageProviderImpl& provider, std::function<void(ProviderStep)> hook)
{
    ProviderAccess::of(provider).hook = std::move(hook);
}

int idleReaders(const FootageProviderImpl& provider, const QString& path)
{
    auto& d = ProviderAccess::of(provider);
    std::lock_guard lock(d.mutex);
    const auto it = d.videos.find(footageKey(path));
    return it == d.videos.end() ? 0 : int(it->second.idle.size());
}

QStringList audioEntryKeys(const FootageProviderImpl& provider)
{
    auto& d = ProviderAccess::of(provider);
    std::lock_guard lock(d.mutex);
    QStringList keys = d.audioEntries.keys();
    keys.sort();
    return keys;
}

} // namespace detail

// Sums only idle readers; readers that are lent out at the time are not counted.
media::detail::ReaderCounters readerCounters(const FootageProviderImpl& provider)
{
    auto& d = detail::ProviderAccess::of(provider);
    media::detail::ReaderCounters total;
    std::lock_guard lock(d.mutex);
    for (const auto& [key, entry] : d.videos) {
        for (const ReaderLease& lease : entry.idle) {
            const media::detail::ReaderCounters counters = media::readerCounters(*lease.reader);
            total.seeks += counters.seeks;
            total.decodedFrames += counters.decodedFrames;
        }
    }
    return total;
}

} // namespace qv::services
