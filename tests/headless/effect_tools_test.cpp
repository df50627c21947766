/*
 * Drives the list_effects, add_effects and modify_effects tools through a headless session, and
 * calls resolveEffectRef directly. Before each test, SetUp loads a fresh copy of a composition
 * that holds a solid with three effects, an audio layer and a solid with no effects. The fixture's
 * helpers read layers back from the current snapshot. expectRefused checks that a failing call
 * gives exactly the expected message and leaves the snapshot's shared data and the undo history
 * labels as they were. The tests pin that entries apply in order within one call, how effect
 * references resolve, and that a call makes one undo step or none.
 */
#include "core/effect_registry.h"
#include "headless/effect_references.h"
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/project_data.h"
#include "model/property.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QJsonArray>

namespace qv::headless::effect_tools_test {
namespace {

using model::Id;
using test::jsonObject;
using test::jsonValue;

// Ids of the composition, the two project items and the three layers; the JSON arguments use 10,
// 11 and 12 for the layers.
constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kAudioItem = 4;
constexpr Id kSolid = 10;
constexpr Id kAudio = 11;
constexpr Id kPlain = 12;

// Builds an effect with the registry's defaults for matchName, the given id and the given own
// name; an empty name means the effect has no own name.
model::Effect effect(Id id, const char* matchName, const char* name = "")
{
    model::Effect e = model::schema::makeEffect(QString::fromLatin1(matchName));
    e.id = id;
    e.name = QString::fromLatin1(name);
    return e;
}

// Effects 3 (Gaussian Blur), 5 (a Gaussian Blur named Soft) and 9 (Fast Box Blur), in that order.
model::Layer layerWithEffects()
{
    model::Layer layer = test::makeTestLayer(model::LayerTypeSolid, kSolid, kSolidItem, QStringLiteral("Solid 1"));
    // Two blurs share a match name, so a reference by match name can be ambiguous; only id 5 has
    // its own name.
    layer.effects = {effect(3, "fy.gaussianBlur"), effect(5, "fy.gaussianBlur", "Soft"), effect(9, "fy.fastBoxBlur")};
    return layer;
}

// "Main" at 30 fps holds the solid above, an audio layer and a solid without effects.
test::ProjectBuilder fixture()
{
    test::ProjectBuilder builder;
    // At 30 fps the timecodes and frame numbers in keyframe times convert exactly: frame 45 is 1.5
    // s.
    builder.addComposition(kComp, QStringLiteral("Main")).frameRate = {30, 1};
    builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(1280, 720), Qt::gray);
    // Audio footage with no picture size, used for the audio layer that must refuse effects.
    builder.addFootage(kAudioItem, QStringLiteral("Song"), QSize(), 10.0, model::FootageKindAudio);
    builder.addLayer(kComp, layerWithEffects());
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeAudio, kAudio, kAudioItem, QStringLiteral("Song")));
    builder.addLayer(kComp, test::makeTestLayer(model::LayerTypeSolid, kPlain, kSolidItem, QStringLiteral("Solid 2")));
    return builder;
}

class EffectToolsTest : public test::HeadlessSessionTest
{
protected:
    void SetUp() override { load(fixture()); }

    // Looks the layer up in the current snapshot on each call, so the result reflects edits
    // already made.
    const model::Layer& layer(Id id = kSolid) { return *project().snapshot().layerById(kComp, id); }
    QList<Id> effectIds(Id id = kSolid)
    {
        QList<Id> ids;
        for (const model::Effect& e : layer(id).effects)
            ids.append(e.id);
        return ids;
    }
    // The call fails with exactly that message and changes neither the project nor its history.
    void expectRefused(const char* tool, const char* arguments, const QString& message)
    {
        const auto before = project().snapshot().shared();
        const QStringList history = project().historyLabels();
        const headless::Session::Result result = call(tool, arguments);
        EXPECT_EQ(result.error, message) << arguments;
        EXPECT_EQ(project().snapshot().shared(), before) << arguments;
        EXPECT_EQ(project().historyLabels(), history) << arguments;
    }
};

