// The fx family's blend modes for putting a colour onto a pixel, its colour helpers, and blend with original.
#pragma once

#include "effects/fx/rgba.h"

#include <QStringList>

namespace qv::core {
class FrameBuffer;
} // namespace qv::core

namespace qv::effects::fx {

// The stored value of a blend-mode choice is its index in blendModeChoices.
enum class Blend : int {
    none,
    normal,
    add,
    multiply,
    screen,
    overlay,
    softLight,
    hardLight,
    colorDodge,
    colorBurn,
    darken,
    lighten,
    difference,
    exclusion,
    hue,
    saturation,
    color,
    luminosity,
};

// "Normal" to "Luminosity", translated.
QStringList blendModeNames();
// "None" and then blendModeNames.
QStringList blendModeChoices();

// B(base, blend) of one straight channel for the separable modes; the blend value for every other mode.
float blendChannel(Blend mode, float base, float blend);
// The straight colour composited over the premultiplied base at the opacity.
void blendPixel(Blend mode, const Rgba& base, const float colour[3], float opacity, Rgba& out);

void setLum(const float colour[3], float luminosity, float out[3]);
void setSat(const float colour[3], float saturation, float out[3]);
// Hue and saturation 0 for greys; hue from 0 up to 1.
void rgbToHsl(float r, float g, float b, float& hue, float& saturation, float& lightness);

// Mixes the result toward the original by the percentage, in place; nothing for mismatched sizes.
void blendWithOriginal(core::FrameBuffer& result, const core::FrameBuffer& original, double percent);

} // namespace qv::effects::fx
