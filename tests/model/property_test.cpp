/*
 * These tests check how a `Property` holds and converts its value, and how `BezierArcTable`
 * measures a cubic curve. Each `Property` is built from a shared `PropertyMeta`. The meta supplies
 * its type, default, range, choices and the spatial flag, and these decide how `coerceValue`, the
 * ease queries and equality behave. Free helpers are also covered: component conversion, list
 * lookup and upsert, ease fitting and colour distance. Most tests run a table of cases in one loop
 * and label each with `SCOPED_TRACE`, so a failure names the case that broke.
 */
#include "model/bezier_arc_table.h"
#include "model/gradient.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/text_document.h"

#include "support/qt_printers.h"

#include <QColor>
#include <QSize>
#include <QVector3D>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::model {
namespace {

// Every meta made here has the id "value" and the label "Value". The spatial flag is set on the
// shared object after construction, so each `Property` built from this pointer sees it.
PropertyMetaPtr makeMeta(ValueType type, const QVariant& defaultValue = QVariant(), bool spatial = false)
{
    auto meta = std::make_shared<PropertyMeta>("value", "Value", type, defaultValue);
    meta->spatial = spatial;
    return meta;
}

// A bare `Property` reports a modification only when its value differs from the meta default, when
// its expression is non-empty, or when it has any keyframe.
TEST(PropertyTest, MetaIsNeverNullAndConstructionTakesTheDefault)
{
    const Property bare;
    const Property other;
    EXPECT_EQ(&bare.meta(), &other.meta()); // one shared empty entry
    EXPECT_TRUE(bare.meta().id.isEmpty());
    EXPECT_EQ(bare.meta().valueType, ValueTypeScalar);
    EXPECT_FALSE(bare.meta().defaultValue.isValid());
    EXPECT_FALSE(bare.isModified());

    Property opacity(makeMeta(ValueTypePercent, 100.0));
    EXPECT_EQ(opacity.value, QVariant(100.0));
    EXPECT_TRUE(opacity.expressionEnabled);
    EXPECT_FALSE(opacity.isModified());
    opacity.setValue(50.0);
    EXPECT_TRUE(opacity.isModified());
    // Setting the value back to the default clears that difference, so the next `isModified` is
    // true because of the expression alone.
    opacity.setValue(100.0);
    opacity.expression = QStringLiteral("time");
    EXPECT_TRUE(opacity.isModified());
    // The expression is cleared first so the keyframe is the only remaining difference.
    opacity.expression.clear();
    opacity.keyframes.append(Keyframe{});
    EXPECT_TRUE(opacity.isModified());
}

TEST(PropertyTest, EaseDimensionsFollowTypeAndSpatialFlag)
{
    struct Case
    {
        ValueType type;
        bool spatial;
        int easeDimensions;
        bool perDimension;
        int components;
    };
    // Vector types ease each component apart unless they are spatial, when one ease covers the
    // whole motion. A colour has four components but one ease and no per-dimension interpolation.
    // Bool, path and custom values have no numeric components.
    const Case cases[] = {
        {ValueTypeScalar, false, 1, true, 1},  {ValueTypeAngle, false, 1, true, 1},
        {ValueTypePercent, false, 1, true, 1}, {ValueTypeVec2, false, 2, true, 2},
        {ValueTypeVec2, true, 1, false, 2},    {ValueTypeVec3, false, 3, true, 3},
        {ValueTypeVec3, true, 1, false, 3},    {ValueTypeColor, false, 1, false, 4},
        {ValueTypeBool, false, 1, false, 0},   {ValueTypePath, false, 1, false, 0},
        {ValueTypeCustom, false, 1, false, 0},
    };
    for (const Case& c : cases) {
        const Property property(makeMeta(c.type, QVariant(), c.spatial));
        // One test runs every case, so the trace names the type and flag of the case that failed.
        SCOPED_TRACE(testing::Message() << "type " << c.type << " spatial " << c.spatial);
        EXPECT_EQ(property.easeDimensions(), c.easeDimensions);
        EXPECT_EQ(property.interpolatesPerDimension(), c.perDimension);
        EXPECT_EQ(valueTypeDimensions(c.type), c.components);
        // Only a spatial `Vec2` counts; the spatial `Vec3` case above gives false.
        EXPECT_EQ(property.isSpatialVec2(), c.type == ValueTypeVec2 && c.spatial);
    }
}

// Each case gives a meta, an input, the expected result (invalid on failure), the exact error text
// and an optional current value to coerce against.
TEST(PropertyTest, CoerceValueConvertsOrExplains)
{
    // The default choice is index 0. A failed match reports the ids in order, as in `joinIds`
    // below.
    const PropertyMetaPtr joins = schema::makeEnumMeta(
        "lineJoin", "Line Join", {QStringLiteral("miter"), QStringLiteral("round"), QStringLiteral("bevel")}, 0);
    // This meta has labels but was not built by `makeEnumMeta`, and its error lists the labels:
    // "expected one of: Fast, Slow".
    auto labelsOnly = std::make_shared<PropertyMeta>("mode", "Mode", ValueTypeEnum, 0);
    labelsOnly->choiceLabels = {QStringLiteral("Fast"), QStringLiteral("Slow")};
    // Integer scalars are rounded and then clamped to [-10, 10]. For example, -2.5 becomes -3.0
    // and 42 becomes 10.0.
    auto integerScalar = std::make_shared<PropertyMeta>("count", "Count", ValueTypeScalar, 0.0);
    integerScalar->integer = true;
    integerScalar->min = -10.0;
    integerScalar->max = 10.0;
    // Each component is rounded and clamped to [0, 100], so [12.5, 300] becomes (13, 100).
    auto integerVec2 = std::make_shared<PropertyMeta>("size", "Size", ValueTypeVec2, QPointF());
    integerVec2->integer = true;
    integerVec2->min = 0.0;
    integerVec2->max = 100.0;
    // No case in the coercion handles this type value, and the test expects the error "unsupported
    // type".
    auto unknownType = std::make_shared<PropertyMeta>("odd", "Odd", ValueType(14), QVariant());

    // `styled` is the current value of the first text case. Coercing the string "new" into it must
    // give `restyled`: a copy with the new text and the 20-point style kept.
    TextDocument styled;
    styled.text = QStringLiteral("old");
    styled.style.fontSize = 20.0;
    TextDocument restyled = styled;
    restyled.setText(QStringLiteral("new"));

    // This path value must pass through unchanged, while the text "M 0 0" is rejected.
    PathShape path = PathShape::fromPoints({QPointF(0, 0), QPointF(10, 0)}, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All failing enum cases share this error, whether the input was text or a number out of
    // range.
    const QString joinIds = QStringLiteral("expected one of: miter, round, bevel");

    struct Case
    {
        const char* name;
        PropertyMetaPtr meta;
        QVariant input;
        QVariant expected; // invalid when the conversion fails
        QString error;
        // Only the text case that keeps styles sets a current value; every other case coerces
        // against the meta default.
        QVariant current = QVariant();
    };
    // Enum text matches an id or a label in any case, but never an index, so "2" fails while the
    // number 2 gives 2. Numbers outside 0..2 fail. A string for a text meta becomes a document,
    // and a text layer id becomes a `qint64`. Custom values come back untouched.
    const Case cases[] = {
        {"enum id", joins, QStringLiteral("round"), 1, {}},
        {"enum label", joins, QStringLiteral("Bevel"), 2, {}},
        {"enum label any case", joins, QStringLiteral("BEVEL"), 2, {}},
        {"enum text is never an index", joins, QStringLiteral("2"), {}, joinIds},
        {"enum number", joins, 2, 2, {}},
        {"enum number past the choices", joins, 3, {}, joinIds},
        {"enum negative", joins, -1, {}, joinIds},
        {"enum labels listed without ids",
         labelsOnly,
         QStringLiteral("medium"),
         {},
         QStringLiteral("expected one of: Fast, Slow")},
        {"scalar rounds halves away from zero", integerScalar, -2.5, -3.0, {}},
        {"scalar clamps", integerScalar, 42, 10.0, {}},
        {"scalar from text", integerScalar, QStringLiteral("4"), 4.0, {}},
        {"scalar nan", integerScalar, nan, {}, QStringLiteral("expected a number")},
        {"scalar word", integerScalar, QStringLiteral("four"), {}, QStringLiteral("expected a number")},
        {"vec2 rounds and clamps", integerVec2, QVariantList{12.5, 300}, QPointF(13, 100), {}},
        {"vec2 from size", integerVec2, QSize(3, 4), QPointF(3, 4), {}},
        {"vec2 non-number entry",
         integerVec2,
         QVariantList{1, QStringLiteral("x")},
         {},
         QStringLiteral("expected two numbers [x, y]")},
        {"vec2 three entries", integerVec2, QVariantList{1, 2, 3}, {}, QStringLiteral("expected two numbers [x, y]")},
        {"vec3 unclamped", makeMeta(ValueTypeVec3), QVariantList{1000, -5, 2}, QVector3D(1000, -5, 2), {}},
        {"vec3 two entries",
         makeMeta(ValueTypeVec3),
         QVariantList{1, 2},
         {},
         QStringLiteral("expected three numbers [x, y, z]")},
        {"color text", makeMeta(ValueTypeColor), QStringLiteral("#ff0000"), QColor(255, 0, 0), {}},
        {"color held in another spec", makeMeta(ValueTypeColor), QColor::fromHsv(240, 255, 255), QColor(0, 0, 255), {}},
        {"color bad text",
         makeMeta(ValueTypeColor),
         QStringLiteral("blurple"),
         {},
         QStringLiteral("expected a colour")},
        {"bool", makeMeta(ValueTypeBool), 1, true, {}},
        {"bool from nothing", makeMeta(ValueTypeBool), QVariant(), {}, QStringLiteral("expected true or false")},
        {"path", makeMeta(ValueTypePath), QVariant::fromValue(path), QVariant::fromValue(path), {}},
        {"path from text", makeMeta(ValueTypePath), QStringLiteral("M 0 0"), {}, QStringLiteral("expected a path")},
        {"text from a string keeps the styles",
         makeMeta(ValueTypeText),
         QStringLiteral("new"),
         QVariant::fromValue(restyled),
         {},
         QVariant::fromValue(styled)},
        {"text from a string without a document",
         makeMeta(ValueTypeText),
         QStringLiteral("hi"),
         QVariant::fromValue([] {
             // With no current document, the expected result is a default `TextDocument` whose
             // text is set through `setText`.
             TextDocument d;
             d.setText(QStringLiteral("hi"));
             return d;
         }()),
         {}},
        {"text from a number", makeMeta(ValueTypeText), 5, {}, QStringLiteral("expected a text document")},
        {"gradient", makeMeta(ValueTypeGradient), 5, {}, QStringLiteral("expected a gradient")},
        {"marker", makeMeta(ValueTypeMarker), QVariant::fromValue(Marker{}), QVariant::fromValue(Marker{}), {}},
        {"marker from text", makeMeta(ValueTypeMarker), QStringLiteral("m"), {}, QStringLiteral("expected a marker")},
        {"layer id", makeMeta(ValueTypeLayer), QStringLiteral("7"), qint64(7), {}},
        {"layer id negative", makeMeta(ValueTypeLayer), -1, {}, QStringLiteral("expected a layer id")},
        {"custom untouched", makeMeta(ValueTypeCustom), QStringLiteral("anything"), QStringLiteral("anything"), {}},
        {"unsupported type", unknownType, 1.0, {}, QStringLiteral("unsupported type")},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Property property(c.meta);
        // The value is overwritten only when a case gives one, so the rest keep the value taken
        // from the meta.
        if (c.current.isValid())
            property.value = c.current;
        QString error;
        const QVariant result = property.coerceValue(c.input, &error);
        // The error must match exactly, so a successful conversion must leave it empty.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(result.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // Comparing `QVariant`s alone could accept a value of another type, so the type is
            // checked first. For example, the clamped 42 must come back as the double 10.0.
            EXPECT_EQ(result.metaType(), c.expected.metaType());
            EXPECT_TRUE(result == c.expected) << result.toString().toStdString();
        }
        // A null error pointer is allowed.
        EXPECT_EQ(property.coerceValue(c.input, nullptr).isValid(), c.expected.isValid());
    }

    // Colours are stored in the RGB spec whatever spec they came in.
    EXPECT_EQ(
        Property(makeMeta(ValueTypeColor)).coerceValue(QColor::fromHsv(0, 255, 255), nullptr).value<QColor>().spec(),
        QColor::Rgb);
}

TEST(PropertyTest, ComponentsRoundTripAndClampColours)
{
    EXPECT_EQ(valueComponents(QPointF(1, 2), ValueTypeVec2), (QList<double>{1, 2}));
    EXPECT_EQ(valueComponents(QVector3D(1, 2, 3), ValueTypeVec3), (QList<double>{1, 2, 3}));
    // Colour components are scaled to 0..1 and include alpha. Here 255 red with zero alpha gives
    // {1, 0, 0, 0}.
    EXPECT_EQ(valueComponents(QColor(255, 0, 0, 0), ValueTypeColor), (QList<double>{1, 0, 0, 0}));
    EXPECT_TRUE(valueComponents(true, ValueTypeBool).isEmpty());

    // Missing components are filled with zeros: an empty list gives the scalar 0.0, and {4} gives
    // the vector (4, 0, 0).
    EXPECT_EQ(valueFromComponents({}, ValueTypeScalar), QVariant(0.0));
    EXPECT_EQ(valueFromComponents({4}, ValueTypeVec3), QVariant(QVector3D(4, 0, 0)));
    // Missing alpha is opaque; components are clamped, NaN included.
    EXPECT_EQ(valueFromComponents({2.0, -1.0, 0.0}, ValueTypeColor).value<QColor>(), QColor(255, 0, 0, 255));
    // The NaN red channel is clamped to 0 and alpha 1 becomes 255, which gives opaque black.
    EXPECT_EQ(valueFromComponents({std::nan(""), 0, 0, 1}, ValueTypeColor).value<QColor>(), QColor(0, 0, 0));
    // An enum has no component form, so no value can be built from components.
    EXPECT_FALSE(valueFromComponents({1}, ValueTypeEnum).isValid());
}

TEST(PropertyTest, ListFunctionsFindSetAndUpsert)
{
    auto opacityMeta = std::make_shared<PropertyMeta>("opacity", "Opacity", ValueTypePercent, 100.0);
    opacityMeta->min = 0.0;
    opacityMeta->max = 100.0;
    const auto rotationMeta = std::make_shared<PropertyMeta>("rotation", "Rotation", ValueTypeAngle, 0.0);
    // Two entries share the rotation meta. The value 99 marks the second one, so the tests can
    // tell which match a lookup or upsert touched.
    QList<Property> list{Property(opacityMeta), Property(rotationMeta), Property(rotationMeta)};
    list[2].value = 99.0;

    ASSERT_NE(findProperty(list, u"rotation"), nullptr);
    EXPECT_EQ(findProperty(list, u"rotation"), &list.at(1)); // the first match
    EXPECT_EQ(findProperty(list, u"Rotation"), nullptr);     // exact ids only
    // Every miss, even one in an empty list, returns the same shared empty property, so the two
    // addresses are equal.
    EXPECT_EQ(&propertyOrEmpty(list, u"missing"), &propertyOrEmpty({}, u"other"));
    EXPECT_EQ(propertyOrEmpty(list, u"opacity").value, QVariant(100.0));

    // A writable find gives the list its own storage: the copy it was shared with stays as it was.
    const QList<Property> before = list;
    Property* found = findMutableProperty(list, u"opacity");
    ASSERT_NE(found, nullptr);
    found->value = 10.0;
    // `before` shared its storage with `list` until the writable find. The old value here shows
    // the write did not reach it.
    EXPECT_EQ(before.at(0).value, QVariant(100.0));
    EXPECT_EQ(findMutableProperty(list, u"missing"), nullptr);

    // This returns true although 250 is clamped to the meta maximum of 100.
    EXPECT_TRUE(setPropertyValue(list, u"opacity", 250));
    EXPECT_EQ(list.at(0).value, QVariant(100.0)); // coerced: clamped and stored as double
    // A failed coercion returns false and leaves the stored value as it was.
    EXPECT_FALSE(setPropertyValue(list, u"opacity", QStringLiteral("lots")));
    EXPECT_EQ(list.at(0).value, QVariant(100.0));
    EXPECT_FALSE(setPropertyValue(list, u"missing", 1.0));

    Property replacement(rotationMeta);
    replacement.value = 45.0;
    replacement.expression = QStringLiteral("wiggle(1, 2)");
    replacement.expressionEnabled = false;
    // The upsert replaces the first entry with the same id as a whole, expression fields included.
    // The second rotation entry keeps its 99.
    upsertProperty(list, replacement);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(1), replacement);
    EXPECT_EQ(list.at(2).value, QVariant(99.0));
    // An id not yet in the list is added at the end.
    upsertProperty(list, Property(std::make_shared<PropertyMeta>("scale", "Scale", ValueTypeVec2, QPointF())));
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.at(3).id(), QStringLiteral("scale"));
}

