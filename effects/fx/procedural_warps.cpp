/*
 * Turns the parameters of five Distort effects into mapping objects and hands each one, with a
 * transparent-edged Sampler of the input, to warp() for resampling. Each effect reads its values
 * through the small readers below and picks a supersampling factor. It returns the input unchanged
 * when a value is not finite, or when a value such as a zero height or a zero angle is caught by
 * its early checks. A matching bounds function estimates in pixels how far the result can spread
 * past the frame. registerProceduralWarps declares the parameters and pairs each effect with its
 * bounds function, so the option indices read here must stay in the order registered there.
 */
#include "effects/fx/procedural_warps.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/fx/distort_p.h"
#include "effects/fx/framework.h"
#include "effects/fx/noise.h"
#include "effects/fx/sampler.h"
#include "effects/fx/warp.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace qv::effects::fx {

namespace {

using core::EffectContext;
using core::FrameBuffer;

// As stored: the callers that must return their input for a value that is not finite see it.
double raw(const EffectContext& context, const char* key, double defaultValue)
{
    return context.number(QString::fromLatin1(key), defaultValue);
}

// A value that is not finite reads as the default.
double number(const EffectContext& context, const char* key, double defaultValue)
{
    return detail::paramDouble(context, key, defaultValue);
}

// An option list comes back as its index, so the numbers compared against below follow the order
// of the lists in registerProceduralWarps.
int choice(const EffectContext& context, const char* key, int defaultValue)
{
    return context.integer(QString::fromLatin1(key), defaultValue);
}

bool flag(const EffectContext& context, const char* key, bool defaultValue)
{
    return context.boolean(QString::fromLatin1(key), defaultValue);
}

FrameBuffer waveWarpFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Height is read raw so that a non-finite value returns the input instead of turning into the
    // default; a height of zero returns it as well.
    const double height = raw(context, "waveHeight", 10);
    if (height == 0 || !std::isfinite(height))
        return input;
    double wavelength = std::abs(number(context, "waveWidth", 40));
    // The negated test turns a zero width into 0.001, so the wavelength handed on is always
    // positive; abs has already folded a negative width to its size.
    if (!(wavelength > 0.001))
        wavelength = 0.001;
    double sinD, cosD;
    sinCosDegrees(raw(context, "direction", 90), sinD, cosD);
    // A positive speed runs the waves one wavelength per second along their direction.
    const double phase = raw(context, "phase", 0) / 360 - raw(context, "waveSpeed", 1) * context.time;
    // Phase and speed are read raw, so this check is what returns the input for either one when it
    // is not finite, and for a direction whose sine comes out non-finite.
    if (!std::isfinite(sinD) || !std::isfinite(phase))
        return input;
    const int quality = choice(context, "antialiasing", 1);
    // Low, Medium and High give factors 1, 2 and 4; any index above 2 also gives 4, and any
    // negative index gives 1.
    const int supersample = quality <= 0 ? 1 : quality == 1 ? 2 : 4;
    const WaveMapping mapping{frameRect(input, context),
                              sinD,
                              cosD,
                              wavelength,
                              phase,
                              height,
                              choice(context, "waveType", 0),
                              mix32(context.seed ^ 0x35AD0989u),
                              choice(context, "pinning", 0)};
    const Sampler sampler(input, Sampler::transparent);
    return warp(input, context, sampler, supersample, 1.0f, mapping);
}

// Growth is 0 for a zero or NaN height and for pinning 1, All Edges. Otherwise the height without
// its sign goes to growthBeyond, so a height of -30 reserves the same room as 30.
int waveWarpBounds(const EffectContext& context)
{
    const double height = std::abs(raw(context, "waveHeight", 10));
    if (!(height > 0) || choice(context, "pinning", 0) == 1)
        return 0;
    return growthBeyond(context, height);
}

