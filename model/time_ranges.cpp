/*
 * Combines the time ranges of the snapshot diff and derives the range a property edit affects.
 * Intersection reports an empty result as (0, 0), and union ignores empty inputs.
 */
#include "model/time_ranges.h"

#include "model/property.h"

#include <algorithm>
#include <cmath>

namespace qv::model {

TimeRange intersectTimeRanges(const TimeRange& a, const TimeRange& b)
{
    const TimeRange range{std::max(a.first, b.first), std::min(a.second, b.second)};
    // An empty overlap is reported as (0, 0) whatever its bounds were.
    return isEmptyTimeRange(range) ? TimeRange{0.0, 0.0} : range;
}

TimeRange uniteTimeRanges(const TimeRange& a, const TimeRange& b)
{
    const bool aEmpty = isEmptyTimeRange(a);
    const bool bEmpty = isEmptyTimeRange(b);
    if (aEmpty && bEmpty)
        return {0.0, 0.0};
    if (aEmpty)
        return b;
    if (bEmpty)
        return a;
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

TimeRange propertyDirtyRange(const Property& before, const Property& after)
{
    // An expression may read any time, and a static value holds everywhere.
    if (before.expression != after.expression || before.expressionEnabled != after.expressionEnabled ||
        before.keyframes.isEmpty() || after.keyframes.isEmpty())
        return unboundedTimeRange();

    const QList<Keyframe>& a = before.keyframes;
    const QList<Keyframe>& b = after.keyframes;
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype leading = 0;
    while (leading < common && a.at(leading) == b.at(leading))
        ++leading;
    qsizetype trailing = 0;
    // The test against common keeps the matched suffix from overlapping the matched prefix, as
    // when keys are only inserted.
    while (leading + trailing < common && a.at(a.size() - 1 - trailing) == b.at(b.size() - 1 - trailing))
        ++trailing;

    // Same keys: the difference lies in something every time sees (meta entry, value).
    if (leading == a.size() && leading == b.size())
        return unboundedTimeRange();

    // For example, before has keys at 0, 1, 2, 3 and after changes the key at 2. Then leading is 2
    // and trailing is 1, so the range is 1..3.
    const double begin = leading > 0 ? a.at(leading - 1).t : -std::numeric_limits<double>::infinity();
    double end = trailing > 0 ? a.at(a.size() - trailing).t : std::numeric_limits<double>::infinity();
    // Unchanged neighbours that share one time would give an empty range, so the end is moved to
    // the next double to keep it non-empty.
    if (!(begin < end))
        end = std::nextafter(begin, std::numeric_limits<double>::infinity());
    return {begin, end};
}

} // namespace qv::model
