/*
 * Composites a straight RGB colour onto a premultiplied pixel under one of the Blend modes, and
 * supplies the colour maths those modes need. blendPixel handles None, Normal and Add directly.
 * The separable modes, Multiply to Exclusion, go channel by channel through blendChannel on the
 * unpremultiplied base. Hue, Saturation, Color and Luminosity go through setSat and setLum on
 * colours clamped to 0..1. The mode's colour is then mixed with the base by opacity and base
 * alpha. blendModeChoices gives the translated option list, indexed like Blend, and
 * blendWithOriginal mixes a whole buffer back toward its source.
 */
#include "effects/fx/blend_modes.h"

#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "render/blend.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qv::effects::fx {

namespace {

float lum(const float c[3])
{
    // The weights sum to 1, so a grey (v, v, v) has luminosity v, and pure red (1, 0, 0) has 0.3.
    return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
}

float sat(const float c[3])
{
    return render::detail::saturation(render::detail::Color3{c[0], c[1], c[2]});
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

QStringList blendModeNames()
{
    // The order must follow Blend from normal onward, because a stored choice is read back as its
    // index. QT_TRANSLATE_NOOP only marks the strings, and the loop translates them on each call,
    // so the list uses the current language.
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("qv::effects", "Normal"),     QT_TRANSLATE_NOOP("qv::effects", "Add"),
        QT_TRANSLATE_NOOP("qv::effects", "Multiply"),   QT_TRANSLATE_NOOP("qv::effects", "Screen"),
        QT_TRANSLATE_NOOP("qv::effects", "Overlay"),    QT_TRANSLATE_NOOP("qv::effects", "Soft Light"),
        QT_TRANSLATE_NOOP("qv::effects", "Hard Light"), QT_TRANSLATE_NOOP("qv::effects", "Color Dodge"),
        QT_TRANSLATE_NOOP("qv::effects", "Color Burn"), QT_TRANSLATE_NOOP("qv::effects", "Darken"),
        QT_TRANSLATE_NOOP("qv::effects", "Lighten"),    QT_TRANSLATE_NOOP("qv::effects", "Difference"),
        QT_TRANSLATE_NOOP("qv::effects", "Exclusion"),  QT_TRANSLATE_NOOP("qv::effects", "Hue"),
        QT_TRANSLATE_NOOP("qv::effects", "Saturation"), QT_TRANSLATE_NOOP("qv::effects", "Color"),
        QT_TRANSLATE_NOOP("qv::effects", "Luminosity"),
    };
    QStringList list;
    for (const char* name : names)
        list.append(QCoreApplication::translate("qv::effects", name));
    return list;
}

QStringList blendModeChoices()
{
    // "None" comes first so that index 0 maps to Blend::none and index 1 ("Normal") maps to
    // Blend::normal.
    return QStringList{QCoreApplication::translate("qv::effects", "None")} + blendModeNames();
}

float blendChannel(Blend mode, float a, float b)
{
    switch (mode) {
    case Blend::multiply:
        return a * b;
    case Blend::screen:
        return a + b - a * b;
    case Blend::overlay:
        // Overlay picks its branch on the base and Hard Light on the blend; otherwise the formula
        // is the same. For example, base 0.25 and blend 0.5 give 2·0.25·0.5 = 0.25.
        return a <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case Blend::softLight: {
        const float c = clamp01(a);
        if (b <= 0.5f)
            return c - (1 - 2 * b) * c * (1 - c);
        // The two branches meet at c = 0.25: ((4 − 12)·0.25 + 4)·0.25 = 0.5, which equals √0.25.
        const float d = c <= 0.25f ? ((16 * c - 12) * c + 4) * c : std::sqrt(c);
        return c + (2 * b - 1) * (d - c);
    }
    case Blend::hardLight:
        return b <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case Blend::colorDodge:
        // A black base stays black even when the blend is 1. Otherwise the result is capped at 1;
        // for example, base 0.3 and blend 0.5 give 0.3 / 0.5 = 0.6.
        if (a <= 0)
            return 0;
        if (b >= 1)
            return 1;
        return std::min(a / (1 - b), 1.0f);
    case Blend::colorBurn:
        // A white base stays white even when the blend is 0. For example, base 0.6 and blend 0.5
        // give 1 − min(0.4 / 0.5, 1) = 0.2.
        if (a >= 1)
            return 1;
        if (b <= 0)
            return 0;
        return 1 - std::min((1 - a) / b, 1.0f);
    case Blend::darken:
        return std::min(a, b);
    case Blend::lighten:
        return std::max(a, b);
    case Blend::difference:
        return std::abs(a - b);
    case Blend::exclusion:
        return a + b - 2 * a * b;
    default:
        // Normal, and every mode not listed above, returns the blend value unchanged.
        return b;
    }
}

void blendPixel(Blend mode, const Rgba& base, const float colour[3], float opacity, Rgba& out)
{
    // Opacity is clamped and base alpha only for the mixing weights. The output alpha below still
    // uses the raw base.a, so an alpha above 1 is never lowered.
    const float s = std::clamp(opacity, 0.0f, 1.0f);
    const float d = clamp01(base.a);
    if (mode == Blend::none) {
        // None ignores the base and gives the colour premultiplied by the opacity.
        out = {s * colour[0], s * colour[1], s * colour[2], s};
        return;
    }
    if (mode == Blend::normal) {
        out = {(1 - s) * base.r + s * colour[0], (1 - s) * base.g + s * colour[1], (1 - s) * base.b + s * colour[2],
               (1 - s) * base.a + s};
        return;
    }
    // This is the union of the two coverages. For example, base alpha 0.5 and opacity 0.5 give
    // 0.75.
    const float u = d + s - d * s;
    if (mode == Blend::add) {
        // The colour is added to the premultiplied base without clamping, so channels can go above
        // 1.
        out = {base.r + s * colour[0], base.g + s * colour[1], base.b + s * colour[2], std::max(u, base.a)};
        return;
    }
    float cb[3] = {0, 0, 0};
    // The base is unpremultiplied for the mode maths. A practically transparent base counts as
    // black instead of dividing by nearly zero.
    if (base.a > 0.000001f) {
        cb[0] = base.r / base.a;
        cb[1] = base.g / base.a;
        cb[2] = base.b / base.a;
    }
    float blended[3];
    const int m = int(mode);
    // This relies on multiply to exclusion being contiguous in Blend. Because none, normal and add
    // have already returned, the else branch only sees hue, saturation, color and luminosity.
    if (m >= int(Blend::multiply) && m <= int(Blend::exclusion)) {
        for (int c = 0; c < 3; ++c)
            blended[c] = blendChannel(mode, cb[c], colour[c]);
    } else {
        const float b0[3] = {clamp01(cb[0]), clamp01(cb[1]), clamp01(cb[2])};
        const float s0[3] = {clamp01(colour[0]), clamp01(colour[1]), clamp01(colour[2])};
        float t[3];
        switch (mode) {
        case Blend::hue:
            setSat(s0, sat(b0), t);
            setLum(t, lum(b0), blended);
            break;
        case Blend::saturation:
            setSat(b0, sat(s0), t);
            setLum(t, lum(b0), blended);
            break;
        case Blend::color:
            setLum(s0, lum(b0), blended);
            break;
        default:
            // This is the remaining mode, Luminosity.
            setLum(b0, lum(s0), blended);
            break;
        }
    }
    const float baseRgb[3] = {base.r, base.g, base.b};
    float result[3];
    for (int c = 0; c < 3; ++c)
        result[c] = s * colour[c] * (1 - d) + (1 - s) * baseRgb[c] + (s * d) * blended[c];
    out = {result[0], result[1], result[2], std::max(u, base.a)};
}

// Every channel is shifted so the luminosity hits the target, then the colour is pulled toward its
// own luminosity to fit 0..1. For example, red (1,0,0) set to luminosity 0.8 shifts to (1.5, 0.5,
// 0.5) with l = 0.8. It is then scaled by 0.2 / 0.7 to about (1.0, 0.714, 0.714).
void setLum(const float colour[3], float luminosity, float out[3])
{
    const float shift = luminosity - lum(colour);
    for (int c = 0; c < 3; ++c)
        out[c] = colour[c] + shift;
    const float l = lum(out);
    const float n = std::min({out[0], out[1], out[2]});
    const float x = std::max({out[0], out[1], out[2]});
    if (n < 0 && l - n > 0.000001f) {
        for (int c = 0; c < 3; ++c)
            out[c] = l + (out[c] - l) * l / (l - n);
    }
    // The maximum from before the lower clip, so the upper clip cannot overshoot 1.
    if (x > 1 && x - l > 0.000001f) {
        for (int c = 0; c < 3; ++c)
            out[c] = l + (out[c] - l) * (1 - l) / (x - l);
    }
}

// The minimum channel goes to 0, the maximum to the given saturation, and the middle channel keeps
// its proportion. For example, (0.2, 0.5, 0.8) at saturation 0.3 becomes (0, 0.15, 0.3). A grey
// becomes black.
void setSat(const float colour[3], float saturation, float out[3])
{
    const float n = std::min({colour[0], colour[1], colour[2]});
    const float x = std::max({colour[0], colour[1], colour[2]});
    if (x - n <= 0.000001f) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = (colour[c] - n) * saturation / (x - n);
}

void rgbToHsl(float r, float g, float b, float& hue, float& saturation, float& lightness)
{
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    lightness = (mx + mn) * 0.5f;
    const float d = mx - mn;
    if (d <= 0.000001f) {
        hue = 0;
        saturation = 0;
        return;
    }
    const float k = 1 - std::abs(2 * lightness - 1);
    // The divisor is the chroma range possible at this lightness. At lightness 0 or 1 it reaches
    // 0, and saturation stays 0.
    saturation = k > 0.000001f ? std::min(d / k, 1.0f) : 0.0f;
    float h;
    if (mx == r)
        h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    hue = h / 6;
}

void blendWithOriginal(core::FrameBuffer& result, const core::FrameBuffer& original, double percent)
{
    const float t = float(std::clamp(percent, 0.0, 100.0) / 100.0);
    // !(t > 0) also stops a NaN percent, because std::clamp passes a NaN through and every
    // comparison with it is false.
    if (!(t > 0.0f) || result.isNull() || result.size() != original.size())
        return;
    float* out = result.data();
    if (!out)
        return;
    const float* in = original.constData();
    const qint64 rowFloats = 4 * qint64(result.width());
    // Each worker mixes its own rows as one flat span of four floats per pixel, so no two workers
    // touch the same floats. For example, t = 0.25 moves every value a quarter of the way to the
    // original.
    core::parallelRows(result.height(), [&](int begin, int end) {
        for (qint64 i = begin * rowFloats, last = end * rowFloats; i < last; ++i)
            out[i] += (in[i] - out[i]) * t;
    });
}

} // namespace qv::effects::fx
