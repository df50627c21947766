// The preview engine's audio device: an output that pulls interleaved stereo floats and reports what it played.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qv::services {

// Fills frames interleaved stereo frames (left, right) at the rate the output was started with.
using AudioSource = std::function<void(float* out, int frames)>;

class AudioOutput
{
public:
    virtual ~AudioOutput() = default;
    // Begins pulling from source; false when the output cannot run.
    virtual bool start(int sampleRate, AudioSource source) = 0;
    // Drops the source; the position freezes.
    virtual void stop() = 0;
    // Pauses without losing the position.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual bool isActive() const = 0;
    // Seconds played since start; after stop the last position.
    virtual double position() = 0;
    virtual QString deviceName() const = 0;
    virtual bool isNull() const = 0;
    // How long a pull may wait for a source that is not ready; 0 means not at all.
    virtual int pullTimeoutMs() const = 0;
};

// The device of the setting's id (UTF-8 of the device id), else the system's default; the null output when there is
// no device at all.
std::unique_ptr<AudioOutput> createAudioOutput(const QString& deviceId);

} // namespace qv::services
