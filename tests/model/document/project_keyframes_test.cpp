/*
 * Exercises the keyframe edits of Project. SetUp resets a Project from a fixed snapshot holding
 * one composition and two layers. Each test calls the keyframe methods and checks the resulting
 * keys, the undo step labels, lastError and how often the changed signal fired. The fixture
 * helpers fetch a fresh snapshot on every call, so assertions always read the state after the
 * latest edit. Refused edits are checked by comparing the snapshot's shared() handle before and
 * after.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QColor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_keyframes_test {
namespace {

// Every reference in these tests points into composition 1; layer 10 holds most of the keys and
// layer 11 shows edits that span two layers.
constexpr Id kComp = 1;
constexpr Id kLayer = 10;
constexpr Id kOther = 11;

// Paths are "transform." plus the property id; tint and fixed only exist because the fixture adds
// them with extraProperty.
const QString kOpacity = QStringLiteral("transform.opacity");
const QString kRotation = QStringLiteral("transform.rotation");
const QString kPosition = QStringLiteral("transform.position");
const QString kTint = QStringLiteral("transform.tint");
const QString kFixed = QStringLiteral("transform.fixed");

// Builds a property reference in kComp, on layer 10 unless another layer is given.
PropertyRef ref(const QString& path, Id layer = kLayer)
{
    return {kComp, layer, path};
}
// Names a key by its time; the 2 + 1e-7 cases below show that a time a hair off still finds the
// key at 2 s.
KeyRef keyAt(const QString& path, double time, Id layer = kLayer)
{
    return {kComp, layer, path, time};
}

using test::key;

// Makes a standalone property whose meta has an empty second argument, which is the case the "Set
// fixed" label check relies on. The default value is also stored as the current value.
Property extraProperty(const char* id, ValueType type, const QVariant& value, bool animatable)
{
    auto meta = std::make_shared<PropertyMeta>(id, "", type, value);
    meta->animatable = animatable;
    Property property(meta);
    property.value = value;
    return property;
}

// Layer 10 has opacity keys at 1, 2 and 4 s (50, 60, 80; the last eased in), rotation keys at 0 and 2 s (0, 90),
// position keys at 0 and 1 s, plus a colour property with keys and a property that cannot be animated. Layer 11 has
// opacity keys at 0, 1 s.
ProjectSnapshot fixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(kComp, QStringLiteral("Main"));
    Layer layer = test::makeTestLayer(LayerTypeNull, kLayer, 0, QStringLiteral("Keys"));
    // Only the 4 s opacity key is bezier, so the 1 s key is linear for the no-op "linear on
    // linear" case and the 4 s key is what "Convert to Linear" changes.
    findMutableProperty(layer.transform, u"opacity")
        ->setKeyframes({key(1, 50.0), key(2, 60.0), key(4, 80.0, InterpolationBezier)});
    findMutableProperty(layer.transform, u"rotation")->setKeyframes({key(0, 0.0), key(2, 90.0)});
    findMutableProperty(layer.transform, u"position")->setKeyframes({key(0, QPointF(0, 0)), key(1, QPointF(100, 0))});
    // A colour property with keys, so the graph editor's refusal of non-scalar values can be
    // shown.
    Property tint = extraProperty("tint", ValueTypeColor, QColor(Qt::red), true);
    tint.setKeyframes({key(0, QColor(Qt::red)), key(1, QColor(Qt::blue))});
    upsertProperty(layer.transform, tint);
    // Not animatable, so it feeds the refusal cases and the static-value cases.
    upsertProperty(layer.transform, extraProperty("fixed", ValueTypeScalar, 3.0, false));
    builder.addLayer(kComp, layer);

    Layer other = test::makeTestLayer(LayerTypeNull, kOther, 0, QStringLiteral("Other"));
    findMutableProperty(other.transform, u"opacity")->setKeyframes({key(0, 0.0), key(1, 100.0)});
    builder.addLayer(kComp, other);
    return builder.snapshot();
}

class ProjectKeyframeEditTest : public ::testing::Test
{
protected:
    // Every test starts from the fixture; the table-driven tests reset again for each case so the
    // cases stay independent.
    void SetUp() override { project.reset(fixture()); }

    // Reassigns snap and returns a reference into it. The reference is only valid until the next
    // property, times or values call. A missing property records a non-fatal failure and returns a
    // static empty Property, so the caller can carry on.
    const Property& property(const QString& path, Id layer = kLayer)
    {
        snap = project.snapshot();
        const Property* found = snap.property(ref(path, layer));
        EXPECT_NE(found, nullptr) << path.toStdString();
        static const Property empty;
        return found ? *found : empty;
    }
    // Key times in stored order, so the comparisons also check that edits keep keys sorted.
    QList<double> times(const QString& path, Id layer = kLayer)
    {
        QList<double> result;
        for (const Keyframe& k : property(path, layer).keyframes)
            result.append(k.t);
        return result;
    }
    QList<double> values(const QString& path)
    {
        QList<double> result;
        for (const Keyframe& k : property(path).keyframes)
            result.append(k.v.toDouble());
        return result;
    }
    // The undo steps after the base state.
    QStringList steps() const { return project.historyLabels().mid(1); }
    // The last step's label, or empty when there is none.
    QString lastLabel() const
    {
        const QStringList labels = steps();
        return labels.isEmpty() ? QString() : labels.constLast();
    }

    Project project;
    // Keeps alive the snapshot that property() references point into.
    ProjectSnapshot snap;
};

// --- Main paths and undo labels

TEST_F(ProjectKeyframeEditTest, EachEditCommitsOneStepWithItsLabel)
{
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
        QString label;
    };
    // Each edit must succeed, leave exactly one undo step with the given label, emit changed once
    // and then undo.
    const QList<Case> cases = {
        {"add", [](Project& p) { return p.addKeyframe(ref(kOpacity), 3); }, QStringLiteral("Add Keyframe")},
        {"remove one", [](Project& p) { return p.removeKeyframes({keyAt(kOpacity, 2)}); },
         QStringLiteral("Remove Keyframe")},
        {"move", [](Project& p) { return p.moveKeyframes({keyAt(kOpacity, 2)}, 0.5); },
         QStringLiteral("Move Keyframes")},
        {"scale", [](Project& p) { return p.scaleKeyframes({keyAt(kOpacity, 2)}, 0, 1.5); },
         QStringLiteral("Scale Keyframes in Time")},
        {"reverse",
         [](Project& p) {
             return p.reverseKeyframes({keyAt(kOpacity, 1), keyAt(kOpacity, 2)});
         },
         QStringLiteral("Time-Reverse Keyframes")},
        {"hold", [](Project& p) { return p.convertKeysToHold({keyAt(kOpacity, 1)}); },
         QStringLiteral("Toggle Hold Keyframe")},
        {"linear", [](Project& p) { return p.convertKeysToLinear({keyAt(kOpacity, 4)}); },
         QStringLiteral("Convert to Linear")},
        {"auto bezier", [](Project& p) { return p.convertKeysToAutoBezier({keyAt(kOpacity, 2)}); },
         QStringLiteral("Convert to Auto Bezier")},
        {"easy ease", [](Project& p) { return p.easyEase({keyAt(kOpacity, 2)}, EaseSideBoth); },
         QStringLiteral("Easy Ease")},
        {"easy ease in", [](Project& p) { return p.easyEase({keyAt(kOpacity, 2)}, EaseSideIn); },
         QStringLiteral("Easy Ease In")},
        {"easy ease out", [](Project& p) { return p.easyEase({keyAt(kOpacity, 2)}, EaseSideOut); },
         QStringLiteral("Easy Ease Out")},
        {"velocity",
         [](Project& p) {
             return p.setKeyEase(keyAt(kOpacity, 2), {{5.0, 40.0}}, {});
         },
         QStringLiteral("Keyframe Velocity")},
        {"graph",
         [](Project& p) {
             // Segment 0 of the key at 1 s, with the outgoing and incoming handles given as (time,
             // value) points inside the 1 s to 2 s segment.
             return p.setGraphHandles(keyAt(kOpacity, 1), 0, {1.5, 55}, {1.5, 58});
         },
         QStringLiteral("Edit Graph")},
        {"tangents",
         [](Project& p) {
             // Sets only the outgoing spatial tangent of the first position key.
             return p.setKeySpatialTangents(keyAt(kPosition, 0), {}, {30, 40}, false);
         },
         QStringLiteral("Edit Motion Path")},
        {"animation off", [](Project& p) { return p.setAnimated(ref(kOpacity), false, 2); },
         QStringLiteral("Remove Animation")},
        {"set value", [](Project& p) { return p.setValueAtTime(ref(kOpacity), 2, 10.0); },
         QStringLiteral("Set Opacity")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.reset(fixture());
        // The spy is made after reset, so only the edit's own emissions are counted.
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_TRUE(c.edit(project)) << project.lastError().toStdString();
        EXPECT_EQ(steps(), QStringList{c.label});
        EXPECT_EQ(spy.count(), 1);
        EXPECT_TRUE(project.undo());
    }
}

TEST_F(ProjectKeyframeEditTest, EditsThatChangeNothingRecordNothing)
{
    const QList<std::pair<const char*, std::function<bool(Project&)>>> cases = {
        {"add where a key is", [](Project& p) { return p.addKeyframe(ref(kOpacity), 2 + 1e-7); }},
        {"zero move", [](Project& p) { return p.moveKeyframes({keyAt(kOpacity, 1)}, 0); }},
        {"factor 1",
         [](Project& p) {
             // With a factor of 1 every time stays where it is, whatever the anchor.
             return p.scaleKeyframes({keyAt(kOpacity, 1), keyAt(kOpacity, 4)}, 2, 1);
         }},
        {"reverse one key", [](Project& p) { return p.reverseKeyframes({keyAt(kOpacity, 2)}); }},
        {"linear on linear", [](Project& p) { return p.convertKeysToLinear({keyAt(kOpacity, 1)}); }},
        {"already animated", [](Project& p) { return p.setAnimated(ref(kOpacity), true, 3); }},
        {"already static", [](Project& p) { return p.setAnimated(ref(kFixed), false, 3); }},
        {"same value", [](Project& p) { return p.setValueAtTime(ref(kOpacity), 2, 60.0); }},
        {"same static value", [](Project& p) { return p.setValueAtTime(ref(kFixed), 2, 3.0); }},
        {"same tangents", [](Project& p) { return p.setKeySpatialTangents(keyAt(kPosition, 0), {}, {}, false); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        project.reset(fixture());
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_TRUE(edit(project)) << project.lastError().toStdString();
        EXPECT_TRUE(steps().isEmpty());
        EXPECT_EQ(spy.count(), 0);
    }

    // Hold on a key that is already hold.
    ASSERT_TRUE(project.convertKeysToHold({keyAt(kOpacity, 1)}));
    project.clearUndoHistory();
    QSignalSpy spy(&project, &Project::changed);
    EXPECT_TRUE(project.convertKeysToHold({keyAt(kOpacity, 1)}));
    // Index 0 is the key at 1 s.
    EXPECT_EQ(property(kOpacity).keyframes.at(0).outInterpolation, InterpolationHold);
    EXPECT_TRUE(steps().isEmpty());
    EXPECT_EQ(spy.count(), 0);
}

// --- Refusals

TEST_F(ProjectKeyframeEditTest, RefusalsLeaveTheProjectAndGiveTheirMessage)
{
    struct Case
    {
        const char* name;
        std::function<bool(Project&)> edit;
        QString message;
    };
    // Each refusal must return false, set the exact message, leave the snapshot data and the undo
    // history untouched, and emit nothing.
    const QList<Case> cases = {
        {"empty list", [](Project& p) { return p.moveKeyframes({}, 1); }, QStringLiteral("No keyframes were given.")},
        {"no key there", [](Project& p) { return p.removeKeyframes({keyAt(kOpacity, 1.5)}); },
         QStringLiteral("'transform.opacity' has no keyframe at 1.5 s.")},
        {"missing property", [](Project& p) { return p.removeKeyframes({keyAt(QStringLiteral("nope"), 1)}); },
         QStringLiteral("Property 'nope' of layer \"Keys\" does not exist.")},
        {"scale by 0", [](Project& p) { return p.scaleKeyframes({keyAt(kOpacity, 1)}, 0, 0); },
         QStringLiteral("Keyframes cannot be scaled by 0.")},
        {"scale by NaN", [](Project& p) { return p.scaleKeyframes({}, 0, std::nan("")); },
         QStringLiteral("Keyframes cannot be scaled by 0.")},
        {"add on static", [](Project& p) { return p.addKeyframe(ref(kFixed), 1); },
         QStringLiteral("'transform.fixed' cannot be animated.")},
        {"animate static", [](Project& p) { return p.setAnimated(ref(kFixed), true, 1); },
         QStringLiteral("'transform.fixed' cannot be animated.")},
        {"tangents off a path",
         [](Project& p) {
             return p.setKeySpatialTangents(keyAt(kOpacity, 1), {}, {1, 1}, false);
         },
         QStringLiteral("'transform.opacity' has no motion path.")},
        {"bad value", [](Project& p) { return p.setValueAtTime(ref(kOpacity), 1, QStringLiteral("lots")); },
         QStringLiteral("transform.opacity: expected a number.")},
        {"missing layer", [](Project& p) { return p.addKeyframe(ref(kOpacity, 99), 1); },
         QStringLiteral("Layer 99 does not exist in composition 1.")},
        {"unknown path", [](Project& p) { return p.setValueAtTime(ref(QStringLiteral("nope")), 1, 1.0); },
         QStringLiteral("Layer \"Keys\" has no property 'nope'.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.reset(fixture());
        const ProjectSnapshot before = project.snapshot();
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_FALSE(c.edit(project));
        EXPECT_EQ(project.lastError(), c.message);
        // An equal shared() handle shows the edit did not replace the project's data.
        EXPECT_EQ(project.snapshot().shared(), before.shared());
        EXPECT_TRUE(steps().isEmpty());
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(ProjectKeyframeEditTest, KeysRouteIsAllOrNothingAcrossProperties)
{
    const ProjectSnapshot before = project.snapshot();
    // The rotation key at 1 s does not exist, so the whole list is refused and the valid opacity
    // removal is not applied either.
    EXPECT_FALSE(project.removeKeyframes({keyAt(kOpacity, 1), keyAt(kRotation, 1)}));
    EXPECT_EQ(project.lastError(), QStringLiteral("'transform.rotation' has no keyframe at 1 s."));
    EXPECT_EQ(project.snapshot().shared(), before.shared());

    // Several layers in one list are one step.
    EXPECT_TRUE(project.moveKeyframes({keyAt(kOpacity, 4), keyAt(kOpacity, 1, kOther)}, 1));
    EXPECT_EQ(steps(), QStringList{QStringLiteral("Move Keyframes")});
    EXPECT_EQ(times(kOpacity), (QList<double>{1, 2, 5}));
    EXPECT_EQ(times(kOpacity, kOther), (QList<double>{0, 2}));
}

// --- Keyframe arithmetic as the edits use it

TEST_F(ProjectKeyframeEditTest, RemovingTheSameKeyTwiceCountsTwiceInTheLabel)
{
    // Both entries resolve to the key at 2 s. Only that key is removed, yet the label counts two.
    ASSERT_TRUE(project.removeKeyframes({keyAt(kOpacity, 2), keyAt(kOpacity, 2 + 1e-7)}));
    EXPECT_EQ(lastLabel(), QStringLiteral("Remove 2 Keyframes"));
    EXPECT_EQ(times(kOpacity), (QList<double>{1, 4}));

    // The value of the last key removed stays as the static value.
    ASSERT_TRUE(project.removeKeyframes({keyAt(kRotation, 0), keyAt(kRotation, 2)}));
    EXPECT_TRUE(property(kRotation).keyframes.isEmpty());
    EXPECT_EQ(property(kRotation).value.toDouble(), 0.0);
}

TEST_F(ProjectKeyframeEditTest, MovedKeyReplacesTheUnselectedKeyItLandsOn)
{
    // The key at 1 s moves to 2 s, where the unselected 60 key sits. It takes that slot, leaving
    // 50 at 2 s and 80 at 4 s.
    ASSERT_TRUE(project.moveKeyframes({keyAt(kOpacity, 1)}, 1));
    EXPECT_EQ(times(kOpacity), (QList<double>{2, 4}));
    EXPECT_EQ(values(kOpacity), (QList<double>{50, 80}));

    // Neighbours moved together never delete each other.
    project.reset(fixture());
    // The key from 2 s goes to 3 s in the same move, so the key arriving at 2 s does not remove
    // it.
    ASSERT_TRUE(project.moveKeyframes({keyAt(kOpacity, 1), keyAt(kOpacity, 2)}, 1));
    EXPECT_EQ(times(kOpacity), (QList<double>{2, 3, 4}));
    EXPECT_EQ(values(kOpacity), (QList<double>{50, 60, 80}));
}

TEST_F(ProjectKeyframeEditTest, ScalingByMinusOneSwapsSidesAndScalingDividesSpeeds)
{
    // The first list is the incoming ease, as the swap below shows: in speed 4 and influence 20
    // become the out ease.
    ASSERT_TRUE(project.setKeyEase(keyAt(kOpacity, 2), {{4.0, 20.0}}, {}));
    ASSERT_TRUE(project.convertKeysToHold({keyAt(kOpacity, 2)}));
    const Keyframe before = property(kOpacity).keyframes.at(1);
    ASSERT_EQ(before.inInterpolation, InterpolationBezier);
    ASSERT_EQ(before.outInterpolation, InterpolationHold);

    // Scaling about 2.5 by -1 maps 2 to 2.5 + (2 - 2.5) * -1 = 3. The sides swap and the speed is
    // negated because time now runs the other way.
    ASSERT_TRUE(project.scaleKeyframes({keyAt(kOpacity, 2)}, 2.5, -1));
    EXPECT_EQ(times(kOpacity), (QList<double>{1, 3, 4}));
    const Keyframe after = property(kOpacity).keyframes.at(1);
    EXPECT_EQ(after.inInterpolation, InterpolationHold);
    EXPECT_EQ(after.outInterpolation, InterpolationBezier);
    ASSERT_EQ(after.easeOut.size(), 1);
    EXPECT_DOUBLE_EQ(after.easeOut.at(0).speed, -4.0);
    EXPECT_DOUBLE_EQ(after.easeOut.at(0).influence, 20.0);

    // The anchor is the key's own time, so it stays at 2 s. A factor of 2 halves the speed to 2,
    // and 0.5 doubles it to 8.
    for (double factor : {2.0, 0.5}) {
        SCOPED_TRACE(factor);
        project.reset(fixture());
        ASSERT_TRUE(project.setKeyEase(keyAt(kOpacity, 2), {{4.0, 20.0}}, {{4.0, 20.0}}));
        ASSERT_TRUE(project.scaleKeyframes({keyAt(kOpacity, 2)}, 2, factor));
        EXPECT_DOUBLE_EQ(property(kOpacity).keyframes.at(1).easeIn.at(0).speed, 4.0 / factor);
    }

    // A scaled key landing on an unlisted one replaces it.
    project.reset(fixture());
    // 0 + (1 - 0) * 2 = 2, so the 50 key lands on the unlisted 60 key and replaces it.
    ASSERT_TRUE(project.scaleKeyframes({keyAt(kOpacity, 1)}, 0, 2));
    EXPECT_EQ(times(kOpacity), (QList<double>{2, 4}));
    EXPECT_EQ(values(kOpacity), (QList<double>{50, 80}));
}

TEST_F(ProjectKeyframeEditTest, ReversingKeysMirrorsThemAboutTheirMiddle)
{
    // The middle is (1 + 4) / 2 = 2.5, so 1 goes to 4, 2 to 3 and 4 to 1, and the values follow
    // their keys.
    ASSERT_TRUE(project.reverseKeyframes({keyAt(kOpacity, 1), keyAt(kOpacity, 2), keyAt(kOpacity, 4)}));
    EXPECT_EQ(times(kOpacity), (QList<double>{1, 3, 4}));
    EXPECT_EQ(values(kOpacity), (QList<double>{80, 60, 50}));
}

TEST_F(ProjectKeyframeEditTest, GraphHandlesClampAndRefuseOtherSegments)
{
    // An outgoing handle past the next key lies at it; an incoming one before the key lies 0.1 % after it.
    ASSERT_TRUE(project.setGraphHandles(keyAt(kRotation, 0), 0, {5, 45}, {-1, 90}));
    const Property& rotation = property(kRotation);
    EXPECT_EQ(rotation.keyframes.at(0).outInterpolation, InterpolationBezier);
    EXPECT_EQ(rotation.keyframes.at(1).inInterpolation, InterpolationBezier);
    EXPECT_DOUBLE_EQ(rotation.keyframes.at(0).easeOut.at(0).influence, 100.0);
    EXPECT_DOUBLE_EQ(rotation.keyframes.at(0).easeOut.at(0).speed, 45.0 / 2);
    EXPECT_NEAR(rotation.keyframes.at(1).easeIn.at(0).influence, 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(rotation.keyframes.at(1).easeIn.at(0).speed, 0.0);

    // An outgoing handle before its key is clamped to 0.1 % of the 2 s segment, which is 0.002 s,
    // so a rise of 10 gives a speed of 5000.
    ASSERT_TRUE(project.setGraphHandles(keyAt(kRotation, 0), 0, {-3, 10}, {3, 90}));
    const Ease out = property(kRotation).keyframes.at(0).easeOut.at(0);
    EXPECT_NEAR(out.influence, 0.1, 1e-9);
    EXPECT_NEAR(out.speed, 10.0 / 0.002, 1e-6);

    const QString refused = QStringLiteral("That graph segment cannot be edited in the value graph.");
    // The last key has no segment after it; colour and spatial position values are not graphed.
    const QList<std::pair<const char*, KeyRef>> cases = {
        {"last key", keyAt(kOpacity, 4)},
        {"colour", keyAt(kTint, 0)},
        {"spatial position", keyAt(kPosition, 0)},
    };
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        // Nothing resets between cases here, so the comparison is against the state after the
        // handle edits above.
        const ProjectSnapshot before = project.snapshot();
        EXPECT_FALSE(project.setGraphHandles(key, 0, {key.time + 0.1, 1}, {key.time + 0.2, 1}));
        EXPECT_EQ(project.lastError(), refused);
        EXPECT_EQ(project.snapshot().shared(), before.shared());
    }
    EXPECT_FALSE(project.setGraphHandles(keyAt(kOpacity, 1), 1, {1.5, 1}, {1.5, 1}));
    EXPECT_EQ(project.lastError(), refused);
}

TEST_F(ProjectKeyframeEditTest, ConversionsAndEasesSetTheirSides)
{
    // Easing only the out side leaves the in side linear and puts a flat bezier on the out side.
    ASSERT_TRUE(project.easyEase({keyAt(kOpacity, 2)}, EaseSideOut));
    Keyframe k = property(kOpacity).keyframes.at(1);
    EXPECT_EQ(k.inInterpolation, InterpolationLinear);
    EXPECT_EQ(k.outInterpolation, InterpolationBezier);
    EXPECT_DOUBLE_EQ(k.easeOut.at(0).influence, kEasyEaseInfluence);
    EXPECT_DOUBLE_EQ(k.easeOut.at(0).speed, 0.0);

    // Going back to linear also resets the out influence to the default.
    ASSERT_TRUE(project.convertKeysToLinear({keyAt(kOpacity, 2)}));
    k = property(kOpacity).keyframes.at(1);
    EXPECT_EQ(k.outInterpolation, InterpolationLinear);
    EXPECT_DOUBLE_EQ(k.easeOut.at(0).influence, kDefaultInfluence);

    // On a spatial property, auto bezier sets both the temporal and the spatial auto flags.
    ASSERT_TRUE(project.convertKeysToAutoBezier({keyAt(kPosition, 1)}));
    k = property(kPosition).keyframes.at(1);
    EXPECT_TRUE(k.autoBezier);
    EXPECT_TRUE(k.spatialAuto);
    EXPECT_EQ(k.inInterpolation, InterpolationBezier);

    // The outgoing tangent is stored in to, and giving one by hand turns spatial auto off.
    ASSERT_TRUE(project.setKeySpatialTangents(keyAt(kPosition, 0), {}, {30, 40}, false));
    EXPECT_EQ(property(kPosition).keyframes.at(0).to, QPointF(30, 40));
    EXPECT_FALSE(property(kPosition).keyframes.at(0).spatialAuto);
}

TEST_F(ProjectKeyframeEditTest, AnimationAndValuesAtTimes)
{
    // A key added after a hold key is hold.
    ASSERT_TRUE(project.convertKeysToHold({keyAt(kOpacity, 2)}));
    // It sits after the 2 s hold key, so it takes the held 60 and becomes hold on both sides;
    // index 2 is the new key, after 1 s and 2 s.
    ASSERT_TRUE(project.addKeyframe(ref(kOpacity), 3));
    Keyframe added = property(kOpacity).keyframes.at(2);
    EXPECT_EQ(added.t, 3.0);
    EXPECT_EQ(added.v.toDouble(), 60.0);
    EXPECT_EQ(added.inInterpolation, InterpolationHold);
    EXPECT_EQ(added.outInterpolation, InterpolationHold);

    // Setting a value between keys adds a key there.
    ASSERT_TRUE(project.setValueAtTime(ref(kRotation), 1, 10.0));
    EXPECT_EQ(times(kRotation), (QList<double>{0, 1, 2}));
    EXPECT_EQ(values(kRotation), (QList<double>{0, 10, 90}));
    EXPECT_EQ(lastLabel(), QStringLiteral("Set Rotation"));

    // Turning animation off keeps the value at that time.
    ASSERT_TRUE(project.setAnimated(ref(kRotation), false, 1.5));
    EXPECT_TRUE(property(kRotation).keyframes.isEmpty());
    EXPECT_DOUBLE_EQ(property(kRotation).value.toDouble(), 50.0);

    // On again adds a key at the time with the static value.
    ASSERT_TRUE(project.setAnimated(ref(kRotation), true, 4));
    EXPECT_EQ(lastLabel(), QStringLiteral("Add Keyframe"));
    EXPECT_EQ(times(kRotation), QList<double>{4});
    EXPECT_DOUBLE_EQ(property(kRotation).keyframes.at(0).v.toDouble(), 50.0);

    // A property without a display name is labelled by its id; a static one takes the value.
    ASSERT_TRUE(project.setValueAtTime(ref(kFixed), 2, 7.0));
    EXPECT_EQ(lastLabel(), QStringLiteral("Set fixed"));
    EXPECT_EQ(property(kFixed).value.toDouble(), 7.0);
}

} // namespace
} // namespace project_keyframes_test
} // namespace qv::model
