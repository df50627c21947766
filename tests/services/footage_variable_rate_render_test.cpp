// A variable-rate clip imported as the program imports it and rendered in a composition: the picture at a time is
// the clip's frame of that timestamp, in step with its audio, however the frames were spaced before it.
#include "services/footage_probe.h"
#include "services/footage_provider_impl.h"

#include "model/item.h"
#include "model/layer.h"
#include "render/renderer.h"

#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/render_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FootageVariableRateRender, TheCompositionShowsTheFrameOfEachTimestamp)
{
    QTemporaryDir vfrRenderDir;
    const QString file = vfrRenderDir.filePath(QStringLiteral("two-rate.mp4"));
    QString error;
    ASSERT_TRUE(qv::test::writeTwoRateVideo(file, &error)) << error.toStdString();

    qv::test::ProjectBuilder builder;
    qv::model::Item& clip = builder.addFootage(10, QStringLiteral("Clip"), QSize(64, 48), 6.0);
    ASSERT_TRUE(qv::services::probeFootage(file, false, nullptr, nullptr, &clip.footage, nullptr, &error))
        << error.toStdString();
    builder.addComposition(1, QStringLiteral("Comp"), QSize(64, 48));
    builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeFootage, 2, 10));
    qv::services::FootageProviderImpl provider(2);
    qv::render::Renderer renderer(&provider, qv::test::smallCache());

    // Frames 57, 60, 105 and 117 are stamped at exactly 1.9, 2, 5 and 5.8 s; just before, the frame before stands.
    const struct
    {
        double seconds;
        int frame;
    } rows[] = {{1.9, 57},  {1.8995, 56},  {2.0, 60}, {1.9995, 59}, {0.0, 0},   {5.0, 105},  {4.9995, 104},
                {5.8, 117}, {5.7995, 116}, {1.0, 30}, {3.0, 75},    {5.9, 118}, {5.95, 119}, {1.9, 57}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        const qv::render::RenderResult result =
            renderer.render(qv::test::requestFor(builder.snapshot(), 1, row.seconds));
        ASSERT_EQ(result.image.size(), QSize(64, 48));
        EXPECT_EQ(qv::test::frameIdOf(result.image), row.frame);
    }
}

} // namespace
