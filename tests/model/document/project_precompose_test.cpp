/*
 * Tests Project::precompose, which moves selected layers of a composition into a new composition
 * item and puts a single layer in their place. It also tests precomposeCrossingWarnings, which
 * describes the links that such a move cuts. With moveAll true the selected layers move
 * themselves; with it false exactly one layer with a source stays, and only its source is moved
 * into the new composition. Three fixtures feed the tests: stackFixture for ordering and inherited
 * settings, linkFixture for parents, mattes and layer-valued effect parameters that cross the
 * boundary, and sourceFixture for layers of each type. The checks cover the new item and layers,
 * the undo label and single step, and an unchanged snapshot on refusal.
 */
#include "model/composition.h"
#include "model/document/precompose_warnings.h"
#include "model/document/project.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/property_meta.h"

#include "support/project_builder.h"
#include "support/project_compare.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qv::model {
namespace {

// Returns layer ids in stack order, top layer first.
QList<Id> layerIds(const Composition& comp)
{
    QList<Id> ids;
    for (const auto& layer : comp.layers)
        ids.append(layer->id);
    return ids;
}

// Looks up a transform property by id and returns its value. The property must exist.
QVariant transformValue(const Layer& layer, const char* id)
{
    return findProperty(layer.transform, QString::fromLatin1(id))->value;
}

// Writes a transform value straight into a layer being built, outside any undo history.
void setTransform(Layer& layer, const char* id, const QVariant& value)
{
    findMutableProperty(layer.transform, QString::fromLatin1(id))->value = value;
}

// Makes one layer-typed parameter per entry in named, storing each id as a qint64. An entry of 0
// names no layer. All parameters share the static meta.
Effect layerParamEffect(Id id, const QList<Id>& named)
{
    static const auto meta = std::make_shared<const PropertyMeta>("layer", "Layer", ValueTypeLayer, qint64(0));
    Effect effect;
    effect.id = id;
    effect.matchName = QStringLiteral("test.layerParam");
    for (Id layer : named) {
        Property param(meta);
        param.value = QVariant::fromValue<qint64>(layer);
        effect.params.append(param);
    }
    return effect;
}

// Reads a parameter back as a layer id, by effect index and parameter index.
qint64 paramValue(const Layer& layer, int effect, int param)
{
    return layer.effects.at(effect).params.at(param).value.toLongLong();
}

// Comp 1 "Main" (in folder 5, with settings of its own) holds six nulls 20..25; item 6 is already named "Pre-comp 1".
ProjectSnapshot stackFixture()
{
    test::ProjectBuilder builder;
    builder.addFolder(5, QStringLiteral("Comps"));
    // The composition is 1280 × 720 and 8 s long, inside folder 5. The settings below are set to
    // non-default values so tests can see which of them a pre-comp inherits.
    Composition& comp = builder.addComposition(1, QStringLiteral("Main"), QSize(1280, 720), 8.0, 5);
    comp.frameRate = FrameRate{24, 1};
    comp.background = Qt::darkBlue;
    comp.shutterAngle = 90.0;
    comp.shutterPhase = -45.0;
    comp.samplesPerFrame = 8;
    comp.adaptiveSampleLimit = 64;
    comp.enableMotionBlur = true;
    comp.hideShy = true;
    comp.draft = true;
    comp.startTimecode = 3600.0;
    comp.workArea = {1.0, 5.0};
    comp.markers.append(Marker{2.0, QStringLiteral("cue"), 0.0, 0});
    comp.guides.append(Guide{1, 100.0});
    builder.addComposition(6, QStringLiteral("Pre-comp 1"));
    // Adds nulls N20 to N25, stacked top to bottom in id order.
    for (Id id = 20; id <= 25; ++id)
        builder.addLayer(1, test::makeTestLayer(LayerTypeNull, id, 0, QStringLiteral("N%1").arg(id)));
    return builder.snapshot();
}

class PrecomposeTest : public ::testing::Test
{
protected:
    Project project;
};

TEST_F(PrecomposeTest, MoveAllReplacesTheSelectionInStackOrder)
{
    // The list's order and repetitions do not matter: the selection is taken in stack order.
    for (const QList<Id>& list : {QList<Id>{22, 24}, QList<Id>{24, 22, 22}}) {
        // Printing the list tells the two orderings apart in failure output.
        SCOPED_TRACE(::testing::PrintToString(list));
        project.reset(stackFixture());
        QSignalSpy spy(&project, &Project::changed);

        const Id item = project.precompose(1, list, QString(), true);
        ASSERT_NE(item, 0) << project.lastError().toStdString();
        EXPECT_TRUE(project.lastError().isEmpty());
        // The whole edit publishes exactly one change.
        EXPECT_EQ(spy.count(), 1);
        // One undo step.
        EXPECT_EQ(project.historyLabels().size(), 2);
        EXPECT_EQ(project.undoText(), QStringLiteral("Pre-compose 2 Layers"));

        const ProjectSnapshot after = project.snapshot();
        const Item* precomp = after.itemById(item);
        ASSERT_TRUE(precomp);
        EXPECT_EQ(precomp->type, ItemTypeComposition);
        EXPECT_EQ(precomp->name, QStringLiteral("Pre-comp 1")); // not made unique against item 6
        // The pre-comp is placed in the same folder as the composition it came from.
        EXPECT_EQ(precomp->parent, 5);

        const Composition& inner = *after.compositionById(item);
        EXPECT_EQ(inner.id, item);
        EXPECT_EQ(layerIds(inner), (QList<Id>{22, 24}));
        // Size, frame rate, duration, background and the motion blur settings are copied. The work
        // area is reset to the full 0 to 8 s, the start timecode to 0, hideShy and draft are off,
        // and markers and guides are not copied.
        EXPECT_EQ(inner.size, QSize(1280, 720));
        EXPECT_EQ(inner.frameRate, (FrameRate{24, 1}));
        EXPECT_EQ(inner.duration, 8.0);
        EXPECT_EQ(inner.background, QColor(Qt::darkBlue));
        EXPECT_EQ(inner.shutterAngle, 90.0);
        EXPECT_EQ(inner.shutterPhase, -45.0);
        EXPECT_EQ(inner.samplesPerFrame, 8);
        EXPECT_EQ(inner.adaptiveSampleLimit, 64);
        EXPECT_TRUE(inner.enableMotionBlur);
        EXPECT_EQ(inner.workArea, (std::pair<double, double>{0.0, 8.0}));
        EXPECT_EQ(inner.startTimecode, 0.0);
        EXPECT_FALSE(inner.hideShy);
        EXPECT_FALSE(inner.draft);
        EXPECT_TRUE(inner.markers.isEmpty());
        EXPECT_TRUE(inner.guides.isEmpty());

        // The replacing layer takes the topmost selected layer's place and carries the id taken after the item's.
        const Composition& outer = *after.compositionById(1);
        // The replacing layer's id is the one right after the new item's id.
        const Id replacing = item + 1;
        // Layers 22 and 24 leave. The replacement sits where 22 was, and 23 stays between it and
        // 25.
        EXPECT_EQ(layerIds(outer), (QList<Id>{20, 21, replacing, 23, 25}));
        const Layer& layer = *outer.layerById(replacing);
        EXPECT_EQ(layer.type, LayerTypeFootage);
        EXPECT_EQ(layer.source, item);
        EXPECT_TRUE(layer.name.isEmpty());
        EXPECT_EQ(layer.startTime, 0.0);
        EXPECT_EQ(layer.in, 0.0);
        EXPECT_EQ(layer.out, 8.0);
        EXPECT_EQ(layer.stretch, 100.0);
        // Anchor and position are both the centre of 1280 × 720, (640, 360).
        EXPECT_EQ(transformValue(layer, "anchorPoint").toPointF(), QPointF(640, 360));
        EXPECT_EQ(transformValue(layer, "position").toPointF(), QPointF(640, 360));
    }
}

TEST_F(PrecomposeTest, NamedSingleLayerIsLabelledPrecompose)
{
    project.reset(stackFixture());
    // With a given name and a single layer, the label carries no layer count.
    const Id item = project.precompose(1, {25}, QStringLiteral("Bottom"), true);
    ASSERT_NE(item, 0);
    EXPECT_EQ(project.undoText(), QStringLiteral("Pre-compose"));
    EXPECT_EQ(project.snapshot().itemById(item)->name, QStringLiteral("Bottom"));
    // The bottom layer is replaced at the bottom.
    EXPECT_EQ(project.snapshot().compositionById(1)->layers.last()->source, item);
}

// Comp 1 holds, top to bottom:
//   10 "Parent"  null at (960, 540), 200 %, 90°                        stays
//   11 "Child"   null at (10, 0), 50 %, parent 10, in point 2           moves
//   12 "Moving"  solid, alpha matte 13, params naming 10 and 11        moves
//   13 "Staying" solid at (4, 0), parent 11, luma matte 12, params naming 12 and 10   stays
//   14 "Grand"   null, parent 11                                       moves
ProjectSnapshot linkFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    // Solid 2 is the source of the two solid layers.
    builder.addSolid(2, QStringLiteral("Red"), QSize(100, 100), Qt::red);

