/*
 * Checks that a text layer's text part and its animators survive a write to JSON and a read back,
 * and that the readers report malformed input with exact, path-prefixed messages. TextRead parses
 * a JSON literal and hands it to readLayerText or readTextAnimator under a fixed location prefix,
 * with messages collected by the ReadLog it derives from. Tests then compare the filled
 * structures, the keys the writer emits, or the recorded message lines. The default-constructed
 * reader acts as the lenient one: it keeps reading past a bad value. Under Strict, a failure stops
 * any further animator from being kept.
 */
#include "model/file/layer_text_json.h"

#include "model/file/json_reading.h"
#include "model/layer_parts.h"
#include "model/layer_schema.h"
#include "model/property.h"
#include "model/text_document.h"
#include "model/text_schema.h"

#include "support/model_json_fixtures.h"
#include "support/keyframe_builders.h"
#include "support/property_ids.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

using test::compactJsonText;
using test::key;
using test::parseJsonObject;

// The text part a new text layer starts from.
LayerText freshText()
{
    // Reads fill in an existing LayerText, so tests start from one holding the schema's full text
    // property list built around an empty string and a default character style.
    LayerText text;
    text.properties = schema::makeTextProperties(schema::makeTextDocument(QString(), CharacterStyle()));
    return text;
}

// The prefixes passed below are what the expected messages begin with: "layers[2].text" for whole
// text parts and "a" for single animators, as in "a.properties.wobble".
struct TextRead : test::ReadLog
{
    using ReadLog::ReadLog;

    bool text(const char* json, LayerText* into)
    {
        return readLayerText(parseJsonObject(json), into, &reporter, QStringLiteral("layers[2].text"));
    }

    bool animator(const char* json, TextAnimator* into)
    {
        return readTextAnimator(parseJsonObject(json), into, &reporter, QStringLiteral("a"));
    }
};

// Builds a text part with every kind of override: a changed plain value, keyframes, a turned-off
// expression flag, a path mask and two animators. One animator has two selectors and the other is
// disabled with none. The part is written, read back under Strict and compared both as structures
// and as written text.
TEST(LayerTextJsonTest, TextPartWithAnimatorsRoundTrips)
{
    CharacterStyle style;
    style.fontSize = 48;
    style.fauxBold = true;
    LayerText text;
    text.properties = schema::makeTextProperties(schema::makeTextDocument(QStringLiteral("Hello"), style));
    // Each of these four lines changes a different thing, so the written object has one key per
    // change, as the key list checked further down shows.
    setPropertyValue(text.properties, u"moreOptions.anchorPointGrouping", 2);
    findMutableProperty(text.properties, u"pathOptions.firstMargin")->setKeyframes({key(0, 0.0), key(2, 120.0)});
    findMutableProperty(text.properties, u"pathOptions.lastMargin")->expressionEnabled = false;
    text.pathMask = 12;

    // The animator gets exactly these three property ids; the writer is expected to emit those
    // three and no others, sorted by key.
    TextAnimator wave = schema::makeTextAnimator(QStringLiteral("Wave"), {"position", "fillColor", "tracking"});
    // Ids are set by hand so the written selector and animator ids are known values that the
    // expected JSON can spell out.
    wave.id = 3;
    wave.selectors.first().id = 4;
    findMutableProperty(wave.selectors.first().properties, u"start")->setKeyframes({key(0, 0.0), key(1, 100.0)});
    setPropertyValue(wave.selectors.first().properties, u"shape", 3);
    RangeSelector second = schema::makeRangeSelector(QStringLiteral("Second"));
    second.id = 5;
    setPropertyValue(second.properties, u"randomizeOrder", true);
    findMutableProperty(second.properties, u"amount")->expressionEnabled = false;
    wave.selectors.append(second);
    findMutableProperty(wave.properties, u"fillColor")->expression = QStringLiteral("[1, 0, 0, 1]");
    findMutableProperty(wave.properties, u"position")
        ->setKeyframes({key(0, QPointF(0, -20)), key(1, QPointF(0, 0))});

    TextAnimator bare = schema::makeTextAnimator(QStringLiteral("Still"), {});
    bare.id = 6;
    bare.enabled = false;
    // The selectors are cleared so this animator writes an empty "selectors" array rather than a
    // default selector.
    bare.selectors.clear();
    text.animators = {wave, bare};

    const QJsonObject json = layerTextToJson(text);
    TextRead read(Strictness::Strict);
    LayerText back = freshText();
    // A value that no read would write, so a reader that failed to reset or overwrite pathMask
    // would make the equality check below fail.
    back.pathMask = 99;
    // Strict makes any recorded problem fail the read, so a clean round trip also proves the
    // writer's output raises no message at all.
    ASSERT_TRUE(readLayerText(json, &back, &read.reporter, QStringLiteral("text"))) << read.lines();
    // Writing the read-back part again must give the same compact text. The top-level keys checked
    // next are only the changed properties plus "animators" and "pathMask". "sourceText" is among
    // them because "Hello" differs from freshText's empty string.
    EXPECT_EQ(compactJsonText(layerTextToJson(back)), compactJsonText(json));
    EXPECT_EQ(back, text);

    // Unchanged properties are left out; an animator's properties are all written.
    EXPECT_EQ(json.keys(), QStringList({"animators", "moreOptions.anchorPointGrouping", "pathMask",
                                        "pathOptions.firstMargin", "pathOptions.lastMargin", "sourceText"}));
    const QJsonObject first = json.value(QStringLiteral("animators")).toArray().at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("properties")).toObject().keys(),
              QStringList({"fillColor", "position", "tracking"}));
    // An enabled animator leaves "enabled" out; only false is written, as the second animator's
    // text below shows.
    EXPECT_FALSE(first.contains(QStringLiteral("enabled")));
    // A selector writes only its changed properties. "amount" keeps its default value 100 but is
    // still written because its expression flag was turned off.
    EXPECT_EQ(compactJsonText(first.value(QStringLiteral("selectors")).toArray().at(1).toObject()),
              R"({"amount":{"expressionEnabled":false,"value":100},"id":5,"name":"Second","randomizeOrder":true})");
    EXPECT_EQ(compactJsonText(json.value(QStringLiteral("animators")).toArray().at(1).toObject()),
              R"({"enabled":false,"id":6,"name":"Still","properties":{},"selectors":[]})");
}