FrameBuffer turbulentDisplaceFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // A non-finite amount returns the input. A finite one is clamped to ±100000 before the layer
    // scale is applied, so 250000 at scale 0.5 becomes 50000.
    const double amount = raw(context, "amount", 50);
    if (!std::isfinite(amount))
        return input;
    const Geom geom = bufferGeom(input, context);
    TurbulenceSettings settings;
    settings.amount = std::clamp(amount, -100000.0, 100000.0) * geom.scale;
    // Returns the input both for a zero amount and for one that the scale brings to zero.
    if (settings.amount == 0)
        return input;
    settings.type = choice(context, "displacement", 0);
    // Options 3 to 5 are the Smoother variants. They enlarge the size by 1.6 and use noise type 3
    // with persistence 0.35 instead of type 2 with 0.5.
    const bool smoother = settings.type >= 3 && settings.type <= 5;
    // Size is held at 2 or more before scaling: a size of 100 at scale 0.5 gives 50, or 80 for a
    // Smoother type.
    settings.size = std::max(number(context, "size", 100), 2.0) * geom.scale * (smoother ? 1.6 : 1.0);
    settings.offset = bufferPoint(context, "offsetTurbulence");
    // Complexity becomes the octave count, kept within 1 to 10 and not rounded.
    settings.octaves = std::clamp(number(context, "complexity", 1), 1.0, 10.0);
    settings.evolution = evolution(raw(context, "evolution", 0), flag(context, "cycleEvolution", false),
                                   choice(context, "cycleRevolutions", 1));
    const quint32 randomSeed = quint32(choice(context, "randomSeed", 0));
    // Both the context's seed and Random Seed feed seedA; seedB is derived from seedA, so it
    // changes whenever seedA does.
    settings.seedA = mix32(mix32(context.seed ^ 0x96E432F0u) ^ (randomSeed * 0x9E3779B1u + 0x85EBCA6Bu));
    settings.seedB = mix32(settings.seedA ^ 0x57A336ECu);
    settings.noiseType = smoother ? 3 : 2;
    settings.persistence = smoother ? 0.35 : 0.5;
    // The default of 1, Pin All, matches the registered default and the default read in
    // turbulentDisplaceBounds.
    settings.pinning = choice(context, "pinning", 1);
    settings.frame = frameRect(input, context);
    const int supersample = choice(context, "antialiasing", 1) == 0 ? 2 : 4;
    const Sampler sampler(input, Sampler::transparent);
    return warp(input, context, sampler, supersample, 1.0f, TurbulenceMapping{settings});
}

// Growth happens only when Resize Layer is on and pinning is not Pin All. The reach is 1.5 times
// the clamped, scaled amount, so an amount of 50 at scale 1 asks growthBeyond for 75. A NaN amount
// makes reach NaN, which fails reach > 0 and gives 0.
int turbulentDisplaceBounds(const EffectContext& context)
{
    if (!flag(context, "resizeLayer", false) || choice(context, "pinning", 1) == 1)
        return 0;
    const double reach = std::min(std::abs(raw(context, "amount", 50)), 100000.0) * frameGeom(context).scale * 1.5;
    return reach > 0 ? growthBeyond(context, reach) : 0;
}

FrameBuffer bulgeFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    const double height = raw(context, "bulgeHeight", 1);
    const double rx = raw(context, "horizontalRadius", 50);
    const double ry = raw(context, "verticalRadius", 50);
    // Height and both radii are read raw, so non-finite values return the input rather than
    // defaults. The negated radius tests also reject a NaN radius.
    if (height == 0 || !std::isfinite(height) || !(rx > 1e-6) || !(ry > 1e-6))
        return input;
    const FrameRect frame = frameRect(input, context);
    // Taper is the taper radius as a fraction of the smaller radius: a taper of 10 with radii 50
    // and 40 gives 0.25. Any taper past the smaller radius stays at 1.
    const double taper = std::clamp(number(context, "taperRadius", 0) / std::min(rx, ry), 0.0, 1.0);
    // The last member is a tenth of the frame's shorter side, at least 1: a 640 by 360 frame gives
    // 36.
    const BulgeMapping mapping{bufferPoint(context, "bulgeCenter"),
                               rx,
                               ry,
                               std::clamp(height, -4.0, 4.0),
                               taper,
                               flag(context, "pinAllEdges", false),
                               frame,
                               std::max(1.0, 0.1 * std::min(frame.w, frame.h))};
    const int supersample = choice(context, "antialiasing", 1) == 0 ? 2 : 4;
    const Sampler sampler(input, Sampler::transparent);
    return warp(input, context, sampler, supersample, 1.0f, mapping);
}

