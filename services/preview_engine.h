// Renders, caches and delivers composition frames for the views.
#pragma once

#include "model/id.h"
#include "model/project_data.h"
#include "render/render_request.h"
#include "services/preview_playback.h"
#include "services/resolution.h"
#include "services/view_request.h"

#include <QList>
#include <QObject>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>

namespace qv::model {
class ChangeSet;
class Project;
} // namespace qv::model

namespace qv::render {
class Renderer;
}

namespace qv::services {

class AudioOutput;
class FootageManager;

struct PreviewCacheStats
{
    qint64 bytesUsed = 0;
    qint64 budgetBytes = 0;
    qint64 frameCount = 0;
    qint64 hits = 0;
    qint64 rendered = 0;
    qint64 discarded = 0;
    qint64 evicted = 0;
    qint64 invalidated = 0;
    double lastRenderMs = 0.0;
};

// Lives on one thread; only renderFrame may be called from others.
class PreviewEngine : public QObject
{
    Q_OBJECT

public:
    // footage may be null: footage then renders as missing.
    PreviewEngine(model::Project* project, FootageManager* footage, QObject* parent = nullptr);
    ~PreviewEngine() override;

    // Valid until the engine is deleted.
    render::Renderer* renderer() const;
    void reloadSettings();
    int previewThreads() const;
    void purgeCache();
    void purgeComposition(model::Id comp);
    // Runs of consecutive cached frames (draft off) as [first, last], ascending.
    QList<QPair<qint64, qint64>> cachedRanges(model::Id comp, Resolution resolution) const;
    PreviewCacheStats cacheStats() const;
    // Synchronous, outside the cache; any thread.
    render::RenderResult renderFrame(const model::ProjectSnapshot& snapshot, qint64 compId, double time,
                                     Resolution resolution, bool draft, const std::atomic<bool>* cancel,
                                     bool guides) const;
    // The same at 1/divisor of full size (1 to kMaxResolutionDivisor), for pictures between the named resolutions.
    render::RenderResult renderFrameAtDivisor(const model::ProjectSnapshot& snapshot, qint64 compId, double time,
                                              int divisor, bool draft, const std::atomic<bool>* cancel,
                                              bool guides) const;
    // Only the first call acts; every job of the engine has returned when it does.
    void shutdown();

    // Views: each takes a client id once, tags its requests with it and keeps the frames carrying it.
    quint64 newClientId();
    // Supersedes the client's previous request; frames arrive through frameReady, never inside this call.
    void request(const ViewRequest& request);
    // The resolution the request renders at: its own, or for auto the one that suits its target size.
    Resolution effectiveResolution(const ViewRequest& request) const;
    // Counts drags under way; while any is, full-resolution renders wait for a pause. Returns the new count.
    int setInteracting(bool on);
    // Frames already on their way to the client are dropped.
    void removeClient(quint64 clientId);

    // Playback of a range from the cache, and audio snippets while the time is dragged.
    void play(const PlaybackOptions& options);
    void stop();
    bool isPlaying() const;
    PlaybackState playbackState() const;
    PlaybackOptions playbackOptions() const;
    // Frames shown per second, measured.
    double playbackFps() const;
    void scrubAudio(qint64 compId, double time);

    // Makes the audio output on first use; by default the device of the "audio/outputDevice" setting.
    using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
    void setAudioOutputFactory(AudioOutputFactory factory);
    // Monotonic nanoseconds for the playback clock and for a null output that stands in for a failed device;
    // empty: the engine's own elapsed timer.
    void setElapsedClock(std::function<qint64()> nanoseconds);

signals:
    void cacheChanged(qv::model::Id compId);
    void busyChanged(bool busy);
    void frameReady(qv::services::ViewFrame frame);
    void playbackStateChanged(qv::services::PlaybackState state);
    void playbackTimeChanged(qv::model::Id compId, double time);
    void playbackCachingProgress(int done, int total);

private:
    class Private;
    friend class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::services
