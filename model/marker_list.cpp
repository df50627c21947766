/*
 * Keeps marker lists ordered by time. A marker is looked up by any time within the key time
 * tolerance of its own, through one linear scan that returns the first match in list order.
 * Inserting either overwrites that match or appends and sorts the list again.
 */
#include "model/marker_list.h"

#include "model/keyframe.h"

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// A NaN time, asked for or stored, never matches, so the result for it is -1.
qsizetype markerAt(const QList<Marker>& markers, double time)
{
    for (qsizetype i = 0; i < markers.size(); ++i) {
        if (std::abs(markers.at(i).time - time) <= kKeyTimeTolerance)
            return i;
    }
    return -1;
}

// NaN times sort last so the order stays a strict weak ordering.
bool earlier(const Marker& a, const Marker& b)
{
    if (std::isnan(a.time))
        return false;
    if (std::isnan(b.time))
        return true;
    return a.time < b.time;
}

} // namespace

void insertMarker(QList<Marker>& markers, const Marker& marker)
{
    const qsizetype index = markerAt(markers, marker.time);
    if (index >= 0) {
        markers[index] = marker;
        return;
    }
    markers.append(marker);
    // The sort is stable, so the appended marker stays after any others of equal time.
    std::stable_sort(markers.begin(), markers.end(), earlier);
}

bool removeMarkerAt(QList<Marker>& markers, double time)
{
    const qsizetype index = markerAt(markers, time);
    if (index < 0)
        return false;
    markers.removeAt(index);
    return true;
}

const Marker* findMarkerAt(const QList<Marker>& markers, double time)
{
    const qsizetype index = markerAt(markers, time);
    return index < 0 ? nullptr : &markers.at(index);
}

QList<Marker> sortedMarkers(QList<Marker> markers)
{
    std::stable_sort(markers.begin(), markers.end(), earlier);
    return markers;
}

} // namespace qv::model
