/*
 * Tests the "modify_layers" tool by calling it through the headless session and then reading the
 * project's current snapshot to see what landed. SetUp rebuilds the same five-layer composition
 * for every test, so state is shared only among the cases inside one test. Loops that reuse a
 * layer either call undo or reset the layer through the project before each case. Refusals are
 * checked against both the shared snapshot and the history labels, so a refused call must leave no
 * change and no undo step behind.
 */
#include "headless/session.h"
#include "model/composition.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "support/headless_session.h"
#include "support/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using headless::Session;
using model::Id;

// Ids are fixed so that messages listing layers, such as "L" (id 10), and numeric references such
// as "matte": 12 can be written out literally.
constexpr Id kComp = 1;
constexpr Id kSolidItem = 2;
constexpr Id kL = 10;
constexpr Id kA = 11;
constexpr Id kB = 12;
constexpr Id kC = 13;
constexpr Id kD = 14;

// "Main" at 30 fps, top first: null "L" from 0 to 4 s, solids "A" and "B", nulls "C" and "D" (0 to 10 s).
class ModifyLayersTest : public HeadlessSessionTest
{
protected:
    // Layers are added top first, so L is at index 0, A at 1 and D at 4; the index and undo checks
    // below rely on this order.
    void SetUp() override
    {
        ProjectBuilder builder;
        // 30 fps makes {"frame": 60} in the in/out test come out as 2 s.
        builder.addComposition(kComp, QStringLiteral("Main")).frameRate = {30, 1};
        builder.addSolid(kSolidItem, QStringLiteral("Grey"), QSize(200, 100), Qt::gray);
        model::Layer l = makeTestLayer(model::LayerTypeNull, kL, 0, QStringLiteral("L"));
        // L ends at 4 s, earlier than the other layers, so the in/out cases have a current out
        // that a new in can collide with.
        l.out = 4.0;
        builder.addLayer(kComp, l);
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeSolid, kA, kSolidItem, QStringLiteral("A")));
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeSolid, kB, kSolidItem, QStringLiteral("B")));
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeNull, kC, 0, QStringLiteral("C")));
        builder.addLayer(kComp, makeTestLayer(model::LayerTypeNull, kD, 0, QStringLiteral("D")));
        load(builder);
    }

    // Dereferences the lookup without a check, so the id must exist in kComp; it reads the
    // snapshot on each call, so it shows the state after the latest tool call or undo.
    const model::Layer& layer(Id id) { return *project().snapshot().layerById(kComp, id); }
    // Position counted from the top of the stack, with 0 as the topmost layer.
    int indexOf(Id id) { return project().snapshot().compositionById(kComp)->layerIndex(id); }

    // The layers' changes as one JSON list.
    Session::Result modify(const char* layers)
    {
        // The text is parsed and used as the value of "layers"; tests pass either a list or a lone
        // object, and a lone object is reported as layers[0].
        return session.call(QStringLiteral("modify_layers"),
                            QJsonObject{{QStringLiteral("layers"), jsonValue(layers)}});
    }

    // The expectation is non-fatal and the value is returned either way, so the caller's own
    // checks still run and report what went wrong.
    QJsonObject ok(const char* layers)
    {
        const Session::Result result = modify(layers);
        EXPECT_TRUE(result.ok()) << layers << ": " << result.error.toStdString();
        return result.value;
    }

    // Fails with exactly that message and leaves the project and its history as they were.
    void expectRefused(const char* layers, const QString& message)
    {
        // Taken before the call so that the comparison afterwards shows the refusal changed
        // neither the project nor the undo history.
        const auto before = project().snapshot().shared();
        const QStringList history = project().historyLabels();
        const Session::Result result = modify(layers);
        EXPECT_EQ(result.error, message) << layers;
        EXPECT_EQ(project().snapshot().shared(), before) << layers;
        EXPECT_EQ(project().historyLabels(), history) << layers;
    }
};

