/*
 * Tests the JSON form of properties and keyframes. propertyToJson writes a bare value when that is
 * enough and an object otherwise, and propertyFromJson tells the two apart by the property's type
 * and keys. Problems go through a Reporter as messages prefixed with a location path, and under
 * Strictness::Strict warnings become failures. keyframesFromJson sorts and merges keys, resolves
 * ease words, ease lists and tangents, and either replaces the whole list or leaves it as it was.
 * Fixture functions build properties from schema metadata, and PropertyRead and KeyRead bind one
 * reporter so a test can read several inputs and then inspect the collected messages.
 */
#include "model/file/property_json.h"

#include "model/file/json_reading.h"
#include "model/property.h"
#include "model/schema_entry_p.h"
#include "model/text_document.h"

#include "support/keyframe_builders.h"
#include "support/model_json_fixtures.h"
#include "support/model_printers.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

using schema::EntrySpatial;
using schema::EntryStatic;
using schema::kNoBound;
using schema::plainMeta;
using schema::rangedMeta;
using test::compactJsonText;
using test::key;

// Any JSON value written as text; text that does not parse fails the test.
QJsonValue parseJsonValue(const char* text)
{
    // The text is wrapped in brackets because QJsonDocument::fromJson only accepts an array or
    // object at the top level; this lets bare scalars such as 40 or "Hello" parse, and element 0
    // is the value itself.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.array().at(0);
}

Property opacity()
{
    // The default value of 100 is what later checks expect when a read leaves the value untouched.
    return Property(rangedMeta("opacity", "Opacity", ValueTypePercent, 100.0, 0, 100, 0, 100, "%"));
}

Property position()
{
    // EntrySpatial makes this the fixture whose keyframes accept ti/to tangents; scale, built
    // without it, rejects them.
    return Property(rangedMeta("position", "Position", ValueTypeVec2, QPointF(0, 0), -kNoBound, kNoBound, 0, 1920, "px",
                               EntrySpatial));
}

Property scale()
{
    return Property(rangedMeta("scale", "Scale", ValueTypeVec2, QPointF(100, 100), -kNoBound, kNoBound, 0, 200, "%"));
}

Property staticSwitch()
{
    // EntryStatic makes this property refuse keyframes and non-empty expressions.
    return Property(plainMeta("reversePath", "Reverse Path", ValueTypeBool, false, EntryStatic));
}

Property custom()
{
    // A custom property with an empty default: the reader keeps objects as raw data, and the
    // writer always emits an object, even {"value":null}.
    return Property(plainMeta("data", "Data", ValueTypeCustom, QVariant()));
}

Property sourceText()
{
    // Holds a TextDocument, so a bare string or a document object can both be read as its value.
    return Property(plainMeta("sourceText", "Source Text", ValueTypeText, QVariant::fromValue(TextDocument())));
}

// Adds a read helper to ReadLog's reporter and message list; the inherited constructor lets a test
// pass Strictness::Strict.
struct PropertyRead : test::ReadLog
{
    using ReadLog::ReadLog;

    // The default location is the prefix seen in most expected messages below.
    bool property(const char* json, Property* into, const QString& location = QStringLiteral("transform.opacity"))
    {
        return propertyFromJson(parseJsonValue(json), into, &reporter, location);
    }
};

TEST(PropertyJsonTest, WriterChoosesBareValueOrObject)
{
    Property plain = opacity();
    plain.value = 50.0;

    Property disabled = opacity();
    disabled.expressionEnabled = false;

    Property expression = opacity();
    expression.expression = QStringLiteral("time*90");

    Property keyed = opacity();
    keyed.value = 30.0;
    keyed.setKeyframes({key(0, 0.0), key(1, 100.0)});

    Property customValue = custom();
    customValue.value = QVariantMap{{QStringLiteral("a"), 1}};

    Property customDefault = custom();

    // Only the first case is plain enough for a bare value; any expression state, keyframes or
    // custom type forces an object, and keyframes replace the value key.
    struct Case
    {
        const char* name;
        const Property& property;
        const char* json;
    } cases[] = {
        {"static value", plain, "50"},
        {"disabled expression", disabled, R"({"expressionEnabled":false,"value":100})"},
        {"expression", expression, R"({"expression":"time*90","value":100})"},
        {"keyframes leave the value out", keyed, R"({"keyframes":[{"t":0,"v":0},{"t":1,"v":100}]})"},
        {"custom value", customValue, R"({"value":{"a":1}})"},
        {"custom without a value", customDefault, R"({"value":null})"},
    };
    // Expected texts list keys in sorted order because QJsonObject keeps its keys sorted and
    // compactJsonText writes them in that order.
    for (const Case& c : cases)
        EXPECT_EQ(compactJsonText(propertyToJson(c.property)), c.json) << c.name;
}

