/*
 * Defines the built-in property schemas of shape contents and creates shape nodes from them.
 * buildShapeSchemas fills a table indexed by ShapeType with one list of entries per kind. Entries
 * such as size, position, direction, fill rule and blend mode are shared as single objects between
 * kinds, and shapeSchemas builds the table once, on first use. makeShapeNode looks up a kind's
 * list, turns it into properties through makeProperties, and names the node after its kind when no
 * name is given. The stroke and gradient helpers give plain and gradient strokes the same field
 * layout.
 */
#include "model/shape_schema.h"

#include "model/gradient.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/schema_entry_p.h"

#include <QColor>
#include <QPointF>

namespace qv::model::schema {

namespace {

// Row count of the table; shapeTypeDisplayName and makeShapeNode treat any type outside 0 to this
// count minus one as unknown.
constexpr int kShapeKindCount = 14;

PropertyMetaPtr opacityMeta()
{
    // Percent clamped to 0 to 100 with full opacity as default; each call makes a new entry,
    // unlike blendModeMeta.
    return rangedMeta("opacity", "Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%");
}

PropertyMetaPtr colorMeta(const QColor& color)
{
    return plainMeta("color", "Color", ValueTypeColor, color);
}

PropertyMetaPtr rotationMeta(const char* id)
{
    // The value itself is unbounded and only the slider stops at ±360 degrees.
    return rangedMeta(id, "Rotation", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0");
}

PropertyMetaPtr offsetVec2Meta(const char* id, const char* displayName, const QPointF& defaultValue, int flags)
{
    // An unbounded point with a ±500 px slider; the caller's flags decide whether it is spatial or
    // static.
    return rangedMeta(id, displayName, ValueTypeVec2, defaultValue, -kNoBound, kNoBound, -500, 500, "px", flags);
}

PropertyMetaPtr scaleMeta(const char* id)
{
    // A 2-D percent defaulting to (100, 100); negative values are allowed, and the slider runs
    // from 0 to 200.
    return rangedMeta(id, "Scale", ValueTypeVec2, QPointF(100, 100), -kNoBound, kNoBound, 0, 200, "%");
}

PropertyMetaPtr dashMeta(const char* id, const char* displayName)
{
    // Dash and gap lengths are bounded to 0 to 10000 px and default to 0.
    return rangedMeta(id, displayName, ValueTypeScalar, 0.0, 0, 10000, 0, 100, "px");
}

PropertyMetaPtr miterLimitMeta()
{
    // Bounded to 1 to 100 with default 4 and no unit.
    return rangedMeta("miterLimit", "Miter Limit", ValueTypeScalar, 4.0, 1, 100, 1, 20, "");
}

PropertyMetaPtr lineJoinMeta()
{
    // A new entry on each call, so stroke and offset paths hold separate line join objects.
    return makeEnumMeta("lineJoin", "Line Join", lineJoinNames(), 0);
}

const QList<QList<PropertyMetaPtr>>& shapeSchemas()
{
    // A function-local static, built on the first call and then returned by reference for the rest
    // of the program.
    static const QList<QList<PropertyMetaPtr>> table = buildShapeSchemas();
    return table;
}

} // namespace

PropertyMetaPtr blendModeMeta()
{
    // Built once and shared, so every kind that holds a blend mode points at this same entry.
    static const PropertyMetaPtr entry = [] {
        auto meta = std::make_shared<PropertyMeta>("blendMode", "Blend Mode", ValueTypeEnum, QVariant(0));
        meta->animatable = false;
        meta->decimals = 0;
        meta->choiceIds = blendModeNames();
        meta->choiceLabels.reserve(meta->choiceIds.size());
        // Labels come from blendModeDisplayName by index rather than from idToDisplayName as in
        // makeEnumMeta.
        for (int i = 0; i < meta->choiceIds.size(); ++i)
            meta->choiceLabels.append(blendModeDisplayName(i));
        // Converts to the read-only pointer type that every schema list holds.
        return PropertyMetaPtr(std::move(meta));
    }();
    return entry;
}

// Returns new entries on each call, from width through dash offset; callers put color and opacity
// before them and blend mode after.
QList<PropertyMetaPtr> strokeSchema()
{
    return {
        rangedMeta("width", "Stroke Width", ValueTypeScalar, 2.0, 0, 2000, 0, 100, "px"),
        makeEnumMeta("lineCap", "Line Cap", lineCapNames(), 0),
        lineJoinMeta(),
        miterLimitMeta(),
        dashMeta("dash", "Dash"),
        dashMeta("gap", "Gap"),
        dashMeta("dash2", "Dash 2"),
        dashMeta("gap2", "Gap 2"),
        dashMeta("dash3", "Dash 3"),
        dashMeta("gap3", "Gap 3"),
        rangedMeta("dashOffset", "Dash Offset", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -100, 100, "px"),
    };
}

// Gradient type, start and end points, stops running from white to black, opacity and highlight;
// callers append each kind's extras.
QList<PropertyMetaPtr> gradientSchema()
{
    return {
        makeEnumMeta("gradientType", "Type", gradientTypeNames(), 0),
        offsetVec2Meta("startPoint", "Start Point", QPointF(0, 0), EntrySpatial),
        offsetVec2Meta("endPoint", "End Point", QPointF(100, 0), EntrySpatial),
        plainMeta("colors", "Colors", ValueTypeGradient,
                  QVariant::fromValue(Gradient(QColor(255, 255, 255), QColor(0, 0, 0)))),
        opacityMeta(),
        rangedMeta("highlightLength", "Highlight Length", ValueTypePercent, 0.0, -100, 100, -100, 100, "%"),
        rangedMeta("highlightAngle", "Highlight Angle", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0"),
    };
}

QList<QList<PropertyMetaPtr>> buildShapeSchemas()
{
    // Sized up front so each kind can be assigned by index; a kind never assigned below stays an
    // empty list.
    QList<QList<PropertyMetaPtr>> table(kShapeKindCount);

    // Entries that several kinds hold are one object each.
    const PropertyMetaPtr direction = makeEnumMeta("direction", "Direction", pathDirectionNames(), 0);
    const PropertyMetaPtr fillRule = makeEnumMeta("fillRule", "Fill Rule", fillRuleNames(), 0);
    const PropertyMetaPtr position = offsetVec2Meta("position", "Position", QPointF(0, 0), EntrySpatial);
    const PropertyMetaPtr size =
        rangedMeta("size", "Size", ValueTypeVec2, QPointF(100, 100), 0, 1000000, 0, 1000, "px");
    // The same object that blendModeMeta keeps in its static.
    const PropertyMetaPtr blendMode = blendModeMeta();

    // The ids carry a "transform." prefix, so the tree shows a group's anchor as
    // "contents/<id>/transform.anchorPoint".
    table[ShapeTypeGroup] = {
        offsetVec2Meta("transform.anchorPoint", "Anchor Point", QPointF(0, 0), EntrySpatial),
        offsetVec2Meta("transform.position", "Position", QPointF(0, 0), EntrySpatial),
        scaleMeta("transform.scale"),
        rotationMeta("transform.rotation"),
        rangedMeta("transform.skew", "Skew", ValueTypeScalar, 0.0, -85, 85, -85, 85, "\u00B0"),
        rangedMeta("transform.skewAxis", "Skew Axis", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0"),
        rangedMeta("transform.opacity", "Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
        blendMode,
    };

    table[ShapeTypeRectangle] = {
        size,
        position,
        rangedMeta("roundness", "Roundness", ValueTypeScalar, 0.0, 0, 1000000, 0, 200, "px"),
        direction,
    };
    // Reuses the rectangle's size, position and direction objects.
    table[ShapeTypeEllipse] = {size, position, direction};

    // Points are bounded to 3 to 1000; roundness may reach ±10000 % while its slider stays within
    // ±100.
    table[ShapeTypePolystar] = {
        makeEnumMeta("starType", "Type", starTypeNames(), 0),
        rangedMeta("points", "Points", ValueTypeScalar, 5.0, 3, 1000, 3, 20, ""),
        position,
        rotationMeta("rotation"),
        rangedMeta("innerRadius", "Inner Radius", ValueTypeScalar, 50.0, 0, 1000000, 0, 500, "px"),
        rangedMeta("outerRadius", "Outer Radius", ValueTypeScalar, 100.0, 0, 1000000, 0, 500, "px"),
        rangedMeta("innerRoundness", "Inner Roundness", ValueTypePercent, 0.0, -10000, 10000, -100, 100, "%"),
        rangedMeta("outerRoundness", "Outer Roundness", ValueTypePercent, 0.0, -10000, 10000, -100, 100, "%"),
        direction,
    };

    table[ShapeTypePath] = {
        plainMeta("path", "Path", ValueTypePath, QVariant::fromValue(PathShape())),
        direction,
    };

    // A red default fill at full opacity, then the shared fill rule and blend mode.
    table[ShapeTypeFill] = {colorMeta(QColor(255, 0, 0)), opacityMeta(), fillRule, blendMode};

    QList<PropertyMetaPtr>& stroke = table[ShapeTypeStroke];
    // Assigned through a reference into the table, so the appends below edit the stroke row in
    // place.
    stroke = {colorMeta(QColor(255, 255, 255)), opacityMeta()};
    stroke += strokeSchema();
    stroke.append(blendMode);

    QList<PropertyMetaPtr>& gradientFill = table[ShapeTypeGradientFill];
    // Gradient fields first, then the shared fill rule and blend mode.
    gradientFill = gradientSchema();
    gradientFill.append(fillRule);
    gradientFill.append(blendMode);

    QList<PropertyMetaPtr>& gradientStroke = table[ShapeTypeGradientStroke];
    gradientStroke = gradientSchema();
    // Each strokeSchema call creates its own entries, so gradient stroke and stroke share no
    // stroke fields except blend mode.
    gradientStroke += strokeSchema();
    gradientStroke.append(blendMode);

    // Start and end are clamped percents; offset is an unbounded angle.
    table[ShapeTypeTrimPaths] = {
        rangedMeta("start", "Start", ValueTypePercent, 0.0, 0, 100, 0, 100, "%"),
        rangedMeta("end", "End", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
        rangedMeta("offset", "Offset", ValueTypeAngle, 0.0, -kNoBound, kNoBound, -360, 360, "\u00B0"),
        makeEnumMeta("mode", "Trim Multiple Shapes", trimMultipleShapesNames(), 0),
    };

    // The repeater's transform is its own: position (100, 0), and start and end opacity instead of skew.
    table[ShapeTypeRepeater] = {
        rangedMeta("copies", "Copies", ValueTypeScalar, 3.0, 0, 1000, 0, 20, ""),
        rangedMeta("offset", "Offset", ValueTypeScalar, 0.0, -kNoBound, kNoBound, -10, 10, ""),
        makeEnumMeta("composite", "Composite", repeaterCompositeNames(), 0),
        offsetVec2Meta("transform.anchorPoint", "Anchor Point", QPointF(0, 0), EntrySpatial),
        offsetVec2Meta("transform.position", "Position", QPointF(100, 0), EntrySpatial),
        scaleMeta("transform.scale"),
        rotationMeta("transform.rotation"),
        rangedMeta("transform.startOpacity", "Start Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
        rangedMeta("transform.endOpacity", "End Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"),
    };

    // A single radius, defaulting to 10 px.
    table[ShapeTypeRoundCorners] = {
        rangedMeta("radius", "Radius", ValueTypeScalar, 10.0, 0, 1000000, 0, 200, "px"),
    };

    // Takes its line join and miter limit from the same helpers as stroke, but as separate
    // objects.
    table[ShapeTypeOffsetPaths] = {
        rangedMeta("amount", "Amount", ValueTypeScalar, 10.0, -kNoBound, kNoBound, -100, 100, "px"),
        lineJoinMeta(),
        miterLimitMeta(),
    };

    // Its mode id is "mode", the same id that trim paths uses for a different choice list.
    table[ShapeTypeMergePaths] = {
        makeEnumMeta("mode", "Mode", mergePathsModeNames(), 0),
    };

    return table;
}

QString shapeTypeDisplayName(int type)
{
    // Out-of-range types give an empty string; otherwise a name such as "trimPaths" would become
    // "Trim Paths".
    if (type < 0 || type >= kShapeKindCount)
        return QString();
    return idToDisplayName(shapeTypeNames().at(type));
}

ShapeNode makeShapeNode(int shapeType, const QString& name)
{
    // Builds the table on the first call.
    const QList<QList<PropertyMetaPtr>>& table = shapeSchemas();
    ShapeNode node;
    node.type = ShapeType(shapeType);
    node.enabled = true;
    // No caller passes another kind; such a node keeps its type and gets no properties and no made-up name.
    if (shapeType < 0 || shapeType >= table.size()) {
        node.name = name;
        return node;
    }
    // With no name given, the node is named after its kind plus " 1", such as "Ellipse 1" for a
    // kind named "ellipse"; the number is not counted from siblings.
    node.name = name.isEmpty() ? shapeTypeDisplayName(shapeType) + QStringLiteral(" 1") : name;
    // Each node gets its own properties, built from the shared entries of its kind.
    node.properties = makeProperties(table.at(shapeType));
    return node;
}

ShapeNode makeShapeGroup(const QString& name, const QList<ShapeNode>& contents)
{
    // The group's own transform and blend mode properties come from the Group row before contents
    // are set.
    ShapeNode group = makeShapeNode(ShapeTypeGroup, name);
    group.contents = contents;
    return group;
}

} // namespace qv::model::schema
