/*
 * Tests the mask pipeline at three levels. evaluateMasks turns a layer's model masks at a given
 * time into PreparedMask values. rasterizeMasks combines those masks, in order, into one float
 * coverage value per pixel of a target rectangle, under a transform from layer to image. hashMasks
 * feeds the prepared masks into a hash that serves as a cache signature. Raster tests build
 * PreparedMask values by hand. The other tests go through SolidScene, a red 100 x 100 solid layer,
 * and the Renderer, whose maskRasterizations counter shows when the cached coverage was reused.
 */
#include "render/masks.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "render/gaussian_blur.h"
#include "render/renderer.h"

#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/render_pixels.h"
#include "support/keyframe_builders.h"

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::render {
namespace {

using test::key;
using test::smallCache;

using detail::evaluateMasks;
using detail::hashMasks;
using detail::PreparedMask;
using detail::rasterizeMasks;
using model::Id;
using model::Layer;
using model::Mask;
using model::PathShape;
using test::kClear;
using test::kRed;
using test::pixelNear;

QPainterPath rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    // Sets winding fill, the fill rule that evaluateMasks gives its paths, so hand-built masks
    // match evaluated ones.
    path.setFillRule(Qt::WindingFill);
    return path;
}

// The mode is a plain int so that tests can also pass a value outside MaskMode, such as 7. By
// default the mask is fully opaque, not inverted and not feathered.
PreparedMask prepared(int mode, const QPainterPath& path, double opacity = 1.0, bool inverted = false,
                      QPointF feather = QPointF())
{
    PreparedMask mask;
    mask.mode = mode;
    mask.path = path;
    mask.opacity = opacity;
    mask.inverted = inverted;
    mask.feather = feather;
    return mask;
}

// Coverage of a target at (0, 0) of the width given.
float at(const std::vector<float>& coverage, int width, int x, int y)
{
    // Coverage is stored row by row. The width must be the target's width, and x and y count from
    // the target's top-left corner, not from the image origin.
    return coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

Mask makeMask(Id id, const PathShape& path, model::MaskMode mode = model::MaskModeAdd)
{
    // The schema builds the mask's default properties: path, opacity, feather and expansion, each
    // of which the tests below set.
    Mask mask = model::schema::makeMask(path, QStringLiteral("Mask %1").arg(id));
    mask.id = id;
    mask.mode = mode;
    return mask;
}

void setMaskValue(Mask& mask, const char16_t* id, const QVariant& value)
{
    // An ASSERT failure here only returns from this helper. The calling test goes on, but it is
    // marked as failed.
    ASSERT_TRUE(model::setPropertyValue(mask.properties, QStringView(id), value));
}

// A 100 x 100 red solid as layer 2 of composition 1 (100 x 100). Each snapshot is built afresh, so earlier ones keep
// the layer as it was.
struct SolidScene
{
    // The position is 0, so layer coordinates equal composition coordinates, and mask paths can be
    // checked directly against image pixels.
    Layer layer = solidLayer();
    // The composition's motion blur switch. A test that needs blur must also turn on the layer's
    // own switch.
    bool motionBlur = false;

    static Layer solidLayer()
    {
        Layer layer = test::makeTestLayer(model::LayerTypeSolid, 2, 10);
        model::setPropertyValue(layer.transform, u"position", QPointF(0, 0));
        return layer;
    }

    model::ProjectSnapshot snapshot() const
    {
        test::ProjectBuilder builder;
        builder.addSolid(10, QStringLiteral("Red"), QSize(100, 100), Qt::red);
        // The ids match layerRequest: the solid item is 10, the composition 1 and the layer 2.
        builder.addComposition(1, QStringLiteral("Comp"), QSize(100, 100)).enableMotionBlur = motionBlur;
        builder.addLayer(1, layer);
        return builder.snapshot();
    }

    std::vector<PreparedMask> evaluate(double time = 0.0)
    {
        const model::EvalContext context(snapshot(), 1, time);
        // Evaluates the member layer, with the snapshot supplying the composition context at the
        // given time.
        return evaluateMasks(context, layer);
    }
};

QByteArray signature(const std::vector<PreparedMask>& masks)
{
    // The tests only compare two signatures for equality. SHA-1 just gives hashMasks somewhere to
    // write.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hashMasks(masks, hash);
    return hash.result();
}

RenderRequest layerRequest(const model::ProjectSnapshot& snapshot)
{
    RenderRequest request;
    request.snapshot = snapshot;
    request.compId = 1;
    // The scene's solid layer. Time and scale keep RenderRequest's defaults.
    request.layerId = 2;
    return request;
}

TEST(MaskRasterTest, EachModeAloneGivesTheMasksCoverageAndSubtractItsComplement)
{
    struct Case
    {
        int mode;
        float inside;
        float outside;
    };
    // Half-opaque mask: every mode but subtract yields v itself, subtract 1 - v.
    const Case cases[] = {{model::MaskModeAdd, 0.5f, 0.0f},       {model::MaskModeSubtract, 0.5f, 1.0f},
                          {model::MaskModeIntersect, 0.5f, 0.0f}, {model::MaskModeLighten, 0.5f, 0.0f},
                          {model::MaskModeDarken, 0.5f, 0.0f},    {model::MaskModeDifference, 0.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Pixels 10 and 29 are the first and last inside columns of the box, and 9 and 30 lie just
        // outside, so the test checks hard edges on both sides.
        const std::vector<float> coverage = rasterizeMasks({prepared(c.mode, rectPath(QRectF(10, 10, 20, 20)), 0.5)},
                                                           QTransform(), QRect(0, 0, 40, 40));
        // 40 x 40 pixels give 1600 values.
        ASSERT_EQ(coverage.size(), 1600u);
        EXPECT_FLOAT_EQ(at(coverage, 40, 10, 10), c.inside);
        EXPECT_FLOAT_EQ(at(coverage, 40, 29, 29), c.inside);
        EXPECT_FLOAT_EQ(at(coverage, 40, 9, 15), c.outside);
        EXPECT_FLOAT_EQ(at(coverage, 40, 30, 15), c.outside);
    }
}

TEST(MaskRasterTest, SingleAddMaskIsOneInsideZeroOutsideWithEightBitEdges)
{
    const QTransform identity;
    QPainterPath ellipse;
    // The fractional offset puts the ellipse's edges across pixels. Coverage is then checked to be
    // a whole number of 255ths, and at least 20 pixels must be partly covered, which shows the
    // edges are antialiased.
    ellipse.addEllipse(QRectF(5.3, 5.3, 30, 30));
    ellipse.setFillRule(Qt::WindingFill);
    const std::vector<float> coverage =
        rasterizeMasks({prepared(model::MaskModeAdd, ellipse)}, identity, QRect(0, 0, 40, 40));
    EXPECT_FLOAT_EQ(at(coverage, 40, 20, 20), 1.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 39, 39), 0.0f);
    int partial = 0;
    for (float v : coverage) {
        const float steps = v * 255.0f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << v;
        if (v > 0.0f && v < 1.0f)
            ++partial;
    }
    EXPECT_GT(partial, 20);
}

TEST(MaskRasterTest, TargetOffsetAndScaleMapLayerCoordinates)
{
    // Layer rectangle (40, 20)-(80, 60) at half scale lands on image pixels (20, 10)-(40, 30); the target starts
    // at (10, 5), so those are coverage columns 10..29 and rows 5..24.
    const std::vector<float> coverage = rasterizeMasks({prepared(model::MaskModeAdd, rectPath(QRectF(40, 20, 40, 40)))},
                                                       QTransform::fromScale(0.5, 0.5), QRect(10, 5, 40, 30));
    // 40 x 30 pixels give 1200 values. Each pair of checks puts one pixel inside and one outside
    // an edge of the mapped rectangle.
    ASSERT_EQ(coverage.size(), 1200u);
    EXPECT_FLOAT_EQ(at(coverage, 40, 10, 5), 1.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 29, 24), 1.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 9, 5), 0.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 30, 24), 0.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 10, 4), 0.0f);
    EXPECT_FLOAT_EQ(at(coverage, 40, 10, 25), 0.0f);
}