TEST(PropertyJsonTest, ReaderTellsBareValuesFromPropertyObjects)
{
    {
        PropertyRead read;
        Property p = opacity();
        p.expression = QStringLiteral("wiggle(1, 5)");
        p.setKeyframes({key(0, 0.0), key(1, 100.0)});
        // A bare value replaces the value and drops the keyframes, but leaves the expression as it
        // was.
        EXPECT_TRUE(read.property("40", &p));
        EXPECT_EQ(p.value, QVariant(40.0));
        EXPECT_TRUE(p.keyframes.isEmpty());
        EXPECT_EQ(p.expression, QStringLiteral("wiggle(1, 5)")) << "a bare value leaves the expression alone";
    }
    {
        PropertyRead read;
        Property p = opacity();
        // An object without "value" keeps the current value (the default 100) and keeps
        // expressionEnabled at true.
        EXPECT_TRUE(read.property(R"({"expression": "time*90"})", &p));
        EXPECT_EQ(p.value, QVariant(100.0));
        EXPECT_EQ(p.expression, QStringLiteral("time*90"));
        EXPECT_TRUE(p.expressionEnabled);
        // An empty expression together with expressionEnabled false clears the expression and
        // turns it off.
        EXPECT_TRUE(read.property(R"({"expression": "", "expressionEnabled": false})", &p));
        EXPECT_TRUE(p.expression.isEmpty());
        EXPECT_FALSE(p.expressionEnabled);
        EXPECT_TRUE(read.messages.isEmpty()) << read.lines();
    }
    {
        PropertyRead read;
        Property p = sourceText();
        EXPECT_TRUE(read.property(R"("Hello")", &p));
        EXPECT_EQ(p.value.value<TextDocument>().text, QStringLiteral("Hello"));
        EXPECT_EQ(p.value.value<TextDocument>().style, CharacterStyle());
        // A document object has none of the property keys, so it is the value itself.
        EXPECT_TRUE(read.property(R"({"text": "Bye"})", &p));
        EXPECT_EQ(p.value.value<TextDocument>().text, QStringLiteral("Bye"));
        EXPECT_TRUE(read.messages.isEmpty()) << read.lines();
    }
    {
        PropertyRead read;
        Property p = custom();
        // For a custom property a property-looking object is still data: the map is stored and the
        // expression stays empty.
        EXPECT_TRUE(read.property(R"({"expression": "kept as data"})", &p));
        EXPECT_EQ(p.value.toMap().value(QStringLiteral("expression")), QVariant(QStringLiteral("kept as data")));
        EXPECT_TRUE(p.expression.isEmpty());
        // The "value" key is still unwrapped for custom properties, so the stored value is the
        // two-item list.
        EXPECT_TRUE(read.property(R"({"value": [1, 2]})", &p));
        EXPECT_EQ(p.value.toList().size(), 2);
    }
}

TEST(PropertyJsonTest, ValueAndKeyframesTogetherWarnAndEndKeyframed)
{
    PropertyRead read;
    Property p = opacity();
    // Leniently the conflict is a warning, and keyframes win: the read succeeds and two keys are
    // stored.
    EXPECT_TRUE(read.property(R"({"value": 5, "keyframes": [{"t": 0, "v": 10}, {"t": 2, "v": 20}]})", &p));
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral(
                                 "warning: transform.opacity: give either \"value\" or \"keyframes\", not both")});
    ASSERT_EQ(p.keyframes.size(), 2);
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(20.0));

    PropertyRead strict(Strictness::Strict);
    Property q = opacity();
    // Under Strict the same input fails and the property keeps its default value and empty
    // keyframe list.
    EXPECT_FALSE(strict.property(R"({"value": 5, "keyframes": [{"t": 0, "v": 10}]})", &q));
    EXPECT_EQ(q.value, QVariant(100.0)) << "under Strict the warning fails the whole property";
    EXPECT_TRUE(q.keyframes.isEmpty());
}

