// Colour helpers shared by the colour, channel and keying effects: channel reads, HSL and luminance.
#pragma once

namespace qv::effects::detail {

// 0..3: R, G, B, A as given; 4: Rec. 709 luma; 5: hue; 6: lightness; any other index: saturation (the last three of
// the colour clamped to 0..1).
float channelValue(int index, const float* pixel);

// Hue in 0..1 (wrapping), saturation and lightness in 0..1.
void hslToRgb(float hue, float saturation, float lightness, float& r, float& g, float& b);
// No clamping of the values passed in; a grey gives hue 0 and saturation 0.
void rgbToHsl(float r, float g, float b, float& hue, float& saturation, float& lightness);

// Moves the colour to the target Rec. 709 luminance, then pulls it toward that luminance until no channel is below 0
// or above the limit.
void setLuminance(float& r, float& g, float& b, float target, float limit);

inline float luma709(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

} // namespace qv::effects::detail
