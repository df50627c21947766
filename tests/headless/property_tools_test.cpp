/*
 * Drives the headless session's get_properties and set_properties tools with JSON argument strings
 * against one composition holding a solid (with a mask and a blur effect), a null and a text
 * layer, then checks the answers, the exact error messages and the project that results. The
 * fixture's helpers read properties and layers back from the current project snapshot, so each
 * check sees the effect of the tool calls made before it. Tests that expect a refusal keep the
 * snapshot and history from before the call and compare them afterwards, which shows that a
 * failing call changed nothing, not even partly. propertyNotFoundMessage and propertyPaths are
 * also called directly to check how close matches are offered.
 */
#include "headless/property_paths.h"
#include "headless/session.h"
#include "model/effect_schema.h"
#include "model/file/property_json.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace qv::test::property_tools_test {
namespace {

using headless::Session;
using model::Id;

// These ids are fixed so that tests can name layers by number and can write mask and effect paths
// such as "masks/5/feather" and "effects/7/blurriness" in advance.
constexpr Id kComp = 1;
constexpr Id kSolid = 10;
constexpr Id kNull = 11;
constexpr Id kText = 12;
constexpr Id kMask = 5;
constexpr Id kBlur = 7;

// "Main" at 30 fps: "Solid 1" with mask 5 and a Gaussian Blur (effect 7), "Null 1" without either, text "Title".
class PropertyToolsTest : public HeadlessSessionTest
{
protected:
    // Runs before each test, so every test starts from the same freshly loaded project.
    void SetUp() override
    {
        ProjectBuilder builder;
        builder.addComposition(kComp, QStringLiteral("Main"));
        model::Layer solid = makeTestLayer(model::LayerTypeSolid, kSolid, 0, QStringLiteral("Solid 1"));
        model::Mask mask = model::schema::makeMask(model::PathShape(), QStringLiteral("Mask 1"));
        // The mask and the effect are given known ids after they are made, because their property
        // paths contain those ids.
        mask.id = kMask;
        solid.masks.append(mask);
        model::Effect blur = model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
        blur.id = kBlur;
        solid.effects.append(blur);
        builder.addLayer(kComp, solid);
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeNull, kNull, 0, QStringLiteral("Null 1")));
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeText, kText, 0, QStringLiteral("Title")));
        load(builder);
    }

    // Takes a new snapshot on each call, so it sees whatever the earlier tool calls changed; the
    // path is matched as written, with no case folding.
    const model::Property* property(Id layer, const char* path)
    {
        return project().snapshot().property({kComp, layer, QString::fromLatin1(path)});
    }

    // The layer must exist in composition kComp, because the result is dereferenced without a
    // check.
    const model::Layer& layer(Id id) { return *project().snapshot().layerById(kComp, id); }

    // Fails the test with the tool's message; the answer otherwise.
    QJsonObject ok(const char* tool, const char* arguments)
    {
        const Session::Result result = call(tool, arguments);
        EXPECT_TRUE(result.ok()) << tool << " " << arguments << ": " << result.error.toStdString();
        return result.value;
    }

    // Lists key times in stored order. The property must exist, because its pointer is
    // dereferenced.
    QList<double> keyTimes(Id id, const char* path)
    {
        QList<double> times;
        for (const model::Keyframe& key : property(id, path)->keyframes)
            times.append(key.t);
        return times;
    }

    // Reaches the expression engine through the session's preview renderer, so tests can check
    // which errors remain recorded there after a tool has run.
    render::ExpressionEngine* engine() { return session.services()->previewEngine()->renderer()->expressionEngine(); }
};

// Searches the answer's "properties" array for an exact path match. When nothing matches it
// returns an empty object, so a missing entry shows up as failed value checks, not as a crash.
QJsonObject entryAt(const QJsonObject& answer, const char* path)
{
    for (const QJsonValue& entry : answer.value(QLatin1String("properties")).toArray()) {
        if (entry[QLatin1String("path")] == QLatin1String(path))
            return entry.toObject();
    }
    return {};
}

