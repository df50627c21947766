// Mixes a playing composition's sound ahead of the audio device on a thread of its own.
#pragma once

#include "model/project_data.h"

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::model {
class ExpressionEvaluator;
}

namespace qv::render {
class FootageProvider;
}

namespace qv::services {

class AudioFeeder
{
public:
    struct Parameters
    {
        model::ProjectSnapshot snapshot;
        qint64 compId = 0;
        // Seconds of the range's first frame.
        double rangeStart = 0.0;
        // Sample frames of the range.
        qint64 rangeFrames = 0;
        // Sample frames from the range start to where playback starts.
        qint64 startOffset = 0;
        bool loop = true;
        int sampleRate = 48000;
        model::ExpressionEvaluator* evaluator = nullptr;
        render::FootageProvider* provider = nullptr;
    };

    static constexpr int kBlockFrames = 2048;
    static constexpr int kFadeFrames = 256;

    // Starts the thread.
    explicit AudioFeeder(Parameters parameters);
    // Stops and joins the thread; never run it on the feeder's own thread.
    ~AudioFeeder();
    AudioFeeder(const AudioFeeder&) = delete;
    AudioFeeder& operator=(const AudioFeeder&) = delete;

    // Fills frames stereo frames from the read position on, waiting up to waitMs for audio not mixed yet; what is
    // still missing then plays as silence and the thread starts over at the new position. Any thread.
    void read(float* out, int frames, int waitMs);

    // Mixes kBlockFrames frames at feeder position p into block (2 × kBlockFrames floats), with the fades. Pure.
    void renderBlock(qint64 p, float* block) const;

private:
    void run();

    const Parameters m_parameters;
    std::mutex m_mutex;
    std::condition_variable m_space;
    std::condition_variable m_data;
    std::vector<float> m_buffer;
    qint64 m_bufferStart = 0;
    qint64 m_readPosition = 0;
    qint64 m_resets = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace qv::services