TEST(PropertyTest, EqualityComparesMetaByValueAndIgnoresStaticValueWhileKeyed)
{
    const auto meta = makeMeta(ValueTypeScalar, 0.0);
    Property a(meta);
    Property b(makeMeta(ValueTypeScalar, 0.0)); // equal entry, other object
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == Property()); // a null meta only equals a null meta
    EXPECT_EQ(Property(), Property());

    b.value = 5.0;
    EXPECT_FALSE(a == b);
    // Once both have the same keyframes, the different static values (0 and 5) stop counting. The
    // `expressionEnabled` flag still does.
    Keyframe key;
    key.v = 1.0;
    a.keyframes = {key};
    b.keyframes = {key};
    EXPECT_EQ(a, b); // the kept static value no longer counts
    b.expressionEnabled = false;
    EXPECT_FALSE(a == b);
}

TEST(PropertyTest, KeyframesCompareTangentsFuzzily)
{
    Keyframe a;
    a.t = 1.0;
    a.v = QPointF(10, 10);
    a.ti = QPointF(3.0, 0.0);
    Keyframe b = a;
    // Tangent differences of 1e-14 and 1e-13 count as equal, but 1e-9 does not, so the tolerance
    // lies between them.
    b.ti = QPointF(3.0 + 1e-14, 1e-13);
    EXPECT_EQ(a, b);
    b.ti = QPointF(3.0 + 1e-9, 0.0);
    EXPECT_FALSE(a == b);
    b = a;
    // The roving flag is compared exactly.
    b.roving = true;
    EXPECT_FALSE(a == b);
    // A NaN speed never compares equal (lists built apart: a list always equals its own shared copy).
    b = a;
    b.easeOut = {Ease{std::nan(""), 10.0}};
    // `c` gets its own ease list, so the NaN speed is actually compared rather than matched
    // through a shared copy.
    Keyframe c = a;
    c.easeOut = {Ease{std::nan(""), 10.0}};
    EXPECT_FALSE(b == c);
}

