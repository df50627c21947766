/*
 * Builds the curve samples and segment handles that a graph editor draws for a keyframed property,
 * and writes dragged handles back as eases. Values are read through valueComponents and
 * componentOrZero, and colour values are scaled to 0..255. Value segments take their handles from
 * the same SegmentCurve that interpolation uses when the property interpolates per dimension.
 * Otherwise the handles are estimated from velocity. Speed segments turn each ease's influence
 * percentage into a handle time, and setSegmentHandles does the inverse, so a handle read out and
 * written back keeps the same ease.
 */
#include "model/graph_sampling.h"

#include "model/interpolation_p.h"
#include "model/property.h"
#include "model/segment_curve.h"

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// Colours are graphed in 0..255 units.
double graphScale(ValueType type)
{
    return type == ValueTypeColor ? 255.0 : 1.0;
}

double sampleTime(double from, double to, int i, int count)
{
    // Spaces `count` samples evenly with both ends included: from 0 to 2 with 5 samples gives 0,
    // 0.5, 1, 1.5, 2. Callers raise count to at least 2, so the divisor is never zero.
    return (to - from) * i / (count - 1) + from;
}

// The temporal curve of one dimension of a segment, as interpolation builds it.
SegmentCurve dimensionCurve(const Keyframe& a, const Keyframe& b, const QList<double>& aComponents,
                            const QList<double>& bComponents, int dimension)
{
    // A missing component or ease for this dimension falls back to zero or a default ease through
    // the helpers.
    return SegmentCurve(a.t, b.t, componentOrZero(aComponents, dimension), componentOrZero(bComponents, dimension),
                        a.outInterpolation, easeEntry(a.easeOut, dimension), b.inInterpolation,
                        easeEntry(b.easeIn, dimension));
}

} // namespace

double componentVelocity(const Property& property, int dimension, double t)
{
    const QVariant velocity = property.velocityAtTime(t);
    // A property with no velocity at t, or a negative dimension, reads as zero velocity.
    if (!velocity.isValid() || dimension < 0)
        return 0.0;
    // A colour velocity is a list of per-channel values, so it is indexed directly instead of
    // being split by valueComponents.
    if (property.meta().valueType == ValueTypeColor) {
        const QVariantList list = velocity.toList();
        return dimension < list.size() ? list.at(dimension).toDouble() : 0.0;
    }
    return componentOrZero(valueComponents(velocity, property.meta().valueType), dimension);
}

QList<QPointF> sampleValueCurve(const Property& property, double from, double to, int count, int dimension)
{
    count = std::max(count, 2);
    const ValueType type = property.meta().valueType;
    const double scale = graphScale(type);
    QList<QPointF> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = sampleTime(from, to, i, count);
        const QList<double> components = valueComponents(property.valueAtTime(t), type);
        // A dimension the value does not have is drawn at zero instead of leaving a gap in the
        // samples.
        samples.append(QPointF(t, componentOrZero(components, dimension) * scale));
    }
    return samples;
}

QList<QPointF> sampleSpeedCurve(const Property& property, double from, double to, int count, int dimension)
{
    count = std::max(count, 2);
    // A negative dimension, or a property without per-dimension interpolation, is graphed as its
    // overall speed; otherwise the graph shows the signed velocity of that one component.
    const bool bySpeed = dimension < 0 || !property.interpolatesPerDimension();
    QList<QPointF> samples;
    samples.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = sampleTime(from, to, i, count);
        samples.append(QPointF(t, bySpeed ? property.speedAtTime(t) : componentVelocity(property, dimension, t)));
    }
    return samples;
}

