#pragma once

// Where the renderer and the audio mix get decoded footage; implemented by the application services.

#include "core/frame_buffer.h"

#include <QtGlobal>

#include <atomic>

class QSize;

namespace qv::model {
struct Item;
}

namespace qv::render {

// Called from many render threads at once.
class FootageProvider
{
public:
    virtual ~FootageProvider() = default;

    // The item's picture at a time in the footage's own time base, premultiplied as if the file's alpha were
    // straight, or opaque with the stored colour when the item ignores alpha; preferably at the target size. Null
    // when there is no picture or the cancel flag was set.
    virtual core::FrameBuffer frame(const model::Item& item, double time, const QSize& targetSize,
                                    const std::atomic<bool>* cancel) = 0;
    // Writes frameCount interleaved stereo frames at sampleRate from startFrame into output, which the caller
    // filled with zeros; frames that cannot be delivered stay 0.
    virtual void audio(const model::Item& item, qint64 startFrame, int frameCount, int sampleRate, float* output) = 0;
};

} // namespace qv::render
