/*
 * Tests Project::addLayersFromSpec, which turns a JSON object or array of layer specs into new
 * layers in one composition and returns their ids in spec order. Each test starts from the same
 * two-layer fixture, adds layers through the add helper, and reads them back through main() and
 * layer(). The cases cover default names and stacking, the index field, parent and matte lookup by
 * id or name, refusals that add nothing and list every problem, reuse of solid items, and fresh
 * effect ids with point defaults scaled to the layer size.
 */
#include "model/document/project.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/json_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace qv::model {
namespace project_layer_specs_test {
namespace {

// Ids shared by the fixture and the assertions; before any add, Main stacks kOlderA at index 0 and
// kSolid at index 1.
constexpr Id kComp = 1;
constexpr Id kGreyItem = 2;
constexpr Id kOtherComp = 3;
constexpr Id kOlderA = 10;
constexpr Id kSolid = 11;
constexpr Id kElsewhere = 30;

// Match name used both when registering the effect and in the effect specs of the last test.
const QString kSpot = QStringLiteral("test.layerspecs.spot");

// An effect whose "center" default is declared for 1920 x 1080.
void registerSpot()
{
    // The point default set here is the value the last test expects to be rescaled to the layer's
    // own size.
    core::ParamDescriptor center;
    center.key = QStringLiteral("center");
    center.label = QStringLiteral("Center");
    center.kind = core::ParamKindPoint;
    center.defaultValue = QPointF(960, 540);
    core::EffectDescriptor spot;
    spot.id = kSpot;
    spot.displayName = QStringLiteral("Layer Spec Spot");
    spot.category = QStringLiteral("Test");
    spot.params = {center};
    effects::EffectRegistry::instance().add(spot, {}, {});
}

// "Main" (1920 x 1080) holds an older null named A (10) over a grey 400 x 300 solid (11); "Other" holds layer 30.
ProjectSnapshot fixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));
    builder.addSolid(kGreyItem, QStringLiteral("Grey"), QSize(400, 300), Qt::gray);
    builder.addComposition(kOtherComp, QStringLiteral("Other"));
    // Layers are appended in call order, which puts A at index 0 and Solid at index 1 as the
    // stacking checks assume.
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeNull, kOlderA, 0, QStringLiteral("A")));
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeSolid, kSolid, kGreyItem, QStringLiteral("Solid")));
    // Far exists only in Other, so a spec in Main that names it or its id 30 must not find it.
    builder.addLayer(kOtherComp, test::makeTestLayer(LayerTypeNull, kElsewhere, 0, QStringLiteral("Far")));
    return builder.snapshot();
}

class ProjectLayerSpecsTest : public ::testing::Test
{
protected:
    // The effect is registered once for the whole suite, while SetUp gives every test a fresh
    // fixture.
    static void SetUpTestSuite() { registerSpot(); }
    void SetUp() override { project.reset(fixture()); }

    const Composition& main() { return *project.snapshot().compositionById(kComp); }
    const Layer& layer(Id id) { return *main().layerById(id); }
    // Parses the JSON text with test::jsonValue; when errors is given it receives one line per
    // problem.
    QList<Id> add(const char* specs, QList<QString>* errors = nullptr)
    {
        return project.addLayersFromSpec(kComp, test::jsonValue(specs), errors);
    }

    Project project;
};

TEST_F(ProjectLayerSpecsTest, UnnamedLayersAreNumberedAndTheLastSpecEndsOnTop)
{
    // A spec with only a path "d" and no type becomes a shape layer.
    const QList<Id> ids = add(R"([{"type": "null"}, {"type": "null"}, {"d": "M0 0 L10 0 L10 10 Z"},
                                  {"type": "text", "text": "Hi"}])");
    ASSERT_EQ(ids.size(), 4) << project.lastError().toStdString();
    EXPECT_EQ(layer(ids.at(0)).name, QStringLiteral("Null 1"));
    EXPECT_EQ(layer(ids.at(1)).name, QStringLiteral("Null 2"));
    EXPECT_EQ(layer(ids.at(2)).name, QStringLiteral("Shape Layer 1"));
    EXPECT_EQ(layer(ids.at(2)).type, LayerTypeShape);
    EXPECT_TRUE(layer(ids.at(3)).name.isEmpty()); // other types keep an empty name
    // Each new layer goes on top of the ones before it: ids[0] ends at index 3 and ids[3] at 0,
    // which pushes Solid from 1 down to 5.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(main().layerIndex(ids.at(i)), 3 - i);
    EXPECT_EQ(main().layerIndex(kSolid), 5);
    // One call is one undo step, labelled with the number of layers.
    EXPECT_EQ(project.undoText(), QStringLiteral("Add 4 Layers"));

    // Numbering continues across calls, so the next unnamed null is Null 3, and a single layer
    // uses the singular label.
    add(R"({"type": "null"})");
    EXPECT_EQ(main().layers.first()->name, QStringLiteral("Null 3"));
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Layer"));
}

