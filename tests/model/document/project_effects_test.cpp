/*
 * Tests the effect edits on Project: adding, refusing, removing, reordering, resetting,
 * duplicating, renaming and enabling effects on a layer. Two effect descriptors are registered
 * once per suite, and each test starts from a fresh copy of the same three-layer project. The
 * helpers prepareThree and prepare build the starting effects and then clear the undo history, so
 * undoText and canUndo show only the step under test. Each test reads results back through the
 * current snapshot's layer and checks the undo label, the effect id order, lastError and the count
 * of changed signals.
 */
#include "model/document/project.h"

#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/document_fixtures.h"
#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/test_effects.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_effects_test {
namespace {

// Compositions and items use ids below 10 and layers use ids from 10 up; the fixture and every
// test refer to them by these names.
constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kBigComp = 3;
constexpr Id kAudioItem = 5;
constexpr Id kSolid = 10;
constexpr Id kAudio = 11;
constexpr Id kText = 30;

// The effect registry is a process-wide instance, so these match names are registered only once,
// from SetUpTestSuite.
const QString kGlow = QStringLiteral("test.projectEffects.glow");
const QString kBlur = QStringLiteral("test.projectEffects.blur");

// A glow with a "center" point declared for 1920 x 1080 and a plain "size".
void registerTestEffects()
{
    core::ParamDescriptor center;
    center.key = QStringLiteral("center");
    center.label = QStringLiteral("Center");
    center.kind = core::ParamKindPoint;
    // The default is the centre of a 1920 x 1080 frame, and addEffect scales it to the layer: on
    // the 1280 x 720 solid it becomes (960 * 1280 / 1920, 540 * 720 / 1080) = (640, 360), and on a
    // text layer in the 3840 x 2160 composition it becomes (1920, 1080).
    center.defaultValue = QPointF(960, 540);
    core::ParamDescriptor size;
    size.key = QStringLiteral("size");
    size.label = QStringLiteral("Size");
    size.kind = core::ParamKindFloat;
    size.defaultValue = 5.0;
    core::EffectDescriptor glow;
    glow.id = kGlow;
    glow.displayName = QStringLiteral("Test Glow");
    glow.category = QStringLiteral("Test");
    glow.params = {center, size};
    effects::EffectRegistry::instance().add(glow, {}, {});
    // The blur comes from the shared test helper, so the stack can mix two different match names.
    test::registerBoundedBlur(kBlur, QStringLiteral("Test Blur"));
}

// Composition 1 (1920 x 1080) holds a 1280 x 720 solid (10) and an audio layer (11); composition 3
// (3840 x 2160) holds a text layer (30).
ProjectSnapshot effectFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));
    builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(1280, 720), Qt::gray);
    builder.addComposition(kBigComp, QStringLiteral("Big"), QSize(3840, 2160));
    // The audio footage has no frame size, and the audio layer that uses it gives the refusal case
    // that audio layers take no effects.
    builder.addFootage(kAudioItem, QStringLiteral("Song"), QSize(), 10.0, FootageKindAudio);
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeSolid, kSolid, kSolidItem, QStringLiteral("Solid")));
    builder.addLayer(kComp, test::makeTestLayer(LayerTypeAudio, kAudio, kAudioItem, QStringLiteral("Song")));
    builder.addLayer(kBigComp, test::makeTestLayer(LayerTypeText, kText, 0, QStringLiteral("Title")));
    return builder.snapshot();
}

using test::centerOf;
using test::key;

