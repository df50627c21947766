/*
 * Checks the conversion of a Layer to and from JSON: layerToJson writes it, and layerFromJson
 * reads one into an existing Layer, reporting through a Reporter under the location "layers[0]".
 * Golden layers of four types must survive a write, a pass through text and a Strict read
 * unchanged; the writer tests pin which keys are written, and the reader tests cover refused
 * types, unknown keys and a table of shorthand forms such as type words, top-level transform keys,
 * text as a string, SVG path data and keyframes or expressions given by path. readLayer and
 * expectMessages are the shared harness.
 */
#include "model/file/layer_json.h"

#include "model/file/json_reading.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/text_document.h"

#include "support/layer_fixtures.h"
#include "support/model_json_fixtures.h"
#include "support/model_printers.h"
#include "support/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSizeF>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace {

using test::parseJsonObject;

// Location given to every read, so each message from a layer starts with "layers[0]".
const QString kLayerAt = QStringLiteral("layers[0]");

// Indented text of an object; comparing two such texts compares every key and nested value as the
// writer emits it.
QString indentedJsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// What one read gives: layerFromJson's return value, the layer after the read, the message lines
// and whether the reporter failed.
struct LayerRead
{
    bool ok = false;
    Layer layer;
    QStringList messages;
    bool failed = false;
};

// The layer starts as a copy of start, so a test can see what a refused read leaves in place.
LayerRead readLayer(const QJsonObject& json, Strictness strictness, const Layer& start = Layer())
{
    LayerRead result;
    result.layer = start;
    Reporter reporter;
    // The reporter writes into the result's own list, which is returned with the rest.
    reporter.messages = &result.messages;
    reporter.strictness = strictness;
    result.ok = layerFromJson(json, &result.layer, &reporter, kLayerAt);
    result.failed = reporter.failed;
    return result;
}

// Each expected line is matched exactly, or by its start when it ends in "*".
void expectMessages(const QStringList& actual, const QStringList& expected)
{
    // Counts are asserted first so the loop never indexes past either list; the joined messages
    // show what actually came.
    ASSERT_EQ(actual.size(), expected.size()) << actual.join(QLatin1Char('\n')).toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QString& want = expected.at(i);
        // A trailing "*" is cut off and the rest compared as a prefix, for messages that end in
        // long lists such as the accepted keys.
        if (want.endsWith(QLatin1Char('*')))
            EXPECT_TRUE(actual.at(i).startsWith(want.chopped(1))) << actual.at(i).toStdString();
        else
            EXPECT_EQ(actual.at(i), want);
    }
}

// Value of the property with the given id, as propertyOrEmpty returns it for the list.
QVariant staticValue(const QList<Property>& properties, const char* id)
{
    return propertyOrEmpty(properties, QString::fromLatin1(id)).value;
}

// Node names in order, for comparing the layout of shape contents.
QStringList nodeNames(const QList<ShapeNode>& nodes)
{
    QStringList names;
    for (const ShapeNode& node : nodes)
        names.append(node.name);
    return names;
}

// Node types in order, as ints so they compare against the shape type constants.
QList<int> nodeTypes(const QList<ShapeNode>& nodes)
{
    QList<int> types;
    for (const ShapeNode& node : nodes)
        types.append(node.type);
    return types;
}

// The text document stored as the static value of the text layer's sourceText property.
TextDocument sourceDocument(const Layer& layer)
{
    return staticValue(layer.text.properties, "sourceText").value<TextDocument>();
}

// --- Golden layers ------------------------------------------------------------------------------------------------

class GoldenLayerTest : public ::testing::TestWithParam<LayerType>
{
};

// Written, saved as text, read back under Strict and written again: nothing may be lost, added or reported.
TEST_P(GoldenLayerTest, RoundTripsEveryPart)
{
    // The golden fixture for the layer type under test.
    const Layer golden = test::makeGoldenLayer(GetParam());
    const QJsonObject written = layerToJson(golden);

    // The fixture must really hold the parts, or the round trip proves little.
    for (const char* key : {"name", "startTime", "stretch", "parent", "label", "comment", "switches", "blendMode",
                            "matte", "matteType", "preserveTransparency", "autoOrient", "transform", "timeRemapEnabled",
                            "timeRemap", "audio", "masks", "effects", "markers"})
        EXPECT_TRUE(written.contains(QLatin1String(key))) << key;
    // Only a text layer writes "text" and only a shape layer writes "contents".
    EXPECT_EQ(written.contains(QStringLiteral("text")), GetParam() == LayerTypeText);
    EXPECT_EQ(written.contains(QStringLiteral("contents")), GetParam() == LayerTypeShape);

    // The written object goes through compact text and is parsed again, so the read sees numbers
    // and strings as a file would hold them.
    const QJsonObject reparsed = QJsonDocument::fromJson(QJsonDocument(written).toJson()).object();
    // Strict turns any warning into a message and a failure, so the empty message list shows
    // nothing was reported.
    const LayerRead read = readLayer(reparsed, Strictness::Strict);
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.messages.isEmpty()) << read.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(read.layer, golden);
    // Writing the read layer again must give the same text as the first write.
    EXPECT_EQ(indentedJsonText(layerToJson(read.layer)), indentedJsonText(written));
}

