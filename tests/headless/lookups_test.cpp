/*
 * Exercises the headless resolvers that turn a JSON reference into project ids: compositions,
 * items, layers, layer type words and effect match names. Each test builds a small project with
 * ProjectBuilder, takes its snapshot, and runs a table of JSON texts through one resolver. Every
 * row checks both the id the resolver returns (0 or an empty list when it refuses) and the exact
 * text it writes to the error string. Together the tables pin down the matching rules: exact names
 * before case-insensitive ones, ambiguous names refused with their candidates listed, fractional
 * numbers refused, and a name winning over an id written as text.
 */
#include "effects/built_in_effects.h"
#include "headless/lookups.h"
#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace qv::headless;
using qv::model::Id;
using qv::test::jsonValue;
using qv::test::makeTestLayer;

namespace {

// Holds the id resolveComposition returns together with the message it writes, so one table row
// can check both.
struct Lookup
{
    Id id = 0;
    QString error;
};

// A null `json` stands for a missing argument and is passed as an undefined QJsonValue rather than
// JSON null. The tail of the test shows that this picks the only composition, or names
// create_composition when there is none.
Lookup composition(const qv::model::ProjectSnapshot& snapshot, const char* json)
{
    Lookup result;
    result.id = resolveComposition(snapshot, json ? jsonValue(json) : QJsonValue(QJsonValue::Undefined), &result.error);
    return result;
}

} // namespace

// "Main" and "main" each match exactly. "other" finds "Other" without regard to case because only
// one composition matches that way. "MAIN" matches two compositions without regard to case, so it
// is refused and both ids are listed.
TEST(ResolveComposition, IdsNamesAndTheirMessages)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    builder.addComposition(2, QStringLiteral("main"));
    builder.addComposition(3, QStringLiteral("42"));
    builder.addFolder(4, QStringLiteral("Folder"));
    builder.addComposition(7, QStringLiteral("Other"));
    const auto snapshot = builder.snapshot();
    // The listing that not-found and null messages end with. It leaves out folder 4, so only
    // compositions are offered.
    const QString list = QStringLiteral("\"Main\" (id 1), \"main\" (id 2), \"42\" (id 3), \"Other\" (id 7)");

    const struct
    {
        const char* json;
        Id id;
        QString error;
    } cases[] = {
        {R"("Main")", 1, {}},
        {R"("main")", 2, {}},
        {R"("other")", 7, {}},
        {R"("MAIN")", 0, QStringLiteral("2 compositions are named \"MAIN\": id 1, id 2. Use the id.")},
        // A fraction names no id (rounding would pick another composition); a whole number written 7.0 is one.
        {"2.6", 0, QStringLiteral("\"comp\" holds 2.6; ids are whole numbers.")},
        {"-0.5", 0, QStringLiteral("\"comp\" holds -0.5; ids are whole numbers.")},
        {"7.0", 7, {}},
        // A name wins over an id; an id written as text is found when no name matches.
        {R"("42")", 3, {}},
        {R"("7")", 7, {}},
        {R"("4")", 0, QStringLiteral("There is no composition named \"4\". Compositions: ") + list + "."},
        {"4", 0, QStringLiteral("There is no composition with id 4. Compositions: ") + list + "."},
        {"1e300", 0,
         QStringLiteral("There is no composition with id 1.0000000000000001e+300. Compositions: ") + list + "."},
        {"true", 0, QStringLiteral("\"comp\" is a composition id or name.")},
        {"null", 0, QStringLiteral("Say which composition (\"comp\": id or name). Compositions: ") + list + "."},
    };
    // Success rows expect an empty error, so the resolver must leave the string untouched when it
    // finds the composition.
    for (const auto& c : cases) {
        const Lookup found = composition(snapshot, c.json);
        EXPECT_EQ(found.id, c.id) << c.json;
        EXPECT_EQ(found.error, c.error) << c.json;
    }

    // A project with a single composition resolves a missing "comp" to that one, id 5.
    qv::test::ProjectBuilder one;
    one.addComposition(5, QStringLiteral("Only"));
    EXPECT_EQ(composition(one.snapshot(), nullptr).id, 5);
    // With no composition at all, the missing argument is refused, and the listing text points to
    // create_composition instead of listing anything.
    EXPECT_EQ(composition(qv::test::ProjectBuilder().snapshot(), nullptr).error,
              QStringLiteral("The project has no composition yet; create one with create_composition."));
    EXPECT_EQ(compositionListText(qv::test::ProjectBuilder().snapshot()),
              QStringLiteral("none - create one with create_composition"));
}

