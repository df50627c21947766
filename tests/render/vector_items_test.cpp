/*
 * Tests the layer that turns paint nodes into vector items and renders them. paintNodeItem reads a
 * node's values and paths into a VectorItem, building its pen with strokePen and its gradient
 * brush with gradientBrush. vectorItemBounds and vectorItemsBounds measure the finished items,
 * rasterizeVectorItems paints a list into a FrameBuffer, and hashVectorItems digests a list. The
 * helpers below build plain fill and stroke items and gradient values, so each test sets only the
 * fields it checks. Pixel checks compare premultiplied RGBA floats through the test support
 * helpers pixelAt and pixelNear.
 */
#include "render/vector_items.h"

#include "core/frame_buffer.h"
#include "model/gradient.h"
#include "model/vocabulary.h"
#include "render/gaussian_blur.h"

#include "support/pixel_checks.h"
#include "support/qt_printers.h"
#include "support/render_pixels.h"

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QGradient>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::render::detail {
namespace {

using test::kBlue;
using test::kClear;
using test::kRed;
using test::pixelAt;
using test::pixelNear;
using test::Rgba;
using Values = QHash<QString, QVariant>;

QPainterPath rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// Sets only path, non-zero fill and brush; opacity, transform, blur and stroke keep VectorItem's
// defaults, which individual tests then change.
VectorItem fillItem(const QRectF& rect, const QColor& color)
{
    VectorItem item;
    item.path = rectPath(rect);
    item.path.setFillRule(Qt::WindingFill);
    item.brush = QBrush(color);
    return item;
}

// The pen comes from strokePen, so these tests check the same value parsing a real stroke node
// gets; the red brush is the colour the stroke tests expect to find along the outline.
VectorItem strokeItem(const QPainterPath& path, const Values& values)
{
    VectorItem item;
    item.path = path;
    item.stroke = true;
    item.pen = strokePen(values);
    item.brush = QBrush(Qt::red);
    return item;
}

// Wraps the stops in a model::Gradient inside a QVariant, the form gradientBrush expects under
// "colors".
QVariant gradientOf(const QList<model::GradientStop>& stops)
{
    model::Gradient gradient;
    gradient.stops = stops;
    return QVariant::fromValue(gradient);
}

// Reduces a list to its SHA-1 digest so two lists can be compared for equality through
// hashVectorItems alone.
QByteArray signature(const VectorItems& items)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hashVectorItems(items, hash);
    return hash.result();
}

TEST(PaintNodeItem, FillTakesTheUnionOfThePathsWithItsValues)
{
    const std::vector<QPainterPath> paths{rectPath({0, 0, 10, 10}), rectPath({20, 0, 10, 10})};
    const Values values{{"color", QColor(Qt::green)},
                        {"opacity", 50.0},
                        {"blendMode", double(model::BlendModeMultiply)},
                        {"fillRule", 1.0}};
    VectorItem item;
    // Opacity is given in percent, so 50 becomes 0.5, and fillRule 1 selects the even-odd rule.
    ASSERT_TRUE(paintNodeItem(model::ShapeTypeFill, values, paths, QTransform::fromTranslate(5, 7), &item));
    EXPECT_FALSE(item.stroke);
    // The two 10-wide squares at x 0 and x 20 merge into one path spanning 0 to 30; the
    // translation is kept in item.transform rather than baked into the path.
    EXPECT_EQ(item.path.controlPointRect(), QRectF(0, 0, 30, 10));
    EXPECT_EQ(item.path.fillRule(), Qt::OddEvenFill);
    EXPECT_DOUBLE_EQ(item.opacity, 0.5);
    EXPECT_EQ(item.compositionMode, int(QPainter::CompositionMode_Multiply));
    EXPECT_EQ(item.brush.color(), QColor(Qt::green));
    EXPECT_EQ(item.transform, QTransform::fromTranslate(5, 7));
    EXPECT_EQ(item.blur, QPointF());
    // Bounds apply the stored transform: the 30 by 10 path moved by (5, 7) gives (5, 7, 30, 10).
    EXPECT_EQ(vectorItemBounds(item), QRectF(5, 7, 30, 10));

    // Missing values take their defaults: full opacity, source-over, non-zero fill.
    ASSERT_TRUE(paintNodeItem(model::ShapeTypeFill, {{"color", QColor(Qt::red)}}, paths, QTransform(), &item));
    // The same item is reused, so these checks also show that the second call resets the opacity,
    // mode and fill rule set by the first.
    EXPECT_DOUBLE_EQ(item.opacity, 1.0);
    EXPECT_EQ(item.compositionMode, int(QPainter::CompositionMode_SourceOver));
    EXPECT_EQ(item.path.fillRule(), Qt::WindingFill);
}

TEST(PaintNodeItem, InvisibleNodesMakeNoItem)
{
    const std::vector<QPainterPath> paths{rectPath({0, 0, 10, 10})};
    struct Case
    {
        const char* name;
        int kind;
        Values values;
        std::vector<QPainterPath> paths;
    };
    // Each case must return false: opacity of 0 or less, a stroke width of 0 or less (for plain
    // and gradient strokes), an empty path list, or a shape type that is not a paint kind.
    const std::vector<Case> cases{
        {"fill at opacity 0", model::ShapeTypeFill, {{"color", QColor(Qt::red)}, {"opacity", 0.0}}, paths},
        {"fill below opacity 0", model::ShapeTypeFill, {{"color", QColor(Qt::red)}, {"opacity", -20.0}}, paths},
        {"stroke of width 0", model::ShapeTypeStroke, {{"color", QColor(Qt::red)}, {"width", 0.0}}, paths},
        {"negative stroke width", model::ShapeTypeGradientStroke, {{"width", -3.0}}, paths},
        {"no paths", model::ShapeTypeFill, {{"color", QColor(Qt::red)}}, {}},
        {"not a paint node", model::ShapeTypeRectangle, {}, paths},
    };
    for (const Case& c : cases) {
        VectorItem item;
        EXPECT_FALSE(paintNodeItem(c.kind, c.values, c.paths, QTransform(), &item)) << c.name;
    }
}

TEST(VectorItemsBounds, InvisibleItemsDoNotCount)
{
    VectorItem hidden = fillItem({-500, -500, 1000, 1000}, Qt::red);
    hidden.opacity = 0.0;
    VectorItem empty;
    empty.brush = QBrush(Qt::red);
    // The fully transparent item is huge and the default item has an empty path; neither may widen
    // the union, so only the blue rectangle remains.
    const VectorItems items{hidden, fillItem({10, 20, 30, 40}, Qt::blue), empty};
    EXPECT_EQ(vectorItemsBounds(items), QRectF(10, 20, 30, 40));
    EXPECT_TRUE(vectorItemsBounds({hidden, empty}).isNull());
    EXPECT_TRUE(vectorItemBounds(empty).isNull());
}

TEST(VectorItemBounds, StrokeReachFollowsJoinAndCap)
{
    struct Case
    {
        const char* name;
        double join;
        double cap;
        double growth;
    };
    // With width 10 and miter limit 4, the miter cases grow by 20, the limit times half the width,
    // while round and bevel joins grow by half the width, 5; each case checks all four sides.
    const Case cases[] = {
        {"miter join, limit 4", 0, 0, 20.0},
        {"round join", 1, 0, 5.0},
        {"bevel join", 2, 0, 5.0},
        {"projecting cap, round join", 1, 2, 7.072},
        {"projecting cap, miter join", 0, 2, 20.0},
        {"round cap, round join", 1, 1, 5.0},
    };
    const QRectF rect(0, 0, 100, 50);
    for (const Case& c : cases) {
        const Values values{{"width", 10.0}, {"miterLimit", 4.0}, {"lineJoin", c.join}, {"lineCap", c.cap}};
        const QRectF bounds = vectorItemBounds(strokeItem(rectPath(rect), values));
        EXPECT_NEAR(bounds.left(), -c.growth, 1e-9) << c.name;
        EXPECT_NEAR(bounds.right(), 100 + c.growth, 1e-9) << c.name;
        EXPECT_NEAR(bounds.top(), -c.growth, 1e-9) << c.name;
        EXPECT_NEAR(bounds.bottom(), 50 + c.growth, 1e-9) << c.name;
    }

    // The reach is measured before the transform, so it scales with the item.
    VectorItem scaled = strokeItem(rectPath(rect), {{"width", 10.0}, {"lineJoin", 1.0}});
    scaled.transform = QTransform::fromScale(2, 2);
    // The reach of 5 turns the 100 by 50 rectangle into (-5, -5, 110, 60), and the scale of 2 then
    // gives (-10, -10, 220, 120).
    EXPECT_EQ(vectorItemBounds(scaled), QRectF(-10, -10, 220, 120));
}

TEST(StrokePen, CapsJoinsAndMiterLimit)
{
    // An empty value set gives a 1-wide solid pen with flat caps, SVG miter joins and a miter
    // limit of 4.
    const QPen defaults = strokePen({});
    EXPECT_DOUBLE_EQ(defaults.widthF(), 1.0);
    EXPECT_EQ(defaults.capStyle(), Qt::FlatCap);
    EXPECT_EQ(defaults.joinStyle(), Qt::SvgMiterJoin);
    EXPECT_DOUBLE_EQ(defaults.miterLimit(), 4.0);
    EXPECT_EQ(defaults.style(), Qt::SolidLine);

    // Cap codes 0, 1, 2 map to flat, round and square, and join codes 0, 1, 2 map to miter, round
    // and bevel; a miter limit below 1 is raised to 1.
    const QPen pen = strokePen({{"width", 3.0}, {"lineCap", 1.0}, {"lineJoin", 2.0}, {"miterLimit", 0.2}});
    EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
    EXPECT_DOUBLE_EQ(pen.miterLimit(), 1.0);
    EXPECT_EQ(strokePen({{"lineCap", 2.0}}).capStyle(), Qt::SquareCap);
    // Unknown cap or join codes fall back to the defaults rather than failing.
    EXPECT_EQ(strokePen({{"lineCap", 7.0}, {"lineJoin", 9.0}}).capStyle(), Qt::FlatCap);
    EXPECT_EQ(strokePen({{"lineJoin", 9.0}}).joinStyle(), Qt::SvgMiterJoin);
}

TEST(StrokePen, DashesAreInPenWidths)
{
    struct Case
    {
        const char* name;
        Values values;
        QList<qreal> pattern;
        double offset;
    };
    // Lengths are divided by the pen width, because Qt measures dash patterns in pen widths. Width
    // 5 with dash 20 gives 4; a missing gap repeats its dash; a zero dash drops its pair, so dash
    // 0, gap 10, dash2 30 leaves only 6, 6. In the three-pair case, width 2 halves 4, 2, 6, 8, 10
    // and the missing last gap copies 5.
    const std::vector<Case> cases{
        {"dash without gap", {{"width", 5.0}, {"dash", 20.0}}, {4, 4}, 0},
        {"dash offset by half a dash", {{"width", 5.0}, {"dash", 20.0}, {"dashOffset", 10.0}}, {4, 4}, 2},
        {"empty first pair skipped", {{"width", 5.0}, {"dash", 0.0}, {"gap", 10.0}, {"dash2", 30.0}}, {6, 6}, 0},
        {"three pairs",
         {{"width", 2.0}, {"dash", 4.0}, {"gap", 2.0}, {"dash2", 6.0}, {"gap2", 8.0}, {"dash3", 10.0}},
         {2, 1, 3, 4, 5, 5},
         0},
        {"no dash", {{"width", 5.0}, {"gap", 10.0}, {"dashOffset", 3.0}}, {}, 0},
        {"zero width", {{"width", 0.0}, {"dash", 20.0}}, {}, 0},
    };
    for (const Case& c : cases) {
        const QPen pen = strokePen(c.values);
        if (c.pattern.isEmpty()) {
            EXPECT_EQ(pen.style(), Qt::SolidLine) << c.name;
            continue;
        }
        EXPECT_EQ(pen.style(), Qt::CustomDashLine) << c.name;
        EXPECT_EQ(pen.dashPattern(), c.pattern) << c.name;
        EXPECT_DOUBLE_EQ(pen.dashOffset(), c.offset) << c.name;
    }
}

TEST(GradientBrush, WithoutStopsRunsWhiteToBlack)
{
    // A missing value, a string and a gradient with no stops all fall back to the same brush:
    // linear, from (0, 0) to (100, 0), white to black.
    for (const QVariant& colors : {QVariant(), QVariant(QStringLiteral("not a gradient")), gradientOf({})}) {
        const QBrush brush = gradientBrush({{"colors", colors}});
        ASSERT_EQ(brush.style(), Qt::LinearGradientPattern);
        const auto* linear = static_cast<const QLinearGradient*>(brush.gradient());
        EXPECT_EQ(linear->start(), QPointF(0, 0));
        EXPECT_EQ(linear->finalStop(), QPointF(100, 0));
        const QGradientStops expected{{0.0, QColor(Qt::white)}, {1.0, QColor(Qt::black)}};
        EXPECT_EQ(linear->stops(), expected);
    }

    // Painted: white at the start point, black at the end point.
    const Values values{{"startPoint", QPointF(0, 0)}, {"endPoint", QPointF(100, 0)}};
    VectorItem item;
    // No "colors" value is given, so the item uses the white-to-black fallback across the
    // 100-pixel width, and the middle pixel comes out about half grey.
    ASSERT_TRUE(paintNodeItem(model::ShapeTypeGradientFill, values, {rectPath({0, 0, 100, 10})}, QTransform(), &item));
    const core::FrameBuffer buffer = rasterizeVectorItems({item}, QTransform(), QRect(0, 0, 100, 10));
    EXPECT_TRUE(pixelNear(buffer, 0, 5, {1, 1, 1, 1}, 0.02f));
    EXPECT_TRUE(pixelNear(buffer, 50, 5, {0.5f, 0.5f, 0.5f, 1}, 0.03f));
    EXPECT_TRUE(pixelNear(buffer, 99, 5, {0, 0, 0, 1}, 0.02f));
}

TEST(GradientBrush, StopsAreClampedAndSortedStably)
{
    // Positions 1.5 and -1 are clamped to 1 and 0, and the list is sorted by position; the two
    // stops at 0.5 keep their input order, red before blue.
    const QVariant colors = gradientOf({{1.5, Qt::green}, {0.5, Qt::red}, {-1.0, Qt::black}, {0.5, Qt::blue}});
    const QBrush brush = gradientBrush({{"colors", colors}});
    const QGradientStops stops = brush.gradient()->stops();
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[0], QGradientStop(0.0, QColor(Qt::black)));
    EXPECT_EQ(stops[1].second, QColor(Qt::red));
    EXPECT_EQ(stops[2].second, QColor(Qt::blue));
    EXPECT_NEAR(stops[1].first, 0.5, 1e-12);
    EXPECT_NEAR(stops[2].first, 0.5, 1e-12);
    EXPECT_EQ(stops[3], QGradientStop(1.0, QColor(Qt::green)));

    // Two stops at 0.5, red then blue: a hard edge in the middle.
    const Values values{{"colors", gradientOf({{0.5, Qt::red}, {0.5, Qt::blue}})}, {"endPoint", QPointF(100, 0)}};
    VectorItem item;
    ASSERT_TRUE(paintNodeItem(model::ShapeTypeGradientFill, values, {rectPath({0, 0, 100, 4})}, QTransform(), &item));
    const core::FrameBuffer buffer = rasterizeVectorItems({item}, QTransform(), QRect(0, 0, 100, 4));
    EXPECT_TRUE(pixelNear(buffer, 10, 2, kRed, 0.01f));
    EXPECT_TRUE(pixelNear(buffer, 48, 2, kRed, 0.01f));
    EXPECT_TRUE(pixelNear(buffer, 52, 2, kBlue, 0.01f));
    EXPECT_TRUE(pixelNear(buffer, 90, 2, kBlue, 0.01f));

    // Equal stops at the very end stay inside [0, 1] and in order.
    const QGradientStops atEnd =
        gradientBrush({{"colors", gradientOf({{1.0, Qt::red}, {1.0, Qt::blue}})}}).gradient()->stops();
    ASSERT_EQ(atEnd.size(), 2);
    EXPECT_EQ(atEnd[0].second, QColor(Qt::red));
    EXPECT_LT(atEnd[0].first, 1.0);
    EXPECT_EQ(atEnd[1], QGradientStop(1.0, QColor(Qt::blue)));
}

