#include "render/shape_items.h"

#include "core/frame_buffer.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "render/vector_items.h"

#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_pixels.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace qv::render {
namespace {

using detail::kMaxLayerVectorItems;
using detail::VectorItems;
using model::ShapeNode;
using test::kBlue;
using test::kRed;
using test::pixelNear;
using test::Rgba;

using Values = std::initializer_list<std::pair<const char16_t*, QVariant>>;

ShapeNode node(model::ShapeType type, model::Id id, Values values = {})
{
    ShapeNode shape = model::schema::makeShapeNode(type, QString());
    shape.id = id;
    for (const auto& [key, value] : values)
        EXPECT_TRUE(model::setPropertyValue(shape.properties, key, value)) << QString::fromUtf16(key).toStdString();
    return shape;
}

ShapeNode group(model::Id id, const QList<ShapeNode>& contents, Values values = {})
{
    ShapeNode shape = node(model::ShapeTypeGroup, id, values);
    shape.contents = contents;
    return shape;
}

ShapeNode rect(model::Id id, QPointF size, QPointF position = QPointF())
{
    return node(model::ShapeTypeRectangle, id, {{u"size", size}, {u"position", position}});
}

ShapeNode fill(model::Id id, const QColor& color = Qt::red)
{
    return node(model::ShapeTypeFill, id, {{u"color", color}});
}

ShapeNode repeater(model::Id id, double copies, QPointF step, int composite = 0)
{
    return node(model::ShapeTypeRepeater, id,
                {{u"copies", copies}, {u"transform.position", step}, {u"composite", composite}});
}

// The items of a shape layer holding the contents, at time 0.
VectorItems itemsOf(const QList<ShapeNode>& contents, bool* truncated = nullptr)
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 400));
    model::Layer layer = test::makeTestLayer(model::LayerTypeShape, 2);
    layer.contents = contents;
    const model::Layer& stored = builder.addLayer(1, layer);
    const model::EvalContext context(builder.snapshot(), 1, 0.0);
    bool cut = true;
    VectorItems items = detail::shapeItems(context, stored, &cut);
    if (truncated)
        *truncated = cut;
    else
        EXPECT_FALSE(cut);
    return items;
}

core::FrameBuffer raster(const VectorItems& items, const QRect& target)
{
    return detail::rasterizeVectorItems(items, QTransform(), target);
}

QRectF layerBounds(const detail::VectorItem& item)
{
    return item.transform.mapRect(item.path.controlPointRect());
}

int subPathCount(const QPainterPath& path)
{
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).type == QPainterPath::MoveToElement ? 1 : 0;
    return count;
}