    Layer parent = test::makeTestLayer(LayerTypeNull, 10, 0, QStringLiteral("Parent"));
    setTransform(parent, "position", QPointF(960, 540));
    setTransform(parent, "scale", QPointF(200, 200));
    setTransform(parent, "rotation", 90.0);
    builder.addLayer(1, parent);

    Layer child = test::makeTestLayer(LayerTypeNull, 11, 0, QStringLiteral("Child"));
    setTransform(child, "position", QPointF(10, 0));
    setTransform(child, "scale", QPointF(50, 50));
    child.parent = 10;
    // The in point of 2 is the time at which the child's placement under its parent is baked in
    // when the link is cut.
    child.in = 2.0;
    builder.addLayer(1, child);

    Layer moving = test::makeTestLayer(LayerTypeSolid, 12, 2, QStringLiteral("Moving"));
    moving.matte = 13;
    moving.matteType = TrackMatteTypeAlpha;
    // Parameters naming 10, which stays, and 11, which moves.
    moving.effects.append(layerParamEffect(100, {10, 11}));
    builder.addLayer(1, moving);

    Layer staying = test::makeTestLayer(LayerTypeSolid, 13, 2, QStringLiteral("Staying"));
    setTransform(staying, "position", QPointF(4, 0));
    staying.parent = 11;
    staying.matte = 12;
    staying.matteType = TrackMatteTypeLuma;
    // Parameters naming 12, which moves, and 10, which stays, plus an empty 0.
    staying.effects.append(layerParamEffect(101, {12, 10, 0}));
    builder.addLayer(1, staying);

