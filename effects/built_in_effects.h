// Registration of every built-in effect into the process's effect registry.
#pragma once

namespace qv::effects {

// The detail family, then the fx family, once per process: later calls return at once, concurrent callers wait for
// the first. Nothing throws.
void registerBuiltInEffects();

} // namespace qv::effects
