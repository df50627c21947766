// Typed values of the numeric fields: small arithmetic and entries relative to the current value.
#pragma once

#include <optional>

class QString;

namespace qv::ui {

// "+=5", "-=5", "*=2", "/=2", "*2" and "/2" act on current; anything else is an absolute expression of numbers, "+",
// "-", "*", "/" and parentheses, with "." or "," as the decimal separator. Empty for text that does not parse
// completely, nests deeper than 32 levels, divides by zero or gives a value that is not finite.
std::optional<double> evaluateTypedValue(const QString& text, double current);

} // namespace qv::ui
