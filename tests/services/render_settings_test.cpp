/*
 * Tests the render-settings templates and computeRenderRange, which turns an item plus a
 * composition into a frame span, a frame rate, a render size and an output size. The helpers build
 * a ten-second composition whose work area covers all of it. By default it is 1920x1080 at 30 fps.
 * Items come from a named template and can switch to a custom range in seconds. The cases cover
 * clamping, snapping to frame boundaries, fallback frame rates and codec size alignment.
 */
#include "services/render_settings.h"

#include "model/composition.h"
#include "services/render_item.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv::services;

namespace {

qv::model::Composition composition(QSize size = {1920, 1080}, qv::model::FrameRate rate = {30, 1})
{
    qv::model::Composition comp;
    comp.size = size;
    comp.frameRate = rate;
    comp.duration = 10.0;
    comp.workArea = {0.0, 10.0};
    return comp;
}

// EXPECT_TRUE sits inside the helper, so an unknown template name fails whichever test calls it.
RenderItem item(const char* settingsTemplate = "Best")
{
    RenderItem it;
    EXPECT_TRUE(renderSettingsTemplate(QLatin1String(settingsTemplate), it.settings));
    return it;
}

// Starts from the Best template and replaces its range with custom start and end times in seconds.
RenderItem custom(double start, double end)
{
    RenderItem it = item();
    it.settings.range = RangeCustom;
    it.settings.customStart = start;
    it.settings.customEnd = end;
    return it;
}

} // namespace

TEST(RenderSettings, Templates)
{
    RenderSettings draft;
    ASSERT_TRUE(renderSettingsTemplate(QStringLiteral("Draft"), draft));
    EXPECT_EQ(draft.resolution, ResolutionHalf);
    EXPECT_FALSE(draft.motionBlur);
    EXPECT_EQ(draft.templateName, QStringLiteral("Draft"));
    EXPECT_EQ(draft.range, RangeWorkArea);

    RenderSettings untouched;
    untouched.customEnd = 3.0;
    // Template names are case sensitive. "best" fails and leaves the settings untouched, so
    // customEnd keeps 3.0.
    EXPECT_FALSE(renderSettingsTemplate(QStringLiteral("best"), untouched));
    EXPECT_EQ(untouched.customEnd, 3.0);
    EXPECT_EQ(renderSettingsTemplateNames(), QStringList({QStringLiteral("Best"), QStringLiteral("Draft")}));
}

TEST(RenderRange, FullAndHalfResolution)
{
    // 10 s at 30 fps gives 300 frames. Best renders and outputs at the composition's full size.
    const RenderRange best = computeRenderRange(item("Best"), composition());
    EXPECT_TRUE(best.valid);
    EXPECT_EQ(best.frameCount, 300);
    EXPECT_EQ(best.firstFrame, 0);
    EXPECT_EQ(best.startTime, 0.0);
    EXPECT_EQ(best.renderSize, QSize(1920, 1080));
    EXPECT_EQ(best.outputSize, QSize(1920, 1080));
    EXPECT_EQ(best.frameRate, (qv::model::FrameRate{30, 1}));

    // Draft halves the render size but not the number of frames.
    const RenderRange draft = computeRenderRange(item("Draft"), composition());
    EXPECT_EQ(draft.frameCount, 300);
    EXPECT_EQ(draft.renderSize, QSize(960, 540));
}