TEST(PropertyTest, FitEasesRepeatsTheLastAndClampsInfluence)
{
    // The second ease is repeated to fill the third slot. Influence is clamped: 0 is raised to 0.1
    // and 150 is lowered to 100.
    const QList<Ease> fitted = fitEases(3, {Ease{1.0, 0.0}, Ease{2.0, 150.0}});
    ASSERT_EQ(fitted.size(), 3);
    EXPECT_EQ(fitted.at(0), (Ease{1.0, 0.1}));
    EXPECT_EQ(fitted.at(1), (Ease{2.0, 100.0}));
    EXPECT_EQ(fitted.at(2), (Ease{2.0, 100.0}));
    // Asking for fewer eases than given keeps only the first ones, unchanged.
    EXPECT_EQ(fitEases(1, {Ease{0.0, 50.0}, Ease{9.0, 9.0}}), (QList<Ease>{Ease{0.0, 50.0}}));
}

TEST(PropertyTest, ColorDistanceIsEuclideanInByteUnitsWithAlpha)
{
    EXPECT_DOUBLE_EQ(colorDistance(QColor(255, 0, 0), QColor(255, 0, 0)), 0.0);
    // Red and blue each differ by 255 in two channels, so the distance is sqrt(255² + 255²) =
    // 255·√2.
    EXPECT_NEAR(colorDistance(QColor(255, 0, 0), QColor(0, 0, 255)), 255.0 * std::sqrt(2.0), 1e-9);
    // Only alpha differs here, by 255, so alpha counts as a fourth channel.
    EXPECT_NEAR(colorDistance(QColor(0, 0, 0, 0), QColor(0, 0, 0, 255)), 255.0, 1e-9);
    // Other specs are measured in RGB.
    EXPECT_NEAR(colorDistance(QColor::fromHsv(0, 255, 255), QColor(0, 255, 0)), 255.0 * std::sqrt(2.0), 1e-9);
}

