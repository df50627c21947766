/*
 * Tests the project's clipboard round trip: copyLayers, copyEffects and copyKeyframes turn parts
 * of the snapshot into JSON fragments, and pasteLayers, pasteEffects and pasteKeyframes read those
 * fragments back into a target composition, layer or property. Every test starts from the same
 * fixture, which SetUp loads, so no test sees another's edits. Results are checked through the
 * snapshot, through lastError, and through the undo history reached via Project::Private. A paste
 * that fails or changes nothing must leave the history size as it was, and the last test also
 * requires that no changed signal is emitted.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_items.h"
#include "model/document/project_p.h"
#include "model/effect_schema.h"
#include "model/file/fragment.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"

#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/test_effects.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace project_clipboard_test {
namespace {

// Fixed ids let tests name fixture items directly; 999 and 404 are used below precisely because no
// item has them.
constexpr Id kMain = 1;
constexpr Id kEmpty = 2;
constexpr Id kPrecomp = 3;
constexpr Id kParent = 10;
constexpr Id kChild = 11;
constexpr Id kMatte = 12;
constexpr Id kMatted = 13;
constexpr Id kShowsMain = 20;
constexpr Id kSound = 21;
constexpr Id kBlur = 30;

const QString kOpacity = QStringLiteral("transform.opacity");
const QString kRotation = QStringLiteral("transform.rotation");

using test::key;

// "Main" stacks Parent, Child (child of Parent, keyed opacity at 2 and 3 s, rotation at 2.5 s, a blur), Matte and
// Matted (alpha-matted by Matte). "Empty" has one audio layer; "Precomp" shows "Main".
ProjectSnapshot clipboardFixture()
{
    // The schema must be registered before makeEffect below looks up this effect id.
    test::registerBoundedBlur(QStringLiteral("test.clipboard.blur"), QStringLiteral("Clipboard Blur"));
    test::ProjectBuilder builder;
    builder.addComposition(kMain, QStringLiteral("Main"));
    builder.addComposition(kEmpty, QStringLiteral("Empty"));
    builder.addComposition(kPrecomp, QStringLiteral("Precomp"));

    builder.addLayer(kMain, test::makeTestLayer(LayerTypeNull, kParent, 0, QStringLiteral("Parent")));
    Layer child = test::makeTestLayer(LayerTypeNull, kChild, 0, QStringLiteral("Child"));
    // This parent link is what pasting either remaps to a pasted copy of Parent or clears.
    child.parent = kParent;
    // KeysKeepTheirDistanceFromTheEarliest relies on these times, 2 and 3 s, and on the rotation
    // key at 2.5 s.
    child.property(kOpacity)->setKeyframes({key(2.0, 20.0), key(3.0, 30.0)});
    child.property(kRotation)->setKeyframes({key(2.5, 45.0)});
    Effect blur = schema::makeEffect(QStringLiteral("test.clipboard.blur"));
    blur.id = kBlur;
    blur.name = QStringLiteral("Blur");
    child.effects.append(blur);
    builder.addLayer(kMain, child);
    builder.addLayer(kMain, test::makeTestLayer(LayerTypeNull, kMatte, 0, QStringLiteral("Matte")));
    Layer matted = test::makeTestLayer(LayerTypeNull, kMatted, 0, QStringLiteral("Matted"));
    matted.matte = kMatte;
    matted.matteType = TrackMatteTypeAlpha;
    builder.addLayer(kMain, matted);

    builder.addLayer(kEmpty, test::makeTestLayer(LayerTypeAudio, kSound, 0, QStringLiteral("Sound")));
    // Its source is composition Main, so PasteLayersFailuresPublishNothing expects pasting this
    // layer into Main to fail.
    builder.addLayer(kPrecomp, test::makeTestLayer(LayerTypeFootage, kShowsMain, kMain, QStringLiteral("Shows")));
    return builder.snapshot();
}

class ProjectClipboardTest : public ::testing::Test
{
protected:
    // A fresh snapshot per test gives Main exactly four layers, which the counts of 4 and 6 below
    // depend on.
    void SetUp() override { project.reset(clipboardFixture()); }

    const Layer* layer(Id comp, Id id) const { return project.snapshot().layerById(comp, id); }
    const Composition& comp(Id id) const { return *project.snapshot().compositionById(id); }
    // Tests compare this size before and after a paste to show that no undo step was recorded.
    int historySize() { return Project::Private::get(project)->history.size(); }
    QString lastLabel() { return Project::Private::get(project)->history.last().label; }

    Project project;
};

TEST_F(ProjectClipboardTest, CopyLayersWritesStackingOrderAndIgnoresUnknownIds)
{
    QList<Layer> copied;
    QList<QString> messages;
    // The unknown id 999 is dropped, and the result follows Main's stacking order (Parent before
    // Matted), not the order in the request.
    ASSERT_TRUE(
        layersFromFragment(project.copyLayers(kMain, {kMatted, 999, kParent}), &copied, &messages, Strictness::Strict));
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[0].id, kParent);
    EXPECT_EQ(copied[1].id, kMatted);

    QList<Layer> none;
    // Copying from a composition that does not exist still gives a fragment that parses strictly;
    // it just holds no layers.
    ASSERT_TRUE(layersFromFragment(project.copyLayers(404, {kParent}), &none, &messages, Strictness::Strict));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ProjectClipboardTest, PasteWithParentRelinksAndAloneClears)
{
    // The four existing layers plus two pasted ones make six, and the pasted ones go to the top of
    // the stack at indices 0 and 1.
    const QList<Id> both = project.pasteLayers(kMain, project.copyLayers(kMain, {kChild, kParent}));
    ASSERT_EQ(both.size(), 2) << project.lastError().toStdString();
    EXPECT_EQ(lastLabel(), QStringLiteral("Paste 2 Layers"));
    EXPECT_EQ(comp(kMain).layers.size(), 6);
    EXPECT_EQ(comp(kMain).layers[0]->id, both[0]);
    EXPECT_EQ(comp(kMain).layers[1]->id, both[1]);
    // The pasted Child points at the new copy of Parent, not at kParent.
    EXPECT_EQ(layer(kMain, both[1])->parent, both[0]);
    // Effects inside pasted layers get fresh ids as well.
    EXPECT_NE(layer(kMain, both[1])->effects[0].id, kBlur);

    // Alone into the same composition the parent still exists and stays; elsewhere it is cleared.
    const QList<Id> same = project.pasteLayers(kMain, project.copyLayers(kMain, {kChild}));
    ASSERT_EQ(same.size(), 1);
    // Within Main the original kParent still exists, so the link is kept as it was.
    EXPECT_EQ(layer(kMain, same[0])->parent, kParent);
    EXPECT_EQ(lastLabel(), QStringLiteral("Paste Layer"));

    const QList<Id> alone = project.pasteLayers(kEmpty, project.copyLayers(kMain, {kChild}));
    ASSERT_EQ(alone.size(), 1);
    // Empty has no layer kParent, so the parent is reset to 0.
    EXPECT_EQ(layer(kEmpty, alone[0])->parent, 0);
}

TEST_F(ProjectClipboardTest, PasteMattedLayerAloneClearsMatte)
{
    const QList<Id> ids = project.pasteLayers(kEmpty, project.copyLayers(kMain, {kMatted}));
    ASSERT_EQ(ids.size(), 1);
    // With the matte layer left behind, the matte type is reset along with the matte id.
    EXPECT_EQ(layer(kEmpty, ids[0])->matte, 0);
    EXPECT_EQ(layer(kEmpty, ids[0])->matteType, TrackMatteTypeNone);

    const QList<Id> pair = project.pasteLayers(kEmpty, project.copyLayers(kMain, {kMatte, kMatted}));
    ASSERT_EQ(pair.size(), 2);
    // Copied together, the matte link is remapped to the pasted copy of Matte and the alpha type
    // is kept.
    EXPECT_EQ(layer(kEmpty, pair[1])->matte, pair[0]);
    EXPECT_EQ(layer(kEmpty, pair[1])->matteType, TrackMatteTypeAlpha);
}

TEST_F(ProjectClipboardTest, PasteLayersFailuresPublishNothing)
{
    const int before = historySize();
    // The list is pre-seeded, so a size of 2 shows that the paste appended one message rather than
    // replacing the list.
    QList<QString> warnings{QStringLiteral("earlier text")};

    // A layer showing "Main" cannot go into "Main".
    EXPECT_TRUE(project.pasteLayers(kMain, project.copyLayers(kPrecomp, {kShowsMain}), &warnings).isEmpty());
    EXPECT_FALSE(project.lastError().isEmpty());
    EXPECT_EQ(warnings.size(), 2);

    EXPECT_TRUE(project.pasteLayers(404, project.copyLayers(kMain, {kParent})).isEmpty());
    EXPECT_EQ(project.lastError(), QStringLiteral("Composition 404 does not exist."));

    // A fragment of effects is not accepted as layers.
    EXPECT_TRUE(project.pasteLayers(kMain, project.copyEffects(kMain, kChild, {kBlur})).isEmpty());
    EXPECT_FALSE(project.lastError().isEmpty());
    // None of the three failures recorded a step, and Main still has its four original layers.
    EXPECT_EQ(historySize(), before);
    EXPECT_EQ(comp(kMain).layers.size(), 4);
}

TEST_F(ProjectClipboardTest, PastingALayerWhoseSourceWasDeletedNamesTheLayerNotTheId)
{
    // The fragment is taken while Main still exists; the deletion below then leaves it pointing at
    // a missing source.
    const QJsonObject fragment = project.copyLayers(kPrecomp, {kShowsMain});
    ASSERT_TRUE(project.deleteItems({kMain}, true).ok) << project.lastError().toStdString();
    ASSERT_EQ(project.snapshot().itemById(kMain), nullptr);
    const int before = historySize();
    EXPECT_TRUE(project.pasteLayers(kEmpty, fragment).isEmpty());
    // The message uses the layer name "Shows" rather than the missing id.
    EXPECT_EQ(project.lastError(), QStringLiteral("The source item of layer \"Shows\" does not exist."));
    EXPECT_EQ(historySize(), before);
}

TEST_F(ProjectClipboardTest, PasteEffectsGetsNewIdsAndRefusesAudio)
{
    const QJsonObject fragment = project.copyEffects(kMain, kChild, {kBlur});
    // Parent starts with no effects, so the pasted blur is its only one.
    const QList<Id> ids = project.pasteEffects(kMain, kParent, fragment);
    ASSERT_EQ(ids.size(), 1) << project.lastError().toStdString();
    EXPECT_NE(ids[0], kBlur);
    EXPECT_EQ(lastLabel(), QStringLiteral("Paste Effects"));
    ASSERT_EQ(layer(kMain, kParent)->effects.size(), 1);
    EXPECT_EQ(layer(kMain, kParent)->effects[0].id, ids[0]);
    EXPECT_EQ(layer(kMain, kParent)->effects[0].name, QStringLiteral("Blur"));

    const int before = historySize();
    // Sound is an audio layer, and the failure records no history step.
    EXPECT_TRUE(project.pasteEffects(kEmpty, kSound, fragment).isEmpty());
    EXPECT_EQ(project.lastError(), QStringLiteral("An audio layer cannot have effects."));
    EXPECT_EQ(historySize(), before);
}

TEST_F(ProjectClipboardTest, KeysKeepTheirDistanceFromTheEarliest)
{
    // Worked example: the requested times are 3.0, 2.5, 2.0 and 7.0, but opacity has no key at 7
    // s, so that request adds nothing. The earliest copied time, 2.0, goes to 10.0 and each key
    // keeps its offset: opacity 2.0 to 10.0 and 3.0 to 11.0, rotation 2.5 to 10.5.
    const QJsonObject fragment = project.copyKeyframes({{kMain, kChild, kOpacity, 3.0},
                                                        {kMain, kChild, kRotation, 2.5},
                                                        {kMain, kChild, kOpacity, 2.0},
                                                        {kMain, kChild, kOpacity, 7.0}});
    ASSERT_TRUE(project.pasteKeyframes(kMain, kParent, 10.0, fragment, QString())) << project.lastError().toStdString();
    EXPECT_EQ(lastLabel(), QStringLiteral("Paste Keyframes"));

    const Layer* target = layer(kMain, kParent);
    ASSERT_EQ(target->property(kOpacity)->keyframes.size(), 2);
    EXPECT_DOUBLE_EQ(target->property(kOpacity)->keyframes[0].t, 10.0);
    EXPECT_DOUBLE_EQ(target->property(kOpacity)->keyframes[1].t, 11.0);
    EXPECT_DOUBLE_EQ(target->property(kOpacity)->keyframes[1].v.toDouble(), 30.0);
    ASSERT_EQ(target->property(kRotation)->keyframes.size(), 1);
    EXPECT_DOUBLE_EQ(target->property(kRotation)->keyframes[0].t, 10.5);
}

TEST_F(ProjectClipboardTest, OneGroupGoesOntoTheGivenPath)
{
    const QJsonObject fragment = project.copyKeyframes({{kMain, kChild, kOpacity, 2.0}});
    // With a single group, the given path replaces the copied one, so the value 20 from opacity
    // lands on rotation at 1.0 and opacity stays empty.
    ASSERT_TRUE(project.pasteKeyframes(kMain, kParent, 1.0, fragment, kRotation));
    ASSERT_EQ(layer(kMain, kParent)->property(kRotation)->keyframes.size(), 1);
    EXPECT_DOUBLE_EQ(layer(kMain, kParent)->property(kRotation)->keyframes[0].v.toDouble(), 20.0);
    EXPECT_TRUE(layer(kMain, kParent)->property(kOpacity)->keyframes.isEmpty());

    // Opacity keys cannot go onto position, and the message names both paths.
    EXPECT_FALSE(project.pasteKeyframes(kMain, kParent, 1.0, fragment, QStringLiteral("transform.position")));
    EXPECT_EQ(project.lastError(),
              QStringLiteral("Keyframes of 'transform.opacity' cannot be pasted onto 'transform.position'."));
}

TEST_F(ProjectClipboardTest, PasteKeyframesIsAllOrNothing)
{
    // Turn the rotation group into one the target layer lacks.
    QJsonObject fragment = project.copyKeyframes({{kMain, kChild, kOpacity, 2.0}, {kMain, kChild, kRotation, 2.5}});
    // value() and toObject() return copies, so the edited group is written back into groups and
    // groups back into the fragment at 231.
    QJsonArray groups = fragment.value(QStringLiteral("properties")).toArray();
    ASSERT_EQ(groups.size(), 2);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QJsonObject group = groups[i].toObject();
        if (group.value(QStringLiteral("path")).toString() == kRotation) {
            group.insert(QStringLiteral("path"), QStringLiteral("transform.nothing"));
            groups[i] = group;
        }
    }
    fragment.insert(QStringLiteral("properties"), groups);

    const int before = historySize();
    QList<QString> warnings;
    EXPECT_FALSE(project.pasteKeyframes(kMain, kParent, 0.0, fragment, QString(), &warnings));
    // The error reports the first group that cannot be placed.
    EXPECT_EQ(project.lastError(), QStringLiteral("The layer has no property 'transform.nothing'."));
    // On failure the warnings list receives exactly the error text.
    EXPECT_EQ(warnings, QList<QString>{project.lastError()});
    // The valid opacity group is not applied either, because the whole paste fails.
    EXPECT_TRUE(layer(kMain, kParent)->property(kOpacity)->keyframes.isEmpty());
    EXPECT_EQ(historySize(), before);

    // A keyframe fragment with no groups is refused with its own message.
    EXPECT_FALSE(project.pasteKeyframes(kMain, kParent, 0.0, keyframesToFragment({}), QString()));
    EXPECT_EQ(project.lastError(), QStringLiteral("There are no keyframes to paste."));
    // A layers fragment is not accepted as keyframes.
    EXPECT_FALSE(project.pasteKeyframes(kMain, kParent, 0.0, project.copyLayers(kMain, {kParent}), QString()));
    EXPECT_FALSE(project.lastError().isEmpty());
}

TEST_F(ProjectClipboardTest, PasteKeyframesIgnoresTextAlreadyInTheCallersList)
{
    QList<QString> warnings{QStringLiteral("from an earlier paste")};
    const QJsonObject fragment = project.copyKeyframes({{kMain, kChild, kOpacity, 2.0}});
    EXPECT_TRUE(project.pasteKeyframes(kMain, kParent, 4.0, fragment, QString(), &warnings))
        << project.lastError().toStdString();
    // A successful paste adds no warnings and leaves the existing entries untouched.
    EXPECT_EQ(warnings, QList<QString>{QStringLiteral("from an earlier paste")});
    EXPECT_EQ(layer(kMain, kParent)->property(kOpacity)->keyframes.size(), 1);
}

TEST_F(ProjectClipboardTest, PastesThatChangeNothingRecordNothing)
{
    // These are Child's own opacity keys at 2 and 3 s; pasting them at 2.0 onto Child puts back
    // exactly what is already there.
    const QJsonObject sameKeys =
        project.copyKeyframes({{kMain, kChild, kOpacity, 2.0}, {kMain, kChild, kOpacity, 3.0}});
    const struct
    {
        const char* name;
        // Returns true when the paste counts as a success: an empty result with no error for
        // layers and effects, and true for keyframes.
        std::function<bool(Project&)> paste;
    } cases[] = {
        {"layers: empty fragment",
         [](Project& p) { return p.pasteLayers(kMain, layersToFragment({})).isEmpty() && p.lastError().isEmpty(); }},
        {"effects: empty fragment",
         [](Project& p) {
             return p.pasteEffects(kMain, kChild, effectsToFragment({})).isEmpty() && p.lastError().isEmpty();
         }},
        {"keyframes: the keys already there",
         [&](Project& p) { return p.pasteKeyframes(kMain, kChild, 2.0, sameKeys, QString()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = historySize();
        // A new spy for each case counts only the signals emitted by that case's paste.
        QSignalSpy spy(&project, &Project::changed);
        EXPECT_TRUE(c.paste(project));
        EXPECT_EQ(historySize(), before);
        EXPECT_EQ(spy.count(), 0);
    }
}

} // namespace
} // namespace project_clipboard_test
} // namespace qv::model