TEST(PropertyJsonTest, StaticPropertiesRefuseAnimationAndExpressions)
{
    struct Case
    {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"expression": "time > 1"})",
         "warning: text.reversePath.expression: this property cannot have an expression"},
        {R"({"keyframes": [{"t": 0, "v": true}]})",
         "warning: text.reversePath.keyframes: this property cannot be animated"},
    };
    // Each refusal is a warning, so a lenient read returns true but keeps the old expression and
    // adds no keyframes; Strict turns the same warning into a false result.
    for (const Case& c : cases) {
        PropertyRead read;
        Property p = staticSwitch();
        p.expression = QStringLiteral("old");
        EXPECT_TRUE(read.property(c.json, &p, QStringLiteral("text.reversePath"))) << c.json;
        EXPECT_EQ(read.messages, QList<QString>{QString::fromUtf8(c.message)});
        EXPECT_EQ(p.expression, QStringLiteral("old"));
        EXPECT_TRUE(p.keyframes.isEmpty());

        PropertyRead strict(Strictness::Strict);
        EXPECT_FALSE(strict.property(c.json, &p, QStringLiteral("text.reversePath"))) << c.json;
    }

    // Removing an expression is always allowed.
    PropertyRead read;
    Property p = staticSwitch();
    p.expression = QStringLiteral("old");
    EXPECT_TRUE(read.property(R"({"expression": ""})", &p));
    EXPECT_TRUE(p.expression.isEmpty());
}

TEST(PropertyJsonTest, PropertyObjectProblems)
{
    struct Case
    {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"keyframes": []})", "warning: transform.opacity.keyframes: expected at least one keyframe"},
        {R"({"value": 5, "speed": 2})", "warning: transform.opacity.speed: unknown key; accepted keys: expression, "
                                        "expressionEnabled, keyframes, value"},
        {R"({"value": 5, "expressionEnabled": 0})",
         "warning: transform.opacity.expressionEnabled: expected true or false, got a number"},
    };
    // Each of these problems is only a warning, so the lenient read still returns true with one
    // message.
    for (const Case& c : cases) {
        PropertyRead read;
        Property p = opacity();
        EXPECT_TRUE(read.property(c.json, &p)) << c.json;
        EXPECT_EQ(read.messages, QList<QString>{QString::fromUtf8(c.message)});
    }

    PropertyRead read;
    // A default-constructed Property has no metadata; this is an error with no "warning:" prefix
    // and the read fails.
    Property unknown;
    EXPECT_FALSE(read.property("5", &unknown, QStringLiteral("transform.spin")));
    EXPECT_EQ(read.messages, QList<QString>{QStringLiteral("transform.spin: no such property")});
}

TEST(PropertyJsonTest, ResultMeasuresThisPropertyButKeepsEarlierFailures)
{
    PropertyRead read;
    // The reporter already carries a failure from elsewhere, yet the result is true because it
    // covers only this call; the flag itself is not reset.
    read.reporter.failed = true;
    Property p = opacity();
    EXPECT_TRUE(read.property("40", &p)) << "an earlier failure is not this property's";
    EXPECT_TRUE(read.reporter.failed);

    PropertyRead fresh;
    // A string for a percent fails, sets the flag, and leaves the 40 stored by the previous read.
    EXPECT_FALSE(fresh.property(R"("forty")", &p));
    EXPECT_TRUE(fresh.reporter.failed);
    EXPECT_EQ(p.value, QVariant(40.0)) << "a value that fails to read is not stored";
}

TEST(PropertyJsonTest, PropertiesObjectReadsOnlyPresentIds)
{
    // Opacity is set to 70 beforehand to show that an id missing from the JSON is not reset to its
    // default.
    QList<Property> properties = {position(), scale(), opacity()};
    properties[2].value = 70.0;
    const QJsonObject json = parseJsonValue(R"({"position": [10, 20], "scale": "big", "skew": 3})").toObject();
    QList<QString> messages;
    Reporter reporter;
    reporter.messages = &messages;
    // The location given to the reader becomes the prefix of each message, as in the expected
    // scale error.
    ObjectReader reader(&json, QStringLiteral("layers[0].transform"), &reporter);
    propertiesFromJson(reader, properties);

    EXPECT_EQ(properties.at(0).value, QVariant(QPointF(10, 20)));
    EXPECT_EQ(properties.at(1).value, QVariant(QPointF(100, 100)));
    EXPECT_EQ(properties.at(2).value, QVariant(70.0)) << "absent ids stay as they were";
    // Every id is recorded as accepted in property order, including the absent "opacity"; "skew"
    // is not recorded and this call reports nothing for it.
    EXPECT_EQ(reader.accepted, QStringList({"position", "scale", "opacity"}));
    EXPECT_EQ(messages, QList<QString>{QStringLiteral(
                            "layers[0].transform.scale: expected [x, y] (or one number for both), got a string")});
}