// Sets two keys, one by timecode and one by frame number. At 30 fps these land at 1 s and at 45 /
// 30 = 1.5 s.
TEST_F(PropertyToolsTest, KeysSetInAnyTimeFormAreListedUnderAnyCaseOfTheirPrefix)
{
    ok("set_properties", R"({"properties": [
        {"layer": "Solid 1", "path": "transform.position", "time": "0:00:01:00", "value": [10, 20]},
        {"layer": "Solid 1", "path": "transform.position", "time": {"frame": 45}, "value": [30, 40]}]})");

    // Prefix matching ignores case, so both spellings give equal answers, and "transform.pos"
    // matches transform.position alone (count 1).
    const QJsonObject upper = ok("get_properties", R"({"layer": "Solid 1", "prefix": "TRANSFORM.POS"})");
    EXPECT_EQ(upper, ok("get_properties", R"({"layer": "Solid 1", "prefix": "transform.pos"})"));
    EXPECT_EQ(upper.value(QLatin1String("count")), 1);
    const QJsonObject position = entryAt(upper, "transform.position");
    EXPECT_EQ(position.value(QLatin1String("name")), QJsonValue("Transform > Position"));
    EXPECT_EQ(position.value(QLatin1String("type")), QJsonValue("vec2"));
    // Position is reported as spatial and carries the type name vec2.
    EXPECT_EQ(position.value(QLatin1String("spatial")), true);
    EXPECT_EQ(position.value(QLatin1String("keyframeCount")), 2);
    EXPECT_EQ(position.value(QLatin1String("keyframeTimes")), jsonValue("[1, 1.5]"));
    // With no "time" given, the listed value is [10, 20], the first key's value, although that key
    // sits at 1 s.
    EXPECT_EQ(position.value(QLatin1String("value")), jsonValue("[10, 20]"));
    // Without "keyframes": true only the key count and the key times are listed, not the keys
    // themselves.
    EXPECT_FALSE(position.contains(QLatin1String("keyframes")));

    // total counts every property whatever the prefix lists; the time is rounded to 6 decimals.
    const QJsonObject all = ok("get_properties", R"({"layer": 10, "time": 1.2345678})");
    EXPECT_EQ(all.value(QLatin1String("total")), upper.value(QLatin1String("total")));
    EXPECT_EQ(all.value(QLatin1String("count")), all.value(QLatin1String("total")));
    // 1.2345678 rounded to six decimals is 1.234568.
    EXPECT_EQ(all.value(QLatin1String("time")), 1.234568);
    EXPECT_EQ(all.value(QLatin1String("name")), QJsonValue("Solid 1"));
    // Effect and mask paths use slash-separated ids (7 is kBlur, 5 is kMask), while their display
    // names use the effect's name.
    EXPECT_EQ(entryAt(all, "effects/7/blurriness").value(QLatin1String("name")),
              QJsonValue("Effects > Gaussian Blur > Blurriness"));
    EXPECT_EQ(entryAt(all, "masks/5/feather").value(QLatin1String("path")), QJsonValue("masks/5/feather"));

    // With "keyframes" the stored keys come as the project file writes them.
    const QJsonObject stored =
        entryAt(ok("get_properties", R"({"layer": 10, "prefix": "transform.position", "keyframes": true})"),
                "transform.position");
    // The expected keys come straight from the project file writer, so the tool's key format
    // follows the writer's.
    const QJsonValue written =
        model::propertyToJson(*property(kSolid, "transform.position")).toObject().value(QLatin1String("keyframes"));
    EXPECT_EQ(stored.value(QLatin1String("keyframes")), written);
    // The second written key is the one set at frame 45.
    EXPECT_EQ(written[1][QLatin1String("v")], jsonValue("[30, 40]"));
    // Asking for the keys themselves drops the plain list of times.
    EXPECT_FALSE(stored.contains(QLatin1String("keyframeTimes")));
}