// An empty LayerText writes "{}". A read whose JSON has no "pathMask" resets the field to 0, here
// from 7, instead of keeping the old value.
TEST(LayerTextJsonTest, EmptyTextWritesNothingAndReadsWithoutPathMask)
{
    EXPECT_EQ(compactJsonText(layerTextToJson(LayerText())), "{}");

    TextRead read;
    LayerText text = freshText();
    text.pathMask = 7;
    EXPECT_TRUE(read.text(R"({"sourceText": "Hi"})", &text));
    EXPECT_EQ(text.pathMask, 0);
    EXPECT_EQ(propertyOrEmpty(text.properties, u"sourceText").value.value<TextDocument>().text, QStringLiteral("Hi"));
    EXPECT_TRUE(text.animators.isEmpty());
    EXPECT_TRUE(read.messages.isEmpty()) << read.lines();
}

// Each row is an animator's JSON with the selector names and ids expected after reading. No
// "selectors" key yields one default selector with id 0. An empty array yields none. A non-object
// entry such as 5 becomes a default selector without any message. Id 8.5 reads as 9. An unnamed
// second selector is still called "Range Selector 1".
TEST(LayerTextJsonTest, SelectorForms)
{
    struct Case
    {
        const char* json;
        QStringList names;
        QList<Id> ids;
    } cases[] = {
        {R"({})", {"Range Selector 1"}, {0}},
        {R"({"selectors": []})", {}, {}},
        {R"({"selectors": [5]})", {"Range Selector 1"}, {0}},
        {R"({"selectors": [{"name": "Words", "id": 8.5}, {"id": 2}]})", {"Words", "Range Selector 1"}, {9, 2}},
    };
    for (const Case& c : cases) {
        TextRead read;
        TextAnimator animator;
        EXPECT_TRUE(read.animator(c.json, &animator)) << c.json;
        EXPECT_TRUE(read.messages.isEmpty()) << read.lines();
        QStringList names;
        QList<Id> ids;
        for (const RangeSelector& selector : animator.selectors) {
            names.append(selector.name);
            ids.append(selector.id);
            // Whatever form a selector came in, it gets the full range-selector property list,
            // compared here by ids against a freshly made selector.
            EXPECT_EQ(propertyIds(selector.properties), propertyIds(schema::makeRangeSelector({}).properties));
        }
        EXPECT_EQ(names, c.names) << c.json;
        EXPECT_EQ(ids, c.ids) << c.json;
        // The animator-level defaults hold in every row, since none of the inputs gives a name, an
        // enabled flag or properties.
        EXPECT_EQ(animator.name, QStringLiteral("Animator 1"));
        EXPECT_TRUE(animator.enabled);
        EXPECT_TRUE(animator.properties.isEmpty());
    }

    TextRead read;
    TextAnimator animator;
    EXPECT_TRUE(read.animator(R"({"selectors": []})", &animator));
    // An animator read with no selectors writes "selectors": [] back rather than dropping the key.
    EXPECT_EQ(textAnimatorToJson(animator).value(QStringLiteral("selectors")), QJsonArray());
}