TEST(MaskRasterTest, InversionOpacityAndEmptyInputs)
{
    const QPainterPath box = rectPath(QRectF(10, 10, 20, 20));
    // Inverted at 50 %: nothing inside, half outside.
    std::vector<float> coverage =
        rasterizeMasks({prepared(model::MaskModeAdd, box, 0.5, true)}, QTransform(), QRect(0, 0, 40, 40));
    EXPECT_FLOAT_EQ(at(coverage, 40, 20, 20), 0.0f);
    // Inversion turns the inside value 0.5 into 0 and the outside value 0 into 0.5, so it keeps
    // the mask's opacity outside the shape.
    EXPECT_FLOAT_EQ(at(coverage, 40, 2, 2), 0.5f);

    // No masks: nothing is cut away.
    coverage = rasterizeMasks({}, QTransform(), QRect(0, 0, 7, 3));
    EXPECT_EQ(coverage, std::vector<float>(21, 1.0f));
    // An empty target gives an empty coverage.
    EXPECT_TRUE(rasterizeMasks({prepared(model::MaskModeAdd, box)}, QTransform(), QRect(0, 0, 0, 5)).empty());

    // An empty path contributes v = 0, or its opacity when inverted.
    coverage = rasterizeMasks({prepared(model::MaskModeAdd, QPainterPath())}, QTransform(), QRect(0, 0, 4, 4));
    EXPECT_EQ(coverage, std::vector<float>(16, 0.0f));
    coverage =
        rasterizeMasks({prepared(model::MaskModeAdd, QPainterPath(), 0.25, true)}, QTransform(), QRect(0, 0, 4, 4));
    EXPECT_EQ(coverage, std::vector<float>(16, 0.25f));
    coverage = rasterizeMasks({prepared(model::MaskModeSubtract, QPainterPath())}, QTransform(), QRect(0, 0, 4, 4));
    // Subtract starts from full coverage and takes away 0, so an empty path leaves every pixel at
    // 1.
    EXPECT_EQ(coverage, std::vector<float>(16, 1.0f));
}

