/*
 * Tests three things a Renderer and its helpers answer for a composition: which layer layerAt
 * picks under a point at a given time (0 when there is none), what rectangle layerContentBounds
 * gives for a layer in its own units, and how shape layers are drawn and capped when rendered.
 * Each test builds a project through ProjectBuilder, usually starting from twoSolids, and adds
 * layers with the first one added on top. It then takes a snapshot and queries a Renderer that has
 * no footage provider unless the test needs one. placed and rectangleShapeLayer build the layers,
 * while contextAt and renderComposition aim the bounds and render calls at composition 1.
 */
#include "render/layer_content_bounds.h"
#include "render/renderer.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"
#include "render/expressions/expression_engine.h"
#include "render/shape_items.h"

#include "support/fake_footage_provider.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"
#include "support/keyframe_builders.h"

#include <QColor>
#include <QElapsedTimer>
#include <QRectF>

#include <gtest/gtest.h>

#include <functional>

namespace qv::render {
namespace {

using test::key;
using test::smallCache;
using test::solidLayer;

using model::Id;
using model::Layer;

// Writes the point into the combined position and into the separate x and y position properties,
// so the layer lands there whichever form its transform evaluates; scale is in percent, so the
// default of 100, 100 leaves the size unchanged.
Layer placed(Layer layer, const QPointF& position, const QPointF& scale = QPointF(100, 100))
{
    model::setPropertyValue(layer.transform, u"position", position);
    model::setPropertyValue(layer.transform, u"xPosition", position.x());
    model::setPropertyValue(layer.transform, u"yPosition", position.y());
    model::setPropertyValue(layer.transform, u"scale", scale);
    return layer;
}

// Composition 1 (200 x 200) with a red solid item 10 and a blue one 11, both 200 x 200, and no layers yet.
test::ProjectBuilder twoSolids()
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"), QSize(200, 200));
    builder.addSolid(10, QStringLiteral("Red"), QSize(200, 200), Qt::red);
    builder.addSolid(11, QStringLiteral("Blue"), QSize(200, 200), Qt::blue);
    return builder;
}

// A shape layer drawing one filled rectangle of the size, centred on the layer's origin.
Layer rectangleShapeLayer(Id id, const QSizeF& size, const QColor& color)
{
    // The layer has no source item (0), so its content comes only from its shape nodes; the
    // rectangle comes before the fill in contents, and the tests expect that pair to paint the
    // rectangle in the given colour.
    Layer layer = test::makeTestLayer(model::LayerTypeShape, id, 0, QStringLiteral("Box"));
    model::ShapeNode rectangle = model::schema::makeShapeNode(model::ShapeTypeRectangle, QString());
    rectangle.id = 100;
    model::setPropertyValue(rectangle.properties, u"size", QPointF(size.width(), size.height()));
    model::ShapeNode fill = model::schema::makeShapeNode(model::ShapeTypeFill, QString());
    fill.id = 101;
    model::setPropertyValue(fill.properties, u"color", color);
    layer.contents = {rectangle, fill};
    return layer;
}

// Picking looks at the pixels the layer really draws: a pixel whose alpha is at or below some
// small threshold lets the point fall through to the layer underneath, and the threshold lies
// between 0.01 and 0.03.
TEST(LayerPickingTest, FaintPixelsAreHitAndTransparentOnesFallThrough)
{
    struct Case
    {
        const char* name;
        float alpha;
        Id expected;
    };
    // Footage layer 2 over solid layer 3; the provider fills the whole picture with one premultiplied pixel.
    const Case cases[] = {
        {"fully transparent", 0.0f, 3},
        {"below the threshold", 0.01f, 3},
        {"just above it", 0.03f, 2},
        {"opaque", 1.0f, 2},
    };
    // A fresh builder, provider and renderer for each case, because each case's provider paints a
    // different pixel.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder = twoSolids();
        builder.addFootage(20, QStringLiteral("Picture"), QSize(100, 100), 0.0, model::FootageKindStill);
        builder.addLayer(1, test::makeTestLayer(model::LayerTypeFootage, 2, 20));
        builder.addLayer(1, solidLayer(3, 10));
        test::FakeFootageProvider provider;
        // Red equals alpha, so the colour is stored the way premultiplied storage requires for a
        // fully red pixel.
        provider.setPixel(c.alpha, 0.0f, 0.0f, c.alpha);
        Renderer renderer(&provider, smallCache());
        const model::ProjectSnapshot snapshot = builder.snapshot();
        EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(50, 50)), c.expected);
        // Outside the 100 x 100 footage only the solid is there.
        EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(150, 150)), 3);
    }
}