// --- list_effects

TEST_F(EffectToolsTest, ListWithoutFiltersGivesTheCatalogueWithoutParameters)
{
    const effects::EffectRegistry& registry = effects::EffectRegistry::instance();
    // A whitespace-only search and an empty category count as no filter and give the same
    // catalogue answer as {}.
    for (const char* arguments : {"{}", R"({"search": "   ", "category": ""})"}) {
        const auto result = call("list_effects", arguments);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        const QJsonArray effects = result.value.value("effects").toArray();
        EXPECT_EQ(result.value.value("count").toInt(), registry.descriptors().size());
        EXPECT_EQ(effects.size(), registry.descriptors().size());
        // Without a filter each entry carries only these three keys, in QJsonObject's sorted key
        // order, and no parameters.
        EXPECT_EQ(effects.at(0).toObject().keys(), QStringList({"category", "matchName", "name"}));
        EXPECT_EQ(result.value.value("categories").toArray(), QJsonArray::fromStringList(registry.categories()));
        EXPECT_EQ(result.value.value("hint"),
                  jsonValue(R"("Give \"category\", \"search\" or \"effect\" to get the parameters.")"));
    }
}

TEST_F(EffectToolsTest, ListFiltersAddParameters)
{
    struct Case
    {
        const char* arguments;
        QStringList expectedMatchNames; // empty: check by category
    };
    const auto matchNames = [](const QJsonArray& effects) {
        QStringList names;
        for (const QJsonValue& e : effects)
            names.append(e.toObject().value("matchName").toString());
        return names;
    };

    // A lower-case part of a category name picks that category.
    auto result = call("list_effects", R"({"category": "blur"})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    QJsonArray effects = result.value.value("effects").toArray();
    EXPECT_TRUE(matchNames(effects).contains("fy.gaussianBlur"));
    for (const QJsonValue& e : effects) {
        EXPECT_EQ(e.toObject().value("category"), jsonValue(R"("Blur & Sharpen")"));
        EXPECT_TRUE(e.toObject().value("params").isArray());
    }
    // With a filter the parameters are included and the hint is dropped.
    EXPECT_FALSE(result.value.contains("hint"));

    // The effect filter accepts the match name without its "fy." prefix and returns only that
    // effect.
    result = call("list_effects", R"({"effect": "gaussianBlur"})");
    effects = result.value.value("effects").toArray();
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(result.value.value("count"), jsonValue("1"));
    EXPECT_EQ(effects.at(0).toObject().value("params").toArray().at(0),
              jsonValue(R"({"id": "blurriness", "name": "Blurriness", "type": "scalar", "unit": " px", "min": 0,
                            "max": 1000, "default": 0})"));

    // Trimmed, and matched in display and match names ignoring case.
    result = call("list_effects", R"({"search": "  GAUSSIANB "})");
    EXPECT_EQ(matchNames(result.value.value("effects").toArray()), QStringList{"fy.gaussianBlur"});

    // Filters combine: the blur is not in Color Correction, so the answer is an empty list, not an
    // error.
    result = call("list_effects", R"({"effect": "Gaussian Blur", "category": "Color Correction"})");
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.value, jsonObject(R"({"count": 0, "effects": []})"));
}

TEST_F(EffectToolsTest, ListRefusals)
{
    const struct
    {
        const char* arguments;
        const char* message; // a prefix when it ends in "..."
    } cases[] = {
        {R"({"category": 3, "search": true})", "\"category\" must be text."},
        {R"({"search": 1, "effect": null})", "\"search\" must be text."},
        {R"({"effect": "Gausian"})",
         "There is no effect \"Gausian\". Did you mean: \"Gaussian Blur\" (fy.gaussianBlur)"},
        {R"({"effect": "zq"})", "There is no effect \"zq\". list_effects without arguments shows them all."},
        {R"({"category": "nope"})", "There is no effect category \"nope\". Categories: "},
    };
    // Messages are compared as prefixes, so trailing lists of categories or suggestions are not
    // pinned. The first two cases show that "category" is checked before "search", and that a null
    // "effect" does not hide a wrong "search".
    for (const auto& c : cases) {
        const auto result = call("list_effects", c.arguments);
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.message))) << result.error.toStdString();
    }
}

