/*
 * Checks the shape schema. makeShapeNode builds a node for a shape kind, holding one property per
 * PropertyMeta entry of that kind. The tests check ids and their order, value types and defaults,
 * display names, and the naming of new nodes. They also check which meta entries are one shared
 * object across kinds and which are rebuilt each time, along with the blend-mode entry and
 * makeShapeGroup. The small helpers look up a property by id; entryOf returns the meta pointer so
 * that sharing can be compared by address.
 */
#include "model/shape_schema.h"

#include "model/gradient.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"

#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

namespace qv::model::schema {
namespace {

// Goes through propertyOrEmpty, so the lookup yields a Property even when the id is absent.
const PropertyMeta& metaOf(const ShapeNode& node, const char* id)
{
    return propertyOrEmpty(node.properties, QString::fromLatin1(id)).meta();
}

// Returns nullptr for an absent id. Comparing two results tells one shared meta object apart from
// two equal copies.
const PropertyMeta* entryOf(const ShapeNode& node, const char* id)
{
    const Property* property = findProperty(node.properties, QString::fromLatin1(id));
    return property ? property->metaPtr.get() : nullptr;
}

QVariant valueOf(const ShapeNode& node, const char* id)
{
    return propertyOrEmpty(node.properties, QString::fromLatin1(id)).value;
}

// Ids and value types of every kind, in list order. "s" scalar, "a" angle, "p" percent, "v" vec2, "c" colour,
// "e" enum, "P" path, "g" gradient.
TEST(ShapeSchemaTest, EveryKindHoldsItsEntriesInOrder)
{
    // The stroke sub-list appears in both Stroke and Gradient Stroke. Its 11 type codes line up
    // with its 11 ids.
    const QStringList stroke = {"width", "lineCap", "lineJoin", "miterLimit", "dash",      "gap",
                                "dash2", "gap2",    "dash3",    "gap3",       "dashOffset"};
    const char* strokeTypes = "seessssssss";
    // The gradient sub-list has 7 ids and 7 codes, and is reused in Gradient Fill and Gradient
    // Stroke.
    const QStringList gradient = {"gradientType", "startPoint",      "endPoint",      "colors",
                                  "opacity",      "highlightLength", "highlightAngle"};
    const char* gradientTypes = "evvgppa";
    // Each case holds a kind, its display name, the expected ids in list order, and one type code
    // per id.
    struct Case
    {
        int kind;
        const char* displayName;
        QStringList ids;
        QString types;
    };
    const Case cases[] = {
        {ShapeTypeGroup,
         "Group",
         {"transform.anchorPoint", "transform.position", "transform.scale", "transform.rotation", "transform.skew",
          "transform.skewAxis", "transform.opacity", "blendMode"},
         "vvvasape"},
        {ShapeTypeRectangle, "Rectangle", {"size", "position", "roundness", "direction"}, "vvse"},
        {ShapeTypeEllipse, "Ellipse", {"size", "position", "direction"}, "vve"},
        {ShapeTypePolystar,
         "Polystar",
         {"starType", "points", "position", "rotation", "innerRadius", "outerRadius", "innerRoundness",
          "outerRoundness", "direction"},
         "esvassppe"},
        {ShapeTypePath, "Path", {"path", "direction"}, "Pe"},
        {ShapeTypeFill, "Fill", {"color", "opacity", "fillRule", "blendMode"}, "cpee"},
        {ShapeTypeStroke, "Stroke", QStringList({"color", "opacity"}) + stroke + QStringList({"blendMode"}),
         QStringLiteral("cp") + QLatin1String(strokeTypes) + QStringLiteral("e")},
        {ShapeTypeGradientFill, "Gradient Fill", gradient + QStringList({"fillRule", "blendMode"}),
         QLatin1String(gradientTypes) + QStringLiteral("ee")},
        {ShapeTypeGradientStroke, "Gradient Stroke", gradient + stroke + QStringList({"blendMode"}),
         QLatin1String(gradientTypes) + QLatin1String(strokeTypes) + QStringLiteral("e")},
        {ShapeTypeTrimPaths, "Trim Paths", {"start", "end", "offset", "mode"}, "ppae"},
        {ShapeTypeRepeater,
         "Repeater",
         {"copies", "offset", "composite", "transform.anchorPoint", "transform.position", "transform.scale",
          "transform.rotation", "transform.startOpacity", "transform.endOpacity"},
         "ssevvvapp"},
        {ShapeTypeRoundCorners, "Round Corners", {"radius"}, "s"},
        {ShapeTypeOffsetPaths, "Offset Paths", {"amount", "lineJoin", "miterLimit"}, "ses"},
        {ShapeTypeMergePaths, "Merge Paths", {"mode"}, "e"},
    };
    // There must be one case per name in shapeTypeNames, so a new kind fails here until it is
    // added to the table.
    ASSERT_EQ(std::size(cases), size_t(shapeTypeNames().size()));

    // Any value type not listed maps to '?', which can never match the expected codes.
    const auto typeCode = [](ValueType type) {
        switch (type) {
        case ValueTypeScalar:
            return QChar('s');
        case ValueTypeAngle:
            return QChar('a');
        case ValueTypePercent:
            return QChar('p');
        case ValueTypeVec2:
            return QChar('v');
        case ValueTypeColor:
            return QChar('c');
        case ValueTypeEnum:
            return QChar('e');
        case ValueTypePath:
            return QChar('P');
        case ValueTypeGradient:
            return QChar('g');
        default:
            return QChar('?');
        }
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayName);
        // An empty name makes the node take its default name.
        const ShapeNode node = makeShapeNode(c.kind, QString());
        EXPECT_EQ(node.id, 0);
        EXPECT_EQ(node.type, c.kind);
        EXPECT_TRUE(node.enabled);
        EXPECT_TRUE(node.contents.isEmpty());
        EXPECT_EQ(shapeTypeDisplayName(c.kind), QString::fromLatin1(c.displayName));
        // The default name is the display name followed by " 1", e.g. "Rectangle 1".
        EXPECT_EQ(node.name, QString::fromLatin1(c.displayName) + QStringLiteral(" 1"));
        EXPECT_EQ(propertyIds(node.properties), c.ids);
        // Guards the table itself: a types string of the wrong length would misalign every
        // comparison below.
        ASSERT_EQ(c.types.size(), c.ids.size());

        QString types;
        for (const Property& property : node.properties) {
            const PropertyMeta& meta = property.meta();
            types.append(typeCode(meta.valueType));
            EXPECT_EQ(property.value, meta.defaultValue) << meta.id.toStdString();
            EXPECT_FALSE(meta.displayName.isEmpty()) << meta.id.toStdString();
            // Enum entries are never animatable. They have 0 decimals, a default of 0, and a
            // non-empty choice list with one label per id. Every other entry is animatable with 1
            // decimal.
            if (meta.valueType == ValueTypeEnum) {
                EXPECT_FALSE(meta.animatable) << meta.id.toStdString();
                EXPECT_EQ(meta.decimals, 0) << meta.id.toStdString();
                EXPECT_EQ(meta.defaultValue, QVariant(0)) << meta.id.toStdString();
                EXPECT_FALSE(meta.choiceIds.isEmpty()) << meta.id.toStdString();
                EXPECT_EQ(meta.choiceIds.size(), meta.choiceLabels.size()) << meta.id.toStdString();
            } else {
                EXPECT_TRUE(meta.animatable) << meta.id.toStdString();
                EXPECT_EQ(meta.decimals, 1) << meta.id.toStdString();
            }
        }
        // Codes are collected in list order, so a reordered entry with the same id set also fails.
        EXPECT_EQ(types, c.types);
    }
}

TEST(ShapeSchemaTest, EmptyNameTakesTheKindNameAndAGivenNameStays)
{
    EXPECT_EQ(makeShapeNode(ShapeTypeGradientFill, QString()).name, QStringLiteral("Gradient Fill 1"));
    EXPECT_EQ(makeShapeNode(ShapeTypeRectangle, QStringLiteral("Box")).name, QStringLiteral("Box"));
    EXPECT_EQ(makeShapeNode(ShapeTypeTrimPaths, QString()).name, QStringLiteral("Trim Paths 1"));
}

TEST(ShapeSchemaTest, ShapeTypeDisplayNameIsEmptyOutsideTheKinds)
{
    EXPECT_EQ(shapeTypeDisplayName(ShapeTypeGradientFill), QStringLiteral("Gradient Fill"));
    // Out-of-range values on both sides give an empty string rather than a name.
    EXPECT_TRUE(shapeTypeDisplayName(14).isEmpty());
    EXPECT_TRUE(shapeTypeDisplayName(-1).isEmpty());
}

TEST(ShapeSchemaTest, UnknownKindGetsNoProperties)
{
    // An unknown kind is still stored as given, with an empty property list, and an explicit name
    // is kept as is.
    const ShapeNode node = makeShapeNode(14, QString());
    EXPECT_EQ(int(node.type), 14);
    EXPECT_TRUE(node.properties.isEmpty());
    EXPECT_EQ(makeShapeNode(-3, QStringLiteral("Odd")).name, QStringLiteral("Odd"));
}

// Entries used by several kinds must be one object, compared by address, not merely equal.
TEST(ShapeSchemaTest, SharedEntriesAreOneObjectAcrossKinds)
{
    const ShapeNode group = makeShapeNode(ShapeTypeGroup, QString());
    const ShapeNode rectangle = makeShapeNode(ShapeTypeRectangle, QString());
    const ShapeNode ellipse = makeShapeNode(ShapeTypeEllipse, QString());
    const ShapeNode polystar = makeShapeNode(ShapeTypePolystar, QString());
    const ShapeNode path = makeShapeNode(ShapeTypePath, QString());
    const ShapeNode fill = makeShapeNode(ShapeTypeFill, QString());
    const ShapeNode stroke = makeShapeNode(ShapeTypeStroke, QString());
    const ShapeNode gradientFill = makeShapeNode(ShapeTypeGradientFill, QString());
    const ShapeNode gradientStroke = makeShapeNode(ShapeTypeGradientStroke, QString());
    const ShapeNode repeater = makeShapeNode(ShapeTypeRepeater, QString());
    const ShapeNode offsetPaths = makeShapeNode(ShapeTypeOffsetPaths, QString());

    EXPECT_EQ(entryOf(rectangle, "size"), entryOf(ellipse, "size"));
    EXPECT_EQ(entryOf(rectangle, "position"), entryOf(ellipse, "position"));
    EXPECT_EQ(entryOf(rectangle, "position"), entryOf(polystar, "position"));
    for (const ShapeNode* node : {&ellipse, &polystar, &path})
        EXPECT_EQ(entryOf(*node, "direction"), entryOf(rectangle, "direction")) << node->name.toStdString();
    EXPECT_EQ(entryOf(fill, "fillRule"), entryOf(gradientFill, "fillRule"));
    for (const ShapeNode* node : {&group, &fill, &stroke, &gradientFill, &gradientStroke})
        EXPECT_EQ(entryOf(*node, "blendMode"), blendModeMeta().get()) << node->name.toStdString();
    // Two nodes of one kind share every entry.
    EXPECT_EQ(entryOf(makeShapeNode(ShapeTypeStroke, QString()), "width"), entryOf(stroke, "width"));

    // The stroke and gradient sub-lists are made afresh for each kind: equal, not shared.
    const auto equalButSeparate = [](const PropertyMeta* a, const PropertyMeta* b) {
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        EXPECT_EQ(*a, *b);
    };
    equalButSeparate(entryOf(stroke, "lineJoin"), entryOf(offsetPaths, "lineJoin"));
    equalButSeparate(entryOf(stroke, "miterLimit"), entryOf(offsetPaths, "miterLimit"));
    equalButSeparate(entryOf(stroke, "width"), entryOf(gradientStroke, "width"));
    equalButSeparate(entryOf(gradientFill, "colors"), entryOf(gradientStroke, "colors"));
    // Fill and stroke colours are separate entries; their defaults differ (red versus white).
    EXPECT_NE(entryOf(fill, "color"), entryOf(stroke, "color"));

    // The group's and the repeater's transforms are their own entries.
    EXPECT_NE(entryOf(group, "transform.position"), entryOf(repeater, "transform.position"));
    EXPECT_EQ(valueOf(group, "transform.position"), QVariant(QPointF(0, 0)));
    EXPECT_EQ(valueOf(repeater, "transform.position"), QVariant(QPointF(100, 0)));

    // strokeSchema builds new metas on each call, so two calls never give the same object.
    const QList<PropertyMetaPtr> first = strokeSchema();
    const QList<PropertyMetaPtr> second = strokeSchema();
    ASSERT_EQ(first.size(), 11);
    EXPECT_NE(first.at(0).get(), second.at(0).get());
    // Index 3 of the gradient list is "colors"; it is also rebuilt on each call.
    EXPECT_NE(gradientSchema().at(3).get(), gradientSchema().at(3).get());
}

TEST(ShapeSchemaTest, NewElementsStartWithTheirDefaults)
{
    const ShapeNode fill = makeShapeNode(ShapeTypeFill, QString());
    // A new fill is opaque red, while a new stroke is opaque white with width 2 and miter limit 4.
    EXPECT_EQ(valueOf(fill, "color").value<QColor>(), QColor(255, 0, 0, 255));
    EXPECT_EQ(valueOf(fill, "opacity"), QVariant(100.0));

    const ShapeNode stroke = makeShapeNode(ShapeTypeStroke, QString());
    EXPECT_EQ(valueOf(stroke, "color").value<QColor>(), QColor(255, 255, 255, 255));
    EXPECT_EQ(valueOf(stroke, "width"), QVariant(2.0));
    EXPECT_EQ(valueOf(stroke, "miterLimit"), QVariant(4.0));
    EXPECT_EQ(metaOf(stroke, "width").displayName, QStringLiteral("Stroke Width"));
    EXPECT_EQ(metaOf(stroke, "dash2").displayName, QStringLiteral("Dash 2"));
    EXPECT_EQ(metaOf(stroke, "width").max, 2000.0);

    const ShapeNode gradientFill = makeShapeNode(ShapeTypeGradientFill, QString());
    // The default gradient has two stops, opaque white at 0 and opaque black at 1.
    const Gradient colors = valueOf(gradientFill, "colors").value<Gradient>();
    ASSERT_EQ(colors.stops.size(), 2);
    EXPECT_EQ(colors.stops.at(0).position, 0.0);
    EXPECT_EQ(colors.stops.at(0).color, QColor(255, 255, 255, 255));
    EXPECT_EQ(colors.stops.at(1).position, 1.0);
    EXPECT_EQ(colors.stops.at(1).color, QColor(0, 0, 0, 255));
    EXPECT_EQ(valueOf(gradientFill, "startPoint"), QVariant(QPointF(0, 0)));
    EXPECT_EQ(valueOf(gradientFill, "endPoint"), QVariant(QPointF(100, 0)));
    // Points that move in space (start point, rectangle position) are spatial, while the rectangle
    // size is not.
    EXPECT_TRUE(metaOf(gradientFill, "startPoint").spatial);
    EXPECT_EQ(metaOf(gradientFill, "highlightLength").min, -100.0);

    const ShapeNode polystar = makeShapeNode(ShapeTypePolystar, QString());
    EXPECT_EQ(valueOf(polystar, "starType"), QVariant(0)); // star
    EXPECT_EQ(valueOf(polystar, "points"), QVariant(5.0));
    EXPECT_EQ(valueOf(polystar, "innerRadius"), QVariant(50.0));
    EXPECT_EQ(valueOf(polystar, "outerRadius"), QVariant(100.0));
    EXPECT_EQ(metaOf(polystar, "points").min, 3.0);
    EXPECT_EQ(metaOf(polystar, "starType").displayName, QStringLiteral("Type"));

    const ShapeNode repeater = makeShapeNode(ShapeTypeRepeater, QString());
    EXPECT_EQ(valueOf(repeater, "copies"), QVariant(3.0));
    EXPECT_EQ(valueOf(repeater, "transform.startOpacity"), QVariant(100.0));

    const ShapeNode rectangle = makeShapeNode(ShapeTypeRectangle, QString());
    EXPECT_EQ(valueOf(rectangle, "size"), QVariant(QPointF(100, 100)));
    EXPECT_TRUE(metaOf(rectangle, "position").spatial);
    EXPECT_FALSE(metaOf(rectangle, "size").spatial);
    EXPECT_EQ(metaOf(rectangle, "size").min, 0.0);

    const ShapeNode path = makeShapeNode(ShapeTypePath, QString());
    // A new path shape has no vertices but is already closed.
    const PathShape shape = valueOf(path, "path").value<PathShape>();
    EXPECT_TRUE(shape.vertices.isEmpty());
    EXPECT_TRUE(shape.closed);

    const ShapeNode group = makeShapeNode(ShapeTypeGroup, QString());
    EXPECT_EQ(metaOf(group, "transform.skew").min, -85.0);
    // Angle entries carry the degree sign as their unit; skew is bounded below at -85.
    EXPECT_EQ(metaOf(group, "transform.skew").unit, QStringLiteral("\u00B0"));
    EXPECT_EQ(metaOf(group, "transform.rotation").unit, QStringLiteral("\u00B0"));

    const ShapeNode trim = makeShapeNode(ShapeTypeTrimPaths, QString());
    EXPECT_EQ(valueOf(trim, "end"), QVariant(100.0));
    EXPECT_EQ(metaOf(trim, "mode").displayName, QStringLiteral("Trim Multiple Shapes"));
}

TEST(ShapeSchemaTest, BlendModeEntryUsesDisplayNamesAsLabels)
{
    // blendModeMeta returns the same object on every call.
    const PropertyMetaPtr entry = blendModeMeta();
    EXPECT_EQ(entry.get(), blendModeMeta().get());
    EXPECT_EQ(entry->id, QStringLiteral("blendMode"));
    EXPECT_EQ(entry->choiceIds.size(), 33);
    ASSERT_EQ(entry->choiceLabels.size(), 33);
    EXPECT_EQ(entry->choiceIds.first(), QStringLiteral("normal"));
    EXPECT_EQ(entry->choiceLabels.first(), QStringLiteral("Normal"));
    EXPECT_EQ(entry->choiceLabels.last(), QStringLiteral("Alpha Add"));
    // Labels are indexed by blend mode value, so BlendModeColorBurn selects "Color Burn". There
    // are 33 choices, from "Normal" to "Alpha Add".
    EXPECT_EQ(entry->choiceLabels.at(BlendModeColorBurn), QStringLiteral("Color Burn"));
    EXPECT_EQ(entry->defaultValue, QVariant(0));
    EXPECT_FALSE(entry->animatable);
    EXPECT_EQ(entry->decimals, 0);
}

TEST(ShapeSchemaTest, EnumLabelsAreTheChoiceWords)
{
    const ShapeNode fill = makeShapeNode(ShapeTypeFill, QString());
    // Labels are the words of the ids, e.g. "nonZero" becomes "Non Zero".
    EXPECT_EQ(metaOf(fill, "fillRule").choiceLabels, QStringList({"Non Zero", "Even Odd"}));
    EXPECT_EQ(metaOf(fill, "fillRule").choiceIds, QStringList({"nonZero", "evenOdd"}));
    const ShapeNode merge = makeShapeNode(ShapeTypeMergePaths, QString());
    EXPECT_EQ(metaOf(merge, "mode").choiceLabels.last(), QStringLiteral("Exclude Intersections"));
    const ShapeNode stroke = makeShapeNode(ShapeTypeStroke, QString());
    EXPECT_EQ(metaOf(stroke, "lineCap").choiceIds, QStringList({"butt", "round", "projecting"}));
}

TEST(ShapeSchemaTest, GroupSharesTheGivenContents)
{
    const QList<ShapeNode> contents = {makeShapeNode(ShapeTypeRectangle, QString()),
                                       makeShapeNode(ShapeTypeFill, QString())};
    // With an empty name, the group takes the name "Group 1" and gets the 8 group properties.
    const ShapeNode group = makeShapeGroup(QString(), contents);
    EXPECT_EQ(group.type, ShapeTypeGroup);
    EXPECT_EQ(group.name, QStringLiteral("Group 1"));
    EXPECT_EQ(group.properties.size(), 8);
    EXPECT_EQ(group.contents, contents);
    // The group's contents share the given list's storage, so the children are not copied.
    EXPECT_EQ(group.contents.constData(), contents.constData());
    EXPECT_EQ(makeShapeGroup(QStringLiteral("Logo"), {}).name, QStringLiteral("Logo"));
}

} // namespace
} // namespace qv::model::schema
