/*
 * Checks four built-in effects: `fy.simpleChoker`, `fy.matteChoker`, `fy.setMatte` and
 * `fy.growBounds`. It starts with their registered descriptors and the bounds growth each reports
 * through `effectBounds`. Single-effect runs then check the cases: settings that return the input
 * unchanged, null input, choking and spreading an edge, thresholding the blurred alpha, picking
 * the matte channel, and cancellation. The last test renders a full project. A blur grows the
 * layer there, and set matte must still place the other layer's matte on this layer's pixel grid.
 */
#include "effects/detail/line_filter.h"
#include "effects/detail/matte_utility_effects.h"

#include "core/frame_buffer.h"
#include "model/effect_schema.h"
#include "model/layer.h"
#include "model/property.h"
#include "render/renderer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/render_fixtures.h"

#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::effectBounds;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

TEST(MatteUtility, DescriptorsAsStored)
{
    // The descriptors are only in the registry once the built-in effects are registered.
    registerBuiltInEffects();
    const struct
    {
        const char* id;
        const char* name;
        const char* category;
        const char* keys;
        bool growsBounds;
    } expected[] = {
        {"fy.simpleChoker", "Simple Choker", "Matte", "view chokeMatte", true},
        {"fy.matteChoker", "Matte Choker", "Matte",
         "geometricSoftness1 choke1 grayLevelSoftness1 geometricSoftness2 choke2 grayLevelSoftness2 iterations", true},
        {"fy.setMatte", "Set Matte", "Matte",
         "takeMatteFromLayer useForMatte invertMatte stretchMatteToFit compositeMatteWithOriginal "
         "premultiplyMatteLayer",
         false},
        {"fy.growBounds", "Grow Bounds", "Utility", "pixels", true},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* descriptor = EffectRegistry::instance().descriptor(QString::fromLatin1(e.id));
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->displayName, QString::fromLatin1(e.name));
        EXPECT_EQ(descriptor->category, QString::fromLatin1(e.category));
        EXPECT_EQ(test::paramKeys(*descriptor), QString::fromLatin1(e.keys));
        EXPECT_EQ(descriptor->growsBounds, e.growsBounds);
    }
    const auto* choker = EffectRegistry::instance().descriptor(QStringLiteral("fy.simpleChoker"));
    // By the key order above, index 1 of the simple choker is `chokeMatte`.
    EXPECT_TRUE(choker->params.at(1).scalesWithResolution);
    EXPECT_EQ(choker->params.at(1).decimals, 2);
    const auto* matte = EffectRegistry::instance().descriptor(QStringLiteral("fy.setMatte"));
    // Index 1 of set matte is `useForMatte`. The cases below use 0 to 10 of its 11 choices, with 8
    // for Full and 3 as the default.
    EXPECT_EQ(matte->params.at(1).options.size(), 11);
    EXPECT_EQ(matte->params.at(1).options.at(8), QStringLiteral("Full"));
    EXPECT_EQ(matte->params.at(1).defaultValue, QVariant(3));
    const auto* matteChoker = EffectRegistry::instance().descriptor(QStringLiteral("fy.matteChoker"));
    EXPECT_FALSE(matteChoker->params.at(1).scalesWithResolution);
    // Index 1 of the matte choker is `choke1`, which does not scale with resolution, and index 2
    // is `grayLevelSoftness1`, a percent.
    EXPECT_EQ(matteChoker->params.at(2).kind, core::ParamKindPercent);
}

TEST(MatteUtility, Bounds)
{
    const struct
    {
        const char* name;
        const char* id;
        core::EffectContext context;
        int expected;
    } cases[] = {
        {"choke inward", "fy.simpleChoker", effectContext({{"chokeMatte", 3.0}}), 0},
        {"choke -3 spreads", "fy.simpleChoker", effectContext({{"chokeMatte", -3.0}}), 4},
        {"choke -0.0005 is nothing", "fy.simpleChoker", effectContext({{"chokeMatte", -0.0005}}), 0},
        {"matte choker defaults: sigma 2", "fy.matteChoker", effectContext({}), gaussianLineFilter(2.0).margin()},
        {"two stages, three times", "fy.matteChoker", effectContext({{"geometricSoftness2", 6.0}, {"iterations", 3}}),
         3 * (gaussianLineFilter(2.0).margin() + gaussianLineFilter(3.0).margin())},
        {"matte choker at rest", "fy.matteChoker",
         effectContext({{"geometricSoftness1", 0.0}, {"choke1", 0.0}, {"grayLevelSoftness1", 100.0}}), 0},
        {"grow 10.2", "fy.growBounds", effectContext({{"pixels", 10.2}}), 11},
        {"grow not finite", "fy.growBounds", effectContext({{"pixels", NAN}}), 0},
        {"grow held at 10000", "fy.growBounds", effectContext({{"pixels", 1e9}}), 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effectBounds(c.id, c.context), c.expected);
    }
    EXPECT_EQ(gaussianLineFilter(2.0).margin(), 7);
}