TEST(GradientBrush, RadialHighlightPlacesTheFocalPoint)
{
    struct Case
    {
        const char* name;
        double length;
        double angle;
        QPointF focal;
    };
    // Centre (10, 10), end point (60, 10): radius 50.
    const Case cases[] = {
        {"no highlight", 0, 0, {10, 10}},
        {"full length toward the end point", 100, 0, {59.5, 10}},
        {"beyond full length is held at 99 %", 250, 0, {59.5, 10}},
        {"turned by 90 degrees", 100, 90, {10, 59.5}},
        {"negative length points away", -50, 0, {-15, 10}},
    };
    for (const Case& c : cases) {
        const Values values{{"gradientType", 1.0},
                            {"startPoint", QPointF(10, 10)},
                            {"endPoint", QPointF(60, 10)},
                            {"highlightLength", c.length},
                            {"highlightAngle", c.angle}};
        const QBrush brush = gradientBrush(values);
        ASSERT_EQ(brush.style(), Qt::RadialGradientPattern) << c.name;
        const auto* radial = static_cast<const QRadialGradient*>(brush.gradient());
        EXPECT_EQ(radial->center(), QPointF(10, 10)) << c.name;
        EXPECT_DOUBLE_EQ(radial->radius(), 50.0) << c.name;
        EXPECT_NEAR(radial->focalPoint().x(), c.focal.x(), 1e-9) << c.name;
        EXPECT_NEAR(radial->focalPoint().y(), c.focal.y(), 1e-9) << c.name;
    }
    // Coincident points still make a usable radius.
    const QBrush point = gradientBrush({{"gradientType", 1.0}, {"endPoint", QPointF(0, 0)}});
    EXPECT_GT(static_cast<const QRadialGradient*>(point.gradient())->radius(), 0.0);
}