// Unlike compositions, item names match exactly: "CLIP.MOV" is not found. Folder 1 is found
// neither by its name nor by its id. "4" written as text finds item 4 because no item carries that
// name. "Red" names both a solid and a composition, so the message tags each id with its kind.
TEST(ResolveItem, FoldersAreNeverFoundAndNamesAreExact)
{
    qv::test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Shots"));
    builder.addFootage(2, QStringLiteral("clip.mov"), QSize(64, 36), 2);
    builder.addSolid(3, QStringLiteral("Red"), QSize(8, 8));
    builder.addComposition(4, QStringLiteral("Red"));
    const auto snapshot = builder.snapshot();
    const struct
    {
        const char* json;
        Id id;
        QString error;
    } cases[] = {
        {R"("clip.mov")", 2, {}},
        {"3.0", 3, {}},
        {"3.4", 0, QStringLiteral("\"item\" holds 3.4; ids are whole numbers.")},
        {R"("4")", 4, {}},
        {R"("CLIP.MOV")", 0, QStringLiteral("There is no item named \"CLIP.MOV\" (list_items shows them).")},
        {R"("Shots")", 0, QStringLiteral("There is no item named \"Shots\" (list_items shows them).")},
        {"1", 0, QStringLiteral("There is no item with id 1 (list_items shows them).")},
        {R"("Red")", 0, QStringLiteral("2 items are named \"Red\": id 3 (solid), id 4 (composition). Use the id.")},
        {"[2]", 0, QStringLiteral("An item is named by its id or its name.")},
    };
    // Declared inside the loop so each row starts from an empty message.
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(resolveItem(snapshot, jsonValue(c.json), &error), c.id) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

// Layer 3 has no name of its own, so it is matched by its footage's name, "clip.mov", in any case.
// "twin" matches layer 6 exactly, while "TWIN" matches all three null layers without regard to
// case and is refused. Lists drop repeats and keep first-seen order: [5, "clip.mov", 5.0] gives
// {5, 3}. One bad entry fails the whole list. The whole-number check has no tolerance:
// 5.000000000000001 is refused.
TEST(ResolveLayers, DisplayNamesSelectionsAndRepeats)
{
    qv::test::ProjectBuilder builder;
    builder.addFootage(1, QStringLiteral("clip.mov"), QSize(64, 36), 10);
    builder.addComposition(2, QStringLiteral("Main"));
    builder.addComposition(9, QStringLiteral("Empty"));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeFootage, 3, 1));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeNull, 4, 0, QStringLiteral("Twin")));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeNull, 5, 0, QStringLiteral("Twin")));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeNull, 6, 0, QStringLiteral("twin")));
    const auto snapshot = builder.snapshot();
    // The listing each layer not-found message ends with: the layers in order, with their display
    // names.
    const QString layers =
        QStringLiteral("Layers: \"clip.mov\" (id 3), \"Twin\" (id 4), \"Twin\" (id 5), \"twin\" (id 6).");

    const struct
    {
        const char* json;
        QList<Id> ids;
        QString error;
    } cases[] = {
        {R"("clip.mov")", {3}, {}},
        {R"("CLIP.MOV")", {3}, {}},
        {R"("twin")", {6}, {}},
        {R"("TWIN")",
         {},
         QStringLiteral("3 layers are named \"TWIN\": id 4 (index 1, null), id 5 (index 2, null), id 6 (index 3, "
                        "null). Use the id.")},
        {"[3, 3, 5]", {3, 5}, {}},
        {R"([5, "clip.mov", 5.0])", {5, 3}, {}},
        {R"([5, "clip.mov", 4.5])", {}, QStringLiteral("\"layers\" holds 4.5; ids are whole numbers.")},
        {"5.000000000000001", {}, QStringLiteral("\"layers\" holds 5.000000000000001; ids are whole numbers.")},
        {R"([3, "nope"])", {}, QStringLiteral("There is no layer named \"nope\" in this composition. ") + layers},
        {"[3, 99]", {}, QStringLiteral("There is no layer with id 99 in this composition. ") + layers},
        {R"("all")", {3, 4, 5, 6}, {}},
        {R"("ALL")", {}, QStringLiteral("There is no layer named \"ALL\" in this composition. ") + layers},
        {"[]", {}, QStringLiteral("\"layers\" is a layer id or name, a list of them, or \"all\".")},
        {"null", {}, QStringLiteral("\"layers\" is a layer id or name, a list of them, or \"all\".")},
        {"[true]", {}, QStringLiteral("A layer is named by its id or its name.")},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(resolveLayers(snapshot, 2, jsonValue(c.json), &error), c.ids) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }

    // "all" in composition 9, which has no layers, is refused rather than returning an empty list.
    QString error;
    EXPECT_TRUE(resolveLayers(snapshot, 9, jsonValue(R"("all")"), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("The composition has no layers."));
    // The last argument of resolveLayer names the key that is quoted in its message, here
    // "parent".
    EXPECT_EQ(resolveLayer(snapshot, 2, jsonValue("3.5"), &error, "parent"), 0);
    EXPECT_EQ(error, QStringLiteral("\"parent\" holds 3.5; ids are whole numbers."));
    // An unknown composition id is reported before the layer reference is looked at.
    EXPECT_EQ(resolveLayer(snapshot, 77, jsonValue("3"), &error), 0);
    EXPECT_EQ(error, QStringLiteral("Composition 77 does not exist."));

    // A layer called "all" is selected by that word alone.
    builder.addLayer(9, makeTestLayer(qv::model::LayerTypeNull, 10, 0, QStringLiteral("all")));
    // An unnamed second layer is added so that "all" would mean two layers if read as the keyword.
    // The result {10} shows that the name wins.
    builder.addLayer(9, makeTestLayer(qv::model::LayerTypeNull, 11));
    EXPECT_EQ(resolveLayers(builder.snapshot(), 9, jsonValue(R"("all")"), &error), QList<Id>{10});
}