TEST(RenderRange, Spans)
{
    const struct
    {
        RenderItem item;
        qint64 count;
        qint64 first;
        double start;
    } cases[] = {
        {custom(2.5, 4.0), 45, 75, 2.5},
        {custom(-5.0, 50.0), 300, 0, 0.0},
        {custom(3.0, 3.0), 0, 90, 3.0},
        {custom(6.0, 2.0), 0, 180, 6.0},
        // A hair below a frame boundary still starts there; an end on a boundary adds no frame.
        {custom(1.0 - 1e-9, 2.0), 30, 30, 1.0},
    };
    for (const auto& c : cases) {
        const RenderRange range = computeRenderRange(c.item, composition());
        EXPECT_EQ(range.frameCount, c.count) << c.item.settings.customStart;
        EXPECT_EQ(range.firstFrame, c.first) << c.item.settings.customStart;
        EXPECT_DOUBLE_EQ(range.startTime, c.start) << c.item.settings.customStart;
        // A range is valid exactly when it has at least one frame.
        EXPECT_EQ(range.valid, c.count > 0);
    }

    qv::model::Composition comp = composition();
    comp.workArea = {1.0, 2.0};
    // The item from the Best template follows the work area: 1 to 2 s is 30 frames, while
    // RangeEntire ignores the work area and gives 300.
    EXPECT_EQ(computeRenderRange(item(), comp).frameCount, 30);
    RenderItem entire = item();
    entire.settings.range = RangeEntire;
    EXPECT_EQ(computeRenderRange(entire, comp).frameCount, 300);
}

TEST(RenderRange, OutputFrameRate)
{
    RenderItem fifteen = custom(1.0, 3.0);
    fifteen.settings.useCompFrameRate = false;
    fifteen.settings.frameRate = {15, 1};
    const RenderRange range = computeRenderRange(fifteen, composition({1920, 1080}, {30000, 1001}));
    EXPECT_EQ(range.frameRate, (qv::model::FrameRate{15, 1}));
    // The span snaps to composition frames 29 to 90 at 29.97, then counts 15 fps frames over it.
    EXPECT_DOUBLE_EQ(range.startTime, 29 * 1001.0 / 30000.0);
    EXPECT_EQ(range.firstFrame, 14);
    EXPECT_EQ(range.frameCount, 30);

    // An unusable output rate falls back to the composition's, and a 0/0 composition counts as 30/1.
    fifteen.settings.frameRate = {0, 1};
    // 0/1 falls back to the composition's rate, and 0/0 counts as 30/1. The custom span of 1 to 3
    // s then gives 60 frames starting at frame 30.
    const RenderRange fallback = computeRenderRange(fifteen, composition({100, 100}, {0, 0}));
    EXPECT_EQ(fallback.frameRate, (qv::model::FrameRate{30, 1}));
    EXPECT_EQ(fallback.frameCount, 60);
    EXPECT_EQ(fallback.firstFrame, 30);
}

TEST(RenderRange, OutputSizeFollowsResizeAndCodecAlignment)
{
    const qv::model::Composition odd = composition({1001, 501});
    RenderItem h264 = item();
    // For 1001x501, the default H.264 output rounds both sides up to even numbers. The render size
    // stays at the composition's size.
    EXPECT_EQ(computeRenderRange(h264, odd).outputSize, QSize(1002, 502));
    EXPECT_EQ(computeRenderRange(h264, odd).renderSize, QSize(1001, 501));

    RenderItem wav = item();
    wav.output.format = FormatWav;
    wav.output.normalize();
    // After normalize on a WAV output, the output keeps the composition's size.
    EXPECT_EQ(computeRenderRange(wav, odd).outputSize, QSize(1001, 501));

    RenderItem prores = item();
    prores.output.format = FormatMov;
    prores.output.codec = qv::media::ProRes422Codec;
    // ProRes in MOV rounds only the width up to even, so 1001 becomes 1002 and 501 stays.
    EXPECT_EQ(computeRenderRange(prores, odd).outputSize, QSize(1002, 501));

    RenderItem resized = item();
    resized.output.resize = true;
    resized.output.resizeSize = QSize(1280, 720);
    // Resizing sets only the output size, and rendering still happens at the composition's full
    // size.
    const RenderRange range = computeRenderRange(resized, composition());
    EXPECT_EQ(range.outputSize, QSize(1280, 720));
    EXPECT_EQ(range.renderSize, QSize(1920, 1080));
}
