// What a view asks the preview engine for, and the frames the engine answers with.
#pragma once

#include "model/frame_rate.h"

#include <QImage>
#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qv::services {

// ViewFrame::frame of a time: the frame at time on the composition's grid (may be negative); 0 for a rate without
// frames.
inline qint64 frameAtTime(const model::FrameRate& rate, double time)
{
    if (rate.numerator < 1 || rate.denominator < 1)
        return 0;
    const double frame = std::floor(double(rate.numerator) * time / rate.denominator + 0.000001);
    // Times from views and scripts may be anything; the conversion must not overflow.
    if (std::isnan(frame))
        return 0;
    return qint64(std::clamp(frame, -9.2e18, 9.2e18));
}

inline double timeOfFrame(const model::FrameRate& rate, qint64 frame)
{
    if (rate.numerator < 1 || rate.denominator < 1)
        return 0.0;
    return double(frame) * rate.denominator / rate.numerator;
}

struct ViewRequest
{
    qint64 compId = 0;
    // Seconds; snapped to the composition's frame grid.
    double time = 0.0;
    // A Resolution; auto picks one from the composition size and targetSize.
    int resolution = 0;
    // The view's size in device pixels.
    QSize targetSize;
    // Composition pixels; null asks for the whole frame.
    QRect roi;
    // Not 0: that layer alone.
    qint64 layerId = 0;
    bool draft = false;
    // From PreviewEngine::newClientId.
    quint64 clientId = 0;
};

struct ViewFrame
{
    quint64 clientId = 0;
    qint64 compId = 0;
    // Snapped to the frame.
    double time = 0.0;
    qint64 frame = 0;
    int resolution = 1;
    // RGBA8888 premultiplied; for a region request only the region.
    QImage image;
    // The request's region of interest, composition pixels.
    QRect region;
    qint64 layerId = 0;
    bool fromCache = false;
    // A substitute at another resolution; the final frame follows.
    bool preliminary = false;
    // Shown by the playback clock to every view of the composition.
    bool playback = false;
    double renderMs = 0.0;
    QStringList messages;
};

} // namespace qv::services

Q_DECLARE_METATYPE(qv::services::ViewFrame)
