// Shared by the code that turns what a tool caller wrote into ids, positions and times.
#pragma once

#include "model/id.h"

#include <QString>

class QJsonValue;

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

// Rounding 42.5 would quietly act on id 43, so a number that is not whole names nothing. True, with *message set
// to a text naming the key, when the value is such a number; 43.0 and every other value pass.
bool fractionalId(const QJsonValue& value, const QString& key, QString* message);

} // namespace qv::headless
