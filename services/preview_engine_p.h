// The preview engine's private state: the frame cache, renders in flight, pending views and the playback hooks.
#pragma once

#include "model/frame_rate.h"
#include "model/project_data.h"
#include "model/property_ref.h"
#include "services/audio_output.h"
#include "services/preview_engine.h"
#include "services/preview_frame_cache_p.h"
#include "services/view_request.h"
#include "services/worker_pool.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::services {

class AudioFeeder;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct InFlightRender
{
    quint64 jobId = 0;
    CancelFlag cancel;
    // Views waiting for the frame.
    QSet<quint64> clients;
    // Started or adopted by playback prefetch.
    bool prefetch = false;
    qint64 compGeneration = 0;
    qint64 cacheGeneration = 0;
};

// A client's latest request and what it still waits for.
struct PendingView
{
    ViewRequest request;
    qint64 generation = 0;
    qint64 frame = 0;
    double time = 0.0;
    // Never auto.
    int resolution = 1;
    bool waitingFull = false;
    CacheKey fullKey;
    bool fullRequested = false;
    bool waitingPreliminary = false;
    CacheKey preliminaryKey;
    // Region and layer renders only.
    CancelFlag cancel;
};

// What a render job hands back to the engine's thread.
struct PreviewRenderOutcome
{
    // Null when the render was cancelled or gave no picture.
    QImage image;
    QStringList messages;
    QHash<model::PropertyRef, QString> expressionErrors;
    bool cancelled = false;
    double renderMs = 0.0;
};

// Runs on a pool thread: renders unless the flag is already set, and converts a usable picture to an image.
PreviewRenderOutcome renderPreviewJob(render::Renderer* renderer, render::RenderRequest request,
                                      const std::atomic<bool>* cancel);

// One measurement of the playback rate: when a frame was shown and how many frames playback moved on.
struct PlaybackSample
{
    double time = 0.0;
    qint64 advance = 0;
};

// The snippet scrub audio plays, shared with the output's source, which reads it on the audio thread.
struct ScrubSnippet
{
    std::mutex mutex;
    std::shared_ptr<const std::vector<float>> samples;
    // In floats.
    qint64 readPosition = 0;
};

class PreviewEngine::Private
{
public:
    explicit Private(PreviewEngine* engine);
    ~Private();

    PreviewEngine* const q;
    model::Project* project = nullptr;
    FootageManager* footage = nullptr;
    // First member, so it goes last: jobs still running hold it.
    std::unique_ptr<render::Renderer> renderer;
    bool shutDown = false;

    // Settings in force.
    int previewThreads = 1;
    Resolution adaptiveResolution = ResolutionQuarter;

    PreviewFrameCache cache;
    std::map<CacheKey, InFlightRender> inFlight;
    quint64 nextJobId = 1;
    QHash<qint64, qint64> compGenerations;
    qint64 cacheGeneration = 0;

    qint64 hits = 0;
    qint64 rendered = 0;
    qint64 discarded = 0;
    qint64 evicted = 0;
    qint64 invalidated = 0;
    double lastRenderMs = 0.0;
    int regionRenders = 0;
    int prefetchInFlight = 0;
    bool busy = false;

    // Properties whose expression errors preview renders reported, per composition.
    QHash<qint64, QSet<model::PropertyRef>> expressionErrorRefs;

    // Views.
    QHash<quint64, PendingView> pending;
    QHash<quint64, qint64> clientGenerations;
    qint64 generation = 0;
    quint64 nextClientId = 1;
    int interactionCount = 0;

    // Playback.
    PlaybackState playbackState = PlaybackStopped;
    PlaybackOptions playbackOptions;
    int playbackNum = 30;
    int playbackDen = 1;
    qint64 playbackFirst = 0;
    qint64 playbackLast = 0;
    qint64 playbackStep = 1;
    qint64 playbackStart = 0;
    // Never auto.
    int playbackResolution = ResolutionFull;
    qint64 lastShown = -1;
    // The due frame the clock waits for, −1 when none: prefetch starts there, so a clock that jumped past the
    // frames ahead of the last one shown does not wait for a frame nobody renders.
    qint64 awaitedFrame = -1;
    bool clockPaused = false;
    bool audioClockActive = false;
    double clockOrigin = 0.0;
    double pausedAt = 0.0;
    std::deque<PlaybackSample> fpsSamples;
    // Keys whose render ended without a picture in this playback, with the composition and cache generations of
    // that render: prefetch leaves them alone until an edit or a purge could change the outcome.
    std::map<CacheKey, std::pair<qint64, qint64>> failedPlaybackKeys;

