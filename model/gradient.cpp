/*
 * Evaluates and blends gradients made of colour stops. colorAt reads the stops in list order
 * without sorting them, and interpolateColor does each colour blend. interpolateGradient pairs the
 * stops of two gradients by index and blends both their positions and their colours.
 */
#include "model/gradient.h"

#include "model/color.h"

namespace qv::model {

bool operator==(const GradientStop& a, const GradientStop& b)
{
    return a.position == b.position && a.color == b.color;
}

Gradient::Gradient(const QColor& first, const QColor& second) : stops{{0.0, first}, {1.0, second}} {}

QColor Gradient::colorAt(double position) const
{
    // With no stops the gradient reads as fully transparent black.
    if (stops.isEmpty())
        return QColor(0, 0, 0, 0);
    if (position <= stops.first().position)
        return stops.first().color;
    // Finds the first stop at or past `position` and blends from the stop before it. With stops
    // red at 0 and blue at 1, position 0.25 gives span 1 and fraction 0.25 toward blue.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const GradientStop& stop = stops.at(i);
        if (stop.position < position)
            continue;
        const GradientStop& previous = stops.at(i - 1);
        const double span = stop.position - previous.position;
        // Coincident or backward stops give a hard step to the later stop's colour instead of
        // dividing by a zero or negative span.
        if (span <= 0.0)
            return stop.color;
        return interpolateColor(previous.color, stop.color, (position - previous.position) / span);
    }
    // Positions past every stop take the last stop's colour.
    return stops.last().color;
}

bool operator==(const Gradient& a, const Gradient& b)
{
    return a.stops == b.stops;
}

Gradient interpolateGradient(const Gradient& from, const Gradient& to, double t)
{
    // Stops are paired by index, so gradients with different stop counts cannot be blended and
    // `from` is returned as it is.
    if (from.stops.size() != to.stops.size())
        return from;
    Gradient result;
    result.stops.reserve(from.stops.size());
    for (qsizetype i = 0; i < from.stops.size(); ++i) {
        const GradientStop& a = from.stops.at(i);
        const GradientStop& b = to.stops.at(i);
        result.stops.append({a.position + (b.position - a.position) * t, interpolateColor(a.color, b.color, t)});
    }
    return result;
}

} // namespace qv::model
