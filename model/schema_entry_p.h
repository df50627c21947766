// Shorthands for writing the built-in schema tables.
#pragma once

#include "model/property_meta.h"

#include <QString>
#include <QVariant>

#include <limits>
#include <memory>

namespace qv::model::schema {

inline constexpr double kNoBound = std::numeric_limits<double>::infinity();

enum EntryFlag : int {
    EntrySpatial = 1,
    EntryStatic = 2,  // not animatable
    EntryInteger = 4, // whole numbers, shown with 0 decimals
};

// An entry with bounds, slider range and unit set on top of the presets of its type. The unit is UTF-8.
inline std::shared_ptr<PropertyMeta> rangedMeta(const char* id, const char* displayName, ValueType type,
                                                const QVariant& defaultValue, double min, double max, double sliderMin,
                                                double sliderMax, const char* unit, int flags = 0)
{
    auto meta = std::make_shared<PropertyMeta>(id, displayName, type, defaultValue);
    meta->min = min;
    meta->max = max;
    meta->sliderMin = sliderMin;
    meta->sliderMax = sliderMax;
    meta->unit = QString::fromUtf8(unit);
    meta->spatial = (flags & EntrySpatial) != 0;
    meta->animatable = (flags & EntryStatic) == 0;
    if (flags & EntryInteger) {
        meta->integer = true;
        meta->decimals = 0;
    }
    return meta;
}

// An entry that keeps the empty entry's ranges and the presets of its type.
inline std::shared_ptr<PropertyMeta> plainMeta(const char* id, const char* displayName, ValueType type,
                                               const QVariant& defaultValue, int flags = 0)
{
    auto meta = std::make_shared<PropertyMeta>(id, displayName, type, defaultValue);
    meta->spatial = (flags & EntrySpatial) != 0;
    meta->animatable = (flags & EntryStatic) == 0;
    return meta;
}

} // namespace qv::model::schema