// --- keyframes

struct KeyRead : PropertyRead
{
    using PropertyRead::PropertyRead;

    // Reads a JSON array as the keyframes of a property at location "p.keyframes".
    bool keys(const char* json, Property* into)
    {
        return keyframesFromJson(parseJsonValue(json).toArray(), into, &reporter, QStringLiteral("p.keyframes"));
    }
};

TEST(PropertyJsonTest, EaseWordRunsAfterTheListAndWins)
{
    KeyRead read;
    Property p = opacity();
    // The ease word is applied after "i" and "o", so easyEase overrides both holds and gives each
    // side one Ease with speed 0 and kEasyEaseInfluence.
    ASSERT_TRUE(
        read.keys(R"([{"t": 0, "v": 0, "i": "hold", "o": "hold", "ease": "easyEase"}, {"t": 1, "v": 50}])", &p));
    ASSERT_EQ(p.keyframes.size(), 2);
    const Keyframe& k = p.keyframes.at(0);
    EXPECT_EQ(k.inInterpolation, InterpolationBezier);
    EXPECT_EQ(k.outInterpolation, InterpolationBezier);
    EXPECT_EQ(k.easeIn, (QList<Ease>{Ease{0, kEasyEaseInfluence}}));
    EXPECT_EQ(k.easeOut, (QList<Ease>{Ease{0, kEasyEaseInfluence}}));

    struct Case
    {
        const char* word;
        Interpolation in;
        Interpolation out;
        bool autoBezier;
    } cases[] = {
        {"linear", InterpolationLinear, InterpolationLinear, false},
        {"hold", InterpolationBezier, InterpolationHold, false},
        {"easeIn", InterpolationBezier, InterpolationBezier, false},
        {"easeOut", InterpolationBezier, InterpolationBezier, false},
        {"autoBezier", InterpolationBezier, InterpolationBezier, true},
    };
    // Each word acts on a middle key whose sides were named bezier: hold changes only the out
    // side, linear changes both, and only autoBezier sets the flag.
    for (const Case& c : cases) {
        KeyRead r;
        Property q = opacity();
        const QByteArray json =
            QByteArray(R"([{"t": 0, "v": 0}, {"t": 1, "v": 50, "i": "bezier", "o": "bezier", "ease": ")") + c.word +
            "\"}, {\"t\": 2, \"v\": 0}]";
        ASSERT_TRUE(r.keys(json.constData(), &q)) << c.word;
        const Keyframe& middle = q.keyframes.at(1);
        EXPECT_EQ(middle.inInterpolation, c.in) << c.word;
        EXPECT_EQ(middle.outInterpolation, c.out) << c.word;
        EXPECT_EQ(middle.autoBezier, c.autoBezier) << c.word;
    }

    KeyRead bad;
    Property q = opacity();
    // Ease words are case-sensitive; the unknown word is a warning and the sides stay at their
    // linear default.
    EXPECT_TRUE(bad.keys(R"([{"t": 0, "v": 0, "ease": "EasyEase"}])", &q));
    EXPECT_EQ(bad.messages,
              QList<QString>{QStringLiteral(
                  "warning: p.keyframes[0].ease: expected one of: linear, hold, easyEase, easeIn, easeOut, "
                  "autoBezier")});
    EXPECT_EQ(q.keyframes.at(0).inInterpolation, InterpolationLinear);
}