// SetUp resets the project before each test, and tests that loop over cases reset it again inside
// the loop because each case adds effects.
class EffectEditTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerTestEffects(); }
    void SetUp() override { project.reset(effectFixture()); }

    // Looks the layer up in the snapshot current at the time of the call, so the result reflects
    // the latest edit; it defaults to the solid in composition 1.
    const Layer& layer(Id id = kSolid, Id comp = kComp)
    {
        const Layer* found = project.snapshot().layerById(comp, id);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Returns the effect ids in stack order, which is the order the reorder and duplicate tests
    // compare against.
    QList<Id> effectIds(Id id = kSolid)
    {
        QList<Id> ids;
        for (const Effect& effect : layer(id).effects)
            ids.append(effect.id);
        return ids;
    }
    // Three effects on the solid, not undo steps.
    QList<Id> prepareThree()
    {
        QList<Id> ids;
        // The glow appears twice, so tests must tell the two apart by id and never by match name;
        // index -1 appends each one.
        for (const QString& match : {kGlow, kBlur, kGlow})
            ids.append(project.addEffect(kComp, kSolid, match, -1));
        // The three additions would otherwise be undo steps, which would make canUndo true and
        // change undoText in every later check.
        project.clearUndoHistory();
        return ids;
    }
    // Applies any direct change to the solid through editLayer; the lambda returns true so the
    // change is kept, and the history is then cleared like in prepareThree.
    void prepare(const std::function<void(Layer&)>& fn)
    {
        ASSERT_TRUE(project.editLayer(kComp, kSolid, QStringLiteral("Prepare"), [&](Layer& l) {
            fn(l);
            return true;
        }));
        project.clearUndoHistory();
    }

    Project project;
};

// --- Adding

TEST_F(EffectEditTest, AddEffectScalesPointDefaultsToTheLayerFrame)
{
    // addEffect returns the new effect's id, and 0 when it refuses.
    const Id onSolid = project.addEffect(kComp, kSolid, kGlow, -1);
    ASSERT_NE(onSolid, 0);
    // The undo label is "Add " followed by the descriptor's displayName.
    EXPECT_EQ(project.undoText(), QStringLiteral("Add Test Glow"));
    const Effect& added = layer().effects.at(0);
    EXPECT_EQ(added.id, onSolid);
    EXPECT_EQ(added.matchName, kGlow);
    EXPECT_TRUE(added.name.isEmpty());
    EXPECT_TRUE(added.enabled);
    EXPECT_EQ(centerOf(added), QPointF(640, 360));
    EXPECT_EQ(propertyOrEmpty(added.params, u"size").value.toDouble(), 5.0);

    // A text layer has no size of its own: the composition's counts.
    ASSERT_NE(project.addEffect(kBigComp, kText, kGlow, -1), 0);
    // This index 0 is the text layer's first effect; the glow added to the solid above lives on a
    // different layer.
    EXPECT_EQ(centerOf(layer(kText, kBigComp).effects.at(0)), QPointF(1920, 1080));
}

TEST_F(EffectEditTest, AddEffectIndexOutOfRangeAppends)
{
    struct Case
    {
        int index;
        int expectedPosition;
    };
    // Pairs of requested index and resulting position in a stack of three: -1 and 99 append at
    // position 3, an index equal to the count (3) also lands at the end, and 0 and 2 insert at
    // that position.
    for (const Case& c : QList<Case>{{-1, 3}, {0, 0}, {2, 2}, {3, 3}, {99, 3}}) {
        // Each case needs its own three-effect stack, because the previous case left four effects.
        project.reset(effectFixture());
        const QList<Id> ids = prepareThree();
        const Id added = project.addEffect(kComp, kSolid, kBlur, c.index);
        ASSERT_NE(added, 0) << c.index;
        EXPECT_EQ(effectIds().indexOf(added), c.expectedPosition) << c.index;
        EXPECT_EQ(effectIds().size(), 4);
        // The added effect gets a fresh id, never one already used in the stack.
        EXPECT_FALSE(ids.contains(added));
    }
}

// --- Refusals