// --- add_effects

TEST_F(EffectToolsTest, AddByDisplayNameWithTimedKeyframes)
{
    // Layers can be given by name or by id, and the answer lists them in the given order, so Solid
    // 2 (id 12) comes first. Effect names are matched by display name with case ignored.
    const auto result = call("add_effects", R"({"layers": ["Solid 2", 10], "effects": [
        {"matchName": "Gaussian Blur", "params": {"blurriness": {"keyframes": [
            {"t": "0:00:01:00", "v": 0}, {"t": {"frame": 45}, "v": 20}]}}},
        {"matchName": "fast box blur", "name": "Box", "enabled": false}]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const QJsonArray layers = result.value.value("layers").toArray();
    ASSERT_EQ(layers.size(), 2);
    const QJsonObject onPlain = layers.at(0).toObject();
    EXPECT_EQ(onPlain.value("layer"), jsonValue("12"));
    EXPECT_EQ(onPlain.value("name"), jsonValue(R"("Solid 2")"));
    const QJsonArray added = onPlain.value("effects").toArray();
    ASSERT_EQ(added.size(), 2);
    // The first new id is read from the answer, and the second effect must get the next id.
    const Id first = added.at(0).toObject().value("id").toInteger();
    EXPECT_EQ(added.at(0).toObject(),
              QJsonObject({{"id", first},
                           {"name", "Gaussian Blur"},
                           {"matchName", "fy.gaussianBlur"},
                           {"pathPrefix", QStringLiteral("effects/%1/").arg(first)},
                           {"params", jsonValue(R"(["blurriness", "dimensions", "repeatEdgePixels"])")}}));
    EXPECT_EQ(added.at(1).toObject().value("id").toInteger(), first + 1);
    EXPECT_EQ(added.at(1).toObject().value("name"), jsonValue(R"("Box")"));
    EXPECT_EQ(added.at(1).toObject().value("enabled"), jsonValue("false"));
    // Layer 10 received both effects as well: its three plus two make five.
    EXPECT_EQ(effectIds(kSolid).size(), 5);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Add Effects"));

    const model::Property& blurriness = layer(kPlain).effects.at(0).params.at(0);
    ASSERT_EQ(blurriness.keyframes.size(), 2);
    // The timecode 0:00:01:00 becomes 1 s, and frame 45 becomes 45 / 30 = 1.5 s.
    EXPECT_DOUBLE_EQ(blurriness.keyframes.at(0).t, 1.0);
    EXPECT_DOUBLE_EQ(blurriness.keyframes.at(1).t, 1.5);
}

