// Playback from the cache and scrub audio. Playback does not start yet: the state stays stopped, so the engine's
// calls into the clock, the prefetch loop and the audio hooks below find nothing to do.
#include "services/preview_engine.h"
#include "services/preview_engine_p.h"

namespace qv::services {

void PreviewEngine::play(const PlaybackOptions&) {}

void PreviewEngine::stop()
{
    d->stopPlayback();
}

bool PreviewEngine::isPlaying() const
{
    return !d->playbackStopped();
}

PlaybackState PreviewEngine::playbackState() const
{
    return d->playbackState;
}

PlaybackOptions PreviewEngine::playbackOptions() const
{
    return d->playbackOptions;
}

double PreviewEngine::playbackFps() const
{
    return 0.0;
}

void PreviewEngine::scrubAudio(qint64, double) {}

void PreviewEngine::Private::stopPlayback()
{
    if (playbackStopped())
        return;
    playbackState = PlaybackStopped;
    clockTimer.stop();
    cancelBackgroundRenders();
    emit q->playbackStateChanged(PlaybackStopped);
    updateBusy();
}

void PreviewEngine::Private::stopScrub()
{
    scrubTimer.stop();
}

void PreviewEngine::Private::releaseAudio() {}

void PreviewEngine::Private::pumpPrefetch() {}

void PreviewEngine::Private::playbackTick() {}

} // namespace qv::services