TEST(ShapeItems, PaintNodesPaintThePathsAboveThemAndEarlierItemsLieOnTop)
{
    const VectorItems items =
        itemsOf({rect(1, QPointF(100, 100), QPointF(100, 100)), fill(2, Qt::red),
                 node(model::ShapeTypeEllipse, 3, {{u"size", QPointF(60, 60)}, {u"position", QPointF(250, 100)}}),
                 node(model::ShapeTypeStroke, 4, {{u"color", QColor(Qt::blue)}, {u"width", 10.0}})});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].stroke);
    EXPECT_EQ(layerBounds(items[0]), QRectF(50, 50, 100, 100));
    EXPECT_TRUE(items[1].stroke);
    EXPECT_EQ(layerBounds(items[1]), QRectF(50, 50, 230, 100));

    const core::FrameBuffer image = raster(items, QRect(0, 0, 300, 200));
    EXPECT_TRUE(pixelNear(image, 100, 100, kRed));
    // On the rectangle's edge the fill covers the inner half of the stroke, the outer half shows.
    EXPECT_TRUE(pixelNear(image, 52, 100, kRed));
    EXPECT_TRUE(pixelNear(image, 47, 100, kBlue));
    // The ellipse is stroked but not filled.
    EXPECT_TRUE(pixelNear(image, 250, 100, Rgba{0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(image, 250, 71, kBlue, 0.05f));
}

TEST(ShapeItems, DisabledNodesAreSkippedWithEverythingInside)
{
    ShapeNode hidden = group(1, {rect(2, QPointF(50, 50)), fill(3)});
    hidden.enabled = false;
    EXPECT_TRUE(itemsOf({hidden}).empty());
    // Its shapes do not reach the parent's paint nodes either.
    EXPECT_TRUE(itemsOf({hidden, fill(4)}).empty());

    ShapeNode disabledFill = fill(5);
    disabledFill.enabled = false;
    EXPECT_TRUE(itemsOf({rect(6, QPointF(50, 50)), disabledFill}).empty());
}

TEST(ShapeItems, DirectionChangesWhereTrimsRunButNotTheFill)
{
    const auto trimmed = [](int direction) {
        const VectorItems items =
            itemsOf({node(model::ShapeTypeRectangle, 1, {{u"size", QPointF(100, 100)}, {u"direction", direction}}),
                     node(model::ShapeTypeTrimPaths, 2, {{u"end", 25.0}}), node(model::ShapeTypeStroke, 3)});
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? QRectF() : items[0].path.controlPointRect();
    };
    // A quarter of the outline from the top-right corner: the right edge clockwise, the top edge reversed.
    const QRectF normal = trimmed(0);
    EXPECT_NEAR(normal.left(), 50, 1e-6);
    EXPECT_NEAR(normal.height(), 100, 1e-6);
    const QRectF reversed = trimmed(1);
    EXPECT_NEAR(reversed.top(), -50, 1e-6);
    EXPECT_NEAR(reversed.width(), 100, 1e-6);

    const auto filled = [](int direction) {
        return raster(
            itemsOf({node(model::ShapeTypeRectangle, 1,
                          {{u"size", QPointF(40, 40)}, {u"position", QPointF(30, 30)}, {u"direction", 0}}),
                     node(model::ShapeTypeRectangle, 2,
                          {{u"size", QPointF(40, 40)}, {u"position", QPointF(50, 50)}, {u"direction", direction}}),
                     fill(3)}),
            QRect(0, 0, 80, 80));
    };
    const core::FrameBuffer same = filled(0);
    const core::FrameBuffer opposite = filled(1);
    // Non-zero winding: one shape reversed cuts the overlap out, the rest is the same.
    EXPECT_TRUE(pixelNear(same, 40, 40, kRed));
    EXPECT_TRUE(pixelNear(opposite, 40, 40, Rgba{0, 0, 0, 0}));
    EXPECT_TRUE(pixelNear(opposite, 15, 15, kRed));
    EXPECT_TRUE(pixelNear(opposite, 65, 65, kRed));
}

TEST(ShapeGeometry, RectanglesAndEllipses)
{
    // Roundness beyond half the short side gives fully round ends.
    const QPainterPath pill =
        detail::rectanglePath({{QStringLiteral("size"), QPointF(100, 40)}, {QStringLiteral("roundness"), 1000.0}});
    EXPECT_EQ(pill.controlPointRect(), QRectF(-50, -20, 100, 40));
    EXPECT_EQ(QPointF(pill.elementAt(0)), QPointF(50, 0));
    EXPECT_TRUE(pill.elementAt(1).isCurveTo()); // no straight part left on the ends
    EXPECT_TRUE(pill.contains(QPointF(-48, 0)));
    EXPECT_FALSE(pill.contains(QPointF(-47, -17))); // 24 from the end circle's centre (-30, 0)

    // Square corners start at the top-right and run clockwise; a negative size counts as its magnitude.
    const QPainterPath box = detail::rectanglePath(
        {{QStringLiteral("size"), QPointF(-20, 10)}, {QStringLiteral("position"), QPointF(100, 100)}});
    ASSERT_EQ(box.elementCount(), 5);
    EXPECT_EQ(QPointF(box.elementAt(0)), QPointF(110, 95));
    EXPECT_EQ(QPointF(box.elementAt(1)), QPointF(110, 105));

    EXPECT_TRUE(detail::rectanglePath({{QStringLiteral("size"), QPointF(0, 10)}}).isEmpty());
    EXPECT_TRUE(detail::ellipsePath({{QStringLiteral("size"), QPointF(10, 0)}}).isEmpty());

    const QPainterPath ellipse = detail::ellipsePath({{QStringLiteral("size"), QPointF(40, 20)}});
    EXPECT_EQ(QPointF(ellipse.elementAt(0)), QPointF(0, -10));
    EXPECT_EQ(QPointF(ellipse.elementAt(3)), QPointF(20, 0)); // the first quarter ends on the right: clockwise
    EXPECT_EQ(ellipse.controlPointRect(), QRectF(-20, -10, 40, 20));
}

// Corners of a polystar without roundness: every element but the closing line back to the start.
std::vector<QPointF> corners(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i + 1 < path.elementCount(); ++i)
        points.push_back(path.elementAt(i));
    return points;
}