TEST_F(PropertyToolsTest, AnUnmatchedPrefixNamesTheLayersGroups)
{
    // The error lists the layer's top-level groups. Null 1 has no masks or effects, so only
    // transform, timeRemap and audio appear, while Solid 1 adds masks/5 and effects/7 after them.
    EXPECT_EQ(
        call("get_properties", R"({"layer": "Null 1", "prefix": "effects"})").error,
        QStringLiteral(
            "No property path of layer \"Null 1\" starts with \"effects\". Its groups: transform, timeRemap, audio."));
    EXPECT_EQ(call("get_properties", R"({"layer": "Solid 1", "prefix": "text"})").error,
              QStringLiteral("No property path of layer \"Solid 1\" starts with \"text\". Its groups: transform, "
                             "timeRemap, audio, masks/5, effects/7."));
    // With modified_only, an unmatched prefix is not an error: it gives an empty list with count
    // 0.
    const QJsonObject none = ok("get_properties", R"({"layer": "Null 1", "prefix": "effects", "modified_only": true})");
    EXPECT_EQ(none.value(QLatin1String("properties")), QJsonArray());
    EXPECT_EQ(none.value(QLatin1String("count")), 0);

    // Only changed properties are listed, all are counted.
    ok("set_properties", R"({"properties": {"layer": "Null 1", "path": "transform.rotation", "value": 45}})");
    const QJsonObject modified = ok("get_properties", R"({"layer": "Null 1", "modified_only": true})");
    EXPECT_EQ(modified.value(QLatin1String("count")), 1);
    // total still counts every property of the layer, so it is larger than the one listed entry.
    EXPECT_GT(modified.value(QLatin1String("total")).toInt(), 1);
    EXPECT_EQ(entryAt(modified, "transform.rotation").value(QLatin1String("value")), 45);
}

TEST_F(PropertyToolsTest, GetPropertiesRefusesBadArguments)
{
    const struct
    {
        const char* arguments;
        const char* error;
    } cases[] = {
        {R"({"layer": "Solid 2"})",
         "There is no layer named \"Solid 2\" in this composition. Layers: \"Solid 1\" (id 10), \"Null 1\" (id 11), "
         "\"Title\" (id 12)."},
        {R"({"layer": 10, "prefix": 3})", "\"prefix\" must be text."},
        {R"({"layer": 10, "modified_only": 1})", "\"modified_only\" must be true or false."},
        {R"({"layer": 10, "keyframes": "yes"})", "\"keyframes\" must be true or false."},
    };
    // Each case compares the whole message, not just its start.
    for (const auto& c : cases)
        EXPECT_EQ(call("get_properties", c.arguments).error, QString::fromUtf8(c.error)) << c.arguments;
    // Only the "time" prefix of this message is fixed; the rest comes from the time reader.
    EXPECT_TRUE(
        call("get_properties", R"({"layer": 10, "time": "soon"})").error.startsWith(QStringLiteral("\"time\": ")));
}

TEST_F(PropertyToolsTest, ExpressionsRunInTheRenderersEngineAndLeaveNoErrorsBehind)
{
    // Rotation's expression triples its stored 10; opacity's expression is switched off, so 40
    // stands; the anchor point's expression throws.
    ok("set_properties", R"({"properties": [
        {"layer": 11, "path": "transform.rotation", "value": 10, "expression": "value * 3"},
        {"layer": 11, "path": "transform.opacity", "value": 40, "expression": "50", "expressionEnabled": false},
        {"layer": 11, "path": "transform.anchorPoint", "expression": "throw new Error('boom');"}]})");
    const QJsonObject answer = ok("get_properties", R"({"layer": 11})");

    const QJsonObject rotation = entryAt(answer, "transform.rotation");
    // The listed value is the expression's result, 10 * 3 = 30, not the stored 10.
    EXPECT_EQ(rotation.value(QLatin1String("value")), 30);
    EXPECT_EQ(rotation.value(QLatin1String("expression")), QJsonValue("value * 3"));
    // expressionEnabled is listed only when it is false, and expressionError only when evaluation
    // failed.
    EXPECT_FALSE(rotation.contains(QLatin1String("expressionEnabled")));
    EXPECT_FALSE(rotation.contains(QLatin1String("expressionError")));

    const QJsonObject opacity = entryAt(answer, "transform.opacity");
    EXPECT_EQ(opacity.value(QLatin1String("value")), 40);
    EXPECT_EQ(opacity.value(QLatin1String("expressionEnabled")), false);

    const QJsonObject anchor = entryAt(answer, "transform.anchorPoint");
    EXPECT_TRUE(anchor.value(QLatin1String("expressionError")).toString().contains(QLatin1String("boom")))
        << compactJson(anchor).toStdString();
    // When the expression throws, the value falls back to the stored [0, 0], and the error is
    // reported on that entry.
    EXPECT_EQ(anchor.value(QLatin1String("value")), jsonValue("[0, 0]"));
    // The failed evaluation during get_properties leaves nothing in the renderer engine's error
    // list.
    EXPECT_TRUE(engine()->errors().isEmpty());
}

