/*
 * Makes grey fractal noise. fractalSettings turns the parameters into a transform from buffer
 * offsets to noise space and a list of octaves, each with its own frequency, weight, fade,
 * rotation, seed and offset. fractalValue sums noise3 over those octaves at one position, then
 * shapes and normalises the sum by fractal type. fractalNoiseFx builds the settings once per
 * render and reads them by reference for every pixel centre. It applies invert, contrast,
 * brightness and the overflow rule and writes the grey through generate at the effect's opacity.
 */
#include "effects/fx/fractal_noise.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/fx/generate_p.h"
#include "effects/fx/generate_template.h"
#include "effects/fx/noise.h"
#include "effects/fx/warp.h"

#include <cmath>
#include <numbers>

namespace qv::effects::fx {

using core::EffectContext;
using core::FrameBuffer;
using namespace generate_detail;

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

float overflowed(float u, int overflow)
{
    switch (overflow) {
    case 0:
        u = std::clamp(u, 0.0f, 1.0f);
        break;
    case 1:
        if (u > 0.8f)
            u = 0.8f + 0.2f * (1 - std::exp(-(u - 0.8f) / 0.2f));
        else if (u < 0.2f)
            u = 0.2f - 0.2f * (1 - std::exp(-(0.2f - u) / 0.2f));
        break;
    case 2:
        u = std::fmod(std::abs(u), 2.0f);
        if (u > 1)
            u = 2 - u;
        break;
    default:
        u = std::clamp(u, 0.0f, 64.0f);
        break;
    }
    return std::isfinite(u) ? u : 0.0f;
}

} // namespace

FractalSettings fractalSettings(const FrameBuffer& input, const EffectContext& context)
{
    const Geom geom = bufferGeom(input, context);
    FractalSettings settings;
    settings.type = std::clamp(whole(context, "fractalType", 0), 0, 9);
    settings.noiseType = std::clamp(whole(context, "noiseType", 2), 0, 3);

    double across, down;
    // Scale percentages are multiplied by the render scale. abs and the 0.1 floor keep both
    // divisors positive.
    if (flag(context, "uniformScaling", true)) {
        across = down = std::max(std::abs(number(context, "scale", 100)), 0.1) * geom.scale;
    } else {
        across = std::max(std::abs(number(context, "scaleWidth", 100)), 0.1) * geom.scale;
        down = std::max(std::abs(number(context, "scaleHeight", 100)), 0.1) * geom.scale;
    }
    double sine, cosine;
    sinCosDegrees(number(context, "rotation", 0), sine, cosine);
    // Rotates the offset by the rotation angle and divides each axis by its scale. At scale 100,
    // no rotation and render scale 1, a 100-pixel step moves one unit in noise space.
    settings.m00 = cosine / across;
    settings.m01 = sine / across;
    settings.m10 = -sine / down;
    settings.m11 = cosine / down;
    const QPointF offsetPoint = bufferPoint(context, "offsetTurbulence");
    settings.offsetPointX = offsetPoint.x();
    settings.offsetPointY = offsetPoint.y();
    settings.evolution = evolution(number(context, "evolution", 0), flag(context, "cycleEvolution", false),
                                   whole(context, "cycleRevolutions", 1));

    // The complexity's fractional part becomes the last octave's weight, e.g. 6.4 gives seven
    // octaves, the seventh at 0.4.
    const double complexity = std::clamp(number(context, "complexity", 6), 1.0, 20.0);
    const int count = int(std::ceil(complexity));
    // Sub Influence is the amplitude factor per octave. Sub Scaling is the feature size per
    // octave, so frequency grows by 100 / 56, about 1.786, at the default.
    const double influence = std::clamp(number(context, "subInfluence", 70), 0.0, 10000.0) / 100;
    const double growth = 100 / std::clamp(number(context, "subScaling", 56), 10.0, 10000.0);
    const double turn = number(context, "subRotation", 0) * kRadiansPerDegree;
    const QPointF subOffset = framePoint(context, "subOffset");
    // The context seed and the Random Seed parameter are both mixed into every octave's seed and
    // lattice offset, so changing either changes the whole pattern.
    const quint32 h0 = mix32(context.seed ^ 0x599B5457u);
    const quint32 randomSeed = quint32(whole(context, "randomSeed", 0));
    const quint32 base = mix32(h0 ^ (0x85EBCA6Bu + randomSeed * 0x9E3779B1u));
    const double finest = std::min(across, down);

    double f = 1, a = 1, weights = 0, squares = 0;
    settings.octaves.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Octave octave;
        const double part = complexity >= i + 1 ? 1.0 : complexity - i;
        // Cloudy also damps octave i by 0.75 to the power i.
        const double cloud = settings.type == 7 ? std::pow(0.75, i) : 1.0;
        octave.frequency = f;
        octave.weight = part * a * cloud;
        // finest / f is an octave's feature size in pixels. The octave fades out as that nears one
        // pixel, e.g. finest 100 gives fade 1 at f = 50, 0.25 at f = 80 and 0 at f = 100.
        octave.fade = std::clamp(finest / f - 1, 0.0, 1.0);
        octave.sin = std::sin(i * turn);
        octave.cos = std::cos(i * turn);
        octave.seed = mix32(base ^ (0x524E0506u + quint32(i) * 0x9E3779B1u));
        // The Sub Offset, in noise units, is multiplied by the octave index, so each finer octave
        // drifts further than the one before.
        octave.offsetX = unit(mix32(octave.seed ^ 0x2423441Cu)) * 97.0 + subOffset.x() / across * i;
        octave.offsetY = unit(mix32(octave.seed ^ 0xC25ABDCDu)) * 97.0 + subOffset.y() / down * i;
        settings.octaves.push_back(octave);
        weights += octave.weight;
        squares += octave.weight * octave.weight;
        f *= growth;
        // Finer octaves would only sample the lattice far past the noise's usable range.
        if (!std::isfinite(f) || f > 1e12)
            break;
        // Amplitudes fall geometrically: 1, 0.7, 0.49 and so on at the default influence.
        a *= influence;
    }
    // Non-positive totals fall back to 1, so the normalising divisions never divide by zero.
    settings.n1 = weights > 0 ? weights : 1.0;
    settings.n2 = squares > 0 ? std::sqrt(squares) : 1.0;
    return settings;
}