TEST(PropertyJsonTest, EaseListSwitchesItsSideToBezierUnlessTheSideIsNamed)
{
    KeyRead read;
    Property p = opacity();
    // The first key's easeOut turns only its out side to bezier; the second key names "i":
    // "linear", so its in side stays linear while still keeping its ease.
    ASSERT_TRUE(read.keys(R"([{"t": 0, "v": 0, "easeOut": [{"speed": 10}]},
                              {"t": 1, "v": 50, "easeIn": [{"speed": 10}], "i": "linear"}])",
                          &p));
    EXPECT_TRUE(read.messages.isEmpty()) << read.lines();
    EXPECT_EQ(p.keyframes.at(0).inInterpolation, InterpolationLinear);
    EXPECT_EQ(p.keyframes.at(0).outInterpolation, InterpolationBezier);
    // An ease entry with only a speed gets kDefaultInfluence.
    EXPECT_EQ(p.keyframes.at(0).easeOut, (QList<Ease>{Ease{10, kDefaultInfluence}}));
    EXPECT_EQ(p.keyframes.at(1).inInterpolation, InterpolationLinear);
    EXPECT_EQ(p.keyframes.at(1).easeIn, (QList<Ease>{Ease{10, kDefaultInfluence}}));

    // A linear side keeps its ease through a save: the side is named so the ease does not turn it into bezier.
    const QJsonObject written = keyframeToJson(p.keyframes.at(1), p.meta());
    EXPECT_EQ(written.value(QStringLiteral("i")).toString(), QStringLiteral("linear"));
    Keyframe back;
    Reporter reporter;
    // The written "i": "linear" survives a read, so the linear side and its ease come back
    // unchanged.
    ASSERT_TRUE(keyframeFromJson(written, p.meta(), &back, nullptr, &reporter, QString()));
    EXPECT_EQ(back.inInterpolation, InterpolationLinear);
    EXPECT_EQ(back.easeIn, p.keyframes.at(1).easeIn);
}

TEST(PropertyJsonTest, KeyframesAreSortedAndCloseKeysMerged)
{
    KeyRead read;
    Property p = opacity();
    ASSERT_TRUE(
        read.keys(R"([{"t": 2, "v": 20}, {"t": 0, "v": 0}, {"t": 1, "v": 10}, {"t": 1.0000004, "v": 11}])", &p));
    ASSERT_EQ(p.keyframes.size(), 3);
    EXPECT_EQ(p.keyframes.at(0).t, 0.0);
    EXPECT_EQ(p.keyframes.at(1).v, QVariant(11.0)) << "of two keys within 1e-6 s the later one stays";
    EXPECT_EQ(p.keyframes.at(2).t, 2.0);
}

TEST(PropertyJsonTest, BrokenKeyframesLeaveTheListAlone)
{
    struct Case
    {
        const char* json;
        QList<QString> messages;
    } cases[] = {
        // The missing key is named; the keys a keyframe may have are not unknown, others are.
        {R"([{"t": 0, "v": 0}, {"t": 1, "i": "hold"}])",
         {QStringLiteral("p.keyframes[1]: a keyframe needs \"t\" (seconds) and \"v\" (value)"),
          QStringLiteral("p.keyframes[1].v: missing")}},
        {R"([{"v": 0, "o": "hold", "time": 0}])",
         {QStringLiteral("p.keyframes[0]: a keyframe needs \"t\" (seconds) and \"v\" (value)"),
          QStringLiteral("p.keyframes[0].t: missing"),
          QStringLiteral("warning: p.keyframes[0].time: unknown key; accepted keys: auto, continuous, ease, easeIn, "
                         "easeOut, i, o, roving, spatialAuto, spatialContinuous, t, ti, to, v")}},
        {R"([{"t": 0, "v": 0}, 3])", {QStringLiteral("p.keyframes[1]: expected a keyframe object")}},
        {R"([{"t": 0, "v": "ten"}])", {QStringLiteral("p.keyframes[0].v: expected a number, got a string")}},
    };
    // Each broken input fails and the keys at 5 and 6 set beforehand are kept, so the list is
    // replaced only when all entries read.
    for (const Case& c : cases) {
        KeyRead read;
        Property p = opacity();
        p.setKeyframes({key(5, 1.0), key(6, 2.0)});
        EXPECT_FALSE(read.keys(c.json, &p)) << c.json;
        EXPECT_EQ(read.messages, c.messages) << c.json;
        ASSERT_EQ(p.keyframes.size(), 2) << c.json;
        EXPECT_EQ(p.keyframes.at(0).t, 5.0);
    }
}