TEST_F(PropertyToolsTest, SetPropertiesChecksEveryEntryBeforeChangingAnything)
{
    // Kept so the data object afterwards can be compared by address.
    const auto before = project().snapshot();
    const struct
    {
        const char* properties;
        const char* error;
    } cases[] = {
        {R"("transform.opacity")",
         R"("properties" is a list of {"layer", "path", "value" | "keyframes" | "expression" ...}.)"},
        {"[]", R"("properties" is a list of {"layer", "path", "value" | "keyframes" | "expression" ...}.)"},
        {R"([{"layer": 10, "path": "transform.opacity", "value": 1}, 3])",
         R"(properties[1]: expected an object {"layer", "path", ...}.)"},
        {R"({"layer": 10, "path": "transform.opacity", "valu": 1})",
         "Unknown key \"valu\" in properties[0]. Accepted keys: layer, path, value, time, keyframes, replace, "
         "expression, expressionEnabled, remove_keyframes."},
        {R"({"layer": 10, "value": 1})",
         R"(properties[0]: needs "layer" (id or name) and "path" (a property path such as "transform.position").)"},
        {R"({"layer": 10, "path": 4, "value": 1})",
         R"(properties[0]: needs "layer" (id or name) and "path" (a property path such as "transform.position").)"},
        {R"({"layer": 99, "path": "transform.opacity", "value": 1})",
         "properties[0]: There is no layer with id 99 in this composition. Layers: \"Solid 1\" (id 10), \"Null 1\" "
         "(id 11), \"Title\" (id 12)."},
        {R"({"layer": 10, "path": "transform.opacity", "time": 1})",
         R"(properties[0]: nothing to set - give "value", "keyframes", "expression", "expressionEnabled" or "remove_keyframes".)"},
        {R"({"layer": 10, "path": "transform.opacity", "value": 1, "keyframes": [{"t": 0, "v": 1}]})",
         R"(properties[0]: give either "value" or "keyframes", not both.)"},
        {R"({"layer": 10, "path": "transform.opacity", "value": 1, "replace": false})",
         R"(properties[0]: "replace" goes with "keyframes".)"},
    };
    for (const auto& c : cases) {
        // Each fragment becomes the value of "properties".
        const QByteArray arguments = QByteArray(R"({"properties": )") + c.properties + "}";
        EXPECT_EQ(call("set_properties", arguments.constData()).error, QString::fromUtf8(c.error)) << c.properties;
    }
    // The data object is compared by address, not by content, and no undo step exists. Together
    // these show that no entry was applied before a later one was refused.
    EXPECT_EQ(&project().snapshot().data(), &before.data());
    EXPECT_FALSE(project().canUndo());
}

