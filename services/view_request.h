// What a view asks the preview engine for, and the frames the engine answers with.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace qv::services {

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
