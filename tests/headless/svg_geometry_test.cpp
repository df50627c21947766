/*
 * Checks the lowest layers of the SVG import through the headless API: lengths with units and
 * percentages, number lists, transform lists, and how rect, circle, ellipse, line, polyline,
 * polygon, path and g elements become shape nodes. The parser tests call parseSvgLength,
 * parseSvgNumbers and parseSvgTransform directly with case tables. The shape tests import a small
 * document and read it back with the shared helpers. Node lists come back top first, so a
 * document's last element is the first node.
 */
#include "headless/svg_geometry.h"
#include "model/path_shape.h"
#include "support/qt_printers.h"
#include "support/svg_import_checks.h"

#include <QTransform>
#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using qv::test::childOfType;
using qv::test::importedContents;
using qv::test::importSvgText;
using qv::test::nodeNames;
using qv::test::nodeNumber;
using qv::test::nodePoint;

namespace {

// Compares within 1e-9 per axis rather than exactly, because rotations and skews go through sine,
// cosine and tangent and leave tiny residues, such as a cosine of 90 degrees that is not quite
// zero.
bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

TEST(SvgLength, ReadsUnitsPercentagesAndRefusesWhatIsNotAFiniteNumber)
{
    struct Case
    {
        const char* text;
        double reference;
        double expected;
        bool ok;
    };
    // Lengths use 96 pixels per inch, so 2in gives 192, 1cm gives 96 / 2.54 and 3pt gives 3 * 96 /
    // 72 = 4; em is fixed at 16. A percentage is a share of the reference, so 50% of 1 is 0.5.
    // Unit names are case-sensitive, and an overflowing value is refused with 0, even one like
    // 1e308in that only overflows once the unit scales it.
    const Case cases[] = {
        {"2in", 100, 192, true},
        {"10mm", 100, 37.795275590551185, true},
        {"1cm", 100, 37.79527559055118, true},
        {"1em", 100, 16, true},
        {"3pt", 100, 4, true},
        {"2pc", 100, 32, true},
        {" 7px ", 100, 7, true},
        {"-2.5", 100, -2.5, true},
        {"50%", 100, 50, true},
        {"50%", 1, 0.5, true},
        {"abc", 100, 0, false},
        {"", 100, 0, false},
        {"5PX", 100, 0, false},
        {"1e999", 100, 0, false},
        {"inf", 100, 0, false},
        {"nan", 100, 0, false},
        {"1e308in", 100, 0, false},
    };
    for (const Case& c : cases) {
        // The flag starts opposite to the expected value, so the test passes only if
        // parseSvgLength writes it on success as well as on failure.
        bool ok = !c.ok;
        EXPECT_DOUBLE_EQ(headless::parseSvgLength(QString::fromUtf8(c.text), c.reference, &ok), c.expected) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(SvgNumbers, StopWhereNoNumberStarts)
{
    struct Case
    {
        const char* text;
        QList<double> expected;
    };
    // Commas, whitespace and a sign all separate numbers, and a second decimal point starts a new
    // one, so .5.5 gives two halves. Reading stops at the first token that is not a finite number,
    // so 1e999 drops both itself and the 2 after it.
    const Case cases[] = {
        {"5px 3", {5}},     {"1,2 3e1-4", {1, 2, 30, -4}}, {".5.5", {0.5, 0.5}}, {"  ", {}},
        {"1 1e999 2", {1}}, {"0 0 50 25", {0, 0, 50, 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headless::parseSvgNumbers(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SvgTransform, AppliesTheLastFunctionFirstAndDropsWhatItCannotRead)
{
    struct Case
    {
        const char* text;
        QPointF from;
        QPointF to;
    };
    // Functions compose right to left: for translate(10) scale(2), (1,1) is first scaled to (2,2)
    // and then moved 10 in x only, since a missing ty is zero. rotate(90 10 10) turns about
    // (10,10), so (20,10) goes to (10,20). matrix(a b c d e f) maps (1,1) to (a + c + e, b + d +
    // f) = (9, 12).
    const Case cases[] = {
        {"translate(10) scale(2)", {1, 1}, {12, 2}},
        {"rotate(90 10 10)", {20, 10}, {10, 20}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"translate(1,2), scale(3)", {1, 1}, {4, 5}},
        {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
        {"scale(2 3)", {1, 1}, {2, 3}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        // Unreadable functions and lists are the identity.
        {"matrix(1 2 3 4 5)", {3, 4}, {3, 4}},
        {"translate(5", {3, 4}, {3, 4}},
        {"scale() spin(3)", {3, 4}, {3, 4}},
        // A list that loses its last parenthesis keeps what came before.
        {"scale(2) translate(5", {1, 1}, {2, 2}},
    };
    for (const Case& c : cases) {
        const QPointF mapped = headless::parseSvgTransform(QString::fromUtf8(c.text)).map(c.from);
        EXPECT_TRUE(near(mapped, c.to)) << c.text << " gave " << mapped.x() << ", " << mapped.y();
    }
}

TEST(SvgShapes, RectangleRadiiAndSizes)
{
    struct Case
    {
        const char* attributes;
        QPointF size;
        QPointF position;
        double roundness;
        bool warns;
    };
    // Position is the centre, x + width / 2 and y + height / 2, so the first case gives (30, 35).
    // A missing rx takes ry. When both are given and differ, rx wins and a warning is added. The
    // radius is capped at half the shorter side, so rx 100 on a 20-high rectangle gives 10.
    const Case cases[] = {
        {R"svg(x="10" y="20" width="40" height="30" rx="5")svg", {40, 30}, {30, 35}, 5, false},
        {R"svg(width="40" height="30" ry="6")svg", {40, 30}, {20, 15}, 6, false},
        {R"svg(width="40" height="30" rx="5" ry="10")svg", {40, 30}, {20, 15}, 5, true},
        {R"svg(width="40" height="20" rx="100")svg", {40, 20}, {20, 10}, 10, false},
        // Percentages of the 200 x 100 drawing.
        {R"svg(width="50%" height="50%")svg", {100, 50}, {50, 25}, 0, false},
    };
    for (const Case& c : cases) {
        const QByteArray svg =
            QByteArray(R"svg(<svg width="200" height="100"><rect )svg") + c.attributes + R"svg(/></svg>)svg";
        const headless::SvgImportResult result = headless::importSvg(svg, false);
        ASSERT_TRUE(result.ok) << c.attributes;
        // Each shape is imported as a group named after the element, holding the geometry node and
        // its paint nodes.
        const model::ShapeNode& group = result.layers.first().contents.first();
        EXPECT_EQ(group.name, QStringLiteral("Rectangle"));
        const model::ShapeNode* rect = childOfType(group, model::ShapeTypeRectangle);
        ASSERT_TRUE(rect) << c.attributes;
        EXPECT_EQ(nodePoint(*rect, u"size"), c.size) << c.attributes;
        EXPECT_EQ(nodePoint(*rect, u"position"), c.position) << c.attributes;
        EXPECT_DOUBLE_EQ(nodeNumber(*rect, u"roundness"), c.roundness) << c.attributes;
        EXPECT_EQ(result.warnings.contains(
                      QStringLiteral("A rectangle with different rx and ry was given one corner radius.")),
                  c.warns)
            << c.attributes;
    }
}

TEST(SvgShapes, CirclesAndEllipsesBecomeEllipseNodesWithBounds)
{
    // The gradient shows the bounds: in bounding-box units it spans them from left to right.
    const QList<model::ShapeNode> contents = importedContents(R"svg(<svg width="100" height="100">
        <linearGradient id="g"><stop offset="0" stop-color="red"/></linearGradient>
        <circle cx="50" cy="50" r="10" fill="url(#g)"/>
        <ellipse cx="5" cy="6" rx="3" ry="4"/>
    </svg>)svg");
    // The ellipse is declared last, so it is contents[0] and the circle contents[1].
    ASSERT_EQ(nodeNames(contents), QStringList({"Ellipse", "Ellipse"}));
    const model::ShapeNode* ellipse = childOfType(contents[0], model::ShapeTypeEllipse);
    ASSERT_TRUE(ellipse);
    // Size is twice the radii, 2 * 3 by 2 * 4, and position is the centre.
    EXPECT_EQ(nodePoint(*ellipse, u"size"), QPointF(6, 8));
    EXPECT_EQ(nodePoint(*ellipse, u"position"), QPointF(5, 6));

    const model::ShapeNode* circle = childOfType(contents[1], model::ShapeTypeEllipse);
    ASSERT_TRUE(circle);
    EXPECT_EQ(nodePoint(*circle, u"size"), QPointF(20, 20));
    EXPECT_EQ(nodePoint(*circle, u"position"), QPointF(50, 50));
    const model::ShapeNode* gradient = childOfType(contents[1], model::ShapeTypeGradientFill);
    ASSERT_TRUE(gradient);
    // The default gradient line runs from the box's left edge to its right along its top, so the
    // circle's 40..60 box gives (40,40) to (60,40).
    EXPECT_EQ(nodePoint(*gradient, u"startPoint"), QPointF(40, 40));
    EXPECT_EQ(nodePoint(*gradient, u"endPoint"), QPointF(60, 40));
}

TEST(SvgShapes, LinesPolylinesPolygonsAndPathsBecomePathNodes)
{
    // The polygon's trailing 5 has no partner and is dropped, which leaves three vertices.
    const headless::SvgImportResult result = importSvgText(R"svg(<svg width="100" height="100">
        <line x1="1" y1="2" x2="3" y2="4" stroke="red"/>
        <polyline points="5 5"/>
        <polygon points="0 0 10 0 10 10 5"/>
        <path d="M0 0 L10 0 M20 20 L30 30 Z"/>
        <path d="L1 1"/>
        <path d="  "/>
    </svg>)svg");
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QList<model::ShapeNode>& contents = result.layers.first().contents;
    // Top first: the two-sub-path path, the polygon, the line; the single-point polyline and empty paths give nothing.
    ASSERT_EQ(nodeNames(contents), QStringList({"Path", "Polygon", "Line"}));

    // Each sub-path opened by M becomes its own path node, and one fill follows for the whole
    // element.
    EXPECT_EQ(nodeNames(contents[0].contents), QStringList({"Path 1", "Path 2", "Fill 1"}));
    const auto pathOf = [](const model::ShapeNode& node) {
        return qv::test::nodeValue(node, u"path").value<model::PathShape>();
    };
    const model::PathShape triangle = pathOf(contents[1].contents[0]);
    EXPECT_TRUE(triangle.closed);
    EXPECT_EQ(triangle.vertices.size(), 3);
    EXPECT_EQ(triangle.vertices[2].point, QPointF(10, 10));

    // A line is never filled.
    EXPECT_EQ(nodeNames(contents[2].contents), QStringList({"Path 1", "Stroke 1"}));
    const model::PathShape line = pathOf(contents[2].contents[0]);
    EXPECT_FALSE(line.closed);
    EXPECT_EQ(line.vertices[1].point, QPointF(3, 4));

    // Only the path that begins with L is reported. The single-point polyline and the blank path
    // are dropped without a warning.
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_TRUE(result.warnings[0].startsWith(QStringLiteral("A path was skipped: path data must start with M")))
        << result.warnings[0].toStdString();
}

TEST(SvgShapes, GroupsCarryTheElementsTransformAndOpacity)
{
    const QList<model::ShapeNode> contents = importedContents(R"svg(<svg width="100" height="100">
        <g id="box" transform="translate(10 20) rotate(90) scale(2)" opacity="50%"><rect width="1" height="1"/></g>
        <rect style="opacity: 0.25" width="1" height="1"/>
        <rect opacity="abc" width="1" height="1"/>
    </svg>)svg");
    // Top first: the rectangle with the unreadable opacity, which gives 0, then the styled one,
    // then the group named by its id. Opacity is stored as a percentage, so 0.25 gives 25.
    ASSERT_EQ(nodeNames(contents), QStringList({"Rectangle", "Rectangle", "box"}));
    EXPECT_DOUBLE_EQ(nodeNumber(contents[0], u"transform.opacity"), 0);
    EXPECT_DOUBLE_EQ(nodeNumber(contents[1], u"transform.opacity"), 25);
    const model::ShapeNode& group = contents[2];
    // The transform list is decomposed: translate gives the position, rotate(90) the rotation and
    // scale(2) a scale of 200 percent.
    EXPECT_EQ(nodePoint(group, u"transform.position"), QPointF(10, 20));
    EXPECT_TRUE(near(nodePoint(group, u"transform.scale"), QPointF(200, 200)));
    EXPECT_NEAR(nodeNumber(group, u"transform.rotation"), 90, 1e-9);
    EXPECT_DOUBLE_EQ(nodeNumber(group, u"transform.opacity"), 50);
}

} // namespace