TEST(PropertyJsonTest, KeyframeWarningsFailOnlyUnderStrict)
{
    const char* json = R"([{"t": 0, "v": 0, "o": "smooth", "tension": 1}, {"t": 1, "v": 10}])";

    KeyRead lenient;
    Property p = opacity();
    // Leniently an unknown "o" word warns and leaves that side linear; the unknown "tension" key
    // also only warns.
    EXPECT_TRUE(lenient.keys(json, &p));
    EXPECT_EQ(lenient.messages,
              (QList<QString>{QStringLiteral("warning: p.keyframes[0].o: expected one of: linear, bezier, hold"),
                              QStringLiteral("warning: p.keyframes[0].tension: unknown key; accepted keys: auto, "
                                             "continuous, ease, easeIn, easeOut, i, o, roving, spatialAuto, "
                                             "spatialContinuous, t, ti, to, v")}));
    ASSERT_EQ(p.keyframes.size(), 2);
    EXPECT_EQ(p.keyframes.at(0).outInterpolation, InterpolationLinear);

    KeyRead strict(Strictness::Strict);
    Property q = opacity();
    // Strict gives the same two messages but fails and stores no keyframes.
    EXPECT_FALSE(strict.keys(json, &q));
    EXPECT_EQ(strict.messages.size(), 2);
    EXPECT_TRUE(q.keyframes.isEmpty());
}

TEST(PropertyJsonTest, TangentsBelongToSpatialPairs)
{
    {
        KeyRead read;
        Property p = scale();
        // Scale is not spatial, so "ti" is refused; "to" is checked for type first and reports a
        // shape error instead, and ti stays at the zero point.
        EXPECT_TRUE(read.keys(R"([{"t": 0, "v": 1, "ti": [1, 2], "to": "out"}])", &p));
        EXPECT_EQ(read.messages,
                  (QList<QString>{QStringLiteral("warning: p.keyframes[0].ti: only spatial properties have tangents"),
                                  QStringLiteral("warning: p.keyframes[0].to: expected [x, y]")}));
        EXPECT_EQ(p.keyframes.at(0).ti, QPointF());
    }
    {
        // Only an ease word: the path through the key is smoothed automatically.
        KeyRead read;
        Property p = position();
        ASSERT_TRUE(read.keys(R"([{"t": 0, "v": [0, 0]}, {"t": 1, "v": [30, 0], "ease": "easyEase"},
                                  {"t": 2, "v": [30, 30], "ease": "easyEase", "ti": [0, -5]}])",
                              &p));
        EXPECT_FALSE(p.keyframes.at(0).spatialAuto);
        // The middle key has only an ease word, so it gets spatialAuto and a computed non-zero out
        // tangent; the last key gives "ti", which keeps it manual.
        EXPECT_TRUE(p.keyframes.at(1).spatialAuto);
        EXPECT_NE(p.keyframes.at(1).to, QPointF());
        EXPECT_FALSE(p.keyframes.at(2).spatialAuto);
        EXPECT_EQ(p.keyframes.at(2).ti, QPointF(0, -5));
    }
}

TEST(PropertyJsonTest, EaseLists)
{
    const QJsonObject json = parseJsonValue(R"({"easeIn": {"speed": 3, "influence": 150, "bias": 1},
                                       "easeOut": [{"influence": 40}, 7],
                                       "bad": "slow"})")
                                 .toObject();
    QList<QString> messages;
    Reporter reporter;
    reporter.messages = &messages;
    ObjectReader reader(&json, QStringLiteral("k"), &reporter);

    QList<Ease> in;
    // A single object counts as a one-item list; influence 150 warns and the stored influence is
    // 100, and "bias" warns as an unknown key.
    ASSERT_TRUE(easesFromJson(reader, QStringLiteral("easeIn"), &in));
    EXPECT_EQ(in, (QList<Ease>{Ease{3, 100}}));
    QList<Ease> out = {Ease{9, 9}};
    ASSERT_TRUE(easesFromJson(reader, QStringLiteral("easeOut"), &out));
    // The object without a speed gets speed 0; the bare number 7 becomes a default Ease with no
    // message.
    EXPECT_EQ(out, (QList<Ease>{Ease{0, 40}, Ease{}}));
    QList<Ease> kept = {Ease{9, 9}};
    // Both a string and an absent key return false and leave the list as it was; only the string
    // is reported, yet both names are recorded as accepted.
    EXPECT_FALSE(easesFromJson(reader, QStringLiteral("bad"), &kept));
    EXPECT_FALSE(easesFromJson(reader, QStringLiteral("absent"), &kept));
    EXPECT_EQ(kept, (QList<Ease>{Ease{9, 9}}));
    EXPECT_EQ(reader.accepted, QStringList({"easeIn", "easeOut", "bad", "absent"}));
    EXPECT_EQ(messages, (QList<QString>{
                            QStringLiteral("warning: k.easeIn[0].influence: 150 is out of range (0 to 100)"),
                            QStringLiteral("warning: k.easeIn[0].bias: unknown key; accepted keys: influence, speed"),
                            QStringLiteral("warning: k.bad: expected [{\"speed\", \"influence\"}, ...]"),
                        }));

    // A default Ease is written with speed 0 and its default influence in full double precision.
    EXPECT_EQ(compactJsonText(easesToJson({Ease{}, Ease{-2.5, 75}})),
              R"([{"influence":16.666666666666668,"speed":0},{"influence":75,"speed":-2.5}])");

    // A bad ease list does not make the side bezier.
    Keyframe k;
    const QJsonObject keyJson = parseJsonValue(R"({"t": 0, "v": 1, "easeIn": 4})").toObject();
    Reporter quiet;
    // An invalid easeIn only warns, so the keyframe still reads, its in side stays linear and its
    // ease list stays empty.
    EXPECT_TRUE(keyframeFromJson(keyJson, opacity().meta(), &k, nullptr, &quiet, QString()));
    EXPECT_EQ(k.inInterpolation, InterpolationLinear);
    EXPECT_TRUE(k.easeIn.isEmpty());
}

