// Playback from the cache on a clock, caching before playback, prefetch, and the audio of playback and scrubbing.
#include "core/thread_sanitizer.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/audio_feeder.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/preview_engine_p.h"
#include "services/settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace qv::services {

namespace {

// Sample rate in frames per second for the playback feeder, the scrub snippets and every audio
// output start, so all audio positions share one time base.
constexpr int kAudioRate = 48000;
// One scrub snippet is 3200 stereo frames, which at 48000 Hz is about 67 ms of sound.
constexpr int kScrubFrames = 3200;
// Length of the linear fade applied to each end of a scrub snippet.
constexpr int kScrubFadeFrames = 256;
// Poll interval while waiting for the range to fill the cache before playback starts.
constexpr int kCachingTickMs = 15;

// A whole number of frames from a double that may be anything: NaN counts as 0, the ends are clamped.
qint64 toFrame(double value)
{
    if (std::isnan(value))
        return 0;
    // The bound stays just inside the qint64 range, so the conversion is defined for infinities
    // and huge values.
    return qint64(std::clamp(value, -9.2e18, 9.2e18));
}

qint64 floorFrame(double value)
{
    return toFrame(std::floor(value));
}

qint64 ceilFrame(double value)
{
    return toFrame(std::ceil(value));
}

// Every value from ResolutionFull through ResolutionQuarter counts as concrete; any other value
// needs resolving.
bool isConcreteResolution(int resolution)
{
    return resolution >= ResolutionFull && resolution <= ResolutionQuarter;
}

} // namespace

void PreviewEngine::play(const PlaybackOptions& options)
{
    // Any running playback is stopped before the request is checked, so a call that then fails
    // still leaves playback stopped.
    if (d->shutDown)
        return;
    if (!d->playbackStopped())
        stop();
    if (!d->project)
        return;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Composition* comp = snapshot.compositionById(options.compId);
    if (!comp)
        return;
    const model::FrameRate rate = comp->frameRate;
    const int num = rate.numerator;
    const int den = rate.denominator;
    if (num < 1 || den < 1)
        return;
    const double fps = double(num) / den;

    // The epsilon keeps an exact multiple from adding a frame: at 24 fps and 2 s, ceil(48 - 1e-6)
    // = 48 gives last frame 47; a zero duration still yields frame 0.
    const qint64 lastFrame = std::max<qint64>(0, ceilFrame(fps * comp->duration - 0.000001) - 1);
    qint64 a = 0;
    qint64 b = lastFrame;
    if (options.range == PlaybackRangeWorkArea) {
        a = frameAtTime(rate, comp->workArea.first);
        // The end of the work area uses the same rule as the composition end, so an end exactly on
        // a frame boundary excludes that frame.
        b = ceilFrame(fps * comp->workArea.second - 0.000001) - 1;
    } else if (options.range == PlaybackRangeAroundCurrentTime) {
        a = frameAtTime(rate, options.time - options.aroundSeconds);
        b = frameAtTime(rate, options.time + options.aroundSeconds);
    }
    const qint64 first = std::clamp<qint64>(a, 0, lastFrame);
    const qint64 last = std::clamp<qint64>(b, 0, lastFrame);
    // An inverted work area or window leaves playback stopped with no state changed.
    if (last < first)
        return;

    // Step is the distance between shown frames: skip 1 gives 2, half rate doubles it, and a
    // custom rate of 10 fps on a 30 fps comp multiplies it by 3; custom rates above the comp rate
    // round to a factor of 1.
    qint64 step = qint64(std::max(options.skip, 0)) + 1;
    if (options.rateMode == PlaybackRateHalf)
        step *= 2;
    else if (options.rateMode == PlaybackRateCustom && options.customFps > 0.0)
        step *= std::max<qint64>(1, toFrame(std::round(fps / options.customFps)));

    qint64 start = first;
    if (options.fromCurrentTime) {
        const qint64 c = frameAtTime(rate, options.time);
        if (c >= first && c <= last)
            start = c - ((c - first) % step);
    }

    d->playbackOptions = options;
    d->playbackNum = num;
    d->playbackDen = den;
    d->playbackFirst = first;
    d->playbackLast = last;
    d->playbackStep = step;
    d->playbackStart = start;
    d->playbackResolution = isConcreteResolution(options.resolution) ? options.resolution
                            : options.resolution == ResolutionAuto   ? autoResolution(comp->size, options.targetSize)
                                                                     : ResolutionFull;
    d->lastShown = -1;
    d->awaitedFrame = -1;
    d->clockPaused = false;
    d->failedPlaybackKeys.clear();

    bool caching = false;
    if (options.cacheBeforePlayback) {
        // Caching first is chosen only when every grid frame fits the cache budget at 4 bytes per
        // pixel; otherwise playback starts at once and renders as it goes.
        const QSize size = scaledSize(comp->size, Resolution(d->playbackResolution));
        // In double: a long range at a large size must not wrap around and pass for small.
        const double bytes = double(size.width()) * size.height() * 4.0 * double(d->playbackGridCount());
        caching = bytes <= double(d->cache.budget());
    }
    if (caching) {
        d->playbackState = PlaybackCaching;
        d->clockTimer.start(kCachingTickMs);
    } else {
        d->startClock();
    }
    emit playbackStateChanged(d->playbackState);
    // Prefetch is queued and one tick runs immediately, so the first frame can show without
    // waiting for the timer.
    d->pumpPrefetch();
    d->playbackTick();
}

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
    // Measured speed: the frames advanced after the first sample divided by the time the samples
    // span, capped at the nominal rate. Samples at 0, 0.5 and 1.0 s, each advancing 1, give 2 fps.
    const double fps = double(d->playbackNum) / d->playbackDen;
    const std::deque<PlaybackSample>& samples = d->fpsSamples;
    if (samples.size() > 1) {
        const double span = samples.back().time - samples.front().time;
        // A zero or NaN span falls back to the nominal rate.
        if (!(span > 0.0))
            return fps;
        qint64 advanced = 0;
        for (auto it = samples.begin() + 1; it != samples.end(); ++it)
            advanced += it->advance;
        return std::min(double(advanced) / span, fps);
    }
    // With fewer than two samples, playback reports its nominal rate and a stopped engine reports
    // 0.
    return isPlaying() ? fps : 0.0;
}