TEST(MatteUtility, SettingsThatChangeNothingHandTheInputBack)
{
    const core::FrameBuffer card = test::gradientCard(20, 12);
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.simpleChoker", effectContext({{"chokeMatte", 0.001}})},
        {"fy.matteChoker",
         effectContext({{"geometricSoftness1", 0.0}, {"choke1", 0.0}, {"grayLevelSoftness1", 100.0}})},
        {"fy.growBounds", effectContext({{"pixels", 10.2}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // These settings must return the input buffer itself. For grow bounds that always holds,
        // since it only adds room.
        EXPECT_EQ(applyEffect(c.id, card, c.context).constData(), card.constData());
        // A null input gives a null output for every one of these effects.
        EXPECT_TRUE(applyEffect(c.id, core::FrameBuffer(), c.context).isNull());
    }
    EXPECT_TRUE(applyEffect("fy.setMatte", core::FrameBuffer(), effectContext({})).isNull());
}

TEST(MatteUtility, SimpleChokerMovesTheEdgeOfAnOpaqueLayer)
{
    const core::FrameBuffer opaque = test::solidCard(10, 10, {0.2f, 0.4f, 0.6f, 1});
    // Alpha along the middle row, from the left edge in.
    const struct
    {
        double choke;
        std::array<float, 5> alphas;
    } cases[] = {
        {2.0, {0, 0, 1, 1, 1}},
        {2.5, {0, 0, 0.5f, 1, 1}},
        {-3.0, {1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choke);
        const core::FrameBuffer choked =
            applyEffect("fy.simpleChoker", opaque, effectContext({{"chokeMatte", c.choke}}));
        ASSERT_EQ(choked.size(), opaque.size());
        for (int x = 0; x < 5; ++x) {
            const float a = c.alphas[std::size_t(x)];
            // The colour stays premultiplied by the new alpha.
            EXPECT_TRUE(pixelNear(choked, x, 5, {0.2f * a, 0.4f * a, 0.6f * a, a}, 1e-5f)) << x;
        }
        // The corner ring too: the border of the buffer is outside.
        EXPECT_NEAR(pixelAt(choked, 1, 1)[3], c.choke > 0 ? 0.0f : 1.0f, 1e-6f);
    }

    // Spreading a dot fills the new matte with the dot's colour, not black.
    const core::FrameBuffer dot = test::impulseCard(15, 15, 7, 7, {0, 1, 0, 1});
    const core::FrameBuffer spread = applyEffect("fy.simpleChoker", dot, effectContext({{"chokeMatte", -3.0}}));
    EXPECT_NEAR(pixelAt(spread, 7, 4)[3], 1.0f, 1e-6f);
    // (7, 4) is 3 px from the dot and gets alpha 1, and (7, 3) at 4 px gets 0. (9, 10) is sqrt(4 +
    // 9) ≈ 3.606 px away and gets 4 - 3.606 ≈ 0.394.
    EXPECT_NEAR(pixelAt(spread, 9, 10)[3], 4.0f - std::sqrt(13.0f), 1e-5f);
    EXPECT_TRUE(pixelNear(spread, 7, 3, {0, 0, 0, 0}, 0));
    const test::Rgba filled = pixelAt(spread, 9, 7);
    EXPECT_NEAR(filled[3], 1.0f, 1e-6f);
    // (9, 7) is a new part of the matte, 2 px from the dot, and it takes the dot's green rather
    // than black.
    EXPECT_NEAR(filled[1], 1.0f, 1e-4f);
    EXPECT_NEAR(filled[0], 0.0f, 1e-4f);

    // "Matte" shows the alpha as opaque grey.
    const core::FrameBuffer card = test::gradientCard(20, 12);
    const core::FrameBuffer matte = applyEffect("fy.simpleChoker", card, effectContext({{"view", 1}}));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{4, 5}, std::pair{13, 11}}) {
        const float a = pixelAt(card, x, y)[3];
        // The matte view is exact, with no tolerance: grey equal to the old alpha, with alpha 1.
        EXPECT_TRUE(pixelNear(matte, x, y, {a, a, a, 1}, 0)) << x << ", " << y;
    }
}

TEST(MatteUtility, MatteChokerThresholdsTheBlurredAlpha)
{
    // Deep inside a large layer the blur changes nothing: the defaults' threshold 75 / 254 + 0.5 and softness 0.1
    // decide alone.
    for (const float alpha : {0.8f, 0.79f, 0.5f}) {
        const core::FrameBuffer card = test::solidCard(60, 60, {0.25f * alpha, 0.5f * alpha, 0, alpha});
        const core::FrameBuffer choked = applyEffect("fy.matteChoker", card, effectContext({}));
        // The threshold is 75/254 + 0.5 ≈ 0.7953. Alpha 0.8 gives 0.0047 / 0.1 + 0.5 ≈ 0.547,
        // alpha 0.79 gives about 0.447, and alpha 0.5 clamps to 0. So the three alphas fall on
        // both sides of the threshold.
        const float expected = std::clamp((alpha - (75.0f / 254.0f + 0.5f)) / 0.1f + 0.5f, 0.0f, 1.0f);
        EXPECT_TRUE(pixelNear(choked, 30, 30, {0.25f * expected, 0.5f * expected, 0, expected}, 1e-4f)) << alpha;
        // Near the edge of the buffer the zero border pulls the alpha down.
        EXPECT_LE(pixelAt(choked, 0, 30)[3], expected);
    }
}

TEST(MatteUtility, SetMatteChannelsAndSwitches)
{
    // Straight colour (0.8, 0.4, 0.2), alpha 0.5.
    const core::FrameBuffer card = test::solidCard(6, 4, {0.4f, 0.2f, 0.1f, 0.5f});
    // Every expected pixel below is the straight colour (0.8, 0.4, 0.2) times the new alpha a.
    const core::FrameBuffer other = test::solidCard(6, 4, {0.3f, 0.6f, 0.0f, 0.6f}); // straight (0.5, 1, 0)
    const struct
    {
        const char* name;
        core::EffectContext context;
        float alpha;
    } cases[] = {
        {"off", effectContext({{"useForMatte", 10}}), 0.0f},
        {"full, composite", effectContext({{"useForMatte", 8}}), 0.5f},
        {"half, no composite", effectContext({{"useForMatte", 9}, {"compositeMatteWithOriginal", false}}), 0.5f},
        {"defaults square the alpha", effectContext({}), 0.25f},
        {"inverted alpha", effectContext({{"invertMatte", true}, {"compositeMatteWithOriginal", false}}), 0.5f},
        {"own red, premultiplied", effectContext({{"useForMatte", 0}, {"compositeMatteWithOriginal", false}}), 0.4f},
        {"own red, straight",
         effectContext({{"useForMatte", 0}, {"compositeMatteWithOriginal", false}, {"premultiplyMatteLayer", false}}),
         0.8f},
        {"choice past the end is Off", effectContext({{"useForMatte", 40}}), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const float a = c.alpha;
        EXPECT_TRUE(
            pixelNear(applyEffect("fy.setMatte", card, c.context), 2, 2, {0.8f * a, 0.4f * a, 0.2f * a, a}, 1e-6f));
    }
    // Another layer's green, premultiplied by its alpha, then composited with this layer's alpha.
    core::EffectContext fromOther = effectContext({{"useForMatte", 1}});
    fromOther.layers.insert(QStringLiteral("takeMatteFromLayer"), other);
    // The other layer's green 1 times its alpha 0.6 gives 0.6, and compositing with this layer's
    // 0.5 gives 0.3. Colour is (0.8, 0.4, 0.2) * 0.3.
    EXPECT_TRUE(pixelNear(applyEffect("fy.setMatte", card, fromOther), 1, 1, {0.24f, 0.12f, 0.06f, 0.3f}, 1e-6f));
    // An empty picture means this layer.
    core::EffectContext empty = effectContext({});
    empty.layers.insert(QStringLiteral("takeMatteFromLayer"), core::FrameBuffer());
    // The result is the same as the default case that uses no other layer: alpha 0.25.
    EXPECT_TRUE(pixelNear(applyEffect("fy.setMatte", card, empty), 0, 0, {0.2f, 0.1f, 0.05f, 0.25f}, 1e-6f));
}

TEST(MatteUtility, CancelledRendersAreEmpty)
{
    const core::FrameBuffer card = test::gradientCard(40, 40);
    std::atomic<bool> cancel{true};
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.simpleChoker", effectContext({{"chokeMatte", 2.0}})},
        {"fy.simpleChoker", effectContext({{"view", 1}})},
        {"fy.matteChoker", effectContext({})},
        {"fy.setMatte", effectContext({})},
    };
    // Each case is copied, which lets the loop set the cancel pointer on its own context.
    for (auto c : cases) {
        SCOPED_TRACE(c.id);
        c.context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(c.id, card, c.context).isNull());
    }
}