// Case one needs ordering: with L ending at 4, setting in to 5 first would give in >= out, so out
// has to be applied first. Case three traces 60 frames / 30 fps = 2 s with in left at 0. Case four
// shows that in accepts a numeric string.
TEST_F(ModifyLayersTest, InAndOutAreSetInAnOrderThatKeepsThemValid)
{
    struct Case
    {
        const char* layers;
        double in;
        double out;
    };
    // L spans 0 to 4 s before each case.
    const Case cases[] = {
        {R"({"layer": "L", "in": 5, "out": 8})", 5, 8}, // out moves first: 5 is not before the current out
        {R"({"layer": "L", "in": 2})", 2, 4},
        {R"({"layer": "L", "out": {"frame": 60}})", 0, 2},
        {R"({"layer": "L", "in": "1.5", "out": 9})", 1.5, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        ok(c.layers);
        EXPECT_DOUBLE_EQ(layer(kL).in, c.in);
        EXPECT_DOUBLE_EQ(layer(kL).out, c.out);
        // Undo puts L back to 0 to 4 s so that every case starts from the same span; checking out
        // alone shows the step was taken back.
        ASSERT_TRUE(call("undo").ok());
        EXPECT_DOUBLE_EQ(layer(kL).out, 4.0);
    }
}

// Entry checks are compared for an exact message, not a prefix. The third case shows a valid first
// entry is not applied when a later entry has the wrong shape.
TEST_F(ModifyLayersTest, EntryChecksComeFirstAndChangeNothing)
{
    // The order of this list is part of the expected messages, so the tool must report its
    // accepted keys in exactly this order.
    const QString keys = QStringLiteral("layer, name, in, out, startTime, stretch, parent, switches, blendMode, matte, "
                                        "matteType, label, comment, index, preserveTransparency, autoOrient");
    struct Case
    {
        const char* layers;
        QString message;
    };
    const Case cases[] = {
        {"[]", R"("layers" is a list of {"layer": id or name, ...changes}.)"},
        {"3", R"("layers" is a list of {"layer": id or name, ...changes}.)"},
        {R"([{"layer": "A", "name": "X"}, 3])", R"(layers[1]: expected an object {"layer": id or name, ...changes}.)"},
        {R"({"name": "X"})", R"(layers[0]: say which layer ("layer": id or name).)"},
        {R"({"layer": "L"})", QStringLiteral("layers[0]: nothing to change. Keys: %1.").arg(keys)},
        {R"({"layer": "L", "Name": "X"})",
         QStringLiteral(R"(Unknown key "Name" in layers[0]. Accepted keys: %1.)").arg(keys)},
        {R"({"layer": "L", "switches": {"Solo": true}})",
         R"(Unknown key "Solo" in layers[0].switches. Accepted keys: video, audio, solo, locked, shy, quality, )"
         "effects, motionBlur, adjustment, guide, collapse, threeD, frameBlending."},
        {R"({"layer": "L", "switches": true})", R"(layers[0]: "switches" is an object such as {"motionBlur": true}.)"},
        {R"({"layer": 99, "name": "X"})",
         R"(layers[0]: There is no layer with id 99 in this composition. Layers: "L" (id 10), "A" (id 11), )"
         R"("B" (id 12), "C" (id 13), "D" (id 14).)"},
    };
    // Every case goes through expectRefused, so each must fail with exactly its message and leave
    // both the snapshot and the history unchanged.
    for (const Case& c : cases)
        expectRefused(c.layers, c.message);
}

// Unlike entry checks, some of these failures come after earlier changes in the same call have
// been applied, and the whole call must be rolled back.
TEST_F(ModifyLayersTest, ValueErrorsFailTheEntryAndUndoEverythingTheCallDid)
{
    // Links A and B through a parent outside the tool before the cases, so the parent case below
    // has a loop to refuse; this link is part of the baseline every case compares against.
    ASSERT_TRUE(project().setLayerParent(kComp, kA, kB, false, 0.0));
    struct Case
    {
        const char* layers;
        QString message;
    };
    // The contrasts are deliberate: in accepts "1.5", but stretch refuses "50". Label 99 lies
    // inside the 0 to 1000 range and still fails because no such label exists.
    const Case cases[] = {
        // The name goes in before the stretch is read; the failure takes it back.
        {R"({"layer": "L", "name": "Renamed", "stretch": 0})", R"(layers[0]: "stretch" cannot be 0.)"},
        {R"({"layer": "L", "stretch": 200000})", R"(layers[0]: "stretch" must be a number from -100000 to 100000.)"},
        {R"({"layer": "L", "stretch": "50"})", R"(layers[0]: "stretch" must be a number from -100000 to 100000.)"},
        {R"({"layer": "L", "in": 6, "out": 6})", R"(layers[0]: "out" must be greater than "in".)"},
        {R"({"layer": "L", "in": 4})", R"(layers[0]: "out" must be greater than "in".)"},
        {R"({"layer": "L", "startTime": "x"})", R"(layers[0]: "startTime": )"},
        {R"({"layer": "L", "label": 1001})", R"(layers[0]: "label" must be a whole number from 0 to 1000.)"},
        {R"({"layer": "L", "label": 99})", "layers[0]: Label 99 does not exist."},
        {R"({"layer": "L", "index": 1.5})", R"(layers[0]: "index" must be a whole number from -1 to 1000000.)"},
        {R"({"layer": "L", "matteType": "luma"})", R"(layers[0]: "matteType" needs a "matte" layer.)"},
        {R"({"layer": "L", "matte": "A", "matteType": "Luma"})",
         R"(layers[0]: "matteType" must be one of: none, alpha, alphaInverted, luma, lumaInverted.)"},
        {R"({"layer": "L", "matte": "Nowhere"})", "layers[0]: matte: There is no layer named \"Nowhere\""},
        {R"({"layer": "L", "autoOrient": "path"})", R"(layers[0]: "autoOrient" must be one of: off, alongPath.)"},
        {R"({"layer": "L", "preserveTransparency": 1})", R"(layers[0]: "preserveTransparency" must be true or false.)"},
        {R"({"layer": "L", "comment": 1})", R"(layers[0]: "comment" must be text.)"},
        {R"({"layer": "L", "switches": {"quality": "high"}})",
         R"(layers[0]: switches: "quality" must be one of: draft, best.)"},
        {R"({"layer": "L", "switches": {"video": false, "solo": 1}})",
         R"(layers[0]: switches: "solo" must be true or false.)"},
        // Two bad keys: the one earlier in the fixed order speaks.
        {R"({"layer": "L", "label": 1001, "name": 5})", R"(layers[0]: "name" must be text.)"},
        // The parent lookup runs despite an earlier read error, and its failure ends the entry at once.
        {R"({"layer": "L", "name": 5, "parent": "Nowhere"})", "layers[0]: parent: There is no layer named \"Nowhere\""},
        // B's parent is A, so A under B would be a loop: the project's refusal.
        {R"({"layer": "B", "parent": "A"})", "layers[0]: That would make the layer its own ancestor."},
        // A failing second entry also takes back the first.
        {R"([{"layer": "L", "name": "First"}, {"layer": "A", "in": 20, "out": 10}])",
         R"(layers[1]: "out" must be greater than "in".)"},
    };
    // There is no undo in this loop: each failure has to restore the state by itself, which the
    // before/after comparison checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        const auto before = project().snapshot().shared();
        const QStringList history = project().historyLabels();
        const Session::Result result = modify(c.layers);
        ASSERT_FALSE(result.ok());
        // A prefix match, because some messages go on past the part given here, such as the parser
        // detail after "startTime":.
        EXPECT_TRUE(result.error.startsWith(c.message)) << result.error.toStdString();
        EXPECT_EQ(project().snapshot().shared(), before);
        EXPECT_EQ(project().historyLabels(), history);
    }
}