    Layer grand = test::makeTestLayer(LayerTypeNull, 14, 0, QStringLiteral("Grand"));
    grand.parent = 11;
    builder.addLayer(1, grand);
    return builder.snapshot();
}

TEST_F(PrecomposeTest, MoveAllRelinksLinksThatWouldCrossAndOneUndoRestores)
{
    project.reset(linkFixture());
    const ProjectSnapshot before = project.snapshot();
    const ProjectData original = test::deepCopyProject(before.data());

    // Selects 11, 12 and 14 in no particular order; 10 and 13 stay.
    const Id item = project.precompose(1, {14, 11, 12}, QString(), true);
    ASSERT_NE(item, 0) << project.lastError().toStdString();
    const Id replacing = item + 1;
    EXPECT_EQ(project.undoText(), QStringLiteral("Pre-compose 3 Layers"));

    const ProjectSnapshot after = project.snapshot();
    const Composition& outer = *after.compositionById(1);
    const Composition& inner = *after.compositionById(item);
    // 11 is the topmost selected layer, so the replacement takes its place above 13.
    EXPECT_EQ(layerIds(outer), (QList<Id>{10, replacing, 13}));
    EXPECT_EQ(layerIds(inner), (QList<Id>{11, 12, 14}));

    // A moved layer whose parent stays keeps its place at its in point without the parent: doubled scale, 90° more,
    // its position carried through the parent.
    const Layer& child = *inner.layerById(11);
    EXPECT_EQ(child.parent, 0);
    // Worked numbers: scale 50 % under 200 % gives 100 %. Position (10, 0) doubled is (20, 0),
    // turned 90° is (0, 20), and added to (960, 540) gives (960, 560).
    EXPECT_NEAR(transformValue(child, "scale").toPointF().x(), 100.0, 1e-9);
    EXPECT_NEAR(transformValue(child, "scale").toPointF().y(), 100.0, 1e-9);
    EXPECT_NEAR(transformValue(child, "rotation").toDouble(), 90.0, 1e-9);
    EXPECT_NEAR(transformValue(child, "position").toPointF().x(), 960.0, 1e-9);
    EXPECT_NEAR(transformValue(child, "position").toPointF().y(), 560.0, 1e-9);

    // A staying layer whose parent moves takes on the whole chain (50 % then 200 %, 90°).
    const Layer& staying = *outer.layerById(13);
    EXPECT_EQ(staying.parent, 0);
    // Worked numbers: (4, 0) at 50 % is (2, 0), plus the child's (10, 0) gives (12, 0). Doubled
    // that is (24, 0), turned 90° is (0, 24), and added to (960, 540) gives (960, 564). Scale is
    // 100 × 0.5 × 2 = 100 %.
    EXPECT_NEAR(transformValue(staying, "scale").toPointF().x(), 100.0, 1e-9);
    EXPECT_NEAR(transformValue(staying, "rotation").toDouble(), 90.0, 1e-9);
    EXPECT_NEAR(transformValue(staying, "position").toPointF().x(), 960.0, 1e-9);
    EXPECT_NEAR(transformValue(staying, "position").toPointF().y(), 564.0, 1e-9);
    // Its matte moved: the replacing layer is the matte now, same type. Its parameter naming a moved layer names the
    // replacing layer; the one naming a staying layer and the empty one stay.
    EXPECT_EQ(staying.matte, replacing);
    EXPECT_EQ(staying.matteType, TrackMatteTypeLuma);
    EXPECT_EQ(paramValue(staying, 0, 0), replacing);
    EXPECT_EQ(paramValue(staying, 0, 1), 10);
    EXPECT_EQ(paramValue(staying, 0, 2), 0);

    // A moved layer whose matte stays loses it; its parameter naming a staying layer is cleared, the one naming a
    // moved layer stays.
    const Layer& moving = *inner.layerById(12);
    // Its matte 13 stays outside, so both the matte and its type are cleared.
    EXPECT_EQ(moving.matte, 0);
    EXPECT_EQ(moving.matteType, TrackMatteTypeNone);
    // The first parameter named 10, which stays, so it is cleared to 0. The second named 11, which
    // moved with it, so it is kept.
    EXPECT_EQ(paramValue(moving, 0, 0), 0);
    EXPECT_EQ(paramValue(moving, 0, 1), 11);

    // Links inside the selection stay; the layer that stays untouched is the same object.
    EXPECT_EQ(inner.layerById(14)->parent, 11);
    // Pointer equality shows that untouched layers are shared with the earlier snapshot rather
    // than copied.
    EXPECT_EQ(inner.layerById(14), before.layerById(1, 14));
    EXPECT_EQ(outer.layerById(10), before.layerById(1, 10));

    // The published state before the edit never changed, and one undo gives it back whole.
    EXPECT_TRUE(test::sameProjectContent(before.data(), original));
    ASSERT_TRUE(project.undo());
    EXPECT_TRUE(test::sameProjectContent(project.snapshot().data(), original));
    // Undo also removes the pre-comp item.
    EXPECT_FALSE(project.snapshot().itemById(item));
    ASSERT_TRUE(project.redo());
    // Redo brings back the same ids, the replacing id included.
    EXPECT_EQ(layerIds(*project.snapshot().compositionById(1)), (QList<Id>{10, replacing, 13}));
}

