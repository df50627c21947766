/*
 * Checks that property expressions run during a render and that their results reach the
 * RenderResult. Each test builds a project with test::ProjectBuilder, snapshots it, and renders
 * composition 1 through a Renderer with no footage provider and default options.
 * solidWithOpacityExpression places the expression on a solid's transform opacity. Failures come
 * back in expressionErrors keyed by composition, layer and property path, even when a nested
 * picture is reused from the cache. No evaluation may see globals left by an earlier one on any
 * thread.
 */
#include "render/renderer.h"

#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "render/expressions/expression_engine.h"

#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace qv::render {
namespace {

using test::requestFor;

using model::Id;
using model::Layer;
using test::pixelNear;

// The pointer from findMutableProperty is used unchecked, so the layer made by makeTestLayer must
// carry an opacity property.
Layer solidWithOpacityExpression(Id id, Id source, const QString& expression)
{
    Layer layer = test::makeTestLayer(model::LayerTypeSolid, id, source);
    model::Property* opacity = model::findMutableProperty(layer.transform, u"opacity");
    opacity->expression = expression;
    opacity->expressionEnabled = true;
    return layer;
}

// Given a composition id as source, this nests that composition, as the error test does with
// composition 2.
Layer footageLayer(Id id, Id source)
{
    return test::makeTestLayer(model::LayerTypeFootage, id, source);
}

TEST(RenderExpressionsTest, ExpressionsDriveLayerPropertiesInTheRender)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(8, 8));
    builder.addLayer(1, solidWithOpacityExpression(20, 10, QStringLiteral("value / 2")));
    Renderer renderer(nullptr, {});
    const RenderResult result = renderer.render(requestFor(builder.snapshot(), 1));
    EXPECT_TRUE(result.expressionErrors.isEmpty());
    // The solid's own opacity of 100 halves to 50, so red 1 at half cover is premultiplied to
    // {0.5, 0, 0, 0.5}.
    EXPECT_TRUE(pixelNear(result.image, 4, 4, {0.5f, 0, 0, 0.5f}));
}

TEST(RenderExpressionsTest, ErrorsComeBackKeyedByPropertyAlsoFromCachedNestedPictures)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(8, 8));
    builder.addComposition(2, QStringLiteral("Nested"), QSize(8, 8));
    builder.addLayer(1, footageLayer(20, 2));
    builder.addLayer(2, solidWithOpacityExpression(21, 10, QStringLiteral("throw new Error(\"boom\")")));
    const model::ProjectSnapshot snapshot = builder.snapshot();
    // The key names composition 2 and layer 21, where the expression lives, not composition 1,
    // which was rendered.
    const model::PropertyRef failing{2, 21, QStringLiteral("transform.opacity")};

    Renderer renderer(nullptr, {});
    const RenderResult first = renderer.render(requestFor(snapshot, 1));
    ASSERT_TRUE(first.expressionErrors.contains(failing));
    EXPECT_TRUE(first.expressionErrors.value(failing).contains(QStringLiteral("boom")));
    // The property keeps its own value: the solid shows at full opacity.
    EXPECT_TRUE(pixelNear(first.image, 4, 4, {1, 0, 0, 1}));

    // An unchanged precompRenders after the second render shows the nested picture came from the
    // cache, yet the same errors must come back with it.
    const qint64 rendered = renderer.cacheStats().precompRenders;
    const RenderResult second = renderer.render(requestFor(snapshot, 1));
    EXPECT_EQ(renderer.cacheStats().precompRenders, rendered);
    EXPECT_EQ(second.expressionErrors, first.expressionErrors);
    // The render moved the thread's errors into its result.
    EXPECT_TRUE(renderer.expressionEngine()->errors().isEmpty());
}

// Expressions that keep a global between evaluations would make a frame depend on which thread rendered what before
// it; every evaluation starts from the same globals, so the frame is the same whichever thread renders it.
TEST(RenderExpressionsTest, AFrameIsTheSameOnEveryThreadWhateverItRenderedBefore)
{
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("Red"), QSize(8, 8), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(8, 8));
    // The first evaluation finds no level and sets it to 80; any evaluation that still saw it
    // would halve it.
    const QString halving = QStringLiteral("typeof level === 'undefined' ? (level = 80) : (level = level / 2)");
    for (Id id = 20; id < 24; ++id)
        builder.addLayer(1, solidWithOpacityExpression(id, 10, halving));
    const model::ProjectSnapshot snapshot = builder.snapshot();
    Renderer renderer(nullptr, {});

    // If level were kept between layers, the four would get 80, 40, 20 and 10 %, giving alpha 1 −
    // 0.2·0.6·0.8·0.9 = 0.9136. With fresh globals the result is 1 − 0.2⁴ = 0.9984.
    const RenderResult alone = renderer.render(requestFor(snapshot, 1));
    ASSERT_TRUE(alone.expressionErrors.isEmpty());
    // Four layers at 80 % each.
    EXPECT_TRUE(pixelNear(alone.image, 4, 4, {0.9984f, 0, 0, 0.9984f}, 1e-4f));

    // Eight tasks share one renderer. Thread t first renders t frames at i / 25 s, so thread 0 has
    // no history, then each thread renders time 0.
    constexpr int kThreads = 8;
    std::vector<std::future<core::FrameBuffer>> frames;
    for (int t = 0; t < kThreads; ++t) {
        frames.push_back(std::async(std::launch::async, [&renderer, &snapshot, t] {
            // A different history on each thread: frames at other times first.
            RenderRequest request = requestFor(snapshot, 1);
            for (int i = 1; i <= t; ++i) {
                request.time = i / 25.0;
                renderer.render(request);
            }
            request.time = 0.0;
            return renderer.render(request).image;
        }));
    }
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        // Every thread's time-0 frame must match the lone render bit for bit.
        EXPECT_TRUE(test::samePixels(frames[t].get(), alone.image));
    }
}

} // namespace
} // namespace qv::render
