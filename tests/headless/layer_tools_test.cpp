/*
 * Tests the delete_layers, duplicate_layers and precompose tools through session calls against a
 * three-layer composition. Each test checks the tool's JSON answer, the resulting stack order, the
 * history label and, where relevant, undo. Two empty compositions hold the names "Pre-comp 1" and
 * "Pre-comp 2", so a generated name has to skip them, and the empty one also gives delete a
 * composition with no layers. Refusals are matched by prefix and must leave both the snapshot and
 * the history unchanged.
 */
#include "headless/session.h"
#include "model/composition.h"
#include "model/effect_schema.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace qv::test::layer_tools_test {
namespace {

using headless::Session;
using model::Id;

// Fixed ids let expected answers such as "deleted": [10, 11, 12] be written literally.
constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kPrecomp1 = 3;
constexpr Id kTop = 10;
constexpr Id kChild = 11;
constexpr Id kBottom = 12;
constexpr Id kBlur = 5;

// "Main", top first: solid "Top" with a blur, null "Child" parented to Top, solid "Bottom". Two empty compositions
// are already named "Pre-comp 1" and "Pre-comp 2".
class LayerStackToolsTest : public HeadlessSessionTest
{
protected:
    void SetUp() override
    {
        ProjectBuilder builder;
        builder.addComposition(kComp, QStringLiteral("Main"));
        builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(200, 100), Qt::gray);
        builder.addComposition(kPrecomp1, QStringLiteral("Pre-comp 1"));
        // Id 4 is used only to take the "Pre-comp 2" name, so nothing else refers to it.
        builder.addComposition(4, QStringLiteral("Pre-comp 2"));
        model::Layer top = makeTestLayer(model::LayerTypeSolid, kTop, kSolidItem, QStringLiteral("Top"));
        // The blur gets a fixed id so that the precompose test can tell that the same effect
        // stayed on Top.
        model::Effect blur = model::schema::makeEffect(QStringLiteral("fy.gaussianBlur"));
        blur.id = kBlur;
        top.effects.append(blur);
        builder.addLayer(kComp, top);
        model::Layer child = makeTestLayer(model::LayerTypeNull, kChild, 0, QStringLiteral("Child"));
        // Child is parented to Top, so deleting Top has a parent link to clear.
        child.parent = kTop;
        builder.addLayer(kComp, child);
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeSolid, kBottom, kSolidItem, QStringLiteral("Bottom")));
        load(builder);
    }

    const model::Composition& main() { return *project().snapshot().compositionById(kComp); }
    // Layer ids in stack order, top first, for Main unless another composition is given.
    QList<Id> stack(Id comp = kComp)
    {
        QList<Id> ids;
        for (const auto& layer : project().snapshot().compositionById(comp)->layers)
            ids.append(layer->id);
        return ids;
    }

    // The arguments are JSON text passed with the tool name; success is a non-fatal expectation.
    QJsonObject ok(const char* tool, const char* arguments)
    {
        const Session::Result result = call(tool, arguments);
        EXPECT_TRUE(result.ok()) << tool << " " << arguments << ": " << result.error.toStdString();
        return result.value;
    }
};

TEST_F(LayerStackToolsTest, RefusalsChangeNothing)
{
    struct Case
    {
        const char* tool;
        const char* arguments;
        QString message;
    };
    // The duplicate case shows that one unknown name refuses the whole call, so Top is not copied
    // either. The last case passes the argument checks and is refused by the project, because
    // Child is a null layer.
    const Case cases[] = {
        {"delete_layers", R"({"comp": "Main", "layers": []})",
         R"("layers" is a layer id or name, a list of them, or "all".)"},
        {"delete_layers", R"({"comp": "Pre-comp 1", "layers": "all"})", "The composition has no layers."},
        {"duplicate_layers", R"({"comp": "Main", "layers": ["Top", "Nowhere"]})",
         R"(There is no layer named "Nowhere" in this composition.)"},
        {"precompose", R"({"comp": "Main", "layers": "Top", "name": 5})", R"("name" must be text.)"},
        {"precompose", R"({"comp": "Main", "layers": "Top", "move_attributes": "no"})",
         R"("move_attributes" must be true or false.)"},
        {"precompose", R"({"comp": "Main", "layers": ["Top", "Bottom"], "move_attributes": false})",
         R"("move_attributes": false (leave all attributes) works on exactly one layer.)"},
        // A null has no source to wrap: the project says so.
        {"precompose", R"({"comp": "Main", "layers": "Child", "move_attributes": false})",
         R"("Leave all attributes" works on one layer that has a source)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto before = project().snapshot().shared();
        const QStringList history = project().historyLabels();
        const Session::Result result = call(c.tool, c.arguments);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error.startsWith(c.message)) << result.error.toStdString();
        EXPECT_EQ(project().snapshot().shared(), before);
        EXPECT_EQ(project().historyLabels(), history);
    }
}

TEST_F(LayerStackToolsTest, DeleteAllListsEveryLayerTopFirstAndOneUndoBringsThemBack)
{
    // Deleted ids are listed top first, and layerCount is what is left afterwards.
    const QJsonObject answer = ok("delete_layers", R"({"comp": "Main", "layers": "all"})");
    EXPECT_EQ(answer, jsonObject(R"({"comp": 1, "deleted": [10, 11, 12], "layerCount": 0})"));
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Delete Layers"));

    // One undo restores all three layers in their original order.
    ASSERT_TRUE(call("undo").ok());
    EXPECT_EQ(stack(), QList<Id>({kTop, kChild, kBottom}));
}

