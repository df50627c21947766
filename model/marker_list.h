// Marker lists of compositions and layers: kept sorted by time, markers of equal time in the order they came.
#pragma once

#include "model/marker.h"

#include <QList>

namespace qv::model {

// A marker within the key time tolerance of the new one takes all its fields in place; otherwise the new marker
// joins the list at its time, after any of equal time.
void insertMarker(QList<Marker>& markers, const Marker& marker);
// Removes the first marker within the key time tolerance of time; false when there is none.
bool removeMarkerAt(QList<Marker>& markers, double time);
// The first marker within the key time tolerance of time; null when there is none.
const Marker* findMarkerAt(const QList<Marker>& markers, double time);
// Stable by time; markers without a valid time go last.
QList<Marker> sortedMarkers(QList<Marker> markers);

} // namespace qv::model