// Four layer types are covered: text, shape, footage and audio.
INSTANTIATE_TEST_SUITE_P(LayerTypes, GoldenLayerTest,
                         ::testing::Values(LayerTypeText, LayerTypeShape, LayerTypeFootage, LayerTypeAudio),
                         [](const ::testing::TestParamInfo<LayerType>& info) {
                             // Each instance is named by its layer type name.
                             return layerTypeNames().at(info.param).toStdString();
                         });

TEST(LayerJsonTest, GoldenMissingEffectKeepsItsParameters)
{
    const Layer golden = test::makeGoldenLayer(LayerTypeText);
    const QJsonObject written = layerToJson(golden);
    // The second effect of the golden text layer has a match name that is not available; its
    // parameters are written from what the effect kept in extra.
    const QJsonObject absent = written.value(QStringLiteral("effects")).toArray().at(1).toObject();
    EXPECT_EQ(absent.value(QStringLiteral("params")).toObject(), golden.effects.at(1).extra);

    // Opening a file tells about the effect but keeps it.
    const LayerRead read = readLayer(written, Strictness::Lenient);
    // The read still succeeds under Lenient; the only message is the warning about the missing
    // effect.
    EXPECT_TRUE(read.ok);
    expectMessages(read.messages, {QStringLiteral("warning: layers[0].effects[1].matchName: effect "
                                                  "'test.layerJson.absent' is not available; it is kept as it is")});
    // The layer read back equals the golden one, so the unavailable effect and its parameters are
    // kept.
    EXPECT_EQ(read.layer, golden);
}

// --- The writer ---------------------------------------------------------------------------------------------------

TEST(LayerJsonTest, DefaultLayerWritesOnlyTheFixedKeys)
{
    // A null layer fresh from the schema, with only an id and an out point set.
    Layer layer = schema::makeLayer(LayerTypeNull);
    layer.id = 4;
    layer.out = 2;
    const QJsonObject json = layerToJson(layer);
    // Keys come sorted as QJsonObject holds them; "in" is written although the test leaves it
    // unchanged.
    EXPECT_EQ(json.keys(), QStringList({"id", "in", "out", "transform", "type"}));
    EXPECT_EQ(json.value("type").toString(), QStringLiteral("null"));
    // Every transform property, also at its default.
    EXPECT_EQ(json.value("transform").toObject().keys(),
              QStringList({"anchorPoint", "opacity", "position", "rotation", "scale", "xPosition", "yPosition"}));

    Layer shape = schema::makeLayer(LayerTypeShape);
    // A shape layer always writes its contents, as an empty array when it has none.
    EXPECT_EQ(layerToJson(shape).value("contents"), QJsonValue(QJsonArray()));

    Layer outside = layer;
    // A type value outside the named ones is written as an empty string.
    outside.type = LayerType(17);
    EXPECT_EQ(layerToJson(outside).value("type"), QJsonValue(QString()));
}

TEST(LayerJsonTest, MatteIsWrittenWithItsType)
{
    Layer layer = schema::makeLayer(LayerTypeNull);
    // A matte type without a matte layer writes neither key.
    layer.matteType = TrackMatteTypeAlpha;
    QJsonObject json = layerToJson(layer);
    EXPECT_FALSE(json.contains("matte"));
    EXPECT_FALSE(json.contains("matteType"));

    layer.matte = 12;
    // Once a matte is set both keys are written, even when the type is none.
    layer.matteType = TrackMatteTypeNone;
    json = layerToJson(layer);
    EXPECT_EQ(json.value("matte").toDouble(), 12);
    EXPECT_EQ(json.value("matteType").toString(), QStringLiteral("none"));
}

TEST(LayerJsonTest, EachSwitchIsWrittenOnlyWhenItDiffers)
{
    struct Case
    {
        const char* key;
        std::function<void(LayerSwitches&)> flip;
        QJsonValue written;
    };
    // Each case flips one switch away from its default and names the key and value written for it;
    // the defaults are thus video, audio and effects on, the rest off and quality not draft.
    const QList<Case> cases = {
        {"video", [](LayerSwitches& s) { s.video = false; }, false},
        {"audio", [](LayerSwitches& s) { s.audio = false; }, false},
        {"solo", [](LayerSwitches& s) { s.solo = true; }, true},
        {"locked", [](LayerSwitches& s) { s.locked = true; }, true},
        {"shy", [](LayerSwitches& s) { s.shy = true; }, true},
        {"quality", [](LayerSwitches& s) { s.quality = QualityDraft; }, QStringLiteral("draft")},
        {"effects", [](LayerSwitches& s) { s.effects = false; }, false},
        {"motionBlur", [](LayerSwitches& s) { s.motionBlur = true; }, true},
        {"adjustment", [](LayerSwitches& s) { s.adjustment = true; }, true},
        {"guide", [](LayerSwitches& s) { s.guide = true; }, true},
        {"collapse", [](LayerSwitches& s) { s.collapse = true; }, true},
        {"threeD", [](LayerSwitches& s) { s.threeD = true; }, true},
        {"frameBlending", [](LayerSwitches& s) { s.frameBlending = true; }, true},
    };
    // Default switches write nothing.
    EXPECT_TRUE(layerSwitchesToJson(LayerSwitches()).isEmpty());
    for (const Case& c : cases) {
        LayerSwitches switches;
        c.flip(switches);
        const QJsonObject json = layerSwitchesToJson(switches);
        // Only the flipped switch appears in the object.
        EXPECT_EQ(json, QJsonObject({{QLatin1String(c.key), c.written}})) << c.key;

        // Read onto defaults it gives the same switches; an empty object changes nothing.
        Reporter reporter;
        LayerSwitches read;
        ObjectReader reader(&json, QString(), &reporter);
        // Reading the written object back onto default switches restores the flipped one.
        readLayerSwitches(reader, read);
        EXPECT_EQ(read, switches) << c.key;
        const QJsonObject empty;
        ObjectReader emptyReader(&empty, QString(), &reporter);
        // An empty object leaves every switch as it was, so read still holds the flipped value.
        readLayerSwitches(emptyReader, read);
        EXPECT_EQ(read, switches) << c.key;
        // None of these reads reports an error.
        EXPECT_FALSE(reporter.failed);
    }
}

