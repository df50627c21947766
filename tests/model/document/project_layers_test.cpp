/*
 * Tests the layer edits of Project: adding layers from items and as null, solid, shape, text and
 * adjustment layers, then deleting, duplicating and reordering them, plus the helpers
 * nextNumberedName and layerFrameSize. layersFixture builds a snapshot whose layers are linked by
 * parent, matte and text-path mask, and most tests reset a Project from it before making one edit.
 * They check the resulting stack order, layer fields, lastError, undo text, history length and the
 * changed and undoStateChanged signals. Refused and no-op edits must keep the very same shared
 * snapshot and emit nothing. Undo must bring back content equal to a freshly built fixture.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"

#include "support/project_builder.h"
#include "support/project_compare.h"
#include "support/qt_printers.h"

#include <QRectF>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_layers_test {
namespace {

// Item ids run 1 to 9 and the layer ids of Main run 10 to 13, so new ids taken by the project
// cannot clash with the ones the tests name.
constexpr Id kMain = 1;
constexpr Id kClip = 2;
constexpr Id kStill = 3;
constexpr Id kAudio = 4;
constexpr Id kFolder = 5;
constexpr Id kEmpty = 6;
constexpr Id kOuter = 7;
constexpr Id kMiddle = 8;
constexpr Id kRedSolid = 9;
constexpr Id kW = 10;
constexpr Id kX = 11;
constexpr Id kY = 12;
constexpr Id kZ = 13;
// Fixed so Y's text path can name this mask before the layer is added.
constexpr Id kYMask = 50;
// This layer lives in Middle, not Main, which lets the reorder refusal case name a real layer from
// the wrong composition.
constexpr Id kOtherLayer = 60;

// "Main" (1920 x 1080, 30 s) stacks W, X (child of W), Y (text "Title 1" with a mask its text follows) and
// Z (matted by Y). "Outer" shows "Middle", which shows "Main". "Empty" is 1280 x 720 and 8 s long.
ProjectSnapshot layersFixture(double stillDuration = 0.0)
{
    test::ProjectBuilder builder;
    builder.addComposition(kMain, QStringLiteral("Main"), QSize(1920, 1080), 30.0);
    builder.addFootage(kClip, QStringLiteral("clip.mov"), QSize(640, 480), 10.0);
    // A still has no duration of its own, so its layer length comes from the still-duration
    // setting instead.
    builder.addFootage(kStill, QStringLiteral("still.png"), QSize(640, 480), 0.0, FootageKindStill);
    // Audio has no frame size, which is why the item-type test expects its anchor at (0, 0).
    builder.addFootage(kAudio, QStringLiteral("music.wav"), QSize(), 20.0, FootageKindAudio);
    builder.addFolder(kFolder, QStringLiteral("Folder"));
    builder.addComposition(kEmpty, QStringLiteral("Empty"), QSize(1280, 720), 8.0);
    // Outer and Middle take the builder's default size and duration; the item-type test expects a
    // Middle layer anchored at (960, 540) and ending 10 s after its placement time.
    builder.addComposition(kOuter, QStringLiteral("Outer"));
    builder.addComposition(kMiddle, QStringLiteral("Middle"));
    builder.addSolid(kRedSolid, QStringLiteral("Red"), QSize(100, 100), Qt::red);

    // Layers are appended in this order, so Main's stack reads W, X, Y, Z from index 0, which the
    // reorder and duplicate cases count on.
    builder.addLayer(kMain, test::makeTestLayer(LayerTypeNull, kW, 0, QStringLiteral("W")));
    Layer x = test::makeTestLayer(LayerTypeSolid, kX, kRedSolid, QStringLiteral("X"));
    x.parent = kW;
    // A non-default position lets the delete test show that losing the parent does not rewrite the
    // child's transform.
    setPropertyValue(x.transform, u"position", QPointF(12.0, 34.0));
    builder.addLayer(kMain, x);
    Layer y = test::makeTestLayer(LayerTypeText, kY, 0, QStringLiteral("Title 1"));
    Mask mask = schema::makeMask(PathShape::fromRect(QRectF(0, 0, 10, 10)), QStringLiteral("Mask 1"));
    mask.id = kYMask;
    y.masks.append(mask);
    // The text follows the mask by id, so a duplicate must point its copy at its own copied mask
    // rather than at kYMask.
    y.text.pathMask = kYMask;
    builder.addLayer(kMain, y);
    Layer z = test::makeTestLayer(LayerTypeNull, kZ, 0, QStringLiteral("Z"));
    // Z depends on Y through its matte; deleting Y must clear both the matte id and the matte
    // type.
    z.matteType = TrackMatteTypeAlpha;
    z.matte = kY;
    builder.addLayer(kMain, z);

    // Outer shows Middle, which shows Main, so placing Outer inside Main would make Main contain
    // itself two levels down.
    builder.addLayer(kOuter, test::makeTestLayer(LayerTypeFootage, 61, kMiddle));
    builder.addLayer(kMiddle, test::makeTestLayer(LayerTypeFootage, kOtherLayer, kMain));

    ProjectSnapshot snapshot = builder.snapshot();
    // The builder's data is copied into fresh ProjectData so the still duration can be set on it
    // before it is wrapped in a new snapshot.
    auto data = std::make_shared<ProjectData>(snapshot.data());
    // The still test traces it: 5 gives a layer ending at 5 s, while 0 and 20 both give the 8 s of
    // the Empty composition.
    data->settings.stillDuration = stillDuration;
    return ProjectSnapshot(std::move(data));
}

// Returns the layer ids of a composition in stack order, index 0 being the top layer where
// placement index 0 puts new layers.
QList<Id> stackIds(const Project& project, Id comp)
{
    QList<Id> ids;
    for (const auto& layer : project.snapshot().compositionById(comp)->layers)
        ids.append(layer->id);
    return ids;
}

// An absent property yields an invalid QVariant, so the comparisons fail instead of dereferencing
// a null pointer.
QVariant transformValue(const Layer& layer, QStringView id)
{
    const Property* property = findProperty(layer.transform, id);
    return property ? property->value : QVariant();
}

// Every owned-part id of every layer in the project, plus item and layer ids.
QList<Id> allIds(const ProjectSnapshot& snapshot)
{
    QList<Id> ids;
    // The lambda is held in a std::function so it can call itself on nested group contents,
    // collecting ids depth-first.
    std::function<void(const QList<ShapeNode>&)> nodes = [&](const QList<ShapeNode>& list) {
        for (const ShapeNode& node : list) {
            ids.append(node.id);
            nodes(node.contents);
        }
    };
    for (const auto& item : snapshot->items) {
        ids.append(item->id);
        // Footage, solids and folders contribute only their own item id.
        if (!item->composition)
            continue;
        for (const auto& layer : item->composition->layers) {
            ids.append(layer->id);
            for (const Mask& mask : layer->masks)
                ids.append(mask.id);
            for (const Effect& effect : layer->effects)
                ids.append(effect.id);
            nodes(layer->contents);
        }
    }
    return ids;
}

class ProjectLayersTest : public ::testing::Test
{
protected:
    // Each test starts from a freshly built fixture, so history holds only the reset state.
    void SetUp() override { project.reset(layersFixture()); }

    // Returns null when the layer is missing; tests take the reference only after asserting the id
    // is non-zero.
    const Layer* layer(Id comp, Id id) const { return project.snapshot().layerById(comp, id); }
    const Composition& comp(Id id) const { return *project.snapshot().compositionById(id); }

    Project project;
};

TEST_F(ProjectLayersTest, ClipLayerStartsAtPlacementTimeCentredAtTheTop)
{
    // The spy is attached before the edit so it counts exactly the signals the add emits.
    QSignalSpy spy(&project, &Project::changed);
    const Id id = project.addLayerFromItem(kMain, kClip, LayerPlacement{2.5, 0});
    ASSERT_NE(id, 0);
    EXPECT_TRUE(project.lastError().isEmpty());
    // Placement index 0 puts the new layer on top of the stack.
    EXPECT_EQ(stackIds(project, kMain).first(), id);
    const Layer& added = *layer(kMain, id);
    EXPECT_EQ(added.type, LayerTypeFootage);
    EXPECT_EQ(added.source, kClip);
    EXPECT_TRUE(added.name.isEmpty());
    // A clip starts at the placement time: start and in-point both equal 2.5 s.
    EXPECT_DOUBLE_EQ(added.startTime, 2.5);
    EXPECT_DOUBLE_EQ(added.in, 2.5);
    // The out-point is the placement time plus the clip's duration: 2.5 + 10 = 12.5.
    EXPECT_DOUBLE_EQ(added.out, 12.5);
    EXPECT_DOUBLE_EQ(added.stretch, 100.0);
    // Position is the centre of Main (1920 x 1080) and the anchor is the centre of the 640 x 480
    // clip.
    EXPECT_EQ(transformValue(added, u"position").toPointF(), QPointF(960, 540));
    EXPECT_EQ(transformValue(added, u"anchorPoint").toPointF(), QPointF(320, 240));
    // The separate x and y position properties carry the same centre as the combined position.
    EXPECT_EQ(transformValue(added, u"xPosition").toDouble(), 960.0);
    EXPECT_EQ(transformValue(added, u"yPosition").toDouble(), 540.0);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Layer"));

    ASSERT_TRUE(project.undo());
    // Compared with a newly built fixture, the undo leaves no trace of the added layer.
    EXPECT_TRUE(test::sameProjectContent(project.snapshot().data(), layersFixture().data()));
}

TEST(ProjectLayersStillTest, StillLayersIgnorePlacementTimeAndFollowStillDuration)
{
    struct Case
    {
        double stillDuration;
        double out;
    };
    // Traced cases: 5 s gives out 5; 0 means the layer spans Empty's 8 s; 20 is held to the
    // composition's 8 s.
    for (const Case& c : {Case{5.0, 5.0}, Case{0.0, 8.0}, Case{20.0, 8.0}}) {
        SCOPED_TRACE(c.stillDuration);
        Project project;
        project.reset(layersFixture(c.stillDuration));
        const Id id = project.addLayerFromItem(kEmpty, kStill, LayerPlacement{3.0, 0});
        ASSERT_NE(id, 0);
        const Layer& added = *project.snapshot().layerById(kEmpty, id);
        // The placement time of 3 s is ignored and the still starts at 0.
        EXPECT_EQ(added.startTime, 0.0);
        EXPECT_EQ(added.in, 0.0);
        EXPECT_DOUBLE_EQ(added.out, c.out);
    }
}

TEST_F(ProjectLayersTest, ItemTypesGiveTheirLayerTypes)
{
    struct Case
    {
        Id item;
        LayerType type;
        QPointF anchor;
    };
    // The anchor is half the source size: audio has none, Middle is 1920 x 1080 and the red solid
    // 100 x 100; position is always the centre of Empty, 1280 x 720.
    const Case cases[] = {
        {kAudio, LayerTypeAudio, QPointF(0, 0)},
        {kMiddle, LayerTypeFootage, QPointF(960, 540)},
        {kRedSolid, LayerTypeSolid, QPointF(50, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const Id id = project.addLayerFromItem(kEmpty, c.item, LayerPlacement{1.0, 0});
        ASSERT_NE(id, 0) << project.lastError().toStdString();
        const Layer& added = *layer(kEmpty, id);
        EXPECT_EQ(added.type, c.type);
        EXPECT_EQ(added.source, c.item);
        EXPECT_EQ(transformValue(added, u"anchorPoint").toPointF(), c.anchor);
        EXPECT_EQ(transformValue(added, u"position").toPointF(), QPointF(640, 360));
    }
    // A composition source lasts as long as the composition, from the placement time on.
    const Layer& precomp = *layer(kEmpty, stackIds(project, kEmpty).at(1));
    EXPECT_DOUBLE_EQ(precomp.out, 11.0);
}

TEST_F(ProjectLayersTest, RefusalsLeaveTheDocumentAlone)
{
    struct Case
    {
        const char* name;
        std::function<Id(Project&)> run;
        QString message;
    };
    // %1 is filled with the name of the item being placed.
    const QString selfMessage =
        QStringLiteral("'%1' cannot be placed inside 'Main': a composition cannot contain itself.");
    const QString solidMessage = QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour.");
    // Every case must return 0; bool and list-size results are wrapped in Id so one check covers
    // all of them.
    const Case cases[] = {
        {"missing comp", [](Project& p) { return p.addLayerFromItem(99, kClip, {}); },
         QStringLiteral("Composition 99 does not exist.")},
        {"folder", [](Project& p) { return p.addLayerFromItem(kMain, kFolder, {}); },
         QStringLiteral("\"Folder\" cannot be used as a layer.")},
        {"missing item", [](Project& p) { return p.addLayerFromItem(kMain, 77, {}); },
         QStringLiteral("Item 77 cannot be used as a layer.")},
        {"itself", [](Project& p) { return p.addLayerFromItem(kMain, kMain, {}); }, selfMessage.arg("Main")},
        {"holds it two deep", [](Project& p) { return p.addLayerFromItem(kMain, kOuter, {}); },
         selfMessage.arg("Outer")},
        // The size is checked before the composition is looked up.
        {"empty solid", [](Project& p) { return p.addSolidLayer(99, {}, QSize(0, 100), Qt::red, {}); }, solidMessage},
        {"huge solid", [](Project& p) { return p.addSolidLayer(kMain, {}, QSize(100, 30001), Qt::red, {}); },
         solidMessage},
        {"invalid colour", [](Project& p) { return p.addSolidLayer(kMain, {}, QSize(100, 100), QColor(), {}); },
         solidMessage},
        {"null in missing comp", [](Project& p) { return p.addNullLayer(99, {}); },
         QStringLiteral("Composition 99 does not exist.")},
        {"text in missing comp", [](Project& p) { return p.addTextLayer(99, TextDocument(), {}); },
         QStringLiteral("Composition 99 does not exist.")},
        {"shape in missing comp", [](Project& p) { return p.addShapeLayer(99, {}, {}, {}); },
         QStringLiteral("Composition 99 does not exist.")},
        {"adjustment in missing comp", [](Project& p) { return p.addAdjustmentLayer(99, {}); },
         QStringLiteral("Composition 99 does not exist.")},
        {"delete missing",
         [](Project& p) {
             // W exists but 77 does not, and the whole delete is refused, so W stays as well.
             return Id(p.deleteLayers(kMain, {kW, 77}));
         },
         QStringLiteral("Layer 77 does not exist in composition 1.")},
        {"delete in missing comp", [](Project& p) { return Id(p.deleteLayers(99, {kW})); },
         QStringLiteral("Composition 99 does not exist.")},
        {"duplicate missing",
         [](Project& p) {
             return Id(p.duplicateLayers(kMain, {kW, 77}).size());
         },
         QStringLiteral("Layer 77 does not exist in composition 1.")},
        {"duplicate in missing comp", [](Project& p) { return Id(p.duplicateLayers(99, {kW}).size()); },
         QStringLiteral("Composition 99 does not exist.")},
        {"reorder other comp's layer",
         [](Project& p) {
             // kOtherLayer exists, but in Middle, so the reorder is refused as if it were missing.
             return Id(p.reorderLayers(kMain, {kW, kOtherLayer}, 0));
         },
         QStringLiteral("A layer to reorder does not exist in composition 1.")},
        {"reorder in missing comp", [](Project& p) { return Id(p.reorderLayers(99, {kW}, 0)); },
         QStringLiteral("Composition 99 does not exist.")},
    };
    // Taken once: every refusal must leave the exact same shared data, not just equal content.
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_EQ(c.run(project), 0);
        EXPECT_EQ(project.lastError(), c.message);
        EXPECT_EQ(project.snapshot().shared(), before.shared());
        // History keeps only the entry present after the reset; a refusal adds no step.
        EXPECT_EQ(project.historyLabels().size(), 1);
        EXPECT_EQ(spy.size(), 0);
    }
}

TEST_F(ProjectLayersTest, UnchangedStacksPublishNothing)
{
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> run;
    };
    const Case cases[] = {
        {"delete nothing", [](Project& p) { return p.deleteLayers(kMain, {}); }},
        {"duplicate nothing", [](Project& p) { return p.duplicateLayers(kMain, {}).isEmpty(); }},
        {"reorder nothing", [](Project& p) { return p.reorderLayers(kMain, {}, 2); }},
        {"reorder top block to top",
         [](Project& p) {
             // X and W are removed, leaving Y, Z; the block goes back at index 0 in stack order W,
             // X, so the stack is unchanged despite the reversed list.
             return p.reorderLayers(kMain, {kX, kW}, 0);
         }},
        {"reorder bottom to bottom", [](Project& p) { return p.reorderLayers(kMain, {kZ}, -1); }},
        {"reorder middle in place", [](Project& p) { return p.reorderLayers(kMain, {kY}, 2); }},
    };
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(&project, &Project::changed);
        // A no-op must not touch undo state either, so undo and redo availability is not
        // announced.
        QSignalSpy undoState(&project, &Project::undoStateChanged);
        EXPECT_TRUE(c.run(project));
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_EQ(project.snapshot().shared(), before.shared());
        EXPECT_EQ(project.historyLabels().size(), 1);
        EXPECT_EQ(changed.size(), 0);
        EXPECT_EQ(undoState.size(), 0);
    }
}

TEST_F(ProjectLayersTest, PlacementIndexPicksTheStackPosition)
{
    struct Case
    {
        int index;
        int expected;
    };
    // Main holds four layers: -1 and 99 both fall to the bottom at 4, 4 appends there, and 1 and 0
    // insert at that index.
    for (const Case& c : {Case{-1, 4}, Case{99, 4}, Case{4, 4}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.index);
        // Reset per case so each insertion starts from the same four-layer stack.
        project.reset(layersFixture());
        const Id id = project.addNullLayer(kMain, LayerPlacement{0.0, c.index});
        ASSERT_NE(id, 0);
        EXPECT_EQ(stackIds(project, kMain).indexOf(id), c.expected);
        EXPECT_EQ(stackIds(project, kMain).size(), 5);
    }
}

TEST_F(ProjectLayersTest, NullLayersAreNumberedFromOneAndRefillGaps)
{
    QList<Id> nulls;
    for (int i = 0; i < 3; ++i)
        nulls.append(project.addNullLayer(kEmpty, LayerPlacement{4.0, 0}));
    QStringList names;
    for (Id id : nulls)
        names.append(layer(kEmpty, id)->name);
    EXPECT_EQ(names, (QStringList{"Null 1", "Null 2", "Null 3"}));
    EXPECT_EQ(project.undoText(), QStringLiteral("New Null Object"));

    const Layer& null = *layer(kEmpty, nulls.first());
    EXPECT_EQ(null.type, LayerTypeNull);
    EXPECT_EQ(transformValue(null, u"anchorPoint").toPointF(), QPointF(0, 0));
    // A null has no size, so the anchor is the origin while the position is Empty's centre.
    EXPECT_EQ(transformValue(null, u"position").toPointF(), QPointF(640, 360));
    // No source duration: the layer spans the composition whatever the placement time.
    EXPECT_EQ(null.in, 0.0);
    EXPECT_EQ(null.out, 8.0);

    ASSERT_TRUE(project.deleteLayers(kEmpty, {nulls.at(1)}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Layer"));
    // The freed name "Null 2" is reused before "Null 4" is taken.
    EXPECT_EQ(layer(kEmpty, project.addNullLayer(kEmpty, {}))->name, QStringLiteral("Null 2"));
}

TEST_F(ProjectLayersTest, ShapeLayersAreNamedAndGetFreshNodeIds)
{
    ShapeNode rect = schema::makeShapeNode(ShapeTypeRectangle, QStringLiteral("Rectangle 1"));
    // The group and both nodes must be given new ids instead of keeping these.
    rect.id = kW; // clashes with a layer id
    ShapeNode fill = schema::makeShapeNode(ShapeTypeFill, QStringLiteral("Fill 1"));
    fill.id = kYMask; // clashes with a mask id
    const ShapeNode group = schema::makeShapeGroup(QStringLiteral("Group 1"), {rect, fill});

    // An empty name makes the project number the layer as "Shape Layer N".
    const Id first = project.addShapeLayer(kEmpty, {group}, QString(), {});
    EXPECT_EQ(layer(kEmpty, first)->name, QStringLiteral("Shape Layer 1"));
    EXPECT_EQ(project.undoText(), QStringLiteral("New Shape Layer"));
    EXPECT_EQ(layer(kEmpty, project.addShapeLayer(kEmpty, {}, QString(), {}))->name, QStringLiteral("Shape Layer 2"));
    // An explicit name is used as given.
    EXPECT_EQ(layer(kEmpty, project.addShapeLayer(kEmpty, {}, QStringLiteral("Logo"), {}))->name,
              QStringLiteral("Logo"));

    const Layer& shape = *layer(kEmpty, first);
    ASSERT_EQ(shape.contents.size(), 1);
    ASSERT_EQ(shape.contents.first().contents.size(), 2);
    // Gathers every item, layer, mask, effect and shape-node id so clashes and zero ids show up as
    // repeats.
    const QList<Id> ids = allIds(project.snapshot());
    for (Id id : ids) {
        EXPECT_NE(id, 0);
        EXPECT_EQ(ids.count(id), 1) << "id " << id << " is used twice";
    }
}

TEST_F(ProjectLayersTest, SolidLayersShareOneSolidItem)
{
    const Id first = project.addSolidLayer(kEmpty, QString(), QSize(320, 200), Qt::green, {});
    const Id second = project.addSolidLayer(kEmpty, QString(), QSize(320, 200), Qt::green, {});
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(project.undoText(), QStringLiteral("New Solid"));
    const Layer& a = *layer(kEmpty, first);
    const Layer& b = *layer(kEmpty, second);
    EXPECT_EQ(a.type, LayerTypeSolid);
    // Two solids of equal size and colour are served by one solid item.
    EXPECT_EQ(a.source, b.source);
    EXPECT_TRUE(a.name.isEmpty());
    // The solid item was made in the same edit, before the layer's id was taken.
    EXPECT_LT(a.source, first);
    const Item* solid = project.snapshot().itemById(a.source);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->solidSize, QSize(320, 200));
    EXPECT_EQ(solid->solidColor, QColor(Qt::green));
    // The anchor is the centre of the 320 x 200 solid.
    EXPECT_EQ(transformValue(a, u"anchorPoint").toPointF(), QPointF(160, 100));

    // Undoing the first add takes the solid item away with its layer.
    ASSERT_TRUE(project.undo());
    // The second undo reverts the first add; the match with a fresh fixture shows no orphaned
    // solid item is left.
    ASSERT_TRUE(project.undo());
    EXPECT_TRUE(test::sameProjectContent(project.snapshot().data(), layersFixture().data()));
}

TEST_F(ProjectLayersTest, AdjustmentLayersUseOneWhiteSolidOfTheCompositionSize)
{
    const Id first = project.addAdjustmentLayer(kEmpty, {});
    const Id second = project.addAdjustmentLayer(kEmpty, {});
    ASSERT_NE(first, 0);
    EXPECT_EQ(project.undoText(), QStringLiteral("New Adjustment Layer"));
    const Layer& a = *layer(kEmpty, first);
    EXPECT_EQ(a.type, LayerTypeSolid);
    EXPECT_EQ(a.name, QStringLiteral("Adjustment Layer 1"));
    EXPECT_TRUE(a.switches.adjustment);
    EXPECT_EQ(layer(kEmpty, second)->name, QStringLiteral("Adjustment Layer 2"));
    // The second adjustment layer reuses the first one's white solid.
    EXPECT_EQ(layer(kEmpty, second)->source, a.source);

    const ProjectSnapshot snapshot = project.snapshot();
    const Item* solid = snapshot.itemById(a.source);
    ASSERT_NE(solid, nullptr);
    // The solid takes the size of Empty, the composition it was added to.
    EXPECT_EQ(solid->solidSize, QSize(1280, 720));
    EXPECT_EQ(solid->solidColor, QColor(Qt::white));
    const Item* folder = snapshot.itemById(solid->parent);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->type, ItemTypeFolder);
    EXPECT_EQ(folder->name, QStringLiteral("Solids"));
    // The Solids folder sits at the top level, parent 0.
    EXPECT_EQ(folder->parent, 0);
}

TEST_F(ProjectLayersTest, TextLayersStoreTheNormalisedDocument)
{
    TextDocument document;
    document.text = QStringLiteral("Hello");
    TextRun run;
    run.start = 0;
    // Normalising clips the run to the 5 characters of "Hello", so the stored length is 5.
    run.length = 10; // past the text
    run.style.fontSize = 20;
    document.runs.append(run);
    const Id id = project.addTextLayer(kMain, document, LayerPlacement{7.0, 2});
    ASSERT_NE(id, 0);
    EXPECT_EQ(project.undoText(), QStringLiteral("New Text Layer"));
    // Placement index 2 puts the text layer between X and Y.
    EXPECT_EQ(stackIds(project, kMain).indexOf(id), 2);
    const Layer& text = *layer(kMain, id);
    EXPECT_EQ(text.type, LayerTypeText);
    EXPECT_TRUE(text.name.isEmpty());
    EXPECT_EQ(text.in, 0.0);
    // A text layer spans Main's full 30 s regardless of the 7 s placement time.
    EXPECT_EQ(text.out, 30.0);
    const Property* sourceText = findProperty(text.text.properties, u"sourceText");
    ASSERT_NE(sourceText, nullptr);
    TextDocument expected = document;
    // The expected document goes through the same normalisation, so the test checks the project
    // stores the normalised form.
    expected.normalizeRuns();
    const TextDocument stored = sourceText->value.value<TextDocument>();
    EXPECT_EQ(stored.text, expected.text);
    EXPECT_EQ(stored.runs, expected.runs);
    ASSERT_EQ(stored.runs.size(), 1);
    EXPECT_EQ(stored.runs.first().length, 5);
}

TEST_F(ProjectLayersTest, DeletingClearsParentsAndMattesButKeepsTransforms)
{
    QSignalSpy spy(&project, &Project::changed);
    // Both deletions form one edit: one signal and one "Delete 2 Layers" undo step.
    ASSERT_TRUE(project.deleteLayers(kMain, {kW, kY}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete 2 Layers"));
    EXPECT_EQ(stackIds(project, kMain), (QList<Id>{kX, kZ}));
    EXPECT_EQ(layer(kMain, kX)->parent, 0);
    // The orphaned child keeps its stored position instead of being moved to where it appeared
    // under W.
    EXPECT_EQ(transformValue(*layer(kMain, kX), u"position").toPointF(), QPointF(12, 34));
    EXPECT_EQ(layer(kMain, kZ)->matte, 0);
    EXPECT_EQ(layer(kMain, kZ)->matteType, TrackMatteTypeNone);
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(ProjectLayersTest, DuplicatesGoAboveTheirSourcesWithNumberedNames)
{
    // Title 1 at index 2.
    const QList<Id> one = project.duplicateLayers(kMain, {kY});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Duplicate Layer"));
    // The copy takes Y's place at index 2 and Y moves down one.
    EXPECT_EQ(stackIds(project, kMain), (QList<Id>{kW, kX, one.first(), kY, kZ}));
    const Layer& copy = *layer(kMain, one.first());
    const Layer& source = *layer(kMain, kY);
    // The name counts up from the source: "Title 1" becomes "Title 2".
    EXPECT_EQ(copy.name, QStringLiteral("Title 2"));
    // Owned parts get their own ids and the text path follows the copied mask.
    ASSERT_EQ(copy.masks.size(), 1);
    EXPECT_NE(copy.masks.first().id, kYMask);
    EXPECT_EQ(copy.text.pathMask, copy.masks.first().id);
    EXPECT_EQ(source.text.pathMask, kYMask);
    // Everything else is copied as it is.
    EXPECT_EQ(copy.out, source.out);
    EXPECT_EQ(copy.text.properties, source.text.properties);
    // A layer matted by the source still names the source.
    EXPECT_EQ(layer(kMain, kZ)->matte, kY);

    project.reset(layersFixture());
    const QList<Id> two = project.duplicateLayers(kMain, {kW, kX});
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(project.undoText(), QStringLiteral("Duplicate 2 Layers"));
    // Each copy sits directly above its own source: copy of W at 0, copy of X between W and X.
    EXPECT_EQ(stackIds(project, kMain), (QList<Id>{two.at(0), kW, two.at(1), kX, kY, kZ}));
    EXPECT_EQ(layer(kMain, two.at(0))->name, QStringLiteral("W 2"));
    // The copy of a child keeps the parent, not the parent's copy.
    EXPECT_EQ(layer(kMain, two.at(1))->parent, kW);

    project.reset(layersFixture());
    const QList<Id> twice = project.duplicateLayers(kMain, {kZ, kZ});
    ASSERT_EQ(twice.size(), 2);
    // Both copies of Z go above it in the order made, and both take their name from Z, so both
    // become "Z 2".
    EXPECT_EQ(stackIds(project, kMain), (QList<Id>{kW, kX, kY, twice.at(0), twice.at(1), kZ}));
    EXPECT_EQ(layer(kMain, twice.at(0))->name, QStringLiteral("Z 2"));
    EXPECT_EQ(layer(kMain, twice.at(1))->name, QStringLiteral("Z 2"));

    // After the reset, the duplication of Z twice is the only step, so one undo restores the
    // fixture.
    ASSERT_TRUE(project.undo());
    EXPECT_TRUE(test::sameProjectContent(project.snapshot().data(), layersFixture().data()));
}

TEST_F(ProjectLayersTest, ReorderMovesTheListedLayersAsOneBlock)
{
    struct Case
    {
        QList<Id> layers;
        int index;
        QList<Id> expected;
    };
    // The listed layers are removed first and the block is inserted at the index in the remaining
    // stack, keeping stack order: with Y, W removed X, Z remains, so index 1 gives X, W, Y, Z; -1
    // or an index past the end appends; a repeated id moves once.
    const Case cases[] = {
        {{kY, kW}, 0, {kW, kY, kX, kZ}},  {{kY, kW}, 1, {kX, kW, kY, kZ}}, {{kY, kW}, 2, {kX, kZ, kW, kY}},
        {{kY, kW}, -1, {kX, kZ, kW, kY}}, {{kY, kW}, 5, {kX, kZ, kW, kY}}, {{kZ}, 0, {kZ, kW, kX, kY}},
        {{kW}, -1, {kX, kY, kZ, kW}},     {{kW, kW}, 3, {kX, kY, kZ, kW}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        project.reset(layersFixture());
        ASSERT_TRUE(project.reorderLayers(kMain, c.layers, c.index));
        EXPECT_EQ(stackIds(project, kMain), c.expected);
        EXPECT_EQ(project.undoText(), QStringLiteral("Reorder Layers"));
    }
}

TEST(NextNumberedNameTest, TrailingNumbersCountUp)
{
    // Trailing digits are incremented with leading zeros dropped and carries added ("Clip 99"
    // gives "Clip 100"); no space is inserted when digits follow letters directly; a name without
    // digits gets " 2"; an empty name stays empty.
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"Layer", "Layer 2"},
        {"Take", "Take 2"},
        {"Take 1", "Take 2"},
        {"Layer 2", "Layer 3"},
        {"Comp9", "Comp10"},
        {"Shot 007", "Shot 8"},
        {"Clip 99", "Clip 100"},
        {"42", "43"},
        {"Zero 000", "Zero 1"},
        // Too long for any integer type: still counts up without overflow.
        {"Big 99999999999999999999", "Big 100000000000000000000"},
        {"Max 9223372036854775807", "Max 9223372036854775808"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(nextNumberedName(name), expected) << name.toStdString();
}

TEST_F(ProjectLayersTest, LayerFrameSizeFallsBackToTheComposition)
{
    const ProjectSnapshot snapshot = project.snapshot();
    // X's source is the 100 x 100 red solid, so its own size is used.
    EXPECT_EQ(layerFrameSize(snapshot, comp(kMain), *layer(kMain, kX)), QSizeF(100, 100));
    // Y is a text layer with no source item, so the size falls back to Main's 1920 x 1080.
    EXPECT_EQ(layerFrameSize(snapshot, comp(kMain), *layer(kMain, kY)), QSizeF(1920, 1080));
}

} // namespace
} // namespace project_layers_test
} // namespace qv::model
