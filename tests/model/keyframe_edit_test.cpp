/*
 * Tests Property's keyframe editing. setKeyframes normalises its input: it sorts the keys, merges
 * keys within a microsecond of each other, fits each ease list to the property's ease dimensions,
 * and keeps or computes spatial tangents only on spatial vec2 properties. Further tests cover the
 * interpolation conversions (auto bezier, linear, hold, easy ease), setKeyEase and
 * setSpatialTangents, the time edits (scale, reverse, shift) and key navigation. makeProperty,
 * times and eases keep the expected values short.
 */
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QVector3D>

#include "support/model_printers.h"
#include <gtest/gtest.h>

#include <cmath>

namespace qv::model {

namespace {

using test::key;

// Returns a property with no keys; the tests then fill it through setKeyframes or setKeyframe.
Property makeProperty(ValueType type, bool spatial = false)
{
    auto meta = std::make_shared<PropertyMeta>("value", "Value", type, QVariant());
    meta->spatial = spatial;
    return Property(meta);
}

// Lists key times in stored order, so comparisons also check the sort.
QList<double> times(const Property& property)
{
    QList<double> result;
    for (const Keyframe& k : property.keyframes)
        result.append(k.t);
    return result;
}

// Builds count identical eases, matching the lists that normalisation pads or trims to.
QList<Ease> eases(int count, double speed, double influence)
{
    return QList<Ease>(count, Ease{speed, influence});
}

TEST(KeyframeNormalizeTest, CloseKeysKeepTheLaterOne)
{
    Property p = makeProperty(ValueTypeScalar);
    // The keys are 0.5 µs apart. After sorting, the later one, with value 2, survives.
    p.setKeyframes({key(1.0000005, 2.0), key(1.0, 1.0)});
    ASSERT_EQ(p.keyframes.size(), 1);
    EXPECT_EQ(p.keyframes.at(0).v, QVariant(2.0));

    // Each key is judged against the survivor after it, not against the key that was dropped.
    p.setKeyframes({key(0.0, 0.0), key(0.0000007, 1.0), key(0.0000014, 2.0)});
    EXPECT_EQ(times(p), (QList<double>{0.0, 0.0000014}));
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(2.0));

    // Keys of equal time keep their order in the sort, so the one listed last wins.
    p.setKeyframes({key(3.0, 30.0), key(1.0, 10.0), key(3.0, 31.0)});
    EXPECT_EQ(times(p), (QList<double>{1.0, 3.0}));
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(31.0));
}

TEST(KeyframeNormalizeTest, EaseListsFitTheDimensionsAndTangentsOnlyStayOnSpatialVec2)
{
    // Three in-eases and hand-set tangents go into both a plain and a spatial vec2 to show what
    // each keeps.
    Keyframe k = key(0.0, QPointF(1, 1));
    k.easeIn = eases(3, 5.0, 50.0);
    k.ti = QPointF(4, 4);
    k.to = QPointF(-4, -4);
    k.spatialContinuous = true;

    Property flat = makeProperty(ValueTypeVec2);
    flat.setKeyframes({k});
    const Keyframe& f = flat.keyframes.at(0);
    // A plain vec2 has two ease dimensions. The third in-ease is trimmed, and the empty out side
    // is padded with speed 0 at the default influence.
    EXPECT_EQ(f.easeIn, eases(2, 5.0, 50.0));
    EXPECT_EQ(f.easeOut, eases(2, 0.0, kDefaultInfluence));
    // Tangents and spatialContinuous are cleared off a non-spatial property.
    EXPECT_EQ(f.ti, QPointF());
    EXPECT_EQ(f.to, QPointF());
    EXPECT_FALSE(f.spatialContinuous);

    Property spatial = makeProperty(ValueTypeVec2, true);
    spatial.setKeyframes({k});
    const Keyframe& s = spatial.keyframes.at(0);
    // A spatial vec2 eases along its path, so it keeps only one ease per side.
    EXPECT_EQ(s.easeIn, eases(1, 5.0, 50.0));
    EXPECT_EQ(s.easeOut, eases(1, 0.0, kDefaultInfluence));
    EXPECT_EQ(s.ti, QPointF(4, 4)); // hand-set tangents stay
    EXPECT_TRUE(s.spatialContinuous);

    // A spatial vec3 has one ease but no spatial tangents.
    Property spatial3 = makeProperty(ValueTypeVec3, true);
    Keyframe k3 = key(0.0, QVector3D(1, 2, 3));
    k3.spatialAuto = true;
    k3.to = QPointF(1, 0);
    spatial3.setKeyframes({k3});
    EXPECT_EQ(spatial3.keyframes.at(0).easeIn.size(), 1);
    EXPECT_FALSE(spatial3.keyframes.at(0).spatialAuto);
    EXPECT_EQ(spatial3.keyframes.at(0).to, QPointF());
}