TEST_F(ProjectLayerSpecsTest, IndexPlacesTheLayerInTheStack)
{
    struct Case
    {
        const char* spec;
        int expected;
    };
    // Both -1 and an index past the end put the layer at the bottom, index 2, below the fixture's
    // two layers.
    const Case cases[] = {
        {R"({"type": "null", "index": 0})", 0},
        {R"({"type": "null", "index": 1})", 1},
        {R"({"type": "null", "index": -1})", 2},
        {R"({"type": "null", "index": 99})", 2},
    };
    for (const Case& c : cases) {
        // Reset per case so every index is measured against the same two layers.
        project.reset(fixture());
        const QList<Id> ids = add(c.spec);
        ASSERT_EQ(ids.size(), 1) << c.spec << ": " << project.lastError().toStdString();
        EXPECT_EQ(main().layerIndex(ids.first()), c.expected) << c.spec;
    }
}

TEST_F(ProjectLayerSpecsTest, ParentsAndMattesResolveWithinTheCallFirst)
{
    // Specs resolve in order within one call; the fifth spec's "a" fails, so the call adds none of
    // the five.
    const QList<Id> ids = add(R"([
        {"type": "null", "name": "A"},
        {"type": "null", "parent": "A", "matte": "Solid"},
        {"type": "null", "parent": 11, "matte": 10, "matteType": "luma"},
        {"type": "null", "matteType": "luma"},
        {"type": "null", "parent": null, "matte": "a"}])");
    ASSERT_TRUE(ids.isEmpty()); // "a" names no layer: matching is exact
    EXPECT_EQ(project.lastError(), QStringLiteral("layers[4].matte: no such layer (use a layer id or name)."));

    // The same specs without the failing fifth one.
    const QList<Id> added = add(R"([
        {"type": "null", "name": "A"},
        {"type": "null", "parent": "A", "matte": "Solid"},
        {"type": "null", "parent": 11.7, "matte": 10, "matteType": "luma"},
        {"type": "null", "matteType": "luma"}])");
    ASSERT_EQ(added.size(), 4) << project.lastError().toStdString();
    const Layer& second = layer(added.at(1));
    EXPECT_EQ(second.parent, added.at(0)); // the new A, not the older one
    EXPECT_EQ(second.matte, kSolid);
    // A matte given without matteType defaults to alpha.
    EXPECT_EQ(second.matteType, TrackMatteTypeAlpha);
    const Layer& third = layer(added.at(2));
    // The fractional id 11.7 resolves to layer 11, and the numeric id 10 reaches the older A even
    // though a new A was just added.
    EXPECT_EQ(third.parent, kSolid);
    EXPECT_EQ(third.matte, kOlderA);
    EXPECT_EQ(third.matteType, TrackMatteTypeLuma);
    // matteType without a matte is dropped to none.
    EXPECT_EQ(layer(added.at(3)).matteType, TrackMatteTypeNone);
}

TEST_F(ProjectLayerSpecsTest, RefusalsReportEveryProblemAndAddNothing)
{
    struct Case
    {
        Id comp;
        const char* specs;
        QStringList lines;
    };
    // Every case must be refused whole; errors are prefixed layers[i] for an array and layer for a
    // single object, and a layer cannot name itself, so B as its own parent is not found.
    const Case cases[] = {
        {kComp,
         R"([{"type": "null"}, 7, {"type": "null"}, {"type": "bogus"}, {"type": "null"}])",
         {"layers[1]: expected an object.",
          "layers[3].type: a layer needs a \"type\": footage, solid, text, shape, null, audio, adjustment, precomp"}},
        {kComp,
         R"([{"type": "null", "name": "B", "parent": "B"}])",
         {"layers[0].parent: no such layer (use a layer id or name)."}},
        {kComp,
         R"({"type": "null", "parent": 30, "matte": "Far"})",
         {"layer.parent: no such layer (use a layer id or name).",
          "layer.matte: no such layer (use a layer id or name)."}},
        {kComp, R"({"type": "null", "parent": 1e300})", {"layer.parent: no such layer (use a layer id or name)."}},
        {kComp,
         R"([{"type": "null", "name": "P", "parent": "Q"}, {"type": "null", "name": "Q", "parent": "P"}])",
         {"layers[0].parent: that would make the layer its own ancestor.",
          "layers[1].parent: that would make the layer its own ancestor."}},
        {kComp,
         R"([{"type": "null", "name": "M", "matte": "N"}, {"type": "null", "name": "N", "matte": "M"}])",
         {"layers[0].matte: that would make a cycle of track mattes.",
          "layers[1].matte: that would make a cycle of track mattes."}},
        {kComp,
         R"({"type": "precomp", "source": 1})",
         {"layer: 'Main' cannot be placed inside this composition: a composition cannot contain itself."}},
        {kComp, R"(5)", {"layers: expected an object or an array of objects."}},
        {99, R"({"type": "null"})", {"Composition 99 does not exist."}},
    };
    // Captured once: each refusal must leave this same shared state object and history, so every
    // case runs against the untouched fixture.
    const ProjectSnapshot before = project.snapshot();
    const QStringList history = project.historyLabels();
    for (const Case& c : cases) {
        QList<QString> errors;
        EXPECT_TRUE(project.addLayersFromSpec(c.comp, test::jsonValue(c.specs), &errors).isEmpty()) << c.specs;
        EXPECT_EQ(QStringList(errors), c.lines) << c.specs;
        // lastError holds the same lines joined by newlines.
        EXPECT_EQ(project.lastError(), c.lines.join(QLatin1Char('\n'))) << c.specs;
        EXPECT_EQ(project.snapshot().shared(), before.shared()) << c.specs;
    }
    EXPECT_EQ(project.historyLabels(), history);
}