TEST(PropertyJsonTest, KeyframedPropertiesRoundTrip)
{
    // The path property sets every spatial and temporal field that the reader and writer must
    // carry: tangents, roving, continuity, auto flags, mixed interpolations and a disabled
    // expression.
    Property path = position();
    Keyframe a = key(0, QPointF(0, 0));
    a.to = QPointF(10, -4);
    a.outInterpolation = InterpolationBezier;
    a.easeOut = {Ease{120, 60}};
    a.roving = false;
    Keyframe b = key(1.5, QPointF(100, 50));
    b.ti = QPointF(-8, 0);
    b.to = QPointF(8, 0);
    b.spatialContinuous = true;
    b.roving = true;
    b.inInterpolation = InterpolationBezier;
    b.outInterpolation = InterpolationHold;
    Keyframe c = key(3, QPointF(200, 0));
    c.spatialAuto = true;
    c.autoBezier = true;
    Keyframe d = key(4, QPointF(250, 10));
    d.continuous = true;
    d.inInterpolation = InterpolationBezier;
    d.easeIn = {Ease{0, 80}};
    path.setKeyframes({a, b, c, d});
    path.expression = QStringLiteral("loopOut()");
    path.expressionEnabled = false;

    // Two eases on one side cover a list with more than one entry on a two-dimensional,
    // non-spatial value.
    Property twoD = scale();
    Keyframe e = key(0, QPointF(50, 60));
    e.outInterpolation = InterpolationBezier;
    e.easeOut = {Ease{1, 20}, Ease{2, 30}};
    twoD.setKeyframes({e, key(2, QPointF(100, 100))});

    for (const Property& original : {path, twoD}) {
        const QJsonValue json = propertyToJson(original);
        // Reading back under Strict means any warning would fail the round trip, not just a lost
        // field.
        PropertyRead read(Strictness::Strict);
        // The copy starts from the same metadata, so the comparison checks only what came back
        // from the JSON.
        Property back(original.metaPtr);
        EXPECT_TRUE(propertyFromJson(json, &back, &read.reporter, QStringLiteral("p"))) << read.lines();
        EXPECT_EQ(back, original) << compactJsonText(json);
    }

    const QJsonObject first = keyframeToJson(path.keyframes.at(0), path.meta());
    // Only fields that differ from their defaults are written: the linear in side, false roving
    // and the unset "ti" are left out.
    EXPECT_EQ(compactJsonText(first),
              R"({"easeOut":[{"influence":60,"speed":120}],"o":"bezier","t":0,"to":[10,-4],"v":[0,0]})");
    const QJsonObject third = keyframeToJson(path.keyframes.at(2), path.meta());
    // A key with spatialAuto and autoBezier is written as "auto": true, and its computed tangents
    // and eases are left out.
    EXPECT_FALSE(third.contains(QStringLiteral("ti"))) << "automatic tangents are not written";
    EXPECT_FALSE(third.contains(QStringLiteral("easeIn"))) << "automatic eases are not written";
    EXPECT_TRUE(third.value(QStringLiteral("auto")).toBool());
}

} // namespace
} // namespace qv::model