TEST(LayerJsonTest, ExtraKeysAreWrittenBackButWrittenKeysWin)
{
    Layer layer = schema::makeLayer(LayerTypeNull);
    layer.id = 9;
    layer.out = 1;
    // extra holds a key the writer also writes, a key the writer does not know, and a name.
    layer.extra = QJsonObject{{"id", 1234}, {"future", QJsonObject{{"a", 1}}}, {"name", "from extra"}};
    const QJsonObject json = layerToJson(layer);
    // The writer's id 9 overrides the 1234 kept in extra.
    EXPECT_EQ(json.value("id").toDouble(), 9);
    // Keys only in extra are written through unchanged.
    EXPECT_EQ(json.value("future"), QJsonValue(QJsonObject{{"a", 1}}));
    // Not written by the writer (the name is empty), so the kept key stays.
    EXPECT_EQ(json.value("name").toString(), QStringLiteral("from extra"));
}

// --- The reader: refusals, strictness ------------------------------------------------------------------------------

TEST(LayerJsonTest, RefusedTypeLeavesOutUntouched)
{
    // The refusal lists the type words accepted by the reader.
    const QString expected = QStringLiteral(
        "layers[0].type: a layer needs a \"type\": footage, solid, text, shape, null, audio, adjustment, precomp");
    // A filled-in text layer stands as the start, so any change by the refused reads would show.
    Layer sentinel = schema::makeLayer(LayerTypeText);
    sentinel.id = 99;
    sentinel.name = QStringLiteral("keep me");
    // A capitalized "Solid", a missing type and a numeric type are each refused.
    for (const char* json : {R"({"type": "Solid", "source": 5, "in": 0, "out": 4, "bogus": 1})",
                             R"({"source": 5, "in": 0, "out": 4, "bogus": 1})", R"({"type": 3, "in": 0, "out": 4})"}) {
        // Strictness does not change a refusal.
        for (Strictness strictness : {Strictness::Lenient, Strictness::Strict}) {
            const LayerRead read = readLayer(parseJsonObject(json), strictness, sentinel);
            EXPECT_FALSE(read.ok) << json;
            // The layer is left exactly as it was.
            EXPECT_EQ(read.layer, sentinel) << json;
            // Only the refusal: no unknown-key check and nothing else read.
            if (QByteArray(json).contains("\"type\": 3"))
                expectMessages(read.messages, {"*", expected});
            else
                expectMessages(read.messages, {expected});
        }
    }
}

TEST(LayerJsonTest, UnknownKeysAreKeptOnlyWhenLenient)
{
    // Two keys no layer reads: an object and a boolean.
    const QJsonObject json =
        parseJsonObject(R"({"type": "null", "in": 0, "out": 1, "future": {"x": [1, 2]}, "flag": true})");

    const LayerRead lenient = readLayer(json, Strictness::Lenient);
    EXPECT_TRUE(lenient.ok);
    // Unknown keys come in the object's sorted order, "flag" before "future".
    expectMessages(lenient.messages, {"warning: layers[0].flag: unknown key; accepted keys: *",
                                      "warning: layers[0].future: unknown key; accepted keys: *"});
    // Under Lenient they are kept in the layer's extra, with their values as read.
    EXPECT_EQ(lenient.layer.extra, (QJsonObject{{"future", QJsonObject{{"x", QJsonArray{1, 2}}}}, {"flag", true}}));
    const QJsonObject written = layerToJson(lenient.layer);
    // Writing the layer puts them back unchanged.
    EXPECT_EQ(written.value("future"), json.value("future"));
    EXPECT_EQ(written.value("flag"), QJsonValue(true));

    const LayerRead strict = readLayer(json, Strictness::Strict);
    // Under Strict the same keys are errors, so the read returns false.
    EXPECT_FALSE(strict.ok);
    expectMessages(strict.messages, {"layers[0].flag: unknown key; accepted keys: *",
                                     "layers[0].future: unknown key; accepted keys: *"});
    // The layer is still handed out, without the unknown keys.
    EXPECT_TRUE(strict.layer.extra.isEmpty());
    // The known keys were still read into the layer.
    EXPECT_EQ(strict.layer.type, LayerTypeNull);
}

TEST(LayerJsonTest, ErrorsBeforeTheLayerCount)
{
    Reporter reporter;
    // A reporter that failed before this read makes layerFromJson return false on a layer with
    // nothing wrong.
    reporter.failed = true;
    Layer layer;
    EXPECT_FALSE(layerFromJson(parseJsonObject(R"({"type": "null", "in": 0, "out": 1})"), &layer, &reporter, kLayerAt));
    // The layer is still read in full: its type and out point are set.
    EXPECT_EQ(layer.type, LayerTypeNull);
    EXPECT_DOUBLE_EQ(layer.out, 1.0);
}

