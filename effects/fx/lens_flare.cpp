/*
 * Renders Lens Flare additively over every pixel. lensPreset turns the lens type into fixed shape
 * constants and a list of ghost elements. flareLight evaluates the light at one offset from the
 * flare centre, measured in frame diagonals, so the flare scales with the frame. lensFlareFx then
 * adds that light, scaled by brightness and by "blendWithOriginal", onto the source. No pixel is
 * copied as it is, since the light reaches the whole buffer.
 */
#include "effects/fx/lens_flare.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/fx/framework.h"
#include "effects/fx/generate_p.h"
#include "effects/fx/noise.h"

#include <cmath>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using namespace generate_detail;

namespace {

float smooth(float z)
{
    // Smoothstep over 0..1: 0 at 0, 1 at 1, with flat ends.
    return z * z * (3 - 2 * z);
}

float ghost(const LensElement& element, float t)
{
    // Shape 1 is a ring, a faint 0.15 fill fading out over t 0.9..1 plus a sharp peak at t = 1.
    // Shape 2 is a disc rising from 0.45 at the centre to 1 at the rim, fading over t 0.88..1. Any
    // other shape is a Gaussian blob.
    switch (element.shape) {
    case 1:
        return 0.15f * smooth(std::clamp((t - 1) / (0.9f - 1), 0.0f, 1.0f)) + std::exp(-(t - 1) * (t - 1) / 0.02f);
    case 2:
        return (0.55f * t * t + 0.45f) * smooth(std::clamp((t - 1) / -0.12f, 0.0f, 1.0f));
    default:
        return std::exp(-2 * t * t);
    }
}

float square(float v)
{
    return v * v;
}

} // namespace

LensPreset lensPreset(int lensType)
{
    LensPreset p;
    // Lens types 1 and 2 have their own presets, and every other value takes the last one.
    if (lensType == 1) {
        p = {0.01f, 0.035f, 0.9f, 0.16f, 0.006f, 0.1f, 0.25f, 0.9f, 3, 0, 1.0f, 0.93f, 0.8f, {}};
        p.elements = {{0.55f, 0.03f, 0.55f, 0.75f, 1, 0.22f, 2},
                      {1.35f, 0.075f, 1, 0.6f, 0.3f, 0.16f, 1},
                      {1.8f, 0.022f, 0.6f, 1, 0.7f, 0.28f, 0},
                      {2.2f, 0.05f, 0.9f, 0.5f, 1, 0.14f, 2}};
    } else if (lensType == 2) {
        p = {0.014f, 0.085f, 1.1f, 0.3f, 0.02f, 0.07f, 0.1f, 0, 2, 1.0f, 0.95f, 0.95f, 1.0f, {}};
        p.elements = {{0.7f, 0.09f, 0.5f, 0.65f, 1, 0.13f, 0},
                      {1.5f, 0.16f, 1, 0.8f, 0.55f, 0.09f, 0},
                      {2, 0.045f, 0.55f, 1, 0.85f, 0.16f, 2}};
    } else {
        p = {0.012f, 0.05f, 1.0f, 0.21f, 0.01f, 0.16f, 0.55f, 0, 2, 0, 1.0f, 0.95f, 0.86f, {}};
        p.elements = {{0.35f, 0.02f, 0.45f, 0.6f, 1, 0.3f, 0}, {0.6f, 0.045f, 0.45f, 1, 0.55f, 0.16f, 1},
                      {0.9f, 0.012f, 1, 1, 1, 0.4f, 0},        {1.25f, 0.06f, 1, 0.62f, 0.25f, 0.17f, 2},
                      {1.6f, 0.03f, 0.35f, 0.9f, 1, 0.22f, 2}, {1.9f, 0.105f, 0.7f, 0.4f, 1, 0.1f, 1},
                      {2.3f, 0.05f, 0.45f, 1, 0.5f, 0.15f, 2}};
    }
    return p;
}