TEST_F(EffectToolsTest, AddRefusalsChangeNothing)
{
    const QString specMessage =
        QStringLiteral("\"effects\" is an effect spec {\"matchName\", \"params\": {...}} or a list of them.");
    // An empty list and a bare string are refused with the same spec message.
    expectRefused("add_effects", R"({"layers": 10, "effects": []})", specMessage);
    expectRefused("add_effects", R"({"layers": 10, "effects": "fy.gaussianBlur"})", specMessage);
    // The audio layer comes last: the solids before it are rolled back too.
    expectRefused("add_effects", R"({"layers": "all", "effects": {"matchName": "fy.gaussianBlur"}})",
                  QStringLiteral("An audio layer cannot have effects."));
    // The message lists the effect's parameter ids so the caller can correct the key.
    expectRefused("add_effects",
                  R"({"layers": 10, "effects": {"matchName": "fy.gaussianBlur", "params": {"size": 1}}})",
                  QStringLiteral("effects.params.size: unknown parameter; parameters of fy.gaussianBlur: blurriness, "
                                 "dimensions, repeatEdgePixels"));

    // Two keys at one time, in any of the time forms, are refused as set_properties refuses them.
    expectRefused("add_effects", R"({"layers": 10, "effects": {"matchName": "fy.gaussianBlur",
        "params": {"blurriness": {"keyframes": [{"t": 1, "v": 3}, {"t": 1, "v": 9}]}}}})",
                  QStringLiteral("effects.params.blurriness.keyframes: keys 0 and 1 are both at 1 s; give one key "
                                 "per time."));
    // The error points into the list: effects[1] is the blur, and frame 15 and 0:00:00:15 both
    // equal 0.5 s at 30 fps, so key 1 clashes with key 2.
    expectRefused("add_effects", R"({"layers": [12, 10], "effects": [{"matchName": "fy.fastBoxBlur"},
        {"matchName": "fy.gaussianBlur", "params": {"blurriness": {"keyframes": [
            {"t": 0, "v": 1}, {"t": "0:00:00:15", "v": 3}, {"t": {"frame": 15}, "v": 9}]}}}]})",
                  QStringLiteral("effects[1].params.blurriness.keyframes: keys 1 and 2 are both at 0.5 s; give one "
                                 "key per time."));

    // Checked by start and end only, because the suggestion text in between is not fixed.
    const auto misspelt = call("add_effects", R"({"layers": 10, "effects": [{"matchName": "Gausian Blur"}]})");
    EXPECT_TRUE(misspelt.error.startsWith(
        "effects[0]: there is no effect \"Gausian Blur\". Did you mean: \"Gaussian Blur\" (fy.gaussianBlur)"))
        << misspelt.error.toStdString();
    EXPECT_TRUE(misspelt.error.endsWith("? list_effects shows the catalogue.")) << misspelt.error.toStdString();

    // When "effects" is a single object, a bad time is reported under "effects", with no list
    // index.
    const auto badTime = call("add_effects", R"({"layers": 10, "effects": {"matchName": "fy.gaussianBlur",
        "params": {"blurriness": {"keyframes": [{"t": "1:xx", "v": 1}]}}}})");
    EXPECT_TRUE(badTime.error.startsWith("effects: ")) << badTime.error.toStdString();
    // None of the calls above left an extra effect on layer 10.
    EXPECT_EQ(effectIds(), QList<Id>({3, 5, 9}));
}

// --- effect references

