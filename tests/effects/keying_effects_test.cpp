/*
 * Tests the four keying effects "fy.chromaKey", "fy.lumaKey", "fy.colorRange" and
 * "fy.spillSuppressor". First it checks their registered descriptors; this test calls
 * registerBuiltInEffects before querying the registry. Then it checks that neutral settings return
 * the input buffer itself and that empty input gives a null result. The keying tests build small
 * one-row cards with swatches and grey, then compare the alpha of each pixel against a table of
 * expected values. Chroma key is also checked in its Matte and Status views and with feathering,
 * and every effect must return a null buffer when cancelled.
 */
#include "effects/detail/keying_effects.h"

#include "core/frame_buffer.h"

#include "support/effect_fixtures.h"
#include "support/pixel_checks.h"

#include <QColor>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>

namespace qv::effects::detail {
namespace {

using test::applyEffect;
using test::effectContext;
using test::pixelAt;
using test::pixelNear;

// Used both as the expected default screen colour in the descriptor and to paint the screen half
// of the chroma card.
const QColor kGreen(0, 177, 64);

// Opaque pixels of these straight colours, one per column.
core::FrameBuffer swatches(std::initializer_list<test::Rgba> colours)
{
    // One pixel per colour, with all four components copied exactly as given, alpha included.
    core::FrameBuffer card(int(colours.size()), 1);
    float* p = card.scanLine(0);
    for (const test::Rgba& c : colours) {
        for (int i = 0; i < 4; ++i)
            p[i] = c[std::size_t(i)];
        p += 4;
    }
    return card;
}

test::Rgba grey(float v)
{
    return {v, v, v, 1};
}

TEST(KeyingEffects, DescriptorsAsStored)
{
    registerBuiltInEffects();
    const struct
    {
        const char* id;
        const char* name;
        // Parameter keys are compared as one space-separated string, so both their order and their
        // count matter.
        const char* keys;
    } expected[] = {
        {"fy.chromaKey", "Chroma Key",
         "screenColor tolerance softness edgeFeather spillSuppression clipBlack clipWhite view"},
        {"fy.lumaKey", "Luma Key", "keyType threshold tolerance edgeThin edgeFeather"},
        {"fy.colorRange", "Color Range", "fuzziness colorSpace minLYR maxLYR minAUG maxAUG minBVB maxBVB"},
        {"fy.spillSuppressor", "Spill Suppressor", "colorToSuppress suppression"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* descriptor = EffectRegistry::instance().descriptor(QString::fromLatin1(e.id));
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->displayName, QString::fromLatin1(e.name));
        EXPECT_EQ(descriptor->category, QStringLiteral("Keying"));
        EXPECT_FALSE(descriptor->growsBounds);
        EXPECT_EQ(test::paramKeys(*descriptor), QString::fromLatin1(e.keys));
    }
    const auto* chroma = EffectRegistry::instance().descriptor(QStringLiteral("fy.chromaKey"));
    // The indexes follow the key order above: 0 is screenColor, 3 is edgeFeather and 7 is view.
    EXPECT_EQ(chroma->params.at(0).defaultValue.value<QColor>(), kGreen);
    EXPECT_EQ(chroma->params.at(0).label, QStringLiteral("Screen Colour"));
    EXPECT_TRUE(chroma->params.at(3).scalesWithResolution);
    EXPECT_EQ(chroma->params.at(7).options,
              QStringList({QStringLiteral("Final Result"), QStringLiteral("Matte"), QStringLiteral("Status")}));
    const auto* range = EffectRegistry::instance().descriptor(QStringLiteral("fy.colorRange"));
    // For colour range, index 0 is fuzziness and index 2 is minLYR.
    EXPECT_EQ(range->params.at(0).sliderMax, 100);
    EXPECT_EQ(range->params.at(2).label, QStringLiteral("Min (L, Y, R)"));
}

TEST(KeyingEffects, NeutralSettingsHandTheInputBack)
{
    const core::FrameBuffer card = test::gradientCard(20, 12);
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.spillSuppressor", effectContext({{"suppression", 0.0}})},
        {"fy.spillSuppressor", effectContext({{"colorToSuppress", QColor(128, 128, 128)}})},
        {"fy.chromaKey", effectContext({{"screenColor", QColor(90, 90, 90)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(applyEffect(c.id, card, c.context).constData(), card.constData());
    }
    // A default-constructed, empty FrameBuffer must give a null result from every keying effect.
    for (const char* id : {"fy.chromaKey", "fy.lumaKey", "fy.colorRange", "fy.spillSuppressor"})
        EXPECT_TRUE(applyEffect(id, core::FrameBuffer(), effectContext({})).isNull()) << id;
}

TEST(KeyingEffects, LumaKeyKeysByBrightness)
{
    // L = 153, 102, 128 and 129 on the 0..255 scale.
    const core::FrameBuffer card = swatches({grey(0.6f), grey(0.4f), grey(128 / 255.0f), grey(129 / 255.0f)});
    const struct
    {
        const char* name;
        core::EffectContext context;
        std::array<float, 4> alphas;
    } cases[] = {
        {"defaults", effectContext({}), {0, 1, 0.5f, 0}},
        {"darker", effectContext({{"keyType", 1}}), {1, 0, 0.5f, 1}},
        {"similar, tolerance 0", effectContext({{"keyType", 2}}), {1, 1, 0.5f, 1}},
        {"dissimilar, tolerance 10", effectContext({{"keyType", 3}, {"tolerance", 10.0}}), {0, 0, 1, 1}},
        {"edge thin 0.001 is nothing", effectContext({{"edgeThin", 0.001}, {"edgeFeather", 0.001}}), {0, 1, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::FrameBuffer keyed = applyEffect("fy.lumaKey", card, c.context);
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(pixelAt(keyed, x, 0)[3], c.alphas[std::size_t(x)], 1e-4f) << x;
    }

    // Edge thin moves the edge between kept dark and removed bright pixels.
    core::FrameBuffer bar = test::solidCard(12, 1, {1, 1, 1, 1});
    // The first six pixels are opaque 0.2 grey, kept as dark; the last six are opaque white,
    // removed as bright.
    std::fill(bar.scanLine(0), bar.scanLine(0) + 6 * 4, 0.2f);
    for (int x = 0; x < 6; ++x)
        bar.scanLine(0)[4 * x + 3] = 1.0f;
    const core::FrameBuffer thinned = applyEffect("fy.lumaKey", bar, effectContext({{"edgeThin", 2.0}}));
    // Worked example: an edge thin of 2 removes dark pixels 4 and 5, so the kept run becomes 0..3.
    // White pixel 8 stays removed.
    EXPECT_NEAR(pixelAt(thinned, 3, 0)[3], 1.0f, 1e-6f);
    EXPECT_NEAR(pixelAt(thinned, 4, 0)[3], 0.0f, 1e-6f);
    EXPECT_NEAR(pixelAt(thinned, 8, 0)[3], 0.0f, 1e-6f);
}

TEST(KeyingEffects, ColorRangeKeysABoxOfColours)
{
    // Black, a 1/255 grey, a 1/255 blue, a mid green at (76.5, 153, 51) on the 0..255 scale, and
    // white.
    const core::FrameBuffer card =
        swatches({grey(0), grey(1 / 255.0f), {0, 0, 1 / 255.0f, 1}, {0.3f, 0.6f, 0.2f, 1}, grey(1)});
    const struct
    {
        const char* name;
        core::EffectContext context;
        std::array<float, 5> alphas;
    } cases[] = {
        {"defaults remove nothing", effectContext({}), {1, 1, 1, 1, 1}},
        {"rgb at 0 removes black only", effectContext({{"colorSpace", 2}}), {0, 1, 1, 1, 1}},
        {"rgb box, swapped bounds",
         effectContext({{"colorSpace", 2},
                        {"minLYR", 80.0},
                        {"maxLYR", 70.0},
                        {"minAUG", 160.0},
                        {"maxAUG", 150.0},
                        {"minBVB", 40.0},
                        {"maxBVB", 60.0}}),
         {1, 1, 1, 0, 1}},
        {"fuzziness ramps outside the box",
         effectContext({{"colorSpace", 2}, {"fuzziness", 4.0}, {"maxLYR", 0.0}, {"maxAUG", 0.0}, {"maxBVB", 0.0}}),
         {0, 0.25f, 0.25f, 1, 1}},
        // L* of 1/255 grey is 0.274, of 1/255 blue 0.0198, on a scale of 2.55 per unit.
        {"lab black", effectContext({{"maxAUG", 255.0}, {"maxBVB", 255.0}}), {0, 0.6992f, 0.0505f, 1, 1}},
        {"yuv white",
         effectContext({{"colorSpace", 1}, {"minLYR", 250.0}, {"maxLYR", 255.0}, {"maxAUG", 255.0}, {"maxBVB", 255.0}}),
         {1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const core::FrameBuffer keyed = applyEffect("fy.colorRange", card, c.context);
        for (int x = 0; x < 5; ++x)
            EXPECT_NEAR(pixelAt(keyed, x, 0)[3], c.alphas[std::size_t(x)], 2e-3f) << x;
    }
}

TEST(KeyingEffects, SpillSuppressorRemovesTheKeyHueButKeepsLuminance)
{
    // Opaque green, opaque red, and green at half alpha stored premultiplied.
    const core::FrameBuffer card = swatches({{0, 1, 0, 1}, {1, 0, 0, 1}, {0, 0.5f, 0, 0.5f}});
    const core::FrameBuffer out = applyEffect("fy.spillSuppressor", card, effectContext({}));
    // Returns the Rec. 709 luma plus the blue- and red-difference channels, scaled as in Rec. 709
    // YCbCr.
    const auto difference = [](const test::Rgba& c) {
        const float y = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
        return std::array<float, 3>{y, (c[2] - y) * 0.53890926f, (c[0] - y) * 0.63500124f};
    };
    // The key's unit direction in the Cb-Cr plane, taken from (0, 177, 64).
    const auto key = difference({0, 177 / 255.0f, 64 / 255.0f, 1});
    const float m = std::hypot(key[1], key[2]);
    const float kCb = key[1] / m;
    const float kCr = key[2] / m;
    for (const int x : {0, 2}) {
        SCOPED_TRACE(x);
        test::Rgba green = pixelAt(out, x, 0);
        const float a = green[3];
        EXPECT_FLOAT_EQ(a, x == 0 ? 1.0f : 0.5f);
        for (int c = 0; c < 3; ++c)
            green[std::size_t(c)] /= a;
        const auto d = difference(green);
        // Green's luma of 0.7152 must survive suppression unchanged.
        EXPECT_NEAR(d[0], 0.7152f, 1e-5f);
        const float projection = kCb * d[1] + kCr * d[2];
        const float distance = std::abs(kCb * d[2] - kCr * d[1]);
        // The chroma left along the key direction must be a fixed fraction of the chroma across
        // it. The distance check shows that the colour is not flattened to grey.
        EXPECT_NEAR(projection, 0.57735f * distance, 1e-5f);
        EXPECT_GT(distance, 0.1f);
    }
    // Red lies far from the key, so it must come out exactly as it went in.
    EXPECT_EQ(pixelAt(out, 1, 0), pixelAt(card, 1, 0));
}

TEST(KeyingEffects, ChromaKeyRemovesTheScreenAndKeepsTheForeground)
{
    // The screen colour on the left half, a warm foreground on the right, a clear pixel in a corner.
    core::FrameBuffer card(40, 30);
    for (int y = 0; y < 30; ++y) {
        float* p = card.scanLine(y);
        for (int x = 0; x < 40; ++x, p += 4) {
            const bool screen = x < 20;
            p[0] = screen ? 0.0f : 0.8f;
            p[1] = screen ? float(kGreen.greenF()) : 0.5f;
            p[2] = screen ? float(kGreen.blueF()) : 0.3f;
            p[3] = 1.0f;
        }
    }
    std::fill(card.scanLine(0) + 39 * 4, card.scanLine(0) + 40 * 4, 0.0f);

    const core::FrameBuffer final = applyEffect("fy.chromaKey", card, effectContext({}));
    ASSERT_EQ(final.size(), card.size());
    // A screen pixel becomes all zeros, a foreground pixel is kept within 1e-3, and the cleared
    // pixel stays exactly zero.
    EXPECT_TRUE(pixelNear(final, 5, 15, {0, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(pixelNear(final, 35, 15, {0.8f, 0.5f, 0.3f, 1}, 1e-3f));
    EXPECT_TRUE(pixelNear(final, 39, 0, {0, 0, 0, 0}, 0));

    const core::FrameBuffer matte = applyEffect("fy.chromaKey", card, effectContext({{"view", 1}}));
    // The matte is opaque: black where the key removes and white where it keeps. The
    // already-transparent pixel is black.
    EXPECT_TRUE(pixelNear(matte, 5, 15, {0, 0, 0, 1}, 1e-6f));
    EXPECT_TRUE(pixelNear(matte, 35, 15, {1, 1, 1, 1}, 1e-3f));
    EXPECT_TRUE(pixelNear(matte, 39, 0, {0, 0, 0, 1}, 0));

    // "Status" shows only 0, 0.5 and 1, on a picture of every kind of pixel.
    const core::FrameBuffer gradient = test::gradientCard(48, 32);
    // The gradient card gives a wide mix of pixels. Every Status pixel must be opaque, and red is
    // collected to check the allowed levels.
    const core::FrameBuffer status = applyEffect("fy.chromaKey", gradient, effectContext({{"view", 2}}));
    std::set<float> values;
    for (int y = 0; y < status.height(); ++y) {
        for (int x = 0; x < status.width(); ++x) {
            const test::Rgba p = pixelAt(status, x, y);
            EXPECT_EQ(p[3], 1.0f);
            values.insert(p[0]);
        }
    }
    for (const float v : values)
        EXPECT_TRUE(v == 0.0f || v == 0.5f || v == 1.0f) << v;
    EXPECT_TRUE(values.count(0.0f));

    // A feathered edge never makes the matte larger.
    const core::FrameBuffer feathered =
        applyEffect("fy.chromaKey", card, effectContext({{"view", 1}, {"edgeFeather", 6.0}}));
    // Feathering may only lower the matte. Column 21, one pixel into the foreground, must drop
    // below 0.9.
    for (int x = 0; x < 40; ++x)
        EXPECT_LE(pixelAt(feathered, x, 15)[0], pixelAt(matte, x, 15)[0] + 1e-6f) << x;
    EXPECT_LT(pixelAt(feathered, 21, 15)[0], 0.9f);
}

TEST(KeyingEffects, CancelledRendersAreEmpty)
{
    const core::FrameBuffer card = test::gradientCard(40, 40);
    std::atomic<bool> cancel{true};
    const struct
    {
        const char* id;
        core::EffectContext context;
    } cases[] = {
        {"fy.chromaKey", effectContext({})},  {"fy.chromaKey", effectContext({{"edgeFeather", 4.0}})},
        {"fy.lumaKey", effectContext({})},    {"fy.lumaKey", effectContext({{"edgeThin", 2.0}})},
        {"fy.colorRange", effectContext({})}, {"fy.spillSuppressor", effectContext({})},
    };
    // Each case is copied, because the table is const, so the cancel pointer goes on the copy. The
    // feather and edge-thin rows make sure the extra passes also stop when cancelled.
    for (auto c : cases) {
        SCOPED_TRACE(c.id);
        c.context.cancel = &cancel;
        EXPECT_TRUE(applyEffect(c.id, card, c.context).isNull());
    }
}

} // namespace
} // namespace qv::effects::detail