// Scaled to 50 % from the origin, the 200 x 200 solid covers (0, 0)-(100, 100). So (50, 50) hits
// it, (150, 150) lies beyond it, (-5, 50) is outside the composition, and composition 99 does not
// exist.
TEST(LayerPickingTest, NothingUnderThePointOrNoCompositionGivesZero)
{
    test::ProjectBuilder builder = twoSolids();
    builder.addLayer(1, placed(solidLayer(2, 10), QPointF(0, 0), QPointF(50, 50)));
    Renderer renderer(nullptr, smallCache());
    const model::ProjectSnapshot snapshot = builder.snapshot();
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(50, 50)), 2);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(150, 150)), 0);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(-5, 50)), 0);
    EXPECT_EQ(renderer.layerAt(snapshot, 99, 0.0, QPointF(50, 50)), 0);
    // Outside the layer's time nothing is there either.
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 10.0, QPointF(50, 50)), 0);
}

// Layers are added top to bottom: 2 (solid with a hole), 3 (adjustment), 4 (bottom solid); a point
// is given to the first layer whose masked footprint covers it.
TEST(LayerPickingTest, MasksAndSilhouettesDecideWhatIsCovered)
{
    test::ProjectBuilder builder = twoSolids();
    // Top: a solid with the square (50, 50)-(150, 150) cut out of it.
    Layer top = solidLayer(2, 10);
    model::Mask hole = model::schema::makeMask(model::PathShape::fromRect(QRectF(50, 50, 100, 100)), QString());
    hole.id = 30;
    hole.mode = model::MaskModeSubtract;
    top.masks = {hole};
    // Middle: an adjustment layer whose footprint is its left half.
    Layer adjustment = solidLayer(3, 11);
    // An adjustment layer is still picked, but only where its own mask covers the point, not over
    // the whole solid it was made from.
    adjustment.switches.adjustment = true;
    model::Mask left = model::schema::makeMask(model::PathShape::fromRect(QRectF(0, 0, 100, 200)), QString());
    left.id = 31;
    adjustment.masks = {left};
    builder.addLayer(1, top);
    builder.addLayer(1, adjustment);
    builder.addLayer(1, solidLayer(4, 11));

    Renderer renderer(nullptr, smallCache());
    const model::ProjectSnapshot snapshot = builder.snapshot();
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(20, 20)), 2);
    // (180, 100) lies to the right of the hole, so the top solid still covers it.
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(180, 100)), 2);
    // Through the hole: the adjustment layer on its left half, the bottom solid on the right.
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(75, 100)), 3);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(125, 100)), 4);
}

// A null has no source, yet it is picked inside a 100 x 100 square in its own units, mapped
// through its transform like any other layer.
TEST(LayerPickingTest, NullLayersAreHitInsideTheirSquareInTheirOwnUnits)
{
    test::ProjectBuilder builder = twoSolids();
    // Scaled 200 % and moved to (20, 10): the square covers (20, 10)-(220, 210) of the composition.
    Layer null = placed(test::makeTestLayer(model::LayerTypeNull, 2), QPointF(20, 10), QPointF(200, 200));
    builder.addLayer(1, null);
    Renderer renderer(nullptr, smallCache());
    model::ProjectSnapshot snapshot = builder.snapshot();
    // (25, 15) and (190, 190) fall inside (20, 10)-(220, 210); (15, 100) is left of x 20 and (100,
    // 5) is above y 10.
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(25, 15)), 2);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(190, 190)), 2);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(15, 100)), 0);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(100, 5)), 0);

    // A null whose video is off is not there.
    test::ProjectBuilder hidden = twoSolids();
    // The same null, with only its video switch changed, is queried through the same renderer
    // against a new snapshot.
    null.switches.video = false;
    hidden.addLayer(1, null);
    EXPECT_EQ(renderer.layerAt(hidden.snapshot(), 1, 0.0, QPointF(100, 100)), 0);
}