TEST_F(EffectToolsTest, EffectReferences)
{
    // resolveEffectRef works on a copy of the layer here, so no session state is involved.
    const model::Layer solid = layerWithEffects();
    const QString list = QStringLiteral("\"Gaussian Blur\" (id 3), \"Soft\" (id 5), \"Fast Box Blur\" (id 9)");
    // A number is tried first as an id and then as a 0-based position, and a fractional number is
    // refused rather than rounded. "gaussianblur" finds only 3, so it matches the display name
    // with case and spaces ignored; the match name would also hit 5. More than one hit is refused,
    // and the message names every candidate.
    const struct
    {
        const char* reference;
        Id expected;
        QString message;
    } cases[] = {
        {"3", 3, {}}, // an id wins over the position 3
        {"1", 5, {}}, // no effect has id 1: position 1
        {"0", 3, {}}, // position 0
        {"2.0", 9, {}},
        // Rounding would name another effect.
        {"1.6", 0, "\"effect\" holds 1.6; ids are whole numbers."},
        {"-0.4", 0, "\"effect\" holds -0.4; ids are whole numbers."},
        {"7", 0, "the layer has no effect with id or position 7. Its effects: " + list + "."},
        {R"("Soft")", 5, {}},
        {R"("soft")", 5, {}}, // only loosely
        // The display name finds the blur without an own name; the match name finds both.
        {R"("Gaussian Blur")", 3, {}},
        {R"("gaussianblur")", 3, {}},
        {R"("fy.gaussianBlur")", 0,
         "2 effects of the layer match \"fy.gaussianBlur\": id 3 (position 0), id 5 (position 1). Use the id."},
        {R"("fy.fastBoxBlur")", 9, {}},
        {R"("Glow")", 0, "the layer has no effect \"Glow\". Its effects: " + list + "."},
        {"true", 0, "\"effect\" is an effect id, match name, name or 0-based position."},
        {"[3]", 0, "\"effect\" is an effect id, match name, name or 0-based position."},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case starts empty; a success must leave it empty.
        QString message;
        EXPECT_EQ(resolveEffectRef(solid, jsonValue(c.reference), &message), c.expected) << c.reference;
        EXPECT_EQ(message, c.message) << c.reference;
    }

    model::Layer twins = solid;
    // Two unnamed blurs share a display name, so the display name is as ambiguous as the match
    // name.
    twins.effects = {effect(3, "fy.gaussianBlur"), effect(4, "fy.gaussianBlur")};
    QString message;
    EXPECT_EQ(resolveEffectRef(twins, jsonValue(R"("Gaussian Blur")"), &message), 0);
    EXPECT_EQ(message,
              "2 effects of the layer match \"Gaussian Blur\": id 3 (position 0), id 4 (position 1). Use the id.");
    twins.effects.clear();
    // On a layer with no effects even position 0 fails, and the list reads "none".
    EXPECT_EQ(resolveEffectRef(twins, jsonValue("0"), &message), 0);
    EXPECT_EQ(message, "the layer has no effect with id or position 0. Its effects: none.");
}

// --- modify_effects

TEST_F(EffectToolsTest, ModifyAnswersWithEveryEffectOfTheLayer)
{
    // Entries apply in order within one call. After effect 3 is disabled, "effect": 1 finds no id
    // 1 and takes position 1, which is id 5, and then moves it to index 0.
    const QStringList history = project().historyLabels();
    const auto result = call("modify_effects", R"({"layer": "Solid 1", "effects": [
        {"effect": 3, "enabled": false}, {"effect": 1, "name": "Renamed", "index": 0}]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // The answer lists every effect of the layer in its new order, not only the edited ones.
    EXPECT_EQ(result.value, jsonObject(R"({"comp": 1, "layer": 10, "effects": [
        {"id": 5, "name": "Renamed", "matchName": "fy.gaussianBlur", "pathPrefix": "effects/5/"},
        {"id": 3, "name": "Gaussian Blur", "matchName": "fy.gaussianBlur", "pathPrefix": "effects/3/", "enabled": false},
        {"id": 9, "name": "Fast Box Blur", "matchName": "fy.fastBoxBlur", "pathPrefix": "effects/9/"}]})"));
    // Three edits, one undo step.
    EXPECT_EQ(project().historyLabels(), history + QStringList{"Modify Effects"});

    // The effect is found by the own name that the previous call gave it, and the answer lists the
    // ids removed.
    const auto removed = call("modify_effects", R"({"layer": 10, "effects": {"effect": "Renamed", "remove": true}})");
    ASSERT_TRUE(removed.ok()) << removed.error.toStdString();
    EXPECT_EQ(removed.value.value("removed"), jsonValue("[5]"));
    EXPECT_EQ(effectIds(), QList<Id>({3, 9}));
}