// Comp 1 (1920 × 1080, 10 s) with layers of every kind over footage 2 "clip" (640 × 480, 12 s), still 3
// (800 × 600), comp 4 "Inner" (300 × 200, 5 s) and sound 7.
ProjectSnapshot sourceFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    builder.addFootage(2, QStringLiteral("clip"), QSize(640, 480), 12.0);
    builder.addFootage(3, QStringLiteral("still"), QSize(800, 600), 0.0, FootageKindStill);
    builder.addComposition(4, QStringLiteral("Inner"), QSize(300, 200), 5.0);
    builder.addFootage(7, QStringLiteral("sound"), QSize(), 30.0, FootageKindAudio);

    // The clip's scale, mask, effect, in and out points and start time are set so the test can see
    // they stay on the outer layer and do not reach the inner one.
    Layer clip = test::makeTestLayer(LayerTypeFootage, 10, 2, QStringLiteral("Clip"));
    setTransform(clip, "scale", QPointF(50, 50));
    clip.masks.append(schema::makeMask(PathShape(), QStringLiteral("Mask 1")));
    clip.masks.last().id = 200;
    clip.effects.append(layerParamEffect(201, {11}));
    clip.in = 1.0;
    clip.out = 9.0;
    clip.startTime = 1.0;
    builder.addLayer(1, clip);
    builder.addLayer(1, test::makeTestLayer(LayerTypeFootage, 11, 3));
    builder.addLayer(1, test::makeTestLayer(LayerTypeFootage, 12, 4));
    builder.addLayer(1, test::makeTestLayer(LayerTypeText, 13));
    builder.addLayer(1, test::makeTestLayer(LayerTypeShape, 14));
    builder.addLayer(1, test::makeTestLayer(LayerTypeNull, 15));
    builder.addLayer(1, test::makeTestLayer(LayerTypeAudio, 16, 7));
    return builder.snapshot();
}