TEST_F(PropertyToolsTest, AMissingPathOffersCloseMatchesOrTheLayersPaths)
{
    const QString misspelt =
        call("set_properties", R"({"properties": {"layer": "Solid 1", "path": "transform.positon", "value": 1}})")
            .error;
    // A near miss lists close matches, starting with transform.anchorPoint and transform.position.
    // Only the start is checked, so the rest of the list is left open.
    EXPECT_TRUE(misspelt.startsWith(QStringLiteral("properties[0]: Layer \"Solid 1\" has no property "
                                                   "\"transform.positon\". Close matches: transform.anchorPoint, "
                                                   "transform.position, ")))
        << misspelt.toStdString();
    EXPECT_TRUE(misspelt.endsWith(QStringLiteral(" (get_properties lists them all).")));
    // No mask paths are offered for this misspelling.
    EXPECT_FALSE(misspelt.contains(QLatin1String("masks/")));

    // A wrong group with a right name: every path whose own name holds it, the mask's opacity too.
    const QString message =
        headless::propertyNotFoundMessage(layer(kSolid), QStringLiteral("Solid 1"), QStringLiteral("trnsform.opacity"));
    EXPECT_EQ(message, QStringLiteral("Layer \"Solid 1\" has no property \"trnsform.opacity\". Close matches: "
                                      "transform.opacity, masks/5/opacity (get_properties lists them all)."));
    // Found ignoring case, though the lookup itself is exact.
    EXPECT_TRUE(
        headless::propertyNotFoundMessage(layer(kSolid), QStringLiteral("Solid 1"), QStringLiteral("Transform.Opacity"))
            .contains(QLatin1String("Close matches: transform.opacity, masks/5/opacity ")));

    // Nothing close: all paths, cut to 40.
    model::Layer busy = layer(kSolid);
    // Twenty copies of the blur with ids 20 to 39 give the copied layer more than 40 paths, so the
    // list in the message must be cut.
    for (Id id = 20; id < 40; ++id) {
        model::Effect blur = busy.effects.constFirst();
        blur.id = id;
        busy.effects.append(blur);
    }
    const QStringList paths = headless::propertyPaths(busy);
    ASSERT_GT(paths.size(), 40);
    // The message lists propertyPaths' first 40 entries in its order, joined by commas, then ",
    // ...".
    EXPECT_EQ(headless::propertyNotFoundMessage(busy, QStringLiteral("Solid 1"), QStringLiteral("zzz")),
              QStringLiteral("Layer \"Solid 1\" has no property \"zzz\". Its properties: %1, ... (get_properties "
                             "lists them all).")
                  .arg(paths.first(40).join(QStringLiteral(", "))));
}

TEST_F(PropertyToolsTest, ValuesBecomeStaticOrKeysAtTheirTime)
{
    // Recorded to show that the whole call adds exactly one history entry.
    const qsizetype history = project().historyLabels().size();
    const QJsonObject answer = ok("set_properties", R"({"properties": [
        {"layer": 10, "path": "transform.opacity", "value": 50},
        {"layer": 10, "path": "transform.rotation", "value": 20, "time": 1},
        {"layer": 12, "path": "text.moreOptions.anchorPointGrouping", "value": "word", "time": 2},
        {"layer": 10, "path": "effects/7/blurriness", "value": 25, "expression": "value + 1"}]})");
    // The answer echoes each entry. Static values carry their value, a value given at a time
    // becomes one key and reports keyframeCount 1, and an expression is echoed beside its value.
    EXPECT_EQ(answer, jsonObject(R"({"comp": 1, "set": [
        {"layer": 10, "path": "transform.opacity", "value": 50},
        {"layer": 10, "path": "transform.rotation", "keyframeCount": 1},
        {"layer": 12, "path": "text.moreOptions.anchorPointGrouping", "value": "word"},
        {"layer": 10, "path": "effects/7/blurriness", "value": 25, "expression": "value + 1"}]})"));
    EXPECT_EQ(keyTimes(kSolid, "transform.rotation"), QList<double>{1.0});
    // A call with several entries gets the label "Set Properties"; a call with one entry gets "Set
    // Property", as a later test shows.
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Properties"));
    EXPECT_EQ(project().historyLabels().size(), history + 1);

    // A value of the wrong form is the project reader's message, or the converter's at a time.
    EXPECT_EQ(
        call("set_properties", R"({"properties": {"layer": 10, "path": "transform.opacity", "value": "x"}})").error,
        QStringLiteral("properties[0]: properties.transform.opacity.value: expected a number, got a string"));
    EXPECT_TRUE(
        call("set_properties", R"({"properties": {"layer": 10, "path": "transform.opacity", "value": "x", "time": 1}})")
            .error.startsWith(QStringLiteral("properties[0]: value: ")));
}