    // Audio.
    std::unique_ptr<AudioOutput> audioOutput;
    std::shared_ptr<AudioFeeder> audioFeeder;
    std::shared_ptr<ScrubSnippet> scrub = std::make_shared<ScrubSnippet>();
    bool scrubRunning = false;
    qint64 scrubToken = 0;
    AudioOutputFactory audioOutputFactory;
    std::function<qint64()> elapsedClock;

    QTimer debounceTimer;
    QTimer clockTimer;
    QTimer scrubTimer;
    QElapsedTimer elapsed;

    // Destroyed before the renderer its jobs use; its destructor waits for them once more.
    JobGroup jobs;

    qint64 compGeneration(qint64 comp) const { return compGenerations.value(comp, 0); }
    bool isCurrent(const CacheKey& key, const InFlightRender& render) const
    {
        return render.compGeneration == compGeneration(key.compId) && render.cacheGeneration == cacheGeneration;
    }

    // Cache and render jobs.
    void ensureRender(const CacheKey& key, quint64 client, bool prefetch);
    void onRenderFinished(const CacheKey& key, quint64 jobId, const PreviewRenderOutcome& outcome,
                          const model::ProjectSnapshot& snapshot, double time);
    // A hit: the entry, touched; counts nothing.
    const FrameCacheEntry* cacheLookup(const CacheKey& key) { return cache.touch(key); }
    void onProjectChanged(const model::ChangeSet& change);
    void cancelBackgroundRenders();
    void detachClient(const CacheKey& key, quint64 client);
    void reportExpressionErrors(const model::ProjectSnapshot& snapshot, qint64 comp, double time,
                                const QHash<model::PropertyRef, QString>& errors, bool clear);
    void forgetExpressionErrors(qint64 comp) { expressionErrorRefs.remove(comp); }
    void updateBusy();

    // Views.
    void deliver(const ViewFrame& frame, quint64 client, qint64 generation);
    void cancelPending(quint64 client);
    void requestFullFrame(PendingView view);
    void requestRegion(PendingView view, const model::ProjectSnapshot& snapshot);
    void onViewRenderFinished(quint64 client, qint64 generation, const PreviewRenderOutcome& outcome,
                              const model::ProjectSnapshot& snapshot, qint64 comp, double time);
    // Hands a finished cache render to the views waiting for its key.
    void deliverRendered(const CacheKey& key, const PreviewRenderOutcome& outcome);
    void issueDeferredRenders();
    // A frame for the pending view with its identifying fields filled in.
    static ViewFrame frameFor(const PendingView& view);
    static ViewFrame cachedFrame(const PendingView& view, const FrameCacheEntry& entry);

    // Playback and scrub audio hooks.
    bool playbackStopped() const { return playbackState == PlaybackStopped; }
    void stopPlayback();
    void stopScrub();
    void releaseAudio();
    void pumpPrefetch();
    void playbackTick();

    // Playback clock and audio.
    double elapsedSeconds() const;
    double clockTime();
    void setClockPaused(bool paused);
    void startClock();
    qint64 playbackGridCount() const { return (playbackLast - playbackFirst + playbackStep) / playbackStep; }
    CacheKey playbackKey(qint64 frame) const
    {
        return CacheKey{playbackOptions.compId, playbackResolution, false, frame};
    }
    void rememberFailedRender(const CacheKey& key, const InFlightRender& render);
    bool failedInThisPlayback(const CacheKey& key) const;
    void ensureAudioOutput();
    // Starts the output with the source makeSource gives for its pull timeout; a device that will not start is
    // replaced by a null output. Returns whether the output runs.
    bool startAudioOutput(const std::function<AudioSource(int pullTimeoutMs)>& makeSource);
    void onScrubSnippet(qint64 token, std::shared_ptr<const std::vector<float>> samples);
};

} // namespace qv::services