TEST(MaskRasterTest, SecondMaskCombinesWithTheFirstByItsMode)
{
    // First mask adds 0.6 over columns 0..19; the second brings 0.5 over columns 10..29. Zones: A only, both,
    // B only, neither.
    struct Case
    {
        const char* name;
        int mode;
        float aOnly, both, bOnly, neither;
    };
    // The table fits these rules, with a = 0.6 and b = 0.5 where they overlap. Add gives a + b -
    // ab = 0.8. Subtract gives a(1 - b) = 0.3. Intersect gives ab = 0.3, and 0 where either mask
    // is missing. Lighten takes the larger value and darken the smaller. Difference gives |a - b|
    // = 0.1. The unknown mode 7 leaves the first mask as it was.
    const Case cases[] = {
        {"add", model::MaskModeAdd, 0.6f, 0.8f, 0.5f, 0.0f},
        {"subtract", model::MaskModeSubtract, 0.6f, 0.3f, 0.0f, 0.0f},
        {"intersect", model::MaskModeIntersect, 0.0f, 0.3f, 0.0f, 0.0f},
        {"lighten", model::MaskModeLighten, 0.6f, 0.6f, 0.5f, 0.0f},
        {"darken", model::MaskModeDarken, 0.0f, 0.5f, 0.0f, 0.0f},
        {"difference", model::MaskModeDifference, 0.6f, 0.1f, 0.5f, 0.0f},
        {"unknown mode", 7, 0.6f, 0.6f, 0.0f, 0.0f},
    };
    const PreparedMask first = prepared(model::MaskModeAdd, rectPath(QRectF(0, 0, 20, 4)), 0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> coverage = rasterizeMasks(
            {first, prepared(c.mode, rectPath(QRectF(10, 0, 20, 4)), 0.5)}, QTransform(), QRect(0, 0, 40, 4));
        EXPECT_NEAR(at(coverage, 40, 5, 2), c.aOnly, 1e-6f);
        EXPECT_NEAR(at(coverage, 40, 15, 2), c.both, 1e-6f);
        EXPECT_NEAR(at(coverage, 40, 25, 2), c.bOnly, 1e-6f);
        EXPECT_NEAR(at(coverage, 40, 35, 2), c.neither, 1e-6f);
    }
}