QList<ValueGraphSegment> valueGraphSegments(const Property& property, int dimension)
{
    const ValueType type = property.meta().valueType;
    const QList<Keyframe>& keys = property.keyframes;
    QList<ValueGraphSegment> segments;
    // Out-of-range dimensions and properties with fewer than two keys produce no segments.
    if (dimension < 0 || dimension >= valueTypeDimensions(type) || keys.size() < 2)
        return segments;
    const double scale = graphScale(type);
    const bool perDimension = property.interpolatesPerDimension();
    segments.reserve(keys.size() - 1);
    for (qsizetype k = 0; k + 1 < keys.size(); ++k) {
        const Keyframe& a = keys.at(k);
        const Keyframe& b = keys.at(k + 1);
        const QList<double> aComponents = valueComponents(a.v, type);
        const QList<double> bComponents = valueComponents(b.v, type);
        const double d = b.t - a.t;

        ValueGraphSegment segment;
        segment.keyIndex = int(k);
        segment.startTime = a.t;
        segment.startValue = componentOrZero(aComponents, dimension) * scale;
        segment.endTime = b.t;
        segment.endValue = componentOrZero(bComponents, dimension) * scale;
        segment.editable = true;
        // A held segment keeps the start value until the next key, so both handles sit on that
        // flat value at the segment's two ends.
        if (a.outInterpolation == InterpolationHold) {
            segment.held = true;
            segment.outHandleTime = a.t;
            segment.outHandleValue = segment.startValue;
            segment.inHandleTime = b.t;
            segment.inHandleValue = segment.startValue;
        } else if (perDimension) {
            const SegmentCurve curve = dimensionCurve(a, b, aComponents, bComponents, dimension);
            // The curve's x1 and x2 are fractions of the segment duration, so x1 = 0.25 on a
            // 4-second segment puts the out handle 1 second after the key.
            segment.outHandleTime = a.t + curve.x1 * d;
            segment.outHandleValue = curve.y1;
            segment.inHandleTime = a.t + curve.x2 * d;
            segment.inHandleValue = curve.y2;
        } else {
            // No stored per-dimension eases to show: the handles follow the measured velocity near each key.
            segment.editable = false;
            // The velocity is sampled 0.1% of the segment inside each key, so it belongs to this
            // segment and not the neighbouring one. The handles sit a third of the way in: for d =
            // 3 they are 1 second from each key.
            const double e = d * 0.001;
            segment.outHandleTime = a.t + d / 3.0;
            segment.outHandleValue = segment.startValue + componentVelocity(property, dimension, a.t + e) * d / 3.0;
            segment.inHandleTime = b.t - d / 3.0;
            segment.inHandleValue = segment.endValue - componentVelocity(property, dimension, b.t - e) * d / 3.0;
        }
        segments.append(segment);
    }
    return segments;
}

QList<SpeedGraphSegment> speedGraphSegments(const Property& property, int dimension)
{
    const ValueType type = property.meta().valueType;
    QList<SpeedGraphSegment> segments;
    // Only value types inside the Scalar..Gradient span of the enum get speed segments, and
    // booleans, enums and text are left out inside it.
    if (type < ValueTypeScalar || type > ValueTypeGradient || type == ValueTypeBool || type == ValueTypeEnum ||
        type == ValueTypeText)
        return segments;
    const QList<Keyframe>& keys = property.keyframes;
    const bool perDimension = property.interpolatesPerDimension();
    for (qsizetype k = 0; k + 1 < keys.size(); ++k) {
        const Keyframe& a = keys.at(k);
        const Keyframe& b = keys.at(k + 1);
        const double d = b.t - a.t;

        SpeedGraphSegment segment;
        segment.keyIndex = int(k);
        segment.startTime = a.t;
        segment.endTime = b.t;
        // Holds and zero-length segments are drawn flat, with handles only at the segment ends.
        if (a.outInterpolation == InterpolationHold || d <= 0.0) {
            segment.flat = true;
            segment.outHandleTime = a.t;
            segment.inHandleTime = b.t;
            segments.append(segment);
            continue;
        }
        // The average rate over the segment: a component's change over the duration, or the
        // property's segment distance over the duration when it is graphed as overall speed.
        const double average = perDimension ? (componentOrZero(valueComponents(b.v, type), dimension) -
                                               componentOrZero(valueComponents(a.v, type), dimension)) /
                                                  d
                                            : property.segmentDistance(a, b) / d;
        // A side that is not Bezier is shown as moving at the average rate with the default
        // influence.
        const Ease leaving = a.outInterpolation == InterpolationBezier ? easeEntry(a.easeOut, dimension)
                                                                       : Ease{average, kDefaultInfluence};
        const Ease arriving = b.inInterpolation == InterpolationBezier ? easeEntry(b.easeIn, dimension)
                                                                       : Ease{average, kDefaultInfluence};
        segment.startSpeed = leaving.speed;
        segment.outHandleSpeed = leaving.speed;
        // Influence is a percentage of the segment duration, so influence 25 on a 4-second segment
        // puts the handle 1 second from its key.
        segment.outHandleTime = a.t + leaving.influence * d / 100.0;
        segment.inHandleTime = b.t - arriving.influence * d / 100.0;
        segment.inHandleSpeed = arriving.speed;
        segment.endSpeed = arriving.speed;
        segments.append(segment);
    }
    return segments;
}

