/*
 * Implements and registers three channel effects. Shift Channels and Set Channels reduce their
 * settings to four selectors, one per output R, G, B and A: 0..7 read a channel of a straight
 * pixel and 8..10 are constants. When every output reads the pixel's own values, fromOwnChannels
 * applies them, through a SIMD pick among seven values if each selector is a plain channel or
 * constant, or through per-pixel selectedValue calls if not. Set Channels can also sample other
 * layers, one LayerSampler per output. Channel Mixer turns twelve percent gains into a 3×4 matrix
 * on colour only. Each effect returns its input when its settings change nothing.
 */
#include "effects/detail/channel_effects.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/detail/color_functions.h"
#include "effects/detail/color_map.h"
#include "effects/detail/layer_sampler.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <optional>

namespace qv::effects::detail {

namespace {

using core::EffectContext;
using core::FrameBuffer;

// This is only marked for extraction here; makeDescriptor translates it.
constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Channel");

// Selectors 0..7 read a channel of a straight pixel (channelValue); 8, 9 and 10 are the constants 1, 0.5 and 0.
constexpr int kFirstConstant = 8;

// Any selector other than 8, 9 and 10, selectors 4..7 included, goes to channelValue.
float selectedValue(int selector, const float* pixel)
{
    switch (selector) {
    case 8:
        return 1.0f;
    case 9:
        return 0.5f;
    case 10:
        return 0.0f;
    default:
        return channelValue(selector, pixel);
    }
}

// Where every selector reads a plain channel or a constant, the value is an index into (r, g, b, a, 1, 0.5, 0), the
// same numbers selectedValue gives, without a branch per channel.
std::optional<std::array<int, 4>> directIndexes(const std::array<int, 4>& selectors)
{
    std::array<int, 4> indexes{};
    for (std::size_t j = 0; j < 4; ++j) {
        const int selector = selectors[j];
        // Plain channels 0..3 keep their index and constants 8..10 map to slots 4..6. For example,
        // selector 9 gives 9 - 8 + 4 = 5, the 0.5 slot. Selectors 4..7, or any other value, give
        // nullopt and send the caller to the per-pixel path.
        if (selector >= 0 && selector <= 3)
            indexes[j] = selector;
        else if (selector >= kFirstConstant && selector <= 10)
            indexes[j] = selector - kFirstConstant + 4;
        else
            return std::nullopt;
    }
    return indexes;
}

// Every output channel from a channel of the pixel's own straight values.
FrameBuffer fromOwnChannels(const FrameBuffer& input, const EffectContext& context, const std::array<int, 4>& selectors)
{
    if (const auto indexes = directIndexes(selectors)) {
        const std::array<int, 4> i = *indexes;
        return mapPixelQuad(
            input, context,
            [i](__m128& r, __m128& g, __m128& b, __m128& a) {
                // One index picks a whole vector, so each selection serves four pixels at once.
                const __m128 values[7] = {r, g, b, a, _mm_set1_ps(1.0f), _mm_set1_ps(0.5f), _mm_setzero_ps()};
                // values copied r, g, b and a before any of them is overwritten, so the later
                // lines still read the original channels even though r, g, b and a are references.
                r = values[i[0]];
                g = values[i[1]];
                b = values[i[2]];
                a = values[i[3]];
            },
            [i](float r, float g, float b, float a, int, int) {
                const float values[7] = {r, g, b, a, 1.0f, 0.5f, 0.0f};
                return std::array<float, 4>{values[i[0]], values[i[1]], values[i[2]], values[i[3]]};
            });
    }
    // This path is reached when some selector lies outside 0..3 and 8..10, so each channel is
    // computed through selectedValue.
    return mapPixel(input, context, [&selectors](float r, float g, float b, float a, int, int) {
        const float p[4] = {r, g, b, a};
        return std::array<float, 4>{selectedValue(selectors[0], p), selectedValue(selectors[1], p),
                                    selectedValue(selectors[2], p), selectedValue(selectors[3], p)};
    });
}

FrameBuffer channelMixer(const FrameBuffer& input, const EffectContext& context)
{
    // Row-major order: key index = 4 × output + input, with inputs red, green, blue and a
    // constant. For example, greenBlue is 4 × 1 + 2 = 6.
    static const char* const keys[12] = {"redRed",    "redGreen",   "redBlue", "redConst",  "greenRed", "greenGreen",
                                         "greenBlue", "greenConst", "blueRed", "blueGreen", "blueBlue", "blueConst"};
    std::array<float, 12> m{};
    bool identity = true;
    for (int i = 0; i < 12; ++i) {
        const double fallback = i % 5 == 0 ? 100.0 : 0.0; // the diagonal gains: 0, 5 and 10
        // The percent read is clamped to ±1000 and scaled: 150 gives 1.5, and -2500 gives -1000
        // and then -10.
        m[std::size_t(i)] = float(std::clamp(paramDouble(context, keys[i], fallback), -1000.0, 1000.0) / 100.0);
        // The check compares against the same float conversion of the default, so exact defaults
        // count as identity: 100 gives 1.0f on both sides.
        identity = identity && m[std::size_t(i)] == float(fallback / 100.0);
    }
    const bool monochrome = context.boolean(QStringLiteral("monochrome"), false);
    // Monochrome on its own still needs a pass, because it copies the red row to green and blue.
    if (identity && !monochrome)
        return input;
    // Each output channel is ((gain r + gain g) + gain b) + constant, in that order.
    const std::array<float, 12> gains =
        monochrome ? std::array<float, 12>{m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3], m[0], m[1], m[2], m[3]} : m;
    struct Broadcast
    {
        __m128 k[12];
    } lanes;
    // Each gain is splatted into all four lanes once, before any pixel is read.
    for (std::size_t i = 0; i < 12; ++i)
        lanes.k[i] = _mm_set1_ps(gains[i]);
    // The sums are grouped exactly as in the scalar channel lambda below, so both paths give the
    // same float result.
    const auto row = [](const __m128* k, __m128 r, __m128 g, __m128 b) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(k[0], r), _mm_mul_ps(k[1], g));
        return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(k[2], b)), k[3]);
    };
    // The lambdas take only r, g and b, so alpha is neither an input nor an output of the mix.
    return mapColorQuad(
        input, context,
        [lanes, row](__m128& r, __m128& g, __m128& b) {
            // Red and green go to temporaries, and blue is written last, because all three rows
            // must read the original r, g and b.
            const __m128 red = row(&lanes.k[0], r, g, b);
            const __m128 green = row(&lanes.k[4], r, g, b);
            b = row(&lanes.k[8], r, g, b);
            r = red;
            g = green;
        },
        [gains](float r, float g, float b) {
            const auto channel = [&](const float* k) { return ((k[0] * r + k[1] * g) + k[2] * b) + k[3]; };
            return std::array<float, 3>{channel(&gains[0]), channel(&gains[4]), channel(&gains[8])};
        });
}

