/*
 * Checks the headless time parsers against tables of JSON inputs. parseTime turns seconds,
 * timecode text or a {"frame": n} object into seconds at a given FrameRate. parseFrameRate reads a
 * rate given as a number or as a [numerator, denominator] pair. resolveSpecTimes rewrites the time
 * values inside a whole edit spec. Accepted cases compare the values produced; refused cases
 * compare the exact error text and check that the output still holds its sentinel, so a parser
 * must write its result only on success.
 */
#include "headless/time_values.h"
#include "support/json_checks.h"
#include "support/qt_printers.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>

using namespace qv::headless;
using qv::model::FrameRate;
using qv::test::jsonObject;
using qv::test::jsonValue;

namespace {

// %1 receives the refused text after trimming, as the " 1::2 " case shows, and an empty string for
// empty input.
const QString kNotATime =
    QStringLiteral("\"%1\" is not a time (seconds, a timecode such as \"0:00:01:15\", or {\"frame\": n})");
const QString kWholeFrame = QStringLiteral("{\"frame\": n} needs a whole frame number");
const QString kWrongType = QStringLiteral("a time is seconds (a number), a timecode string, or {\"frame\": n}");
const QString kRateForm = QStringLiteral("\"frameRate\" is a number such as 30 or 29.97, or [numerator, denominator]");
const QString kRateRange = QStringLiteral("\"frameRate\" must be between 1 and 240 frames per second");

} // namespace

TEST(ParseTime, AcceptedValues)
{
    // ntsc is 30000/1001, so frame counts at that rate convert to seconds that are not round
    // numbers.
    const FrameRate fps30{30, 1};
    const FrameRate ntsc{30000, 1001};
    // Timecode examples at 30 fps: "1:15" is 1 s plus 15 frames, which is 1.5. "0:00:00:45" shows
    // that a frame field of 30 or more is accepted and counted as 45 / 30 = 1.5. "0:00:01;15"
    // gives the same 1.5 with a semicolon before the frames. At ntsc, 45 frames are 45 * 1001 /
    // 30000 = 1.5015 s.
    const struct
    {
        const char* json;
        FrameRate rate;
        double seconds;
    } cases[] = {
        {"1.5", fps30, 1.5},
        {R"("1.5")", fps30, 1.5},
        {R"("  1.5 ")", fps30, 1.5},
        {R"("1e1")", fps30, 10},
        {"-2", fps30, -2},
        // A plain number in a text is seconds, never frames.
        {R"("15")", fps30, 15},
        {R"("1:15")", fps30, 1.5},
        {R"("0:00:01:15")", fps30, 1.5},
        {R"("0:00:00:45")", fps30, 1.5},
        {R"("-0:00:01:00")", fps30, -1},
        {R"("0:00:01;15")", fps30, 1.5},
        {R"({"frame": 45})", fps30, 1.5},
        {R"({"frame": 0})", fps30, 0},
        {R"({"frame": -30})", fps30, -1},
        {R"({"frame": 45})", ntsc, 45 * 1001.0 / 30000},
        {R"("0:00:01:15")", ntsc, 45 * 1001.0 / 30000},
    };
    for (const auto& c : cases) {
        // -99 is a sentinel, so a success that left seconds unwritten shows up as a mismatch.
        double seconds = -99;
        QString message;
        // The message is passed so that a failed case prints the parser's own reason.
        EXPECT_TRUE(parseTime(jsonValue(c.json), c.rate, &seconds, &message))
            << c.json << ": " << message.toStdString();
        EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.json;
    }
    double seconds = 0;
    // The same ntsc case again against a fixed literal, so the table's own arithmetic is checked
    // against 1.5015.
    ASSERT_TRUE(parseTime(jsonValue(R"({"frame": 45})"), ntsc, &seconds));
    EXPECT_NEAR(seconds, 1.5015, 1e-12);
}