TEST_F(PrecomposeTest, LeaveAttributesMovesOnlyTheSource)
{
    project.reset(sourceFixture());
    const Layer before = *project.snapshot().layerById(1, 10);

    // false selects "leave attributes": only the source moves.
    const Id item = project.precompose(1, {10}, QString(), false);
    ASSERT_NE(item, 0) << project.lastError().toStdString();
    EXPECT_EQ(project.undoText(), QStringLiteral("Pre-compose"));

    const ProjectSnapshot after = project.snapshot();
    const Composition& inner = *after.compositionById(item);
    // The inner composition takes the footage's size and its 12 s duration, not the outer
    // composition's.
    EXPECT_EQ(inner.size, QSize(640, 480));
    EXPECT_EQ(inner.duration, 12.0);
    EXPECT_EQ(inner.workArea, (std::pair<double, double>{0.0, 12.0}));
    ASSERT_EQ(inner.layers.size(), 1);
    const Layer& shown = *inner.layers.first();
    EXPECT_NE(shown.id, 0);
    EXPECT_NE(shown.id, 10);
    EXPECT_EQ(shown.type, LayerTypeFootage);
    EXPECT_EQ(shown.source, 2);
    EXPECT_EQ(shown.in, 0.0);
    EXPECT_EQ(shown.out, 12.0);
    EXPECT_EQ(shown.startTime, 0.0);
    EXPECT_TRUE(shown.name.isEmpty());
    EXPECT_TRUE(shown.masks.isEmpty());
    EXPECT_TRUE(shown.effects.isEmpty());
    // The inner layer is a fresh default layer centred on the 640 × 480 source at (320, 240), at
    // 100 % scale.
    EXPECT_EQ(transformValue(shown, "anchorPoint").toPointF(), QPointF(320, 240));
    EXPECT_EQ(transformValue(shown, "position").toPointF(), QPointF(320, 240));
    EXPECT_EQ(transformValue(shown, "scale").toPointF(), QPointF(100, 100));

    // The layer in comp keeps everything but its source.
    Layer expected = before;
    expected.source = item;
    expected.type = LayerTypeFootage;
    EXPECT_EQ(*after.layerById(1, 10), expected);
}