// Arc length by a fine polyline, independent of the table's sampling.
double referenceLength(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3)
{
    // Evaluates the cubic Bezier in Bernstein form at the parameter `s`, which runs from 0 to 1.
    const auto at = [&](double s) {
        const double r = 1.0 - s;
        return r * r * r * p0 + 3 * r * r * s * c1 + 3 * r * s * s * c2 + s * s * s * p3;
    };
    double length = 0.0;
    QPointF previous = p0;
    // This sums 100000 chords. A polyline drawn inside a curve is never longer than the curve, so
    // the result is slightly short, but well within the 0.01 tolerance used below.
    for (int i = 1; i <= 100000; ++i) {
        const QPointF current = at(i / 100000.0);
        length += std::hypot(current.x() - previous.x(), current.y() - previous.y());
        previous = current;
    }
    return length;
}

TEST(BezierArcTableTest, LineIsExactAndCurveIsMeasured)
{
    // `c1` is only 1e-14 from `p0` and `c2` equals `p3`, so the curve is treated as a line. Its
    // length is 50, from the 30-40-50 right triangle, and distance 25 gives the midpoint (15, 20).
    const BezierArcTable line(QPointF(0, 0), QPointF(1e-14, 0), QPointF(30, 40), QPointF(30, 40));
    EXPECT_TRUE(line.isLine());
    EXPECT_DOUBLE_EQ(line.length(), 50.0);
    EXPECT_EQ(line.pointAtDistance(25.0), QPointF(15, 20));

    // At parameter 0.5 the point is 0.375·c1 + 0.375·c2 + 0.125·p3 = (50, 75). Because the arch is
    // mirror-symmetric about x = 50, that point is also at half the arc length.
    const QPointF p0(0, 0), c1(0, 100), c2(100, 100), p3(100, 0);
    const BezierArcTable arch(p0, c1, c2, p3);
    EXPECT_FALSE(arch.isLine());
    EXPECT_NEAR(arch.length(), referenceLength(p0, c1, c2, p3), 0.01);
    // The chord from `p0` to `p3` is only 100 long.
    EXPECT_GT(arch.length(), 175.0); // far longer than the chord
    EXPECT_EQ(arch.pointAtDistance(0.0), p0);
    EXPECT_EQ(arch.pointAtDistance(arch.length()), p3);
    // The arch is symmetric, so half its length is at its apex.
    const QPointF apex = arch.pointAtDistance(arch.length() / 2.0);
    EXPECT_NEAR(apex.x(), 50.0, 1e-6);
    EXPECT_NEAR(apex.y(), 75.0, 1e-6);
}

} // namespace
} // namespace qv::model