TEST(ShapeGeometry, PolystarCorners)
{
    struct Case
    {
        int type;
        double points;
        size_t corners;
    };
    for (const Case& c : {Case{1, 2.0, 3}, Case{1, 5.5, 6}, Case{1, 5.49, 5}, Case{0, 2.0, 6}, Case{0, 5.0, 10}}) {
        const QPainterPath path =
            detail::polystarPath({{QStringLiteral("starType"), c.type}, {QStringLiteral("points"), c.points}});
        EXPECT_EQ(corners(path).size(), c.corners) << "type " << c.type << ", points " << c.points;
    }

    // A star whose radii agree is a regular 2n-gon with its first corner straight up.
    const std::vector<QPointF> decagon = corners(detail::polystarPath({{QStringLiteral("points"), 5.0},
                                                                       {QStringLiteral("innerRadius"), 80.0},
                                                                       {QStringLiteral("outerRadius"), 80.0}}));
    ASSERT_EQ(decagon.size(), 10u);
    EXPECT_NEAR(decagon[0].x(), 0, 1e-9);
    EXPECT_NEAR(decagon[0].y(), -80, 1e-9);
    EXPECT_GT(decagon[1].x(), 0); // clockwise on screen
    const double side = 2 * 80 * std::sin(M_PI / 10);
    for (size_t i = 0; i < decagon.size(); ++i) {
        EXPECT_NEAR(std::hypot(decagon[i].x(), decagon[i].y()), 80, 1e-9);
        const QPointF next = decagon[(i + 1) % decagon.size()];
        EXPECT_NEAR(std::hypot(next.x() - decagon[i].x(), next.y() - decagon[i].y()), side, 1e-9) << i;
    }

    // Positive roundness bulges the edges outwards.
    const QPainterPath round = detail::polystarPath(
        {{QStringLiteral("starType"), 1}, {QStringLiteral("points"), 4.0}, {QStringLiteral("outerRoundness"), 100.0}});
    EXPECT_TRUE(round.contains(QPointF(40, -40)));
    EXPECT_FALSE(detail::polystarPath({{QStringLiteral("starType"), 1}, {QStringLiteral("points"), 4.0}})
                     .contains(QPointF(55, -55)));
}

TEST(ShapeItems, RepeaterCopiesItemsSideBySide)
{
    struct Case
    {
        int composite;
        double firstX; // where the item on top was moved to
    };
    for (const Case& c : {Case{0, 0.0}, Case{1, 100.0}}) {
        const VectorItems items =
            itemsOf({rect(1, QPointF(20, 20)), fill(2), repeater(3, 3, QPointF(50, 0), c.composite)});
        ASSERT_EQ(items.size(), 3u);
        const double step = c.composite == 0 ? 50.0 : -50.0;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].transform.map(QPointF(0, 0)), QPointF(c.firstX + step * double(i), 0))
                << "composite " << c.composite << ", item " << i;
        }
    }

    // Inside a group scaled twice, the copies move in the group's coordinates: 100 layer pixels apart.
    const VectorItems scaled = itemsOf({group(1, {rect(2, QPointF(20, 20)), fill(3), repeater(4, 2, QPointF(50, 0))},
                                              {{u"transform.scale", QPointF(200, 200)}})});
    ASSERT_EQ(scaled.size(), 2u);
    EXPECT_EQ(scaled[1].transform.map(QPointF(10, 0)), QPointF(120, 0));
    EXPECT_EQ(layerBounds(scaled[1]), QRectF(80, -20, 40, 40));

    // A fractional copy count fades the last copy; zero copies remove everything.
    const VectorItems faded = itemsOf({rect(1, QPointF(20, 20)), fill(2), repeater(3, 2.5, QPointF(50, 0))});
    ASSERT_EQ(faded.size(), 3u);
    EXPECT_DOUBLE_EQ(faded[0].opacity, 1.0);
    EXPECT_DOUBLE_EQ(faded[1].opacity, 1.0);
    EXPECT_DOUBLE_EQ(faded[2].opacity, 0.5);
    EXPECT_TRUE(itemsOf({rect(1, QPointF(20, 20)), fill(2), repeater(3, 0, QPointF(50, 0)), fill(4)}).empty());
}

TEST(ShapeItems, ShapesAfterARepeaterAreNotRepeated)
{
    const VectorItems items = itemsOf(
        {rect(1, QPointF(20, 20)), repeater(2, 3, QPointF(50, 0)),
         node(model::ShapeTypeEllipse, 3, {{u"size", QPointF(10, 10)}, {u"position", QPointF(0, 100)}}), fill(4)});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(subPathCount(items[0].path), 4);
    EXPECT_EQ(layerBounds(items[0]), QRectF(-10, -10, 120, 115));
}