// Each case edits a fresh top (2) and bottom (3) layer before they are added, and the centre point
// (100, 100) is picked.
TEST(LayerPickingTest, SoloScaleZeroAndSwitchesThatDoNotMatter)
{
    struct Case
    {
        const char* name;
        std::function<void(Layer& top, Layer& bottom)> change;
        Id expected;
    };
    // Solo limits picking to the soloed layers, a zero scale on either axis removes the layer, and
    // video off hides it; guide, locked and shy change nothing, and zero transform opacity still
    // picks the top, unlike a pixel of zero alpha in the footage test.
    const Case cases[] = {
        {"plain", [](Layer&, Layer&) {}, 2},
        {"bottom soloed", [](Layer&, Layer& bottom) { bottom.switches.solo = true; }, 3},
        {"both soloed", [](Layer& top, Layer& bottom) { top.switches.solo = bottom.switches.solo = true; }, 2},
        {"top scaled to 0 in x", [](Layer& top, Layer&) { top = placed(top, QPointF(0, 0), QPointF(0, 100)); }, 3},
        {"top scaled to 0 in y", [](Layer& top, Layer&) { top = placed(top, QPointF(0, 0), QPointF(100, 0)); }, 3},
        {"top video off", [](Layer& top, Layer&) { top.switches.video = false; }, 3},
        {"top is a guide", [](Layer& top, Layer&) { top.switches.guide = true; }, 2},
        {"top is locked", [](Layer& top, Layer&) { top.switches.locked = true; }, 2},
        {"top is shy", [](Layer& top, Layer&) { top.switches.shy = true; }, 2},
        {"top fully transparent", [](Layer& top, Layer&) { model::setPropertyValue(top.transform, u"opacity", 0.0); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProjectBuilder builder = twoSolids();
        Layer top = solidLayer(2, 10);
        Layer bottom = solidLayer(3, 11);
        c.change(top, bottom);
        builder.addLayer(1, top);
        builder.addLayer(1, bottom);
        Renderer renderer(nullptr, smallCache());
        EXPECT_EQ(renderer.layerAt(builder.snapshot(), 1, 0.0, QPointF(100, 100)), c.expected);
    }
}

// Picking evaluates expressions but must not leave their errors in the renderer's expression
// engine, while an ordinary render still reports them in its result.
TEST(LayerPickingTest, LeavesNoExpressionErrorsBehind)
{
    test::ProjectBuilder builder = twoSolids();
    Layer broken = solidLayer(2, 10);
    model::Property* position = model::findMutableProperty(broken.transform, u"position");
    position->expression = QStringLiteral("this is not (script");
    position->expressionEnabled = true;
    builder.addLayer(1, broken);
    Renderer renderer(nullptr, smallCache());
    const model::ProjectSnapshot snapshot = builder.snapshot();
    // The failing expression keeps the keyframed value, so the solid is still where it was.
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(100, 100)), 2);
    EXPECT_TRUE(renderer.expressionEngine()->errors().isEmpty());
    // A render of the same composition does report it: the pick really met the error.
    RenderRequest request;
    request.snapshot = snapshot;
    request.compId = 1;
    EXPECT_FALSE(renderer.render(request).expressionErrors.isEmpty());
}