void PreviewEngine::setAudioOutputFactory(AudioOutputFactory factory)
{
    d->audioOutputFactory = std::move(factory);
}

void PreviewEngine::setElapsedClock(std::function<qint64()> nanoseconds)
{
    // This clock also drives any NullAudioOutput created later, so wall time and fallback audio
    // position stay consistent.
    d->elapsedClock = std::move(nanoseconds);
}

void PreviewEngine::scrubAudio(qint64 compId, double time)
{
    // Scrubbing is ignored while playing; playback owns the audio output then.
    if (d->shutDown || !d->playbackStopped() || !d->project)
        return;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    if (!snapshot.compositionById(compId))
        return;
    // Each call takes a new token, so snippets from older calls that finish later are dropped in
    // onScrubSnippet.
    const qint64 token = ++d->scrubToken;
    model::ExpressionEvaluator* evaluator = d->renderer->expressionEngine();
    render::FootageProvider* provider = d->footage ? d->footage->provider() : nullptr;
    PreviewEngine* engine = this;
    d->jobs.submit(
        [engine, snapshot, compId, time, token, evaluator, provider] {
            // Interleaved stereo, so two floats per frame; zero-filled so any part left unmixed is
            // silence.
            auto samples = std::make_shared<std::vector<float>>(std::size_t(kScrubFrames) * 2, 0.0f);
            float* out = samples->data();
            render::Renderer::mixAudio(evaluator, snapshot, compId, time, kScrubFrames, kAudioRate, out, provider);
            // Fades both ends in one loop: i = 0 scales the first and last frame by 1/256, and i =
            // 255 leaves the innermost faded frames at full gain.
            for (int i = 0; i < kScrubFadeFrames; ++i) {
                const float gain = float(i + 1) / kScrubFadeFrames;
                const int tail = kScrubFrames - 1 - i;
                out[2 * i] *= gain;
                out[2 * i + 1] *= gain;
                out[2 * tail] *= gain;
                out[2 * tail + 1] *= gain;
            }
            // The queued call crosses Qt's event queue, whose locking the thread sanitizer does not see.
            core::threadSanitizerRelease(samples.get());
            QMetaObject::invokeMethod(
                engine,
                [engine, token, samples = std::shared_ptr<const std::vector<float>>(std::move(samples))] {
                    core::threadSanitizerAcquire(samples.get());
                    engine->d->onScrubSnippet(token, samples);
                },
                Qt::QueuedConnection);
        },
        0);
}

