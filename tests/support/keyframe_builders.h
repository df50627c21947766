#pragma once

// Keyframes written in one call, for tests that animate properties by hand.
#include "model/keyframe.h"

#include <QVariant>

namespace qv::test {

// A key of that value at t seconds; linear on both sides unless given.
inline model::Keyframe key(double t, const QVariant& v, model::Interpolation in = model::InterpolationLinear,
                           model::Interpolation out = model::InterpolationLinear)
{
    model::Keyframe k;
    k.t = t;
    k.v = v;
    k.inInterpolation = in;
    k.outInterpolation = out;
    return k;
}

} // namespace qv::test
