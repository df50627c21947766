// What the Distort category's source files share: its name, the frame rectangle and translated option lists.
#pragma once

#include "effects/fx/framework.h"
#include "effects/fx/warp.h"

#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace qv::effects::fx {

inline constexpr const char* kDistortCategory = QT_TRANSLATE_NOOP("qv::effects", "Distort");

inline FrameRect frameRect(const core::FrameBuffer& input, const core::EffectContext& context)
{
    const Geom geom = bufferGeom(input, context);
    return {geom.offsetX, geom.offsetY, geom.frameWidth, geom.frameHeight};
}

// Halves away from zero, held inside int so a huge frame cannot overflow the conversion.
inline int roundedCoordinate(double v)
{
    return int(std::clamp(std::round(v), -1e9, 1e9));
}

// The frame rectangle in whole buffer pixels.
inline QRect roundedFrame(const FrameRect& f)
{
    return QRect(roundedCoordinate(f.x0), roundedCoordinate(f.y0), roundedCoordinate(f.w), roundedCoordinate(f.h));
}

// One more pixel than the reach, at least 1 and never beyond the layer's own cap.
inline int growthBeyond(const core::EffectContext& context, double reach)
{
    return int(std::min(double(std::max(1, growthCap(frameGeom(context)))), std::ceil(std::min(reach, 1e6)) + 1));
}

} // namespace qv::effects::fx