TEST(MaskRasterTest, OrderMattersAddThenSubtractAgainstSubtractThenAdd)
{
    const PreparedMask a = prepared(model::MaskModeAdd, rectPath(QRectF(0, 0, 20, 4)));
    const PreparedMask b = prepared(model::MaskModeSubtract, rectPath(QRectF(10, 0, 20, 4)));
    const QRect target(0, 0, 40, 4);

    // B cuts its shape out of A.
    const std::vector<float> addFirst = rasterizeMasks({a, b}, QTransform(), target);
    // The zones are columns 0..9, 10..19, 20..29 and 30..39. A covers the first two zones and B
    // the middle two.
    const float expectedAddFirst[] = {1, 0, 0, 0};
    // B cuts from the full layer; A adds its shape back.
    const std::vector<float> subtractFirst = rasterizeMasks({b, a}, QTransform(), target);
    // Subtract first gives 1, 0, 0, 1. A then fills zones 0 and 1, giving 1, 1, 0, 1.
    const float expectedSubtractFirst[] = {1, 1, 0, 1};
    for (int zone = 0; zone < 4; ++zone) {
        SCOPED_TRACE(zone);
        EXPECT_FLOAT_EQ(at(addFirst, 40, zone * 10 + 5, 1), expectedAddFirst[zone]);
        EXPECT_FLOAT_EQ(at(subtractFirst, 40, zone * 10 + 5, 1), expectedSubtractFirst[zone]);
    }
}

TEST(MaskRasterTest, FeatherBlursEachAxisByItsOwnDeviationAtTheRenderScale)
{
    // Half scale: the layer region x >= 100, y >= 40 lands on image x >= 50, y >= 20. Feather (40, 0) is a
    // horizontal deviation of 40 x 0.5 x 0.25 = 5 image pixels and no vertical blur.
    const QPainterPath region = rectPath(QRectF(100, 40, 10000, 10000));
    const std::vector<float> coverage =
        rasterizeMasks({prepared(model::MaskModeAdd, region, 1.0, false, QPointF(40, 0))},
                       QTransform::fromScale(0.5, 0.5), QRect(0, 0, 100, 40));

    for (int x : {30, 40, 45, 49, 50, 55, 60, 70}) {
        SCOPED_TRACE(x);
        // This is the normal distribution's CDF at pixel centre x + 0.5, taken relative to the
        // edge at 50 with a deviation of 5, written by way of erfc.
        const double expected = 0.5 * std::erfc(-(x + 0.5 - 50.0) / (5.0 * std::sqrt(2.0)));
        EXPECT_NEAR(at(coverage, 100, x, 30), expected, 0.02);
        // Vertically the edge stays hard.
        EXPECT_FLOAT_EQ(at(coverage, 100, x, 19), 0.0f);
        // Rows 20 and 39 match, so the horizontal feather adds no vertical blur.
        EXPECT_FLOAT_EQ(at(coverage, 100, x, 20), at(coverage, 100, x, 39));
    }
    // The mask goes on past the right edge; the margin holds it, so the edge does not fade.
    EXPECT_NEAR(at(coverage, 100, 99, 30), 1.0f, 1e-5f);

    // A strip just right of the target, image columns 100..114, reaches column 99 through the full kernel (radius
    // 15); without a margin it would vanish.
    const std::vector<float> strip =
        rasterizeMasks({prepared(model::MaskModeAdd, rectPath(QRectF(200, 0, 30, 80)), 1.0, false, QPointF(40, 0))},
                       QTransform::fromScale(0.5, 0.5), QRect(0, 0, 100, 40));
    const std::vector<float> kernel = detail::gaussianKernel(5.0);
    // A deviation of 5 gives 31 taps, a radius of 15. Column 99 lies 1 to 15 columns from the
    // strip, so it collects taps 16 through 30, close to half the kernel, which is why it is above
    // 0.4.
    ASSERT_EQ(kernel.size(), 31u);
    float reach = 0.0f;
    for (int i = 1; i <= 15; ++i)
        reach += kernel[std::size_t(15 + i)];
    EXPECT_NEAR(at(strip, 100, 99, 10), reach, 1e-4f);
    EXPECT_GT(at(strip, 100, 99, 10), 0.4f);
}

