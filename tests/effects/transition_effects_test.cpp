/*
 * Checks the four transitions in kTransitions. One test covers what they share: completion 0 or
 * below returns the input's own data, and 100 returns an all-zero buffer of the same size.
 * Transparent pixels must stay transparent mid-way, and a raised cancel flag must yield a null
 * buffer. The other tests check each effect's shape through alpha alone: the linear wipe edge in
 * picture coordinates set by the context's size and origin, radial sectors, block dissolve's
 * seeded pattern and resolution scaling, and venetian blind stripes.
 */
#include "core/effect_context.h"
#include "core/frame_buffer.h"

#include "effects/fx/noise.h"

#include "support/effect_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace qv::effects {
namespace {

constexpr const char* kTransitions[] = {"fy.linearWipe", "fy.radialWipe", "fy.blockDissolve", "fy.venetianBlinds"};

// Alpha of pixel (x, y), the fourth of its four floats; x and y must lie inside the buffer.
float alphaAt(const core::FrameBuffer& buffer, int x, int y)
{
    return buffer.constScanLine(y)[4 * x + 3];
}

// True when every float of every pixel is 0; an empty buffer counts as all zero.
bool allZero(const core::FrameBuffer& buffer)
{
    const float* p = buffer.constData();
    for (qint64 i = 0; i < 4 * buffer.pixelCount(); ++i) {
        if (p[i] != 0.0f)
            return false;
    }
    return true;
}

TEST(Transitions, EndsCancelAndTransparentPixels)
{
    const core::FrameBuffer card = test::gradientCard(64, 48);
    for (const char* id : kTransitions) {
        SCOPED_TRACE(id);
        const QSize size(64, 48);
        EXPECT_EQ(test::applyEffect(id, card, test::effectContext({{"transitionCompletion", 0.0}}, size)).constData(),
                  card.constData());
        EXPECT_EQ(test::applyEffect(id, card, test::effectContext({{"transitionCompletion", -5.0}}, size)).constData(),
                  card.constData());
        const core::FrameBuffer gone =
            test::applyEffect(id, card, test::effectContext({{"transitionCompletion", 100.0}}, size));
        // Full completion still returns a buffer of the card's size, not a null one.
        EXPECT_EQ(gone.size(), card.size());
        EXPECT_TRUE(allZero(gone));

        // Every fifth column of the card is transparent and must stay so.
        const core::FrameBuffer half =
            test::applyEffect(id, card, test::effectContext({{"transitionCompletion", 37.0}}, size));
        ASSERT_EQ(half.size(), card.size());
        for (int y = 0; y < 48; ++y) {
            // Columns 4, 9, 14 and so on are the transparent ones.
            for (int x = 4; x < 64; x += 5) {
                const float* p = half.constScanLine(y) + 4 * x;
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) << x << "," << y;
            }
        }

        // The flag is raised before the run, so each effect must give up and return null.
        std::atomic<bool> cancel = true;
        core::EffectContext cancelled = test::effectContext({{"transitionCompletion", 50.0}}, size);
        cancelled.cancel = &cancel;
        EXPECT_TRUE(test::applyEffect(id, card, cancelled).isNull());
    }
}

TEST(LinearWipe, MeasuresTheEdgeOnThePictureEvenInAGrownBuffer)
{
    const std::array<float, 4> white = {1, 1, 1, 1};
    // A 64 x 48 picture, and the same picture in a buffer grown by 10 pixels on the left.
    const struct
    {
        int bufferWidth;
        double originX;
    } layouts[] = {{64, 0}, {84, -10}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.bufferWidth);
        // Buffer columns before the picture: 0, or 10 in the grown layout.
        const int left = int(-l.originX);
        core::EffectContext context =
            test::effectContext({{"transitionCompletion", 50.0}, {"wipeAngle", 90.0}, {"feather", 0.0}}, {64, 48});
        // An origin of −10 puts picture column 0 at buffer column 10.
        context.origin = QPointF(l.originX, 0);
        const core::FrameBuffer out =
            test::applyEffect("fy.linearWipe", test::solidCard(l.bufferWidth, 48, white), context);
        for (int x = 0; x < l.bufferWidth; ++x)
            EXPECT_EQ(alphaAt(out, x, 20), x - left >= 32 ? 1.0f : 0.0f) << x;

        // Feather 20: a 20 px ramp that ends at the same moving edge.
        context.params.insert(QStringLiteral("feather"), 20.0);
        const core::FrameBuffer soft =
            test::applyEffect("fy.linearWipe", test::solidCard(l.bufferWidth, 48, white), context);
        // edge = -20 + (64 + 20) / 2 = 22: keep = (px - 22) / 20
        EXPECT_EQ(alphaAt(soft, left + 21, 5), 0.0f);
        EXPECT_NEAR(alphaAt(soft, left + 32, 5), (32.5 - 22) / 20, 1e-5);
        EXPECT_EQ(alphaAt(soft, left + 42, 5), 1.0f);
    }

    // 0 degrees wipes upward from the bottom.
    const core::FrameBuffer up =
        test::applyEffect("fy.linearWipe", test::solidCard(64, 48, white),
                          test::effectContext({{"transitionCompletion", 25.0}, {"wipeAngle", 0.0}}, {64, 48}));
    // A quarter of the 48 rows is wiped from the bottom: row 47 is cleared, row 30 is kept.
    EXPECT_EQ(alphaAt(up, 10, 47), 0.0f);
    EXPECT_EQ(alphaAt(up, 10, 30), 1.0f);
}

