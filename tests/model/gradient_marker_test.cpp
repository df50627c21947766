/*
 * Tests the Gradient and Marker value types: construction and defaults, sampling a gradient with
 * colorAt, blending two gradients with interpolateGradient, and equality both directly and through
 * QVariant. Stops stay in list order and are never sorted; colorAt, interpolation and equality all
 * depend on that order. The QVariant checks matter because property values are compared as
 * QVariants, which must reach the types' own equality.
 */
#include "model/gradient.h"
#include "model/marker.h"

#include "support/qt_printers.h"

#include <QVariant>

#include "support/model_printers.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::model {

namespace {

// Pure primaries, so each blended channel reads directly as an interpolation fraction.
const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);

TEST(GradientTest, TwoColourConstructorGivesStopsAtZeroAndOne)
{
    const Gradient g(red, blue);
    ASSERT_EQ(g.stops.size(), 2);
    EXPECT_EQ(g.stops.at(0).position, 0.0);
    EXPECT_EQ(g.stops.at(0).color, red);
    EXPECT_EQ(g.stops.at(1).position, 1.0);
    EXPECT_EQ(g.stops.at(1).color, blue);
    EXPECT_TRUE(Gradient().stops.isEmpty());
}

// An empty gradient gives transparent black, and sampling before the first stop or past the last
// gives that end stop's colour. At 0.3 the stops at 0.2 and 0.6 give (0.3 - 0.2) / (0.6 - 0.2) =
// 0.25 of the way from red to green.
TEST(GradientTest, ColorAtSamplesStopsInListOrder)
{
    EXPECT_EQ(Gradient().colorAt(0.5), QColor(0, 0, 0, 0));

    Gradient g;
    g.stops = {{0.2, red}, {0.6, green}, {0.6, blue}, {0.8, red}};
    EXPECT_EQ(g.colorAt(-1.0), red);
    EXPECT_EQ(g.colorAt(0.2), red);
    EXPECT_EQ(g.colorAt(5.0), red);
    const QColor between = g.colorAt(0.3); // a quarter of the way from red to green
    EXPECT_NEAR(between.redF(), 0.75, 1e-3);
    EXPECT_NEAR(between.greenF(), 0.25, 1e-3);
    // Two stops at one position make a hard edge: the first one's colour up to it, the
    // second one's from just past it onwards.
    EXPECT_EQ(g.colorAt(0.6).rgba(), green.rgba());
    EXPECT_EQ(g.colorAt(0.6 + 1e-12).rgba(), blue.rgba());
    // 0.7 is halfway from the blue stop at 0.6 to the red one at 0.8, giving 0.5 of each.
    const QColor after = g.colorAt(0.7);
    EXPECT_NEAR(after.blueF(), 0.5, 1e-3);
    EXPECT_NEAR(after.redF(), 0.5, 1e-3);

    // Unsorted stops are not sorted: the scan meets the stop at 1 before the one at 0.5.
    Gradient unsorted;
    unsorted.stops = {{0.0, red}, {1.0, blue}, {0.5, green}};
    // In scan order 0.75 lies between the stops at 0 and 1, so the colour is a quarter red and
    // three quarters blue, with no green.
    const QColor c = unsorted.colorAt(0.75);
    EXPECT_NEAR(c.redF(), 0.25, 1e-3);
    EXPECT_NEAR(c.greenF(), 0.0, 1e-3);
    EXPECT_NEAR(c.blueF(), 0.75, 1e-3);
}

