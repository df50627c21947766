/*
 * Tests the Project methods that each edit one layer attribute: name, label, blending mode,
 * quality, switches, auto-orient, parent, track matte and separated position. Every test starts
 * from one fixed snapshot holding a parented pair, a free layer, two layers that parent each
 * other, and a layer in a second composition. Each test runs one edit and checks the returned
 * flag, lastError, the changed and undoStateChanged signals, the undo text and the resulting layer
 * data. Keep-place parenting is checked two ways: the layer-to-composition transform from
 * EvalContext before and after the edit, and values worked by hand from the parent's mapping.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QSignalSpy>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_layer_attributes_test {
namespace {

// The fixture ids must stay distinct and must avoid 99, 77 and 999, which the refusal and clearing
// tests use as ids that exist nowhere.
constexpr Id kComp = 1;
constexpr Id kOtherComp = 4;
constexpr Id kChild = 10;
constexpr Id kParent = 11;
constexpr Id kSpare = 12;
constexpr Id kLoopA = 13;
constexpr Id kLoopB = 14;
constexpr Id kOtherLayer = 40;

using test::key;

// Fails the running test when setPropertyValue rejects the id or value, naming the property.
// ASSERT_TRUE in a void helper returns only from the helper, so the caller goes on building the
// fixture after a failure.
void setTransform(Layer& layer, QStringView id, const QVariant& value)
{
    ASSERT_TRUE(setPropertyValue(layer.transform, id, value)) << id.toString().toStdString();
}

// The parent (11) sits at (500, 300) with anchor (50, 50), 200 % and 90°: it maps v to
// (500 - 2 (v.y - 50), 300 + 2 (v.x - 50)). The child (10) hangs under it at (100, 50), rotated 15°.
// 12 is a free null; 13 and 14 parent each other; composition 4 holds layer 40.
ProjectSnapshot attributeFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));
    builder.addComposition(kOtherComp, QStringLiteral("Other"));

    // Child is added before the layer it hangs under, so the fixture lists a child ahead of its
    // parent.
    Layer child = test::makeTestLayer(LayerTypeNull, kChild, 0, QStringLiteral("Child"));
    child.parent = kParent;
    // Through the parent's mapping, (100, 50) lands at (500 - 2 (50 - 50), 300 + 2 (100 - 50)) =
    // (500, 400) in the composition. Its scale there is 200 % and its rotation 90° + 15° = 105°,
    // the values the remove-parent tests expect.
    setTransform(child, u"position", QPointF(100, 50));
    setTransform(child, u"rotation", 15.0);
    builder.addLayer(kComp, child);

    Layer parent = test::makeTestLayer(LayerTypeNull, kParent, 0, QStringLiteral("Parent"));
    setTransform(parent, u"anchorPoint", QPointF(50, 50));
    setTransform(parent, u"position", QPointF(500, 300));
    setTransform(parent, u"scale", QPointF(200, 200));
    setTransform(parent, u"rotation", 90.0);
    builder.addLayer(kComp, parent);

    builder.addLayer(kComp, test::makeTestLayer(LayerTypeNull, kSpare, 0, QStringLiteral("Spare")));
    // The builder places this two-layer cycle directly. It gives the parent walk a loop that never
    // reaches the edited layer.
    Layer loopA = test::makeTestLayer(LayerTypeNull, kLoopA, 0, QStringLiteral("Loop A"));
    loopA.parent = kLoopB;
    builder.addLayer(kComp, loopA);
    Layer loopB = test::makeTestLayer(LayerTypeNull, kLoopB, 0, QStringLiteral("Loop B"));
    loopB.parent = kLoopA;
    builder.addLayer(kComp, loopB);

    // Layer 40 is the only layer outside composition 1, used to show that parents and mattes must
    // come from the same composition.
    builder.addLayer(kOtherComp, test::makeTestLayer(LayerTypeNull, kOtherLayer, 0, QStringLiteral("Elsewhere")));
    return builder.snapshot();
}

class LayerAttributeEditTest : public ::testing::Test
{
protected:
    // Every test begins from a fresh fixture. Looping tests also call reset themselves, so one
    // case cannot leak into the next.
    void SetUp() override { project.reset(attributeFixture()); }

    // Replaces one layer of the fixture before the test's edit; not an undo step.
    void prepare(Id comp, Id id, const std::function<void(Layer&)>& fn)
    {
        // The callback returns true so editLayer commits the change. Clearing the history
        // afterwards makes canUndo false at the start of the test, so the undo checks see only the
        // edit under test.
        ASSERT_TRUE(project.editLayer(comp, id, QStringLiteral("Prepare"), [&](Layer& layer) {
            fn(layer);
            return true;
        }));
        project.clearUndoHistory();
    }

    // Looks the layer up in the project's current snapshot, in composition 1 unless another is
    // given. Tests call this again after each edit instead of holding an earlier result.
    const Layer& layer(Id id, Id comp = kComp)
    {
        const Layer* found = project.snapshot().layerById(comp, id);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Reads a transform property of a composition-1 layer through propertyOrEmpty, so a missing id
    // yields a value to compare rather than a null.
    const Property& transformProperty(Id id, QStringView name) { return propertyOrEmpty(layer(id).transform, name); }

    Project project;
};

// Values that pass through rotation and scaling pick up rounding error, so each coordinate is
// compared within 1e-9 rather than exactly.
void expectNear(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// --- Main paths and undo labels

TEST_F(LayerAttributeEditTest, EachEditCommitsOneStepWithItsLabel)
{
    // name feeds SCOPED_TRACE, edit runs the method and returns its result, label is the expected
    // undo text, and applied checks the layer after the edit.
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
        QString label;
        std::function<bool(const Layer&)> applied;
    };
    // Every case edits Spare except "remove parent". Spare has no parent, so removing one from it
    // would be a no-op, and that case edits Child instead.
    const QList<Case> cases = {
        {"name", [](Project& p) { return p.setLayerName(kComp, kSpare, QString()); }, QStringLiteral("Rename Layer"),
         [](const Layer& l) { return l.name.isEmpty(); }},
        {"label", [](Project& p) { return p.setLayerLabel(kComp, kSpare, 16); }, QStringLiteral("Change Label"),
         [](const Layer& l) { return l.label == 16; }},
        {"blend", [](Project& p) { return p.setLayerBlendMode(kComp, kSpare, BlendModeAlphaAdd); },
         QStringLiteral("Change Blending Mode"), [](const Layer& l) { return l.blendMode == BlendModeAlphaAdd; }},
        {"quality", [](Project& p) { return p.setLayerQuality(kComp, kSpare, QualityDraft); },
         QStringLiteral("Change Layer Quality"), [](const Layer& l) { return l.switches.quality == QualityDraft; }},
        {"switch", [](Project& p) { return p.setLayerSwitch(kComp, kSpare, LayerSwitchShy, true); },
         QStringLiteral("Change Layer Switch"), [](const Layer& l) { return l.switches.shy; }},
        {"auto-orient", [](Project& p) { return p.setLayerAutoOrient(kComp, kSpare, AutoOrientAlongPath); },
         QStringLiteral("Auto-Orient"), [](const Layer& l) { return l.autoOrient == AutoOrientAlongPath; }},
        {"set parent", [](Project& p) { return p.setLayerParent(kComp, kSpare, kChild, false, 0.0); },
         QStringLiteral("Set Parent"), [](const Layer& l) { return l.parent == kChild; }},
        {"remove parent", [](Project& p) { return p.setLayerParent(kComp, kChild, 0, false, 0.0); },
         QStringLiteral("Remove Parent"), [](const Layer& l) { return l.parent == 0; }},
        {"matte", [](Project& p) { return p.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeLumaInverted, kChild); },
         QStringLiteral("Change Track Matte"),
         [](const Layer& l) { return l.matteType == TrackMatteTypeLumaInverted && l.matte == kChild; }},
        {"separate", [](Project& p) { return p.setPositionSeparated(kComp, kSpare, true); },
         QStringLiteral("Separate Dimensions"), [](const Layer& l) { return l.separated; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.reset(attributeFixture());
        // Selects the layer by the case name, so renaming the "remove parent" case would point its
        // checks at Spare.
        const Id target = QString::fromLatin1(c.name) == QLatin1String("remove parent") ? kChild : kSpare;
        // The spy is made after reset, so it counts only the signals from this one edit; a
        // committed edit must emit changed exactly once.
        QSignalSpy spy(&project, &Project::changed);
        ASSERT_TRUE(c.edit(project)) << project.lastError().toStdString();
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_TRUE(c.applied(layer(target)));
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(project.undoText(), c.label);
        ASSERT_TRUE(project.undo());
        // Undo must bring the layer back to a value equal to a freshly built fixture, not just to
        // a similar one.
        EXPECT_EQ(layer(target), *attributeFixture().layerById(kComp, target));
    }

    // Joining has its own label; it needs a separated layer to start from.
    project.reset(attributeFixture());
    // Separating first gives the join a real change to make. The second call leaves its own step
    // on top, and that step carries the join label.
    ASSERT_TRUE(project.setPositionSeparated(kComp, kSpare, true));
    ASSERT_TRUE(project.setPositionSeparated(kComp, kSpare, false));
    EXPECT_FALSE(layer(kSpare).separated);
    EXPECT_EQ(project.undoText(), QStringLiteral("Join Dimensions"));
}

TEST_F(LayerAttributeEditTest, AnEditToTheCurrentValueIsANoOp)
{
    // Spare gets values that differ from the defaults, so each "same value" case below repeats a
    // value that is really stored. The quality, video, solo and auto-orient cases instead rely on
    // Spare already being QualityBest, video on, solo off and AutoOrientOff.
    prepare(kComp, kSpare, [](Layer& l) {
        l.label = 3;
        l.blendMode = BlendModeScreen;
        l.matteType = TrackMatteTypeAlpha;
        l.matte = kChild;
    });
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
    };
    const QList<Case> cases = {
        {"name", [](Project& p) { return p.setLayerName(kComp, kSpare, QStringLiteral("Spare")); }},
        {"label", [](Project& p) { return p.setLayerLabel(kComp, kSpare, 3); }},
        {"blend", [](Project& p) { return p.setLayerBlendMode(kComp, kSpare, BlendModeScreen); }},
        {"quality", [](Project& p) { return p.setLayerQuality(kComp, kSpare, QualityBest); }},
        {"switch on", [](Project& p) { return p.setLayerSwitch(kComp, kSpare, LayerSwitchVideo, true); }},
        {"switch off", [](Project& p) { return p.setLayerSwitch(kComp, kSpare, LayerSwitchSolo, false); }},
        {"unknown switch", [](Project& p) { return p.setLayerSwitch(kComp, kSpare, LayerSwitch(12), true); }},
        {"auto-orient", [](Project& p) { return p.setLayerAutoOrient(kComp, kSpare, AutoOrientOff); }},
        // The current parent with keep-place must not touch the transform either.
        {"same parent", [](Project& p) { return p.setLayerParent(kComp, kChild, kParent, true, 0.0); }},
        {"no parent", [](Project& p) { return p.setLayerParent(kComp, kSpare, 0, true, 0.0); }},
        {"same matte", [](Project& p) { return p.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeAlpha, kChild); }},
        {"no matte", [](Project& p) { return p.setLayerTrackMatte(kComp, kChild, TrackMatteTypeNone, 0); }},
        {"joined", [](Project& p) { return p.setPositionSeparated(kComp, kSpare, false); }},
    };
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&project, &Project::changed);
        QSignalSpy undoSpy(&project, &Project::undoStateChanged);
        EXPECT_TRUE(c.edit(project)) << project.lastError().toStdString();
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_EQ(spy.count(), 0);
        EXPECT_EQ(undoSpy.count(), 0);
        // prepare cleared the history, so any undo step here could only come from a case that
        // wrongly committed.
        EXPECT_FALSE(project.canUndo());
        EXPECT_EQ(&project.snapshot().data(), &before.data());
    }
}

TEST_F(LayerAttributeEditTest, EverySwitchSetsExactlyItsOwnFlag)
{
    // LayerSwitch(which) is built from the list index, so this order must match the LayerSwitch
    // enum values one for one.
    const QList<bool LayerSwitches::*> flags = {
        &LayerSwitches::video, &LayerSwitches::audio,    &LayerSwitches::solo,       &LayerSwitches::locked,
        &LayerSwitches::shy,   &LayerSwitches::effects,  &LayerSwitches::motionBlur, &LayerSwitches::adjustment,
        &LayerSwitches::guide, &LayerSwitches::collapse, &LayerSwitches::threeD,     &LayerSwitches::frameBlending,
    };
    for (int which = 0; which < flags.size(); ++which) {
        SCOPED_TRACE(which);
        project.reset(attributeFixture());
        const LayerSwitches before = layer(kSpare).switches;
        // Each flag is flipped from its fixture value, so the edit always changes something and is
        // never taken as a no-op.
        const bool on = !(before.*flags[which]);
        ASSERT_TRUE(project.setLayerSwitch(kComp, kSpare, LayerSwitch(which), on));
        LayerSwitches expected = before;
        expected.*flags[which] = on;
        EXPECT_EQ(layer(kSpare).switches, expected);
        // Composition 1 holds five layers (Child, Parent, Spare, Loop A, Loop B); a switch edit
        // must neither add nor drop any.
        EXPECT_EQ(project.snapshot().compositionById(kComp)->layers.size(), 5);
        // No side effect on any other layer.
        for (Id other : {kChild, kParent, kLoopA, kLoopB})
            EXPECT_EQ(layer(other).switches, attributeFixture().layerById(kComp, other)->switches);
    }
}

// --- Refusals

TEST_F(LayerAttributeEditTest, RefusalsLeaveTheDocumentAndReportWhy)
{
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
        QString message;
    };
    // Both the self case and the other-composition case share one message for parents, and another
    // for mattes.
    const QString notSibling = QStringLiteral("The parent must be another layer of the same composition.");
    const QString notMatte = QStringLiteral("The track matte must be another layer of the same composition.");
    const QList<Case> cases = {
        {"label -1", [](Project& p) { return p.setLayerLabel(kComp, kSpare, -1); },
         QStringLiteral("Label -1 does not exist.")},
        {"label count", [](Project& p) { return p.setLayerLabel(kComp, kSpare, 17); },
         QStringLiteral("Label 17 does not exist.")},
        // The label is checked before the layer is looked up.
        {"label, missing layer", [](Project& p) { return p.setLayerLabel(kComp, 99, 17); },
         QStringLiteral("Label 17 does not exist.")},
        {"own parent", [](Project& p) { return p.setLayerParent(kComp, kSpare, kSpare, false, 0.0); }, notSibling},
        {"parent elsewhere", [](Project& p) { return p.setLayerParent(kComp, kSpare, kOtherLayer, true, 0.0); },
         notSibling},
        {"ancestor", [](Project& p) { return p.setLayerParent(kComp, kParent, kChild, true, 0.0); },
         QStringLiteral("That would make the layer its own ancestor.")},
        {"own matte", [](Project& p) { return p.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeAlpha, kSpare); },
         notMatte},
        {"matte elsewhere",
         [](Project& p) { return p.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeLuma, kOtherLayer); }, notMatte},
        {"missing layer", [](Project& p) { return p.setLayerName(kComp, 99, QStringLiteral("x")); },
         QStringLiteral("Layer 99 does not exist in composition 1.")},
        {"missing composition", [](Project& p) { return p.setLayerAutoOrient(77, kSpare, AutoOrientAlongPath); },
         QStringLiteral("Composition 77 does not exist.")},
    };
    // A refused edit must leave lastError set, emit nothing, add no undo step and keep the same
    // data object.
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_FALSE(c.edit(project));
        EXPECT_EQ(project.lastError(), c.message);
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(project.canUndo());
        EXPECT_EQ(&project.snapshot().data(), &before.data());
    }
    // The next edit starts with a clean message.
    EXPECT_TRUE(project.setLayerName(kComp, kSpare, QStringLiteral("Renamed")));
    EXPECT_TRUE(project.lastError().isEmpty());
}

TEST_F(LayerAttributeEditTest, ParentLoopElsewhereDoesNotBlockTheEdit)
{
    // 13 and 14 parent each other; the walk from 13 never meets the spare layer and ends at its step limit.
    EXPECT_TRUE(project.setLayerParent(kComp, kSpare, kLoopA, false, 0.0)) << project.lastError().toStdString();
    // The walk also passes through Loop B, whose parent is Loop A again. It never reaches Spare,
    // so the link is allowed.
    EXPECT_EQ(layer(kSpare).parent, kLoopA);
}

TEST_F(LayerAttributeEditTest, TrackMatteLoopsAreRefusedWhateverTheirLength)
{
    // Parent uses Spare as its matte, Child uses Parent; Loop B keeps a matte id under type none, which is no link.
    prepare(kComp, kParent, [](Layer& l) {
        // These links make the chain Child → Parent → Spare, with Spare at its end having no
        // matte.
        l.matteType = TrackMatteTypeAlpha;
        l.matte = kSpare;
    });
    prepare(kComp, kChild, [](Layer& l) {
        l.matteType = TrackMatteTypeLuma;
        l.matte = kParent;
    });
    prepare(kComp, kLoopB, [](Layer& l) {
        l.matteType = TrackMatteTypeNone;
        l.matte = kSpare;
    });
    const QString loop = QStringLiteral("That would make a cycle of track mattes.");
    const ProjectSnapshot before = project.snapshot();
    // Pointing Spare at Parent closes a two-step loop (Spare → Parent → Spare). Pointing it at
    // Child closes a three-step loop (Spare → Child → Parent → Spare).
    for (const Id matte : {kParent, kChild}) {
        SCOPED_TRACE(matte);
        EXPECT_FALSE(project.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeAlphaInverted, matte));
        EXPECT_EQ(project.lastError(), loop);
        EXPECT_FALSE(project.canUndo());
        EXPECT_EQ(&project.snapshot().data(), &before.data());
    }

    // A chain that ends, and a stored id under type none, close nothing.
    EXPECT_TRUE(project.setLayerTrackMatte(kComp, kLoopA, TrackMatteTypeAlpha, kChild));
    // Loop B stores Spare as its matte id, but under type none that is no link, so Spare → Loop B
    // does not close a loop.
    EXPECT_TRUE(project.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeAlpha, kLoopB));
    EXPECT_EQ(layer(kSpare).matte, kLoopB);
}

TEST_F(LayerAttributeEditTest, TrackMatteWithoutTypeOrLayerIsCleared)
{
    prepare(kComp, kSpare, [](Layer& l) {
        l.matteType = TrackMatteTypeLuma;
        l.matte = kChild;
    });
    // A real type with layer 0 is stored as no matte at all, clearing the type along with the
    // layer.
    ASSERT_TRUE(project.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeAlpha, 0));
    EXPECT_EQ(layer(kSpare).matteType, TrackMatteTypeNone);
    EXPECT_EQ(layer(kSpare).matte, 0);

    // Gives Spare a real matte, so the next call has something to clear.
    ASSERT_TRUE(project.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeAlpha, kParent));
    // A type of none clears the layer too, without looking at it.
    ASSERT_TRUE(project.setLayerTrackMatte(kComp, kSpare, TrackMatteTypeNone, 999));
    EXPECT_EQ(layer(kSpare).matteType, TrackMatteTypeNone);
    EXPECT_EQ(layer(kSpare).matte, 0);
}

// --- Parenting with keep-place

TEST_F(LayerAttributeEditTest, RemovingAScaledRotatedParentKeepsTheLayerInPlace)
{
    prepare(kComp, kChild, [](Layer& l) {
        // The tangents and eases here let the test check that keep-place rotates and scales
        // keyframe tangents, not only the key values.
        Keyframe first = key(0.0, QPointF(100, 50));
        first.to = QPointF(30, 0);
        first.outInterpolation = InterpolationBezier;
        first.easeOut = {Ease{10.0, 40.0}};
        Keyframe second = key(2.0, QPointF(200, 50));
        second.ti = QPointF(-30, 0);
        second.inInterpolation = InterpolationBezier;
        second.easeIn = {Ease{-4.0, 25.0}};
        findMutableProperty(l.transform, u"position")->setKeyframes({first, second});
    });
    const ProjectSnapshot before = project.snapshot();
    // Measured on the snapshot before the edit, while Child still hangs under Parent.
    const QTransform placedBefore = EvalContext(before, kComp, 0.0).layerToCompTransform(layer(kChild));

    ASSERT_TRUE(project.setLayerParent(kComp, kChild, 0, true, 0.0)) << project.lastError().toStdString();
    EXPECT_EQ(project.undoText(), QStringLiteral("Remove Parent"));

    const Layer& child = layer(kChild);
    EXPECT_EQ(child.parent, 0);
    // The child had 100 % and 15° of its own; these become the parent's 200 % and 90° combined
    // with its own values.
    expectNear(transformProperty(kChild, u"scale").value.toPointF(), QPointF(200, 200));
    EXPECT_NEAR(transformProperty(kChild, u"rotation").value.toDouble(), 105.0, 1e-9);

    const QList<Keyframe>& keys = transformProperty(kChild, u"position").keyframes;
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].t, 0.0);
    EXPECT_EQ(keys[1].t, 2.0);
    // (200, 50) maps to (500 - 2 (50 - 50), 300 + 2 (200 - 50)) = (500, 600). The key times stay
    // at 0 and 2.
    expectNear(keys[0].v.toPointF(), QPointF(500, 400));
    expectNear(keys[1].v.toPointF(), QPointF(500, 600));
    // Tangents are turned by 90° and doubled; ease speeds double with the scale.
    expectNear(keys[0].to, QPointF(0, 60));
    expectNear(keys[1].ti, QPointF(0, -60));
    EXPECT_NEAR(keys[0].easeOut.at(0).speed, 20.0, 1e-9);
    EXPECT_NEAR(keys[1].easeIn.at(0).speed, -8.0, 1e-9);
    EXPECT_NEAR(keys[0].easeOut.at(0).influence, 40.0, 1e-9);
    EXPECT_EQ(keys[0].outInterpolation, InterpolationBezier);

    // The picture of the layer lands where it was.
    const QTransform placedAfter = EvalContext(project.snapshot(), kComp, 0.0).layerToCompTransform(child);
    // Three points, origin and off-axis, are enough to show that the full affine placement
    // matches, not just the anchor.
    for (const QPointF& p : {QPointF(0, 0), QPointF(100, 0), QPointF(-20, 70)})
        expectNear(placedAfter.map(p), placedBefore.map(p));

    // The parent itself and the published state before the edit are untouched.
    EXPECT_EQ(layer(kParent), *before.layerById(kComp, kParent));
    // The snapshot taken before the edit still shows the old parent, so an edit does not alter
    // snapshots already handed out.
    EXPECT_EQ(before.layerById(kComp, kChild)->parent, kParent);
}

TEST_F(LayerAttributeEditTest, ParentingUnderAScaledRotatedParentKeepsPlaceAndRoundTrips)
{
    prepare(kComp, kSpare, [](Layer& l) {
        // These are Child's composition-space values worked out above. Parenting Spare under
        // Parent should return Child's local values: v = (50 + (500 - 300... ) ) is avoided;
        // instead inverting gives v.x = 50 + (400 - 300) / 2 = 100 and v.y = 50 - (500 - 500) / 2
        // = 50.
        setTransform(l, u"position", QPointF(500, 400));
        setTransform(l, u"scale", QPointF(200, 200));
        setTransform(l, u"rotation", 105.0);
    });
    const Layer start = layer(kSpare);
    const QTransform placedBefore = EvalContext(project.snapshot(), kComp, 0.0).layerToCompTransform(start);

    ASSERT_TRUE(project.setLayerParent(kComp, kSpare, kParent, true, 0.0)) << project.lastError().toStdString();
    EXPECT_EQ(layer(kSpare).parent, kParent);
    expectNear(transformProperty(kSpare, u"position").value.toPointF(), QPointF(100, 50));
    // 200 % in the composition divided by the parent's 200 % leaves 100 %; 105° minus the parent's
    // 90° leaves 15°.
    expectNear(transformProperty(kSpare, u"scale").value.toPointF(), QPointF(100, 100));
    EXPECT_NEAR(transformProperty(kSpare, u"rotation").value.toDouble(), 15.0, 1e-9);
    const QTransform placedAfter = EvalContext(project.snapshot(), kComp, 0.0).layerToCompTransform(layer(kSpare));
    for (const QPointF& p : {QPointF(0, 0), QPointF(100, 0), QPointF(-20, 70)})
        expectNear(placedAfter.map(p), placedBefore.map(p));

    // Moving it back out restores the values it started with.
    ASSERT_TRUE(project.setLayerParent(kComp, kSpare, 0, true, 0.0));
    expectNear(transformProperty(kSpare, u"position").value.toPointF(), QPointF(500, 400));
    expectNear(transformProperty(kSpare, u"scale").value.toPointF(), QPointF(200, 200));
    EXPECT_NEAR(transformProperty(kSpare, u"rotation").value.toDouble(), 105.0, 1e-9);
}

TEST_F(LayerAttributeEditTest, KeepPlaceScalesScaleEasesPerAxisAndMapsSeparatedPosition)
{
    // A parent of 200 % by 50 % without rotation: x eases double, y eases halve.
    prepare(kComp, kParent, [](Layer& l) {
        // The anchor (50, 50) and position (500, 300) from the fixture stay, so with no rotation
        // each axis maps on its own.
        setTransform(l, u"scale", QPointF(200, 50));
        setTransform(l, u"rotation", 0.0);
    });
    prepare(kComp, kChild, [](Layer& l) {
        Keyframe first = key(0.0, QPointF(100, 100));
        first.easeOut = {Ease{10.0, 30.0}, Ease{10.0, 30.0}};
        Keyframe second = key(1.0, QPointF(50, 20));
        second.easeIn = {Ease{-6.0, 30.0}, Ease{8.0, 30.0}};
        findMutableProperty(l.transform, u"scale")->setKeyframes({first, second});
        l.separated = true;
        // Separated x is keyed from 100 to 200 while y is static at 80, so both the keyed and the
        // static dimension are mapped.
        findMutableProperty(l.transform, u"xPosition")->setKeyframes({key(0.0, 100.0), key(2.0, 200.0)});
        setTransform(l, u"yPosition", 80.0);
    });
    ASSERT_TRUE(project.setLayerParent(kComp, kChild, 0, true, 0.0));

    const QList<Keyframe>& scaleKeys = transformProperty(kChild, u"scale").keyframes;
    ASSERT_EQ(scaleKeys.size(), 2);
    expectNear(scaleKeys[0].v.toPointF(), QPointF(200, 50));
    // Key scales multiply per axis: (100, 100) becomes (200, 50) and (50, 20) becomes (100, 10).
    expectNear(scaleKeys[1].v.toPointF(), QPointF(100, 10));
    EXPECT_NEAR(scaleKeys[0].easeOut.at(0).speed, 20.0, 1e-9);
    EXPECT_NEAR(scaleKeys[0].easeOut.at(1).speed, 5.0, 1e-9);
    EXPECT_NEAR(scaleKeys[1].easeIn.at(0).speed, -12.0, 1e-9);
    EXPECT_NEAR(scaleKeys[1].easeIn.at(1).speed, 4.0, 1e-9);

    // The parent maps v to (500 + 2 (v.x - 50), 300 + 0.5 (v.y - 50)); each key reads both dimensions at its time,
    // the static y reads x at 0.
    const QList<Keyframe>& xKeys = transformProperty(kChild, u"xPosition").keyframes;
    ASSERT_EQ(xKeys.size(), 2);
    EXPECT_NEAR(xKeys[0].v.toDouble(), 600.0, 1e-9);
    // x = 100 gives 500 + 2 (100 - 50) = 600 and x = 200 gives 500 + 2 (200 - 50) = 800. The
    // static y = 80 gives 300 + 0.5 (80 - 50) = 315.
    EXPECT_NEAR(xKeys[1].v.toDouble(), 800.0, 1e-9);
    EXPECT_TRUE(transformProperty(kChild, u"yPosition").keyframes.isEmpty());
    EXPECT_NEAR(transformProperty(kChild, u"yPosition").value.toDouble(), 315.0, 1e-9);
    // The joined position is not used by a separated layer and stays.
    EXPECT_EQ(transformProperty(kChild, u"position"),
              propertyOrEmpty(attributeFixture().layerById(kComp, kChild)->transform, u"position"));
}

TEST_F(LayerAttributeEditTest, SeparatedDimensionsAreComputedFromTheValuesBeforeTheChange)
{
    // Under the 90° parent, x depends only on y and y only on x: reading a changed x for y would show.
    prepare(kComp, kChild, [](Layer& l) {
        // Time 1.0 is passed below, while the static y is still worked from x at 0.
        l.separated = true;
        findMutableProperty(l.transform, u"xPosition")->setKeyframes({key(0.0, 100.0), key(2.0, 200.0)});
        setTransform(l, u"yPosition", 80.0);
    });
    ASSERT_TRUE(project.setLayerParent(kComp, kChild, 0, true, 1.0));
    const QList<Keyframe>& xKeys = transformProperty(kChild, u"xPosition").keyframes;
    ASSERT_EQ(xKeys.size(), 2);
    // Each x is read from the static y: 500 - 2 (80 - 50) = 440. The y uses x's key value 100 at 0
    // s: 300 + 2 (100 - 50) = 400. Had it read the new x of 440, it would be 300 + 2 (440 - 50) =
    // 1080.
    EXPECT_NEAR(xKeys[0].v.toDouble(), 440.0, 1e-9);
    EXPECT_NEAR(xKeys[1].v.toDouble(), 440.0, 1e-9);
    EXPECT_NEAR(transformProperty(kChild, u"yPosition").value.toDouble(), 400.0, 1e-9);
}

TEST_F(LayerAttributeEditTest, MovingBetweenTwoParentsKeepsThePicture)
{
    // Both the old chain and the new parent count: the old one is undone before the new one is taken out.
    prepare(kComp, kSpare, [](Layer& l) {
        // A non-zero anchor and non-uniform values make the new parent's inverse differ clearly
        // from the old parent's mapping.
        setTransform(l, u"anchorPoint", QPointF(10, -20));
        setTransform(l, u"position", QPointF(200, 100));
        setTransform(l, u"scale", QPointF(50, 50));
        setTransform(l, u"rotation", 30.0);
    });
    // A child scale other than 100 % shows the scale ratio being multiplied rather than replacing
    // the value.
    prepare(kComp, kChild, [](Layer& l) { setTransform(l, u"scale", QPointF(80, 80)); });
    const QTransform placedBefore = EvalContext(project.snapshot(), kComp, 0.0).layerToCompTransform(layer(kChild));

    ASSERT_TRUE(project.setLayerParent(kComp, kChild, kSpare, true, 0.0)) << project.lastError().toStdString();
    EXPECT_EQ(layer(kChild).parent, kSpare);
    const QTransform placedAfter = EvalContext(project.snapshot(), kComp, 0.0).layerToCompTransform(layer(kChild));
    for (const QPointF& p : {QPointF(0, 0), QPointF(100, 0), QPointF(-20, 70)})
        expectNear(placedAfter.map(p), placedBefore.map(p));
    // 200 % / 50 % = 400 % on 80 %; 90° - 30° on 15°.
    expectNear(transformProperty(kChild, u"scale").value.toPointF(), QPointF(320, 320));
    EXPECT_NEAR(transformProperty(kChild, u"rotation").value.toDouble(), 75.0, 1e-9);
}

TEST_F(LayerAttributeEditTest, KeepPlaceUnderACollapsedParentOnlyChangesTheParent)
{
    // A zero scale leaves Spare's transform with no inverse. The edit still succeeds, but only the
    // parent id changes and the transform stays as it was.
    prepare(kComp, kSpare, [](Layer& l) { setTransform(l, u"scale", QPointF(0, 0)); });
    const Layer before = layer(kChild);
    ASSERT_TRUE(project.setLayerParent(kComp, kChild, kSpare, true, 0.0)) << project.lastError().toStdString();
    Layer expected = before;
    expected.parent = kSpare;
    EXPECT_EQ(layer(kChild), expected);
}

TEST_F(LayerAttributeEditTest, KeepPlaceReadsTheParentChainAtTheGivenTime)
{
    // The parent turns from 0° at 0 s to 180° at 2 s; at 1 s it stands at 90°.
    prepare(kComp, kParent, [](Layer& l) {
        // Parent scale goes to 100 % so only rotation matters. At 1 s the key pair stands at 90°,
        // which gives the 105° checked below.
        findMutableProperty(l.transform, u"rotation")->setKeyframes({key(0.0, 0.0), key(2.0, 180.0)});
        setTransform(l, u"scale", QPointF(100, 100));
    });
    ASSERT_TRUE(project.setLayerParent(kComp, kChild, 0, true, 1.0));
    EXPECT_NEAR(transformProperty(kChild, u"rotation").value.toDouble(), 105.0, 1e-9);
    // (100, 50) is (50, 0) from the anchor, turned to (0, 50) and moved by (500, 300).
    expectNear(transformProperty(kChild, u"position").value.toPointF(), QPointF(500, 350));
}

// --- Separate and join dimensions

TEST_F(LayerAttributeEditTest, SeparatingCarriesKeysWithTheirInterpolationRule)
{
    prepare(kComp, kSpare, [](Layer& l) {
        // Three keys cover Bezier on both sides with an extreme ease, Bezier on one side with a
        // hold, and default interpolation.
        Keyframe smooth = key(0.0, QPointF(10, 20));
        smooth.inInterpolation = InterpolationBezier;
        smooth.outInterpolation = InterpolationBezier;
        smooth.easeOut = {Ease{99.0, 80.0}};
        Keyframe halfHeld = key(1.0, QPointF(30, 40));
        halfHeld.inInterpolation = InterpolationBezier;
        halfHeld.outInterpolation = InterpolationHold;
        Keyframe plain = key(2.0, QPointF(50, 60));
        findMutableProperty(l.transform, u"position")->setKeyframes({smooth, halfHeld, plain});
        // Stale keys and an expression in the dimensions are replaced.
        Property* x = findMutableProperty(l.transform, u"xPosition");
        // A stale key at 5 s and an expression give the separation something to discard. The
        // checks below show both are gone.
        x->setKeyframes({key(5.0, 1.0)});
        x->expression = QStringLiteral("value");
    });
    const Property positionBefore = transformProperty(kSpare, u"position");
    ASSERT_TRUE(project.setPositionSeparated(kComp, kSpare, true));
    EXPECT_TRUE(layer(kSpare).separated);
    // The joined position property is kept as it was. Only the flag and the two dimension
    // properties change.
    EXPECT_EQ(transformProperty(kSpare, u"position"), positionBefore);

    const QList<std::pair<QStringView, QList<double>>> dimensions = {{u"xPosition", {10, 30, 50}},
                                                                     {u"yPosition", {20, 40, 60}}};
    for (const auto& [id, values] : dimensions) {
        SCOPED_TRACE(id.toString().toStdString());
        const Property& p = transformProperty(kSpare, id);
        EXPECT_TRUE(p.expression.isEmpty());
        ASSERT_EQ(p.keyframes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.keyframes[i].t, double(i));
            EXPECT_EQ(p.keyframes[i].v.toDouble(), values[i]);
        }
        // A key that was Bezier on both sides becomes auto-Bezier, and its ease is recomputed
        // rather than copying the 99 speed.
        EXPECT_TRUE(p.keyframes[0].autoBezier);
        EXPECT_EQ(p.keyframes[0].inInterpolation, InterpolationBezier);
        EXPECT_EQ(p.keyframes[0].outInterpolation, InterpolationBezier);
        EXPECT_NE(p.keyframes[0].easeOut.at(0).speed, 99.0);
        // A key that was Bezier only on its in side gets a linear in side, while its hold out side
        // is kept.
        EXPECT_FALSE(p.keyframes[1].autoBezier);
        EXPECT_EQ(p.keyframes[1].inInterpolation, InterpolationLinear);
        EXPECT_EQ(p.keyframes[1].outInterpolation, InterpolationHold);
        EXPECT_EQ(p.keyframes[2].inInterpolation, InterpolationLinear);
        EXPECT_EQ(p.keyframes[2].outInterpolation, InterpolationLinear);
    }
}

TEST_F(LayerAttributeEditTest, SeparatingAndJoiningStaticValues)
{
    // With no keys, separating splits the static point into two static numbers.
    prepare(kComp, kSpare, [](Layer& l) { setTransform(l, u"position", QPointF(12, 34)); });
    ASSERT_TRUE(project.setPositionSeparated(kComp, kSpare, true));
    EXPECT_EQ(transformProperty(kSpare, u"xPosition").value.toDouble(), 12.0);
    EXPECT_EQ(transformProperty(kSpare, u"yPosition").value.toDouble(), 34.0);

    // The dimensions are set while the layer is separated, so the join must read them rather than
    // the old joined position (12, 34).
    prepare(kComp, kSpare, [](Layer& l) {
        setTransform(l, u"xPosition", 7.0);
        setTransform(l, u"yPosition", 8.0);
    });
    ASSERT_TRUE(project.setPositionSeparated(kComp, kSpare, false));
    EXPECT_FALSE(layer(kSpare).separated);
    EXPECT_TRUE(transformProperty(kSpare, u"position").keyframes.isEmpty());
    EXPECT_EQ(transformProperty(kSpare, u"position").value.toPointF(), QPointF(7, 8));
}

TEST_F(LayerAttributeEditTest, JoiningMergesKeyTimesWithinTheTolerance)
{
    prepare(kComp, kSpare, [](Layer& l) {
        l.separated = true;
        Keyframe held = key(1.0, 300.0);
        held.outInterpolation = InterpolationHold;
        findMutableProperty(l.transform, u"xPosition")->setKeyframes({key(0.0, 100.0), held});
        Keyframe heldIn = key(2.0, 50.0);
        heldIn.inInterpolation = InterpolationHold;
        // The y key at 1.0000005 lies within the join tolerance of the x key at 1.0, so the two
        // merge into one key at 1.0 and the result has three keys, not four.
        findMutableProperty(l.transform, u"yPosition")->setKeyframes({key(1.0000005, 10.0), heldIn});
        findMutableProperty(l.transform, u"position")->expression = QStringLiteral("wiggle(1, 2)");
    });
    ASSERT_TRUE(project.setPositionSeparated(kComp, kSpare, false));
    const Property& position = transformProperty(kSpare, u"position");
    // Joining replaces any expression on the position with plain keys.
    EXPECT_TRUE(position.expression.isEmpty());
    ASSERT_EQ(position.keyframes.size(), 3);
    EXPECT_EQ(position.keyframes[0].t, 0.0);
    EXPECT_EQ(position.keyframes[1].t, 1.0);
    EXPECT_EQ(position.keyframes[2].t, 2.0);
    // Each key holds both dimensions' keyframed values at its time.
    expectNear(position.keyframes[0].v.toPointF(), QPointF(100, 10));
    EXPECT_NEAR(position.keyframes[1].v.toPointF().x(), 300.0, 1e-9);
    expectNear(position.keyframes[2].v.toPointF(), QPointF(300, 50));
    for (const Keyframe& k : position.keyframes)
        EXPECT_TRUE(k.spatialAuto);
    // Held sides follow the x key at that time, else the y key.
    EXPECT_EQ(position.keyframes[0].outInterpolation, InterpolationLinear);
    EXPECT_EQ(position.keyframes[1].inInterpolation, InterpolationLinear);
    // At 1 s x has a key with a held out side, so the merged key takes it.
    EXPECT_EQ(position.keyframes[1].outInterpolation, InterpolationHold);
    // At 2 s x has no key, so the held in side comes from the y key.
    EXPECT_EQ(position.keyframes[2].inInterpolation, InterpolationHold);
    EXPECT_EQ(position.keyframes[2].outInterpolation, InterpolationLinear);
}

TEST_F(LayerAttributeEditTest, ALayerWithoutPositionFailsOnlyWhenTheStateWouldChange)
{
    prepare(kComp, kSpare, [](Layer& l) {
        // Without yPosition the layer cannot be split into two dimensions.
        l.transform.removeIf([](const Property& p) { return p.id() == QLatin1String("yPosition"); });
    });
    // Joining a layer that is already joined is a no-op and succeeds even without yPosition.
    EXPECT_TRUE(project.setPositionSeparated(kComp, kSpare, false));
    EXPECT_TRUE(project.lastError().isEmpty());
    // Separating would change the state, so only this call reports the missing position and leaves
    // no undo step.
    EXPECT_FALSE(project.setPositionSeparated(kComp, kSpare, true));
    EXPECT_EQ(project.lastError(), QStringLiteral("The layer has no position."));
    EXPECT_FALSE(layer(kSpare).separated);
    EXPECT_FALSE(project.canUndo());
}

} // namespace
} // namespace project_layer_attributes_test
} // namespace qv::model
