/*
 * Stands in for an audio device by measuring running time on a monotonic clock. Whenever the
 * position is read or playback stops, it pulls from the source as many frames as that time covers
 * and discards them. Suspend folds the running stretch into an accumulated total, and resume
 * starts a new stretch. Paused time therefore counts toward neither the position nor the frames
 * pulled.
 */
#include "services/null_audio_output.h"

#include "services/services_text_p.h"

#include <algorithm>
#include <cmath>

namespace qv::services {

namespace {

constexpr int kMaxPiece = 8192;

} // namespace

NullAudioOutput::NullAudioOutput(MonotonicClock clock) : m_clock(std::move(clock))
{
    m_timer.start();
}

qint64 NullAudioOutput::now() const
{
    return m_clock ? m_clock() : m_timer.nsecsElapsed();
}

qint64 NullAudioOutput::elapsedNs() const
{
    return m_accumulatedNs + (m_suspended ? 0 : now() - m_startedNs);
}

bool NullAudioOutput::start(int sampleRate, AudioSource source)
{
    m_source = std::move(source);
    m_sampleRate = sampleRate < 1 ? 48000 : sampleRate;
    m_active = true;
    m_suspended = false;
    m_framesPulled = 0;
    m_accumulatedNs = 0;
    m_lastPosition = 0.0;
    m_startedNs = now();
    return true;
}

void NullAudioOutput::catchUp()
{
    if (!m_active || m_suspended)
        return;
    // The frame the clock has reached, rounded down: at 48000 Hz with 0.5 s elapsed the target is
    // 24000.
    const qint64 target = qint64(std::floor(double(m_sampleRate) * double(elapsedNs()) / 1e9));
    if (m_framesPulled >= target)
        return;
    // A long stall consumes at most one second, as a device would have dropped the rest.
    if (target - m_framesPulled > m_sampleRate)
        m_framesPulled = target - m_sampleRate;
    // Pulls in pieces of at most kMaxPiece frames, so the scratch buffer stays bounded however far
    // behind the source is.
    while (m_framesPulled < target) {
        const int n = int(std::min<qint64>(target - m_framesPulled, kMaxPiece));
        // Two floats per frame, zeroed first so a source that writes nothing leaves silence.
        m_scratch.assign(std::size_t(n) * 2, 0.0f);
        if (m_source)
            m_source(m_scratch.data(), n);
        m_framesPulled += n;
    }
}

double NullAudioOutput::position()
{
    if (!m_active)
        return m_lastPosition;
    catchUp();
    return double(elapsedNs()) / 1e9;
}

void NullAudioOutput::stop()
{
    if (!m_active)
        return;
    catchUp();
    // Frozen here, so position() after stop returns where playback ended until the next start.
    m_lastPosition = double(elapsedNs()) / 1e9;
    m_active = false;
    m_suspended = false;
    m_source = nullptr;
}

void NullAudioOutput::suspend()
{
    if (!m_active || m_suspended)
        return;
    m_accumulatedNs += now() - m_startedNs;
    m_suspended = true;
}

void NullAudioOutput::resume()
{
    if (!m_active || !m_suspended)
        return;
    m_suspended = false;
    m_startedNs = now();
}

QString NullAudioOutput::deviceName() const
{
    return serviceText("No audio device");
}

} // namespace qv::services
