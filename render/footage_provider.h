#pragma once

// Where the renderer and the audio mix get decoded footage; implemented by the application services.

#include "core/frame_buffer.h"

#include <QString>
#include <QtGlobal>

#include <atomic>

class QSize;

namespace qv::model {
struct Item;
}

namespace qv::render {

// Why a picture is null, as far as the provider can tell.
struct FootageFault
{
    // Footage time of the first frame that cannot be decoded, when the file is there but breaks off; negative when
    // that is not the reason.
    double undecodableFrom = -1.0;
    // Why the file there could not be opened or decoded, when the provider knows; empty otherwise.
    QString error;
};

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
    // As frame; a null picture also says why in fault, when given. A provider that cannot tell leaves it as it is.
    virtual core::FrameBuffer frameWithFault(const model::Item& item, double time, const QSize& targetSize,
                                             const std::atomic<bool>* cancel, FootageFault* fault)
    {
        Q_UNUSED(fault);
        return frame(item, time, targetSize, cancel);
    }
    // True when the item's video frames stand at their own timestamps at a varying rate: a time then shows the last
    // frame stamped at or before it, so times must reach frame() unrounded to frames of the average rate.
    virtual bool variableFrameRate(const model::Item& item)
    {
        Q_UNUSED(item);
        return false;
    }
    // Writes frameCount interleaved stereo frames at sampleRate from startFrame into output, which the caller
    // filled with zeros; frames that cannot be delivered stay 0.
    virtual void audio(const model::Item& item, qint64 startFrame, int frameCount, int sampleRate, float* output) = 0;
};

// What footage that cannot be shown looks like: seven vertical bars, as every render shows it.
core::FrameBuffer footagePlaceholder(const QSize& size);

} // namespace qv::render
