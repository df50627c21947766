/*
 * Evaluates the timing curve of one keyframe segment as a one-dimensional cubic bezier. The
 * constructor turns each side's interpolation and ease into control points: x1 and x2 as time
 * fractions of the segment, and y1 and y2 as values. valueAt finds the curve parameter for a time
 * with a bracketed Newton solve and then evaluates the value. segmentProgress runs a curve from 0
 * to a distance and reports the fraction covered.
 */
#include "model/segment_curve.h"

#include "model/interpolation_p.h"

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

constexpr int kMaxSolveSteps = 64;

// Time fraction of the curve at parameter s.
double curveX(double s, double x1, double x2)
{
    const double r = 1.0 - s;
    // Control points are 0, x1, x2, 1; because the constructor keeps 0 ≤ x1 ≤ x2 ≤ 1, this never
    // decreases in s, which the bracket relies on.
    return 3.0 * r * r * s * x1 + 3.0 * r * s * s * x2 + s * s * s;
}

double curveXDerivative(double s, double x1, double x2)
{
    const double r = 1.0 - s;
    return 6.0 * r * s * (x2 - x1) + 3.0 * r * r * x1 + 3.0 * s * s * (1.0 - x2);
}

// Newton steps kept inside a shrinking bracket, so a flat derivative cannot throw s out of [0, 1].
double solveParameter(double x, double x1, double x2)
{
    // For bezier segments, times before t0 or after t1 pin the parameter to an end, so valueAt
    // returns y0 or y3 there.
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // s = x is exact when x1 = 1/3 and x2 = 2/3, where the curve is the diagonal.
    double s = x;
    double lo = 0.0;
    double hi = 1.0;
    for (int step = 0; step < kMaxSolveSteps; ++step) {
        const double e = curveX(s, x1, x2) - x;
        if (std::abs(e) < 1e-14)
            break;
        // Since curveX never decreases, an overshoot (e > 0) means the root lies below s, so s
        // becomes the new upper bound.
        if (e > 0.0)
            hi = s;
        else
            lo = s;
        const double slope = curveXDerivative(s, x1, x2);
        // A near-flat slope yields a point outside the bracket on purpose, so the check below
        // falls back to bisection.
        double next = slope > 1e-12 ? s - e / slope : hi + 1.0;
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2.0;
        if (next == s)
            break;
        s = next;
    }
    return s;
}

} // namespace

SegmentCurve::SegmentCurve(double t0, double t1, double y0, double y3, Interpolation out, const Ease& outEase,
                           Interpolation in, const Ease& inEase)
    : t0(t0), t1(t1), y0(y0), y3(y3)
{
    const double d = t1 - t0;
    const double slope = d > 0.0 ? (y3 - y0) / d : 0.0;
    const bool outBezier = out == InterpolationBezier;
    const bool inBezier = in == InterpolationBezier;
    // With both sides linear, the handles sit on the chord at 1/6 and 5/6, and straight lets
    // valueAt interpolate linearly without solving.
    if (!outBezier && !inBezier) {
        straight = true;
        x1 = 1.0 / 6.0;
        x2 = 5.0 / 6.0;
        y1 = y0 + slope * d / 6.0;
        y2 = y3 - slope * d / 6.0;
        return;
    }
    // A linear side behaves as a bezier side whose handle lies on the chord.
    const Ease outSide = outBezier ? outEase : Ease{slope, kDefaultInfluence};
    const Ease inSide = inBezier ? inEase : Ease{slope, kDefaultInfluence};
    double outInfluence = std::clamp(outSide.influence, 0.0, 100.0);
    double inInfluence = std::clamp(inSide.influence, 0.0, 100.0);
    const double sum = outInfluence + inInfluence;
    // Influences summing over 100 are scaled together, keeping x1 ≤ x2: 80 and 60 become about
    // 57.1 and 42.9.
    if (sum > 100.0) {
        outInfluence *= 100.0 / sum;
        inInfluence *= 100.0 / sum;
    }
    x1 = outInfluence / 100.0;
    x2 = 1.0 - inInfluence / 100.0;
    // Speed is value per unit time, scaled by the handle's time span d·x1: speed 10, d 2 and x1
    // 0.5 put y1 at y0 + 10.
    y1 = y0 + outSide.speed * d * x1;
    y2 = y3 - inSide.speed * d * (inInfluence / 100.0);
}

double SegmentCurve::valueAt(double t) const
{
    const double d = t1 - t0;
    // A zero or negative duration jumps straight to the end value.
    if (d <= 0.0)
        return y3;
    const double x = (t - t0) / d;
    if (straight)
        return y0 + (y3 - y0) * x;
    const double s = solveParameter(x, x1, x2);
    const double r = 1.0 - s;
    return r * r * r * y0 + 3.0 * r * r * s * y1 + 3.0 * r * s * s * y2 + s * s * s * y3;
}

double segmentProgress(const Keyframe& from, const Keyframe& to, double t, double distance)
{
    // The negated test also rejects NaN and zero, so the division below never divides by zero.
    if (!(distance > 0.0))
        return 0.0;
    // Uses the first ease entry of each side and runs the curve from 0 to distance, so the value
    // over distance is the fraction covered.
    const SegmentCurve curve(from.t, to.t, 0.0, distance, from.outInterpolation, easeEntry(from.easeOut, 0),
                             to.inInterpolation, easeEntry(to.easeIn, 0));
    const double progress = curve.valueAt(t) / distance;
    return progress > 0.0 ? std::min(progress, 1.0) : 0.0; // a NaN counts as no progress
}

} // namespace qv::model