// Layer 4 is typed footage, but its source item 1 is a composition, so its word is "precomp".
// Solid layer 5 has the adjustment switch set and reads "adjustment" rather than "solid". Both
// checks take priority over the plain type word.
TEST(LayerTypeWord, PrecompsAndAdjustmentsFirst)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Inner"));
    builder.addComposition(2, QStringLiteral("Outer"));
    builder.addSolid(3, QStringLiteral("Grey"), QSize(8, 8));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeFootage, 4, 1));
    qv::model::Layer adjustment = makeTestLayer(qv::model::LayerTypeSolid, 5, 3);
    adjustment.switches.adjustment = true;
    builder.addLayer(2, adjustment);
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeSolid, 6, 3));
    builder.addLayer(2, makeTestLayer(qv::model::LayerTypeText, 7));
    const auto snapshot = builder.snapshot();
    // The layers are read in the order they were added, so index 0 is layer 4 and index 3 is text
    // layer 7.
    const auto& layers = snapshot.compositionById(2)->layers;
    EXPECT_EQ(layerTypeWord(snapshot, *layers.at(0)), QStringLiteral("precomp"));
    EXPECT_EQ(layerTypeWord(snapshot, *layers.at(1)), QStringLiteral("adjustment"));
    EXPECT_EQ(layerTypeWord(snapshot, *layers.at(2)), QStringLiteral("solid"));
    EXPECT_EQ(layerTypeWord(snapshot, *layers.at(3)), QStringLiteral("text"));
}

// The effect registry must be filled before lookups. References match the full match name, the
// display name, or either one written without case or spaces. A partial word such as "box"
// resolves to nothing.
TEST(ResolveEffectMatchName, IdsDisplayNamesAndLooseSpellings)
{
    qv::effects::registerBuiltInEffects();
    const struct
    {
        const char* reference;
        const char* matchName;
    } cases[] = {
        {"fy.fastBoxBlur", "fy.fastBoxBlur"},
        {"fast box blur", "fy.fastBoxBlur"},
        {"FASTBOXBLUR", "fy.fastBoxBlur"},
        {"FY.FASTBOXBLUR", "fy.fastBoxBlur"},
        {"Gaussian Blur", "fy.gaussianBlur"},
        {"gaussianblur", "fy.gaussianBlur"},
        {"box", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveEffectMatchName(QString::fromLatin1(c.reference)), QString::fromLatin1(c.matchName))
            << c.reference;

    // resolveEffectSpecs rewrites only the "matchName" values it can resolve. The unknown "box"
    // and the non-object 3 pass through unchanged, and "params" is kept as given.
    EXPECT_EQ(
        resolveEffectSpecs(jsonValue(R"([{"matchName": "Gaussian Blur", "params": {}}, {"matchName": "box"}, 3])")),
        jsonValue(R"([{"matchName": "fy.gaussianBlur", "params": {}}, {"matchName": "box"}, 3])"));
    // A single spec object is rewritten as well as a list of them.
    EXPECT_EQ(resolveEffectSpecs(jsonValue(R"({"matchName": "fastboxblur"})")),
              jsonValue(R"({"matchName": "fy.fastBoxBlur"})"));
}
