// References to properties and keyframes from outside their layer.
#pragma once

#include "model/id.h"

#include <QMetaType>
#include <QString>

#include <utility>

namespace qv::model {

// Names one property from outside its layer: composition, layer and the path inside the layer.
struct PropertyRef
{
    Id compId = 0;
    Id layerId = 0;
    QString path;

    friend bool operator==(const PropertyRef&, const PropertyRef&) = default;
};

size_t qHash(const PropertyRef& ref, size_t seed = 0);

// One keyframe of a property, by its time.
struct KeyRef
{
    Id compId = 0;
    Id layerId = 0;
    QString path;
    double time = 0.0;

    PropertyRef propertyRef() const { return {compId, layerId, path}; }
    // Same property and times within the key tolerance.
    bool matches(const PropertyRef& ref, double keyTime) const;
};

// Seconds (begin, end); empty when begin is not below end.
using TimeRange = std::pair<double, double>;

} // namespace qv::model

Q_DECLARE_METATYPE(qv::model::PropertyRef)