float fractalValue(const FractalSettings& settings, double x, double y)
{
    const double dx = x - settings.offsetPointX, dy = y - settings.offsetPointY;
    const double u = settings.m00 * dx + settings.m01 * dy;
    const double v = settings.m10 * dx + settings.m11 * dy;
    const int type = settings.type;
    const double turns = settings.evolution.turns;
    const int cycle = settings.evolution.cycle;
    float prev = 0;
    double sum = 0, peak = 0, ridge = 1;
    for (const Octave& octave : settings.octaves) {
        double nx = (octave.cos * u - octave.sin * v) * octave.frequency + octave.offsetX;
        double ny = (octave.sin * u + octave.cos * v) * octave.frequency + octave.offsetY;
        // Dynamic types warp each octave's position by the previous octave's value. Type 4 shifts
        // it diagonally by 0.35 times that value. Type 5 moves it 0.45 along an angle of four
        // times that value in radians.
        if (type == 4) {
            nx += 0.35 * prev;
            ny -= 0.35 * prev;
        } else if (type == 5) {
            nx += 0.45 * std::cos(4 * prev);
            ny += 0.45 * std::sin(4 * prev);
        }
        const float l = noise3(nx, ny, turns, octave.seed, settings.noiseType, cycle);
        // An octave's contribution is its fade times its weight, so octaves finer than a pixel add
        // nothing.
        const double e = octave.fade * octave.weight;
        switch (type) {
        case 1:
            sum += double(l) * l * e;
            break;
        case 2:
            sum += std::abs(l) * e;
            break;
        case 3:
            sum += std::sqrt(std::abs(l)) * e;
            break;
        case 6:
            peak = std::max(peak, (0.5 * l + 0.5) * e);
            break;
        // Terrain weights each octave by the ridge of the one before, clamped to [0, 1], so detail
        // gathers on the ridges.
        case 8: {
            const double h = (1 - std::abs(l)) * (1 - std::abs(l));
            sum += h * e * ridge;
            ridge = std::clamp(1.5 * h, 0.0, 1.0);
            break;
        }
        case 9: {
            const double h = 1 - std::abs(l);
            const double h2 = h * h, h4 = h2 * h2;
            sum += h4 * h4 * e;
            break;
        }
        default:
            sum += l * e;
            break;
        }
        prev = l;
    }
    // Sums of non-negative terms (types 1, 2, 3, 8, 9) are divided by the sum of weights n1.
    // Signed sums (types 0, 4, 5, 7) are divided by the root of the sum of squares n2 and centred
    // on 0.5. Cloudy then passes that through smoothstep between 0.1 and 0.9. Max uses its peak
    // unnormalised.
    switch (type) {
    case 1:
        return float(sum / settings.n1 * 3);
    case 2:
        return float(sum / settings.n1 * 1.7);
    case 3:
        return float((sum / settings.n1 - 0.15) * 1.3);
    case 6:
        return float(peak * 1.15);
    case 7:
        return float(smoothstep(0.1, 0.9, sum * 0.5 / settings.n2 * 1.25 + 0.5));
    case 8:
        return float(sum / settings.n1 * 1.3);
    case 9:
        return float(sum / settings.n1 * 2.4);
    default:
        return float(sum * 0.5 / settings.n2 * 1.25 + 0.5);
    }
}

FrameBuffer fractalNoiseFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const float k = float(opacity(context));
    const Blend mode = blendParam(context, 1);
    // Zero opacity returns the input without rendering, except with blend mode none, where
    // rendering still goes ahead.
    if (k <= 0 && mode != Blend::none)
        return input;
    const Geom geom = bufferGeom(input, context);
    const FractalSettings settings = fractalSettings(input, context);
    const bool invert = flag(context, "invert", false);
    const float contrast = float(number(context, "contrast", 100) / 100);
    const float brightness = float(number(context, "brightness", 0) / 100);
    const int overflow = whole(context, "overflow", 3);
    // The row callback computes the row's centre once. The pixel callback it returns samples at
    // pixel centres, writes the grey into rgb and returns the opacity k.
    return generate(input, context, geom, mode, [&](int y) {
        const double cy = y + 0.5;
        return [&, cy](int x, float* rgb) {
            const float o = fractalValue(settings, x + 0.5, cy);
            // Contrast stretches around 0.5 before brightness is added, e.g. a value of 0.7 at
            // contrast 200 and brightness 10 gives 1.0. A non-finite fractal value gives black.
            const float u = std::isfinite(o)
                                ? overflowed(((invert ? 1 - o : o) - 0.5f) * contrast + 0.5f + brightness, overflow)
                                : 0.0f;
            rgb[0] = rgb[1] = rgb[2] = u;
            return k;
        };
    });
}

} // namespace qv::effects::fx