TEST(ToCompositionMode, MapsBlendModesWithAPainterMode)
{
    // Blend modes with a matching QPainter mode map to it, and Add and LinearDodge share Plus.
    // Hue, Dissolve and out-of-range codes fall back to source-over.
    const std::pair<int, QPainter::CompositionMode> cases[] = {
        {model::BlendModeNormal, QPainter::CompositionMode_SourceOver},
        {model::BlendModeAdd, QPainter::CompositionMode_Plus},
        {model::BlendModeLinearDodge, QPainter::CompositionMode_Plus},
        {model::BlendModeScreen, QPainter::CompositionMode_Screen},
        {model::BlendModeColorBurn, QPainter::CompositionMode_ColorBurn},
        {model::BlendModeExclusion, QPainter::CompositionMode_Exclusion},
        {model::BlendModeHue, QPainter::CompositionMode_SourceOver},
        {model::BlendModeDissolve, QPainter::CompositionMode_SourceOver},
        {-3, QPainter::CompositionMode_SourceOver},
        {1000, QPainter::CompositionMode_SourceOver},
    };
    for (const auto& [blend, mode] : cases)
        EXPECT_EQ(toCompositionMode(blend), int(mode)) << "blend mode " << blend;
}

TEST(RasterizeVectorItems, FirstItemLiesOnTop)
{
    // Red on top of a larger blue rectangle, in a target that starts at (8, 8) in a grid scaled by 2: blue covers
    // target pixels 2..61, red 12..31.
    const VectorItems items{fillItem({10, 10, 10, 10}, Qt::red), fillItem({5, 5, 30, 30}, Qt::blue)};
    const core::FrameBuffer buffer = rasterizeVectorItems(items, QTransform::fromScale(2, 2), QRect(8, 8, 80, 80));
    ASSERT_EQ(buffer.size(), QSize(80, 80));
    // Each pair checks the pixel just inside and just outside an edge on the diagonal: blue starts
    // at 2, red covers 12 to 31, blue resumes at 32 and ends after 61.
    const std::pair<int, Rgba> diagonal[] = {{1, kClear}, {2, kBlue},  {11, kBlue}, {12, kRed},
                                             {31, kRed},  {32, kBlue}, {61, kBlue}, {62, kClear}};
    for (const auto& [at, colour] : diagonal)
        EXPECT_TRUE(pixelNear(buffer, at, at, colour)) << "pixel " << at;

    // Half opacity over nothing: premultiplied half red.
    VectorItem faint = fillItem({0, 0, 10, 10}, Qt::red);
    faint.opacity = 0.5;
    // A half-opaque red over an empty buffer stores red and alpha both as 0.5.
    EXPECT_TRUE(
        pixelNear(rasterizeVectorItems({faint}, QTransform(), QRect(0, 0, 10, 10)), 5, 5, {0.5f, 0, 0, 0.5f}, 0.01f));
}