FrameBuffer shiftChannels(const FrameBuffer& input, const EffectContext& context)
{
    // Option index to selector: "Alpha", "Red", "Green", "Blue", then as the selectors, "Full On", "Full Off".
    static constexpr int kSelector[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 10};
    const auto take = [&context](const char* key, int fallback) {
        // The option index is clamped to 0..9 before the table lookup. For example, a stored 12
        // becomes 9, Full Off, which is selector 10.
        return kSelector[std::clamp(context.integer(QString::fromLatin1(key), fallback), 0, 9)];
    };
    // In output order R, G, B, A.
    const std::array<int, 4> selectors = {take("takeRedFrom", 1), take("takeGreenFrom", 2), take("takeBlueFrom", 3),
                                          take("takeAlphaFrom", 0)};
    // R, G, B and A taking Red, Green, Blue and Alpha changes nothing, so the input is returned. A
    // null input is also returned before any pass.
    if (selectors == std::array<int, 4>{0, 1, 2, 3} || input.isNull())
        return input;
    return fromOwnChannels(input, context, selectors);
}

FrameBuffer setChannels(const FrameBuffer& input, const EffectContext& context)
{
    if (input.isNull())
        return input;
    // Kept for stored projects: the renderer already fits other layers to this one.
    const bool stretch = context.boolean(QStringLiteral("stretchLayersToFit"), true);
    static const char* const choiceKeys[4] = {"setRedTo", "setGreenTo", "setBlueTo", "setAlphaTo"};
    static const char* const layerKeys[4] = {"sourceLayer1", "sourceLayer2", "sourceLayer3", "sourceLayer4"};
    std::array<int, 4> selectors{};
    std::array<std::optional<LayerSampler>, 4> samplers;
    bool unchanged = true;
    for (int j = 0; j < 4; ++j) {
        // Each output defaults to its own channel index, and the clamp keeps the choice inside the
        // eleven options, 0..10.
        selectors[std::size_t(j)] = std::clamp(context.integer(QString::fromLatin1(choiceKeys[j]), j), 0, 10);
        // Each output gets a sampler for its own source-layer key. Where the sampler's
        // usesOwnInput is set, the code reads this input's pixel instead of sampling.
        samplers[std::size_t(j)].emplace(context.layers.value(QString::fromLatin1(layerKeys[j])), input, context,
                                         stretch);
        // The effect is unchanged only if every output reads its own input and its own channel:
        // red must take selector 0, green 1, and so on.
        unchanged = unchanged && samplers[std::size_t(j)]->usesOwnInput && selectors[std::size_t(j)] == j;
    }
    if (unchanged)
        return input;
    // With no other layer in use, the own-channel path applies, selectors 4..7 included.
    if (std::all_of(samplers.begin(), samplers.end(), [](const auto& sampler) { return sampler->usesOwnInput; }))
        return fromOwnChannels(input, context, selectors);
    return mapPixel(input, context, [&](float r, float g, float b, float a, int x, int y) {
        const float own[4] = {r, g, b, a};
        std::array<float, 4> out;
        for (std::size_t j = 0; j < 4; ++j) {
            const int selector = selectors[j];
            // Constants and own-input outputs read this pixel; a sampler is consulted only for a
            // channel selector that reads another layer.
            if (selector >= kFirstConstant || samplers[j]->usesOwnInput) {
                out[j] = selectedValue(selector, own);
            } else {
                // The other layer is sampled at this pixel's x and y, then read with the same
                // selector an own pixel would use.
                const std::array<float, 4> other = samplers[j]->sample(x, y);
                out[j] = selectedValue(selector, other.data());
            }
        }
        return out;
    });
}

} // namespace