TEST_F(PrecomposeTest, LeaveAttributesSizesTheCompositionToTheSource)
{
    struct Case
    {
        Id layer;
        QSize size;
        double duration;
        Id innerSource;
    };
    // A still keeps the composition's duration; a nested composition is nested one level deeper.
    const Case cases[] = {{11, QSize(800, 600), 10.0, 3}, {12, QSize(300, 200), 5.0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        project.reset(sourceFixture());
        const Id item = project.precompose(1, {c.layer}, QString(), false);
        ASSERT_NE(item, 0) << project.lastError().toStdString();
        const ProjectSnapshot after = project.snapshot();
        const Composition& inner = *after.compositionById(item);
        EXPECT_EQ(inner.size, c.size);
        EXPECT_EQ(inner.duration, c.duration);
        ASSERT_EQ(inner.layers.size(), 1);
        EXPECT_EQ(inner.layers.first()->source, c.innerSource);
        EXPECT_EQ(inner.layers.first()->out, c.duration);
        EXPECT_EQ(after.layerById(1, c.layer)->source, item);
    }
}

TEST_F(PrecomposeTest, RefusalsChangeNothing)
{
    const QString select = QStringLiteral("Select the layers to pre-compose.");
    const QString leave = QStringLiteral(
        "\"Leave all attributes\" works on one layer that has a source (footage, solid or composition).");
    struct Case
    {
        const char* what;
        Id comp;
        QList<Id> layers;
        bool moveAll;
        QString message;
    };
    // The composition is checked before the layers. 10 is a layer id, not a composition, so it is
    // reported missing. For moveAll false, every case that is not exactly one layer with a source
    // gets the same message.
    const Case cases[] = {
        {"missing composition", 99, {10}, true, QStringLiteral("Composition 99 does not exist.")},
        {"a layer's id is no composition", 10, {10}, true, QStringLiteral("Composition 10 does not exist.")},
        {"empty list", 1, {}, true, select},
        {"one id is not a layer of comp", 1, {10, 99}, true, select},
        {"two layers", 1, {10, 11}, false, leave},
        {"text layer", 1, {13}, false, leave},
        {"shape layer", 1, {14}, false, leave},
        {"null layer", 1, {15}, false, leave},
        {"audio-only layer", 1, {16}, false, leave},
    };
    project.reset(sourceFixture());
    const ProjectSnapshot before = project.snapshot();
    const QStringList history = project.historyLabels();
    QSignalSpy spy(&project, &Project::changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(project.precompose(c.comp, c.layers, QString(), c.moveAll), 0);
        EXPECT_EQ(project.lastError(), c.message);
        // Equal shared data means no new snapshot was published.
        EXPECT_EQ(project.snapshot().shared(), before.shared());
        EXPECT_EQ(project.historyLabels(), history);
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(PrecomposeTest, CrossingWarningsNameLayersWithTheirIdsForAgentsAndByNameAloneForPeople)
{
    project.reset(linkFixture());
    const ProjectSnapshot before = project.snapshot();
    const QList<Id> moved{14, 11, 12};
    const Id item = project.precompose(1, moved, QStringLiteral("Nest"), true);
    ASSERT_NE(item, 0) << project.lastError().toStdString();
    const Id replacing = item + 1;

    // Warnings are built from the snapshot before the edit and the replacing id. The default form
    // names layers with their ids.
    const QStringList withIds = precomposeCrossingWarnings(before, 1, moved, QStringLiteral("Nest"), replacing);
    const QStringList names = precomposeCrossingWarnings(before, 1, moved, QStringLiteral("Nest"), replacing,
                                                         PrecomposeWarningForm::NamesOnly);
    ASSERT_EQ(names.size(), withIds.size());
    for (const QString& text : names) {
        // The names-only form drops both the "(id " markers and the "effects/" parameter paths.
        EXPECT_FALSE(text.contains(QStringLiteral("(id "))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("effects/"))) << text.toStdString();
    }
    EXPECT_TRUE(withIds.contains(
        QStringLiteral("Layer \"Staying\" (id 13) now takes its track matte from the new layer (id %1) in place of "
                       "\"Moving\" (id 12), which moved into \"Nest\".")
            .arg(replacing)));
    EXPECT_TRUE(names.contains(QStringLiteral("Layer \"Staying\" now takes its track matte from the new layer in place "
                                              "of \"Moving\", which moved into \"Nest\".")));
    EXPECT_TRUE(names.contains(QStringLiteral("Layer \"Staying\", test.layerParam > Layer: now names the new layer in "
                                              "place of \"Moving\", which moved into \"Nest\".")));
    EXPECT_TRUE(
        names.contains(QStringLiteral("Layer \"Child\" moved into \"Nest\" without its parent \"Parent\", which "
                                      "stays in \"Main\": it keeps the parent's placement at its in point but "
                                      "no longer follows the parent's motion.")));
}

} // namespace
} // namespace qv::model