// The cases show how the type is resolved. C had no matte, so a matte alone gets alpha. L keeps
// luma when only its matte changes. A type alone keeps matte A. An empty, 0 or null matte clears
// the matte even when a type is given.
TEST_F(ModifyLayersTest, TrackMatteFollowsTheGivenAndCurrentType)
{
    struct Case
    {
        Id target;
        const char* layers;
        model::TrackMatteType type;
        Id matte;
    };
    // L starts each case with a luma matte on A, C with no matte.
    const Case cases[] = {
        {kC, R"({"layer": "C", "matte": "A"})", model::TrackMatteTypeAlpha, kA},
        {kL, R"({"layer": "L", "matte": "B"})", model::TrackMatteTypeLuma, kB},
        {kL, R"({"layer": "L", "matteType": "alphaInverted"})", model::TrackMatteTypeAlphaInverted, kA},
        {kC, R"({"layer": "C", "matte": 12, "matteType": "lumaInverted"})", model::TrackMatteTypeLumaInverted, kB},
        {kL, R"({"layer": "L", "matte": "", "matteType": "luma"})", model::TrackMatteTypeNone, 0},
        {kL, R"({"layer": "L", "matte": 0})", model::TrackMatteTypeNone, 0},
        {kL, R"({"layer": "L", "matte": null})", model::TrackMatteTypeNone, 0},
        {kL, R"({"layer": "L", "matteType": "none"})", model::TrackMatteTypeNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        // Reset through the project on every pass, because successful cases are not undone here.
        ASSERT_TRUE(project().setLayerTrackMatte(kComp, kL, model::TrackMatteTypeLuma, kA));
        ASSERT_TRUE(project().setLayerTrackMatte(kComp, kC, model::TrackMatteTypeNone, 0));
        ok(c.layers);
        EXPECT_EQ(layer(c.target).matteType, c.type);
        EXPECT_EQ(layer(c.target).matte, c.matte);
    }
}

TEST_F(ModifyLayersTest, ParentValuesThatMeanNone)
{
    for (const char* value : {"null", "0", R"("")"}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(project().setLayerParent(kComp, kL, kA, false, 0.0));
        // Builds the JSON text {"layer": "L", "parent": <value>} for each spelling of no parent.
        ok(QByteArray(R"({"layer": "L", "parent": )").append(value).append('}').constData());
        EXPECT_EQ(layer(kL).parent, 0);
    }
    // L has no parent after the loop; a name then resolves to B's id 12.
    ok(R"({"layer": "L", "parent": "B"})");
    EXPECT_EQ(layer(kL).parent, kB);
}

TEST_F(ModifyLayersTest, SwitchesChangeOnlyTheGivenKeys)
{
    // Starts from A's current switches, so only the keys named in each call should differ; solo
    // stays true through the second call.
    model::LayerSwitches expected = layer(kA).switches;
    expected.solo = true;
    ok(R"({"layer": "A", "switches": {"solo": true}})");
    EXPECT_EQ(layer(kA).switches, expected);

    expected.quality = model::QualityDraft;
    expected.video = false;
    expected.motionBlur = true;
    ok(R"({"layer": "A", "switches": {"quality": "draft", "video": false, "motionBlur": true}})");
    EXPECT_EQ(layer(kA).switches, expected);
}

// With five layers, -1 and 50 both clamp to the bottom at 4. L moving from 0 to 2 and D moving
// from 4 to 0 show moves in both directions, and undo puts the stack back before the next case.
TEST_F(ModifyLayersTest, IndexMovesInTheStack)
{
    struct Case
    {
        Id target;
        const char* layers;
        int index;
    };
    // Five layers: -1 and anything past the last position mean the bottom.
    const Case cases[] = {
        {kL, R"({"layer": "L", "index": -1})", 4},
        {kL, R"({"layer": "L", "index": 50})", 4},
        {kL, R"({"layer": "L", "index": 2})", 2},
        {kD, R"({"layer": "D", "index": 0})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        ok(c.layers);
        EXPECT_EQ(indexOf(c.target), c.index);
        ASSERT_TRUE(call("undo").ok());
    }
}

// A is named in the first entry and again by id 11 in the third. Entries apply in order, so A ends
// at the bottom, index 4, after starting at 1.
TEST_F(ModifyLayersTest, EveryKeyLandsAndTheAnswerDescribesTheLayersAfterwards)
{
    const QJsonObject answer = ok(R"([{"layer": "A", "name": "Backdrop", "stretch": -100, "blendMode": "multiply",
                                        "label": 3, "comment": "note", "preserveTransparency": true,
                                        "autoOrient": "alongPath", "startTime": 1},
                                       {"layer": "C", "name": "Guide"},
                                       {"layer": 11, "index": -1}])");
    const model::Layer& a = layer(kA);
    EXPECT_EQ(a.name, QStringLiteral("Backdrop"));
    EXPECT_DOUBLE_EQ(a.stretch, -100.0);
    EXPECT_EQ(a.blendMode, model::BlendModeMultiply);
    EXPECT_EQ(a.label, 3);
    EXPECT_EQ(a.comment, QStringLiteral("note"));
    EXPECT_TRUE(a.preserveTransparency);
    EXPECT_EQ(a.autoOrient, model::AutoOrientAlongPath);
    EXPECT_DOUBLE_EQ(a.startTime, 1.0);
    EXPECT_EQ(indexOf(kA), 4);

    EXPECT_EQ(answer.value("comp").toInteger(), kComp);
    const QJsonArray layers = answer.value("layers").toArray();
    ASSERT_EQ(layers.size(), 3); // A is named twice and listed twice
    EXPECT_EQ(layers.at(0).toObject().value("name").toString(), QStringLiteral("Backdrop"));
    // The answer is built after all entries have run, so the first entry's description already
    // shows the index 4 set by the third.
    EXPECT_EQ(layers.at(0).toObject().value("index").toInt(), 4);
    EXPECT_EQ(layers.at(1).toObject().value("name").toString(), QStringLiteral("Guide"));
    EXPECT_EQ(layers.at(2).toObject().value("id").toInteger(), kA);
    // The label is plural for a call with several entries; the single-entry call below gets the
    // singular.
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Modify Layers"));

    ok(R"({"layer": "B", "name": "Single"})");
    EXPECT_EQ(project().historyLabels().last(), QStringLiteral("Modify Layer"));
    // One undo takes back the whole call.
    ASSERT_TRUE(call("undo").ok());
    // The second undo takes back the whole three-entry call in one step, restoring both names and
    // A's index.
    ASSERT_TRUE(call("undo").ok());
    EXPECT_EQ(layer(kA).name, QStringLiteral("A"));
    EXPECT_EQ(layer(kC).name, QStringLiteral("C"));
    EXPECT_EQ(indexOf(kA), 1);
}

} // namespace
} // namespace qv::test
