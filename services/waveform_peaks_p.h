// How finely the footage's waveforms are read, for the project panel's thumbnails and the footage manager alike.
#pragma once

namespace qv::services {

// Fewest audio samples one waveform peak covers, however wide the picture or fine the request.
inline constexpr int kMinSamplesPerBucket = 256;

} // namespace qv::services
