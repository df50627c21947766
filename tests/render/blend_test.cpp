/*
 * Checks the compositing helpers in blend.h, starting with the hash functions behind the dissolve
 * pattern and blendColor for single colours in each mode. It also covers blendInto, which lays a
 * CompImage (a picture and its origin in a frame shared with the destination) over a destination
 * at an opacity, mode, preserve-transparency flag and seed. blendOntoUncleared, which fills a
 * destination without reading it, is tested as well. Expected values come from worked one-pixel
 * cases, from bitwise reference loops, and from running the same blend a second way, onto a
 * cleared canvas or a stored one. Several tests also watch FrameBuffer's sharing, its
 * uniform-pixel shortcut and its pending fill, which the blends must keep consistent with the
 * pixels.
 */
#include "render/blend.h"

#include "core/frame_buffer.h"
#include "render/comp_image.h"
#include "support/pixel_checks.h"
#include "support/render_pixels.h"

#include <QPoint>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

namespace blend_test {

using namespace qv::render::detail;
using qv::core::FrameBuffer;
using qv::model::BlendMode;
using qv::test::filled;
using qv::test::pixelAt;
using qv::test::pixelNear;
using qv::test::Rgba;
using qv::test::samePixels;

namespace {

// Mode values run from 0 to AlphaAdd, so loops over 0 to kModeCount - 1 reach each of them.
constexpr int kModeCount = qv::model::BlendModeAlphaAdd + 1;

// Places an image at an origin in the shared frame. The default origin lines its top-left pixel up
// with the frame's.
CompImage layer(const FrameBuffer& image, QPoint origin = QPoint(0, 0))
{
    CompImage result;
    result.image = image;
    result.origin = origin;
    return result;
}

// Pixels that differ from each other, so misplaced rows or columns show.
FrameBuffer varied(int width, int height)
{
    FrameBuffer buffer(width, height);
    for (int y = 0; y < height; ++y) {
        float* p = buffer.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            // Alpha steps through 0.4, 0.55, 0.7, 0.85 and 1.0 as (x + 2y) % 5 goes from 0 to 4.
            // Every colour is scaled by it, so no colour exceeds its alpha.
            const float a = 0.4f + 0.6f * float((x + 2 * y) % 5) / 4.0f;
            // Red follows the column and green the row, so a misplaced row or column changes the
            // values read.
            p[0] = a * float(x % 7) / 6.0f;
            p[1] = a * float(y % 3) / 2.0f;
            p[2] = a * 0.5f;
            p[3] = a;
        }
    }
    return buffer;
}

// Compares only the three colour channels, each within the tolerance, and names the failing
// channel.
void expectColor(const Color3& actual, const Color3& expected, float tolerance = 1e-5f)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
}

} // namespace

TEST(BlendHashTest, GoldenValues)
{
    // Fixed outputs of the hash steps. A change to any of them would show here before it showed as
    // a different dissolve pattern.
    EXPECT_EQ(fmix32(0u), 0u);
    EXPECT_EQ(fmix32(1u), 0x514E28B7u);
    EXPECT_EQ(hashCombine(0u, 0u), 0x9E3779B9u);

    const std::pair<qv::model::Id, quint32> ids[] = {
        {0, 0x92CA2F0Eu}, {1, 0x16E4CAD2u}, {42, 0x1BC3BDE6u}, {qint64(1) << 32, 0x50653BEDu}, {-1, 0x7A543D4Au}};
    for (const auto& [id, hash] : ids)
        EXPECT_EQ(idHash(id), hash) << "id " << id;

    // (h >> 8) of the final hash, so the float is exact.
    struct Noise
    {
        quint32 seed;
        int x;
        int y;
        quint32 bits;
    };
    const Noise noises[] = {{0u, 0, 0, 9849706u}, {0x16E4CAD2u, 5, 7, 9309887u}, {12345u, -3, 1000, 9802764u}};
    for (const Noise& n : noises)
        EXPECT_EQ(dissolveNoise(n.seed, n.x, n.y), float(n.bits) / 16777216.0f) << n.x << ", " << n.y;
}

