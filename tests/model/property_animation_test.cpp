/*
 * Checks how a keyed Property turns its keyframes into values, velocities and motion paths over
 * time, and how setAnimated, addKeyAt and setValueAtTime reshape its key list. Most cases build
 * properties through rawKeyedProperty, so each test controls the exact interpolation and ease
 * lists. The key-editing cases call normalizeKeyframes first. SegmentCurve is exercised on its own
 * as well, with expected numbers worked by hand from the key values.
 */
#include "model/gradient.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/segment_curve.h"

#include "support/keyframe_builders.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainterPath>
#include <QVector3D>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace qv::model {
namespace {

using test::key;

// The keys are stored as given, without the normalizing of setKeyframes.
Property rawKeyedProperty(ValueType type, const QList<Keyframe>& keys, bool spatial = false)
{
    // The spatial flag is set after construction; it makes Vec2 and Vec3 keys travel along a curve
    // built from their to/ti tangents instead of easing each dimension separately.
    auto meta = std::make_shared<PropertyMeta>("value", "Value", type, QVariant());
    meta->spatial = spatial;
    Property property(meta);
    // Plain assignment lets a test give one ease where normalization would give one per dimension,
    // as the non-spatial Vec2 case needs.
    property.keyframes = keys;
    return property;
}

// A key whose both sides are bezier with the given ease.
Keyframe easedKey(double t, const QVariant& v, const QList<Ease>& eases)
{
    Keyframe k = key(t, v, InterpolationBezier, InterpolationBezier);
    // Both sides get the same list, so a segment between two easedKeys is eased alike at its start
    // and its end.
    k.easeIn = eases;
    k.easeOut = eases;
    return k;
}

// Zero speed with kEasyEaseInfluence; the scalar cases below expect exactly 3u²−2u³ from this
// ease.
const QList<Ease> kEasyEase{Ease{0.0, kEasyEaseInfluence}};

// Each axis is checked separately, so a failure names the coordinate that drifted.
void expectPointNear(const QPointF& actual, const QPointF& expected, double tolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(PropertyAnimationTest, ScalarValuesAtTimes)
{
    struct Case
    {
        const char* name;
        QList<Keyframe> keys;
        double t;
        double expected;
    };
    const QList<Keyframe> linear{key(0, 0.0), key(1, 100.0)};
    const QList<Keyframe> eased{easedKey(0, 0.0, kEasyEase), easedKey(1, 100.0, kEasyEase)};
    const QList<Keyframe> held{key(0, 0.0, InterpolationLinear, InterpolationHold), key(1, 100.0)};
    const QList<Keyframe> three{key(0, 0.0), key(1, 100.0), key(3, 0.0)};
    // Worked values: linear 0→100 gives 50 at 0.5 and clamps to the end values outside [0, 1].
    // Eased at u = 0.25 gives 100·(3·0.0625 − 2·0.015625) = 15.625, and 84.375 mirrors it. A hold
    // keeps 0 until the next key's exact time. In three, 2.5 is three quarters through 100→0 over
    // [1, 3], so 25.
    const Case cases[] = {
        {"linear before", linear, -1.0, 0.0},
        {"linear inside", linear, 0.5, 50.0},
        {"linear after", linear, 2.0, 100.0},
        {"eased quarter", eased, 0.25, 15.625},
        {"eased middle", eased, 0.5, 50.0},
        {"eased three quarters", eased, 0.75, 84.375},
        {"hold inside", held, 0.5, 0.0},
        {"hold just before the next key", held, 0.999999, 0.0},
        {"hold at the next key", held, 1.0, 100.0},
        {"second segment", three, 2.5, 25.0},
        {"at a middle key", three, 1.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(rawKeyedProperty(ValueTypeScalar, c.keys).valueAtTime(c.t).toDouble(), c.expected, 1e-9);
    }
}

TEST(PropertyAnimationTest, WithoutKeysTheStaticValueIsAnswered)
{
    Property property = rawKeyedProperty(ValueTypeScalar, {});
    // With no keys the answer is the static value field, which is still an invalid QVariant here.
    EXPECT_FALSE(property.valueAtTime(3.0).isValid());
    property.value = 7.0;
    EXPECT_EQ(property.valueAtTime(3.0), QVariant(7.0));
    // propertyValueAtTime looks a property up by id in a list; an unknown id gives an invalid
    // QVariant instead of failing.
    EXPECT_EQ(propertyValueAtTime({property}, u"value", 3.0), QVariant(7.0));
    EXPECT_FALSE(propertyValueAtTime({property}, u"missing", 3.0).isValid());
}

TEST(SegmentCurveTest, InfluencesAboveOneHundredAreScaledDown)
{
    // Influences are percentages of the duration. 80 + 60 = 140 exceeds 100, so both are scaled by
    // 100/140: x1 = 0.8/1.4 ≈ 0.5714 and x2 = 1 − 0.6/1.4 ≈ 0.5714, so the handles meet rather
    // than cross.
    const SegmentCurve curve(0, 1, 0, 100, InterpolationBezier, Ease{0, 80}, InterpolationBezier, Ease{0, 60});
    EXPECT_NEAR(curve.x1, 80.0 / 140.0, 1e-12);
    EXPECT_NEAR(curve.x2, 1.0 - 60.0 / 140.0, 1e-12);
    EXPECT_NEAR(curve.x1, 0.5714, 1e-4);
    EXPECT_FALSE(curve.straight);
}

TEST(SegmentCurveTest, LinearSidesLieOnTheChord)
{
    // Neither side is bezier, so the handles lie on the chord at one and five sixths of the value
    // span: 12/6 = 2 and 12·5/6 = 10. valueAt takes an absolute time, giving 6·0.5 = 3.
    const SegmentCurve both(0, 2, 0, 12, InterpolationLinear, Ease{}, InterpolationHold, Ease{});
    EXPECT_TRUE(both.straight);
    EXPECT_NEAR(both.y1, 2.0, 1e-12);
    EXPECT_NEAR(both.y2, 10.0, 1e-12);
    EXPECT_NEAR(both.valueAt(0.5), 3.0, 1e-12);

    // One bezier side: the linear side stands in as an ease with the chord's slope.
    const SegmentCurve half(0, 2, 0, 12, InterpolationLinear, Ease{}, InterpolationBezier, Ease{0, 50});
    EXPECT_FALSE(half.straight);
    // The linear side becomes an ease with influence 1/6 and the chord's slope of 12/2 = 6, so its
    // handle sits at value 2. The bezier side's zero speed puts y2 level with the end value 12.
    EXPECT_NEAR(half.x1, 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(half.y1, 2.0, 1e-12);
    EXPECT_NEAR(half.y2, 12.0, 1e-12);

    // With t0 == t1 there is no span to solve over, and valueAt answers the end value 9.
    const SegmentCurve empty(1, 1, 5, 9, InterpolationBezier, Ease{}, InterpolationBezier, Ease{});
    EXPECT_EQ(empty.valueAt(1.0), 9.0);
}

// The solve must stay in [0, 1] and keep the curve monotone however flat its time derivative gets.
TEST(SegmentCurveTest, ExtremeInfluencesGiveMonotoneFiniteValues)
{
    // Covers no influence, full influence on either side, a tiny pair, a sum of exactly 100, and
    // values outside [0, 100].
    const double influences[][2] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}, {0.1, 0.1}, {50, 50}, {200, -5}};
    for (const auto& pair : influences) {
        SCOPED_TRACE(testing::Message() << pair[0] << " / " << pair[1]);
        const SegmentCurve curve(0, 1, 0, 1, InterpolationBezier, Ease{0, pair[0]}, InterpolationBezier,
                                 Ease{0, pair[1]});
        double previous = 0.0;
        // 1001 samples; each may fall at most 1e-12 below the previous one and must not overshoot
        // the end value.
        for (int i = 0; i <= 1000; ++i) {
            const double v = curve.valueAt(i / 1000.0);
            ASSERT_TRUE(std::isfinite(v));
            EXPECT_GE(v, previous - 1e-12);
            EXPECT_LE(v, 1.0 + 1e-12);
            previous = v;
        }
        EXPECT_NEAR(curve.valueAt(0.0), 0.0, 1e-12);
        EXPECT_NEAR(curve.valueAt(1.0), 1.0, 1e-12);
    }
}

TEST(PropertyAnimationTest, NonSpatialVec2UsesItsFirstEaseForEveryDimension)
{
    Keyframe a = easedKey(0, QPointF(0, 0), kEasyEase);
    Keyframe b = easedKey(1, QPointF(100, 200), kEasyEase);
    // Set directly: normalization would widen the lists to two eases.
    const Property property = rawKeyedProperty(ValueTypeVec2, {a, b});
    // Both dimensions follow the first ease: 0.15625 of the way gives (15.625, 31.25).
    expectPointNear(property.valueAtTime(0.25).toPointF(), QPointF(15.625, 31.25), 1e-9);
}

TEST(PropertyAnimationTest, SpatialVec2FollowsItsCurve)
{
    // Straight, linear.
    const Property straight =
        rawKeyedProperty(ValueTypeVec2, {key(0, QPointF(0, 0)), key(1, QPointF(100, 0))}, true);
    // Linear keys on a straight path move at constant speed, so a quarter of the time covers a
    // quarter of the distance.
    expectPointNear(straight.valueAtTime(0.5).toPointF(), QPointF(50, 0), 1e-9);
    expectPointNear(straight.valueAtTime(0.25).toPointF(), QPointF(25, 0), 1e-9);

    // The single ease shapes the distance travelled.
    const Property eased = rawKeyedProperty(
        ValueTypeVec2, {easedKey(0, QPointF(0, 0), kEasyEase), easedKey(1, QPointF(100, 0), kEasyEase)}, true);
    // The single ease shapes distance along the path, so a quarter of the time covers 15.625 of
    // the 100 units, as in the scalar case.
    expectPointNear(eased.valueAtTime(0.25).toPointF(), QPointF(15.625, 0), 1e-9);

    // A symmetric arch: half its arc length is its apex.
    Keyframe a = key(0, QPointF(0, 0));
    Keyframe b = key(1, QPointF(100, 0));
    // The tangents are relative to their keys, so the control points are (0,100) and (100,100). At
    // parameter 0.5, y = 2·3·0.125·100 = 75 and x = 50.
    a.to = QPointF(0, 100);
    b.ti = QPointF(0, 100);
    Property arch = rawKeyedProperty(ValueTypeVec2, {a, b}, true);
    expectPointNear(arch.valueAtTime(0.5).toPointF(), QPointF(50, 75), 1e-6);

    // Edited tangents must not be answered from an earlier table.
    arch.keyframes[0].to = QPointF(0, 50);
    arch.keyframes[1].ti = QPointF(0, 50);
    expectPointNear(arch.valueAtTime(0.5).toPointF(), QPointF(50, 37.5), 1e-6);
    arch.keyframes[0].to = QPointF(0, 100);
    arch.keyframes[1].ti = QPointF(0, 100);
    expectPointNear(arch.valueAtTime(0.5).toPointF(), QPointF(50, 75), 1e-6);

    // Keys of equal value travel nowhere.
    const Property still =
        rawKeyedProperty(ValueTypeVec2, {key(0, QPointF(10, 20)), key(1, QPointF(10, 20))}, true);
    // A zero-length path gives no distance to divide by, yet every time must answer the shared
    // position exactly.
    for (double t : {0.1, 0.5, 0.9})
        EXPECT_EQ(still.valueAtTime(t).toPointF(), QPointF(10, 20));
}

TEST(PropertyAnimationTest, SharedPropertyReadsTheSameFromManyThreads)
{
    // Three keys with different tangents give two curved segments of unequal length.
    Keyframe a = key(0, QPointF(0, 0));
    Keyframe b = key(1, QPointF(100, 0));
    a.to = QPointF(0, 100);
    b.ti = QPointF(0, 100);
    Keyframe c = key(2, QPointF(200, 50));
    c.ti = QPointF(-30, 40);
    b.to = QPointF(10, -20);
    const Property property = rawKeyedProperty(ValueTypeVec2, {a, b, c}, true);
    // 201 reference points from 0 to 2 are taken on this thread before any concurrent reads.
    QList<QPointF> expected;
    for (int i = 0; i <= 200; ++i)
        expected.append(property.valueAtTime(i / 100.0).toPointF());

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    // Eight threads each read the same const property 20 times over every sample; the atomic
    // counter keeps their tallies from racing.
    for (int n = 0; n < 8; ++n) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                for (int i = 0; i <= 200; ++i) {
                    // The comparison is exact, so every thread must produce bit-identical points.
                    if (property.valueAtTime(i / 100.0).toPointF() != expected.at(i))
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(PropertyAnimationTest, OtherTypesBlendOrStep)
{
    // Colors blend per channel: red (1,0,0,1) to blue (0,0,1,1) gives (0.5, 0, 0.5, 1) at half
    // time.
    const Property colors = rawKeyedProperty(ValueTypeColor, {key(0, QColor(Qt::red)), key(1, QColor(Qt::blue))});
    const QColor mid = colors.valueAtTime(0.5).value<QColor>();
    EXPECT_NEAR(mid.redF(), 0.5, 1e-4);
    EXPECT_NEAR(mid.greenF(), 0.0, 1e-4);
    EXPECT_NEAR(mid.blueF(), 0.5, 1e-4);
    EXPECT_NEAR(mid.alphaF(), 1.0, 1e-4);

    // Booleans do not blend; the earlier value holds until the next key's time.
    const Property flag = rawKeyedProperty(ValueTypeBool, {key(0, false), key(1, true)});
    EXPECT_EQ(flag.valueAtTime(0.5), QVariant(false));
    EXPECT_EQ(flag.valueAtTime(0.999999), QVariant(false));
    EXPECT_EQ(flag.valueAtTime(1.0), QVariant(true));

    const PathShape triangle = PathShape::fromPoints({{0, 0}, {10, 0}, {0, 10}}, true);
    const PathShape square = PathShape::fromPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    const PathShape bigSquare = PathShape::fromPoints({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
    // Three vertices against four can't be paired, so the path steps like the boolean instead of
    // morphing.
    const Property mismatched = rawKeyedProperty(
        ValueTypePath, {key(0, QVariant::fromValue(triangle)), key(1, QVariant::fromValue(square))});
    EXPECT_EQ(mismatched.valueAtTime(0.9).value<PathShape>(), triangle);
    EXPECT_EQ(mismatched.valueAtTime(1.0).value<PathShape>(), square);
    const Property matching = rawKeyedProperty(
        ValueTypePath, {key(0, QVariant::fromValue(square)), key(1, QVariant::fromValue(bigSquare))});
    // Equal vertex counts blend point by point: the third corner goes from (10,10) to (20,20), so
    // (15,15) at 0.5.
    EXPECT_EQ(matching.valueAtTime(0.5).value<PathShape>().vertices.at(2).point, QPointF(15, 15));

    Gradient three(Qt::black, Qt::white);
    three.stops.append(GradientStop{0.5, Qt::red});
    const Property gradients =
        rawKeyedProperty(ValueTypeGradient, {key(0, QVariant::fromValue(Gradient(Qt::black, Qt::white))),
                                             key(1, QVariant::fromValue(three))});
    // Two stops against three can't be paired, so the first gradient holds at 0.5.
    EXPECT_EQ(gradients.valueAtTime(0.5).value<Gradient>(), Gradient(Qt::black, Qt::white));

    const Property spatial3 =
        rawKeyedProperty(ValueTypeVec3, {key(0, QVector3D(0, 0, 0)), key(1, QVector3D(10, 20, 40))}, true);
    // A spatial Vec3 without tangents travels the straight line and reaches its midpoint at half
    // time.
    EXPECT_EQ(spatial3.valueAtTime(0.5).value<QVector3D>(), QVector3D(5, 10, 20));
}

TEST(PropertyAnimationTest, VelocityAndSpeed)
{
    // The slope is 10/2 = 5 over [0, 2] and 0 over the flat [2, 3]; before and after the keys the
    // value is constant, so the velocity there is 0.
    const Property scalar = rawKeyedProperty(ValueTypeScalar, {key(0, 0.0), key(2, 10.0), key(3, 10.0)});
    struct Case
    {
        double t;
        double expected;
    };
    // At a key the segment ending there counts, so the velocity jumps after it.
    const Case cases[] = {{0.0, 5.0}, {1.0, 5.0}, {2.0, 5.0}, {2.5, 0.0}, {3.5, 0.0}, {-1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(scalar.velocityAtTime(c.t).toDouble(), c.expected, 1e-6);
        EXPECT_NEAR(scalar.speedAtTime(c.t), c.expected, 1e-6);
    }
    // Speed is the magnitude, so velocity −5 gives speed 5.
    const Property falling = rawKeyedProperty(ValueTypeScalar, {key(0, 10.0), key(2, 0.0)});
    EXPECT_NEAR(falling.velocityAtTime(1.0).toDouble(), -5.0, 1e-6);
    EXPECT_NEAR(falling.speedAtTime(1.0), 5.0, 1e-6);

    // A single key has no segment, but the velocity is still a typed zero point, not an invalid
    // QVariant.
    const Property lone = rawKeyedProperty(ValueTypeVec2, {key(0, QPointF(1, 1))});
    EXPECT_EQ(lone.velocityAtTime(0.0), QVariant(QPointF(0, 0)));

    // (30, 40) per unit time has length 50.
    const Property vec2 = rawKeyedProperty(ValueTypeVec2, {key(0, QPointF(0, 0)), key(1, QPointF(30, 40))});
    expectPointNear(vec2.velocityAtTime(0.5).toPointF(), QPointF(30, 40), 1e-6);
    EXPECT_NEAR(vec2.speedAtTime(0.5), 50.0, 1e-6);

    const Property colors = rawKeyedProperty(ValueTypeColor, {key(0, QColor(Qt::red)), key(1, QColor(Qt::blue))});
    // Each of the four channels gets a rate in 0–255 units: red falls by 255, blue rises by 255,
    // and green and alpha stay 0, so speed = 255·√2 ≈ 360.6.
    const QVariantList velocity = colors.velocityAtTime(0.5).toList();
    // QColor keeps 16 bits a channel, so a difference over 0.2 ms is only good to about 20 units.
    ASSERT_EQ(velocity.size(), 4);
    EXPECT_NEAR(velocity.at(0).toDouble(), -255.0, 20.0);
    EXPECT_EQ(velocity.at(1).toDouble(), 0.0);
    EXPECT_NEAR(velocity.at(2).toDouble(), 255.0, 20.0);
    EXPECT_EQ(velocity.at(3).toDouble(), 0.0);
    EXPECT_NEAR(colors.speedAtTime(0.5), 255.0 * std::sqrt(2.0), 30.0);

    const Property flag = rawKeyedProperty(ValueTypeBool, {key(0, false), key(1, true)});
    // Booleans have no rate: the velocity is invalid and the speed is 0.
    EXPECT_FALSE(flag.velocityAtTime(0.5).isValid());
    EXPECT_EQ(flag.speedAtTime(0.5), 0.0);
}

TEST(PropertyAnimationTest, MotionPathRunsThroughTheSpatialKeys)
{
    Keyframe a = key(0, QPointF(0, 0), InterpolationLinear, InterpolationHold);
    Keyframe b = key(1, QPointF(100, 0));
    a.to = QPointF(0, 100);
    b.ti = QPointF(0, 100);
    // moveTo at the first key, then a cubic with control points key plus tangent, ending at (100,
    // 0), gives four elements. The hold out-interpolation does not stop the curve from being
    // drawn.
    const QPainterPath path = rawKeyedProperty(ValueTypeVec2, {a, b}, true).motionPath();
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(0, 100));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(100, 100));
    EXPECT_EQ(path.currentPosition(), QPointF(100, 0));

    // Non-spatial properties and spatial ones without keys both give an empty path.
    EXPECT_TRUE(rawKeyedProperty(ValueTypeVec2, {a, b}).motionPath().isEmpty());
    EXPECT_TRUE(rawKeyedProperty(ValueTypeVec2, {}, true).motionPath().isEmpty());
}

TEST(PropertyAnimationTest, SetAnimatedTurnsKeyframingOffAndOn)
{
    Property property = rawKeyedProperty(ValueTypeScalar, {key(0, 0.0), key(2, 100.0)});
    // Switching off drops the keys and keeps the value at the given time, which is halfway through
    // 0→100 over [0, 2], so 50.
    property.setAnimated(false, 1.0);
    EXPECT_TRUE(property.keyframes.isEmpty());
    EXPECT_EQ(property.value, QVariant(50.0));

    property.value = 7.0;
    // Switching on makes one key at the given time holding the current static value.
    property.setAnimated(true, 3.0);
    ASSERT_EQ(property.keyframes.size(), 1);
    EXPECT_EQ(property.keyframes.at(0).t, 3.0);
    EXPECT_EQ(property.keyframes.at(0).v, QVariant(7.0));

    // Already animated: nothing changes.
    property.setAnimated(true, 5.0);
    EXPECT_EQ(property.keyframes.size(), 1);
}

TEST(PropertyAnimationTest, AddKeyAt)
{
    // Keys at 0 (hold out), 2 and 4, normalized before editing.
    Property property = rawKeyedProperty(
        ValueTypeScalar, {key(0, 0.0, InterpolationLinear, InterpolationHold), key(2, 100.0), key(4, 0.0)});
    property.normalizeKeyframes();

    // A time within 5e-7 of the key at 2 counts as that key, so its index comes back and no key is
    // added.
    EXPECT_EQ(property.addKeyAt(2.0000005), 1);
    EXPECT_EQ(property.keyframes.size(), 3);

    ASSERT_EQ(property.addKeyAt(1.0), 1);
    ASSERT_EQ(property.keyframes.size(), 4);
    // A key inside a hold segment takes the held 0 and holds on both sides, so the step still
    // falls at 2. The scalar gets one ease per side.
    const Keyframe& inHold = property.keyframes.at(1);
    EXPECT_EQ(inHold.v, QVariant(0.0));
    EXPECT_EQ(inHold.inInterpolation, InterpolationHold);
    EXPECT_EQ(inHold.outInterpolation, InterpolationHold);
    EXPECT_EQ(inHold.easeIn.size(), 1);

    ASSERT_EQ(property.addKeyAt(3.0), 3);
    // Time 3 in the linear 100→0 segment over [2, 4] gives 50 with linear sides, so 2.5 still
    // reads 75. A scalar key is not spatialAuto.
    const Keyframe& inLinear = property.keyframes.at(3);
    EXPECT_EQ(inLinear.v, QVariant(50.0));
    EXPECT_EQ(inLinear.inInterpolation, InterpolationLinear);
    EXPECT_EQ(inLinear.outInterpolation, InterpolationLinear);
    EXPECT_FALSE(inLinear.spatialAuto);
    // The segments around the new key still give the old values.
    EXPECT_NEAR(property.valueAtTime(2.5).toDouble(), 75.0, 1e-9);

    // On a spatial path the new key lands at (50, 0) and is flagged spatialAuto.
    Property spatial = rawKeyedProperty(ValueTypeVec2, {key(0, QPointF(0, 0)), key(2, QPointF(100, 0))}, true);
    spatial.normalizeKeyframes();
    ASSERT_EQ(spatial.addKeyAt(1.0), 1);
    EXPECT_TRUE(spatial.keyframes.at(1).spatialAuto);
    EXPECT_EQ(spatial.keyframes.at(1).v, QVariant(QPointF(50, 0)));
}

TEST(PropertyAnimationTest, SetValueAtTime)
{
    Property unkeyed = rawKeyedProperty(ValueTypeScalar, {});
    // Without keys only the static value is set, and −1 says that no key index applies.
    EXPECT_EQ(unkeyed.setValueAtTime(1.0, 5.0), -1);
    EXPECT_EQ(unkeyed.value, QVariant(5.0));
    EXPECT_TRUE(unkeyed.keyframes.isEmpty());

    Property keyed = rawKeyedProperty(ValueTypeScalar, {key(0, 0.0), key(2, 100.0)});
    keyed.normalizeKeyframes();
    // A time within 1e-7 of the key at 2 rewrites that key in place. Time 1 inserts a new key at
    // index 1, between the keys at 0 and 2.
    EXPECT_EQ(keyed.setValueAtTime(2.0000001, 80.0), 1);
    EXPECT_EQ(keyed.keyframes.size(), 2);
    EXPECT_EQ(keyed.keyframes.at(1).v, QVariant(80.0));
    EXPECT_EQ(keyed.setValueAtTime(1.0, -3.0), 1);
    ASSERT_EQ(keyed.keyframes.size(), 3);
    EXPECT_EQ(keyed.keyframes.at(1).t, 1.0);
    EXPECT_EQ(keyed.keyframes.at(1).v, QVariant(-3.0));
}

} // namespace
} // namespace qv::model