TEST_F(PropertyToolsTest, RemovingKeysAllOrByTime)
{
    // Rotation gets keys at 0, 1 and 2 s.
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "keyframes": [{"t": 0, "v": 0}, {"t": 1, "v": 90}, {"t": 2, "v": 180}]}})");
    const auto before = project().snapshot();
    const QStringList history = project().historyLabels();

    // Time 3 has no key, so the whole list is refused and the key at 1 stays. The message lists
    // the existing times 0, 1 and 2.
    EXPECT_EQ(call("set_properties",
                   R"({"properties": {"layer": 10, "path": "transform.rotation", "remove_keyframes": [1, 3]}})")
                  .error,
              QStringLiteral("properties[0]: remove_keyframes: there is no keyframe at 3 s. Keyframes at: 0, 1, 2."));
    // Only true or a list of times is accepted; the text "all" is refused.
    EXPECT_EQ(call("set_properties",
                   R"({"properties": {"layer": 10, "path": "transform.rotation", "remove_keyframes": "all"}})")
                  .error,
              QStringLiteral("properties[0]: \"remove_keyframes\" is true (all) or a list of times."));
    EXPECT_EQ(&project().snapshot().data(), &before.data());
    EXPECT_EQ(project().historyLabels(), history);

    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation", "remove_keyframes": [1, 2]}})");
    // Removing 1 and 2 leaves only the key at 0.
    EXPECT_EQ(keyTimes(kSolid, "transform.rotation"), QList<double>{0.0});

    // All keys go; the value at "time" stays. On a static property the same does nothing.
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "keyframes": [{"t": 0, "v": 0}, {"t": 2, "v": 100}]}})");
    // With keys 0→0 and 2→100, removing all keys at time 1 keeps the value there, 50, as the
    // static value. Opacity has no keys, so its entry changes nothing.
    const QJsonObject cleared = ok("set_properties", R"({"properties": [
        {"layer": 10, "path": "transform.rotation", "remove_keyframes": true, "time": 1},
        {"layer": 10, "path": "transform.opacity", "remove_keyframes": true}]})");
    EXPECT_EQ(cleared.value(QLatin1String("set"))[0],
              jsonValue(R"({"layer": 10, "path": "transform.rotation", "value": 50})"));

    // Layer 11's rotation gets a single key at 1 s, which the next error lists.
    const QString one = call("set_properties", R"({"properties": {"layer": 11, "path": "transform.rotation",
        "keyframes": [{"t": 1, "v": 5}]}})")
                            .error;
    ASSERT_TRUE(one.isEmpty()) << one.toStdString();
    EXPECT_EQ(call("set_properties",
                   R"({"properties": {"layer": 11, "path": "transform.rotation", "remove_keyframes": [1, 3]}})")
                  .error,
              QStringLiteral("properties[0]: remove_keyframes: there is no keyframe at 3 s. Keyframes at: 1."));
}

TEST_F(PropertyToolsTest, KeyframesReplaceOrMergeByTime)
{
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "keyframes": [{"t": 0, "v": 1}, {"t": 2, "v": 2}]}})");
    // Merging by time: the key at 2 is overwritten with 20, a key at 4 s is added from a timecode,
    // and the key at 0 stays, giving 0, 2, 4.
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation", "replace": false,
        "keyframes": [{"t": 2, "v": 20}, {"t": "0:00:04:00", "v": 40}]}})");
    EXPECT_EQ(keyTimes(kSolid, "transform.rotation"), (QList<double>{0.0, 2.0, 4.0}));
    // Index 1 is the key at 2 s, now holding 20.
    EXPECT_EQ(property(kSolid, "transform.rotation")->keyframes.at(1).v.toDouble(), 20.0);

    // Replacing is the default; timecodes are read at the composition's rate.
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "keyframes": [{"t": "0:00:01:15", "v": 7}]}})");
    EXPECT_EQ(keyTimes(kSolid, "transform.rotation"), QList<double>{1.5});

    const struct
    {
        const char* entry;
        const char* error;
    } cases[] = {
        {R"("keyframes": [])", R"(properties[0]: "keyframes" is a list of {"t": time, "v": value, "ease": ...}.)"},
        {R"("keyframes": {"t": 0, "v": 1})",
         R"(properties[0]: "keyframes" is a list of {"t": time, "v": value, "ease": ...}.)"},
        {R"("keyframes": [{"t": 0, "v": 1}], "replace": "no")", R"(properties[0]: "replace" must be true or false.)"},
        {R"("keyframes": [{"t": 0, "v": "x"}], "replace": false)",
         "properties[0]: transform.rotation.keyframes[0].v: expected a number, got a string"},
    };
    for (const auto& c : cases) {
        // Each fragment follows the layer and path of the rotation entry.
        const QByteArray arguments =
            QByteArray(R"({"properties": {"layer": 10, "path": "transform.rotation", )") + c.entry + "}}";
        EXPECT_EQ(call("set_properties", arguments.constData()).error, QString::fromUtf8(c.error)) << c.entry;
    }
    // An unreadable key time is refused; only the "keyframes: " prefix is fixed.
    EXPECT_TRUE(call("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "keyframes": [{"t": "later", "v": 1}]}})")
                    .error.startsWith(QStringLiteral("properties[0]: keyframes: ")));
}

