/*
 * Checks the colour helpers. parseColor turns text into a QColor through an output pointer and
 * returns whether it succeeded. formatColor writes hex text. interpolateColor blends two colours
 * by a factor. All parse cases run from one table against a sentinel output, so a text that fails
 * must leave the output exactly as it was. The format test feeds its own output back through
 * parseColor to show the writer and the reader agree.
 */
#include "model/color.h"

#include "support/qt_printers.h"

#include <QColor>
#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

namespace qv::model {
namespace {

// One row of the parse table: the text handed to parseColor and the exact colour it must produce.
struct ParseCase
{
    const char* text;
    std::optional<QColor> expected; // nullopt: the text names no colour
};

TEST(ColorTest, ParseColorReadsEveryFormAndLeavesOutputAloneOnFailure)
{
    // Short hex forms double each digit, and the four-digit form puts alpha first, so "#8f00"
    // gives alpha 0x88 and red 0xff. Functional components accept integers, percentages and
    // exponents, round half away from zero, then clamp to 0..255. Alpha is a fraction of 255: 0.5
    // gives 127.5, which rounds to 128, and 4 gives 1020, which clamps to 255.
    const ParseCase cases[] = {
        {" None ", QColor(0, 0, 0, 0)},
        {"TRANSPARENT", QColor(0, 0, 0, 0)},
        {"#8f00", QColor(0xff, 0, 0, 0x88)}, // a, r, g, b doubled: alpha first
        {"#8F0c", QColor(0xff, 0, 0xcc, 0x88)},
        {"#f00", QColor(255, 0, 0)},
        {"#80ff0000", QColor(255, 0, 0, 128)},
        {"#00ff00", QColor(0, 255, 0)},
        {"steelblue", QColor(70, 130, 180)},
        {"rgb(100%, 0, 0)", QColor(255, 0, 0)},
        {"rgba(0, 0, 255, 0.5)", QColor(0, 0, 255, 128)},
        {"rgba(0,0,0,50%)", QColor(0, 0, 0, 128)},
        {"rgb(300, -5, 12.4)", QColor(255, 0, 12)},
        {"rgb(12.5, 13.5, -0.5)", QColor(13, 14, 0)}, // halves away from zero, then clamp
        {"rgb(1.5e2, +7, 0)", QColor(150, 7, 0)},
        {"  rgb( 10 , 20 , 30 )  ", QColor(10, 20, 30)},
        {"rgb(1, 2, 3, 4, 5)", QColor(1, 2, 3, 255)},  // alpha 4 * 255 clamps; the fifth part is ignored
        {"rgb(1, 2, 3, 0, junk)", QColor(1, 2, 3, 0)}, // ignored parts are not read at all
        {"rgba(1,2,3,-1)", QColor(1, 2, 3, 0)},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1,,2)", std::nullopt},
        {"rgb(1, 2, )", std::nullopt},
        {"rgb(1, 2, %)", std::nullopt},
        {"rgb(1, 2, x)", std::nullopt},
        {"rgb(nan, 0, 0)", std::nullopt},
        {"rgb(1, 2, 3", std::nullopt},
        {"rgb)1, 2, 3(", std::nullopt},
        {"rgb 1, 2, 3", std::nullopt},
        {"RGB(1, 2, 3)", std::nullopt}, // the functional form is lower case only
        {"#8g00", std::nullopt},
        {"#12345", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"notacolour", std::nullopt},
    };
    // No row expects this value, so a failed parse that still wrote to the output is caught when
    // value_or falls back to it.
    const QColor sentinel(1, 2, 3, 4);
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        QColor out = sentinel;
        const bool ok = parseColor(QString::fromLatin1(c.text), &out);
        EXPECT_EQ(ok, c.expected.has_value());
        EXPECT_EQ(out, c.expected.value_or(sentinel));
    }
}

TEST(ColorTest, ParseColorIgnoresTheLocale)
{
    // The previous default is restored before the assertion, because a failing ASSERT returns at
    // once and would leave the German locale in force for later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma
    QColor out;
    const bool ok = parseColor(QStringLiteral("rgba(12.4, 0, 0, 0.5)"), &out);
    QLocale::setDefault(previous);
    ASSERT_TRUE(ok);
    // 12.4 rounds to 12 and alpha 0.5 to 128, exactly as under a locale with a decimal point.
    EXPECT_EQ(out, QColor(12, 0, 0, 128));
}

TEST(ColorTest, FormatColorWritesAlphaOnlyWhenNotOpaque)
{
    // A leading alpha byte is written only below 255. Fully transparent colours keep their RGB
    // digits, and an HSV colour is written from its RGB values.
    EXPECT_EQ(formatColor(QColor(255, 0, 0)), QStringLiteral("#ff0000"));
    EXPECT_EQ(formatColor(QColor(255, 0, 0, 128)), QStringLiteral("#80ff0000"));
    EXPECT_EQ(formatColor(QColor(0x0a, 0x0b, 0x0c, 0)), QStringLiteral("#000a0b0c"));
    EXPECT_EQ(formatColor(QColor::fromHsv(120, 255, 255)), QStringLiteral("#00ff00"));

    // What the writer produces, the reader takes back.
    for (const QColor& color : {QColor(18, 52, 86), QColor(18, 52, 86, 7), QColor(0, 0, 0, 0)}) {
        // The transparent black case shows that alpha 0 survives the round trip instead of coming
        // back opaque.
        QColor back;
        ASSERT_TRUE(parseColor(formatColor(color), &back));
        EXPECT_EQ(back, color);
    }
}

TEST(ColorTest, InterpolateColorBlendsStraightComponentsAndClamps)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // Halfway from black to white is 0.5 in each channel; the tolerance absorbs the rounding of
    // the stored channel.
    const QColor mid = interpolateColor(black, white, 0.5);
    EXPECT_NEAR(mid.redF(), 0.5, 1e-3);
    EXPECT_NEAR(mid.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(mid.blueF(), 0.5, 1e-3);
    EXPECT_EQ(mid.alpha(), 255);

    // Factors outside 0..1 are clamped, so 2.0 gives the end colour and -1.0 gives the start
    // colour.
    EXPECT_EQ(interpolateColor(black, white, 2.0).rgba(), white.rgba());
    EXPECT_EQ(interpolateColor(black, white, -1.0).rgba(), black.rgba());
    EXPECT_EQ(interpolateColor(black, white, 0.0).rgba(), black.rgba());
    EXPECT_EQ(interpolateColor(black, white, 1.0).rgba(), white.rgba());

    // Alpha is blended on its own, not premultiplied into the colour.
    const QColor blend = interpolateColor(QColor(255, 0, 0, 0), QColor(0, 0, 255, 255), 0.25);
    // A quarter of the way from transparent red to opaque blue gives red 0.75, blue 0.25 and alpha
    // 0.25, each blended on its own.
    EXPECT_NEAR(blend.redF(), 0.75, 1e-3);
    EXPECT_NEAR(blend.blueF(), 0.25, 1e-3);
    EXPECT_NEAR(blend.alphaF(), 0.25, 1e-3);

    // Other colour models are read as RGB.
    EXPECT_EQ(interpolateColor(QColor::fromHsv(0, 255, 255), black, 0.0).rgba(), QColor(255, 0, 0).rgba());
}

} // namespace
} // namespace qv::model