// An animator gets only the properties named in its JSON, ordered as the schema orders them, so
// "tracking" comes before "blur" whatever the JSON order. A two-number array reads as a QPointF.
TEST(LayerTextJsonTest, AnimatorPropertiesAreTheOnesGiven)
{
    TextRead read;
    TextAnimator animator;
    EXPECT_TRUE(read.animator(R"({"properties": {"tracking": 0, "blur": [4, 2]}})", &animator));
    EXPECT_EQ(propertyIds(animator.properties), QStringList({"tracking", "blur"})) << "in schema order";
    EXPECT_EQ(animator.properties.at(1).value, QVariant(QPointF(4, 2)));
    const QJsonObject written = textAnimatorToJson(animator).value(QStringLiteral("properties")).toObject();
    // Unlike layer properties, an animator property equal to its default is still written, and
    // keys come out sorted.
    EXPECT_EQ(compactJsonText(written), R"({"blur":[4,2],"tracking":0})") << "a default value is still written";

    TextRead unknown;
    // The same animator object is read into again. Afterwards it holds only "tracking", so the
    // read replaces the earlier property list rather than adding to it.
    EXPECT_TRUE(unknown.animator(R"({"properties": {"wobble": 3, "tracking": 5}})", &animator));
    QStringList ids = schema::textAnimatorPropertyIds();
    ids.sort();
    // The warning lists every accepted property id, sorted and joined with ", ", and the unknown
    // "wobble" is skipped.
    EXPECT_EQ(unknown.messages,
              QList<QString>{QStringLiteral("warning: a.properties.wobble: unknown key; accepted keys: ") +
                             ids.join(QStringLiteral(", "))});
    EXPECT_EQ(propertyIds(animator.properties), QStringList({"tracking"}));
}

// Each row gives text-part JSON and the exact messages expected, in order. Lines starting
// "warning: " are recoverable problems; the "start" row has no such prefix because a wrong-typed
// number is an error. Unknown keys are reported with the sorted list of keys accepted at that
// level.
TEST(LayerTextJsonTest, Messages)
{
    struct Case
    {
        const char* json;
        QList<QString> messages;
    } cases[] = {
        {R"({"animators": [3, {"name": "Kept"}]})",
         {QStringLiteral("warning: layers[2].text.animators[0]: expected an animator object")}},
        {R"({"animators": [{"selectors": [{"name": 4}]}]})",
         {QStringLiteral("warning: layers[2].text.animators[0].selectors[0].name: expected a string, got a number")}},
        {R"({"animators": [{"enabled": "yes", "speed": 2}]})",
         {QStringLiteral("warning: layers[2].text.animators[0].enabled: expected true or false, got a string"),
          QStringLiteral("warning: layers[2].text.animators[0].speed: unknown key; accepted keys: enabled, id, name, "
                         "properties, selectors")}},
        {R"({"animators": [{"selectors": [{"start": "a", "end": 50}]}]})",
         {QStringLiteral("layers[2].text.animators[0].selectors[0].start: expected a number, got a string")}},
        {R"({"pathMask": -1, "extra": true})",
         {QStringLiteral("warning: layers[2].text.pathMask: -1 is out of range (0 to 9e+15)"),
          QStringLiteral("warning: layers[2].text.extra: unknown key; accepted keys: animators, "
                         "moreOptions.anchorPointGrouping, moreOptions.groupingAlignment, pathMask, "
                         "pathOptions.firstMargin, pathOptions.forceAlignment, pathOptions.lastMargin, "
                         "pathOptions.perpendicularToPath, pathOptions.reversePath, sourceText")}},
    };
    for (const Case& c : cases) {
        TextRead read;
        LayerText text = freshText();
        // The read's return value is ignored; only the recorded messages are compared.
        read.text(c.json, &text);
        EXPECT_EQ(read.messages, c.messages) << c.json;
    }
}

// Under Lenient the wrong-typed "end" fails the read, yet both animators are kept. The broken
// selector's "end" keeps its default 100, and "pathMask" after the animators is still read as 4.
// Under Strict an unknown key alone fails the read with one message, and no animator is kept, not
// even the valid one after it.
TEST(LayerTextJsonTest, BadAnimatorCostsOnlyItselfUnderLenient)
{
    const char* json = R"({"animators": [{"name": "Broken", "selectors": [{"end": "x"}]}, {"name": "Fine"}],
                           "pathMask": 4})";
    TextRead lenient;
    LayerText text = freshText();
    EXPECT_FALSE(lenient.text(json, &text)) << "a value of the wrong type is an error";
    ASSERT_EQ(text.animators.size(), 2);
    EXPECT_EQ(text.animators.at(0).name, QStringLiteral("Broken"));
    EXPECT_EQ(propertyOrEmpty(text.animators.at(0).selectors.at(0).properties, u"end").value, QVariant(100.0));
    EXPECT_EQ(text.pathMask, 4);

    TextRead strict(Strictness::Strict);
    LayerText other = freshText();
    EXPECT_FALSE(strict.text(R"({"animators": [{"name": "Odd", "colour": 1}, {"name": "Fine"}]})", &other));
    EXPECT_EQ(strict.messages.size(), 1);
    ASSERT_EQ(other.animators.size(), 0) << "after a failure no animator passes under Strict";
}

} // namespace
} // namespace qv::model
