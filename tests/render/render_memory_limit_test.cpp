/*
 * Checks the renderer's memory limit. With Options.memoryLimit set, a render whose buffers would
 * exceed it returns an error naming the buffer's size and memory need, an empty image and no
 * cancel flag. limitedTo adds the limit to test::smallCache options. memoryLimitProject gives one
 * composition whose frame is large and one small composition holding a large solid, so either the
 * frame or a source buffer can reach the limit.
 */
#include "render/renderer.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/render_fixtures.h"

#include <gtest/gtest.h>

namespace render_memory_limit_test {

using namespace qv;

constexpr model::Id kBigComp = 1;
constexpr model::Id kSmallComp = 2;
constexpr model::Id kBigSolid = 10;
constexpr model::Id kSmallSolid = 11;
constexpr model::Id kBigLayer = 21;

// A 2000 × 2000 composition (64 MB at full size) under a small solid, and a 100 × 100 one showing a 3000 × 3000
// solid (144 MB).
model::ProjectSnapshot memoryLimitProject()
{
    test::ProjectBuilder builder;
    builder.addSolid(kBigSolid, QStringLiteral("Big"), QSize(3000, 3000), Qt::red);
    builder.addSolid(kSmallSolid, QStringLiteral("Small"), QSize(50, 50), Qt::white);
    builder.addComposition(kBigComp, QStringLiteral("Big comp"), QSize(2000, 2000));
    builder.addLayer(kBigComp, test::solidLayer(20, kSmallSolid));
    builder.addComposition(kSmallComp, QStringLiteral("Small comp"), QSize(100, 100));
    builder.addLayer(kSmallComp, test::solidLayer(kBigLayer, kBigSolid));
    return builder.snapshot();
}

render::Renderer::Options limitedTo(qint64 bytes)
{
    render::Renderer::Options options = test::smallCache();
    options.memoryLimit = bytes;
    return options;
}

TEST(RenderMemoryLimit, BuffersAboveTheLimitFailTheRenderWithTheirSize)
{
    const model::ProjectSnapshot snapshot = memoryLimitProject();
    // 32 MiB is 33,554,432 bytes. At sixteen bytes a pixel, 2000 × 2000 needs 64,000,000 bytes and
    // 3000 × 3000 needs 144,000,000, so both are refused; each is printed to one decimal as 0.1
    // GB.
    render::Renderer renderer(nullptr, limitedTo(qint64(32) << 20));
    const struct
    {
        model::Id comp;
        model::Id layer;
        double scale;
        const char* error;
        QSize size;
    } cases[] = {
        {kBigComp, 0, 1.0, "The frame is too large to render: 2000 x 2000 needs 0.1 GB of memory.", QSize()},
        {kSmallComp, 0, 1.0, "The frame is too large to render: 3000 x 3000 needs 0.1 GB of memory.", QSize()},
        // The layer's own picture needs the solid just the same.
        {kSmallComp, kBigLayer, 1.0, "The frame is too large to render: 3000 x 3000 needs 0.1 GB of memory.", QSize()},
        // A smaller scale needs smaller buffers, and a refused render leaves nothing behind that spoils the next.
        {kBigComp, 0, 0.5, "", QSize(1000, 1000)},
        {kSmallComp, 0, 0.25, "", QSize(25, 25)},
    };
    // At 0.5 the big frame is 1000 × 1000, or 16,000,000 bytes. At 0.25 the large solid becomes
    // 750 × 750, or 9,000,000 bytes. Both fit under the limit.
    for (const auto& c : cases) {
        render::RenderRequest request = test::requestFor(snapshot, c.comp, 0.0, c.scale);
        // Layer id 0 renders the whole composition; kBigLayer asks for that layer's own picture.
        request.layerId = c.layer;
        const render::RenderResult result = renderer.render(request);
        const std::string label =
            std::to_string(c.comp) + " / " + std::to_string(c.layer) + " at " + std::to_string(c.scale);
        EXPECT_EQ(result.error, QString::fromLatin1(c.error)) << label;
        // An invalid QSize in a row marks a refused render, whose image must then be 0 × 0.
        EXPECT_EQ(result.image.size(), c.size.isValid() ? c.size : QSize(0, 0)) << label;
        EXPECT_FALSE(result.cancelled) << label;
    }
}

// 30000 × 30000 × 16 = 14,400,000,000 bytes, printed as 14.4 GB, so a GB here is 10⁹ bytes. The
// composition has no layers, so the frame buffer alone exceeds the 1 GiB limit.
TEST(RenderMemoryLimit, GigabytesAreCountedAtSixteenBytesAPixel)
{
    test::ProjectBuilder builder;
    builder.addComposition(kBigComp, QStringLiteral("Huge"), QSize(30000, 30000));
    render::Renderer renderer(nullptr, limitedTo(qint64(1) << 30));
    const render::RenderResult result = renderer.render(test::requestFor(builder.snapshot(), kBigComp));
    EXPECT_EQ(result.error, QStringLiteral("The frame is too large to render: 30000 x 30000 needs 14.4 GB of memory."));
    EXPECT_TRUE(result.image.isNull());
}

// smallCache does not set memoryLimit, and with that the 64 MB frame of the big composition
// renders at full size.
TEST(RenderMemoryLimit, NoLimitLeavesRendersAsTheyWere)
{
    render::Renderer renderer(nullptr, test::smallCache());
    const render::RenderResult result = renderer.render(test::requestFor(memoryLimitProject(), kBigComp));
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.image.size(), QSize(2000, 2000));
}

} // namespace render_memory_limit_test