TEST(MaskRasterTest, AbsurdFeatherIsClippedInsteadOfAllocatingGigabytes)
{
    // A deviation of 250000 pixels would want a margin of 750001 on each side; the side image stops at 16384.
    const std::vector<float> coverage = rasterizeMasks(
        {prepared(model::MaskModeAdd, rectPath(QRectF(-1e6, -10, 2e6, 20)), 1.0, false, QPointF(1e6, 0))}, QTransform(),
        QRect(0, 0, 8, 1));
    // The result still has the target's 8 values. Every pixel keeps some coverage but stays under
    // 0.1, because the clipped window holds only a small part of so wide a kernel.
    ASSERT_EQ(coverage.size(), 8u);
    for (float v : coverage) {
        EXPECT_GT(v, 0.0f);
        EXPECT_LT(v, 0.1f);
    }
}

TEST(MaskRasterTest, InversionComesAfterFeathering)
{
    const QPainterPath half = rectPath(QRectF(20, -10, 100, 40));
    const PreparedMask plain = prepared(model::MaskModeAdd, half, 1.0, false, QPointF(16, 16));
    PreparedMask inverted = plain;
    inverted.inverted = true;
    const QRect target(0, 0, 40, 10);
    const std::vector<float> a = rasterizeMasks({plain}, QTransform(), target);
    const std::vector<float> b = rasterizeMasks({inverted}, QTransform(), target);
    // Where the feathered edge at x 20 is blurred, the plain and inverted values add up to 1.
    // Inversion therefore takes 1 - v after the blur. Blurring an already inverted mask would also
    // give this, but the order is what the test pins down.
    for (int x = 10; x < 30; ++x)
        EXPECT_NEAR(a[std::size_t(40 * 5 + x)] + b[std::size_t(40 * 5 + x)], 1.0f, 1e-6f) << x;
    // Feather 16 at scale 1 is a deviation of 4. The centre of pixel 19 lies 0.5 left of the edge,
    // which gives about 0.45, inside the bounds checked.
    EXPECT_GT(at(a, 40, 19, 5), 0.3f);
    EXPECT_LT(at(a, 40, 19, 5), 0.7f);
}

TEST(MaskEvaluateTest, ResolvesModesPathsAndFallbacks)
{
    SolidScene scene;
    // Mode none: evaluateMasks drops this mask, so only two of the three come out.
    Mask none = makeMask(3, PathShape::fromRect(QRectF(0, 0, 10, 10)), model::MaskModeNone);
    // An open triangle is still an area.
    Mask open = makeMask(4, PathShape::fromPoints({QPointF(10, 10), QPointF(50, 10), QPointF(50, 50)}, false),
                         model::MaskModeSubtract);
    open.inverted = true;
    // Opacity goes from 0 % to 100 % over two seconds, so the evaluation at 1 s expects 0.5.
    model::findMutableProperty(open.properties, u"opacity")->setKeyframes({key(0.0, 0.0), key(2.0, 100.0)});
    setMaskValue(open, u"feather", QPointF(3, 5));
    // Only a path: no feather, no expansion, full opacity.
    Mask bare = makeMask(5, PathShape::fromRect(QRectF(0, 0, 10, 10)), model::MaskModeDarken);
    // All properties are replaced by the path alone, to check the defaults used when the rest are
    // absent.
    bare.properties = {*model::findProperty(bare.properties, u"path")};
    scene.layer.masks = {none, open, bare};

    const std::vector<PreparedMask> masks = scene.evaluate(1.0);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].mode, int(model::MaskModeSubtract));
    EXPECT_TRUE(masks[0].inverted);
    EXPECT_EQ(masks[0].feather, QPointF(3, 5));
    EXPECT_DOUBLE_EQ(masks[0].opacity, 0.5);
    EXPECT_EQ(masks[0].path.fillRule(), Qt::WindingFill);
    // (45, 20) lies inside the triangle (10,10), (50,10), (50,50), below its diagonal y = x.
    EXPECT_TRUE(masks[0].path.contains(QPointF(45, 20)));
    // Closing adds the straight edge back to the start.
    const QPainterPath::Element last = masks[0].path.elementAt(masks[0].path.elementCount() - 1);
    EXPECT_EQ(QPointF(last.x, last.y), QPointF(10, 10));

    EXPECT_EQ(masks[1].mode, int(model::MaskModeDarken));
    EXPECT_EQ(masks[1].feather, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(masks[1].opacity, 1.0);
    EXPECT_EQ(masks[1].path.boundingRect(), QRectF(0, 0, 10, 10));

    // A layer whose only mask is of mode none has no masks to draw.
    scene.layer.masks = {none};
    EXPECT_TRUE(scene.evaluate().empty());
}