void PreviewEngine::Private::onScrubSnippet(qint64 token, std::shared_ptr<const std::vector<float>> samples)
{
    // A snippet arriving after playback started or after a newer scrub call is discarded.
    if (shutDown || !playbackStopped() || token != scrubToken)
        return;
    ensureAudioOutput();
    {
        // Swapping the snippet under the mutex and rewinding makes the audio thread's next pull
        // play the new snippet from its start.
        const std::lock_guard lock(scrub->mutex);
        scrub->samples = std::move(samples);
        scrub->readPosition = 0;
    }
    // An output already running keeps its source, which reads whatever snippet the shared state
    // holds, so only a stopped or inactive output is restarted.
    if (!scrubRunning || !audioOutput->isActive()) {
        const std::shared_ptr<ScrubSnippet> state = scrub;
        startAudioOutput([state](int) {
            return AudioSource([state](float* out, int frames) {
                // Zero-filled first, so once the snippet is used up or cleared the output plays
                // silence.
                std::fill(out, out + qint64(frames) * 2, 0.0f);
                const std::lock_guard lock(state->mutex);
                if (!state->samples)
                    return;
                // Positions count floats, not frames: a pull of 512 frames takes 1024 floats, so a
                // 6400-float snippet lasts six full pulls and a partial seventh.
                const qint64 left = qint64(state->samples->size()) - state->readPosition;
                const qint64 count = std::min(qint64(frames) * 2, left);
                if (count <= 0)
                    return;
                std::memcpy(out, state->samples->data() + state->readPosition, std::size_t(count) * sizeof(float));
                state->readPosition += count;
            });
        });
    }
    scrubRunning = true;
    scrubTimer.start();
}

void PreviewEngine::Private::stopPlayback()
{
    // Stopping twice is harmless; the second call returns here.
    if (playbackStopped())
        return;
    playbackState = PlaybackStopped;
    clockTimer.stop();
    // The output is stopped only when it drove the clock; a scrub output is left to stopScrub.
    if (audioClockActive && audioOutput)
        audioOutput->stop();
    // The output let go of its source on stop, so this is the last reference and the feeder's thread ends here.
    audioFeeder.reset();
    audioClockActive = false;
    clockPaused = false;
    cancelBackgroundRenders();
    pumpPrefetch();
    emit q->playbackStateChanged(PlaybackStopped);
    updateBusy();
}

void PreviewEngine::Private::stopScrub()
{
    scrubTimer.stop();
    if (scrubRunning && audioOutput)
        audioOutput->stop();
    scrubRunning = false;
    // Clearing the snippet makes any source still pulling produce silence.
    const std::lock_guard lock(scrub->mutex);
    scrub->samples.reset();
    scrub->readPosition = 0;
}

void PreviewEngine::Private::releaseAudio()
{
    // The output is stopped before the feeder is released, and then destroyed, so the next
    // ensureAudioOutput builds a new one.
    if (audioOutput)
        audioOutput->stop();
    audioFeeder.reset();
    audioOutput.reset();
}

void PreviewEngine::Private::ensureAudioOutput()
{
    if (audioOutput)
        return;
    // An injected factory takes precedence over the device from settings; if neither yields an
    // output, the null output keeps audioOutput non-null.
    audioOutput = audioOutputFactory ? audioOutputFactory() : createAudioOutput(settings::audioOutputDevice());
    if (!audioOutput)
        audioOutput = std::make_unique<NullAudioOutput>(elapsedClock);
}

bool PreviewEngine::Private::startAudioOutput(const std::function<AudioSource(int pullTimeoutMs)>& makeSource)
{
    ensureAudioOutput();
    // The source is built for the actual output's pull timeout, and rebuilt for the null output's
    // timeout if the first start fails.
    if (audioOutput->start(kAudioRate, makeSource(audioOutput->pullTimeoutMs())))
        return true;
    audioOutput = std::make_unique<NullAudioOutput>(elapsedClock);
    return audioOutput->start(kAudioRate, makeSource(audioOutput->pullTimeoutMs()));
}

double PreviewEngine::Private::elapsedSeconds() const
{
    const qint64 ns = elapsedClock ? elapsedClock() : elapsed.nsecsElapsed();
    return double(ns) / 1e9;
}