// With equal stop counts, positions and colours blend linearly by index: stop 1 moves from 1
// toward 0.5, giving 0.75 at t 0.5, and red toward blue gives 0.5 of each. At t 0 the result
// equals from. With different counts the result is from for every t tried, including 1.
TEST(GradientTest, InterpolateGradientBlendsStopsWhenCountsMatch)
{
    Gradient from(red, blue);
    Gradient to(blue, red);
    to.stops[1].position = 0.5;
    const Gradient half = interpolateGradient(from, to, 0.5);
    ASSERT_EQ(half.stops.size(), 2);
    EXPECT_DOUBLE_EQ(half.stops.at(1).position, 0.75);
    EXPECT_NEAR(half.stops.at(0).color.redF(), 0.5, 1e-3);
    EXPECT_NEAR(half.stops.at(0).color.blueF(), 0.5, 1e-3);
    EXPECT_EQ(interpolateGradient(from, to, 0.0), from);

    Gradient three(red, blue);
    three.stops.append({0.5, green});
    for (double t : {0.0, 0.5, 1.0})
        EXPECT_EQ(interpolateGradient(from, three, t), from) << t;
}

// Equality compares each stop's position and colour in order, so a moved position, alpha 254,
// swapped stops or an extra copy of the last stop all make gradients unequal.
TEST(GradientTest, EqualityComparesStopsInOrderAlsoThroughQVariant)
{
    const Gradient a(red, blue);
    const Gradient same(QColor(255, 0, 0), QColor(0, 0, 255));
    Gradient moved = a;
    moved.stops[1].position = 0.9;
    Gradient recoloured = a;
    recoloured.stops[0].color = QColor(255, 0, 0, 254);
    Gradient reversed = a;
    std::swap(reversed.stops[0], reversed.stops[1]);
    Gradient longer = a;
    longer.stops.append({1.0, blue});

    EXPECT_EQ(a, same);
    for (const Gradient& other : {moved, recoloured, reversed, longer, Gradient()})
        EXPECT_NE(a, other);

    // Property values are compared as QVariants; that must compare the gradients themselves.
    EXPECT_EQ(QVariant::fromValue(a), QVariant::fromValue(same));
    EXPECT_NE(QVariant::fromValue(a), QVariant::fromValue(moved));
    EXPECT_NE(QVariant::fromValue(a), QVariant::fromValue(recoloured));
    EXPECT_NE(QVariant::fromValue(a), QVariant());

    const QVariant held = QVariant::fromValue(a);
    ASSERT_TRUE(held.canConvert<Gradient>());
    EXPECT_EQ(held.value<Gradient>(), a);
}

// A default marker is all zero with an empty comment, and every field takes part in equality.
// Times are compared as doubles, so a NaN time makes a marker unequal to itself, through QVariant
// as well.
TEST(MarkerTest, DefaultsAndExactEquality)
{
    const Marker empty;
    EXPECT_EQ(empty.time, 0.0);
    EXPECT_EQ(empty.duration, 0.0);
    EXPECT_EQ(empty.label, 0);
    EXPECT_TRUE(empty.comment.isEmpty());

    const Marker a{1.5, QStringLiteral("cue"), 0.0, 3};
    Marker other = a;
    EXPECT_EQ(a, other);
    other.duration = 0.25;
    EXPECT_NE(a, other) << "markers that differ only in duration";
    other = a;
    other.comment = QStringLiteral("Cue");
    EXPECT_NE(a, other);
    other = a;
    other.label = 4;
    EXPECT_NE(a, other);

    Marker nan = a;
    nan.time = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(QVariant::fromValue(nan) == QVariant::fromValue(nan));
}

TEST(MarkerTest, QVariantComparesMarkersByValue)
{
    const Marker a{2.0, QStringLiteral("intro"), 1.0, 2};
    Marker b = a;
    EXPECT_EQ(QVariant::fromValue(a), QVariant::fromValue(b));
    b.time = 2.5;
    EXPECT_NE(QVariant::fromValue(a), QVariant::fromValue(b));
    EXPECT_EQ(QVariant::fromValue(a).value<Marker>(), a);
    // QVariant can only compare by value when the registered meta type reports equality as
    // available; both types are checked for that here.
    EXPECT_TRUE(QMetaType::fromType<Marker>().isValid());
    EXPECT_TRUE(QMetaType::fromType<Marker>().isEqualityComparable());
    EXPECT_TRUE(QMetaType::fromType<Gradient>().isEqualityComparable());
}

} // namespace
} // namespace qv::model