TEST(KeyframeNormalizeTest, SpatialAutoTangentsFollowTheNeighbours)
{
    Property p = makeProperty(ValueTypeVec2, true);
    // The middle key has a neighbour 100 units to the left and another 100 units above.
    QList<Keyframe> keys{key(0, QPointF(0, 0)), key(1, QPointF(100, 0)), key(2, QPointF(100, 100))};
    for (Keyframe& k : keys) {
        k.spatialAuto = true;
        // The hand-set (9, 9) tangents are replaced because spatialAuto is on.
        k.ti = QPointF(9, 9);
        k.to = QPointF(9, 9);
    }
    p.setKeyframes(keys);
    // The tangent points along the line from the previous neighbour to the next, (1, 1)/√2, and is
    // a third of the 100-unit neighbour distance long. That gives about 23.57 per component.
    const double third = 100.0 * std::sqrt(0.5) / 3.0; // about 23.57
    EXPECT_NEAR(p.keyframes.at(1).ti.x(), -third, 1e-9);
    EXPECT_NEAR(p.keyframes.at(1).ti.y(), -third, 1e-9);
    EXPECT_NEAR(p.keyframes.at(1).to.x(), third, 1e-9);
    EXPECT_NEAR(p.keyframes.at(1).to.y(), third, 1e-9);
    // The end keys get flat tangents on their outer sides: key 0 has no previous neighbour and key
    // 2 has no next one.
    EXPECT_EQ(p.keyframes.at(0).ti, QPointF());
    EXPECT_EQ(p.keyframes.at(0).to, QPointF());
    EXPECT_EQ(p.keyframes.at(2).to, QPointF());

    // Neighbours at one place give no direction: flat tangents.
    keys[2].v = QPointF(0, 0);
    p.setKeyframes(keys);
    EXPECT_EQ(p.keyframes.at(1).ti, QPointF());
    EXPECT_EQ(p.keyframes.at(1).to, QPointF());
}

TEST(KeyframeNormalizeTest, AutoBezierTakesTheSlopeOfTheChord)
{
    Property p = makeProperty(ValueTypeScalar);
    // The middle key's neighbours are 0 at t = 0 and 10 at t = 3.
    p.setKeyframes({key(0, 0.0), key(1, 10.0), key(3, 10.0)});
    p.convertKeyToAutoBezier(1);
    const Keyframe& middle = p.keyframes.at(1);
    EXPECT_EQ(middle.inInterpolation, InterpolationBezier);
    EXPECT_EQ(middle.outInterpolation, InterpolationBezier);
    EXPECT_TRUE(middle.autoBezier);
    EXPECT_TRUE(middle.continuous);
    ASSERT_EQ(middle.easeIn.size(), 1);
    // The slope is the chord from the previous to the next key: 10 over 3 s. Both sides share it,
    // so the key is continuous.
    EXPECT_DOUBLE_EQ(middle.easeIn.at(0).speed, 10.0 / 3.0);
    EXPECT_EQ(middle.easeIn, middle.easeOut);
    EXPECT_DOUBLE_EQ(middle.easeIn.at(0).influence, kDefaultInfluence);

    // The first key takes the slope of its one segment; a lone key stays flat.
    p.convertKeyToAutoBezier(0);
    // Key 0's only segment rises 10 in one second, so its slope is 10.
    EXPECT_DOUBLE_EQ(p.keyframes.at(0).easeOut.at(0).speed, 10.0);
    Property lone = makeProperty(ValueTypeScalar);
    lone.setKeyframes({key(1, 5.0)});
    lone.convertKeyToAutoBezier(0);
    EXPECT_EQ(lone.keyframes.at(0).easeOut, eases(1, 0.0, kDefaultInfluence));

    // A colour is eased along its distance: both segments' lengths over the span.
    Property color = makeProperty(ValueTypeColor);
    // Red to blue is 255√2 apart in the first second, and blue to blue is 0 in the next. That
    // gives 255√2 over the two-second span.
    color.setKeyframes({key(0, QColor(255, 0, 0)), key(1, QColor(0, 0, 255)), key(2, QColor(0, 0, 255))});
    color.convertKeyToAutoBezier(1);
    EXPECT_NEAR(color.keyframes.at(1).easeIn.at(0).speed, 255.0 * std::sqrt(2.0) / 2.0, 1e-9);

    // A per-dimension vec2 gets a slope per dimension.
    Property vec = makeProperty(ValueTypeVec2);
    // The chord from (0, 0) to (10, -20) over two seconds gives 5 and -10, one slope per
    // dimension.
    vec.setKeyframes({key(0, QPointF(0, 0)), key(1, QPointF(5, 5)), key(2, QPointF(10, -20))});
    vec.convertKeyToAutoBezier(1);
    EXPECT_EQ(vec.keyframes.at(1).easeOut, (QList<Ease>{Ease{5.0, kDefaultInfluence}, Ease{-10.0, kDefaultInfluence}}));
}

