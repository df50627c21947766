// How strictly a reader of the project file treats problems.
#pragma once

namespace qv::model {

// How a reader treats problems: Strict fails on every problem (pasting, console specifications);
// Lenient turns warnings into "warning: " lines, keeps unknown keys and goes on (opening a file).
enum class Strictness : int { Strict = 0, Lenient = 1 };

} // namespace qv::model
