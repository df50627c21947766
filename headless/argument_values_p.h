// Shared by the code that turns what a tool caller wrote into ids, positions and times.
#pragma once

#include "model/id.h"

#include <QString>

namespace qv::headless {

// Beyond 2^53 a double no longer holds every whole number, so a number there names no id, position or frame.
inline constexpr double kLargestExactWhole = 9007199254740992.0;

// A lookup that names nothing: the id 0, with *message set when asked for.
inline model::Id failedLookup(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return 0;
}

} // namespace qv::headless
