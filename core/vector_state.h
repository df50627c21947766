// The state of the wide vector registers that SSE loops inherit from whatever ran before them on their thread.
#pragma once

namespace qv::core {

// Clears the upper halves of the AVX registers where the processor has them; does nothing elsewhere. The lower 128
// bits, all that SSE code uses, keep their values. Library code can return with those halves in use (Qt's string
// hashing does, for short keys), and while they are, SSE pixel loops ran up to three times slower (AMD EPYC with
// AVX-512). parallelRows calls it before every chunk; call it on each thread before such a loop that runs elsewhere.
void clearUpperVectorState();

} // namespace qv::core
