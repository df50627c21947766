// Fractal Noise of the Generate category: its per-render settings and the fractal value at a buffer position.
#pragma once

#include "effects/fx/framework.h"

#include <QtGlobal>

#include <vector>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

struct Octave
{
    double frequency = 1.0;
    double weight = 1.0;
    double fade = 1.0;
    double sin = 0.0;
    double cos = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    quint32 seed = 0;
};

// Built once per render from the parameters and read by every pixel.
struct FractalSettings
{
    // 0 Basic, 1 Turbulent Smooth, 2 Turbulent Basic, 3 Turbulent Sharp, 4 Dynamic, 5 Dynamic Twist, 6 Max,
    // 7 Cloudy, 8 Terrain, 9 Strings.
    int type = 0;
    int noiseType = 2;
    // From a buffer offset against the offset point to noise coordinates.
    double m00 = 1.0;
    double m01 = 0.0;
    double m10 = 0.0;
    double m11 = 1.0;
    double offsetPointX = 0.0;
    double offsetPointY = 0.0;
    Evolution evolution;
    std::vector<Octave> octaves;
    // The sum of the weights and the root of the sum of their squares, 1 when not positive.
    double n1 = 1.0;
    double n2 = 1.0;
};

FractalSettings fractalSettings(const core::FrameBuffer& input, const core::EffectContext& context);

// The value at buffer position (x, y), before invert, contrast, brightness and overflow.
float fractalValue(const FractalSettings& settings, double x, double y);

core::FrameBuffer fractalNoiseFx(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::fx
