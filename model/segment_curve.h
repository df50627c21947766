// The temporal curve of one keyframe segment.
#pragma once

#include "model/keyframe.h"

namespace qv::model {

// The temporal curve of one segment in one dimension: a 1-D cubic bezier over time.
struct SegmentCurve
{
    SegmentCurve(double t0, double t1, double y0, double y3, Interpolation out, const Ease& outEase, Interpolation in,
                 const Ease& inEase);

    double valueAt(double t) const;

    double t0 = 0.0;
    double t1 = 0.0;
    double y0 = 0.0;
    double y3 = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    bool straight = false;
};

// How much of `distance` the segment from `from` to `to` has covered at t, in [0, 1].
double segmentProgress(const Keyframe& from, const Keyframe& to, double t, double distance);

} // namespace qv::model