TEST(ParseTime, RefusedValuesKeepTheOutputAndNameTheProblem)
{
    const FrameRate fps30{30, 1};
    // The text "inf" gets the general not-a-time message, while a real infinite double below gets
    // the finite-number message. An empty, non-numeric or fractional frame object all share
    // kWholeFrame; an extra key gets the unknown-key text, which lists frame as the only accepted
    // key.
    const struct
    {
        const char* json;
        QString message;
    } cases[] = {
        {R"("abc")", kNotATime.arg(QStringLiteral("abc"))},
        // Without ':' a timecode is not tried.
        {R"("1;15")", kNotATime.arg(QStringLiteral("1;15"))},
        {R"(" 1::2 ")", kNotATime.arg(QStringLiteral("1::2"))},
        {R"("")", kNotATime.arg(QString())},
        {R"("inf")", kNotATime.arg(QStringLiteral("inf"))},
        {R"({"frame": 1.5})", kWholeFrame},
        {R"({"frame": "45"})", kWholeFrame},
        {R"({})", kWholeFrame},
        // Beyond 2^53 a frame number is not exact, and converting it could overflow.
        {R"({"frame": 1e300})", kWholeFrame},
        {R"({"frame": 45, "fps": 30})", QStringLiteral("Unknown key \"fps\" in a time. Accepted keys: frame.")},
        {"true", kWrongType},
        {"null", kWrongType},
        {"[1]", kWrongType},
    };
    for (const auto& c : cases) {
        // The sentinel must survive every refusal; the check after the call proves the output was
        // not touched.
        double seconds = -99;
        QString message;
        EXPECT_FALSE(parseTime(jsonValue(c.json), fps30, &seconds, &message)) << c.json;
        EXPECT_EQ(message, c.message) << c.json;
        EXPECT_EQ(seconds, -99) << c.json;
    }
    double seconds = -99;
    // Non-finite numbers can only be built in code, because JSON text has no infinity; a null
    // message pointer must be accepted, and the call is still refused.
    EXPECT_FALSE(parseTime(QJsonValue(std::numeric_limits<double>::infinity()), fps30, &seconds, nullptr));
    QString message;
    // NaN gets the same finite-number message as infinity, and the output again stays at -99.
    parseTime(QJsonValue(std::numeric_limits<double>::quiet_NaN()), fps30, &seconds, &message);
    EXPECT_EQ(message, QStringLiteral("a time must be a finite number of seconds"));
    EXPECT_EQ(seconds, -99);
}

TEST(ParseFrameRate, NumbersPairsAndTheirLimits)
{
    // Decimal rates near the NTSC values map to exact fractions: 29.97 to 30000/1001 and 23.976 to
    // 24000/1001. 25.0000001 snaps to 25/1, and 12.5 comes back as 12500/1000. Both 1 and 240 are
    // accepted, so the range bounds are inclusive.
    const struct
    {
        const char* json;
        FrameRate rate;
    } accepted[] = {
        {"30", {30, 1}},         {"29.97", {30000, 1001}},         {"23.976", {24000, 1001}}, {"25.0000001", {25, 1}},
        {"12.5", {12500, 1000}}, {"[24000, 1001]", {24000, 1001}}, {"240", {240, 1}},         {"1", {1, 1}},
    };
    for (const auto& c : accepted) {
        // {0, 0} is the starting value, so every accepted case must overwrite both fields.
        FrameRate rate{0, 0};
        QString message;
        EXPECT_TRUE(parseFrameRate(jsonValue(c.json), &rate, &message)) << c.json << ": " << message.toStdString();
        EXPECT_EQ(rate, c.rate) << c.json;
    }
    // Range errors cover both numbers and pairs: 0.5 and 241 fall outside 1 to 240, [30, 0] has a
    // zero denominator, [30.5, 1] a fractional numerator, and [1e12, 1] and 1e300 lie far above
    // the limit. Anything that is neither a number nor a two-number array, including the text
    // "30", gets kRateForm.
    const struct
    {
        const char* json;
        QString message;
    } refused[] = {
        {"0.5", kRateRange},           {"0", kRateRange},      {"-30", kRateRange},       {"241", kRateRange},
        {"[30, 0]", kRateRange},       {"[0, 1]", kRateRange}, {"[30.5, 1]", kRateRange}, {"[1e12, 1]", kRateRange},
        {"1e300", kRateRange},         {R"("30")", kRateForm}, {"[30]", kRateForm},       {R"([30, "1"])", kRateForm},
        {R"({"fps": 30})", kRateForm}, {"true", kRateForm},
    };
    for (const auto& c : refused) {
        // {7, 1} is a sentinel that a refused rate must leave in place.
        FrameRate rate{7, 1};
        QString message;
        EXPECT_FALSE(parseFrameRate(jsonValue(c.json), &rate, &message)) << c.json;
        EXPECT_EQ(message, c.message) << c.json;
        EXPECT_EQ(rate, (FrameRate{7, 1})) << c.json;
    }
}

