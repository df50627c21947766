// Parameter readers shared by the fx generators' source files.
#pragma once

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"
#include "effects/fx/rgba.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

namespace qv::effects::fx::generate_detail {

// A value that is not finite reads as the default, so no NaN reaches the pixels.
inline double number(const core::EffectContext& context, const char* key, double defaultValue)
{
    return detail::paramDouble(context, key, defaultValue);
}

// Held inside int before converting, so a stray huge value cannot overflow.
inline int whole(const core::EffectContext& context, const char* key, int defaultValue)
{
    return int(std::lround(std::clamp(number(context, key, defaultValue), -1e9, 1e9)));
}

inline bool flag(const core::EffectContext& context, const char* key, bool defaultValue)
{
    return context.boolean(QString::fromLatin1(key), defaultValue);
}

// Straight float components of a colour parameter.
inline Rgba colour(const core::EffectContext& context, const char* key, const QColor& defaultValue)
{
    const QColor c = context.color(QString::fromLatin1(key), defaultValue);
    return {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}

// "opacity" as 0..1.
inline double opacity(const core::EffectContext& context)
{
    return std::clamp(number(context, "opacity", 100), 0.0, 100.0) / 100.0;
}

using RowFunction = std::function<void(int y, const float* source, float* target)>;

// A new buffer of the input's size with every row written by the function, in parallel; an empty buffer when the
// cancel flag (may be null) was seen set.
core::FrameBuffer eachRow(const core::FrameBuffer& input, const std::atomic<bool>* cancel, const RowFunction& row);

// The share of row y inside rows top..bottom, 0..1; 0 for NaN.
inline float rowCoverage(double top, double bottom, int y)
{
    const double c = std::min(bottom, double(y) + 1) - std::max(top, double(y));
    return c > 0 ? float(std::min(c, 1.0)) : 0.0f;
}

inline void copyPixel(const float* source, float* target)
{
    target[0] = source[0];
    target[1] = source[1];
    target[2] = source[2];
    target[3] = source[3];
}

} // namespace qv::effects::fx::generate_detail