// --- The reader: the table of forms --------------------------------------------------------------------------------

struct FormCase
{
    const char* name;
    const char* json;
    Strictness strictness;
    // Expected return value of layerFromJson.
    bool ok;
    // Expected message lines, in order, with "*" as in expectMessages.
    QStringList messages;
    // Further checks on the layer read; null when the messages say enough.
    std::function<void(const Layer&)> check;
};

// Lets gtest name a case by its name in failure output instead of printing its bytes.
void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayerFormTest : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(LayerFormTest, Reads)
{
    const FormCase& c = GetParam();
    // Each case is parsed and read alone, onto a default Layer.
    const LayerRead read = readLayer(parseJsonObject(c.json), c.strictness);
    EXPECT_EQ(read.ok, c.ok);
    expectMessages(read.messages, c.messages);
    if (c.check)
        c.check(read.layer);
}

// The warning for style keys on a layer they do not apply to.
const QString kTextKeyMessage =
    QStringLiteral("this key only applies to a text layer (fill / stroke / strokeWidth also to a shape layer's \"d\")");

const QList<FormCase> kFormCases = {
    // Type words.
    {"AdjustmentIsASolidWithTheSwitch",
     R"({"type": "adjustment", "source": 5, "in": 0, "out": 4})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // The type word "adjustment" gives a solid layer with the adjustment switch on, and keeps
         // the source.
         EXPECT_EQ(layer.type, LayerTypeSolid);
         EXPECT_TRUE(layer.switches.adjustment);
         EXPECT_EQ(layer.source, 5);
         const QJsonObject json = layerToJson(layer);
         // It is written back as a solid with the switch, not as the word "adjustment".
         EXPECT_EQ(json.value("type").toString(), QStringLiteral("solid"));
         EXPECT_EQ(json.value("switches"), QJsonValue(QJsonObject{{"adjustment", true}}));
     }},
    {"AdjustmentSwitchGivenOff",
     R"({"type": "adjustment", "source": 5, "in": 0, "out": 4, "switches": {"adjustment": false}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // An explicit switches object overrides the switch that the type word set.
         EXPECT_EQ(layer.type, LayerTypeSolid);
         EXPECT_FALSE(layer.switches.adjustment);
     }},
    {"SolidSwitchGivenOn",
     R"({"type": "solid", "source": 5, "in": 0, "out": 4, "switches": {"adjustment": true}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) { EXPECT_TRUE(layer.switches.adjustment); }},
    {"PrecompIsFootage",
     R"({"type": "precomp", "source": 9, "in": 0, "out": 2})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // The type word "precomp" gives a footage layer, and is written back as "footage".
         EXPECT_EQ(layer.type, LayerTypeFootage);
         EXPECT_EQ(layerToJson(layer).value("type").toString(), QStringLiteral("footage"));
     }},
    {"AudioLayerReadsWithoutVideo",
     R"({"type": "audio", "source": 3, "in": 0, "out": 2})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // An audio layer is read with its video switch off, which the writer then writes as a
         // switch.
         EXPECT_FALSE(layer.switches.video);
         EXPECT_EQ(layerToJson(layer).value("switches"), QJsonValue(QJsonObject{{"video", false}}));
     }},
    {"SwitchesAcceptExactlyTheirKeys",
     R"({"type": "null", "in": 0, "out": 1, "switches": {"bogus": true}})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].switches.bogus: unknown key; accepted keys: adjustment, audio, collapse, effects, "
      "frameBlending, guide, locked, motionBlur, quality, shy, solo, threeD, video"},
     [](const Layer& layer) { EXPECT_TRUE(layer.extra.isEmpty()); }},

    // Sources.
    {"SolidNeedsASource",
     R"({"type": "solid", "in": 0, "out": 1})",
     Strictness::Lenient,
     false,
     {"layers[0].source: a solid layer needs a \"source\" item"},
     [](const Layer& layer) { EXPECT_EQ(layer.type, LayerTypeSolid); }},
    {"PrecompNeedsASource",
     R"({"type": "precomp", "in": 0, "out": 1})",
     Strictness::Lenient,
     false,
     {"layers[0].source: a precomp layer needs a \"source\" item"},
     nullptr},
    {"AdjustmentNeedsASource",
     R"({"type": "adjustment", "in": 0, "out": 1})",
     Strictness::Lenient,
     false,
     {"layers[0].source: a adjustment layer needs a \"source\" item"},
     nullptr},
    {"NullNeedsNoSource", R"({"type": "null", "in": 0, "out": 1})", Strictness::Strict, true, {}, nullptr},
    {"SourceNotANumber",
     R"({"type": "null", "in": 0, "out": 1, "source": "Logo"})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].source: expected an item id"},
     [](const Layer& layer) { EXPECT_EQ(layer.source, 0); }},
    {"IdsRoundHalvesAwayFromZero",
     R"({"type": "footage", "source": 4.5, "id": 2.5, "parent": 6.4, "in": 0, "out": 1})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // Item ids are rounded to whole numbers: 4.5 to 5, 2.5 to 3 and 6.4 to 6.
         EXPECT_EQ(layer.source, 5);
         EXPECT_EQ(layer.id, 3);
         EXPECT_EQ(layer.parent, 6);
     }},
    {"SolidKeysOutsideASpecification",
     R"({"type": "solid", "source": 4, "in": 0, "out": 1, "color": "#ff0000"})",
     Strictness::Lenient,
     true,
     {"warning: layers[0]: \"color\", \"width\" and \"height\" only apply to a new solid or adjustment layer without "
      "\"source\""},
     [](const Layer& layer) { EXPECT_TRUE(layer.extra.isEmpty()); }},

    // Times and links.
    {"OutFallsBackAfterIn",
     R"({"type": "null", "in": 2})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].out: \"out\" must be greater than \"in\""},
     [](const Layer& layer) { EXPECT_DOUBLE_EQ(layer.out, 3.0); }},
    {"OutMissingFailsAPaste",
     R"({"type": "null", "in": 2})",
     Strictness::Strict,
     false,
     {"layers[0].out: \"out\" must be greater than \"in\""},
     nullptr},
    {"StretchZeroBecomes100",
     R"({"type": "null", "in": 0, "out": 1, "stretch": 0})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].stretch: the stretch cannot be 0"},
     [](const Layer& layer) { EXPECT_DOUBLE_EQ(layer.stretch, 100.0); }},
    {"NegativeStretchIsKept",
     R"({"type": "null", "in": 0, "out": 1, "stretch": -100, "startTime": 2})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A negative stretch is kept, unlike 0, and written back as given.
         EXPECT_DOUBLE_EQ(layer.stretch, -100.0);
         EXPECT_EQ(layerToJson(layer).value("stretch").toDouble(), -100.0);
         EXPECT_DOUBLE_EQ(layer.startTime, 2.0);
     }},
    {"MatteTypeWithoutMatte",
     R"({"type": "null", "in": 0, "out": 1, "matte": 0, "matteType": "luma"})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) { EXPECT_EQ(layer.matteType, TrackMatteTypeNone); }},
    {"MatteWithoutType",
     R"({"type": "null", "in": 0, "out": 1, "matte": 12})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A matte without a type keeps the matte and leaves the type at none.
         EXPECT_EQ(layer.matte, 12);
         EXPECT_EQ(layer.matteType, TrackMatteTypeNone);
     }},
    {"IndexIsIgnoredAndSeparatedBelongsInTransform",
     R"({"type": "null", "in": 0, "out": 1, "index": 3, "separated": true})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].separated: unknown key; accepted keys: *"},
     [](const Layer& layer) {
         // "index" is taken without a message, while "separated" at the top level is an unknown
         // key and lands in extra rather than in the layer's separated flag.
         EXPECT_FALSE(layer.separated);
         EXPECT_EQ(layer.extra, QJsonObject({{"separated", true}}));
     }},

    // Transform values at the top level and the x/y split.
    {"TopLevelPositionWins",
     R"({"type": "null", "in": 0, "out": 1, "transform": {"position": [100, 100]}, "position": [960, 540]})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // The top-level position overrides the one inside transform, and its static point is also
         // split into the separate x and y values.
         EXPECT_EQ(staticValue(layer.transform, "position").toPointF(), QPointF(960, 540));
         EXPECT_EQ(staticValue(layer.transform, "xPosition").toDouble(), 960.0);
         EXPECT_EQ(staticValue(layer.transform, "yPosition").toDouble(), 540.0);
     }},
    {"TransformPositionSplits",
     R"({"type": "null", "in": 0, "out": 1, "transform": {"position": [100, 120]}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A static position inside transform is split into xPosition and yPosition as well.
         EXPECT_EQ(staticValue(layer.transform, "xPosition").toDouble(), 100.0);
         EXPECT_EQ(staticValue(layer.transform, "yPosition").toDouble(), 120.0);
     }},
    {"SeparatedLayerKeepsItsXAndY",
     R"({"type": "null", "in": 0, "out": 1, "transform": {"position": [100, 120], "separated": true}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A layer marked separated keeps its own x and y, here still 0, rather than splitting the
         // position.
         EXPECT_TRUE(layer.separated);
         EXPECT_EQ(staticValue(layer.transform, "xPosition").toDouble(), 0.0);
         EXPECT_EQ(staticValue(layer.transform, "yPosition").toDouble(), 0.0);
     }},
    {"ModifiedXPositionStopsTheSplit",
     R"({"type": "null", "in": 0, "out": 1, "transform": {"position": [100, 120], "xPosition": 7}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // Once xPosition is given the split is skipped: x keeps the 7 given and y stays 0.
         EXPECT_EQ(staticValue(layer.transform, "xPosition").toDouble(), 7.0);
         EXPECT_EQ(staticValue(layer.transform, "yPosition").toDouble(), 0.0);
     }},
    {"KeyframedPositionDoesNotSplit",
     R"({"type": "null", "in": 0, "out": 1, "position": {"keyframes": [{"t": 0, "v": [1, 2]}, {"t": 1, "v": [3, 4]}]}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A keyframed position keeps its two keyframes and is not split, so xPosition stays 0.
         EXPECT_EQ(propertyOrEmpty(layer.transform, u"position").keyframes.size(), 2);
         EXPECT_EQ(staticValue(layer.transform, "xPosition").toDouble(), 0.0);
     }},
    {"OtherTransformValuesAtTheTop",
     R"({"type": "null", "in": 0, "out": 1, "anchorPoint": [5, 6], "scale": [50, 40], "rotation": {"value": 45,
         "expression": "time"}, "opacity": 20, "transform": {"opacity": 70}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // Top-level anchor, scale and rotation are read like the transform keys; rotation in the
         // object form also carries its expression.
         EXPECT_EQ(staticValue(layer.transform, "anchorPoint").toPointF(), QPointF(5, 6));
         EXPECT_EQ(staticValue(layer.transform, "scale").toPointF(), QPointF(50, 40));
         EXPECT_EQ(staticValue(layer.transform, "rotation").toDouble(), 45.0);
         EXPECT_EQ(propertyOrEmpty(layer.transform, u"rotation").expression, QStringLiteral("time"));
         // The top-level opacity of 20 overrides the 70 inside transform.
         EXPECT_EQ(staticValue(layer.transform, "opacity").toDouble(), 20.0);
     }},
    {"TopLevelTransformMessagesNameTheKey",
     R"({"type": "null", "in": 0, "out": 1, "opacity": 150})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].opacity: 150 is out of range (0 to 100)"},
     [](const Layer& layer) { EXPECT_EQ(staticValue(layer.transform, "opacity").toDouble(), 100.0); }},

    // Text given as a string.
    {"TextFromAStringWithStyleKeys",
     R"({"type": "text", "in": 0, "out": 1, "text": "Hello", "font": "Liberation Serif", "fontStyle": "Bold",
         "fontSize": 40, "fill": "#ff0000", "stroke": "#0000ff", "strokeWidth": 3, "tracking": 5, "leading": 50,
         "align": "center", "boxSize": [300, 200]})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A string "text" with style keys beside it gives a text document with those styles,
         // colours parsed from text and the alignment word mapped to its value.
         const TextDocument document = sourceDocument(layer);
         EXPECT_EQ(document.text, QStringLiteral("Hello"));
         EXPECT_EQ(document.style.font, QStringLiteral("Liberation Serif"));
         EXPECT_EQ(document.style.fontStyle, QStringLiteral("Bold"));
         EXPECT_EQ(document.style.fontSize, 40.0);
         EXPECT_EQ(document.style.fill, QColor(255, 0, 0));
         EXPECT_EQ(document.style.stroke, QColor(0, 0, 255));
         EXPECT_EQ(document.style.strokeWidth, 3.0);
         EXPECT_EQ(document.style.tracking, 5.0);
         EXPECT_EQ(document.style.leading, 50.0);
         EXPECT_EQ(document.paragraph.align, ParagraphAlignCenter);
         EXPECT_EQ(document.boxSize, QSizeF(300, 200));
         // Written back in the stored form only.
         const QJsonObject json = layerToJson(layer);
         // The document is written as a text object, and fontSize is not written at the top level.
         EXPECT_TRUE(json.value("text").isObject());
         EXPECT_FALSE(json.contains("fontSize"));
     }},
    {"TextStringMessagesPointAtTheLayer",
     R"({"type": "text", "in": 0, "out": 1, "text": "Hello", "fontSize": "big",
         "align": "middle"})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].fontSize: expected a number, got a string", "warning: layers[0].align: expected one of: *"},
     [](const Layer& layer) { EXPECT_EQ(sourceDocument(layer).text, QStringLiteral("Hello")); }},
    {"TextStringProblemFailsStrict",
     R"({"type": "text", "in": 0, "out": 1, "text": "Hello", "fontSize": "big"})",
     Strictness::Strict,
     false,
     {"layers[0].fontSize: expected a number, got a string"},
     [](const Layer& layer) { EXPECT_EQ(sourceDocument(layer).text, QStringLiteral("Hello")); }},
    {"NoTextKeyIsAnEmptyText",
     R"({"type": "text", "in": 0, "out": 1, "fontSize": 30})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // Without a "text" key the document text is empty, but the style keys still apply.
         EXPECT_EQ(sourceDocument(layer).text, QString());
         EXPECT_EQ(sourceDocument(layer).style.fontSize, 30.0);
     }},
    {"TextOfAnotherForm",
     R"({"type": "text", "in": 0, "out": 1, "text": 5})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].text: expected a string or a text object"},
     [](const Layer& layer) { EXPECT_EQ(sourceDocument(layer), TextDocument()); }},
    {"TextOnANullLayer",
     R"({"type": "null", "in": 0, "out": 1, "text": "Hi"})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].text: only a text layer has text"},
     nullptr},
    {"TextObjectTakesNoStyleKeys",
     R"({"type": "text", "in": 0, "out": 1, "text": {"sourceText": "Hi"},
         "fontSize": 30})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].fontSize: unknown key; accepted keys: *"},
     [](const Layer& layer) {
         // With the object form the style keys are not read, so fontSize is an unknown key kept in
         // extra.
         EXPECT_EQ(sourceDocument(layer).text, QStringLiteral("Hi"));
         EXPECT_EQ(layer.extra, QJsonObject({{"fontSize", 30}}));
     }},

    // Shapes given as SVG path data.
    {"PathDataGivesPathAndWhiteFill",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 L100 0 L100 50 Z"})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // Path data becomes one group named "Shape 1" holding the path and then a fill.
         ASSERT_EQ(nodeNames(layer.contents), QStringList({"Shape 1"}));
         const ShapeNode& group = layer.contents.at(0);
         EXPECT_EQ(group.type, ShapeTypeGroup);
         EXPECT_EQ(nodeNames(group.contents), QStringList({"Path 1", "Fill 1"}));
         ASSERT_EQ(nodeTypes(group.contents), QList<int>({ShapeTypePath, ShapeTypeFill}));
         const PathShape path = staticValue(group.contents.at(0).properties, "path").value<PathShape>();
         EXPECT_TRUE(path.closed);
         // "M0 0 L100 0 L100 50 Z" gives a closed path of three vertices: Z closes it without
         // adding a fourth.
         EXPECT_EQ(path.vertices.size(), 3);
         // With no paint keys the fill is white.
         EXPECT_EQ(staticValue(group.contents.at(1).properties, "color").value<QColor>(), QColor(Qt::white));
     }},
    {"StrokeAloneReplacesTheFill",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 L10 10", "stroke": "#00ff00"})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // A stroke alone takes the fill's place; its default width is 2.
         ASSERT_EQ(layer.contents.size(), 1);
         const QList<ShapeNode>& nodes = layer.contents.at(0).contents;
         ASSERT_EQ(nodeTypes(nodes), QList<int>({ShapeTypePath, ShapeTypeStroke}));
         EXPECT_EQ(nodes.at(1).name, QStringLiteral("Stroke 1"));
         EXPECT_EQ(staticValue(nodes.at(1).properties, "color").value<QColor>(), QColor(0, 255, 0));
         EXPECT_EQ(staticValue(nodes.at(1).properties, "width").toDouble(), 2.0);
     }},
    {"StrokeThenFill",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 L10 10", "fill": "#ff0000", "stroke": "#00ff00"})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         ASSERT_EQ(layer.contents.size(), 1);
         const QList<ShapeNode>& nodes = layer.contents.at(0).contents;
         // With both, the stroke comes before the fill, and the fill takes the given red.
         ASSERT_EQ(nodeTypes(nodes), QList<int>({ShapeTypePath, ShapeTypeStroke, ShapeTypeFill}));
         EXPECT_EQ(staticValue(nodes.at(2).properties, "color").value<QColor>(), QColor(255, 0, 0));
     }},
    {"StrokeWidthAloneGivesAWhiteStroke",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 L10 10",
         "strokeWidth": 5})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // strokeWidth alone adds a white stroke of that width.
         ASSERT_EQ(layer.contents.size(), 1);
         const QList<ShapeNode>& nodes = layer.contents.at(0).contents;
         ASSERT_EQ(nodeTypes(nodes), QList<int>({ShapeTypePath, ShapeTypeStroke}));
         EXPECT_EQ(staticValue(nodes.at(1).properties, "color").value<QColor>(), QColor(Qt::white));
         EXPECT_EQ(staticValue(nodes.at(1).properties, "width").toDouble(), 5.0);
     }},
    {"EverySubPathIsAPath",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 L10 0 L10 10 Z M20 20 L30 20 L30 30 Z"})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         ASSERT_EQ(layer.contents.size(), 1);
         // Each subpath is its own path node, numbered in order, and they share a single fill.
         EXPECT_EQ(nodeNames(layer.contents.at(0).contents), QStringList({"Path 1", "Path 2", "Fill 1"}));
     }},
    {"PathDataAfterContents",
     R"({"type": "shape", "in": 0, "out": 1, "contents": [{"type": "rectangle", "name": "R"}], "d": "M0 0 L1 1"})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // The group from path data is added after the contents given in the same object.
         EXPECT_EQ(nodeNames(layer.contents), QStringList({"R", "Shape 1"}));
     }},
    {"PathDataThatIsNoString",
     R"({"type": "shape", "in": 0, "out": 1, "d": 5})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].d: invalid SVG path data: "},
     [](const Layer& layer) { EXPECT_TRUE(layer.contents.isEmpty()); }},
    {"BadPathDataLeavesPaintKeysUnknown",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 Q", "fill": "#ff0000",
         "fontSize": 12})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].d: invalid SVG path data: *",
      "warning: layers[0].fontSize: this key only applies to a text layer",
      "warning: layers[0].fill: unknown key; accepted keys: *"},
     [](const Layer& layer) {
         // When the path data is bad no group is built, fill is then an unknown key kept in extra,
         // and fontSize is warned about as text-only and dropped.
         EXPECT_TRUE(layer.contents.isEmpty());
         EXPECT_EQ(layer.extra, QJsonObject({{"fill", "#ff0000"}}));
     }},
    {"TextKeyBesidePathData",
     R"({"type": "shape", "in": 0, "out": 1, "d": "M0 0 L1 1", "align": "left"})",
     Strictness::Strict,
     false,
     {"layers[0].align: this key only applies to a text layer"},
     nullptr},
    {"FillOnAFootageLayer",
     R"({"type": "footage", "source": 4, "in": 0, "out": 1, "fill": "#ffffff"})",
     Strictness::Lenient,
     true,
     {QStringLiteral("warning: layers[0].fill: ") + kTextKeyMessage},
     [](const Layer& layer) { EXPECT_TRUE(layer.extra.isEmpty()); }},
    {"PaintKeyOnAShapeLayerWithoutPathData",
     R"({"type": "shape", "in": 0, "out": 1, "stroke": "#ffffff"})",
     Strictness::Lenient,
     true,
     {QStringLiteral("warning: layers[0].stroke: ") + kTextKeyMessage},
     nullptr},
    {"ContentsOnATextLayer",
     R"({"type": "text", "in": 0, "out": 1, "contents": []})",
     Strictness::Lenient,
     true,
     {"warning: layers[0]: only a shape layer has \"contents\" / \"d\""},
     nullptr},
    {"PathDataOnANullLayer",
     R"({"type": "null", "in": 0, "out": 1, "d": "M0 0 L1 1", "fill": "#ff0000"})",
     Strictness::Lenient,
     true,
     {"warning: layers[0]: only a shape layer has \"contents\" / \"d\"",
      QStringLiteral("warning: layers[0].fill: ") + kTextKeyMessage},
     nullptr},

    // Masks and effects.
    {"MasksAreNamedAndNonObjectsSkipped",
     R"({"type": "null", "in": 0, "out": 1, "masks": [{"id": 1, "name": "A"}, 7, {"id": 2}], "effects": [true]})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].masks[1]: expected a mask object",
      "warning: layers[0].effects[0]: expected an effect object"},
     [](const Layer& layer) {
         // The number 7 is skipped with a warning, so two masks remain; the mask without a name is
         // given "Mask 2".
         EXPECT_EQ(layer.masks.size(), 2);
         // The size guard keeps at() within range if the count check above fails.
         if (layer.masks.size() == 2) {
             EXPECT_EQ(layer.masks.at(0).name, QStringLiteral("A"));
             EXPECT_EQ(layer.masks.at(1).name, QStringLiteral("Mask 2"));
         }
         // The only effect was not an object, so no effect is read.
         EXPECT_TRUE(layer.effects.isEmpty());
     }},

    // Keyframes and expressions by path.
    {"KeyframesByPath",
     R"({"type": "null", "in": 0, "out": 2, "keyframes": {"transform.opacity": [{"t": 1, "v": 0}, {"t": 0, "v": 100}]}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // Keyframes given by path are ordered by time: the one at t 0 with value 100 comes first
         // although it was listed second.
         const QList<Keyframe> keys = propertyOrEmpty(layer.transform, u"opacity").keyframes;
         ASSERT_EQ(keys.size(), 2);
         EXPECT_EQ(keys.at(0).t, 0.0);
         EXPECT_EQ(keys.at(0).v.toDouble(), 100.0);
         EXPECT_EQ(keys.at(1).v.toDouble(), 0.0);
         // Written back in the stored form.
         EXPECT_FALSE(layerToJson(layer).contains("keyframes"));
     }},
    {"KeyframesIntoAMaskReadEarlier",
     R"({"type": "null", "in": 0, "out": 2, "masks": [{"id": 11, "name": "M", "rect": [0, 0, 10, 10]}],
         "keyframes": {"masks/11/opacity": [{"t": 0, "v": 0}, {"t": 1, "v": 100}]}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // The path "masks/11/opacity" finds the mask by its id 11, read from the same object.
         ASSERT_EQ(layer.masks.size(), 1);
         EXPECT_EQ(propertyOrEmpty(layer.masks.at(0).properties, u"opacity").keyframes.size(), 2);
     }},
    {"KeyframeProblemsByPath",
     R"({"type": "text", "in": 0, "out": 2, "keyframes": {"nope": [{"t": 0, "v": 1}], "transform.rotation": 5,
         "text.pathOptions.reversePath": [{"t": 0, "v": true}]}})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].keyframes.nope: the layer has no such property",
      "warning: layers[0].keyframes.text.pathOptions.reversePath: this property cannot be animated",
      "warning: layers[0].keyframes.transform.rotation: expected an array of keyframes"},
     [](const Layer& layer) { EXPECT_TRUE(propertyOrEmpty(layer.transform, u"rotation").keyframes.isEmpty()); }},
    {"ExpressionByPathKeepsTheSwitch",
     R"({"type": "null", "in": 0, "out": 1, "transform": {"rotation": {"expressionEnabled": false}},
         "expressions": {"transform.rotation": "time * 90"}})",
     Strictness::Strict,
     true,
     {},
     [](const Layer& layer) {
         // The expression given by path is set, but the expressionEnabled false from the transform
         // object stays.
         const Property& rotation = propertyOrEmpty(layer.transform, u"rotation");
         EXPECT_EQ(rotation.expression, QStringLiteral("time * 90"));
         EXPECT_FALSE(rotation.expressionEnabled);
         EXPECT_FALSE(layerToJson(layer).contains("expressions"));
     }},
    {"ExpressionProblemsByPath",
     R"({"type": "text", "in": 0, "out": 1, "expressions": {"nope": "x", "transform.opacity": 5,
         "text.pathOptions.reversePath": "time > 1"}})",
     Strictness::Lenient,
     true,
     {"warning: layers[0].expressions.nope: the layer has no such property",
      "warning: layers[0].expressions.text.pathOptions.reversePath: this property cannot have an expression",
      "warning: layers[0].expressions.transform.opacity: expected the expression as a string"},
     [](const Layer& layer) {
         // Messages follow the sorted key order of the object; a refused expression leaves the
         // property without one.
         EXPECT_TRUE(propertyOrEmpty(layer.text.properties, u"pathOptions.reversePath").expression.isEmpty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Forms, LayerFormTest, ::testing::ValuesIn(kFormCases),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Messages of the text shorthand keep their place when the layer sits at the top of a document.
TEST(LayerJsonTest, TextShorthandMessagesWithoutALocation)
{
    // No location is passed, so the messages begin with the key alone.
    QStringList messages;
    Reporter reporter;
    reporter.messages = &messages;
    Layer layer;
    EXPECT_TRUE(layerFromJson(parseJsonObject(R"({"type": "text", "in": 0, "out": 1, "text": "A", "fontSize": "x",
                                        "align": 4})"),
                              &layer, &reporter, QString()));
    expectMessages(messages,
                   {"warning: fontSize: expected a number, got a string", "warning: align: expected one of: *"});
}

} // namespace
} // namespace qv::model
