// Conversions between the degrees of the model and the radians of the math library.
#pragma once

#include <numbers>

namespace qv::model {

inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

} // namespace qv::model
