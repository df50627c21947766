#pragma once

// What a render is asked for and what it gives back.

#include "core/frame_buffer.h"
#include "model/id.h"
#include "model/project_data.h"
#include "model/property_ref.h"

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <atomic>

namespace qv::render {

struct RenderRequest
{
    model::ProjectSnapshot snapshot;
    model::Id compId = 0;
    // Composition time in seconds.
    double time = 0.0;
    // 1 is full size; clamped to [1/64, 1], and anything not above 0 renders at 1.
    double scale = 1.0;
    // Composition pixels at full size; null renders the whole composition.
    QRect regionOfInterest;
    bool motionBlur = true;
    // Wins over every other motion-blur switch.
    bool skipMotionBlur = false;
    bool renderGuides = true;
    // Not 0: the picture of this one layer in its own coordinates.
    model::Id layerId = 0;
    // One of a run of frames rendered once each for output: the layer pictures it makes are kept only when a later
    // frame asks for them again, so those of moving layers do not fill the cache.
    bool framesForOutput = false;
    // With framesForOutput, frames rendered in increasing time: how far behind the newest frame a frame may still be
    // rendering. Pictures made for frames further back that no frame asked for again are let go at once, so their
    // buffers serve the next frames instead of fresh memory. Zero or less: no limit.
    double probationWindow = 0.0;
    // Set by the caller to stop early; read only.
    const std::atomic<bool>* cancel = nullptr;
};

struct RenderResult
{
    // Premultiplied; null when nothing was rendered or the render was cancelled.
    core::FrameBuffer image;
    // Layer renders: the image's top-left in the layer's pixel frame at the render scale. Always (0, 0) for
    // compositions, whose image covers the scaled region of interest.
    QPoint origin;
    // Each text once, in the order first raised.
    QStringList messages;
    QHash<model::PropertyRef, QString> expressionErrors;
    bool cancelled = false;
    // Why the render gave no picture when it failed rather than was cancelled, for example a frame too large for
    // the memory there is; empty otherwise.
    QString error;
    // Milliseconds.
    double renderTime = 0.0;
};

} // namespace qv::render