TEST(BlendColorTest, SeparableModes)
{
    struct Case
    {
        BlendMode mode;
        float backdrop;
        float source;
        float expected;
    };
    using namespace qv::model;
    // Each case gives one channel's backdrop Cb, source Cs and result. ColorBurn clamps a backdrop
    // of 1.5 to 1, while Add keeps 0.8 + 0.7 = 1.5. SoftLight takes a polynomial of the backdrop
    // at 0.16 and its square root at 0.64: 0.64 + 0.5 * (0.8 - 0.64) = 0.72. Divide by a zero
    // source gives 1. Normal, AlphaAdd and an unknown value return the source.
    const Case cases[] = {
        {BlendModeDarken, 0.3f, 0.6f, 0.3f},
        {BlendModeMultiply, 0.5f, 0.4f, 0.2f},
        {BlendModeColorBurn, 1.0f, 0.0f, 1.0f},
        {BlendModeColorBurn, 0.5f, 0.0f, 0.0f},
        {BlendModeColorBurn, 0.75f, 0.5f, 0.5f},
        {BlendModeColorBurn, 1.5f, 0.5f, 1.0f}, // clamped backdrop
        {BlendModeLinearBurn, 0.3f, 0.4f, 0.0f},
        {BlendModeLinearBurn, 0.8f, 0.7f, 0.5f},
        {BlendModeAdd, 0.8f, 0.7f, 1.5f}, // not clamped
        {BlendModeLinearDodge, 0.8f, 0.7f, 1.5f},
        {BlendModeLighten, 0.3f, 0.6f, 0.6f},
        {BlendModeScreen, 0.5f, 0.5f, 0.75f},
        {BlendModeColorDodge, 0.0f, 1.0f, 0.0f},
        {BlendModeColorDodge, 0.25f, 1.0f, 1.0f},
        {BlendModeColorDodge, 0.25f, 0.5f, 0.5f},
        {BlendModeOverlay, 0.25f, 0.5f, 0.25f},
        {BlendModeOverlay, 0.75f, 0.5f, 0.75f},
        {BlendModeSoftLight, 0.25f, 0.25f, 0.15625f},
        {BlendModeSoftLight, 0.16f, 0.75f, 0.279168f},
        {BlendModeSoftLight, 0.64f, 0.75f, 0.72f},
        {BlendModeHardLight, 0.5f, 0.25f, 0.25f},
        {BlendModeHardLight, 0.5f, 0.75f, 0.75f},
        {BlendModeLinearLight, 0.5f, 0.9f, 1.0f},
        {BlendModeLinearLight, 0.3f, 0.25f, 0.0f},
        {BlendModeLinearLight, 0.5f, 0.6f, 0.7f},
        {BlendModeVividLight, 0.5f, 0.25f, 0.0f},
        {BlendModeVividLight, 1.0f, 0.0f, 1.0f},
        {BlendModeVividLight, 0.5f, 0.0f, 0.0f},
        {BlendModeVividLight, 0.25f, 0.75f, 0.5f},
        {BlendModeVividLight, 0.25f, 1.0f, 1.0f},
        {BlendModePinLight, 0.8f, 0.25f, 0.5f},
        {BlendModePinLight, 0.2f, 0.75f, 0.5f},
        {BlendModeHardMix, 0.5f, 0.5f, 1.0f},
        {BlendModeHardMix, 0.4f, 0.5f, 0.0f},
        {BlendModeDifference, 0.2f, 0.7f, 0.5f},
        {BlendModeExclusion, 0.5f, 0.5f, 0.5f},
        {BlendModeSubtract, 0.3f, 0.5f, 0.0f},
        {BlendModeSubtract, 0.7f, 0.5f, 0.2f},
        {BlendModeDivide, 0.25f, 0.5f, 0.5f},
        {BlendModeDivide, 0.8f, 0.4f, 1.0f},
        {BlendModeDivide, 0.3f, 0.0f, 1.0f},
        {BlendModeNormal, 0.3f, 0.6f, 0.6f},
        {BlendModeAlphaAdd, 0.3f, 0.6f, 0.6f},
        {BlendMode(99), 0.3f, 0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << ", Cb " << c.backdrop << ", Cs " << c.source);
        // Each channel on its own: the other two carry different values that must not leak in.
        const Color3 result = blendColor(c.mode, {c.backdrop, 0.1f, 0.9f}, {c.source, 0.9f, 0.1f});
        EXPECT_NEAR(result[0], c.expected, 1e-5f);
    }
}

TEST(BlendColorTest, WholeColourModes)
{
    using namespace qv::model;
    // Lum weighs red 0.3, green 0.59 and blue 0.11: 0.06 + 0.236 + 0.066 = 0.362 here. So
    // DarkerColor and LighterColor pick the backdrop and the source whole.
    const Color3 backdrop{0.2f, 0.4f, 0.6f}; // Lum 0.362
    const Color3 source{0.8f, 0.7f, 0.1f};   // Lum 0.664
    expectColor(blendColor(BlendModeDarkerColor, backdrop, source), backdrop);
    expectColor(blendColor(BlendModeLighterColor, backdrop, source), source);
    expectColor(blendColor(BlendModeHue, backdrop, source), {0.4397143f, 0.3825714f, 0.0397143f});
    expectColor(blendColor(BlendModeSaturation, backdrop, source), {0.0785f, 0.4285f, 0.7785f});
    // The source's colour at the backdrop's Lum pushes blue below 0: ClipColor pulls it back.
    expectColor(blendColor(BlendModeColor, backdrop, source), {0.4492908f, 0.3851064f, 0.0f});
    // Luminosity moves each backdrop channel by the Lum difference 0.664 - 0.362 = 0.302, e.g. 0.2
    // + 0.302 = 0.502.
    expectColor(blendColor(BlendModeLuminosity, backdrop, source), {0.502f, 0.702f, 0.902f});
    // Above 1: the other clip.
    expectColor(blendColor(BlendModeLuminosity, {0.0f, 0.0f, 1.0f}, {0.95f, 0.95f, 0.95f}),
                {0.9438202f, 0.9438202f, 1.0f});
    // A grey has no hue to give: SetSat of equal channels is black, then lifted to the backdrop's Lum.
    expectColor(blendColor(BlendModeHue, backdrop, {0.5f, 0.5f, 0.5f}), {0.362f, 0.362f, 0.362f});
    // Saturation is the largest channel minus the smallest: 0.9 - 0.2.
    EXPECT_FLOAT_EQ(saturation({0.2f, 0.9f, 0.5f}), 0.7f);
}

