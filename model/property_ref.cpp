/*
 * Hashes property references by composition, layer and path, and matches a keyframe reference
 * against a property and a time within kKeyTimeTolerance.
 */
#include "model/property_ref.h"

#include "model/keyframe.h"

#include <QHashFunctions>

#include <cmath>

namespace qv::model {

size_t qHash(const PropertyRef& ref, size_t seed)
{
    return qHashMulti(seed, ref.compId, ref.layerId, ref.path);
}

bool KeyRef::matches(const PropertyRef& ref, double keyTime) const
{
    return compId == ref.compId && layerId == ref.layerId && path == ref.path &&
           std::abs(time - keyTime) <= kKeyTimeTolerance;
}

} // namespace qv::model