// The 60 x 40 rectangle centred at (100, 100) spans (70, 80)-(130, 120). (75, 85) lies just inside
// its top-left corner, (100, 130) is below it and (140, 100) is to its right, so those last two
// reach the bottom solid.
TEST(LayerPickingTest, ShapeLayersAreHitOnTheirPaintedPixels)
{
    test::ProjectBuilder builder = twoSolids();
    builder.addLayer(1, placed(rectangleShapeLayer(2, QSizeF(60, 40), Qt::green), QPointF(100, 100)));
    builder.addLayer(1, solidLayer(3, 11));
    Renderer renderer(nullptr, smallCache());
    const model::ProjectSnapshot snapshot = builder.snapshot();
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(100, 100)), 2);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(75, 85)), 2);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(100, 130)), 3);
    EXPECT_EQ(renderer.layerAt(snapshot, 1, 0.0, QPointF(140, 100)), 3);
}

// Every bounds test evaluates in composition 1, the one twoSolids creates.
model::EvalContext contextAt(const model::ProjectSnapshot& snapshot, double time)
{
    return model::EvalContext(snapshot, 1, time);
}

// Layers with a source report its full rectangle in layer units: the footage keeps 1920 x 1080
// despite a negative scale, rotation and moved anchor. The solid gives the 200 x 200 of item 11,
// and the null gives its 100 x 100 square even at 300 %. The orphan refers to item 77, which is
// not in the project, so it gets an invalid rectangle.
TEST(LayerContentBoundsTest, SourceLayersSpanTheirSourceWhateverTheTransform)
{
    test::ProjectBuilder builder = twoSolids();
    builder.addFootage(20, QStringLiteral("Clip"), QSize(1920, 1080), 10.0);
    Layer footage = placed(test::makeTestLayer(model::LayerTypeFootage, 2, 20), QPointF(300, -40), QPointF(35, -80));
    model::setPropertyValue(footage.transform, u"rotation", 33.0);
    model::setPropertyValue(footage.transform, u"anchorPoint", QPointF(960, 540));
    const Layer solid = solidLayer(3, 11);
    const Layer null = placed(test::makeTestLayer(model::LayerTypeNull, 4), QPointF(10, 10), QPointF(300, 300));
    const Layer orphan = test::makeTestLayer(model::LayerTypeFootage, 5, 77);
    builder.addLayer(1, footage);
    builder.addLayer(1, solid);
    builder.addLayer(1, null);
    builder.addLayer(1, orphan);
    const model::EvalContext context = contextAt(builder.snapshot(), 0.0);

    EXPECT_EQ(layerContentBounds(context, footage), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(layerContentBounds(context, solid), QRectF(0, 0, 200, 200));
    EXPECT_EQ(layerContentBounds(context, null), QRectF(0, 0, 100, 100));
    EXPECT_FALSE(layerContentBounds(context, orphan).isValid());
}

// Shape bounds stay in layer space, centred on the origin as the rectangle is, so neither the
// position of (500, 500) nor the 10 % scale changes them.
TEST(LayerContentBoundsTest, ShapeLayersFollowTheirPaintedItems)
{
    test::ProjectBuilder builder = twoSolids();
    const Layer shape = placed(rectangleShapeLayer(2, QSizeF(60, 40), Qt::green), QPointF(500, 500), QPointF(10, 10));
    builder.addLayer(1, shape);
    const QRectF bounds = layerContentBounds(contextAt(builder.snapshot(), 0.0), shape);
    EXPECT_NEAR(bounds.left(), -30, 1e-6);
    EXPECT_NEAR(bounds.top(), -20, 1e-6);
    EXPECT_NEAR(bounds.width(), 60, 1e-6);
    EXPECT_NEAR(bounds.height(), 40, 1e-6);
}

// Text bounds are evaluated at a time, so keyframed source text and animated tracking give
// different rectangles at 0 s and 1 s.
TEST(LayerContentBoundsTest, TextLayersChangeAsTheTextAnimates)
{
    model::CharacterStyle style;
    style.font = QStringLiteral("DejaVu Sans");
    style.fontSize = 40;
    const auto document = [&](const QString& text, double size) {
        model::CharacterStyle sized = style;
        sized.fontSize = size;
        return QVariant::fromValue(model::schema::makeTextDocument(text, sized));
    };

    // Keyframed source text: longer and larger at 1 s.
    Layer keyedText = test::makeTestLayer(model::LayerTypeText, 2, 0, QStringLiteral("Title"));
    model::findMutableProperty(keyedText.text.properties, u"sourceText")
        ->setKeyframes(
            {key(0.0, document(QStringLiteral("Hi"), 40)), key(1.0, document(QStringLiteral("Hi there"), 80))});

    // A tracking animator keyed from 0 to 400 (thousandths of the size) over every character.
    Layer tracked = test::makeTestLayer(model::LayerTypeText, 3, 0, QStringLiteral("Spread"));
    model::setPropertyValue(tracked.text.properties, u"sourceText", document(QStringLiteral("Spread"), 40));
    model::TextAnimator animator = model::schema::makeTextAnimator(QString(), {QStringLiteral("tracking")});
    animator.id = 40;
    // Makes sure a selector exists before first() is used to set its id.
    if (animator.selectors.isEmpty())
        animator.selectors.append(model::schema::makeRangeSelector(QString()));
    animator.selectors.first().id = 41;
    model::findMutableProperty(animator.properties, u"tracking")->setKeyframes({key(0.0, 0.0), key(1.0, 400.0)});
    tracked.text.animators = {animator};

    test::ProjectBuilder builder = twoSolids();
    builder.addLayer(1, keyedText);
    builder.addLayer(1, tracked);
    const model::ProjectSnapshot snapshot = builder.snapshot();

    // Both layers must widen by more than 10 units from 0 s to 1 s: one through longer, larger
    // text and the other through tracking rising from 0 to 400.
    for (const Layer* layer : {&keyedText, &tracked}) {
        SCOPED_TRACE(layer->name.toStdString());
        const QRectF early = layerContentBounds(contextAt(snapshot, 0.0), *layer);
        const QRectF late = layerContentBounds(contextAt(snapshot, 1.0), *layer);
        ASSERT_FALSE(early.isEmpty());
        ASSERT_FALSE(late.isEmpty());
        EXPECT_GT(late.width(), early.width() + 10);
    }
    // A larger font also stands taller.
    EXPECT_GT(layerContentBounds(contextAt(snapshot, 1.0), keyedText).height(),
              layerContentBounds(contextAt(snapshot, 0.0), keyedText).height() * 1.5);
}

// The request sets only the snapshot and composition 1; every other field keeps its default.
RenderResult renderComposition(Renderer& renderer, const model::ProjectSnapshot& snapshot)
{
    RenderRequest request;
    request.snapshot = snapshot;
    request.compId = 1;
    return renderer.render(request);
}

// The shape sits alone in a 100 x 100 composition, so any pixel outside the rectangle must stay
// clear, and a clean render leaves no messages.
TEST(VectorLayerRenderTest, AFilledRectangleLandsWhereItsLayerPutsIt)
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"), QSize(100, 100));
    builder.addLayer(1, placed(rectangleShapeLayer(2, QSizeF(40, 20), Qt::green), QPointF(30, 60)));
    Renderer renderer(nullptr, smallCache());
    const RenderResult result = renderComposition(renderer, builder.snapshot());
    ASSERT_FALSE(result.image.isNull());
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join(u'|').toStdString();
    // The rectangle spans (10, 50)-(50, 70).
    EXPECT_TRUE(test::pixelNear(result.image, 30, 60, {0, 1, 0, 1}));
    // Pixels one or two inside each edge are green, and pixels two outside each edge are clear,
    // which pins the edges to within a pixel.
    EXPECT_TRUE(test::pixelNear(result.image, 11, 51, {0, 1, 0, 1}));
    EXPECT_TRUE(test::pixelNear(result.image, 48, 68, {0, 1, 0, 1}));
    EXPECT_TRUE(test::pixelNear(result.image, 8, 60, {0, 0, 0, 0}));
    EXPECT_TRUE(test::pixelNear(result.image, 30, 72, {0, 0, 0, 0}));
    EXPECT_TRUE(test::pixelNear(result.image, 52, 60, {0, 0, 0, 0}));
}