TEST(MaskEvaluateTest, ExpansionShrinksAwayOrGrowsWithRoundCorners)
{
    SolidScene scene;
    // 15 pixels wide: shrinking by 10 from each side leaves nothing.
    Mask narrow = makeMask(3, PathShape::fromRect(QRectF(10, 10, 15, 60)));
    setMaskValue(narrow, u"expansion", -10.0);
    scene.layer.masks = {narrow};
    std::vector<PreparedMask> masks = scene.evaluate();
    ASSERT_EQ(masks.size(), 1u);
    std::vector<float> coverage = rasterizeMasks(masks, QTransform(), QRect(0, 0, 80, 80));
    EXPECT_EQ(coverage, std::vector<float>(6400, 0.0f));

    // Grown by 10 with corners of radius 10 around the old ones.
    Mask box = makeMask(3, PathShape::fromRect(QRectF(20, 20, 40, 40)));
    setMaskValue(box, u"expansion", 10.0);
    scene.layer.masks = {box};
    masks = scene.evaluate();
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].path.fillRule(), Qt::WindingFill);
    coverage = rasterizeMasks(masks, QTransform(), QRect(0, 0, 80, 80));
    EXPECT_FLOAT_EQ(at(coverage, 80, 11, 40), 1.0f); // grown side
    EXPECT_FLOAT_EQ(at(coverage, 80, 8, 40), 0.0f);  // past the growth
    EXPECT_FLOAT_EQ(at(coverage, 80, 14, 14), 1.0f); // 8.5 from the old corner
    EXPECT_FLOAT_EQ(at(coverage, 80, 11, 11), 0.0f); // 12 from it: a square corner would cover it
    EXPECT_FLOAT_EQ(at(coverage, 80, 40, 40), 1.0f);
}

