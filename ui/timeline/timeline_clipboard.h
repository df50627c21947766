// TimelineClipboard: what the timeline copied, one per process, and its round trip through the system clipboard.
#pragma once

#include "model/id.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace qv::ui {

// The system clipboard's format of a timeline copy.
inline constexpr char timelineFragmentMimeType[] = "application/x-quorvane-frayline-fragment";

struct TimelineClipboard
{
    // "layers", "keyframes", "effects", "masks" or "shapes"; empty when nothing was copied.
    QString kind;
    QJsonArray parts;
    // Keyframes only, one per part: the layer it came from, and its earliest key's time after the earliest overall.
    QList<model::Id> sourceLayers;
    QList<double> offsets;
    // The composition the timeline showed at the copy.
    model::Id sourceComp = 0;
};

TimelineClipboard& timelineClipboard();
// Publishes the payload on the system clipboard.
void writeTimelineClipboard();
// Takes the system clipboard's payload when it carries the timeline's format; leaves the payload alone otherwise.
void readTimelineClipboard();

} // namespace qv::ui
