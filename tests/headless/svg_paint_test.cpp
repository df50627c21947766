/*
 * Tests how fill, stroke, dash and gradient paint becomes Fill, Stroke and gradient nodes inside
 * each shape's group. The paint comes from presentation attributes, style declarations and
 * inheritance. The tests also cover the warnings for unknown colours and missing paints. Most
 * cases import one shape with importShape and look up its paint child by type. The gradient cases
 * also check how gradient references are followed and how stops are read.
 */
#include "headless/svg_import.h"
#include "model/gradient.h"
#include "support/qt_printers.h"
#include "support/svg_import_checks.h"

#include <QColor>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::childOfType;
using qv::test::importSvgText;
using qv::test::nodeNames;
using qv::test::nodeNumber;
using qv::test::nodePoint;
using qv::test::nodeValue;

namespace {

// The group of the drawing's only top-level shape, in a 100 x 100 drawing without a viewBox.
struct Imported
{
    // Keeps the whole import result, so that warnings and sibling nodes can also be checked.
    headless::SvgImportResult result;
    // Stays default-constructed when the import gave no nodes, so type lookups on it find nothing.
    model::ShapeNode shape;
};

Imported importShape(const QByteArray& body)
{
    Imported imported;
    // The 100 x 100 size gives percentages a 100-unit reference, and without a viewBox there is no
    // fitting group above the shapes.
    imported.result = headless::importSvg("<svg width=\"100\" height=\"100\">" + body + "</svg>", false);
    EXPECT_TRUE(imported.result.ok) << imported.result.error.toStdString();
    // Descend through plain groups to the shape's own group.
    const QList<model::ShapeNode>* nodes =
        imported.result.layers.isEmpty() ? nullptr : &imported.result.layers.first().contents;
    // A node whose first child is itself a group is a container to descend into. The first node
    // whose first child is not a group is a shape's group, whose first child is the geometry. Only
    // the first node is followed at each level.
    while (nodes && !nodes->isEmpty()) {
        const model::ShapeNode& first = nodes->first();
        const bool plainGroup = !first.contents.isEmpty() && first.contents.first().type == model::ShapeTypeGroup;
        if (!plainGroup) {
            imported.shape = first;
            break;
        }
        nodes = &first.contents;
    }
    return imported;
}

QColor nodeColor(const model::ShapeNode& node)
{
    return nodeValue(node, u"color").value<QColor>();
}

TEST(SvgPaint, FillsFromStyleAttributesAndInheritance)
{
    struct Case
    {
        const char* body;
        // Invalid: no fill node.
        QColor fill;
        const char* warning;
    };
    // A style beats the attribute, and within a style the first declaration of a property wins.
    // Spaces around the colon are allowed. A declaration with an empty name is skipped, so
    // fill="lime" applies, which is Qt::green (0, 255, 0), while SVG green is (0, 128, 0). No fill
    // gives black, and currentColor gives black when no color is set.
    const Case cases[] = {
        {R"svg(<rect width="1" height="1" style="fill:red" fill="blue"/>)svg", QColor(Qt::red), nullptr},
        {R"svg(<rect width="1" height="1" style="fill : red; fill: blue"/>)svg", QColor(Qt::red), nullptr},
        {R"svg(<rect width="1" height="1" style=":fill:blue" fill="lime"/>)svg", QColor(Qt::green), nullptr},
        {R"svg(<rect width="1" height="1"/>)svg", QColor(Qt::black), nullptr},
        {R"svg(<g fill="none"><rect width="1" height="1"/></g>)svg", QColor(), nullptr},
        {R"svg(<g fill="green"><rect width="1" height="1" fill="inherit"/></g>)svg", QColor(0, 128, 0), nullptr},
        {R"svg(<rect width="1" height="1" fill="currentColor"/>)svg", QColor(Qt::black), nullptr},
        {R"svg(<rect width="1" height="1" fill="rgb(10, 20, 30)"/>)svg", QColor(10, 20, 30), nullptr},
        {R"svg(<rect width="1" height="1" fill="#blurple"/>)svg", QColor(Qt::black),
         "Unknown colour '#blurple' (black is used)."},
        {R"svg(<rect width="1" height="1" fill="url(#nothing)"/>)svg", QColor(),
         "Paint '#nothing' was not found or is not a gradient (ignored)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Imported imported = importShape(c.body);
        // An inherited none or an unresolved url gives no fill node at all, while an unknown
        // colour still gives a black fill plus a warning.
        const model::ShapeNode* fill = childOfType(imported.shape, model::ShapeTypeFill);
        EXPECT_EQ(fill != nullptr, c.fill.isValid());
        if (fill && c.fill.isValid()) {
            EXPECT_EQ(nodeColor(*fill), c.fill);
        }
        // Every other case must give no warning.
        EXPECT_EQ(imported.result.warnings, c.warning ? QStringList({c.warning}) : QStringList());
    }
}

TEST(SvgPaint, FillOpacityAndRule)
{
    // importShape returns the top node, which is the second rect. Its style sets 40 percent and
    // nonzero, and this overrides its own fill-rule attribute. Fill rules read as 0 for nonzero
    // and 1 for evenodd.
    const Imported imported = importShape(
        R"svg(<g fill-rule="evenodd" fill-opacity="0.5"><rect width="1" height="1" fill-opacity="150%"/></g>
           <rect width="1" height="1" style="fill-opacity: 40%; fill-rule: nonzero" fill-rule="evenodd"/>)svg");
    const model::ShapeNode* fill = childOfType(imported.shape, model::ShapeTypeFill);
    ASSERT_TRUE(fill);
    EXPECT_DOUBLE_EQ(nodeNumber(*fill, u"opacity"), 40);
    EXPECT_EQ(nodeValue(*fill, u"fillRule").toInt(), 0);

    // contents[1] is the g, declared first. Its rect inherits evenodd, and its 150% fill-opacity
    // is capped at 100.
    const model::ShapeNode& inner = imported.result.layers[0].contents[1].contents[0];
    const model::ShapeNode* clamped = childOfType(inner, model::ShapeTypeFill);
    ASSERT_TRUE(clamped);
    EXPECT_DOUBLE_EQ(nodeNumber(*clamped, u"opacity"), 100);
    EXPECT_EQ(nodeValue(*clamped, u"fillRule").toInt(), 1);
}

TEST(SvgPaint, StrokeProperties)
{
    const Imported imported = importShape(
        R"svg(<rect width="1" height="1" stroke="red" stroke-width="3" stroke-opacity="50%" stroke-linecap="square"
                 stroke-linejoin="bevel" stroke-miterlimit="0.5"/>)svg");
    // Stroke before fill.
    EXPECT_EQ(nodeNames(imported.shape.contents), QStringList({"Rectangle 1", "Stroke 1", "Fill 1"}));
    const model::ShapeNode* stroke = childOfType(imported.shape, model::ShapeTypeStroke);
    ASSERT_TRUE(stroke);
    // Opacity is stored as a percentage. Square cap and bevel join both read as 2, and a miter
    // limit below 1 is raised to 1.
    EXPECT_EQ(nodeColor(*stroke), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(nodeNumber(*stroke, u"width"), 3);
    EXPECT_DOUBLE_EQ(nodeNumber(*stroke, u"opacity"), 50);
    EXPECT_EQ(nodeValue(*stroke, u"lineCap").toInt(), 2);
    EXPECT_EQ(nodeValue(*stroke, u"lineJoin").toInt(), 2);
    EXPECT_DOUBLE_EQ(nodeNumber(*stroke, u"miterLimit"), 1);

    // A zero width draws no stroke whatever its colour.
    EXPECT_FALSE(childOfType(importShape(R"svg(<rect width="1" height="1" stroke="red" stroke-width="0"/>)svg").shape,
                             model::ShapeTypeStroke));
}

TEST(SvgPaint, DashPatterns)
{
    const char* shortened = "A dash pattern with more than three dashes was shortened.";
    struct Case
    {
        const char* dashes;
        QList<double> expected; // dash, gap, dash2, gap2, dash3, gap3
        double offset;
        bool warns;
    };
    // An odd list is repeated to an even length, so 1 2 3 gives six values and 1 2 3 4 5 becomes
    // ten, cut to the first six with a warning. 5px 3 reads as 5 alone, because number reading
    // stops at px, and then doubles to 5 5. A list of all zeros, or none, gives no dashes, and the
    // offset then drops to 0. The element's list replaces the group's 9.
    const Case cases[] = {
        {"4 2", {4, 2, 0, 0, 0, 0}, 3, false},     {"1 2 3", {1, 2, 3, 1, 2, 3}, 3, false},
        {"1,2,3,4", {1, 2, 3, 4, 0, 0}, 3, false}, {"1 2 3 4 5", {1, 2, 3, 4, 5, 1}, 3, true},
        {"0 0", {0, 0, 0, 0, 0, 0}, 0, false},     {"none", {0, 0, 0, 0, 0, 0}, 0, false},
        {"5px 3", {5, 5, 0, 0, 0, 0}, 3, false},
    };
    const char16_t* ids[] = {u"dash", u"gap", u"dash2", u"gap2", u"dash3", u"gap3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dashes);
        const Imported imported =
            importShape(QByteArray(R"svg(<g stroke-dasharray="9"><line x2="5" stroke="red" )svg") +
                        "stroke-dashoffset=\"3\" stroke-dasharray=\"" + c.dashes + "\"/></g>");
        const model::ShapeNode* stroke = childOfType(imported.shape, model::ShapeTypeStroke);
        ASSERT_TRUE(stroke);
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(nodeNumber(*stroke, ids[i]), c.expected[i]) << i;
        EXPECT_DOUBLE_EQ(nodeNumber(*stroke, u"dashOffset"), c.offset);
        EXPECT_EQ(imported.result.warnings.contains(QString::fromUtf8(shortened)), c.warns);
    }
}

TEST(SvgPaint, GradientGeometryInBothUnitSystems)
{
    const char* defs = R"svg(<defs>
        <linearGradient id="lin"><stop offset="0" stop-color="red"/><stop offset="1" stop-color="blue"/></linearGradient>
        <radialGradient id="rad"><stop offset="0" stop-color="red"/></radialGradient>
        <linearGradient id="user" gradientUnits="userSpaceOnUse" x1="10" x2="50%" y2="25%"
                        gradientTransform="translate(5 0)"><stop offset="0"/></linearGradient>
        <linearGradient id="empty"/>
    </defs>)svg";
    struct Case
    {
        const char* paint;
        int type;
        QPointF start;
        QPointF end;
    };
    // The rect's box is at x 10, y 20 and is 100 x 50. A default linear gradient runs along its
    // top edge, from (10,20) to (110,20). A default radial gradient is centred at (60,45) with a
    // radius of half the width, 50, so its end is (110,45). The user-space gradient takes x1 10,
    // x2 50% and y2 25% of the 100 x 100 viewport and then shifts 5 in x, giving (15,0) to
    // (55,25). A quoted id and a fallback colour after url() are accepted.
    const Case cases[] = {
        {"url(#lin)", 0, {10, 20}, {110, 20}},
        {"url(#rad)", 1, {60, 45}, {110, 45}},
        {"url('#user') red", 0, {15, 0}, {55, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paint);
        const Imported imported = importShape(
            QByteArray(defs) + R"svg(<rect x="10" y="20" width="100" height="50" fill=")svg" + c.paint + "\"/>");
        const model::ShapeNode* fill = childOfType(imported.shape, model::ShapeTypeGradientFill);
        ASSERT_TRUE(fill);
        EXPECT_EQ(nodeValue(*fill, u"gradientType").toInt(), c.type);
        EXPECT_EQ(nodePoint(*fill, u"startPoint"), c.start);
        EXPECT_EQ(nodePoint(*fill, u"endPoint"), c.end);
        EXPECT_TRUE(imported.result.warnings.isEmpty());
    }
    const Imported linear = importShape(QByteArray(defs) + R"svg(<rect width="1" height="1" fill="url(#lin)"/>)svg");
    const model::ShapeNode* linearFill = childOfType(linear.shape, model::ShapeTypeGradientFill);
    ASSERT_TRUE(linearFill);
    const model::Gradient colors = nodeValue(*linearFill, u"colors").value<model::Gradient>();
    // Two stops give the same gradient as the two-colour constructor.
    EXPECT_EQ(colors, model::Gradient(QColor(Qt::red), QColor(Qt::blue)));

    // A gradient without stops drops the paint silently; a gradient stroke is still made beside it.
    const Imported noStops =
        importShape(QByteArray(defs) + R"svg(<rect width="1" height="1" fill="url(#empty)" stroke="url(#lin)"/>)svg");
    EXPECT_EQ(nodeNames(noStops.shape.contents), QStringList({"Rectangle 1", "Gradient Stroke 1"}));
    EXPECT_TRUE(noStops.result.warnings.isEmpty());
}

TEST(SvgPaint, GradientReferencesFillInWhatIsMissing)
{
    // The child uses plain href and base uses xlink:href. The cx on root goes unused because the
    // child sets its own.
    const Imported imported = importShape(R"svg(
        <rect width="100" height="100" fill="url(#child)"/>
        <radialGradient id="child" href="#base" cx="25%"/>
        <linearGradient id="base" xlink:href="#root" gradientUnits="userSpaceOnUse" r="10" cy="30"
                        gradientTransform="scale(2)">
            <stop offset="150%" stop-color="rgba(255, 0, 0, 0.5)" style="stop-opacity: 0.5"/>
            <stop offset="-1" stop-color="nonsense"/>
        </linearGradient>
        <linearGradient id="root" cx="90"/>
        <linearGradient id="loop1" href="#loop2"><stop offset="0"/></linearGradient>
        <linearGradient id="loop2" href="#loop1"/>
        <circle r="1" fill="url(#loop2)"/>)svg");
    // Top first: the circle, then the rectangle.
    ASSERT_EQ(nodeNames(imported.result.layers[0].contents), QStringList({"Ellipse", "Rectangle"}));
    const model::ShapeNode* fill = childOfType(imported.result.layers[0].contents[1], model::ShapeTypeGradientFill);
    ASSERT_TRUE(fill);
    // Radial as declared; user space, transform, r and cy from base; cx its own (25% of the 100 wide viewport).
    EXPECT_EQ(nodeValue(*fill, u"gradientType").toInt(), 1);
    // The child's cx of 25 and base's cy of 30 and r of 10 give the centre (25,30) and the edge
    // point (35,30). Base's scale(2) doubles these to (50,60) and (70,60).
    EXPECT_EQ(nodePoint(*fill, u"startPoint"), QPointF(50, 60));
    EXPECT_EQ(nodePoint(*fill, u"endPoint"), QPointF(70, 60));
    const model::Gradient colors = nodeValue(*fill, u"colors").value<model::Gradient>();
    // The child has no stops, so base's are used in document order, unsorted. The 150% offset is
    // capped at 1, and the rgba alpha of 0.5 times stop-opacity 0.5 gives 0.25. The -1 offset
    // becomes 0, and the unreadable colour becomes black without a warning.
    ASSERT_EQ(colors.stops.size(), 2);
    EXPECT_DOUBLE_EQ(colors.stops[0].position, 1);
    EXPECT_EQ(colors.stops[0].color.red(), 255);
    EXPECT_NEAR(colors.stops[0].color.alphaF(), 0.25, 0.005);
    EXPECT_DOUBLE_EQ(colors.stops[1].position, 0);
    EXPECT_EQ(colors.stops[1].color, QColor(Qt::black));

    // A reference cycle ends after a bounded number of steps and still finds the stops.
    const model::ShapeNode& circle = imported.result.layers[0].contents[0];
    EXPECT_TRUE(childOfType(circle, model::ShapeTypeGradientFill));
    EXPECT_TRUE(imported.result.warnings.isEmpty());
}

} // namespace