bool setSegmentHandles(Property* property, int segment, int dimension, const QPointF& outHandle,
                       const QPointF& inHandle)
{
    // Only per-dimension properties can take handles, and the segment must have a key after it.
    if (!property || !property->interpolatesPerDimension() || segment < 0 || segment + 1 >= property->keyframes.size())
        return false;
    const int dimensions = property->easeDimensions();
    if (dimension < 0 || dimension >= dimensions)
        return false;
    // A non-finite handle would store NaN eases.
    if (!std::isfinite(outHandle.x()) || !std::isfinite(outHandle.y()) || !std::isfinite(inHandle.x()) ||
        !std::isfinite(inHandle.y()))
        return false;
    // Normalizing first, so the segment index and the keys read below refer to the normalized
    // list.
    property->normalizeKeyframes();
    // Normalizing may have merged keys.
    if (segment + 1 >= property->keyframes.size())
        return false;
    // Copies, because the stored keys are changed and normalized again below.
    const Keyframe a = property->keyframes.at(segment);
    const Keyframe b = property->keyframes.at(segment + 1);
    const double d = b.t - a.t;
    if (d <= 0.0)
        return false;

    const ValueType type = property->meta().valueType;
    const QList<double> aComponents = valueComponents(a.v, type);
    const QList<double> bComponents = valueComponents(b.v, type);
    // A linear side takes eases that draw the same line, so the other dimensions keep their shape.
    QList<Ease> outEases = a.easeOut;
    QList<Ease> inEases = b.easeIn;
    outEases.resize(dimensions);
    inEases.resize(dimensions);
    for (int i = 0; i < dimensions; ++i) {
        // The chord speed is the straight-line rate between the keys. Giving it to non-Bezier
        // sides keeps the other dimensions on the line they drew before, once both sides become
        // Bezier.
        const Ease chord{(componentOrZero(bComponents, i) - componentOrZero(aComponents, i)) / d, kDefaultInfluence};
        if (a.outInterpolation != InterpolationBezier)
            outEases[i] = chord;
        if (b.inInterpolation != InterpolationBezier)
            inEases[i] = chord;
    }

    // A handle dragged past its key still keeps a sliver of the segment.
    const double minimum = d * 0.001;
    // The handle's distance from its key is held between 0.1% of the segment and the whole
    // segment, which also keeps the speed divisions below finite.
    const double outOffset = std::clamp(outHandle.x() - a.t, minimum, d);
    const double inOffset = std::clamp(b.t - inHandle.x(), minimum, d);
    // The speed is the value rise over the time offset, and the influence is the offset as a
    // percentage of d. With a at t = 0 and value 0, b at t = 2, and an out handle at (0.5, 1):
    // offset 0.5, speed 2, influence 25.
    outEases[dimension] =
        Ease{(outHandle.y() - componentOrZero(aComponents, dimension)) / outOffset, outOffset / d * 100.0};
    inEases[dimension] =
        Ease{(componentOrZero(bComponents, dimension) - inHandle.y()) / inOffset, inOffset / d * 100.0};

    // Both sides become Bezier with autoBezier turned off and take the fitted eases. The in key is
    // looked up only after the out key has been normalized.
    Keyframe& outKey = property->keyframes[segment];
    outKey.easeOut = fitEases(dimensions, outEases);
    outKey.outInterpolation = InterpolationBezier;
    outKey.autoBezier = false;
    property->normalizeKeyframes();
    Keyframe& inKey = property->keyframes[segment + 1];
    inKey.easeIn = fitEases(dimensions, inEases);
    inKey.inInterpolation = InterpolationBezier;
    inKey.autoBezier = false;
    property->normalizeKeyframes();
    return true;
}

} // namespace qv::model