TEST(RadialWipe, ClearsTheSweptSector)
{
    // Probes on a 64 × 64 card centred at (32, 32) at 25 % completion. Wipe values 0, 1 and 2 are
    // clockwise, counterclockwise and both ways, as the groups below show.
    const struct
    {
        int mode;
        int x;
        int y;
        bool cleared;
    } cases[] = {
        // Clockwise 25 %: 12 to 3 o'clock.
        {0, 48, 16, true},
        {0, 60, 30, true},
        {0, 16, 16, false},
        {0, 48, 48, false},
        {0, 16, 48, false},
        // Counterclockwise 25 %: 12 to 9 o'clock.
        {1, 16, 16, true},
        {1, 48, 16, false},
        {1, 48, 48, false},
        // Both 25 %: 10:30 to 1:30.
        {2, 28, 2, true},
        {2, 38, 4, true},
        {2, 56, 20, false},
        {2, 8, 20, false},
        {2, 32, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.x << "," << c.y);
        const core::FrameBuffer out =
            test::applyEffect("fy.radialWipe", test::solidCard(64, 64, {1, 1, 1, 1}),
                              test::effectContext({{"transitionCompletion", 25.0}, {"wipe", c.mode}}, {64, 64}));
        EXPECT_EQ(alphaAt(out, c.x, c.y), c.cleared ? 0.0f : 1.0f);
    }
}

TEST(BlockDissolve, HardBlocksFollowTheSeedAndScaleWithResolution)
{
    const core::FrameBuffer card = test::solidCard(64, 48, {1, 1, 1, 1});
    // 8 × 8 blocks on 64 × 48 make an 8 × 6 grid; at 50 % a block stays when its hashed value is
    // at least 0.5.
    core::EffectContext context = test::effectContext(
        {{"transitionCompletion", 50.0}, {"blockWidth", 8.0}, {"blockHeight", 8.0}, {"softEdges", false}}, {64, 48});
    context.seed = 1234;
    const core::FrameBuffer out = test::applyEffect("fy.blockDissolve", card, context);
    int kept = 0;
    for (int by = 0; by < 6; ++by) {
        for (int bx = 0; bx < 8; ++bx) {
            // Top-left pixel of block (bx, by).
            const float a = alphaAt(out, 8 * bx, 8 * by);
            // Each block's value, hashed in 32-bit wrap-around arithmetic from the instance's seed.
            const quint32 s = fx::mix32(1234u ^ 0x4ba8dfb7u);
            const float v = fx::unit(fx::mix32(fx::mix32(s - quint32(bx) * 1918454973u) ^ (quint32(by) * 0xd8163841u)));
            ASSERT_EQ(a, v >= 0.5f ? 1.0f : 0.0f) << bx << "," << by;
            kept += a == 1.0f;
            // All 64 pixels of a block must share its alpha.
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(alphaAt(out, 8 * bx + x, 8 * by + y), a);
            }
        }
    }
    // Between 13 and 35 of the 48 blocks kept, a rough check that the values spread.
    EXPECT_GT(kept, 12);
    EXPECT_LT(kept, 36);

    // Another seed, another pattern; at half resolution the same pattern at half size.
    context.seed = 99;
    // The bytes must differ for seed 99.
    EXPECT_NE(std::memcmp(out.constData(), test::applyEffect("fy.blockDissolve", card, context).constData(),
                          sizeof(float) * 4 * out.pixelCount()),
              0);
    context.seed = 1234;
    // Scale 0.5 on a 32 × 24 frame makes blocks 4 pixels wide, so pixel (x, y) must match (2x, 2y)
    // of the full-size result.
    context.scale = 0.5;
    context.size = QSize(32, 24);
    const core::FrameBuffer half =
        test::applyEffect("fy.blockDissolve", test::solidCard(32, 24, {1, 1, 1, 1}), context);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(alphaAt(half, x, y), alphaAt(out, 2 * x, 2 * y)) << x << "," << y;
    }

    // Soft edges need blocks wider than a pixel.
    const core::FrameBuffer gradient = test::gradientCard(64, 48);
    // No block size is set here; soft and hard edges must give identical bytes.
    core::EffectContext small = test::effectContext({{"transitionCompletion", 40.0}, {"softEdges", true}}, {64, 48});
    const core::FrameBuffer soft = test::applyEffect("fy.blockDissolve", gradient, small);
    small.params.insert(QStringLiteral("softEdges"), false);
    const core::FrameBuffer hard = test::applyEffect("fy.blockDissolve", gradient, small);
    EXPECT_EQ(std::memcmp(soft.constData(), hard.constData(), sizeof(float) * 4 * soft.pixelCount()), 0);
}

// Width 20 at 50 %: in each 20-row band the first 10 rows are cleared. Column 7 is checked down to
// row 39.
TEST(VenetianBlinds, HalfwayLeavesStripesOfHalfTheWidth)
{
    const core::FrameBuffer out =
        test::applyEffect("fy.venetianBlinds", test::solidCard(64, 48, {1, 1, 1, 1}),
                          test::effectContext({{"transitionCompletion", 50.0}, {"width", 20.0}}, {64, 48}));
    for (int y = 0; y < 40; ++y)
        EXPECT_NEAR(alphaAt(out, 7, y), y % 20 < 10 ? 0.0f : 1.0f, 1e-6) << y;
    // 90 degrees turns them into columns.
    const core::FrameBuffer columns = test::applyEffect(
        "fy.venetianBlinds", test::solidCard(64, 48, {1, 1, 1, 1}),
        test::effectContext({{"transitionCompletion", 50.0}, {"width", 20.0}, {"direction", 90.0}}, {64, 48}));
    // The bands now run across x: column 5 lies in the cleared half of its band, column 15 in the
    // kept half.
    EXPECT_EQ(alphaAt(columns, 5, 3), 0.0f);
    EXPECT_EQ(alphaAt(columns, 15, 3), 1.0f);
}

} // namespace
} // namespace qv::effects