TEST(RasterizeVectorItems, StrokesPaintTheOutlineOnly)
{
    Values values{{"width", 4.0}};
    VectorItem item = strokeItem(rectPath({10, 10, 20, 20}), values);
    const core::FrameBuffer solid = rasterizeVectorItems({item}, QTransform(), QRect(0, 0, 40, 40));
    // The 4-wide pen straddles the left edge at x 10, covering 8 to 12; the interior at 20 and the
    // outside at 5 stay clear.
    EXPECT_TRUE(pixelNear(solid, 10, 20, kRed));
    EXPECT_TRUE(pixelNear(solid, 8, 20, kRed));
    EXPECT_TRUE(pixelNear(solid, 20, 20, kClear));
    EXPECT_TRUE(pixelNear(solid, 5, 20, kClear));

    // Dashes of 8 pixels with 8-pixel gaps along the top edge, starting at its left end.
    values.insert("dash", 8.0);
    values.insert("lineJoin", 2.0);
    // A dash of 8 with width 4 becomes a pattern of 2 pen widths, i.e. 8 pixels, with an equal
    // gap. Along the top edge from x 0, pixel 4 is in the first dash, 12 in the gap and 20 in the
    // second dash.
    item = strokeItem(rectPath({0, 10, 40, 20}), values);
    const core::FrameBuffer dashed = rasterizeVectorItems({item}, QTransform(), QRect(0, 0, 40, 40));
    EXPECT_TRUE(pixelNear(dashed, 4, 10, kRed));
    EXPECT_TRUE(pixelNear(dashed, 12, 10, kClear));
    EXPECT_TRUE(pixelNear(dashed, 20, 10, kRed));
}

