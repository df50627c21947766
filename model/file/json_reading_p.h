// Reading helpers shared by the readers of the project file and the clipboard fragment.
#pragma once

#include "model/file/json_reading.h"
#include "model/id.h"

#include <QString>

#include <cmath>

namespace qv::model {

// Ids stay below 2^53, so a double holds each of them exactly.
inline constexpr double kMaxId = 9e15;

// Halves away from zero; callers pass values already clamped to their range.
inline int roundedInt(double x)
{
    return int(std::round(x));
}

inline Id readId(ObjectReader& reader, const QString& key)
{
    return Id(std::llround(reader.number(key, 0, 0, kMaxId)));
}

// What a colour may look like, for messages.
inline QString colourExpected()
{
    return QStringLiteral("a colour (\"#rrggbb\", \"#aarrggbb\" or [r,g,b,a] in 0..1)");
}

} // namespace qv::model
