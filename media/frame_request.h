// What a frame read is asked for and what it returns.
#pragma once

#include "core/frame_buffer.h"

#include <QColor>
#include <QString>

#include <atomic>

namespace qv::media {

struct ReadOptions
{
    int divisor = 1;   // the picture arrives at reducedSize(size, divisor)
    int alphaMode = 1; // 0 ignore, 1 straight, 2 premultiplied against the matte
    QColor matte = Qt::black;
    const std::atomic<bool>* cancel = nullptr; // may be null
    bool useCache = true;
};

struct FrameResult
{
    core::FrameBuffer frame;  // empty on failure
    qint64 frameIndex = -1;   // 0 for a still
    bool substituted = false; // a missing sequence frame was replaced by an earlier one
    QString error;

    bool ok() const { return error.isEmpty() && !frame.isNull(); }
};

} // namespace qv::media