TEST(KeyframeEditTest, SetKeyframeReplacesAKeyWithinTolerance)
{
    Property p = makeProperty(ValueTypeScalar);
    // setKeyframe returns the key's index after sorting. The key at 1 goes in before the one at 2,
    // so both first calls return 0.
    EXPECT_EQ(p.setKeyframe(key(2.0, 20.0)), 0);
    EXPECT_EQ(p.setKeyframe(key(1.0, 10.0)), 0);
    // 0.5 µs from the key at 2, so it replaces index 1 instead of adding a key.
    EXPECT_EQ(p.setKeyframe(key(2.0000005, 21.0)), 1);
    ASSERT_EQ(p.keyframes.size(), 2);
    EXPECT_EQ(p.keyframes.at(1).t, 2.0000005); // the time is replaced too
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(21.0));
}

TEST(KeyframeEditTest, RemovingTheLastKeyOrEmptyingKeepsTheValue)
{
    Property p = makeProperty(ValueTypeScalar);
    p.value = 0.0;
    p.setKeyframes({key(1, 7.0), key(2, 8.0)});
    // Indices past the end or below zero are ignored.
    p.removeKey(5);
    p.removeKey(-1);
    EXPECT_EQ(p.keyframes.size(), 2);
    p.removeKey(1);
    EXPECT_EQ(p.value, QVariant(0.0)); // a key remains, the static value is untouched
    // Removing the only remaining key moves its value, 7, into the static value.
    p.removeKey(0);
    EXPECT_TRUE(p.keyframes.isEmpty());
    EXPECT_EQ(p.value, QVariant(7.0));

    p.setKeyframes({key(3, 30.0), key(1, 10.0)});
    // Emptying a keyed property stores the earliest key's value, 10 at t = 1, even though it was
    // listed second.
    p.setKeyframes({});
    EXPECT_EQ(p.value, QVariant(10.0)); // the first key in time
    // Emptying a property that is already empty keeps the value.
    p.setKeyframes({});
    EXPECT_EQ(p.value, QVariant(10.0));
}

TEST(KeyframeEditTest, ConvertKeyInterpolations)
{
    Property p = makeProperty(ValueTypeVec2);
    p.setKeyframes({key(0, QPointF(0, 0)), key(1, QPointF(10, 10))});
    // Converting to auto bezier and then to linear shows that linear clears every auto-bezier
    // trace.
    p.convertKeyToAutoBezier(0);
    p.convertKeyToLinear(0);
    const Keyframe& linear = p.keyframes.at(0);
    EXPECT_EQ(linear.inInterpolation, InterpolationLinear);
    EXPECT_EQ(linear.outInterpolation, InterpolationLinear);
    EXPECT_FALSE(linear.autoBezier);
    EXPECT_FALSE(linear.continuous);
    // The eases are reset to speed 0 and default influence for both vec2 dimensions.
    EXPECT_EQ(linear.easeIn, eases(2, 0.0, kDefaultInfluence));
    EXPECT_EQ(linear.easeOut, eases(2, 0.0, kDefaultInfluence));

    // The single in-ease is fitted to both vec2 dimensions and makes the in side bezier.
    p.setKeyEase(1, eases(1, 3.0, 40.0), {});
    p.convertKeyToHold(1);
    const Keyframe& hold = p.keyframes.at(1);
    EXPECT_EQ(hold.outInterpolation, InterpolationHold);
    // Hold changes only the out side; the bezier in side and its eases stay.
    EXPECT_EQ(hold.inInterpolation, InterpolationBezier);
    EXPECT_EQ(hold.easeIn, eases(2, 3.0, 40.0));

    // On a spatial property auto bezier also turns on automatic tangents.
    Property spatial = makeProperty(ValueTypeVec2, true);
    spatial.setKeyframes({key(0, QPointF(0, 0)), key(1, QPointF(100, 0)), key(2, QPointF(100, 100))});
    spatial.convertKeyToAutoBezier(1);
    EXPECT_TRUE(spatial.keyframes.at(1).spatialAuto);
    // The middle key's automatic out tangent is about 23.57 along x, following the neighbour
    // layout above.
    EXPECT_GT(spatial.keyframes.at(1).to.x(), 20.0);
}