TEST_F(EffectEditTest, RefusalsLeaveProjectAndHistoryUntouchedWithTheirMessage)
{
    const QList<Id> ids = prepareThree();
    const Id missing = 999;
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
        QString message;
    };
    const QList<Case> cases = {
        {"unknown effect", [](Project& p) { return p.addEffect(kComp, kSolid, QStringLiteral("nope"), 0) != 0; },
         QStringLiteral("There is no effect 'nope'.")},
        {"audio layer", [](Project& p) { return p.addEffect(kComp, kAudio, kGlow, 0) != 0; },
         QStringLiteral("An audio layer cannot have effects.")},
        {"missing composition", [](Project& p) { return p.addEffect(77, kSolid, kGlow, 0) != 0; },
         QStringLiteral("Composition 77 does not exist.")},
        {"missing layer", [](Project& p) { return p.setEffectEnabled(kComp, 78, 1, false); },
         QStringLiteral("Layer 78 does not exist in composition 1.")},
        {"remove", [&](Project& p) { return p.removeEffects(kComp, kSolid, {missing}); },
         QStringLiteral("Effect 999 does not exist.")},
        {"reorder", [&](Project& p) { return p.reorderEffect(kComp, kSolid, missing, 0); },
         QStringLiteral("Effect 999 does not exist.")},
        {"reset", [&](Project& p) { return p.resetEffect(kComp, kSolid, missing); },
         QStringLiteral("Effect 999 does not exist.")},
        {"duplicate", [&](Project& p) { return p.duplicateEffect(kComp, kSolid, missing) != 0; },
         QStringLiteral("Effect 999 does not exist.")},
        {"rename", [&](Project& p) { return p.setEffectName(kComp, kSolid, missing, QStringLiteral("X")); },
         QStringLiteral("Effect 999 does not exist.")},
        {"enable", [&](Project& p) { return p.setEffectEnabled(kComp, kSolid, missing, false); },
         QStringLiteral("Effect 999 does not exist.")},
        // All or nothing: the first id's removal is undone with the refusal.
        {"remove with a missing id",
         [&](Project& p) {
             return p.removeEffects(kComp, kSolid, {ids[0], missing});
         },
         QStringLiteral("Effect 999 does not exist.")},
        {"remove an id twice",
         [&](Project& p) {
             // The second copy of ids[1] is refused because the first copy has already removed it,
             // so the message names ids[1] rather than 999.
             return p.removeEffects(kComp, kSolid, {ids[1], ids[1]});
         },
         QStringLiteral("Effect %1 does not exist.").arg(ids[1])},
    };
    // The snapshot is taken once, and every case is compared against it, so a case that leaked a
    // change would also fail every later case.
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_FALSE(c.edit(project)) << c.name;
        EXPECT_EQ(project.lastError(), c.message) << c.name;
        EXPECT_EQ(spy.count(), 0) << c.name;
        // prepareThree cleared the history, so any undo step here could only have come from the
        // refused edit.
        EXPECT_FALSE(project.canUndo()) << c.name;
        EXPECT_EQ(effectIds(), ids) << c.name;
        // The comparison is between pointers: the untouched layer must be the same object in both
        // snapshots, which shows that the refusal did not republish it.
        EXPECT_EQ(project.snapshot().layerById(kComp, kSolid), before.layerById(kComp, kSolid)) << c.name;
    }
}

// --- Removing and reordering