TEST(MatteUtility, SetMatteAfterAGrowingBlurLinesUpWithTheOtherLayer)
{
    registerBuiltInEffects();
    test::ProjectBuilder builder;
    builder.addSolid(10, QStringLiteral("White"), QSize(400, 300), Qt::white);
    builder.addSolid(11, QStringLiteral("Red"), QSize(400, 300), Qt::red);
    builder.addComposition(1, QStringLiteral("Comp"), QSize(1920, 1080));
    model::Layer layer = test::solidLayer(2, 10);
    model::Effect blur = model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
    blur.id = 5;
    ASSERT_TRUE(model::setPropertyValue(blur.params, u"blurriness", 20.0));
    model::Effect matte = model::schema::makeEffect(QStringLiteral("fy.setMatte"));
    matte.id = 6;
    // The matte source is layer id 3, the red solid added below, and composite is off, so its
    // matte replaces this layer's alpha.
    ASSERT_TRUE(model::setPropertyValue(matte.params, u"takeMatteFromLayer", qlonglong(3)));
    ASSERT_TRUE(model::setPropertyValue(matte.params, u"compositeMatteWithOriginal", false));
    layer.effects = {blur, matte};
    builder.addLayer(1, layer);
    // Elsewhere in the composition: the matte comes from the layer's own picture, not from where it sits.
    builder.addLayer(1, test::solidLayer(3, 11, QPointF(700, 500)));

    render::Renderer renderer(nullptr, test::smallCache());
    render::RenderRequest request = test::requestFor(builder.snapshot(), 1);
    request.layerId = 2;
    const render::RenderResult result = renderer.render(request);
    ASSERT_FALSE(result.image.isNull());
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join(u'|').toStdString();
    // The blur grows the white layer by 18 px on every side: 400 + 36 by 300 + 36, with its origin
    // at (-18, -18).
    EXPECT_EQ(QRect(result.origin, result.image.size()), QRect(-18, -18, 436, 336));
    // The other layer's edge at layer pixels 0 and 399: transparent just outside, opaque just inside, the colour the
    // blurred white.
    const int left = -result.origin.x();
    const int top = -result.origin.y();
    // The matte must line up with layer pixels 0 and 399 in x and start at row 0 in y. So it is
    // clear one pixel outside and white inside, not shifted by the blur's 18 px of growth.
    EXPECT_TRUE(pixelNear(result.image, left - 1, top + 150, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(result.image, left, top + 150, {1, 1, 1, 1}, 1e-4f));
    EXPECT_TRUE(pixelNear(result.image, left + 399, top + 150, {1, 1, 1, 1}, 1e-4f));
    EXPECT_TRUE(pixelNear(result.image, left + 400, top + 150, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(result.image, left + 200, top - 1, {0, 0, 0, 0}, 0));
    EXPECT_TRUE(pixelNear(result.image, left + 200, top, {1, 1, 1, 1}, 1e-4f));
}

} // namespace
} // namespace qv::effects::detail