double PreviewEngine::Private::clockTime()
{
    double now = 0.0;
    // Audio position is the clock while audio plays, so pictures follow the sound.
    if (audioClockActive && audioOutput)
        now = audioOutput->position();
    else
        now = clockPaused ? pausedAt : elapsedSeconds();
    return now - clockOrigin;
}

void PreviewEngine::Private::setClockPaused(bool paused)
{
    if (clockPaused == paused)
        return;
    if (paused) {
        if (audioClockActive && audioOutput)
            audioOutput->suspend();
        else
            pausedAt = elapsedSeconds();
    } else {
        if (audioClockActive && audioOutput)
            audioOutput->resume();
        else
            clockOrigin += elapsedSeconds() - pausedAt;
    }
    clockPaused = paused;
}

void PreviewEngine::Private::startClock()
{
    // A scrub output still running would fight the playback feeder for the audio output.
    stopScrub();
    playbackState = PlaybackPlaying;
    lastShown = -1;
    awaitedFrame = -1;
    clockPaused = false;
    fpsSamples.clear();
    audioClockActive = false;
    const double fps = double(playbackNum) / playbackDen;

    if (!playbackOptions.mute && project) {
        AudioFeeder::Parameters parameters;
        parameters.snapshot = project->snapshot();
        parameters.compId = playbackOptions.compId;
        parameters.rangeStart = timeOfFrame({playbackNum, playbackDen}, playbackFirst);
        // Frames become sample frames through seconds: 48 frames at 24 fps is 2 s, or 96000 frames
        // at 48000 Hz; the start offset uses the same conversion.
        parameters.rangeFrames =
            toFrame(std::round(double(playbackLast - playbackFirst + 1) * playbackDen / playbackNum * kAudioRate));
        parameters.startOffset =
            toFrame(std::round(double(playbackStart - playbackFirst) * playbackDen / playbackNum * kAudioRate));
        parameters.loop = playbackOptions.loop;
        parameters.sampleRate = kAudioRate;
        parameters.evaluator = renderer->expressionEngine();
        parameters.provider = footage ? footage->provider() : nullptr;
        audioFeeder = std::make_shared<AudioFeeder>(std::move(parameters));
        const std::shared_ptr<AudioFeeder> feeder = audioFeeder;
        // The audio clock is active only if an output actually started.
        audioClockActive = startAudioOutput([feeder](int pullTimeoutMs) {
            return AudioSource(
                [feeder, pullTimeoutMs](float* out, int frames) { feeder->read(out, frames, pullTimeoutMs); });
        });
    }
    // The output's position starts at 0 with it; the elapsed timer needs an origin.
    clockOrigin = audioClockActive ? 0.0 : elapsedSeconds();

    // The timer ticks four times per frame, capped at 10 ms and floored at 1 ms: 24 fps gives 10
    // ms, 120 fps gives 2 ms.
    const int interval = std::clamp(int(1000.0 / std::max(fps, 1.0) * 0.25), 1, 10);
    clockTimer.start(interval);
}

void PreviewEngine::Private::rememberFailedRender(const CacheKey& key, const InFlightRender& render)
{
    if (playbackStopped() || !isCurrent(key, render))
        return;
    // Stores the generations the render was made for, so the failure stops retries only until the
    // comp or the cache changes.
    failedPlaybackKeys[key] = {render.compGeneration, render.cacheGeneration};
}

bool PreviewEngine::Private::failedInThisPlayback(const CacheKey& key) const
{
    const auto it = failedPlaybackKeys.find(key);
    return it != failedPlaybackKeys.end() &&
           it->second == std::pair<qint64, qint64>(compGeneration(key.compId), cacheGeneration);
}

void PreviewEngine::Private::pumpPrefetch()
{
    if (shutDown || playbackStopped())
        return;
    // At most one prefetch per preview thread is in flight, and at least one.
    const qint64 limit = std::max(previewThreads, 1);
    const qint64 n = playbackGridCount();
    const bool caching = playbackState == PlaybackCaching;
    // While caching, the window covers every grid frame; while playing, it looks ahead 3 × limit +
    // 2 grid frames, e.g. 14 with four threads.
    const qint64 count = caching ? n : std::min(3 * limit + 2, n);
    // The window starts at the frame the clock is waiting on, else the last frame shown, else the
    // start frame.
    const qint64 from = awaitedFrame >= 0 ? awaitedFrame : lastShown >= 0 ? lastShown : playbackStart;
    const qint64 i0 = (from - playbackFirst) / playbackStep;
    for (qint64 i = 0; i < count && prefetchInFlight < limit; ++i) {
        qint64 g = i0 + i;
        if (g >= n) {
            if (!playbackOptions.loop && !caching)
                break;
            // Wrapping lets a looping playback, or a cache fill begun mid-range, reach the frames
            // before the start.
            g %= n;
        }
        const CacheKey key = playbackKey(playbackFirst + g * playbackStep);
        if (cache.contains(key) || failedInThisPlayback(key))
            continue;
        if (const auto it = inFlight.find(key);
            it != inFlight.end() && it->second.prefetch && isCurrent(key, it->second))
            continue;
        ensureRender(key, 0, true);
        // State is checked again because ensureRender can end playback or shut the engine down.
        if (shutDown || playbackStopped())
            break;
    }
    updateBusy();
}

