/*
 * Tests the Project document and the private edit machinery behind it. Edits pass through
 * editLayer, withComposition, withProperty, withKeyframes or editText, which write into a Draft
 * that clones an item, composition or layer on first request. An accepted edit that changes
 * something publishes a new snapshot sharing every untouched part, adds one history entry and
 * emits changed, undoStateChanged and cleanChanged. An edit that is refused or changes nothing
 * publishes nothing, and a refusal leaves its reason in lastError. Further tests cover owned-id
 * assignment, unique layer names, validation of composition settings and layers, and stored
 * expression errors.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "model/text_document.h"
#include "model/text_schema.h"

#include "support/document_fixtures.h"
#include "support/keyframe_builders.h"
#include "support/project_builder.h"
#include "support/project_compare.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::model {
namespace {

using test::changeAt;
using test::key;

// Comp 1 "Main" holds a solid layer (10, using solid 2), a null (11, keyed opacity) and a text layer (12); folder 3;
// comp 4 "Other" holds one null (40). Largest id 40, so a document reset to it hands out 41 next.
ProjectSnapshot editFixture()
{
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    builder.addSolid(2, QStringLiteral("Red"), QSize(100, 100), Qt::red);
    builder.addFolder(3, QStringLiteral("Folder"));
    builder.addComposition(4, QStringLiteral("Other"));
    builder.addLayer(1, test::makeTestLayer(LayerTypeSolid, 10, 2, QStringLiteral("Red Solid")));
    Layer null = test::makeTestLayer(LayerTypeNull, 11, 0, QStringLiteral("Null 1"));
    // The null's opacity gets keys at 1 s and 2 s, which the withKeyframes tests use as targets.
    findMutableProperty(null.transform, u"opacity")->setKeyframes({key(1.0, 0.0), key(2.0, 100.0)});
    builder.addLayer(1, null);
    builder.addLayer(1, test::makeTestLayer(LayerTypeText, 12, 0, QStringLiteral("Title")));
    builder.addLayer(4, test::makeTestLayer(LayerTypeNull, 40, 0, QStringLiteral("Other Null")));
    return builder.snapshot();
}

class ProjectEditTest : public ::testing::Test
{
protected:
    // Each test starts from a freshly reset document whose history holds only "Open".
    void SetUp() override { project.reset(editFixture()); }

    // Exposes the private implementation so tests can call the edit helpers directly and read
    // nextId.
    Project::Private* d() { return Project::Private::get(project); }
    // Looks the layer up in the snapshot current at the call, so it reflects the latest published
    // edit.
    const Layer* layer(Id comp, Id id) { return project.snapshot().layerById(comp, id); }

    Project project;
};

TEST(ProjectDocumentTest, NewDocumentIsCleanWithOneHistoryEntry)
{
    Project project;
    // A new document starts with one "New Project" entry at index 0, counted as clean with nothing
    // to undo or redo.
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("New Project")});
    EXPECT_EQ(project.historyIndex(), 0);
    EXPECT_TRUE(project.isClean());
    EXPECT_FALSE(project.canUndo());
    EXPECT_FALSE(project.canRedo());
    EXPECT_TRUE(project.undoText().isEmpty());
    EXPECT_TRUE(project.lastError().isEmpty());
    EXPECT_TRUE(project.snapshot()->items.isEmpty());
    // The default state is the process-wide empty project, not a fresh allocation.
    EXPECT_EQ(project.snapshot().shared(), ProjectSnapshot().shared());
    // With no items in the document, id assignment starts at 1.
    EXPECT_EQ(Project::Private::get(project)->nextId, 1);
}

TEST_F(ProjectEditTest, RenameThroughEditLayerPublishesOneStep)
{
    // The spies are attached before the edit so each count covers exactly this one edit.
    QSignalSpy changed(&project, &Project::changed);
    QSignalSpy undoState(&project, &Project::undoStateChanged);
    QSignalSpy clean(&project, &Project::cleanChanged);

    // The editor returns true to accept its changes; the label given here becomes both the history
    // label and the undo text.
    ASSERT_TRUE(project.editLayer(1, 11, QStringLiteral("Rename Layer"), [](Layer& layer) {
        layer.name = QStringLiteral("Rig");
        return true;
    }));

    ASSERT_EQ(changed.size(), 1);
    // changeAt extracts the ChangeSet carried by the first changed emission.
    const ChangeSet change = changeAt(changed, 0);
    EXPECT_EQ(change.direction, ChangeDirectionEdit);
    EXPECT_EQ(change.label, QStringLiteral("Rename Layer"));
    ASSERT_NE(change.compositionChange(1), nullptr);
    ASSERT_NE(change.compositionChange(1)->layerChange(11), nullptr);
    // A rename is reported as an attribute change of layer 11 inside composition 1.
    EXPECT_TRUE(change.compositionChange(1)->layerChange(11)->attributesChanged);
    EXPECT_EQ(undoState.size(), 1);
    ASSERT_EQ(clean.size(), 1);
    // cleanChanged carries false because the document no longer matches its clean state.
    EXPECT_FALSE(clean.at(0).at(0).toBool());
    EXPECT_EQ(project.historyLabels(), (QStringList{QStringLiteral("Open"), QStringLiteral("Rename Layer")}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Rename Layer"));
    EXPECT_EQ(layer(1, 11)->name, QStringLiteral("Rig"));
    EXPECT_TRUE(project.lastError().isEmpty());
}

TEST_F(ProjectEditTest, AnEditClonesOnlyWhatItWritesAndNeverTouchesPublishedStates)
{
    const ProjectSnapshot before = project.snapshot();
    // A deep copy shares no pointers with the snapshot, so it can later prove the old state's
    // content was not written to.
    const ProjectData copy = test::deepCopyProject(before.data());

    ASSERT_TRUE(project.editLayer(1, 11, QStringLiteral("Move"), [](Layer& layer) {
        setPropertyValue(layer.transform, u"position", QPointF(5, 7));
        layer.masks.append(schema::makeMask(PathShape(), QStringLiteral("Mask 1")));
        return true;
    }));

    const ProjectSnapshot after = project.snapshot();
    ASSERT_NE(before.shared(), after.shared());
    ASSERT_EQ(before->items.size(), after->items.size());
    // Only item 1, the composition holding the edited layer, is replaced; every other item pointer
    // is shared with the old snapshot.
    for (qsizetype i = 0; i < before->items.size(); ++i) {
        if (before->items[i]->id == 1)
            EXPECT_NE(before->items[i], after->items[i]);
        else
            EXPECT_EQ(before->items[i], after->items[i]) << "item " << before->items[i]->id;
    }
    const Composition* oldComp = before.compositionById(1);
    const Composition* newComp = after.compositionById(1);
    ASSERT_NE(oldComp, newComp);
    // Inside the composition only index 1 (layer 11) is a new object; its siblings at 0 and 2 are
    // shared.
    EXPECT_EQ(oldComp->layers[0], newComp->layers[0]);
    EXPECT_NE(oldComp->layers[1], newComp->layers[1]);
    EXPECT_EQ(oldComp->layers[2], newComp->layers[2]);
    EXPECT_EQ(before.compositionById(4), after.compositionById(4));

    // The old snapshot still equals its deep copy, so the edit wrote only into clones.
    EXPECT_TRUE(test::sameProjectContent(before.data(), copy));
    EXPECT_EQ(after.layerById(1, 11)->masks.size(), 1);
}

TEST_F(ProjectEditTest, AnEditThatChangesNothingPublishesNothing)
{
    const ProjectSnapshot before = project.snapshot();
    QSignalSpy changed(&project, &Project::changed);
    QSignalSpy undoState(&project, &Project::undoStateChanged);

    // An editor that returns true without changing anything is a success, yet nothing is
    // published.
    EXPECT_TRUE(project.editLayer(1, 10, QStringLiteral("Nothing"), [](Layer&) { return true; }));
    // Setting a property to its current value is also detected as no change.
    EXPECT_TRUE(d()->withProperty({1, 10, QStringLiteral("transform.position")}, QStringLiteral("Same"),
                                  [](Property& property, Layer&, Composition&) {
                                      property.setValue(property.value);
                                      return true;
                                  }));

    // The same shared pointer shows no new snapshot was made, and the spies show no signals went
    // out.
    EXPECT_EQ(project.snapshot().shared(), before.shared());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(undoState.isEmpty());
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("Open")});
    EXPECT_TRUE(project.isClean());
}

TEST_F(ProjectEditTest, RefusedEditsLeaveTheDocumentAndReportWhy)
{
    // A shared editor that changes nothing; every failure below comes from the lookup or the
    // validation, not from the editor.
    const auto unchanged = [](Layer&) { return true; };
    struct Case
    {
        const char* name;
        std::function<bool()> edit;
        QString message;
    };
    // Taken once so the case lambdas can capture it by reference.
    Project::Private* p = d();
    const Case cases[] = {
        {"missing composition", [&] { return project.editLayer(99, 10, QStringLiteral("X"), unchanged); },
         QStringLiteral("Composition 99 does not exist.")},
        {"a solid is no composition", [&] { return project.editLayer(2, 10, QStringLiteral("X"), unchanged); },
         QStringLiteral("Composition 2 does not exist.")},
        {"layer of another composition", [&] { return project.editLayer(1, 40, QStringLiteral("X"), unchanged); },
         QStringLiteral("Layer 40 does not exist in composition 1.")},
        {"missing property",
         [&] {
             return p->withProperty({1, 10, QStringLiteral("transform.nope")}, QStringLiteral("X"),
                                    [](Property&, Layer&, Composition&) { return true; });
         },
         QStringLiteral("Layer \"Red Solid\" has no property 'transform.nope'.")},
        {"text edit of a solid", [&] { return p->editText(1, 10, 0.0, QStringLiteral("X"), [](TextDocument&) {}); },
         QStringLiteral("Layer \"Red Solid\" is not a text layer.")},
        {"abandoned",
         [&] {
             return project.editLayer(1, 10, QStringLiteral("X"), [](Layer& layer) {
                 layer.name = QStringLiteral("half done");
                 return false;
             });
         },
         QStringLiteral("The edit was abandoned.")},
        {"out point on the in point",
         [&] {
             return project.editLayer(1, 10, QStringLiteral("X"), [](Layer& layer) {
                 layer.out = layer.in;
                 return true;
             });
         },
         QStringLiteral("A layer's out point must be after its in point and its stretch cannot be 0.")},
        {"stretch 0",
         [&] {
             return project.editLayer(1, 10, QStringLiteral("X"), [](Layer& layer) {
                 layer.stretch = 0.0;
                 return true;
             });
         },
         QStringLiteral("A layer's out point must be after its in point and its stretch cannot be 0.")},
        {"stretch NaN",
         [&] {
             return project.editLayer(1, 10, QStringLiteral("X"), [](Layer& layer) {
                 layer.stretch = std::numeric_limits<double>::quiet_NaN();
                 return true;
             });
         },
         QStringLiteral("A layer's out point must be after its in point and its stretch cannot be 0.")},
        // A function that refuses without a message leaves none, not the previous edit's.
        {"silent refusal",
         [&] {
             return p->withComposition(1, QStringLiteral("X"), [](Composition& comp, Draft&) {
                 comp.duration = 3.0;
                 return false;
             });
         },
         QString()},
    };

    const ProjectSnapshot before = project.snapshot();
    QSignalSpy changed(&project, &Project::changed);
    QSignalSpy undoState(&project, &Project::undoStateChanged);
    // Each case must return false, leave exactly its message and keep the published snapshot
    // pointer unchanged.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.edit()) << c.name;
        EXPECT_EQ(project.lastError(), c.message) << c.name;
        EXPECT_EQ(project.snapshot().shared(), before.shared()) << c.name;
    }
    // Across all the refusals no signal was emitted and the history still holds only "Open".
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(undoState.isEmpty());
    EXPECT_EQ(project.historyLabels(), QStringList{QStringLiteral("Open")});

    // The message stays until the next edit starts.
    EXPECT_FALSE(project.editLayer(99, 10, QStringLiteral("X"), unchanged));
    EXPECT_FALSE(project.lastError().isEmpty());
    EXPECT_TRUE(project.editLayer(1, 10, QStringLiteral("Rename"), [](Layer& layer) {
        layer.name = QStringLiteral("Renamed");
        return true;
    }));
    // Starting a successful edit clears the message left by the earlier refusal.
    EXPECT_TRUE(project.lastError().isEmpty());
}

TEST_F(ProjectEditTest, EditLayerKeepsTheLayerIdAndGivesNewPartsFreshIds)
{
    // The editor sets id 500, but the layer keeps id 12; the two new masks get 41 and 42, the ids
    // after the fixture's largest id 40.
    ASSERT_TRUE(project.editLayer(1, 12, QStringLiteral("Masks"), [](Layer& layer) {
        layer.id = 500;
        layer.masks.append(schema::makeMask(PathShape(), QStringLiteral("Mask 1")));
        layer.masks.append(schema::makeMask(PathShape(), QStringLiteral("Mask 2")));
        return true;
    }));
    const Composition* comp = project.snapshot().compositionById(1);
    EXPECT_EQ(comp->layerIndex(500), -1);
    const Layer* text = comp->layerById(12);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->masks.size(), 2);
    EXPECT_EQ(text->masks[0].id, 41);
    EXPECT_EQ(text->masks[1].id, 42);

    // A copy of the first mask carries its id: the copy is renewed and the text path stays on the original,
    // which kept that id.
    ASSERT_TRUE(project.editLayer(1, 12, QStringLiteral("Duplicate Mask"), [](Layer& layer) {
        layer.masks.append(layer.masks[0]);
        layer.text.pathMask = 41;
        return true;
    }));
    // After the copy, ids 41 and 42 stay on the first two masks, the copy gets 43 and the text
    // path still points to 41.
    text = layer(1, 12);
    ASSERT_EQ(text->masks.size(), 3);
    EXPECT_EQ(text->masks[0].id, 41);
    EXPECT_EQ(text->masks[1].id, 42);
    EXPECT_EQ(text->masks[2].id, 43);
    EXPECT_EQ(text->text.pathMask, 41);
}

TEST_F(ProjectEditTest, OwnedIdsAreUniqueAndNonZeroAcrossEveryKind)
{
    // The layer below is built with duplicate, zero and clashing ids across masks, effects, shape
    // nodes, animators and selectors so that every renewal rule is exercised.
    Layer layer = test::makeTestLayer(LayerTypeText, 99);
    Mask mask = schema::makeMask(PathShape(), QStringLiteral("Mask"));
    mask.id = 5;
    Mask unnamed = mask;
    unnamed.id = 0;
    layer.masks = {mask, unnamed, mask, mask};
    layer.text.pathMask = 5;
    Effect effect;
    effect.id = 6;
    Effect clash;
    clash.id = 5; // an effect may not reuse a mask's id
    layer.effects = {effect, clash};
    ShapeNode child = schema::makeShapeNode(ShapeTypeRectangle, QString());
    child.id = 0;
    ShapeNode repeated = child;
    repeated.id = 7;
    ShapeNode group = schema::makeShapeGroup(QStringLiteral("Group"), {child, repeated});
    group.id = 7;
    layer.contents = {group};
    TextAnimator animator = schema::makeTextAnimator(QStringLiteral("Animator 1"), {QStringLiteral("opacity")});
    animator.id = 8;
    // The selector reuses the animator's id, so it counts as a repeat and is renewed.
    animator.selectors[0].id = 8;
    RangeSelector second = schema::makeRangeSelector(QString());
    second.id = 9;
    animator.selectors.append(second);
    layer.text.animators = {animator};

    // The draft draws new ids from the private nextId, which starts at 41 for this fixture.
    Draft draft(d());
    // false keeps every first unique id and renews only zero ids and repeats.
    Project::Private::assignOwnedIds(draft, layer, false);
    // Kept: the first of each id; renewed in walk order from 41: the unnamed mask, the two repeats of mask 5 (the
    // text path stays on the mask that kept id 5), the clashing effect, the unnamed node, the repeated node, the
    // repeated selector.
    EXPECT_EQ(layer.masks[0].id, 5);
    EXPECT_EQ(layer.masks[1].id, 41);
    EXPECT_EQ(layer.masks[2].id, 42);
    EXPECT_EQ(layer.masks[3].id, 43);
    EXPECT_EQ(layer.text.pathMask, 5);
    EXPECT_EQ(layer.effects[0].id, 6);
    EXPECT_EQ(layer.effects[1].id, 44);
    EXPECT_EQ(layer.contents[0].id, 7);
    EXPECT_EQ(layer.contents[0].contents[0].id, 45);
    EXPECT_EQ(layer.contents[0].contents[1].id, 46);
    EXPECT_EQ(layer.text.animators[0].id, 8);
    EXPECT_EQ(layer.text.animators[0].selectors[0].id, 47);
    EXPECT_EQ(layer.text.animators[0].selectors[1].id, 9);
    // Seven ids were renewed (41 to 47), so the next free id is 48.
    EXPECT_EQ(d()->nextId, 48);

    // Unique ids stay as they are.
    const Layer settled = layer;
    Project::Private::assignOwnedIds(draft, layer, false);
    // A second pass finds nothing to renew and takes no ids.
    EXPECT_EQ(layer, settled);
    EXPECT_EQ(d()->nextId, 48);

    // Renewing everything (a copied layer): every part gets a new id and the path follows its mask.
    layer.masks = {mask, unnamed};
    layer.masks[1].id = 4;
    layer.text.pathMask = 4;
    // true renews every part: two masks, two effects, the group and its two children, the animator
    // and its two selectors, ten ids from 48 to 57.
    Project::Private::assignOwnedIds(draft, layer, true);
    EXPECT_EQ(layer.masks[0].id, 48);
    EXPECT_EQ(layer.masks[1].id, 49);
    // The path followed the mask that held id 4 and now points at that mask's new id, 49.
    EXPECT_EQ(layer.text.pathMask, 49);
    EXPECT_EQ(layer.effects[0].id, 50);
    EXPECT_EQ(layer.text.animators[0].selectors[1].id, 57);
    // Ten ids taken from 48, so the next free id is 58.
    EXPECT_EQ(d()->nextId, 58);
}

TEST_F(ProjectEditTest, DraftClonesOnFirstRequestOnly)
{
    const ProjectSnapshot published = project.snapshot();
    Draft draft(d());
    // Ids of a solid, a folder and an unknown item all yield null, and a miss clones nothing.
    EXPECT_EQ(draft.composition(2), nullptr); // a solid
    EXPECT_EQ(draft.composition(3), nullptr); // a folder
    EXPECT_EQ(draft.composition(99), nullptr);
    EXPECT_TRUE(draft.cloned.isEmpty()) << "a miss clones nothing";

    // The first request clones the item and its composition; a second request returns the same
    // clone.
    Composition* comp = draft.composition(1);
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(draft.composition(1), comp);
    EXPECT_NE(comp, published.compositionById(1));
    // The cloned item owns the cloned composition, so writes through either one reach the same
    // object.
    EXPECT_EQ(draft.item(1)->composition.get(), comp);
    Layer* solid = draft.layer(comp, 10);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(draft.layer(comp, 10), solid);
    // A layer of another composition, or a null composition, yields null without cloning.
    EXPECT_EQ(draft.layer(comp, 40), nullptr);
    EXPECT_EQ(draft.layer(nullptr, 10), nullptr);
    // One item, one composition and one layer were cloned.
    EXPECT_EQ(draft.cloned.size(), 3); // item, composition, layer

    // Writing into the draft leaves both the published layer and the published snapshot unchanged.
    solid->name = QStringLiteral("Written in the draft");
    EXPECT_EQ(published.layerById(1, 10)->name, QStringLiteral("Red Solid"));
    EXPECT_EQ(project.snapshot().shared(), published.shared());

    // newId advances the shared counter: 41, then 42, leaving 43.
    EXPECT_EQ(draft.newId(), 41);
    EXPECT_EQ(draft.newId(), 42);
    EXPECT_EQ(d()->nextId, 43);
}

TEST_F(ProjectEditTest, IdsTakenByARefusedEditAreNotHandedOutAgain)
{
    EXPECT_FALSE(d()->withComposition(1, QStringLiteral("X"), [](Composition&, Draft& draft) {
        // The id is taken from the counter before the edit is refused.
        draft.newId();
        return false;
    }));
    // Id 41 stays used even though the edit was refused, so the counter reads 42.
    EXPECT_EQ(d()->nextId, 42);
}

TEST_F(ProjectEditTest, EditTextNormalisesRunsAndStoresAtTheTime)
{
    Project::Private* p = d();
    ASSERT_TRUE(p->editText(1, 12, 0.0, QStringLiteral("Edit Text"), [](TextDocument& document) {
        document.setText(QStringLiteral("Hello"));
        // A run whose style equals the document style adds nothing, so it is dropped and runs
        // stays empty.
        document.runs.append(TextRun{0, 2, document.style}); // equal to the document style: dropped
    }));
    // Reads the source text document the property yields at time t.
    const auto documentAt = [&](double t) {
        return findProperty(layer(1, 12)->text.properties, u"sourceText")->valueAtTime(t).value<TextDocument>();
    };
    EXPECT_EQ(documentAt(0).text, QStringLiteral("Hello"));
    EXPECT_TRUE(documentAt(0).runs.isEmpty());

    // With keys, the edit lands on a key at its time, added when missing.
    ASSERT_TRUE(project.editLayer(1, 12, QStringLiteral("Animate"), [](Layer& layer) {
        Property* text = findMutableProperty(layer.text.properties, u"sourceText");
        // Animating at 0 s creates a key there from the current "Hello"; a second key at 4 s then
        // holds the same value.
        text->setAnimated(true, 0.0);
        text->addKeyAt(4.0);
        return true;
    }));
    // At 2 s there is no key, so one is added between the two existing ones, making three with the
    // new key at index 1.
    ASSERT_TRUE(p->editText(1, 12, 2.0, QStringLiteral("Edit Text"),
                            [](TextDocument& document) { document.setText(QStringLiteral("Middle")); }));
    const Property* text = findProperty(layer(1, 12)->text.properties, u"sourceText");
    ASSERT_EQ(text->keyframes.size(), 3);
    EXPECT_EQ(text->keyIndexAt(2.0), 1);
    EXPECT_EQ(documentAt(2.0).text, QStringLiteral("Middle"));
    // The key at 4 s keeps "Hello": only the key at the edit's time changed.
    EXPECT_EQ(documentAt(4.0).text, QStringLiteral("Hello"));
}

TEST_F(ProjectEditTest, WithPropertySetsAValueThroughThePropertyItself)
{
    const PropertyRef ref{1, 11, QStringLiteral("transform.position")};
    // The callback also receives the layer and composition that own the property, as the checks
    // inside it confirm.
    ASSERT_TRUE(d()->withProperty(ref, QStringLiteral("Move"), [](Property& property, Layer& layer, Composition& comp) {
        EXPECT_EQ(layer.id, 11);
        EXPECT_EQ(comp.id, 1);
        property.setValueAtTime(0.0, QPointF(1, 2));
        return true;
    }));
    EXPECT_EQ(project.snapshot().property(ref)->value.toPointF(), QPointF(1, 2));
}

TEST_F(ProjectEditTest, WithKeyframesGroupsKeysPerPropertyInFirstSeenOrder)
{
    QList<QString> calls;
    QList<QList<int>> indexes;
    const QList<KeyRef> keys = {
        {1, 11, QStringLiteral("transform.opacity"), 2.0},
        {1, 10, QStringLiteral("transform.position"), 0.0},
        {1, 11, QStringLiteral("transform.opacity"), 1.0},
        {1, 11, QStringLiteral("transform.opacity"), 1.0000004}, // the same key again
    };
    // Give layer 10's position a key first.
    ASSERT_TRUE(project.editLayer(1, 10, QStringLiteral("Animate"), [](Layer& layer) {
        findMutableProperty(layer.transform, u"position")->setAnimated(true, 0.0);
        return true;
    }));
    QSignalSpy changed(&project, &Project::changed);
    ASSERT_TRUE(d()->withKeyframes(keys, QStringLiteral("Hold Keys"), [&](Property& property, const QList<int>& list) {
        calls.append(property.id());
        indexes.append(list);
        for (int index : list)
            property.convertKeyToHold(index);
        return true;
    }));
    // One call per property in first-seen order: opacity before position.
    EXPECT_EQ(calls, (QList<QString>{QStringLiteral("opacity"), QStringLiteral("position")}));
    // Opacity's indexes are sorted and merged: the key at 1 s is index 0 and the key at 2 s index
    // 1; position has only index 0.
    EXPECT_EQ(indexes, (QList<QList<int>>{{0, 1}, {0}}));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Hold Keys"));
    // The key at 2 s now has hold out-interpolation, and the whole batch counted as a single
    // change.
    EXPECT_EQ(findProperty(layer(1, 11)->transform, u"opacity")->keyframes[1].outInterpolation, InterpolationHold);
}

TEST_F(ProjectEditTest, WithKeyframesRefusesAsAWhole)
{
    const ProjectSnapshot before = project.snapshot();
    QSignalSpy changed(&project, &Project::changed);
    const auto removeKeys = [](Property& property, const QList<int>& list) {
        // Keys are removed from the highest index down so the lower indexes in the list remain
        // valid.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            property.removeKey(list[i]);
        return true;
    };
    struct Case
    {
        QList<KeyRef> keys;
        QString message;
    };
    const Case cases[] = {
        {{}, QStringLiteral("No keyframes were given.")},
        // The first property is edited before the second one fails: nothing of it is published.
        {{{1, 11, QStringLiteral("transform.opacity"), 1.0}, {1, 11, QStringLiteral("transform.rotation"), 2.5}},
         QStringLiteral("'transform.rotation' has no keyframe at 2.5 s.")},
        {{{99, 11, QStringLiteral("transform.opacity"), 1.0}},
         QStringLiteral("Property 'transform.opacity' of layer 11 does not exist.")},
        {{{1, 77, QStringLiteral("transform.opacity"), 1.0}},
         QStringLiteral("Property 'transform.opacity' of layer 77 does not exist.")},
        {{{1, 11, QStringLiteral("effects/3/radius"), 1.0}},
         QStringLiteral("Property 'effects/3/radius' of layer \"Null 1\" does not exist.")},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(d()->withKeyframes(c.keys, QStringLiteral("Delete Keys"), removeKeys));
        EXPECT_EQ(project.lastError(), c.message);
    }
    EXPECT_EQ(project.snapshot().shared(), before.shared());
    EXPECT_TRUE(changed.isEmpty());

    // A callback that returns false refuses the edit, and no message is left.
    const bool refused =
        !d()->withKeyframes({{1, 11, QStringLiteral("transform.opacity"), 1.0}}, QStringLiteral("Delete Keys"),
                            [](Property&, const QList<int>&) { return false; });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(project.lastError().isEmpty());
}

TEST(ProjectUniqueLayerNameTest, NumbersFromOneAndSkipsTakenNames)
{
    struct Case
    {
        QStringList names;
        QString expected;
    };
    const Case cases[] = {
        {{}, QStringLiteral("Null 1")},
        {{QStringLiteral("Null 1"), QStringLiteral("Null 2")}, QStringLiteral("Null 3")},
        {{QStringLiteral("Null"), QStringLiteral("Null 2")}, QStringLiteral("Null 1")},
        {{QStringLiteral("null 1"), QStringLiteral("Null 1 ")}, QStringLiteral("Null 1")},
        {{QStringLiteral("Null 2"), QStringLiteral("Null 1"), QStringLiteral("Null 4")}, QStringLiteral("Null 3")},
    };
    for (const Case& c : cases) {
        // A fresh composition per case, with layer ids counting from 1.
        Composition comp;
        Id id = 1;
        for (const QString& name : c.names)
            comp.layers.append(std::make_shared<Layer>(test::makeTestLayer(LayerTypeNull, id++, 0, name)));
        EXPECT_EQ(Project::Private::uniqueLayerName(comp, QStringLiteral("Null")), c.expected)
            << c.names.join(',').toStdString();
    }
}

TEST(ProjectValidationTest, CompositionSettingsFirstFailingCheckWins)
{
    const QString size = QStringLiteral("Composition width and height must be between 1 and 30000 pixels.");
    const QString rate = QStringLiteral("The composition frame rate must be between 0 and 999 frames per second.");
    const QString duration = QStringLiteral("The composition duration must be longer than zero.");
    const QString colour = QStringLiteral("The background colour is not valid.");
    const QString blur =
        QStringLiteral("Motion blur: shutter angle 0-720, phase -360-360, samples 2-64, adaptive limit 2-256.");
    struct Case
    {
        const char* name;
        std::function<void(CompSettings&)> change;
        QString message;
    };
    const Case cases[] = {
        {"defaults", [](CompSettings&) {}, QString()},
        {"29.97",
         [](CompSettings& s) {
             // 30000/1001 is about 29.97 fps and passes.
             s.frameRate = {30000, 1001};
         },
         QString()},
        {"999 fps",
         [](CompSettings& s) {
             s.frameRate = {999, 1};
         },
         QString()},
        {"1000 fps",
         [](CompSettings& s) {
             // 1000 fps is above the 999 limit.
             s.frameRate = {1000, 1};
         },
         rate},
        {"0/0",
         [](CompSettings& s) {
             // A zero denominator is refused whether or not the numerator is zero.
             s.frameRate = {0, 0};
         },
         rate},
        {"denominator 0",
         [](CompSettings& s) {
             s.frameRate = {30, 0};
         },
         rate},
        {"width 0",
         [](CompSettings& s) {
             // Each side must lie between 1 and 30000; 30000 by 30000 passes.
             s.size = {0, 1080};
         },
         size},
        {"height 30001",
         [](CompSettings& s) {
             s.size = {1920, 30001};
         },
         size},
        {"30000 square",
         [](CompSettings& s) {
             s.size = {30000, 30000};
         },
         QString()},
        {"size before rate",
         [](CompSettings& s) {
             // Both size and rate are invalid, but the size message wins because size is checked
             // first.
             s.size = {0, 0};
             s.frameRate = {1000, 1};
         },
         size},
        {"three days", [](CompSettings& s) { s.duration = 259200; }, QString()},
        {"past three days", [](CompSettings& s) { s.duration = 259200.5; }, duration},
        {"zero duration", [](CompSettings& s) { s.duration = 0; }, duration},
        {"NaN duration", [](CompSettings& s) { s.duration = std::nan(""); }, duration},
        {"invalid colour", [](CompSettings& s) { s.background = QColor(); }, colour},
        {"shutter 720", [](CompSettings& s) { s.shutterAngle = 720; }, QString()},
        {"shutter 721", [](CompSettings& s) { s.shutterAngle = 721; }, blur},
        {"phase -361", [](CompSettings& s) { s.shutterPhase = -361; }, blur},
        {"one sample", [](CompSettings& s) { s.samplesPerFrame = 1; }, blur},
        {"adaptive 257", [](CompSettings& s) { s.adaptiveSampleLimit = 257; }, blur},
    };
    for (const Case& c : cases) {
        CompSettings settings;
        c.change(settings);
        EXPECT_EQ(validateCompSettings(settings), c.message) << c.name;
    }
}

TEST(ProjectValidationTest, LayerChecksSourceSelfNestingAndSchema)
{
    // Comp 5 "Outer" nests comp 1 "Main"; placing either of them into Main would nest Main in itself.
    test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"));
    builder.addSolid(2, QStringLiteral("Red"), QSize(10, 10));
    builder.addFolder(3, QStringLiteral("Folder"));
    builder.addComposition(4, QStringLiteral("Side"));
    builder.addComposition(5, QStringLiteral("Outer"));
    // Layer 50 in Outer uses composition 1 as its source, so Outer contains Main.
    builder.addLayer(5, test::makeTestLayer(LayerTypeFootage, 50, 1));
    const ProjectSnapshot snapshot = builder.snapshot();

    struct Case
    {
        const char* name;
        Layer layer;
        QString message;
    };
    const auto with = [](Layer layer, const std::function<void(Layer&)>& change) {
        change(layer);
        return layer;
    };
    // A solid with solid 2 as its source and a layer whose source is the unrelated composition 4;
    // both are valid.
    const Layer solid = test::makeTestLayer(LayerTypeSolid, 9, 2);
    const Layer precomp = test::makeTestLayer(LayerTypeFootage, 9, 4);
    const QString missing = QStringLiteral("The layer's source item does not exist.");
    const QString noTransform = QStringLiteral("The layer has no transform (build it with schema::makeLayer).");
    const Case cases[] = {
        {"solid", solid, QString()},
        {"precomp of a side composition", precomp, QString()},
        {"text ignores its source", test::makeTestLayer(LayerTypeText, 9, 99), QString()},
        {"null ignores its source", test::makeTestLayer(LayerTypeNull, 9, 3), QString()},
        {"out on in", with(solid, [](Layer& l) { l.out = l.in; }),
         QStringLiteral("A layer's out point must be after its in point.")},
        {"stretch 0", with(solid, [](Layer& l) { l.stretch = 0; }), QStringLiteral("A layer's stretch cannot be 0.")},
        {"stretch NaN", with(solid, [](Layer& l) { l.stretch = std::nan(""); }),
         QStringLiteral("A layer's stretch cannot be 0.")},
        {"missing source", test::makeTestLayer(LayerTypeFootage, 9, 99), missing},
        {"folder source", test::makeTestLayer(LayerTypeAudio, 9, 3), missing},
        {"no source", test::makeTestLayer(LayerTypeSolid, 9, 0), missing},
        {"missing source of a named layer", test::makeTestLayer(LayerTypeFootage, 9, 99, QStringLiteral("Target")),
         QStringLiteral("The source item of layer \"Target\" does not exist.")},
        {"itself", test::makeTestLayer(LayerTypeFootage, 9, 1),
         QStringLiteral("'Main' cannot be placed inside this composition: a composition cannot contain itself.")},
        {"a composition that holds it", test::makeTestLayer(LayerTypeFootage, 9, 5),
         QStringLiteral("'Outer' cannot be placed inside this composition: a composition cannot contain itself.")},
        {"hand-built", with(Layer(), [](Layer& l) { l.out = 1; }), noTransform},
        {"no time-remap schema", with(solid, [](Layer& l) { l.timeRemap = Property(); }), noTransform},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validateLayer(c.layer, snapshot, 1), c.message) << c.name;
}

TEST_F(ProjectEditTest, ExpressionErrorsAreStoredAndClearedByChangesThatMayFixThem)
{
    const PropertyRef moved{1, 11, QStringLiteral("transform.position")};
    const PropertyRef elsewhere{1, 10, QStringLiteral("transform.position")};
    QStringList events;
    // Both signals append to one list so the test can check the order in which they are emitted.
    QObject::connect(&project, &Project::expressionErrorChanged, [&](const PropertyRef& ref, const QString& message) {
        events.append(QStringLiteral("error %1 %2 '%3'").arg(ref.layerId).arg(ref.path, message));
    });
    QObject::connect(&project, &Project::changed, [&](const ChangeSet&) { events.append(QStringLiteral("changed")); });

    project.setExpressionError(moved, QStringLiteral("boom (line 1)"));
    // Repeating the stored text emits nothing.
    project.setExpressionError(moved, QStringLiteral("boom (line 1)")); // the same text: silent
    project.setExpressionError(elsewhere, QStringLiteral("other"));
    EXPECT_EQ(project.expressionError(moved), QStringLiteral("boom (line 1)"));
    // Clears the setup events so only what the edit emits is compared.
    events.clear();

    ASSERT_TRUE(project.editLayer(1, 11, QStringLiteral("Move"), [](Layer& layer) {
        setPropertyValue(layer.transform, u"position", QPointF(3, 3));
        return true;
    }));
    // Editing layer 11's position clears that property's error before changed is emitted; layer
    // 10's error is untouched.
    EXPECT_EQ(events, (QStringList{QStringLiteral("error 11 transform.position ''"), QStringLiteral("changed")}));
    EXPECT_TRUE(project.expressionError(moved).isEmpty());
    EXPECT_EQ(project.expressionError(elsewhere), QStringLiteral("other"));

    events.clear();
    // Clearing an already cleared error emits nothing, so the two calls produce one event.
    project.setExpressionError(elsewhere, QString());
    project.setExpressionError(elsewhere, QString());
    EXPECT_EQ(events, QStringList{QStringLiteral("error 10 transform.position ''")});
}

} // namespace
} // namespace qv::model