TEST_F(EffectEditTest, RemoveEffectsLabelsByCountAndUndoes)
{
    const QList<Id> ids = prepareThree();
    ASSERT_TRUE(project.removeEffects(kComp, kSolid, {ids[1]}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Effect"));
    EXPECT_EQ(effectIds(), (QList<Id>{ids[0], ids[2]}));

    // The label counts the ids, and the order they are given in does not matter.
    ASSERT_TRUE(project.removeEffects(kComp, kSolid, {ids[2], ids[0]}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete 2 Effects"));
    EXPECT_TRUE(effectIds().isEmpty());

    // One undo brings back only the latest removal; the earlier removal of ids[1] stays.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(effectIds(), (QList<Id>{ids[0], ids[2]}));
}

// The target index is counted in the list with the moved effect already taken out. For example,
// moving 0 to 2 leaves [1, 2], and inserting at 2 gives [1, 2, 0]; moving 0 to 1 gives [1, 0, 2].
// Indices past the end, or -1, append.
TEST_F(EffectEditTest, ReorderCountsPositionsWithoutTheMovedEffect)
{
    struct Case
    {
        int from;
        int index;
        QList<int> order; // positions of the original effects afterwards
    };
    const QList<Case> cases = {
        {0, 2, {1, 2, 0}}, {0, 5, {1, 2, 0}}, {0, -1, {1, 2, 0}}, {2, 0, {2, 0, 1}}, {0, 1, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        project.reset(effectFixture());
        const QList<Id> ids = prepareThree();
        ASSERT_TRUE(project.reorderEffect(kComp, kSolid, ids[c.from], c.index));
        EXPECT_EQ(project.undoText(), QStringLiteral("Reorder Effect"));
        QList<Id> expected;
        for (int i : c.order)
            expected.append(ids[i]);
        EXPECT_EQ(effectIds(), expected) << c.from << " to " << c.index;
    }
}

// --- Reset, duplicate, rename, enable

TEST_F(EffectEditTest, ResetRestoresDefaultsAndKeepsIdentity)
{
    // The addEffect step is dropped from history by prepare's clearUndoHistory, so after
    // resetEffect the undo label is the reset's own.
    const Id glow = project.addEffect(kComp, kSolid, kGlow, -1);
    prepare([&](Layer& l) {
        Effect& effect = l.effects[0];
        effect.name = QStringLiteral("Halo");
        effect.enabled = false;
        // params follow the descriptor order, so index 0 is "center" and index 1 is "size".
        Property& center = effect.params[0];
        center.setKeyframes({key(0.0, QPointF(0, 0)), key(1.0, QPointF(10, 10))});
        center.expression = QStringLiteral("value");
        center.expressionEnabled = false;
        Property& size = effect.params[1];
        size.value = 40.0;
        size.expression = QStringLiteral("time");
    });

    ASSERT_TRUE(project.resetEffect(kComp, kSolid, glow));
    EXPECT_EQ(project.undoText(), QStringLiteral("Reset Effect"));
    const Effect& reset = layer().effects.at(0);
    EXPECT_EQ(reset.id, glow);
    // The reset keeps the effect's identity: its id, user name and enabled flag survive, and only
    // the parameters go back to their defaults.
    EXPECT_EQ(reset.name, QStringLiteral("Halo"));
    EXPECT_FALSE(reset.enabled);
    for (const Property& param : reset.params) {
        EXPECT_TRUE(param.keyframes.isEmpty()) << param.id().toStdString();
        EXPECT_TRUE(param.expression.isEmpty()) << param.id().toStdString();
        EXPECT_TRUE(param.expressionEnabled) << param.id().toStdString();
    }
    // The reset uses the layer-scaled default (640, 360), not the declared (960, 540).
    EXPECT_EQ(centerOf(reset), QPointF(640, 360));
    EXPECT_EQ(propertyOrEmpty(reset.params, u"size").value.toDouble(), 5.0);
}

TEST_F(EffectEditTest, DuplicateNumbersTheNameAndGoesBelowTheOriginal)
{
    struct Case
    {
        QString name;
        QString copyName;
    };
    // A trailing number is incremented and its leading zeros are dropped ("007" becomes "8"); a
    // name without a number gets " 2"; an empty name stays empty.
    const QList<Case> cases = {
        {QStringLiteral("Blur 9"), QStringLiteral("Blur 10")},
        {QStringLiteral("Blur 007"), QStringLiteral("Blur 8")},
        {QStringLiteral("Glow"), QStringLiteral("Glow 2")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        project.reset(effectFixture());
        const QList<Id> ids = prepareThree();
        prepare([&](Layer& l) {
            l.effects[0].name = c.name;
            l.effects[0].enabled = false;
            l.effects[0].params[1].setKeyframes({key(0.0, 1.0), key(2.0, 3.0)});
        });
        const Id copy = project.duplicateEffect(kComp, kSolid, ids[0]);
        ASSERT_NE(copy, 0);
        EXPECT_FALSE(ids.contains(copy));
        EXPECT_EQ(project.undoText(), QStringLiteral("Duplicate Effect"));
        // The copy is inserted directly below the original, and the effects after it shift down by
        // one.
        EXPECT_EQ(effectIds(), (QList<Id>{ids[0], copy, ids[1], ids[2]}));
        const Effect& original = layer().effects.at(0);
        Effect duplicate = layer().effects.at(1);
        EXPECT_EQ(duplicate.name, c.copyName) << c.name.toStdString();
        // The id and name are overwritten so that operator== compares only the remaining fields,
        // including the disabled flag and the size keyframes.
        duplicate.id = original.id;
        duplicate.name = original.name;
        EXPECT_TRUE(duplicate == original) << "the copy carries every other field";
    }
}

TEST_F(EffectEditTest, RenameAndEnableTakeTheValueAsGiven)
{
    const QList<Id> ids = prepareThree();
    // The name is stored without trimming, and an empty name is accepted.
    ASSERT_TRUE(project.setEffectName(kComp, kSolid, ids[1], QStringLiteral("  Soft  ")));
    EXPECT_EQ(project.undoText(), QStringLiteral("Rename Effect"));
    EXPECT_EQ(layer().effects.at(1).name, QStringLiteral("  Soft  "));
    ASSERT_TRUE(project.setEffectName(kComp, kSolid, ids[1], QString()));
    EXPECT_TRUE(layer().effects.at(1).name.isEmpty());

    ASSERT_TRUE(project.setEffectEnabled(kComp, kSolid, ids[2], false));
    // The label follows the new flag: "Disable Effect" for false, "Enable Effect" for true.
    EXPECT_EQ(project.undoText(), QStringLiteral("Disable Effect"));
    EXPECT_FALSE(layer().effects.at(2).enabled);
    ASSERT_TRUE(project.setEffectEnabled(kComp, kSolid, ids[2], true));
    EXPECT_EQ(project.undoText(), QStringLiteral("Enable Effect"));
    EXPECT_TRUE(layer().effects.at(2).enabled);
}

// --- Edits that change nothing

TEST_F(EffectEditTest, EditsEqualToTheCurrentStateRecordNothing)
{
    struct Case
    {
        const char* name;
        std::function<bool(Project&, const QList<Id>&)> edit;
    };
    // Each edit matches the state prepareThree leaves behind. Moving ids[1] to index 1 rebuilds
    // [0, 1, 2]. Moving ids[2] to -1 puts it back at the end. Fresh effects are at their defaults,
    // have empty names and are enabled.
    const QList<Case> cases = {
        {"remove nothing", [](Project& p, const QList<Id>&) { return p.removeEffects(kComp, kSolid, {}); }},
        {"reorder in place",
         [](Project& p, const QList<Id>& ids) { return p.reorderEffect(kComp, kSolid, ids[1], 1); }},
        {"reorder last to end",
         [](Project& p, const QList<Id>& ids) { return p.reorderEffect(kComp, kSolid, ids[2], -1); }},
        {"reset at defaults", [](Project& p, const QList<Id>& ids) { return p.resetEffect(kComp, kSolid, ids[0]); }},
        {"same name",
         [](Project& p, const QList<Id>& ids) { return p.setEffectName(kComp, kSolid, ids[0], QString()); }},
        {"same flag", [](Project& p, const QList<Id>& ids) { return p.setEffectEnabled(kComp, kSolid, ids[0], true); }},
    };
    for (const Case& c : cases) {
        project.reset(effectFixture());
        const QList<Id> ids = prepareThree();
        const ProjectSnapshot before = project.snapshot();
        QSignalSpy spy(&project, &Project::changed);
        // A no-op edit still returns true and clears lastError, but records no step and emits no
        // signal.
        EXPECT_TRUE(c.edit(project, ids)) << c.name;
        EXPECT_EQ(spy.count(), 0) << c.name;
        EXPECT_FALSE(project.canUndo()) << c.name;
        EXPECT_TRUE(project.lastError().isEmpty()) << c.name;
        EXPECT_EQ(project.snapshot().layerById(kComp, kSolid), before.layerById(kComp, kSolid)) << c.name;
    }
}

} // namespace
} // namespace project_effects_test
} // namespace qv::model