TEST(VectorLayerRenderTest, AScaledUpShapeIsDrawnAtItsShownSize)
{
    // Each call builds its own renderer, so the vectorPixels count read back comes from that one
    // render alone.
    const auto vectorPixelsAt = [](double scale) {
        test::ProjectBuilder builder;
        builder.addComposition(1, QStringLiteral("Comp"), QSize(400, 400));
        builder.addLayer(
            1, placed(rectangleShapeLayer(2, QSizeF(40, 40), Qt::green), QPointF(200, 200), QPointF(scale, scale)));
        Renderer renderer(nullptr, smallCache());
        const RenderResult result = renderComposition(renderer, builder.snapshot());
        EXPECT_FALSE(result.image.isNull());
        return renderer.cacheStats().vectorPixels;
    };
    // At 100 % the 40 x 40 rectangle covers about 1600 pixels; at 400 % it becomes 160 x 160,
    // about 25600, so the ratio is about 16.
    const qint64 plain = vectorPixelsAt(100);
    const qint64 large = vectorPixelsAt(400);
    ASSERT_GT(plain, 0);
    // 40 x 40 drawn at 4 x is 160 x 160 (plus an edge pixel or two each way): 16 times the pixels, not a blow-up.
    EXPECT_GT(large, plain * 12);
    EXPECT_LT(large, plain * 20);
}

