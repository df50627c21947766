// Keyframes and their eases.
#pragma once

#include "model/vocabulary.h"

#include <QList>
#include <QPointF>
#include <QVariant>

namespace qv::model {

// One dimension's ease at a key: speed in value units per second and how far the
// handle reaches into the segment, in percent of its duration.
struct Ease
{
    double speed = 0.0;
    double influence = 16.666666666666668;

    friend bool operator==(const Ease&, const Ease&) = default;
};

inline constexpr double kDefaultInfluence = 16.666666666666668;
inline constexpr double kEasyEaseInfluence = 33.333333333333336;
// Key times closer than this are the same key.
inline constexpr double kKeyTimeTolerance = 1e-6;

enum EaseSide : int { EaseSideIn, EaseSideOut, EaseSideBoth };

struct Keyframe
{
    double t = 0.0;
    QVariant v;
    Interpolation inInterpolation = InterpolationLinear;
    Interpolation outInterpolation = InterpolationLinear;
    QList<Ease> easeIn;
    QList<Ease> easeOut;
    QPointF ti;
    QPointF to;
    bool autoBezier = false;
    bool continuous = false;
    bool spatialAuto = false;
    bool spatialContinuous = false;
    bool roving = false;

    bool operator==(const Keyframe& other) const;
};

} // namespace qv::model
