/*
 * Tests the graph helpers that sit between a Property's keys and the graph editor.
 * setSegmentHandles turns a dragged pair of graph handles into bezier eases on a segment's two
 * keys, and leaves the property untouched whenever it refuses. sampleValueCurve, sampleSpeedCurve
 * and componentVelocity return sampled points or a velocity for one dimension, or the unsigned
 * speed. valueGraphSegments and speedGraphSegments describe each segment as start, end and handle
 * positions for drawing. Every property is built by keyedProperty, so all of these work on keys
 * that have already passed through setKeyframes.
 */
#include "model/graph_sampling.h"
#include "model/path_shape.h"
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QColor>

#include <limits>

namespace qv::model {
namespace {

using test::key;

// The keys go in through setKeyframes, so they come out normalized.
Property keyedProperty(ValueType type, const QList<Keyframe>& keys, bool spatial = false)
{
    // Each call makes its own meta with id "value" and an empty default; spatial decides whether a
    // vec2 is eased along its path or per dimension.
    auto meta = std::make_shared<PropertyMeta>("value", "Value", type, QVariant());
    meta->spatial = spatial;
    Property property(meta);
    property.setKeyframes(keys);
    return property;
}

TEST(GraphSamplingTest, SetSegmentHandlesKeepsTheMinimumOffset)
{
    Property property = keyedProperty(ValueTypeScalar, {key(0, 0.0), key(1, 100.0)});
    // The out handle is dragged before the first key.
    ASSERT_TRUE(setSegmentHandles(&property, 0, 0, QPointF(-0.5, 10), QPointF(0.5, 100)));
    const Keyframe& a = property.keyframes.at(0);
    const Keyframe& b = property.keyframes.at(1);
    EXPECT_EQ(a.outInterpolation, InterpolationBezier);
    EXPECT_EQ(b.inInterpolation, InterpolationBezier);
    ASSERT_EQ(a.easeOut.size(), 1);
    // The out handle's x of -0.5 lies before key a, so its time offset is held at the minimum.
    // That is 0.1 percent of the one-second segment, or 0.001 s. The value offset of 10 over 0.001
    // s gives the speed of 10000.
    EXPECT_NEAR(a.easeOut.at(0).speed, 10.0 / 0.001, 1e-6);
    EXPECT_NEAR(a.easeOut.at(0).influence, 0.1, 1e-12);
    ASSERT_EQ(b.easeIn.size(), 1);
    EXPECT_NEAR(b.easeIn.at(0).speed, 0.0, 1e-12);
    // The in handle at (0.5, 100) is level with key b's value, so the speed is 0. It is half a
    // second back in a one-second segment, so the influence is 50.
    EXPECT_NEAR(b.easeIn.at(0).influence, 50.0, 1e-12);
    // The sides not dragged keep their interpolation.
    EXPECT_EQ(a.inInterpolation, InterpolationLinear);
    EXPECT_EQ(b.outInterpolation, InterpolationLinear);
}

TEST(GraphSamplingTest, SetSegmentHandlesKeepsOtherDimensionsLinear)
{
    Property property = keyedProperty(ValueTypeVec2, {key(0, QPointF(0, 0)), key(1, QPointF(100, 40))});
    // Only dimension 0 (x) is dragged. The out handle's value 0 gives speed 0, and its time 0.4
    // gives influence 40.
    ASSERT_TRUE(setSegmentHandles(&property, 0, 0, QPointF(0.4, 0), QPointF(0.6, 100)));
    const Keyframe& a = property.keyframes.at(0);
    ASSERT_EQ(a.easeOut.size(), 2);
    EXPECT_NEAR(a.easeOut.at(0).speed, 0.0, 1e-12);
    EXPECT_NEAR(a.easeOut.at(0).influence, 40.0, 1e-9);
    // The undragged y gets the chord's slope, 40 over one second, at the default influence, so it
    // stays a straight line.
    EXPECT_NEAR(a.easeOut.at(1).speed, 40.0, 1e-12);
    EXPECT_NEAR(a.easeOut.at(1).influence, kDefaultInfluence, 1e-12);
    for (double t : {0.1, 0.3, 0.7})
        EXPECT_NEAR(property.valueAtTime(t).toPointF().y(), 40.0 * t, 1e-9);
    // The flat start on x keeps it under the linear 10 at t = 0.1.
    EXPECT_LT(property.valueAtTime(0.1).toPointF().x(), 10.0);
}

TEST(GraphSamplingTest, SetSegmentHandlesRefusals)
{
    // Every scalar refusal case shares these two keys one second apart, so segment 0 is the only
    // valid segment.
    const QList<Keyframe> scalarKeys{key(0, 0.0), key(1, 100.0)};
    struct Case
    {
        const char* name;
        Property property;
        int segment;
        int dimension;
    };
    // Refused: spatial vec2 and colour, which have no per-dimension handles, and any segment or
    // dimension index out of range on either side.
    const Case cases[] = {
        {"spatial vec2", keyedProperty(ValueTypeVec2, {key(0, QPointF()), key(1, QPointF(1, 1))}, true), 0, 0},
        {"colour", keyedProperty(ValueTypeColor, {key(0, QColor(Qt::red)), key(1, QColor(Qt::blue))}), 0, 0},
        {"negative segment", keyedProperty(ValueTypeScalar, scalarKeys), -1, 0},
        {"segment without next key", keyedProperty(ValueTypeScalar, scalarKeys), 1, 0},
        {"dimension past the eases", keyedProperty(ValueTypeScalar, scalarKeys), 0, 1},
        {"negative dimension", keyedProperty(ValueTypeScalar, scalarKeys), 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call works on a copy, so the comparison afterwards proves a refusal changes nothing.
        Property property = c.property;
        EXPECT_FALSE(setSegmentHandles(&property, c.segment, c.dimension, QPointF(0.3, 1), QPointF(0.6, 2)));
        EXPECT_EQ(property, c.property);
    }
    EXPECT_FALSE(setSegmentHandles(nullptr, 0, 0, QPointF(0.3, 1), QPointF(0.6, 2)));

    Property property = keyedProperty(ValueTypeScalar, scalarKeys);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN handle coordinate is refused, and the keys still equal a freshly built property.
    EXPECT_FALSE(setSegmentHandles(&property, 0, 0, QPointF(nan, 1), QPointF(0.6, 2)));
    EXPECT_EQ(property, keyedProperty(ValueTypeScalar, scalarKeys));
}

TEST(GraphSamplingTest, SampledCurves)
{
    // Linear from 10 down to 0 over two seconds, so the value is 10 - 5t.
    const Property scalar = keyedProperty(ValueTypeScalar, {key(0, 10.0), key(2, 0.0)});
    // A count of 1 still yields both end points of the range, at 0.5 and 1.5.
    const QList<QPointF> two = sampleValueCurve(scalar, 0.5, 1.5, 1, 0);
    EXPECT_EQ(two, (QList<QPointF>{QPointF(0.5, 7.5), QPointF(1.5, 2.5)}));
    // Five samples over 0..2 are 0.5 s apart, so sample 1 is at t = 0.5 with the value 7.5.
    const QList<QPointF> five = sampleValueCurve(scalar, 0, 2, 5, 0);
    ASSERT_EQ(five.size(), 5);
    EXPECT_EQ(five.at(1), QPointF(0.5, 7.5));
    // A scalar has only dimension 0; asking for dimension 1 samples as 0, where dimension 0 would
    // give 5.
    EXPECT_EQ(sampleValueCurve(scalar, 0, 2, 3, 1).at(1), QPointF(1, 0));

    const Property alpha =
        keyedProperty(ValueTypeColor, {key(0, QColor(0, 0, 0, 0)), key(1, QColor(0, 0, 0, 255))});
    // Dimension 3 of a colour follows the alpha channel on a 0–255 scale, reaching 255 at the key
    // at t = 1.
    EXPECT_NEAR(sampleValueCurve(alpha, 0, 1, 2, 3).at(1).y(), 255.0, 1e-9);

    // A signed component velocity per dimension, the unsigned speed otherwise.
    EXPECT_NEAR(sampleSpeedCurve(scalar, 0, 2, 3, 0).at(1).y(), -5.0, 1e-6);
    // With dimension -1 the same falling scalar reports the unsigned speed of 5 instead of the
    // velocity of -5.
    EXPECT_NEAR(sampleSpeedCurve(scalar, 0, 2, 3, -1).at(1).y(), 5.0, 1e-6);
    const Property spatial = keyedProperty(ValueTypeVec2, {key(0, QPointF(0, 0)), key(1, QPointF(-30, -40))}, true);
    // A spatial property moves 50 units in one second, a 30-40-50 triangle, and that is graphed as
    // speed 50 even though both components fall.
    EXPECT_NEAR(sampleSpeedCurve(spatial, 0, 1, 3, 1).at(1).y(), 50.0, 1e-6);

    EXPECT_NEAR(componentVelocity(alpha, 3, 0.5), 255.0, 20.0); // QColor's 16-bit channels
    // Dimension 4 is past a colour's four channels, so the velocity is 0.
    EXPECT_EQ(componentVelocity(alpha, 4, 0.5), 0.0);
}

TEST(GraphSamplingTest, ValueGraphSegments)
{
    // Four keys, with key 2 holding its value out to key 3.
    QList<Keyframe> keys{key(0, 0.0), key(1, 100.0), key(2, 50.0, InterpolationLinear, InterpolationHold),
                         key(3, 0.0)};
    Property scalar = keyedProperty(ValueTypeScalar, keys);
    // Easing key 0's out side and key 1's in side makes segment 0 a flat-handled bezier.
    scalar.easyEaseKey(0, EaseSideOut);
    scalar.easyEaseKey(1, EaseSideIn);
    // Four keys give three segments for dimension 0.
    const QList<ValueGraphSegment> segments = valueGraphSegments(scalar, 0);
    ASSERT_EQ(segments.size(), 3);
    const ValueGraphSegment& eased = segments.at(0);
    EXPECT_TRUE(eased.editable);
    EXPECT_FALSE(eased.held);
    // The easy-ease handles sit one third of the way into the one-second segment, at the key
    // values, so both tangents are flat.
    EXPECT_NEAR(eased.outHandleTime, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(eased.outHandleValue, 0.0, 1e-12);
    EXPECT_NEAR(eased.inHandleTime, 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(eased.inHandleValue, 100.0, 1e-12);
    // The held segment's in handle sits at the next key's time but keeps the held value 50, while
    // endValue still reports the next key's 0.
    const ValueGraphSegment& held = segments.at(2);
    EXPECT_EQ(held.keyIndex, 2);
    EXPECT_TRUE(held.held);
    EXPECT_EQ(held.endValue, 0.0);
    EXPECT_EQ(held.inHandleTime, 3.0);
    EXPECT_EQ(held.inHandleValue, 50.0);
    // A scalar has no dimension 1, so it gives no segments.
    EXPECT_TRUE(valueGraphSegments(scalar, 1).isEmpty());

    const Property colors =
        keyedProperty(ValueTypeColor, {key(0, QColor(255, 0, 0, 0)), key(3, QColor(255, 0, 0))});
    // The alpha dimension of a colour is drawn but marked not editable, in line with
    // setSegmentHandles refusing colours.
    const QList<ValueGraphSegment> alpha = valueGraphSegments(colors, 3);
    ASSERT_EQ(alpha.size(), 1);
    EXPECT_FALSE(alpha.at(0).editable);
    EXPECT_EQ(alpha.at(0).startValue, 0.0);
    EXPECT_EQ(alpha.at(0).endValue, 255.0);
    EXPECT_TRUE(valueGraphSegments(colors, 4).isEmpty());

    // Without stored per-dimension eases the drawn handles follow the velocity near each key.
    Property spatial = keyedProperty(ValueTypeVec2, {key(0, QPointF(0, 0)), key(3, QPointF(0, 300))}, true);
    // Key 1 is at t = 3, the second key; only its arriving side is eased.
    spatial.easyEaseKey(1, EaseSideIn);
    // Dimension 1 is y, which goes from 0 to 300 over three seconds.
    const QList<ValueGraphSegment> y = valueGraphSegments(spatial, 1);
    ASSERT_EQ(y.size(), 1);
    EXPECT_FALSE(y.at(0).editable);
    // Handles sit one third into the three-second segment, at t = 1 and t = 2. The linear out side
    // follows the chord slope of 100 per second, so its handle value is about 100.
    EXPECT_NEAR(y.at(0).outHandleTime, 1.0, 1e-12);
    EXPECT_NEAR(y.at(0).outHandleValue, 100.0, 2.0); // linear side: the chord's slope
    EXPECT_NEAR(y.at(0).inHandleTime, 2.0, 1e-12);
    EXPECT_NEAR(y.at(0).inHandleValue, 300.0, 0.5); // eased to rest

    // Bools and single-key properties have no segments to graph.
    EXPECT_TRUE(valueGraphSegments(keyedProperty(ValueTypeBool, {key(0, false), key(1, true)}), 0).isEmpty());
    EXPECT_TRUE(valueGraphSegments(keyedProperty(ValueTypeScalar, {key(0, 1.0)}), 0).isEmpty());
}

TEST(GraphSamplingTest, SpeedGraphSegments)
{
    // Keys at 0 and 2, then a hold from key 1 to key 2 at t = 3.
    Property scalar = keyedProperty(
        ValueTypeScalar, {key(0, 0.0), key(2, 10.0, InterpolationLinear, InterpolationHold), key(3, 0.0)});
    // Only key 0's out side gets an ease: speed 3 with influence 40.
    scalar.setKeyEase(0, {}, {Ease{3.0, 40.0}});
    const QList<SpeedGraphSegment> segments = speedGraphSegments(scalar, 0);
    ASSERT_EQ(segments.size(), 2);
    const SpeedGraphSegment& first = segments.at(0);
    EXPECT_FALSE(first.flat);
    EXPECT_EQ(first.startSpeed, 3.0);
    // 40 percent of the two-second segment puts the out handle at t = 0.8.
    EXPECT_NEAR(first.outHandleTime, 0.8, 1e-12);
    EXPECT_EQ(first.endSpeed, 5.0); // linear arrival: the average speed
    // The linear in side's handle sits 1/3 s before the key at t = 2.
    EXPECT_NEAR(first.inHandleTime, 2.0 - 2.0 / 6.0, 1e-12);
    const SpeedGraphSegment& held = segments.at(1);
    // A held segment is flat: zero speed, with handles at the two key times.
    EXPECT_TRUE(held.flat);
    EXPECT_EQ(held.startSpeed, 0.0);
    EXPECT_EQ(held.endSpeed, 0.0);
    EXPECT_EQ(held.outHandleTime, 2.0);
    EXPECT_EQ(held.inHandleTime, 3.0);

    // Paths are graphed by the fraction of the segment per second.
    const PathShape path = PathShape::fromPoints({{0, 0}, {1, 1}}, false);
    const Property paths =
        keyedProperty(ValueTypePath, {key(0, QVariant::fromValue(path)), key(4, QVariant::fromValue(path))});
    // Two equal paths four seconds apart form one segment. At a quarter of the segment per second,
    // its start speed is 0.25.
    ASSERT_EQ(speedGraphSegments(paths, 0).size(), 1);
    EXPECT_EQ(speedGraphSegments(paths, 0).at(0).startSpeed, 0.25);

    // Bools have no speed graph.
    EXPECT_TRUE(speedGraphSegments(keyedProperty(ValueTypeBool, {key(0, false), key(1, true)}), 0).isEmpty());
}

} // namespace
} // namespace qv::model