TEST(KeyframeEditTest, EasyEaseGivesOneEasePerEaseDimension)
{
    struct Case
    {
        ValueType type;
        bool spatial;
        QVariant value;
        int dimensions;
    };
    // Expected ease counts: a plain vec2 has 2, a spatial vec2 and a colour have 1, and a vec3 has
    // 3.
    const Case cases[] = {
        {ValueTypeVec2, false, QPointF(1, 1), 2},
        {ValueTypeVec2, true, QPointF(1, 1), 1},
        {ValueTypeColor, false, QColor(Qt::red), 1},
        {ValueTypeVec3, false, QVector3D(1, 1, 1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " spatial " << c.spatial);
        Property p = makeProperty(c.type, c.spatial);
        p.setKeyframes({key(0, c.value), key(1, c.value)});
        // Auto bezier is applied first so the test can see easy ease turn autoBezier off.
        p.convertKeyToAutoBezier(0);
        p.easyEaseKey(0, EaseSideBoth);
        const Keyframe& k = p.keyframes.at(0);
        EXPECT_EQ(k.easeIn, eases(c.dimensions, 0.0, kEasyEaseInfluence));
        EXPECT_EQ(k.easeOut, eases(c.dimensions, 0.0, kEasyEaseInfluence));
        EXPECT_EQ(k.inInterpolation, InterpolationBezier);
        EXPECT_EQ(k.outInterpolation, InterpolationBezier);
        EXPECT_FALSE(k.autoBezier);
    }

    Property p = makeProperty(ValueTypeScalar);
    p.setKeyframes({key(0, 0.0), key(1, 1.0)});
    // Only the in side is eased; the out side stays linear with its default ease.
    p.easyEaseKey(1, EaseSideIn);
    EXPECT_EQ(p.keyframes.at(1).easeIn, eases(1, 0.0, kEasyEaseInfluence));
    EXPECT_EQ(p.keyframes.at(1).outInterpolation, InterpolationLinear);
    EXPECT_EQ(p.keyframes.at(1).easeOut, eases(1, 0.0, kDefaultInfluence));
}

TEST(KeyframeEditTest, SetKeyEaseFitsAndClamps)
{
    Property p = makeProperty(ValueTypeVec3);
    p.setKeyframes({key(0, QVector3D()), key(1, QVector3D(1, 1, 1))});
    // One ease is copied to all three vec3 dimensions. Influence is clamped to 0.1..100, so 0
    // becomes 0.1 and 150 becomes 100; speeds, even negative ones, are kept.
    p.setKeyEase(0, {Ease{2.0, 0.0}}, {Ease{-1.0, 150.0}});
    const Keyframe& k = p.keyframes.at(0);
    EXPECT_EQ(k.easeIn, eases(3, 2.0, 0.1));
    EXPECT_EQ(k.easeOut, eases(3, -1.0, 100.0));
    EXPECT_EQ(k.inInterpolation, InterpolationBezier);
    EXPECT_EQ(k.outInterpolation, InterpolationBezier);

    // An empty side is left alone, and auto bezier goes even when both are empty.
    p.convertKeyToAutoBezier(1);
    const QList<Ease> autoIn = p.keyframes.at(1).easeIn;
    // Both sides are empty, so the eases stay as they were, yet autoBezier is still cleared.
    p.setKeyEase(1, {}, {});
    EXPECT_FALSE(p.keyframes.at(1).autoBezier);
    EXPECT_EQ(p.keyframes.at(1).easeIn, autoIn);
    // An out-of-range key index is ignored.
    p.setKeyEase(7, {Ease{}}, {Ease{}}); // out of range: nothing
    EXPECT_EQ(p.keyframes.size(), 2);
}

TEST(KeyframeEditTest, SetSpatialTangentsOnlyHoldOnSpatialVec2)
{
    Property spatial = makeProperty(ValueTypeVec2, true);
    spatial.setKeyframes({key(0, QPointF(0, 0)), key(1, QPointF(10, 0))});
    // With automatic off, the given out tangent is stored as is.
    spatial.setSpatialTangents(0, QPointF(-1, 0), QPointF(5, 5), false);
    EXPECT_EQ(spatial.keyframes.at(0).to, QPointF(5, 5));
    spatial.setSpatialTangents(0, QPointF(-1, 0), QPointF(5, 5), true); // the first key: automatic is flat
    EXPECT_EQ(spatial.keyframes.at(0).to, QPointF());

    Property flat = makeProperty(ValueTypeVec2);
    flat.setKeyframes({key(0, QPointF(0, 0))});
    // On a non-spatial vec2 the call stores nothing and leaves spatialAuto off.
    flat.setSpatialTangents(0, QPointF(-1, 0), QPointF(5, 5), true);
    EXPECT_EQ(flat.keyframes.at(0).to, QPointF());
    EXPECT_FALSE(flat.keyframes.at(0).spatialAuto);
}

TEST(KeyframeTimeTest, ScalingByMinusOneSwapsSidesAndNegatesSpeeds)
{
    Property p = makeProperty(ValueTypeScalar);
    Keyframe first = key(0, 0.0);
    first.outInterpolation = InterpolationBezier;
    first.easeOut = {Ease{10.0, 25.0}};
    p.setKeyframes({first, key(2, 20.0)});
    // Scaling about t = 1 by -1 maps 0 to 2 and 2 to 0, so the two keys trade places.
    p.scaleKeyTimes(1.0, -1.0);
    ASSERT_EQ(times(p), (QList<double>{0.0, 2.0}));
    EXPECT_EQ(p.keyframes.at(0).v, QVariant(20.0));
    const Keyframe& moved = p.keyframes.at(1);
    EXPECT_EQ(moved.v, QVariant(0.0));
    // The old out side becomes the in side, and its bezier speed is negated because time now runs
    // the other way.
    EXPECT_EQ(moved.inInterpolation, InterpolationBezier);
    EXPECT_EQ(moved.outInterpolation, InterpolationLinear);
    EXPECT_EQ(moved.easeIn, (QList<Ease>{Ease{-10.0, 25.0}}));

    // Speeds along a distance keep their sign; a stretch by 2 halves them.
    Property color = makeProperty(ValueTypeColor);
    Keyframe c = key(0, QColor(Qt::red));
    c.easeOut = {Ease{100.0, 25.0}};
    color.setKeyframes({c, key(1, QColor(Qt::blue))});
    // Colour speeds are along a distance, so reversing about t = 0.5 keeps the speed at 100.
    color.scaleKeyTimes(0.5, -1.0);
    EXPECT_EQ(color.keyframes.at(1).easeIn, (QList<Ease>{Ease{100.0, 25.0}}));
    // Stretching by 2 about t = 0 doubles the times and halves the speed to 50.
    color.scaleKeyTimes(0.0, 2.0);
    EXPECT_EQ(times(color), (QList<double>{0.0, 2.0}));
    EXPECT_EQ(color.keyframes.at(1).easeIn, (QList<Ease>{Ease{50.0, 25.0}}));

    const QList<Keyframe> before = color.keyframes;
    // Scale factors of 0 and 1 change nothing.
    color.scaleKeyTimes(0.0, 0.0);
    color.scaleKeyTimes(0.0, 1.0);
    // With an empty index list nothing is scaled.
    color.scaleKeyTimes({}, 0.0, 3.0);
    EXPECT_EQ(color.keyframes, before);
}

TEST(KeyframeTimeTest, ScaledKeysDropTheKeysTheyLandOn)
{
    Property p = makeProperty(ValueTypeScalar);
    p.setKeyframes({key(0, 0.0), key(1, 1.0), key(2, 2.0), key(4, 4.0)});
    // About t = 0 by 0.5, key 2 moves from t = 2 to t = 1 and replaces the key there.
    p.scaleKeyTimes({2, 9}, 0.0, 0.5); // key 2 lands on key 1; index 9 is ignored
    EXPECT_EQ(times(p), (QList<double>{0.0, 1.0, 4.0}));
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(2.0));
}