// Growth is the larger radius, rounded up and capped at 1e6, but never more than growthToCover
// needs for the bulge's bounding box; radii of 50 and 80 give at most 80. A height of 0 or one
// that is not finite, Pin All Edges, or a radius not above 0 gives 0.
int bulgeBounds(const EffectContext& context)
{
    const double height = raw(context, "bulgeHeight", 1);
    const double rx = raw(context, "horizontalRadius", 50);
    const double ry = raw(context, "verticalRadius", 50);
    if (height == 0 || !std::isfinite(height) || flag(context, "pinAllEdges", false) || !(rx > 0) || !(ry > 0))
        return 0;
    const QPointF c = framePoint(context, "bulgeCenter");
    const int cover = growthToCover(frameGeom(context), c.x() - rx, c.y() - ry, c.x() + rx, c.y() + ry);
    return int(std::min(std::ceil(std::min(std::max(rx, ry), 1e6)), double(cover)));
}

FrameBuffer twirlFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Degrees become radians here; a non-finite angle survives the conversion and is rejected
    // below.
    const double angle = raw(context, "angle", 0) * std::numbers::pi / 180;
    const double radius = twirlRadius(context, bufferGeom(input, context));
    if (angle == 0 || !std::isfinite(angle) || !(radius > 1e-6))
        return input;
    const Sampler sampler(input, Sampler::transparent);
    return warp(input, context, sampler, 4, 1.0f, TwirlMapping{bufferPoint(context, "twirlCenter"), radius, angle});
}

// Samples the rotation at 256 radii: how far a point inside the frame can be carried past its nearest edge.
int twirlBounds(const EffectContext& context)
{
    const double angle = raw(context, "angle", 0);
    if (angle == 0 || !std::isfinite(angle))
        return 0;
    const Geom geom = frameGeom(context);
    const double radius = twirlRadius(context, geom);
    const QPointF c = framePoint(context, "twirlCenter");
    // cover is the growth needed to take in the twirl's whole square, and it bounds every value
    // returned below; 0 means that square already lies inside the frame.
    const int cover = growthToCover(geom, c.x() - radius, c.y() - radius, c.x() + radius, c.y() + radius);
    if (cover == 0)
        return 0;
    const double w = geom.frameWidth, h = geom.frameHeight;
    // edge is the distance from the center to the nearest frame side. It is negative when the
    // center lies outside the frame, and that case, a NaN, or a zero radius falls back to cover.
    const double edge = std::min({c.x(), w - c.x(), c.y(), h - c.y()});
    if (!(edge >= 0) || !(radius > 0))
        return cover;
    const double turn = std::abs(angle) * std::numbers::pi / 180;
    double farthest = 0;
    for (const QPointF corner : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)})
        farthest = std::max(farthest, std::hypot(corner.x() - c.x(), corner.y() - c.y()));
    // Radii past the farthest corner hold no frame pixels, so sampling stops at that distance or
    // at the twirl radius, whichever is smaller.
    const double reach = std::min(farthest, radius);
    double m = 0;
    for (int j = 1; j <= 256; ++j) {
        const double r = j * reach / 256;
        // A circle no larger than edge lies inside the frame, so points on it cannot be carried
        // out.
        if (edge >= r)
            continue;
        // The bound takes the rotation at radius r as the full turn scaled by (1 - r/radius)
        // squared, and the distance moved as the chord 2r·sin(t/2), which is capped at the
        // diameter 2r from half a turn on. With radius 100, a 90 degree turn and r = 50, t ≈ 0.39
        // and the chord ≈ 19.5.
        const double t = (1 - r / radius) * (1 - r / radius) * turn;
        const double chord = t < std::numbers::pi ? 2 * r * std::sin(t / 2) : 2 * r;
        // A point on a circle of radius r can end up at most r - edge past any side. With edge =
        // 40, the sample above counts min(19.5, 10) = 10.
        m = std::max(m, std::min(chord, r - edge));
    }
    // One pixel is added after rounding up, and the result never exceeds cover, so m = 10 gives
    // 11.
    return m > 0 ? std::min(int(std::ceil(m)) + 1, cover) : 0;
}