TEST_F(EffectToolsTest, ModifyIndexReachesTheEnds)
{
    // Index -1 and any index up to 100000 past the end move the effect last. Positions count in
    // the list without the moved effect: taking 3 out leaves 5, 9, and index 1 gives 5, 3, 9.
    const struct
    {
        const char* entry;
        QList<Id> order;
    } cases[] = {
        {R"({"effect": 3, "index": -1})", {5, 9, 3}},
        {R"({"effect": 3, "index": 100000})", {5, 9, 3}},
        {R"({"effect": 9, "index": 0})", {9, 3, 5}},
        {R"({"effect": 3, "index": 1})", {5, 3, 9}},
    };
    for (const auto& c : cases) {
        // Reloads the project so that each case starts from 3, 5, 9.
        load(fixture());
        const QByteArray arguments = QByteArray(R"({"layer": 10, "effects": [)") + c.entry + "]}";
        const auto result = call("modify_effects", arguments.constData());
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        EXPECT_EQ(effectIds(), c.order) << c.entry;
    }
}

TEST_F(EffectToolsTest, ModifyResetPutsParametersBack)
{
    // Raises blurriness and disables the effect in one edit, then clears the undo history before
    // the reset.
    ASSERT_TRUE(project().editLayer(kComp, kSolid, QStringLiteral("Prepare"), [](model::Layer& l) {
        l.effects[0].params[0].value = 40.0;
        l.effects[0].enabled = false;
        return true;
    }));
    project().clearUndoHistory();
    ASSERT_TRUE(call("modify_effects", R"({"layer": 10, "effects": [{"effect": 3, "reset": true}]})").ok());
    // Blurriness goes back to its default, 0.
    EXPECT_EQ(layer().effects.at(0).params.at(0).value.toDouble(), 0.0);
    EXPECT_FALSE(layer().effects.at(0).enabled); // a reset touches parameters only
}

TEST_F(EffectToolsTest, ModifyParamsAfterResetWithTimedKeyframes)
{
    ASSERT_TRUE(project().editLayer(kComp, kSolid, QStringLiteral("Prepare"), [](model::Layer& l) {
        // Parameter 1 of the Gaussian Blur is dimensions; it is set away from its default so that
        // the reset shows.
        l.effects[0].params[1].value = 2; // dimensions
        return true;
    }));
    project().clearUndoHistory();
    // Within one entry the reset comes first and params after it, so blurriness ends at 25 while
    // dimensions goes back to 0.
    const auto result = call("modify_effects", R"({"layer": 10, "effects": [
        {"effect": 3, "reset": true, "params": {"blurriness": 25}},
        {"effect": "Soft", "params": {"blurriness": {"keyframes": [{"t": "0:00:01:00", "v": 1}, {"t": {"frame": 45}, "v": 2}]}}}]})");
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    const model::Effect& first = layer().effects.at(0);
    EXPECT_EQ(first.params.at(0).value.toDouble(), 25.0);
    EXPECT_EQ(first.params.at(1).value.toInt(), 0);
    const model::Property& animated = layer().effects.at(1).params.at(0);
    ASSERT_EQ(animated.keyframes.size(), 2);
    EXPECT_DOUBLE_EQ(animated.keyframes.at(0).t, 1.0);
    EXPECT_DOUBLE_EQ(animated.keyframes.at(1).t, 1.5);
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Modify Effects"));

    // A value of the wrong type is refused with the property path effects/9/radius after the entry
    // index.
    const auto refused =
        call("modify_effects", R"({"layer": 10, "effects": [{"effect": 9, "params": {"radius": "wide"}}]})");
    EXPECT_TRUE(refused.error.startsWith("effects[0]: properties.effects/9/radius")) << refused.error.toStdString();
    // A bad keyframe time is reported under "params" of that entry.
    const auto badTime = call("modify_effects",
                              R"({"layer": 10, "effects": [{"effect": 9, "params": {"radius": {"keyframes": [
                                  {"t": "soon", "v": 1}]}}}]})");
    EXPECT_TRUE(badTime.error.startsWith("effects[0]: params: ")) << badTime.error.toStdString();
}