TEST(KeyframeTimeTest, ReverseMirrorsTheListedKeys)
{
    Property p = makeProperty(ValueTypeScalar);
    p.setKeyframes({key(1, 10.0), key(2, 20.0), key(4, 40.0)});
    const QList<Keyframe> before = p.keyframes;
    // Mirroring a single key leaves it where it is.
    p.reverseKeyTimes({1});
    EXPECT_EQ(p.keyframes, before);
    // Duplicate and out-of-range indices reduce this to the one key 1, so again nothing moves.
    p.reverseKeyTimes({1, 1, 8}); // one distinct valid key is still one key
    EXPECT_EQ(p.keyframes, before);

    // An empty list mirrors every key about the span's midpoint of 2.5: 1 goes to 4, 2 to 3 and 4
    // to 1.
    p.reverseKeyTimes({});
    EXPECT_EQ(times(p), (QList<double>{1.0, 3.0, 4.0}));
    EXPECT_EQ(p.keyframes.at(0).v, QVariant(40.0));
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(20.0));
    EXPECT_EQ(p.keyframes.at(2).v, QVariant(10.0));

    // Keys 1 and 2, at t = 3 and t = 4, are mirrored about their own midpoint of 3.5.
    p.reverseKeyTimes({1, 2}); // about 3.5: 3 -> 4 and 4 -> 3
    EXPECT_EQ(times(p), (QList<double>{1.0, 3.0, 4.0}));
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(10.0));
}

