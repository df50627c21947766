#include "render/renderer.h"

#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "render/expressions/expression_engine.h"

#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace qv::render {
namespace {

using model::Id;
using model::Layer;
using test::pixelNear;

Layer solidWithOpacityExpression(Id id, Id source, const QString& expression)
{
    Layer layer = test::makeTestLayer(model::LayerTypeSolid, id, source);
    model::Property* opacity = model::findMutableProperty(layer.transform, u"opacity");
    opacity->expression = expression;
    opacity->expressionEnabled = true;
    return layer;
}

Layer footageLayer(Id id, Id source)
{
    return test::makeTestLayer(model::LayerTypeFootage, id, source);
}

RenderRequest requestFor(const model::ProjectSnapshot& snapshot, Id comp)
{
    RenderRequest request;
    request.snapshot = snapshot;
    request.compId = comp;
    return request;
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
    const model::PropertyRef failing{2, 21, QStringLiteral("transform.opacity")};

    Renderer renderer(nullptr, {});
    const RenderResult first = renderer.render(requestFor(snapshot, 1));
    ASSERT_TRUE(first.expressionErrors.contains(failing));
    EXPECT_TRUE(first.expressionErrors.value(failing).contains(QStringLiteral("boom")));
    // The property keeps its own value: the solid shows at full opacity.
    EXPECT_TRUE(pixelNear(first.image, 4, 4, {1, 0, 0, 1}));

    const qint64 rendered = renderer.cacheStats().precompRenders;
    const RenderResult second = renderer.render(requestFor(snapshot, 1));
    EXPECT_EQ(renderer.cacheStats().precompRenders, rendered);
    EXPECT_EQ(second.expressionErrors, first.expressionErrors);
    // The render moved the thread's errors into its result.
    EXPECT_TRUE(renderer.expressionEngine()->errors().isEmpty());
}

} // namespace
} // namespace qv::render