// The repeaters nest three deep (inside Middle, inside Outer, and at layer level), each with 1000
// copies, so the layer asks for far more shapes than detail::kMaxLayerVectorItems.
TEST(VectorLayerRenderTest, TooManyShapesAreCutOffWithOneMessage)
{
    // Three nested repeaters of 1000 copies each ask for a billion rectangles.
    model::ShapeNode rectangle = model::schema::makeShapeNode(model::ShapeTypeRectangle, QString());
    rectangle.id = 100;
    model::setPropertyValue(rectangle.properties, u"size", QPointF(2, 2));
    model::ShapeNode fill = model::schema::makeShapeNode(model::ShapeTypeFill, QString());
    fill.id = 101;
    const auto repeater = [](Id id, const QPointF& step) {
        model::ShapeNode node = model::schema::makeShapeNode(model::ShapeTypeRepeater, QString());
        node.id = id;
        model::setPropertyValue(node.properties, u"copies", 1000.0);
        model::setPropertyValue(node.properties, u"transform.position", step);
        return node;
    };
    model::ShapeNode inner = model::schema::makeShapeGroup(QStringLiteral("Inner"), {rectangle, fill});
    inner.id = 102;
    model::ShapeNode middle =
        model::schema::makeShapeGroup(QStringLiteral("Middle"), {inner, repeater(103, QPointF(0.1, 0))});
    middle.id = 104;
    model::ShapeNode outer =
        model::schema::makeShapeGroup(QStringLiteral("Outer"), {middle, repeater(105, QPointF(0, 0.1))});
    outer.id = 106;
    Layer layer = test::makeTestLayer(model::LayerTypeShape, 2, 0, QStringLiteral("Swarm"));
    layer.contents = {outer, repeater(107, QPointF(0.01, 0.01))};

    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Comp"), QSize(200, 200));
    builder.addLayer(1, layer);
    Renderer renderer(nullptr, smallCache());
    QElapsedTimer timer;
    timer.start();
    const RenderResult result = renderComposition(renderer, builder.snapshot());
    // The cap must keep the render within 30 s rather than drawing every requested copy.
    EXPECT_LT(timer.elapsed(), 30000);
    const QString expected = QStringLiteral("Layer \"Swarm\" draws more than %1 shapes: the rest is left out.")
                                 .arg(detail::kMaxLayerVectorItems);
    // The cut-off is reported exactly once for the layer, however many shapes are dropped.
    EXPECT_EQ(result.messages.count(expected), 1) << result.messages.join(u'|').toStdString();
    EXPECT_FALSE(result.image.isNull());
    // The shapes drawn before the cut-off still paint the 2 x 2 rectangles at the layer origin, so
    // pixel (0, 0) is mostly covered.
    EXPECT_GT(test::pixelAt(result.image, 0, 0)[3], 0.5f);
}

} // namespace
} // namespace qv::render