TEST(KeyframeTimeTest, ShiftMovesEveryKey)
{
    Property p = makeProperty(ValueTypeScalar);
    p.setKeyframes({key(1, 1.0), key(2, 2.0)});
    const QList<Keyframe> before = p.keyframes;
    // A zero shift leaves the keys exactly as they were.
    p.shiftKeyTimes(0.0);
    EXPECT_EQ(p.keyframes, before);
    p.shiftKeyTimes(-5.0);
    EXPECT_EQ(times(p), (QList<double>{-4.0, -3.0}));
}

TEST(KeyframeNavigationTest, ToleranceOfAMicrosecond)
{
    Property p = makeProperty(ValueTypeScalar);
    // An empty property answers -1 to every query.
    EXPECT_EQ(p.nearestKeyIndex(1.0), -1);
    EXPECT_EQ(p.previousKeyIndex(1.0), -1);
    p.setKeyframes({key(1, 1.0), key(2, 2.0), key(3, 3.0)});

    // Exact lookup matches within a microsecond: 0.5 µs away still finds index 1, 2 µs away does
    // not.
    EXPECT_EQ(p.keyIndexAt(2.0000005), 1);
    EXPECT_EQ(p.keyIndexAt(2.000002), -1);

    // previousKeyIndex needs a key more than a microsecond earlier; at t = 0.5 none exists.
    EXPECT_EQ(p.previousKeyIndex(0.5), -1);
    EXPECT_EQ(p.previousKeyIndex(2.0), 0);
    EXPECT_EQ(p.previousKeyIndex(2.0000005), 0); // the key at 2 is not earlier yet
    EXPECT_EQ(p.previousKeyIndex(2.000002), 1);
    EXPECT_EQ(p.previousKeyIndex(10.0), 2);

    // nextKeyIndex mirrors previousKeyIndex: a key within a microsecond of the time is not yet
    // later. After the last key there is none.
    EXPECT_EQ(p.nextKeyIndex(2.0), 2);
    EXPECT_EQ(p.nextKeyIndex(1.9999995), 2);
    EXPECT_EQ(p.nextKeyIndex(1.999998), 1);
    EXPECT_EQ(p.nextKeyIndex(3.0), -1);

    EXPECT_EQ(p.nearestKeyIndex(1.5), 0); // a tie goes to the first
    EXPECT_EQ(p.nearestKeyIndex(2.6), 2);
    // A time before all keys gives the first key.
    EXPECT_EQ(p.nearestKeyIndex(-100.0), 0);
}

} // namespace
} // namespace qv::model