TEST_F(ProjectLayerSpecsTest, UnnamedEqualSolidsShareOneNewItemInSolids)
{
    const qsizetype itemsBefore = project.snapshot()->items.size();
    const QList<Id> ids = add(R"([
        {"type": "solid", "color": "#ff0000", "width": 100, "height": 50},
        {"type": "solid", "color": "#ff0000", "width": 100, "height": 50},
        {"type": "solid", "color": "#a0a0a4", "width": 400, "height": 300},
        {"type": "adjustment"}])");
    ASSERT_EQ(ids.size(), 4) << project.lastError().toStdString();
    const ProjectSnapshot snapshot = project.snapshot();
    // Unnamed solids with equal colour and size share one new solid item.
    const Id red = layer(ids.at(0)).source;
    EXPECT_EQ(layer(ids.at(1)).source, red);
    EXPECT_EQ(layer(ids.at(2)).source, kGreyItem); // the existing solid of that size and colour (Qt::gray)
    const Item* item = snapshot.itemById(red);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, ItemTypeSolid);
    const Item* folder = snapshot.itemById(item->parent);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name, QStringLiteral("Solids"));
    const Layer& adjustment = layer(ids.at(3));
    EXPECT_TRUE(adjustment.switches.adjustment);
    // An adjustment layer given no size takes the composition's 1920 x 1080.
    EXPECT_EQ(snapshot.layerSize(adjustment), QSizeF(1920, 1080));
    EXPECT_EQ(snapshot->items.size(), itemsBefore + 3); // the folder, red and the adjustment's white

    // A refused call leaves no solid behind.
    project.reset(fixture());
    // The green solid alone would be valid, but the 7 refuses the call, so its item must not be
    // created.
    EXPECT_TRUE(add(R"([{"type": "solid", "color": "#00ff00"}, 7])").isEmpty());
    EXPECT_EQ(project.snapshot()->items.size(), itemsBefore);
}

TEST_F(ProjectLayerSpecsTest, OwnedIdsAreFreshAndEffectPointsFollowTheLayerSize)
{
    // Both effect specs ask for id 11, which the fixture's Solid layer already uses.
    const QList<Id> ids = add(R"({"type": "solid", "width": 192, "height": 108, "effects": [
        {"matchName": "test.layerspecs.spot", "id": 11},
        {"matchName": "test.layerspecs.spot", "id": 11, "params": {"center": [5, 6]}}]})");
    ASSERT_EQ(ids.size(), 1) << project.lastError().toStdString();
    const QList<Effect>& effects = layer(ids.first()).effects;
    ASSERT_EQ(effects.size(), 2);
    // Ids from the spec are replaced with fresh ones, distinct from each other and above the new
    // layer's id.
    EXPECT_NE(effects.at(0).id, effects.at(1).id);
    EXPECT_GT(effects.at(0).id, ids.first());
    // The default (960, 540), declared for 1920 x 1080, scales to the 192 x 108 layer as (96, 54);
    // an explicit value is kept as given.
    EXPECT_EQ(propertyOrEmpty(effects.at(0).params, u"center").value.toPointF(), QPointF(96, 54));
    EXPECT_EQ(propertyOrEmpty(effects.at(1).params, u"center").value.toPointF(), QPointF(5, 6));
}

} // namespace
} // namespace project_layer_specs_test
} // namespace qv::model