TEST_F(EffectToolsTest, ModifyRefusalsChangeNothing)
{
    const QString list = QStringLiteral("\"Gaussian Blur\" (id 3), \"Soft\" (id 5), \"Fast Box Blur\" (id 9)");
    // Keys are checked before the effect is looked up. An entry with nothing to change is refused,
    // and so is an entry that names an effect an earlier entry removed.
    const struct
    {
        const char* arguments;
        QString message;
    } cases[] = {
        {R"({"layer": 10, "effects": []})",
         "\"effects\" is a list of {\"effect\": id, match name, name or position, ...changes}."},
        {R"({"layer": 10, "effects": 3})",
         "\"effects\" is a list of {\"effect\": id, match name, name or position, ...changes}."},
        {R"({"layer": 10, "effects": [{"effect": 3, "enabled": false}, 5]})",
         "effects[1]: expected an object {\"effect\": ..., ...changes}."},
        {R"({"layer": 10, "effects": [{"effect": 3, "colour": 1}]})",
         "Unknown key \"colour\" in effects[0]. Accepted keys: effect, enabled, name, index, params, reset, remove."},
        {R"({"layer": 10, "effects": [{"enabled": true}]})",
         "effects[0]: say which effect (\"effect\": id, match name, name or position)."},
        {R"({"layer": 10, "effects": [{"effect": 3}]})",
         "effects[0]: nothing to change. Keys: effect, enabled, name, index, params, reset, remove."},
        {R"({"layer": 10, "effects": [{"effect": "Glow", "enabled": true}]})",
         "effects[0]: the layer has no effect \"Glow\". Its effects: " + list + "."},
        {R"({"layer": 12, "effects": [{"effect": 0, "enabled": true}]})",
         "effects[0]: the layer has no effect with id or position 0. Its effects: none."},
        {R"({"layer": 10, "effects": [{"effect": 3, "params": [1]}]})",
         "effects[0]: \"params\" is an object {\"<paramId>\": value}."},
        {R"({"layer": 10, "effects": [{"effect": 9, "params": {"blurriness": 1}}]})",
         "effects[0]: \"blurriness\" is not a parameter of Fast Box Blur. Parameters: radius, iterations, dimensions, "
         "repeatEdgePixels."},
        // The removal of the first entry is taken back with the rest.
        {R"({"layer": 10, "effects": [{"effect": 3, "remove": true}, {"effect": 3, "enabled": false}]})",
         "effects[1]: the effect was removed by an earlier entry."},
        {R"({"layer": 10, "effects": [{"effect": 3, "reset": "yes"}]})",
         "effects[0]: \"reset\" must be true or false."},
        {R"({"layer": 10, "effects": [{"effect": 3, "enabled": false, "remove": 1}]})",
         "effects[0]: \"remove\" must be true or false."},
        {R"({"layer": 10, "effects": [{"effect": 3, "enabled": "no"}]})",
         "effects[0]: \"enabled\" must be true or false."},
        {R"({"layer": 10, "effects": [{"effect": 3, "name": 4}]})", "effects[0]: \"name\" must be text."},
        {R"({"layer": 10, "effects": [{"effect": 3, "index": 100001}]})",
         "effects[0]: \"index\" must be a whole number from -1 to 100000."},
        // The first entry's change is taken back with the refusal of the second.
        {R"({"layer": 10, "effects": [{"effect": 5, "enabled": false},
            {"effect": 3, "params": {"blurriness": {"keyframes": [{"t": 1, "v": 3}, {"t": "0:00:01:00", "v": 9}]}}}]})",
         "effects[1]: params.blurriness.keyframes: keys 0 and 1 are both at 1 s; give one key per time."},
    };
    // Each case goes through expectRefused, so changes made by earlier entries of the same call
    // must be taken back too; index 100001 is one past the limit that still moves an effect last.
    for (const auto& c : cases)
        expectRefused("modify_effects", c.arguments, c.message);
}

} // namespace
} // namespace qv::headless::effect_tools_test
