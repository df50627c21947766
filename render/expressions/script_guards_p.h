#pragma once

// The scripts that fence expressions in: guards on the built-ins, installed before the freeze, and the entry point's
// wrapper. Private to the expression engine.

namespace qv::render::expressions {

// A function expression of (G): wraps the built-ins that can allocate or loop natively in proportion to a number or a
// length a script chooses, so that they throw a RangeError before the work starts; and counts the depth of the
// array-to-text conversions, which recurse without a stack check. Run on the global object before it is frozen.
const char* builtInGuardsScript();

// A function expression of (run, G), run after the freeze: returns the entry point wrapped so that a throw comes back
// as the wrapper's `failure` object, and gives each evaluation its own set of globals. The global object is closed to
// new properties; what a script assigns to an undeclared name lives until its evaluation ends.
const char* entryGuardScript();

} // namespace qv::render::expressions
