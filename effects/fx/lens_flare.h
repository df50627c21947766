// Lens Flare of the Generate category: the three lens presets and the flare's light at a point.
#pragma once

#include <QPointF>

#include <vector>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

// A ghost on the flare axis; position and size in frame diagonals.
struct LensElement
{
    float position = 0;
    float size = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    float intensity = 0;
    // 0 soft blob, 1 ring with a faint fill, 2 disc brightening to its rim.
    int shape = 0;
};

// Sizes and radii in frame diagonals; a strength of 0 turns that part off.
struct LensPreset
{
    float coreSize = 0;
    float haloSize = 0;
    float haloStrength = 0;
    float ringRadius = 0;
    float ringWidth = 0;
    float ringStrength = 0;
    float streakStrength = 0;
    float starStrength = 0;
    float starCount = 0;
    float anamorphicStrength = 0;
    float tintR = 0;
    float tintG = 0;
    float tintB = 0;
    std::vector<LensElement> elements;
};

// 1 "35mm Prime", 2 "105mm Prime", anything else "50-300mm Zoom".
LensPreset lensPreset(int lensType);

// The flare's light (before brightness) at offset (dx, dy) pixels from its centre, for a frame diagonal and the axis
// from the centre to the middle of the frame.
void flareLight(const LensPreset& preset, double diagonal, QPointF axis, double dx, double dy, float rgb[3]);

core::FrameBuffer lensFlareFx(const core::FrameBuffer& input, const core::EffectContext& context);

} // namespace qv::effects::fx