TEST(BlendIntoTest, OnePixelResults)
{
    using namespace qv::model;
    struct Case
    {
        const char* name;
        BlendMode mode;
        bool preserve;
        float opacity;
        Rgba source;
        Rgba destination;
        Rgba expected;
    };
    // Colours here are premultiplied by alpha. White at half opacity over black gives 0.5. A
    // source with zero alpha but some colour still adds that colour, while an all-zero pixel
    // leaves the backdrop exact. Alpha-add sums the alphas 0.6 + 0.6 = 1.2 and divides the summed
    // colours by it, giving 0.25 at alpha 1; below 1 the opacity-scaled source is simply added.
    // The silhouette and stencil cases each scale the destination by 0.5.
    const Case cases[] = {
        {"normal at half opacity", BlendModeNormal, false, 0.5f, {1, 1, 1, 1}, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {"normal adds colour of zero alpha",
         BlendModeNormal,
         false,
         1.0f,
         {0.2f, 0, 0, 0},
         {0, 0, 0, 1},
         {0.2f, 0, 0, 1}},
        {"normal keeps the backdrop under a clear pixel",
         BlendModeNormal,
         false,
         1.0f,
         {0, 0, 0, 0},
         {0.1f, 0.2f, 0.3f, 0.4f},
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"normal preserving transparency",
         BlendModeNormal,
         true,
         0.5f,
         {1, 1, 1, 1},
         {0.25f, 0.25f, 0.25f, 0.5f},
         {0.375f, 0.375f, 0.375f, 0.5f}},
        {"screen",
         BlendModeScreen,
         false,
         1.0f,
         {0.5f, 0.5f, 0.5f, 1},
         {0.5f, 0.5f, 0.5f, 1},
         {0.75f, 0.75f, 0.75f, 1}},
        {"difference of equal colours",
         BlendModeDifference,
         false,
         1.0f,
         {0.3f, 0.6f, 0.9f, 1},
         {0.3f, 0.6f, 0.9f, 1},
         {0, 0, 0, 1}},
        // Half the result is multiply (over the backdrop's alpha), half the plain source.
        {"multiply over half alpha",
         BlendModeMultiply,
         false,
         1.0f,
         {0.4f, 0.4f, 0.4f, 1},
         {0.25f, 0.25f, 0.25f, 0.5f},
         {0.3f, 0.3f, 0.3f, 1}},
        {"multiply of a half-alpha source",
         BlendModeMultiply,
         false,
         1.0f,
         {0.2f, 0.2f, 0.2f, 0.5f},
         {0.5f, 0.5f, 0.5f, 1},
         {0.35f, 0.35f, 0.35f, 1}},
        {"alphaAdd of two 0.6 alphas",
         BlendModeAlphaAdd,
         false,
         1.0f,
         {0.3f, 0, 0, 0.6f},
         {0, 0.3f, 0, 0.6f},
         {0.25f, 0.25f, 0, 1}},
        {"alphaAdd below 1",
         BlendModeAlphaAdd,
         false,
         0.5f,
         {0.4f, 0, 0, 0.4f},
         {0, 0.3f, 0, 0.6f},
         {0.2f, 0.3f, 0, 0.8f}},
        {"alphaAdd preserving transparency",
         BlendModeAlphaAdd,
         true,
         1.0f,
         {0, 0.5f, 0, 0.5f},
         {0.25f, 0, 0, 0.5f},
         {0.125f, 0.25f, 0, 0.5f}},
        {"silhouetteAlpha",
         BlendModeSilhouetteAlpha,
         false,
         1.0f,
         {0, 0, 0, 0.5f},
         {0.4f, 0.6f, 0.8f, 1},
         {0.2f, 0.3f, 0.4f, 0.5f}},
        {"silhouetteLuma",
         BlendModeSilhouetteLuma,
         false,
         0.5f,
         {1, 1, 1, 1},
         {0.4f, 0.6f, 0.8f, 1},
         {0.2f, 0.3f, 0.4f, 0.5f}},
        {"stencilAlpha",
         BlendModeStencilAlpha,
         false,
         0.5f,
         {0, 0, 0, 1},
         {0.4f, 0.6f, 0.8f, 1},
         {0.2f, 0.3f, 0.4f, 0.5f}},
        {"a mode value outside the list acts as normal",
         BlendMode(99),
         false,
         1.0f,
         {0.2f, 0.4f, 0.6f, 1},
         {0, 0, 0, 1},
         {0.2f, 0.4f, 0.6f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBuffer destination = filled(1, 1, c.destination);
        // Seed 0: no case here uses dissolve, so the seed is never read.
        blendInto(destination, QPoint(0, 0), layer(filled(1, 1, c.source)), c.opacity, c.mode, c.preserve, 0);
        EXPECT_TRUE(pixelNear(destination, 0, 0, c.expected, 1e-5f));
    }
}

// Normal runs several pixels at once: every pixel must still get exactly the one-pixel rule, whatever its
// neighbours are, at every position in a row of odd length.
TEST(BlendIntoTest, NormalGivesEachPixelTheOnePixelRuleExactly)
{
    const float nan = std::nanf("");
    const Rgba sources[] = {
        {0, 0, 0, 0},         {0.2f, 0, 0, 0}, {0, 0, 0, -0.5f},        {0, 0, 0.1f, -0.5f}, {0.3f, 0.2f, 0.1f, 0.6f},
        {-0.0f, 0, -0.0f, 0}, {1, 1, 1, 1},    {0.1f, 0.2f, 0.3f, nan}, {0, 0, 0, 1},        {2, -1, 0.5f, 0.75f},
        {0, 0.4f, 0, 0.4f},
    };
    constexpr int kCount = int(sizeof(sources) / sizeof(sources[0]));
    for (const float opacity : {1.0f, 0.37f}) {
        for (int shift = 0; shift < 2; ++shift) {
            SCOPED_TRACE(testing::Message() << "opacity " << opacity << ", shift " << shift);
            FrameBuffer source(kCount, 2);
            FrameBuffer destination = varied(kCount, 2);
            // A -0 red in the backdrop, so a result that must keep the sign of zero is tested too.
            destination.scanLine(1)[0] = -0.0f;
            const FrameBuffer backdrop = destination.copy(destination.rect());
            // Each row and each shift rotates the source list by one column, so every value meets
            // other neighbours and sits at other positions in the row.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kCount; ++x)
                    std::copy(sources[(x + y + shift) % kCount].begin(), sources[(x + y + shift) % kCount].end(),
                              source.scanLine(y) + x * 4);
            blendInto(destination, QPoint(0, 0), layer(source), opacity, qv::model::BlendModeNormal, false, 0);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < kCount; ++x) {
                    const float* s = source.constScanLine(y) + x * 4;
                    const float* b = backdrop.constScanLine(y) + x * 4;
                    const float* d = destination.constScanLine(y) + x * 4;
                    // A pixel counts as empty when its alpha is zero or below and its colour is
                    // zero of either sign; the backdrop bits then stay. Any other pixel, a NaN
                    // alpha included, gets (1 - alpha * opacity) * b + opacity * s on every
                    // channel.
                    const bool empty = s[3] <= 0.0f && s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f;
                    const float t = 1.0f - s[3] * opacity;
                    for (int c = 0; c < 4; ++c) {
                        const float expected = empty ? b[c] : t * b[c] + opacity * s[c];
                        // Bitwise, so a lost -0 or NaN shows too.
                        EXPECT_EQ(std::bit_cast<quint32>(d[c]), std::bit_cast<quint32>(expected))
                            << "pixel " << x << "," << y << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST(BlendIntoTest, ZeroOpacityChangesNothingExceptStencilsClear)
{
    const FrameBuffer backdrop = varied(6, 5);
    for (int m = 0; m < kModeCount; ++m) {
        const auto mode = BlendMode(m);
        SCOPED_TRACE(testing::Message() << "mode " << m);
        // Stencils keep the composite only under the layer, so with no layer there they clear the
        // whole destination. Every other mode must leave the destination as it was.
        const bool stencil = mode == qv::model::BlendModeStencilAlpha || mode == qv::model::BlendModeStencilLuma;
        // Three ways to contribute nothing: zero opacity, a default CompImage with no picture, and
        // a picture whose origin is column 6, just past the six-column destination.
        for (const auto& [source, opacity] :
             {std::pair{layer(varied(3, 3), QPoint(1, 1)), 0.0f}, std::pair{CompImage(), 1.0f}, // empty source
              std::pair{layer(varied(3, 3), QPoint(6, 0)), 1.0f}}) {                            // beside
            FrameBuffer destination = backdrop;
            blendInto(destination, QPoint(0, 0), source, opacity, mode, false, 7);
            if (stencil)
                EXPECT_TRUE(samePixels(destination, filled(6, 5, {0, 0, 0, 0})));
            else
                EXPECT_TRUE(samePixels(destination, backdrop));
        }
    }
}

TEST(BlendIntoTest, PreserveTransparencyKeepsATransparentDestinationTransparent)
{
    const CompImage source = layer(varied(4, 4));
    for (int m = 0; m < kModeCount; ++m) {
        SCOPED_TRACE(testing::Message() << "mode " << m);
        // A new FrameBuffer, treated here as transparent. With preserve on, no mode may raise its
        // alpha or its colour.
        FrameBuffer destination(4, 4);
        blendInto(destination, QPoint(0, 0), source, 1.0f, BlendMode(m), true, 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_TRUE(pixelNear(destination, x, y, {0, 0, 0, 0}, 0.0f)); // -0 counts as 0
    }
}

TEST(BlendIntoTest, StencilsKeepTheCompositeOnlyUnderTheLayer)
{
    const Rgba backdrop{0.2f, 0.4f, 0.6f, 1.0f};
    // A mid-grey layer over the left half of rows 1 and 2: luma 0.5.
    const CompImage grey = layer(filled(4, 2, {0.5f, 0.5f, 0.5f, 1.0f}), QPoint(0, 1));
    FrameBuffer destination = filled(8, 4, backdrop);
    // Under the grey layer the backdrop is halved by its luma 0.5, e.g. green 0.4 becomes 0.2.
    // Every pixel outside it clears, rows 0 and 3 and columns 4 to 7 alike.
    blendInto(destination, QPoint(0, 0), grey, 1.0f, qv::model::BlendModeStencilLuma, false, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool under = x < 4 && (y == 1 || y == 2);
            const Rgba expected = under ? Rgba{0.1f, 0.2f, 0.3f, 0.5f} : Rgba{0, 0, 0, 0};
            EXPECT_TRUE(pixelNear(destination, x, y, expected, 1e-6f));
        }
    }

    // stencilAlpha on a destination placed elsewhere in the frame: the same layer now covers its columns 2..3.
    destination = filled(4, 4, backdrop);
    const CompImage half = layer(filled(4, 4, {0.0f, 0.0f, 0.0f, 0.5f}), QPoint(0, 0));
    // Column 1 lies at frame column -1, beyond the layer, and is cleared. The covered columns keep
    // half the backdrop, from the layer's 0.5 alpha.
    blendInto(destination, QPoint(-2, 0), half, 1.0f, qv::model::BlendModeStencilAlpha, false, 0);
    EXPECT_TRUE(pixelNear(destination, 2, 3, {0.1f, 0.2f, 0.3f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(destination, 3, 0, {0.1f, 0.2f, 0.3f, 0.5f}, 1e-6f));
    EXPECT_TRUE(pixelNear(destination, 1, 0, {0, 0, 0, 0}, 0.0f));
}

TEST(BlendIntoTest, PlacesTheSourceInTheSharedFrame)
{
    // Large enough for the parallel path; both images sit away from the frame's origin and overlap in part.
    const QPoint destinationOrigin(-5, 10);
    const FrameBuffer backdrop = varied(256, 256);
    const FrameBuffer picture = varied(300, 200);
    const QPoint sourceOrigin(20, 30);
    FrameBuffer destination = backdrop;
    const FrameBuffer shared = destination;
    blendInto(destination, destinationOrigin, layer(picture, sourceOrigin), 1.0f, qv::model::BlendModeNormal, false, 0);
    EXPECT_TRUE(samePixels(shared, backdrop)); // the destination detached before writing

    for (const QPoint local : {QPoint(0, 0), QPoint(24, 19), QPoint(25, 20), QPoint(255, 255), QPoint(100, 219),
                               QPoint(100, 220), QPoint(255, 30)}) {
        SCOPED_TRACE(testing::Message() << local.x() << ", " << local.y());
        // Destination pixel p sits at frame p + (-5, 10), and thus at picture pixel p + (-25,
        // -20). So (25, 20) meets the picture's first pixel, (24, 19) misses it by one, and (100,
        // 220) falls one row below its 200.
        const QPoint inSource = local + destinationOrigin - sourceOrigin;
        const Rgba d = pixelAt(backdrop, local.x(), local.y());
        if (inSource.x() < 0 || inSource.y() < 0 || inSource.x() >= 300 || inSource.y() >= 200) {
            EXPECT_TRUE(pixelNear(destination, local.x(), local.y(), d, 0.0f));
            continue;
        }
        const Rgba s = pixelAt(picture, inSource.x(), inSource.y());
        // Premultiplied over: the source plus the backdrop scaled by one minus the source alpha,
        // on all four channels.
        const float t = 1.0f - s[3];
        EXPECT_TRUE(pixelNear(destination, local.x(), local.y(),
                              {t * d[0] + s[0], t * d[1] + s[1], t * d[2] + s[2], t * d[3] + s[3]}, 1e-6f));
    }
}

TEST(BlendIntoTest, DissolveDrawsAFixedPatternFromTheSeed)
{
    const Rgba black{0, 0, 0, 1};
    const CompImage opaque = layer(filled(128, 128, {0.1f, 0.2f, 0.4f, 1.0f}), QPoint(-20, 40));

    FrameBuffer full = filled(128, 128, black);
    // A fully opaque layer replaces every pixel, whatever the noise draws.
    blendInto(full, QPoint(-20, 40), opaque, 1.0f, qv::model::BlendModeDissolve, false, 11);
    EXPECT_TRUE(samePixels(full, filled(128, 128, {0.1f, 0.2f, 0.4f, 1.0f})));

    // A half-alpha layer: the replaced pixels take its unpremultiplied colour, opaque.
    const CompImage half = layer(filled(128, 128, {0.05f, 0.1f, 0.2f, 0.5f}), QPoint(-20, 40));
    FrameBuffer first = filled(128, 128, black);
    blendInto(first, QPoint(-20, 40), half, 1.0f, qv::model::BlendModeDissolve, false, 11);
    int replaced = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            // The pattern belongs to frame positions, not to buffer positions.
            const bool hit = dissolveNoise(11, x - 20, y + 40) < 0.5f;
            replaced += hit;
            // A pixel is replaced where the seed's noise at its frame position falls below 0.5,
            // the layer's alpha. It then takes the colour 0.05 / 0.5 = 0.1 and so on at alpha 1;
            // other pixels keep the black backdrop.
            ASSERT_TRUE(pixelNear(first, x, y, hit ? Rgba{0.1f, 0.2f, 0.4f, 1.0f} : black, 1e-6f));
        }
    }
    // Between 45 % and 55 % of the pixels must be replaced, as a noise spread over [0, 1) gives.
    EXPECT_GT(replaced, 128 * 128 * 45 / 100);
    EXPECT_LT(replaced, 128 * 128 * 55 / 100);

    FrameBuffer again = filled(128, 128, black);
    blendInto(again, QPoint(-20, 40), half, 1.0f, qv::model::BlendModeDissolve, false, 11);
    // The same seed redraws the same pattern, and seed 12 draws a different one.
    EXPECT_TRUE(samePixels(again, first));
    FrameBuffer otherSeed = filled(128, 128, black);
    blendInto(otherSeed, QPoint(-20, 40), half, 1.0f, qv::model::BlendModeDissolve, false, 12);
    EXPECT_FALSE(samePixels(otherSeed, first));
}

// A destination never cleared comes out bit for bit as blendInto leaves a cleared one, wherever the blend reaches
// every pixel (odd widths reach the single-pixel tail); it is left alone wherever it does not.
TEST(BlendIntoTest, BlendOntoUnclearedMatchesTheBlendOntoClearedBits)
{
    const float nan = std::nanf("");
    const Rgba sources[] = {
        {0, 0, 0, 0},        {0.2f, 0, 0, 0}, {0, 0, 0, -0.5f},        {-0.0f, 0, -0.0f, 0}, {0.3f, 0.2f, 0.1f, 0.6f},
        {-0.0f, 0, 0, 1.5f}, {1, 1, 1, 1},    {0.1f, 0.2f, 0.3f, nan}, {2, -1, 0.5f, 0.75f},
    };
    constexpr int kCount = int(sizeof(sources) / sizeof(sources[0]));
    // A source larger than the destination, placed so the destination sits inside it at an offset.
    FrameBuffer source(kCount + 3, 5);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            std::copy(sources[(x + 2 * y) % kCount].begin(), sources[(x + 2 * y) % kCount].end(),
                      source.scanLine(y) + x * 4);
    // At origin (-2, -1) the source, kCount + 3 columns by 5 rows, covers frame columns -2 to
    // kCount and rows -1 to 3. So both destination widths and all three rows lie inside it.
    const CompImage over = layer(source, QPoint(-2, -1));
    // NaN and out-of-range values: any of them reaching the result would break the bitwise match.
    const Rgba garbage = {nan, -7.0f, 3.0f, nan};
    for (const float opacity : {1.0f, 0.37f}) {
        for (const int width : {kCount, 1}) {
            SCOPED_TRACE(testing::Message() << "opacity " << opacity << ", width " << width);
            FrameBuffer expected(width, 3);
            // The reference: blendInto onto a new, cleared buffer of the same size.
            blendInto(expected, QPoint(0, 0), over, opacity, qv::model::BlendModeNormal, false, 0);
            FrameBuffer uncleared = filled(width, 3, garbage);
            // It must accept the call and overwrite every float, leaving none of the garbage
            // behind.
            ASSERT_TRUE(blendOntoUncleared(uncleared, QPoint(0, 0), over, opacity, qv::model::BlendModeNormal, false));
            const qsizetype floats = qsizetype(width) * 3 * 4;
            for (qsizetype i = 0; i < floats; ++i)
                ASSERT_EQ(std::bit_cast<quint32>(uncleared.constData()[i]),
                          std::bit_cast<quint32>(expected.constData()[i]))
                    << "float " << i;
        }
    }

    const struct
    {
        const char* name;
        QPoint origin;
        float opacity;
        BlendMode mode;
        bool preserve;
    } refused[] = {
        {"short of the right edge", QPoint(-2, -1), 1.0f, qv::model::BlendModeNormal, false},
        {"below the top edge", QPoint(0, 1), 1.0f, qv::model::BlendModeNormal, false},
        {"no opacity", QPoint(-2, -1), 0.0f, qv::model::BlendModeNormal, false},
        {"NaN opacity", QPoint(-2, -1), nan, qv::model::BlendModeNormal, false},
        {"another mode", QPoint(-2, -1), 1.0f, qv::model::BlendModeMultiply, false},
        {"preserve transparency", QPoint(-2, -1), 1.0f, qv::model::BlendModeNormal, true},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Wider than the source reaches in the first case only.
        FrameBuffer destination =
            filled(std::strcmp(c.name, "short of the right edge") == 0 ? kCount + 2 : kCount, 3, garbage);
        const FrameBuffer before = destination.copy(destination.rect());
        EXPECT_FALSE(
            blendOntoUncleared(destination, QPoint(0, 0), layer(source, c.origin), c.opacity, c.mode, c.preserve));
        EXPECT_EQ(destination.constData(), before.constData()) << "left untouched, not even detached";
    }
}

// A source made by fill is blended from its one pixel and filled in; the canvas must get the very bits the blend of
// the same pixels, read one by one, gives over a cleared canvas. Sizes with odd widths reach the single-pixel tail of
// the row loop.
TEST(BlendIntoTest, BlendOntoUnclearedOfAFilledSourceGivesTheBitsOfTheReadOne)
{
    const float nan = std::nanf("");
    const Rgba values[] = {
        {0.3f, 0.2f, 0.1f, 0.6f},
        {-0.0f, 0.5f, -0.0f, 1.0f},
        {0.1f, nan, 0.3f, 0.5f},
        {0.2f, 0.4f, 0.6f, nan},
        {1.5f, 2.0f, -1.0f, 1.75f},
        {0.2f, 0.1f, 0.0f, 0.0f},
        {0, 0, 0, 0},
        {-0.0f, 0, -0.0f, -0.0f},
        {0, 0, 0, -0.5f},
        {1, 1, 1, 1},
    };
    // Sizes run from a single pixel to 256 by 129, which covers odd widths and larger canvases.
    const QSize sizes[] = {{1, 1}, {3, 2}, {17, 5}, {256, 129}};
    const Rgba garbage = {nan, -7.0f, 3.0f, nan};
    // The values include NaN in a colour and in alpha, signed zeros, negative and zero alpha, and
    // over-range colours. Opacities go down to 1e-30. The fill shortcut must give the same bits as
    // a per-pixel read for each of them.
    for (const Rgba& v : values) {
        for (const float opacity : {1.0f, 0.37f, 1e-30f}) {
            for (const QSize size : sizes) {
                SCOPED_TRACE(testing::Message()
                             << "value " << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << ", opacity " << opacity
                             << ", " << size.width() << "x" << size.height());
                // The filled source is larger than the canvas and placed so the canvas lies inside it.
                const FrameBuffer uniform = filled(size.width() + 2, size.height() + 1, v);
                ASSERT_NE(uniform.uniformPixel(), nullptr);
                FrameBuffer read = uniform.copy(uniform.rect());
                read.data(); // the same pixels, no longer known to be alike
                ASSERT_EQ(read.uniformPixel(), nullptr);

                FrameBuffer expected(size.width(), size.height());
                // The reference: the readable copy blended pixel by pixel onto a cleared canvas at
                // the same offset.
                blendInto(expected, QPoint(0, 0), layer(read, QPoint(-1, -1)), opacity, qv::model::BlendModeNormal,
                          false, 0);
                FrameBuffer canvas = filled(size.width(), size.height(), garbage);
                ASSERT_TRUE(blendOntoUncleared(canvas, QPoint(0, 0), layer(uniform, QPoint(-1, -1)), opacity,
                                               qv::model::BlendModeNormal, false));
                // Compared by bytes, so NaN payloads and signed zeros must match too.
                ASSERT_EQ(std::memcmp(canvas.constData(), expected.constData(),
                                      std::size_t(canvas.pixelCount()) * 4 * sizeof(float)),
                          0);
            }
        }
    }
}

// A filled source written afterwards blends as the pixels it holds, not as the value it was filled with.
TEST(BlendIntoTest, BlendOntoUnclearedReadsAFilledSourceWrittenSince)
{
    for (const bool viaData : {true, false}) {
        FrameBuffer source = filled(9, 4, {0.5f, 0.5f, 0.5f, 1.0f});
        // Writes one pixel of the filled source through data() or through scanLine(). Either way
        // must stop the source from being blended as its fill value.
        float* p = viaData ? source.data() + (2 * 9 + 7) * 4 : source.scanLine(2) + 7 * 4;
        p[0] = 1.0f;
        p[3] = 0.25f;
        FrameBuffer canvas(9, 4);
        ASSERT_TRUE(blendOntoUncleared(canvas, QPoint(0, 0), layer(source), 1.0f, qv::model::BlendModeNormal, false));
        // Normal onto a destination taken as clear yields each source pixel itself. So the canvas
        // must equal the whole source, including the changed pixel (1, 0.5, 0.5, 0.25).
        EXPECT_TRUE(samePixels(canvas, source)) << (viaData ? "data()" : "scanLine()");
    }
}

// Layers blended onto a canvas whose fill is still pending store only the rows they cover; the canvas then reads as
// the same blends onto a stored one, in every mode (a stencil writes every row, so it stores the fill). The second
// layer reaches rows on both sides of those the first stored, and the large canvas takes the parallel path.
TEST(BlendIntoTest, BlendOntoAPendingFillStoresOnlyTheLayersRows)
{
    struct Layout
    {
        QSize canvas;
        QRect first;
        QRect second;
        std::pair<int, int> band;
    };
    // Each band is the rows stored after both layers. In the first layout, rows 7 to 9 and then 4
    // to 15 give 4 to 16. In the third, rows 120 to 159 and 10 to 39 give 10 to 160, with the rows
    // between them stored too, so the stored rows stay one span. In the second, the layer above
    // the canvas is clipped at row 0, giving 0 to 180.
    const Layout layouts[] = {
        {{9, 20}, {3, 7, 5, 3}, {1, 4, 7, 12}, {4, 16}},
        {{300, 200}, {10, 30, 250, 150}, {-5, -10, 320, 70}, {0, 180}},
        {{300, 200}, {0, 120, 300, 40}, {20, 10, 200, 30}, {10, 160}},
    };
    const Rgba backdrop = {0.2f, 0.3f, 0.4f, 0.8f};
    for (const Layout& l : layouts) {
        const FrameBuffer first = varied(l.first.width(), l.first.height());
        const FrameBuffer second = varied(l.second.width(), l.second.height());
        for (int m = 0; m < kModeCount; ++m) {
            const auto mode = BlendMode(m);
            SCOPED_TRACE(testing::Message() << "mode " << m << ", canvas " << l.canvas.width());
            // uninitialized followed by fill leaves the fill pending. filled followed by data()
            // stores it, as the assert confirms.
            FrameBuffer pending = FrameBuffer::uninitialized(l.canvas.width(), l.canvas.height());
            pending.fill(backdrop[0], backdrop[1], backdrop[2], backdrop[3]);
            FrameBuffer stored = filled(l.canvas.width(), l.canvas.height(), backdrop);
            stored.data();
            ASSERT_EQ(stored.pendingFill().value, nullptr);
            const bool stencil = mode == qv::model::BlendModeStencilAlpha || mode == qv::model::BlendModeStencilLuma;
            for (FrameBuffer* canvas : {&pending, &stored}) {
                // Both canvases get the same two layers with the same opacities, modes and seeds,
                // so only how the fill is held differs.
                blendInto(*canvas, QPoint(0, 0), layer(first, l.first.topLeft()), 0.8f, mode, false, 5);
                // After the first layer, the pending canvas must have stored exactly that layer's
                // rows, from its top to its top plus its height.
                if (canvas == &pending && !stencil) {
                    const FrameBuffer::PendingFill left = pending.pendingFill();
                    ASSERT_NE(left.value, nullptr);
                    EXPECT_EQ(std::pair(left.top, left.bottom),
                              std::pair(l.first.top(), l.first.top() + l.first.height()));
                }
                blendInto(*canvas, QPoint(0, 0), layer(second, l.second.topLeft()), 0.6f, mode, false, 9);
            }
            const FrameBuffer::PendingFill left = pending.pendingFill();
            // Stencils leave no pending fill. Other modes leave none when the band spans the whole
            // canvas, and otherwise exactly the expected band.
            if (stencil) {
                EXPECT_EQ(left.value, nullptr);
            } else if (l.band == std::pair(0, l.canvas.height())) {
                EXPECT_EQ(left.value, nullptr) << "every row written";
            } else {
                ASSERT_NE(left.value, nullptr);
                EXPECT_EQ(std::pair(left.top, left.bottom), l.band);
            }
            // However much of the fill was stored, every pixel must read the same as on the canvas
            // whose fill was stored from the start.
            EXPECT_TRUE(samePixels(pending, stored));
        }
    }
}

} // namespace blend_test