FrameBuffer polarFx(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // The percentage becomes a value from 0 to 1. A NaN passes through the clamp as NaN and, like
    // 0, returns the input below.
    const double t = std::clamp(raw(context, "interpolation", 0), 0.0, 100.0) / 100;
    const FrameRect frame = frameRect(input, context);
    if (!(t > 0) || !(frame.w > 0) || !(frame.h > 0))
        return input;
    const Sampler sampler(input, Sampler::transparent);
    // Option 0, Rect to Polar, is passed as true.
    return warp(input, context, sampler, 4, 1.0f, PolarMapping{choice(context, "typeOfConversion", 0) == 0, frame, t});
}

} // namespace

// A negative percentage counts as 0: 30 percent on a 1920 by 1080 frame gives 576 pixels.
double twirlRadius(const EffectContext& context, const Geom& frame)
{
    return std::max(raw(context, "twirlRadius", 30), 0.0) / 100 * std::max(frame.frameWidth, frame.frameHeight);
}

// Each effect gets a parameter array, a descriptor under its id in the Distort category, and a
// pair of render and bounds functions. Where an option sits in a list is the index choice()
// returns, so reordering a list changes which option each index tested above selects.
void registerProceduralWarps()
{
    const core::ParamDescriptor waveParams[] = {
        choiceParam(
            "waveType", QT_TRANSLATE_NOOP("qv::effects", "Wave Type"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "Sine"), QT_TRANSLATE_NOOP("qv::effects", "Square"),
                        QT_TRANSLATE_NOOP("qv::effects", "Triangle"), QT_TRANSLATE_NOOP("qv::effects", "Sawtooth"),
                        QT_TRANSLATE_NOOP("qv::effects", "Circle"), QT_TRANSLATE_NOOP("qv::effects", "Semicircle"),
                        QT_TRANSLATE_NOOP("qv::effects", "Uncircle"), QT_TRANSLATE_NOOP("qv::effects", "Noise"),
                        QT_TRANSLATE_NOOP("qv::effects", "Smooth Noise")}),
            0),
        pixelParam("waveHeight", QT_TRANSLATE_NOOP("qv::effects", "Wave Height"), 10, -32000, 32000, -100, 100, 0),
        pixelParam("waveWidth", QT_TRANSLATE_NOOP("qv::effects", "Wave Width"), 40, 1, 32000, 1, 400, 0),
        angleParam("direction", QT_TRANSLATE_NOOP("qv::effects", "Direction"), 90),
        floatParam("waveSpeed", QT_TRANSLATE_NOOP("qv::effects", "Wave Speed"), 1, -1000, 1000, 0, 5, 1, ""),
        choiceParam(
            "pinning", QT_TRANSLATE_NOOP("qv::effects", "Pinning"),
            optionList({QT_TRANSLATE_NOOP("qv::effects", "None"), QT_TRANSLATE_NOOP("qv::effects", "All Edges"),
                        QT_TRANSLATE_NOOP("qv::effects", "Center"), QT_TRANSLATE_NOOP("qv::effects", "Left Edge"),
                        QT_TRANSLATE_NOOP("qv::effects", "Top Edge"), QT_TRANSLATE_NOOP("qv::effects", "Right Edge"),
                        QT_TRANSLATE_NOOP("qv::effects", "Bottom Edge"),
                        QT_TRANSLATE_NOOP("qv::effects", "Horizontal Edges"),
                        QT_TRANSLATE_NOOP("qv::effects", "Vertical Edges")}),
            0),
        angleParam("phase", QT_TRANSLATE_NOOP("qv::effects", "Phase"), 0),
        choiceParam("antialiasing", QT_TRANSLATE_NOOP("qv::effects", "Antialiasing (Best Quality)"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Low"), QT_TRANSLATE_NOOP("qv::effects", "Medium"),
                                QT_TRANSLATE_NOOP("qv::effects", "High")}),
                    1),
    };
    core::EffectDescriptor wave =
        makeDescriptor("fy.waveWarp", QT_TRANSLATE_NOOP("qv::effects", "Wave Warp"), kDistortCategory,
                       detail::paramList(waveParams, qsizetype(std::size(waveParams))));
    // The waves move with the layer's time even without keyframes.
    wave.timeDependent = true;
    registerEffect(wave, waveWarpFx, waveWarpBounds);

    // Options 3 to 5 must stay the Smoother variants and pinning option 1 must stay Pin All, since
    // turbulentDisplaceFx and turbulentDisplaceBounds test those indices.
    const core::ParamDescriptor turbulentParams[] = {
        choiceParam("displacement", QT_TRANSLATE_NOOP("qv::effects", "Displacement"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Turbulent"),
                                QT_TRANSLATE_NOOP("qv::effects", "Bulge"), QT_TRANSLATE_NOOP("qv::effects", "Twist"),
                                QT_TRANSLATE_NOOP("qv::effects", "Turbulent Smoother"),
                                QT_TRANSLATE_NOOP("qv::effects", "Bulge Smoother"),
                                QT_TRANSLATE_NOOP("qv::effects", "Twist Smoother"),
                                QT_TRANSLATE_NOOP("qv::effects", "Vertical Displacement"),
                                QT_TRANSLATE_NOOP("qv::effects", "Horizontal Displacement"),
                                QT_TRANSLATE_NOOP("qv::effects", "Cross Displacement")}),
                    0),
        floatParam("amount", QT_TRANSLATE_NOOP("qv::effects", "Amount"), 50, -1000, 1000, 0, 100, 1, ""),
        floatParam("size", QT_TRANSLATE_NOOP("qv::effects", "Size"), 100, 2, 1000, 2, 200, 1, ""),
        pointParam("offsetTurbulence", QT_TRANSLATE_NOOP("qv::effects", "Offset (Turbulence)"), 0.5, 0.5),
        floatParam("complexity", QT_TRANSLATE_NOOP("qv::effects", "Complexity"), 1, 1, 10, 1, 10, 1, ""),
        angleParam("evolution", QT_TRANSLATE_NOOP("qv::effects", "Evolution"), 0),
        groupStart("evolutionOptions", QT_TRANSLATE_NOOP("qv::effects", "Evolution Options")),
        boolParam("cycleEvolution", QT_TRANSLATE_NOOP("qv::effects", "Cycle Evolution"), false),
        intParam("cycleRevolutions", QT_TRANSLATE_NOOP("qv::effects", "Cycle (in Revolutions)"), 1, 1, 30, 1, 30),
        intParam("randomSeed", QT_TRANSLATE_NOOP("qv::effects", "Random Seed"), 0, 0, 100000, 0, 1000),
        groupEnd(),
        choiceParam("pinning", QT_TRANSLATE_NOOP("qv::effects", "Pinning"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "None"), QT_TRANSLATE_NOOP("qv::effects", "Pin All"),
                                QT_TRANSLATE_NOOP("qv::effects", "Pin Horizontally"),
                                QT_TRANSLATE_NOOP("qv::effects", "Pin Vertically")}),
                    1),
        boolParam("resizeLayer", QT_TRANSLATE_NOOP("qv::effects", "Resize Layer"), false),
        choiceParam("antialiasing", QT_TRANSLATE_NOOP("qv::effects", "Antialiasing for Best Quality"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Low"), QT_TRANSLATE_NOOP("qv::effects", "High")}), 1),
    };
    registerEffect(makeDescriptor("fy.turbulentDisplace", QT_TRANSLATE_NOOP("qv::effects", "Turbulent Displace"),
                                  kDistortCategory,
                                  detail::paramList(turbulentParams, qsizetype(std::size(turbulentParams)))),
                   turbulentDisplaceFx, turbulentDisplaceBounds);

    const core::ParamDescriptor bulgeParams[] = {
        pixelParam("horizontalRadius", QT_TRANSLATE_NOOP("qv::effects", "Horizontal Radius"), 50, 0, 8000, 0, 250, 1),
        pixelParam("verticalRadius", QT_TRANSLATE_NOOP("qv::effects", "Vertical Radius"), 50, 0, 8000, 0, 250, 1),
        pointParam("bulgeCenter", QT_TRANSLATE_NOOP("qv::effects", "Bulge Center"), 0.5, 0.5),
        floatParam("bulgeHeight", QT_TRANSLATE_NOOP("qv::effects", "Bulge Height"), 1, -4, 4, -4, 4, 1, ""),
        pixelParam("taperRadius", QT_TRANSLATE_NOOP("qv::effects", "Taper Radius"), 0, 0, 255, 0, 255, 1),
        choiceParam("antialiasing", QT_TRANSLATE_NOOP("qv::effects", "Antialiasing (Best Quality Only)"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Low"), QT_TRANSLATE_NOOP("qv::effects", "High")}), 1),
        boolParam("pinAllEdges", QT_TRANSLATE_NOOP("qv::effects", "Pin All Edges"), false),
    };
    registerEffect(makeDescriptor("fy.bulge", QT_TRANSLATE_NOOP("qv::effects", "Bulge"), kDistortCategory,
                                  detail::paramList(bulgeParams, qsizetype(std::size(bulgeParams)))),
                   bulgeFx, bulgeBounds);

    const core::ParamDescriptor twirlParams[] = {
        angleParam("angle", QT_TRANSLATE_NOOP("qv::effects", "Angle"), 0),
        percentParam("twirlRadius", QT_TRANSLATE_NOOP("qv::effects", "Twirl Radius"), 30, 0, 1000, 0, 100),
        pointParam("twirlCenter", QT_TRANSLATE_NOOP("qv::effects", "Twirl Center"), 0.5, 0.5),
    };
    registerEffect(makeDescriptor("fy.twirl", QT_TRANSLATE_NOOP("qv::effects", "Twirl"), kDistortCategory,
                                  detail::paramList(twirlParams, qsizetype(std::size(twirlParams)))),
                   twirlFx, twirlBounds);

    // Index 0 must stay Rect to Polar, which polarFx tests for.
    const core::ParamDescriptor polarParams[] = {
        percentParam("interpolation", QT_TRANSLATE_NOOP("qv::effects", "Interpolation"), 0, 0, 100, 0, 100),
        choiceParam("typeOfConversion", QT_TRANSLATE_NOOP("qv::effects", "Type of Conversion"),
                    optionList({QT_TRANSLATE_NOOP("qv::effects", "Rect to Polar"),
                                QT_TRANSLATE_NOOP("qv::effects", "Polar to Rect")}),
                    0),
    };
    // Unlike the other four, this one is registered with no bounds function.
    registerEffect(makeDescriptor("fy.polarCoordinates", QT_TRANSLATE_NOOP("qv::effects", "Polar Coordinates"),
                                  kDistortCategory, detail::paramList(polarParams, qsizetype(std::size(polarParams)))),
                   polarFx, nullptr);
}

} // namespace qv::effects::fx