TEST(RasterizeVectorItems, OversizedOrEmptyTargetsGiveAnEmptyBuffer)
{
    const VectorItems items{fillItem({0, 0, 10, 10}, Qt::red)};
    // Sides above 16384 are refused. The 8193 by 8193 square has no side above that limit and is
    // still refused, so the total size is limited too. An empty rectangle also gives a null
    // buffer, while 16384 by 1 is accepted.
    EXPECT_TRUE(rasterizeVectorItems(items, QTransform(), QRect(0, 0, 20000, 10)).isNull());
    EXPECT_TRUE(rasterizeVectorItems(items, QTransform(), QRect(0, 0, 10, 16385)).isNull());
    EXPECT_TRUE(rasterizeVectorItems(items, QTransform(), QRect(0, 0, 8193, 8193)).isNull());
    EXPECT_TRUE(rasterizeVectorItems(items, QTransform(), QRect()).isNull());
    EXPECT_EQ(rasterizeVectorItems(items, QTransform(), QRect(0, 0, 16384, 1)).size(), QSize(16384, 1));
}

TEST(RasterizeVectorItems, BlurredItemsAreBlurredOnTheirOwn)
{
    VectorItem item = fillItem({20, 10, 20, 10}, Qt::red);
    item.blur = QPointF(4, 0);
    const QRectF bounds = vectorItemBounds(item);
    // A horizontal blur of 4 widens the bounds by 9 on the left and right only.
    EXPECT_DOUBLE_EQ(bounds.left(), 20 - 9.0);
    EXPECT_DOUBLE_EQ(bounds.right(), 40 + 9.0);

    const QRect target(0, 0, 60, 30);
    const core::FrameBuffer blurred = rasterizeVectorItems({item}, QTransform(), target);
    // What a horizontal blur with a standard deviation of 2 makes of the sharp rectangle.
    item.blur = QPointF();
    core::FrameBuffer expected = rasterizeVectorItems({item}, QTransform(), target);
    // The expected image is the sharp render passed through gaussianBlur, so the item's own blur
    // must match that routine pixel for pixel across both edges.
    gaussianBlur(expected.data(), expected.width(), expected.height(), 4, 2.0, 0.0);
    for (int x : {14, 17, 19, 20, 22, 30, 38, 40, 43}) {
        const Rgba want = pixelAt(expected, x, 15);
        EXPECT_TRUE(pixelNear(blurred, x, 15, want, 0.01f)) << "x " << x;
    }
    // Three pixels left of the rectangle must have picked up some alpha; otherwise an unblurred
    // result could also pass the comparison above.
    EXPECT_GT(pixelAt(blurred, 17, 15)[3], 0.05f);
    // Nothing spreads vertically.
    EXPECT_TRUE(pixelNear(blurred, 30, 9, kClear));
    EXPECT_TRUE(pixelNear(blurred, 30, 20, kClear));

    // At render scale 2 the blur doubles in image pixels.
    item.blur = QPointF(4, 0);
    const core::FrameBuffer scaled = rasterizeVectorItems({item}, QTransform::fromScale(2, 2), QRect(0, 0, 120, 60));
    expected =
        rasterizeVectorItems({fillItem({20, 10, 20, 10}, Qt::red)}, QTransform::fromScale(2, 2), QRect(0, 0, 120, 60));
    // The reference here is blurred with 4.0 where the unscaled case used 2.0, matching the blur
    // doubled in image pixels.
    gaussianBlur(expected.data(), expected.width(), expected.height(), 4, 4.0, 0.0);
    for (int x : {30, 36, 40, 44})
        EXPECT_TRUE(pixelNear(scaled, x, 30, pixelAt(expected, x, 30), 0.01f)) << "x " << x;
}

TEST(HashVectorItems, ChangesWithColourAndOrder)
{
    const VectorItem red = fillItem({0, 0, 10, 10}, Qt::red);
    const VectorItem blue = fillItem({5, 5, 10, 10}, Qt::blue);
    const QByteArray base = signature({red, blue});
    EXPECT_EQ(signature({red, blue}), base);
    // Swapping the order changes the digest, which matters because the first item is drawn on top.
    EXPECT_NE(signature({blue, red}), base);
    // A change of one unit in a single channel must already change the digest.
    EXPECT_NE(signature({fillItem({0, 0, 10, 10}, QColor(255, 0, 1)), blue}), base);

    VectorItem gradient;
    gradient.path = rectPath({0, 0, 10, 10});
    gradient.brush = gradientBrush({{"colors", gradientOf({{0, Qt::red}, {1, Qt::blue}})}});
    VectorItem otherStop = gradient;
    otherStop.brush = gradientBrush({{"colors", gradientOf({{0, Qt::red}, {1, Qt::green}})}});
    // The two gradient items differ only in the colour of the last stop, so the digest must cover
    // the stops of a gradient brush, not just its style.
    EXPECT_NE(signature({gradient}), signature({otherStop}));
}

} // namespace
} // namespace qv::render::detail