// Each add hands the registry a descriptor, its render function and an empty third argument.
void registerChannelEffects()
{
    auto& registry = EffectRegistry::instance();
    // Option order equals selector order 0..10, so a Set Channels choice index is used directly as
    // its selector.
    const std::initializer_list<const char*> setOptions = {
        QT_TRANSLATE_NOOP("qv::effects", "Red"),       QT_TRANSLATE_NOOP("qv::effects", "Green"),
        QT_TRANSLATE_NOOP("qv::effects", "Blue"),      QT_TRANSLATE_NOOP("qv::effects", "Alpha"),
        QT_TRANSLATE_NOOP("qv::effects", "Luminance"), QT_TRANSLATE_NOOP("qv::effects", "Hue"),
        QT_TRANSLATE_NOOP("qv::effects", "Lightness"), QT_TRANSLATE_NOOP("qv::effects", "Saturation"),
        QT_TRANSLATE_NOOP("qv::effects", "Full On"),   QT_TRANSLATE_NOOP("qv::effects", "Half On"),
        QT_TRANSLATE_NOOP("qv::effects", "Off")};
    registry.add(
        makeDescriptor(
            "fy.setChannels", QT_TRANSLATE_NOOP("qv::effects", "Set Channels"), kCategory,
            {layerParam("sourceLayer1", QT_TRANSLATE_NOOP("qv::effects", "Source Layer 1")),
             choiceParam("setRedTo", QT_TRANSLATE_NOOP("qv::effects", "Set Red To Source 1's"), setOptions, 0),
             layerParam("sourceLayer2", QT_TRANSLATE_NOOP("qv::effects", "Source Layer 2")),
             choiceParam("setGreenTo", QT_TRANSLATE_NOOP("qv::effects", "Set Green To Source 2's"), setOptions, 1),
             layerParam("sourceLayer3", QT_TRANSLATE_NOOP("qv::effects", "Source Layer 3")),
             choiceParam("setBlueTo", QT_TRANSLATE_NOOP("qv::effects", "Set Blue To Source 3's"), setOptions, 2),
             layerParam("sourceLayer4", QT_TRANSLATE_NOOP("qv::effects", "Source Layer 4")),
             choiceParam("setAlphaTo", QT_TRANSLATE_NOOP("qv::effects", "Set Alpha To Source 4's"), setOptions, 3),
             boolParam("stretchLayersToFit",
                       QT_TRANSLATE_NOOP("qv::effects", "If Layer Sizes Differ: Stretch Layers to Fit"), true)},
            false),
        setChannels, {});

    // This list starts with Alpha and has no Half On, so shiftChannels maps these indexes through
    // kSelector.
    const std::initializer_list<const char*> shiftOptions = {
        QT_TRANSLATE_NOOP("qv::effects", "Alpha"),     QT_TRANSLATE_NOOP("qv::effects", "Red"),
        QT_TRANSLATE_NOOP("qv::effects", "Green"),     QT_TRANSLATE_NOOP("qv::effects", "Blue"),
        QT_TRANSLATE_NOOP("qv::effects", "Luminance"), QT_TRANSLATE_NOOP("qv::effects", "Hue"),
        QT_TRANSLATE_NOOP("qv::effects", "Lightness"), QT_TRANSLATE_NOOP("qv::effects", "Saturation"),
        QT_TRANSLATE_NOOP("qv::effects", "Full On"),   QT_TRANSLATE_NOOP("qv::effects", "Full Off")};
    registry.add(
        makeDescriptor(
            "fy.shiftChannels", QT_TRANSLATE_NOOP("qv::effects", "Shift Channels"), kCategory,
            {choiceParam("takeAlphaFrom", QT_TRANSLATE_NOOP("qv::effects", "Take Alpha From"), shiftOptions, 0),
             choiceParam("takeRedFrom", QT_TRANSLATE_NOOP("qv::effects", "Take Red From"), shiftOptions, 1),
             choiceParam("takeGreenFrom", QT_TRANSLATE_NOOP("qv::effects", "Take Green From"), shiftOptions, 2),
             choiceParam("takeBlueFrom", QT_TRANSLATE_NOOP("qv::effects", "Take Blue From"), shiftOptions, 3)},
            false),
        shiftChannels, {});

    // The field allows ±200 percent, though channelMixer clamps what it reads to ±1000.
    const auto gain = [](const char* key, const char* label, double fallback) {
        return floatParam(key, label, fallback, -200, 200, -200, 200, 0, "", false);
    };
    // Defaults of 100 on redRed, greenGreen and blueBlue match channelMixer's fallbacks, so with
    // monochrome off a new instance takes the identity early return.
    registry.add(makeDescriptor("fy.channelMixer", QT_TRANSLATE_NOOP("qv::effects", "Channel Mixer"), kCategory,
                                {gain("redRed", QT_TRANSLATE_NOOP("qv::effects", "Red-Red"), 100),
                                 gain("redGreen", QT_TRANSLATE_NOOP("qv::effects", "Red-Green"), 0),
                                 gain("redBlue", QT_TRANSLATE_NOOP("qv::effects", "Red-Blue"), 0),
                                 gain("redConst", QT_TRANSLATE_NOOP("qv::effects", "Red-Const"), 0),
                                 gain("greenRed", QT_TRANSLATE_NOOP("qv::effects", "Green-Red"), 0),
                                 gain("greenGreen", QT_TRANSLATE_NOOP("qv::effects", "Green-Green"), 100),
                                 gain("greenBlue", QT_TRANSLATE_NOOP("qv::effects", "Green-Blue"), 0),
                                 gain("greenConst", QT_TRANSLATE_NOOP("qv::effects", "Green-Const"), 0),
                                 gain("blueRed", QT_TRANSLATE_NOOP("qv::effects", "Blue-Red"), 0),
                                 gain("blueGreen", QT_TRANSLATE_NOOP("qv::effects", "Blue-Green"), 0),
                                 gain("blueBlue", QT_TRANSLATE_NOOP("qv::effects", "Blue-Blue"), 100),
                                 gain("blueConst", QT_TRANSLATE_NOOP("qv::effects", "Blue-Const"), 0),
                                 boolParam("monochrome", QT_TRANSLATE_NOOP("qv::effects", "Monochrome"), false)},
                                false),
                 channelMixer, {});
}

} // namespace qv::effects::detail
