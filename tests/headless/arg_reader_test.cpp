/*
 * These tests check ArgReader, which reads named, typed values out of a JSON arguments object.
 * Each read returns the caller's default when the key is absent or its value is refused. The first
 * refusal is kept as the reader's error, and every read after it returns its default. They cover
 * booleans, text, whole and real numbers with bounds, choices from a list, times at a frame rate,
 * and enumeration names, along with the exact wording of each error.
 */
#include "headless/arg_reader.h"
#include "model/vocabulary.h"
#include "support/json_checks.h"
#include "support/qt_printers.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using qv::headless::ArgReader;
using qv::test::jsonObject;

TEST(ArgReader, KeepsTheFirstErrorAndGivesDefaults)
{
    const QJsonObject args = jsonObject(R"({"flag": "yes", "count": 2.5, "name": "n", "none": null})");
    ArgReader reader(args);
    // "yes" is not a boolean, so the default true comes back and the error is recorded.
    EXPECT_TRUE(reader.readBool("flag", true));
    EXPECT_EQ(reader.error(), QStringLiteral("\"flag\" must be true or false."));
    // count returns its default 7 while an error is held, and 2.5 would not be a whole number in
    // any case.
    EXPECT_EQ(reader.readInt("count", 7, 0, 10), 7);
    EXPECT_EQ(reader.readText("missing", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(reader.readText("name"), QStringLiteral("n"));
    // Later problems do not replace the first error; the flag message is still the one held.
    EXPECT_EQ(reader.error(), QStringLiteral("\"flag\" must be true or false."));

    // Null is a value like any other, and refused.
    ArgReader nulls(args);
    // A key present with null is not treated as missing: the default comes back but an error is
    // recorded, unlike "missing" above, which recorded nothing.
    EXPECT_EQ(nulls.readText("none", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(nulls.error(), QStringLiteral("\"none\" must be text."));
}

TEST(ArgReader, NumbersAndChoices)
{
    // 3.0 counts as whole and is read as 3. 1e300 is refused with the same range message as 1001,
    // with no separate overflow wording.
    const struct
    {
        const char* json;
        qint64 value;
        const char* error;
    } ints[] = {
        {R"({"n": 3.0})", 3, ""},
        {R"({"n": -1})", -1, ""},
        {R"({"n": 2.5})", 0, "\"n\" must be a whole number from -1 to 1000."},
        {R"({"n": "3"})", 0, "\"n\" must be a whole number from -1 to 1000."},
        {R"({"n": 1001})", 0, "\"n\" must be a whole number from -1 to 1000."},
        {R"({"n": 1e300})", 0, "\"n\" must be a whole number from -1 to 1000."},
    };
    for (const auto& c : ints) {
        const QJsonObject args = jsonObject(c.json);
        ArgReader reader(args);
        EXPECT_EQ(reader.readInt("n", 0, -1, 1000), c.value) << c.json;
        EXPECT_EQ(reader.error(), QString::fromLatin1(c.error)) << c.json;
    }

    const QJsonObject args = jsonObject(R"({"angle": 800, "phase": -400, "scale": 0.25, "mode": "Fast"})");
    ArgReader reader(args);
    EXPECT_EQ(reader.readNumber("scale", 1, 0, 0.5), 0.25);
    // 800 is above 720, so the default 180 comes back. The error prints the bounds as given, so
    // 0.5 stays a fraction in the "phase" message.
    EXPECT_EQ(reader.readNumber("angle", 180, 0, 720), 180);
    EXPECT_EQ(reader.error(), QStringLiteral("\"angle\" must be a number from 0 to 720."));
    ArgReader fractions(args);
    fractions.readNumber("phase", 0, -360, 0.5);
    EXPECT_EQ(fractions.error(), QStringLiteral("\"phase\" must be a number from -360 to 0.5."));

    // A rounding error past a bound reads as the bound; anything further out is refused.
    const struct
    {
        const char* json;
        double value;
        bool accepted;
    } bounds[] = {
        {R"({"x": 100.00000000000001})", 100, true},
        {R"({"x": 100.001})", 0, false},
        {R"({"x": -1e-12})", 0, true},
        {R"({"x": -1e-6})", 0, false},
    };
    for (const auto& c : bounds) {
        const QJsonObject bound = jsonObject(c.json);
        ArgReader near(bound);
        EXPECT_EQ(near.readNumber("x", 0, 0, 100), c.value) << c.json;
        EXPECT_EQ(near.ok(), c.accepted) << c.json;
    }

    ArgReader choices(args);
    const QStringList modes{QStringLiteral("fast"), QStringLiteral("slow")};
    // "Fast" does not match "fast", so choices are compared case-sensitively and the default
    // "slow" comes back. The error lists the choices joined by ", ".
    EXPECT_EQ(choices.readChoice("mode", modes, QStringLiteral("slow")), QStringLiteral("slow"));
    EXPECT_EQ(choices.error(), QStringLiteral("\"mode\" must be one of: fast, slow."));
}

TEST(ArgReader, TimesAtTheGivenRate)
{
    const QJsonObject args = jsonObject(R"({"t": {"frame": 45}, "bad": "1;15", "none": null})");
    ArgReader reader(args);
    // {"frame": 45} at 30 fps is 45 / 30 = 1.5 s. A missing key gives the default 2 without an
    // error.
    EXPECT_DOUBLE_EQ(reader.readTime("t", {30, 1}, 0), 1.5);
    EXPECT_DOUBLE_EQ(reader.readTime("missing", {30, 1}, 2), 2);
    EXPECT_TRUE(reader.ok());
    EXPECT_DOUBLE_EQ(reader.readTime("bad", {30, 1}, 3), 3);
    EXPECT_EQ(reader.error(), QStringLiteral("\"bad\": \"1;15\" is not a time (seconds, a timecode such as "
                                             "\"0:00:01:15\", or {\"frame\": n})."));
    ArgReader nulls(args);
    // Null gets its own message naming the three accepted forms, different from the message for an
    // unparsable string such as "1;15".
    nulls.readTime("none", {30, 1}, 0);
    EXPECT_EQ(nulls.error(),
              QStringLiteral("\"none\": a time is seconds (a number), a timecode string, or {\"frame\": n}."));
}

TEST(ArgReader, Enumerations)
{
    const QJsonObject args = jsonObject(R"({"blendMode": "screen", "matteType": "Luma", "autoOrient": 3})");
    ArgReader reader(args);
    qv::model::BlendMode mode = qv::model::BlendModeNormal;
    // "screen" maps to BlendModeScreen. An absent "quality" returns false but records no error.
    EXPECT_TRUE(reader.readEnum("blendMode", &mode));
    EXPECT_EQ(mode, qv::model::BlendModeScreen);
    qv::model::Quality quality = qv::model::QualityBest;
    EXPECT_FALSE(reader.readEnum("quality", &quality)); // absent: nothing recorded
    EXPECT_TRUE(reader.ok());

    qv::model::TrackMatteType matte = qv::model::TrackMatteTypeAlpha;
    // "Luma" is refused although "luma" is listed, so enumeration names are case-sensitive. matte
    // keeps its earlier value.
    EXPECT_FALSE(reader.readEnum("matteType", &matte));
    EXPECT_EQ(matte, qv::model::TrackMatteTypeAlpha);
    EXPECT_EQ(reader.error(),
              QStringLiteral("\"matteType\" must be one of: none, alpha, alphaInverted, luma, lumaInverted."));

    // With an error already held, even a valid name gives false.
    EXPECT_FALSE(reader.readEnum("blendMode", &mode));

    ArgReader types(args);
    qv::model::AutoOrient orient = qv::model::AutoOrientOff;
    // A number such as 3 is refused for an enumeration with the text error before any name is
    // compared.
    EXPECT_FALSE(types.readEnum("autoOrient", &orient));
    EXPECT_EQ(types.error(), QStringLiteral("\"autoOrient\" must be text."));
}