TEST(ShapeItems, GroupsScopeTheirPathsAndHandThemUpTransformed)
{
    const VectorItems items =
        itemsOf({rect(1, QPointF(20, 20)),
                 group(2, {rect(3, QPointF(20, 20), QPointF(200, 0)), fill(4, Qt::blue)},
                       {{u"transform.position", QPointF(0, 300)}, {u"transform.opacity", 50.0}, {u"blendMode", 4}}),
                 fill(5)});
    ASSERT_EQ(items.size(), 2u);
    // The inner fill sees only the group's rectangle, placed by the group, faded and blended by it.
    EXPECT_EQ(layerBounds(items[0]), QRectF(190, 290, 20, 20));
    EXPECT_DOUBLE_EQ(items[0].opacity, 0.5);
    EXPECT_EQ(items[0].compositionMode, detail::toCompositionMode(4));
    EXPECT_NE(items[0].compositionMode, 0);
    // The outer fill paints both rectangles in layer coordinates.
    EXPECT_EQ(subPathCount(items[1].path), 2);
    EXPECT_EQ(layerBounds(items[1]), QRectF(-10, -10, 220, 320));
    EXPECT_DOUBLE_EQ(items[1].opacity, 1.0);
    EXPECT_EQ(items[1].compositionMode, 0);
}

TEST(ShapeItems, PathModifierNodesReadTheirValues)
{
    // Round corners of radius 10 take the corners off a 100 x 100 square.
    const VectorItems rounded =
        itemsOf({rect(1, QPointF(100, 100)), node(model::ShapeTypeRoundCorners, 2, {{u"radius", 10.0}}), fill(3)});
    ASSERT_EQ(rounded.size(), 1u);
    EXPECT_FALSE(rounded[0].path.contains(QPointF(49, 49)));
    EXPECT_TRUE(rounded[0].path.contains(QPointF(45, 0)));

    // Offset 10 with a miter join grows it to 120 x 120.
    const VectorItems grown =
        itemsOf({rect(1, QPointF(100, 100)), node(model::ShapeTypeOffsetPaths, 2, {{u"amount", 10.0}}), fill(3)});
    ASSERT_EQ(grown.size(), 1u);
    const QRectF bounds = grown[0].path.boundingRect();
    EXPECT_NEAR(bounds.width(), 120, 1e-6);
    EXPECT_TRUE(grown[0].path.contains(QPointF(59, 59)));

    // Merge paths passes the paths by.
    EXPECT_EQ(itemsOf({rect(1, QPointF(100, 100)), node(model::ShapeTypeMergePaths, 2), fill(3)})[0].path,
              itemsOf({rect(1, QPointF(100, 100)), fill(3)})[0].path);
}

TEST(ShapeItems, NestedRepeatersStopAtTheItemBudget)
{
    const ShapeNode inner = group(1, {rect(2, QPointF(4, 4)), fill(3), repeater(4, 1000, QPointF(5, 0))});
    const ShapeNode middle = group(5, {inner, repeater(6, 1000, QPointF(0, 5))});
    const QList<ShapeNode> contents = {middle, repeater(7, 1000, QPointF(0, 0)), node(model::ShapeTypeStroke, 8)};

    QElapsedTimer timer;
    timer.start();
    bool truncated = false;
    const VectorItems items = itemsOf(contents, &truncated);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(qsizetype(items.size()), kMaxLayerVectorItems);
    // What is kept is the front of the list, in order: the first copies of the innermost repeater on top.
    EXPECT_EQ(items[0].transform.map(QPointF(0, 0)), QPointF(0, 0));
    EXPECT_EQ(items[1].transform.map(QPointF(0, 0)), QPointF(5, 0));
    // The list was full before the trailing stroke, so it is left out.
    EXPECT_FALSE(items.back().stroke);

    // Paths stop at the same budget: a fill after two repeaters paints the first copies only.
    const VectorItems one =
        itemsOf({rect(1, QPointF(4, 4)), repeater(2, 1000, QPointF(5, 0)), repeater(3, 1000, QPointF(0, 5)), fill(4)},
                &truncated);
    EXPECT_TRUE(truncated);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(subPathCount(one[0].path), kMaxLayerVectorItems);
}

} // namespace
} // namespace qv::render
