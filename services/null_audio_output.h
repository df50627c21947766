// An audio output without a device: it consumes samples in real time, so the clock and the producer run as with one.
#pragma once

#include "services/audio_output.h"

#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace qv::services {

// Monotonic nanoseconds; tests inject one to drive time by hand.
using MonotonicClock = std::function<qint64()>;

class NullAudioOutput final : public AudioOutput
{
public:
    // An empty clock reads a QElapsedTimer.
    explicit NullAudioOutput(MonotonicClock clock = {});

    bool start(int sampleRate, AudioSource source) override;
    void stop() override;
    void suspend() override;
    void resume() override;
    bool isActive() const override { return m_active; }
    double position() override;
    QString deviceName() const override;
    bool isNull() const override { return true; }
    int pullTimeoutMs() const override { return 0; }

private:
    qint64 now() const;
    qint64 elapsedNs() const;
    void catchUp();

    MonotonicClock m_clock;
    int m_sampleRate = 48000;
    bool m_active = false;
    bool m_suspended = false;
    qint64 m_framesPulled = 0;
    qint64 m_accumulatedNs = 0;
    // When the running stretch began, in the clock's nanoseconds.
    qint64 m_startedNs = 0;
    double m_lastPosition = 0.0;
    AudioSource m_source;
    std::vector<float> m_scratch;
    QElapsedTimer m_timer;
};

} // namespace qv::services