TEST_F(PropertyToolsTest, ExpressionsAreCheckedBeforeTheyAreStored)
{
    // The bad statement is on the third line of the expression, and the message ends with that
    // line number.
    const QString syntax = call("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "expression": "var a = 1;\nvar b = 2;\nvar c = ;"}})")
                               .error;
    EXPECT_TRUE(syntax.startsWith(QStringLiteral("properties[0]: expression: "))) << syntax.toStdString();
    EXPECT_TRUE(syntax.endsWith(QStringLiteral(" (line 3)"))) << syntax.toStdString();
    // An unclosed call is placed at its bracket in the text as written, not at the engine's wrapper.
    EXPECT_EQ(call("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation",
        "expression": "var a = 1;\nwiggle(2, a"}})")
                  .error,
              QStringLiteral("properties[0]: expression: SyntaxError: Unexpected end of the expression: the `(' at "
                             "column 7 is not closed (line 2)"));

    const struct
    {
        const char* entry;
        const char* error;
    } cases[] = {
        {R"("layer": 10, "path": "transform.rotation", "expression": 5)",
         R"(properties[0]: "expression" must be text.)"},
        {R"("layer": 12, "path": "text.moreOptions.anchorPointGrouping", "expression": "1")",
         "properties[0]: this property cannot have an expression."},
        {R"("layer": 10, "path": "transform.rotation", "expressionEnabled": "on")",
         R"(properties[0]: "expressionEnabled" must be true or false.)"},
        {R"("layer": 12, "path": "text.moreOptions.anchorPointGrouping", "expression": "  ")",
         "properties[0]: 'text.moreOptions.anchorPointGrouping' cannot have an expression."},
    };
    for (const auto& c : cases) {
        // Each fragment is the whole entry object.
        const QByteArray arguments = QByteArray(R"({"properties": {)") + c.entry + "}}";
        EXPECT_EQ(call("set_properties", arguments.constData()).error, QString::fromUtf8(c.error)) << c.entry;
    }

    // Blanks skip the check and are stored as given; an empty text removes the expression.
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation", "expression": "  "}})");
    EXPECT_EQ(property(kSolid, "transform.rotation")->expression, QStringLiteral("  "));
    // The answer for an emptied expression lists only the value 0, with no expression key.
    const QJsonObject removed =
        ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.rotation", "expression": ""}})");
    EXPECT_EQ(removed.value(QLatin1String("set"))[0],
              jsonValue(R"({"layer": 10, "path": "transform.rotation", "value": 0})"));
    EXPECT_EQ(property(kSolid, "transform.rotation")->expression, QString());
}

TEST_F(PropertyToolsTest, AnEntryFailingWhileApplyingRollsBackTheWholeCall)
{
    // A single entry is labelled "Set Property".
    ok("set_properties", R"({"properties": {"layer": 10, "path": "transform.opacity", "value": 80}})");
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Property"));
    const auto before = project().snapshot();
    const QStringList history = project().historyLabels();

    // The first two entries are valid. The third fails because layer 10's rotation has no keys
    // ("none"), so the whole call is undone.
    EXPECT_EQ(call("set_properties", R"({"properties": [
        {"layer": 10, "path": "transform.opacity", "value": 10},
        {"layer": 11, "path": "transform.rotation", "value": 10, "time": 1},
        {"layer": 10, "path": "transform.rotation", "remove_keyframes": [4]}]})")
                  .error,
              QStringLiteral("properties[2]: remove_keyframes: there is no keyframe at 4 s. Keyframes at: none."));
    EXPECT_EQ(&project().snapshot().data(), &before.data());
    EXPECT_EQ(project().historyLabels(), history);
    // No edit batch is left open after the failure.
    EXPECT_FALSE(project().isInBatch());
}

} // namespace
} // namespace qv::test::property_tools_test
