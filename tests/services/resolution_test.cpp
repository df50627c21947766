/*
 * Tests the resolution helpers: the name and scale of each named resolution, parsing names back,
 * scaling sizes, choosing a resolution for a view, and the integer divisor that still covers a
 * target size. Out-of-range enum values act like full resolution. Parsing is exact, and a failed
 * parse leaves its output untouched. Divided sizes round up and never drop below one pixel.
 */
#include "services/resolution.h"

#include "support/qt_printers.h"

#include <QSize>
#include <gtest/gtest.h>

using namespace qv::services;

// Auto has the name "auto" and scales by 1, the same as full.
TEST(Resolution, NamesAndScales)
{
    const struct
    {
        Resolution resolution;
        const char* name;
        double scale;
    } cases[] = {
        {ResolutionAuto, "auto", 1.0},       {ResolutionFull, "full", 1.0},        {ResolutionHalf, "half", 0.5},
        {ResolutionThird, "third", 1.0 / 3}, {ResolutionQuarter, "quarter", 0.25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolutionName(c.resolution), QLatin1String(c.name));
        EXPECT_DOUBLE_EQ(resolutionScale(c.resolution), c.scale) << c.name;
        // Full is set first, so a parse that did not write would fail the check for every entry
        // except full.
        Resolution parsed = ResolutionFull;
        EXPECT_TRUE(resolutionFromName(QLatin1String(c.name), &parsed));
        EXPECT_EQ(parsed, c.resolution);
    }
    // Values outside the enum, 7 and -1, are named "full", and 7 scales by 1.
    EXPECT_EQ(resolutionName(Resolution(7)), QStringLiteral("full"));
    EXPECT_EQ(resolutionName(Resolution(-1)), QStringLiteral("full"));
    EXPECT_EQ(resolutionScale(Resolution(7)), 1.0);
    // Matching is case sensitive with no trimming, and the empty string is rejected. In each case
    // the passed value keeps ResolutionThird.
    for (const char* unknown : {"Half", "QUARTER", " full", "off", ""}) {
        Resolution untouched = ResolutionThird;
        EXPECT_FALSE(resolutionFromName(QLatin1String(unknown), &untouched)) << unknown;
        EXPECT_EQ(untouched, ResolutionThird) << unknown;
    }
}

TEST(Resolution, ScaledSizesRoundUpAndKeepOnePixel)
{
    const struct
    {
        QSize size;
        Resolution resolution;
        QSize scaled;
    } cases[] = {
        {{1920, 1080}, ResolutionThird, {640, 360}}, {{1920, 1080}, ResolutionHalf, {960, 540}},
        {{1921, 1081}, ResolutionHalf, {961, 541}},  {{1, 1}, ResolutionQuarter, {1, 1}},
        {{1000, 7}, ResolutionThird, {334, 3}},      {{0, 0}, ResolutionFull, {1, 1}},
        {{640, 480}, ResolutionAuto, {640, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledSize(c.size, c.resolution), c.scaled) << c.size.width() << "x" << c.size.height();
}

// The coarsest resolution is chosen whose scaled size still reaches the target. For 961x541, half
// gives 960x540, one pixel short, so full is picked. An empty, negative or zero-width input gives
// full.
TEST(Resolution, AutomaticChoiceForAView)
{
    const QSize hd(1920, 1080);
    const struct
    {
        QSize composition;
        QSize target;
        Resolution chosen;
    } cases[] = {
        {hd, {1920, 1080}, ResolutionFull}, {hd, {961, 541}, ResolutionFull},   {hd, {960, 540}, ResolutionHalf},
        {hd, {640, 360}, ResolutionThird},  {hd, {641, 361}, ResolutionHalf},   {hd, {480, 270}, ResolutionQuarter},
        {hd, {481, 271}, ResolutionThird},  {hd, {100, 50}, ResolutionQuarter}, {hd, {3000, 540}, ResolutionHalf},
        {hd, {0, 0}, ResolutionFull},       {hd, {-1, -1}, ResolutionFull},     {{0, 1080}, {10, 10}, ResolutionFull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autoResolution(c.composition, c.target), c.chosen) << c.target.width() << "x" << c.target.height();
    }
}

// The largest whole divisor, no smaller than finest, for which the rounded-up divided size still
// reaches the target on both sides.
TEST(Resolution, CoveringDivisorIsTheCoarsestThatStillFillsTheTarget)
{
    const struct
    {
        QSize size;
        QSize target;
        int finest;
        int divisor;
        QSize divided;
    } cases[] = {
        // The named resolutions where they fit: quarter, third, half, full.
        {{1920, 1080}, {480, 270}, 1, 4, {480, 270}},
        {{1920, 1080}, {640, 360}, 1, 3, {640, 360}},
        {{1920, 1080}, {960, 540}, 1, 2, {960, 540}},
        {{1920, 1080}, {1024, 576}, 1, 1, {1920, 1080}},
        // Between and beyond them.
        {{1920, 1080}, {320, 180}, 1, 6, {320, 180}},
        {{1920, 1080}, {200, 113}, 1, 9, {214, 120}},
        // A huge composition stops at the renderer's coarsest scale.
        {{30000, 30000}, {64, 64}, 1, 64, {469, 469}},
        {{30000, 30000}, {4096, 4096}, 1, 7, {4286, 4286}},
        // The finest allowed wins when nothing coarser fills the target.
        {{1920, 1080}, {1920, 1080}, 4, 4, {480, 270}},
        {{1920, 1080}, {1024, 576}, 2, 2, {960, 540}},
        // A thin side must stay covered too.
        {{4000, 3}, {64, 1}, 1, 63, {64, 1}},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " to " +
                                  std::to_string(c.target.width()) + "x" + std::to_string(c.target.height());
        EXPECT_EQ(coveringDivisor(c.size, c.target, c.finest), c.divisor) << label;
        EXPECT_EQ(dividedSize(c.size, c.divisor), c.divided) << label;
    }
    // Auto and out-of-range values divide by 1.
    EXPECT_EQ(resolutionDivisor(ResolutionAuto), 1);
    EXPECT_EQ(resolutionDivisor(ResolutionThird), 3);
    EXPECT_EQ(resolutionDivisor(Resolution(9)), 1);
}
