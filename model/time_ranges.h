// Time ranges of the snapshot diff: (begin, end) in seconds, empty when begin is not below end.
#pragma once

#include "model/property_ref.h"

#include <limits>

namespace qv::model {

class Property;

inline TimeRange unboundedTimeRange()
{
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

inline bool isEmptyTimeRange(const TimeRange& range)
{
    return !(range.first < range.second);
}

// The common part, or (0, 0) when there is none.
TimeRange intersectTimeRanges(const TimeRange& a, const TimeRange& b);
// The smallest range covering both; an empty range adds nothing.
TimeRange uniteTimeRanges(const TimeRange& a, const TimeRange& b);
// Where two versions of a property may evaluate differently: between the last unchanged key before the change
// and the first unchanged key after it, those keys included.
TimeRange propertyDirtyRange(const Property& before, const Property& after);

} // namespace qv::model