TEST(ResolveSpecTimes, RewritesLayerKeysAtTheTopAndKeyTimesAtAnyDepth)
{
    const FrameRate fps30{30, 1};
    // Only the top-level in and out are layer keys here: "0:00:01:00" becomes 1 and {"frame": 60}
    // becomes 60 / 30 = 2, while the in nested under transform stays text. Every t is converted
    // wherever it sits, so "1.5" becomes 1.5 and {"frame": 15} becomes 0.5. Numbers already in
    // seconds, and all other keys, are left untouched.
    QJsonValue spec = jsonValue(R"({
        "in": "0:00:01:00", "out": {"frame": 60}, "startTime": 0.25, "name": "A",
        "transform": {"in": "0:00:02:00", "position": {"keyframes": [{"t": "1.5", "v": [0, 0]}, {"t": 3}]}},
        "markers": [{"t": {"frame": 15}}]
    })");
    QString message;
    // true asks for the layer-level keys as well as t.
    ASSERT_TRUE(resolveSpecTimes(spec, fps30, true, &message)) << message.toStdString();
    EXPECT_EQ(spec, jsonValue(R"({
        "in": 1, "out": 2, "startTime": 0.25, "name": "A",
        "transform": {"in": "0:00:02:00", "position": {"keyframes": [{"t": 1.5, "v": [0, 0]}, {"t": 3}]}},
        "markers": [{"t": 0.5}]
    })"));

    // A list of specs: each element is a top object.
    QJsonValue list = jsonValue(R"([{"in": "2"}, {"out": {"frame": 30}}])");
    // Each element is treated as a top object, so "2" becomes 2 and 30 frames become 1 s.
    ASSERT_TRUE(resolveSpecTimes(list, fps30, true, &message));
    EXPECT_EQ(list, jsonValue(R"([{"in": 2}, {"out": 1}])"));

    // An object with more keys than "frame" is left for the edit's own reader to judge.
    QJsonValue other = jsonValue(R"({"in": {"frame": 1, "x": 2}})");
    ASSERT_TRUE(resolveSpecTimes(other, fps30, true, &message));
    EXPECT_EQ(other, jsonValue(R"({"in": {"frame": 1, "x": 2}})"));

    // Without the layer level only "t" is converted.
    QJsonValue effect = jsonValue(R"({"in": "1", "params": {"amount": {"keyframes": [{"t": "0:00:00:15"}]}}})");
    // false limits the conversion to t, so the top-level "1" stays text.
    ASSERT_TRUE(resolveSpecTimes(effect, fps30, false, &message));
    EXPECT_EQ(effect, jsonValue(R"({"in": "1", "params": {"amount": {"keyframes": [{"t": 0.5}]}}})"));
}

TEST(ResolveSpecTimes, OneBadTimeLeavesTheWholeSpecAsItWas)
{
    const FrameRate fps30{30, 1};
    // The first t would convert to 0.5 and in to 1, but the second t fails; comparing with the
    // untouched copy proves that the conversion is all or nothing.
    const QJsonValue original = jsonValue(R"({
        "in": "1", "transform": {"opacity": {"keyframes": [{"t": "0.5"}, {"t": "abc"}]}}
    })");
    QJsonValue spec = original;
    QString message;
    EXPECT_FALSE(resolveSpecTimes(spec, fps30, true, &message));
    // The message is the parser's text, prefixed by the key name and a colon.
    EXPECT_EQ(message, QStringLiteral("t: ") + kNotATime.arg(QStringLiteral("abc")));
    EXPECT_EQ(spec, original);

    QJsonObject object = jsonObject(R"({"t": {"frame": 0.5}})");
    // resolveSpecTimeKey converts one named key of an object in place and follows the same rule,
    // leaving the object as it was on failure.
    EXPECT_FALSE(resolveSpecTimeKey(object, QStringLiteral("t"), fps30, &message));
    EXPECT_EQ(message, QStringLiteral("t: ") + kWholeFrame);
    EXPECT_EQ(object, jsonObject(R"({"t": {"frame": 0.5}})"));
}