void PreviewEngine::Private::playbackTick()
{
    if (shutDown || playbackStopped())
        return;
    const model::FrameRate rate{playbackNum, playbackDen};
    if (playbackState == PlaybackCaching) {
        const qint64 total = playbackGridCount();
        qint64 done = 0;
        for (qint64 i = 0; i < total; ++i) {
            if (cache.contains(playbackKey(playbackFirst + i * playbackStep)))
                ++done;
        }
        // Counts are clamped so huge ranges cannot overflow the int signal arguments.
        emit q->playbackCachingProgress(int(std::min<qint64>(done, INT_MAX)), int(std::min<qint64>(total, INT_MAX)));
        // A receiver of the progress signal may have stopped playback.
        if (playbackState != PlaybackCaching)
            return;
        if (done < total) {
            pumpPrefetch();
            return;
        }
        startClock();
        emit q->playbackStateChanged(PlaybackPlaying);
        // A receiver may have stopped or restarted playback while handling the state change.
        if (playbackState != PlaybackPlaying)
            return;
    }

    const double fps = double(playbackNum) / playbackDen;
    const double t = std::max(clockTime(), 0.0);
    const qint64 n = playbackLast - playbackFirst + 1;
    // Frame offset from the range start: at 24 fps, start offset 0 and t = 0.1 s, floor(2.4) gives
    // 2; the epsilon keeps an exact product from rounding down a frame.
    qint64 f = (playbackStart - playbackFirst) + floorFrame(fps * t + 0.000001);
    bool ended = false;
    if (f >= n) {
        if (playbackOptions.loop) {
            f %= n;
        } else {
            // Without looping, the last frame is held and marked ended.
            f = playbackLast - playbackFirst;
            ended = true;
        }
    }
    // Snaps down onto the step grid counted from the first frame; with step 2, offset 5 gives
    // first + 4.
    const qint64 due = playbackFirst + f - (f % playbackStep);

    if (due != lastShown) {
        const FrameCacheEntry* entry = cacheLookup(playbackKey(due));
        if (!entry) {
            // A missing frame pauses the clock so time does not run past it; the next prefetch
            // starts at this frame.
            awaitedFrame = due;
            setClockPaused(true);
        } else {
            awaitedFrame = -1;
            ++hits;
            qint64 advance = playbackStep;
            if (lastShown >= 0) {
                advance = due - lastShown;
                // A loop wraps the advance: range 48, last shown 46 and due 0 give -46 + 48 = 2.
                if (advance <= 0)
                    advance += n;
            }
            lastShown = due;
            const double now = elapsedSeconds();
            fpsSamples.push_back({now, advance});
            // Samples older than a second are dropped, but two are always kept so a rate can be
            // measured.
            while (fpsSamples.size() > 2 && now - fpsSamples.front().time > 1.0)
                fpsSamples.pop_front();
            setClockPaused(false);

            ViewFrame frame;
            frame.clientId = playbackOptions.clientId;
            frame.compId = playbackOptions.compId;
            frame.time = timeOfFrame(rate, due);
            frame.frame = due;
            frame.resolution = playbackResolution;
            frame.image = entry->image;
            frame.messages = entry->messages;
            frame.fromCache = true;
            frame.playback = true;
            emit q->playbackTimeChanged(playbackOptions.compId, frame.time);
            emit q->frameReady(frame);
        }
    }

    if (playbackStopped())
        return;
    // Playback ends only once the last frame has actually been shown; if it is still rendering,
    // the clock waits on it.
    if (ended && due == lastShown)
        stopPlayback();
    else
        pumpPrefetch();
}

} // namespace qv::services