TEST_F(LayerStackToolsTest, DeleteNamedTwiceGoesOnceAndClearsTheParentLink)
{
    // Id 10 and "Top" are the same layer, so it is deleted once. The label is singular because one
    // layer goes, even though two references were given.
    const QJsonObject answer = ok("delete_layers", R"({"comp": "Main", "layers": [10, "Top"]})");
    EXPECT_EQ(answer, jsonObject(R"({"comp": 1, "deleted": [10], "layerCount": 2})"));
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Delete Layer"));
    EXPECT_EQ(stack(), QList<Id>({kChild, kBottom}));
    // Child outlives its parent, and its link is cleared to 0.
    EXPECT_EQ(main().layerById(kChild)->parent, 0);
}

TEST_F(LayerStackToolsTest, DuplicatesLandDirectlyAboveTheirOriginals)
{
    // With Bottom and Top copied, the stack grows from 3 to 5 layers.
    const QJsonObject answer = ok("duplicate_layers", R"({"comp": "Main", "layers": ["Bottom", "Top"]})");
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Duplicate Layers"));
    const QJsonArray copies = answer.value("layers").toArray();
    ASSERT_EQ(copies.size(), 2);
    const QList<Id> ids = stack();
    ASSERT_EQ(ids.size(), 5);
    for (const QJsonValue& value : copies) {
        const QJsonObject copy = value.toObject();
        const Id id = copy.value("id").toInteger();
        // Relies on each copy's name beginning with its original's name; "Bottom" does not begin
        // with "Top", so the prefix test cannot confuse them.
        const Id original = copy.value("name").toString().startsWith(QLatin1String("Top")) ? kTop : kBottom;
        // Directly above means the copy's position plus one is the original's position, and the
        // answer's index is the copy's own position.
        EXPECT_EQ(ids.indexOf(id) + 1, ids.indexOf(original)) << copy.value("name").toString().toStdString();
        EXPECT_EQ(copy.value("index").toInt(), ids.indexOf(id));
    }
    // Described in full: the blur came along with Top's copy.
    const QJsonObject topCopy = copies.at(0).toObject().value("name").toString().startsWith(QLatin1String("Top"))
                                    ? copies.at(0).toObject()
                                    : copies.at(1).toObject();
    EXPECT_EQ(topCopy.value("effects").toArray().size(), 1);

    ok("duplicate_layers", R"({"comp": "Main", "layers": "Child"})");
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Duplicate Layer"));
}

TEST_F(LayerStackToolsTest, PrecomposePicksAFreeNameUnlessOneIsGiven)
{
    struct Case
    {
        const char* arguments;
        const char* name;
    };
    // "Pre-comp 1" and "Pre-comp 2" are taken, so the first free name is "Pre-comp 3". An
    // all-blank name counts as none given, while " Inner " is kept with its spaces.
    const Case cases[] = {
        {R"({"comp": "Main", "layers": ["Top", "Child"]})", "Pre-comp 3"},
        {R"({"comp": "Main", "layers": ["Top", "Child"], "name": "   "})", "Pre-comp 3"},
        {R"({"comp": "Main", "layers": ["Top", "Child"], "name": " Inner "})", " Inner "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const QJsonObject answer = ok("precompose", c.arguments);
        const QJsonObject composition = answer.value("composition").toObject();
        EXPECT_EQ(composition.value("name").toString(), QString::fromLatin1(c.name));
        const Id nested = composition.value("id").toInteger();
        // Inside the new composition, Top and Child keep their relative order.
        EXPECT_EQ(stack(nested), QList<Id>({kTop, kChild}));
        EXPECT_EQ(composition.value("layers").toArray().size(), 2);

        // The replacing layer takes Top's place and is the one the answer names.
        const QList<Id> outer = stack();
        // Main is left with the replacing layer followed by Bottom.
        ASSERT_EQ(outer.size(), 2);
        EXPECT_EQ(main().layerById(outer.at(0))->source, nested);
        EXPECT_EQ(answer.value("layer").toObject().value("id").toInteger(), outer.at(0));
        EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Pre-compose"));

        // One undo restores the stack and drops the new composition.
        ASSERT_TRUE(call("undo").ok());
        EXPECT_EQ(stack(), QList<Id>({kTop, kChild, kBottom}));
        // The undo removes the created composition, not just the layer that referenced it.
        EXPECT_EQ(project().snapshot().itemById(nested), nullptr);
    }
}

TEST_F(LayerStackToolsTest, PrecomposeLeavingAttributesWrapsOnlyTheSource)
{
    // Without moving attributes, Top itself stays in Main with its id and blur and only its source
    // is swapped for the new composition, so the stack order does not change.
    const QJsonObject answer = ok("precompose", R"({"comp": "Main", "layers": "Top", "move_attributes": false})");
    const Id nested = answer.value("composition").toObject().value("id").toInteger();
    const model::Layer& top = *main().layerById(kTop);
    EXPECT_EQ(top.source, nested);
    ASSERT_EQ(top.effects.size(), 1);
    EXPECT_EQ(top.effects.at(0).id, kBlur);
    EXPECT_EQ(answer.value("layer").toObject().value("id").toInteger(), kTop);
    EXPECT_EQ(stack(), QList<Id>({kTop, kChild, kBottom}));
    // The new composition shows the solid, without the blur.
    const model::Composition& inner = *project().snapshot().compositionById(nested);
    ASSERT_EQ(inner.layers.size(), 1);
    EXPECT_EQ(inner.layers.at(0)->source, kSolidItem);
    // The effect stays on the outer layer, so the inner layer carries no effects.
    EXPECT_TRUE(inner.layers.at(0)->effects.isEmpty());
}

} // namespace
} // namespace qv::test::layer_tools_test