void flareLight(const LensPreset& p, double diagonal, QPointF axis, double dx, double dy, float rgb[3])
{
    const float ex = float(dx / diagonal), ey = float(dy / diagonal);
    const float l = std::sqrt(ex * ex + ey * ey);
    const float q = square(l / p.haloSize) + 1;
    // A Gaussian core plus a halo falling as q^-1.5, e.g. at l = haloSize, q = 2 and the halo is
    // haloStrength / 2.83.
    float light = 1.6f * std::exp(-square(l) / square(p.coreSize)) + p.haloStrength / (q * std::sqrt(q));
    if (l > 1e-6f) {
        if (p.streakStrength > 0) {
            // Noise of the direction only: streaks run straight out from the centre.
            const float na = 0.5f * noise3(9 * ex / l, 9 * ey / l, 0, 20979, 2, 0) + 0.5f;
            const float nb = 0.5f * noise3(31 * ex / l, 31 * ey / l, 0, 40513, 2, 0) + 0.5f;
            light += (0.5f * nb * nb * nb + 1.4f * square(square(na))) * p.streakStrength / (square(l / 0.07f) + 1);
        }
        if (p.starStrength > 0) {
            // |cos(n·angle)| peaks 2n times per turn, and the power of 60 narrows each peak to a
            // spike, e.g. a count of 3 gives 6 rays.
            const float c = std::abs(std::cos(std::atan2(ey, ex) * p.starCount + 0.4f));
            light += std::pow(c, 60.0f) * p.starStrength * std::exp(-l / 0.11f);
        }
    }
    if (p.anamorphicStrength > 0)
        light += p.anamorphicStrength * 0.9f * std::exp(-square(ey / 0.0035f)) / (square(ex / 0.28f) + 1);
    float r = light * p.tintR, g = light * p.tintG, b = light * p.tintB;
    // Added after the tint so the streak keeps its own bluish colour.
    if (p.anamorphicStrength > 0) {
        const float a = p.anamorphicStrength * 0.35f * std::exp(-square(ey / 0.012f)) / (square(ex / 0.35f) + 1);
        b += a;
        r += 0.35f * a;
        g += 0.55f * a;
    }
    // Red outside, blue inside.
    const float ring = l - p.ringRadius;
    // Each channel peaks at a different radius, red at ringRadius + 0.6 width and blue at
    // ringRadius - 0.6 width, which splits the ring into colours.
    r += p.ringStrength * std::exp(-square((ring - 0.6f * p.ringWidth) / p.ringWidth));
    g += p.ringStrength * std::exp(-square(ring / p.ringWidth));
    b += p.ringStrength * std::exp(-square((ring + 0.6f * p.ringWidth) / p.ringWidth));
    for (const LensElement& element : p.elements) {
        // Each ghost sits at position times axis from the flare centre: position 1 falls on the
        // frame centre, and 2 sits mirrored beyond it.
        const double u = (dx - axis.x() * element.position) / diagonal;
        const double w = (dy - axis.y() * element.position) / diagonal;
        // Most pixels lie beyond every ghost: skip them before the root.
        const double reach = 3.0 * element.size;
        if (u * u + w * w > reach * reach)
            continue;
        const float t = float(std::sqrt(u * u + w * w)) / element.size;
        if (t > 3)
            continue;
        const float glow = ghost(element, t) * element.intensity;
        r += glow * element.red;
        g += glow * element.green;
        b += glow * element.blue;
    }
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

FrameBuffer lensFlareFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double b = number(context, "blendWithOriginal", 0);
    // Brightness 0..1000% becomes a factor of 0..10.
    const float brightness = float(std::clamp(number(context, "flareBrightness", 100), 0.0, 1000.0) / 100);
    if (b >= 100 || !(brightness > 0))
        return input;
    const Geom geom = bufferGeom(input, context);
    const QPointF centre = bufferPoint(context, "flareCenter");
    const LensPreset preset = lensPreset(whole(context, "lensType", 0));
    const double diagonal =
        std::max(std::sqrt(geom.frameWidth * geom.frameWidth + geom.frameHeight * geom.frameHeight), 1.0);
    // Points from the flare centre to the frame centre, so the ghosts line up through the middle
    // of the frame.
    const QPointF axis(geom.offsetX + geom.frameWidth / 2 - centre.x(),
                       geom.offsetY + geom.frameHeight / 2 - centre.y());
    // "blendWithOriginal" dims the added light, e.g. 25 keeps 0.75 of it.
    const float keep = 1 - float(std::clamp(b, 0.0, 100.0) / 100);

    const int width = input.width();
    return eachRow(input, context.cancel, [&](int y, const float* s, float* o) {
        const double dy = y + 0.5 - centre.y();
        for (int x = 0; x < width; ++x, s += 4, o += 4) {
            float rgb[3];
            flareLight(preset, diagonal, axis, x + 0.5 - centre.x(), dy, rgb);
            for (float& c : rgb)
                c *= brightness;
            // The coverage of the light is its brightest channel, held to 0..1.
            const float a = std::clamp(std::max({rgb[0], rgb[1], rgb[2], 0.0f}), 0.0f, 1.0f);
            o[0] = s[0] + rgb[0] * keep;
            o[1] = s[1] + rgb[1] * keep;
            o[2] = s[2] + rgb[2] * keep;
            // Alpha grows only where the source is not opaque, e.g. a source alpha of 0.5 with a =
            // 1 and keep = 1 gives 1.
            o[3] = s[3] + keep * (1 - std::clamp(s[3], 0.0f, 1.0f)) * a;
        }
    });
}

} // namespace qv::effects::fx
