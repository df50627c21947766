/*
 * Marker equality holds only when time, comment, duration and label all match.
 */
#include "model/marker.h"

namespace qv::model {

bool operator==(const Marker& a, const Marker& b)
{
    return a.time == b.time && a.comment == b.comment && a.duration == b.duration && a.label == b.label;
}

} // namespace qv::model