TEST(MaskSignatureTest, FollowsWhatIsDrawnAndIgnoresNameColourAndLock)
{
    SolidScene scene;
    const Mask base = makeMask(3, PathShape::fromRect(QRectF(10, 10, 30, 30)));
    scene.layer.masks = {base};
    const QByteArray reference = signature(scene.evaluate());

    struct Case
    {
        const char* name;
        void (*change)(Mask&);
        bool differs;
    };
    // Only mode, inversion and the animated properties change the signature. Mode none differs
    // too, because the mask is then dropped from the evaluated list.
    const Case cases[] = {
        {"name", [](Mask& m) { m.name = QStringLiteral("Renamed"); }, false},
        {"colour", [](Mask& m) { m.color = QColor(1, 2, 3); }, false},
        {"locked", [](Mask& m) { m.locked = !m.locked; }, false},
        {"mode", [](Mask& m) { m.mode = model::MaskModeSubtract; }, true},
        {"inverted", [](Mask& m) { m.inverted = true; }, true},
        {"path",
         [](Mask& m) {
             model::setPropertyValue(m.properties, u"path",
                                     QVariant::fromValue(PathShape::fromRect(QRectF(10, 10, 30, 31))));
         },
         true},
        {"feather", [](Mask& m) { model::setPropertyValue(m.properties, u"feather", QPointF(0, 1)); }, true},
        {"opacity", [](Mask& m) { model::setPropertyValue(m.properties, u"opacity", 99.0); }, true},
        {"expansion", [](Mask& m) { model::setPropertyValue(m.properties, u"expansion", 2.0); }, true},
        {"mode none", [](Mask& m) { m.mode = model::MaskModeNone; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mask changed = base;
        c.change(changed);
        scene.layer.masks = {changed};
        EXPECT_EQ(signature(scene.evaluate()) != reference, c.differs);
    }
}

TEST(MaskRenderTest, MasksCutTheLayerPicture)
{
    Renderer renderer(nullptr, smallCache());
    SolidScene scene;

    // Mode none: the solid comes out whole and no coverage is made.
    scene.layer.masks = {makeMask(3, PathShape::fromRect(QRectF(20, 20, 40, 40)), model::MaskModeNone)};
    RenderResult result = renderer.render(layerRequest(scene.snapshot()));
    ASSERT_FALSE(result.image.isNull());
    EXPECT_TRUE(pixelNear(result.image, 5, 5, kRed));
    EXPECT_TRUE(pixelNear(result.image, 40, 40, kRed));
    // Mode none yields no prepared masks, so no coverage is computed and the counter stays 0.
    EXPECT_EQ(renderer.cacheStats().maskRasterizations, 0);

    scene.layer.masks = {makeMask(3, PathShape::fromRect(QRectF(20, 20, 40, 40)))};
    result = renderer.render(layerRequest(scene.snapshot()));
    EXPECT_TRUE(pixelNear(result.image, 40, 40, kRed));
    EXPECT_TRUE(pixelNear(result.image, 5, 5, kClear));
    // Pixel 60 lies just past the rectangle, which covers 20 up to but not including 60.
    EXPECT_TRUE(pixelNear(result.image, 60, 40, kClear));

    scene.layer.masks[0].mode = model::MaskModeSubtract;
    result = renderer.render(layerRequest(scene.snapshot()));
    EXPECT_TRUE(pixelNear(result.image, 40, 40, kClear));
    EXPECT_TRUE(pixelNear(result.image, 5, 5, kRed));
    EXPECT_TRUE(pixelNear(result.image, 60, 40, kRed));
    // The add mask and the subtract mask have different signatures, so each needed its own
    // rasterization.
    EXPECT_EQ(renderer.cacheStats().maskRasterizations, 2);
}

TEST(MaskRenderTest, ColourOnlyChangeReusesTheCachedCoverage)
{
    Renderer renderer(nullptr, smallCache());
    SolidScene scene;
    scene.layer.masks = {makeMask(3, PathShape::fromEllipse(QRectF(10, 10, 60, 50)))};
    const RenderResult first = renderer.render(layerRequest(scene.snapshot()));
    ASSERT_EQ(renderer.cacheStats().maskRasterizations, 1);

    scene.layer.masks[0].color = QColor(200, 10, 10);
    scene.layer.masks[0].name = QStringLiteral("Renamed");
    const RenderResult second = renderer.render(layerRequest(scene.snapshot()));
    // The name and colour are not part of the signature, so the coverage comes from the cache and
    // the picture is unchanged.
    EXPECT_EQ(renderer.cacheStats().maskRasterizations, 1);
    EXPECT_TRUE(test::samePixels(first.image, second.image));

    setMaskValue(scene.layer.masks[0], u"feather", QPointF(4, 4));
    renderer.render(layerRequest(scene.snapshot()));
    // A feather changes the signature, so the coverage is rasterized again.
    EXPECT_EQ(renderer.cacheStats().maskRasterizations, 2);
}

TEST(MaskRenderTest, AnimatedMaskMakesAMotionBlurredLayerResampleItsMask)
{
    Renderer renderer(nullptr, smallCache());
    SolidScene scene;
    // Motion blur needs both switches, the composition's and the layer's.
    scene.motionBlur = true;
    scene.layer.switches.motionBlur = true;
    Mask moving = makeMask(3, PathShape::fromRect(QRectF(0, 0, 20, 100)));
    // The rectangle slides from x 0 to x 80 over one second, so samples around time 0.5 see
    // different mask paths.
    model::findMutableProperty(moving.properties, u"path")
        ->setKeyframes({key(0.0, QVariant::fromValue(PathShape::fromRect(QRectF(0, 0, 20, 100)))),
                        key(1.0, QVariant::fromValue(PathShape::fromRect(QRectF(80, 0, 20, 100))))});
    scene.layer.masks = {moving};

    // No layerId is set, so the whole composition is rendered at 0.5 s.
    RenderRequest request;
    request.snapshot = scene.snapshot();
    request.compId = 1;
    request.time = 0.5;
    const RenderResult result = renderer.render(request);
    ASSERT_FALSE(result.image.isNull());
    // Every sample of the shutter draws the mask at its own time.
    EXPECT_GT(renderer.cacheStats().maskRasterizations, 1);
}

} // namespace
} // namespace qv::render
