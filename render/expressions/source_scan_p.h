#pragma once

// Finds where an expression's text breaks off or closes more than it opened, in the user's own lines and columns.

#include <QString>

#include <optional>

namespace qv::render::detail {

struct SourcePlace
{
    QString message;
    // 1-based, in the expression's own text.
    int line = 0;
    int column = 0;
    // A bracket still open where the text ends: an earlier fault may be the real one.
    bool openAtEnd = false;
};

// The first bracket closed without an opener, or else a string, template or comment left open at the end, or else
// the innermost bracket still open there; nullopt when the text's brackets, quotes and comments all close.
std::optional<SourcePlace> unbalancedPlace(const QString& source);

} // namespace qv::render::detail
