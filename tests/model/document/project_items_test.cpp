/*
 * Tests Project's item operations: creating folders, compositions, solids and imported footage,
 * building a composition from footage, deleting with or without force, moving between folders, and
 * edits that describe an item or the project settings. Each test starts from itemsFixture, whose
 * layers use items through sources, a parent, a track matte and a layer-picker effect parameter,
 * so deletion meets real uses. Refusals are checked as tables: each case must return 0 or false,
 * set lastError to an exact message and leave the shared snapshot, history and signals untouched.
 * The draft tests open a Draft on Project::Private to drive findOrCreateSolid inside one edit
 * before any commit.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project_items.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_meta.h"

#include "support/project_builder.h"
#include "support/project_compare.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qv::model {
namespace {

// Lists ids in the snapshot's stored item order, so tests can check both membership and ordering
// against a literal list.
QList<Id> itemIds(const ProjectSnapshot& snapshot)
{
    QList<Id> ids;
    for (const auto& item : snapshot->items)
        ids.append(item->id);
    return ids;
}

// A footage-type layer whose source is the given item, which counts as a use of that item.
Layer usingLayer(Id id, Id source, const QString& name = QString())
{
    return test::makeTestLayer(LayerTypeFootage, id, source, name);
}

// Folder 1 "Media" holds clip 2 (used twice by Main) and still 3 (unused); comp 4 "Main" at the top holds the two clip
// layers 40 and 41, a null 42 parented to 41, a solid layer 43 matted by 40 with an effect pointing at 41, and
// layer 44 showing comp 7. Folder 6 "Precomps" holds comp 7 "Inner", whose layer 70 shows clip 8, also in folder 6.
// Solid 5 is a white 1920 x 1080 solid named "Backdrop" inside folder 1.
ProjectSnapshot itemsFixture()
{
    test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Media"));
    // addFootage returns the stored item, so its path is set in place. The last argument is the
    // parent folder, here folder 1.
    builder.addFootage(2, QStringLiteral("clip.mov"), QSize(640, 480), 10.0, FootageKindVideo, 1).footage.path =
        QStringLiteral("/media/clip.mov");
    builder.addFootage(3, QStringLiteral("still.png"), QSize(64, 64), 0.0, FootageKindStill, 1);
    builder.addComposition(4, QStringLiteral("Main"));
    builder.addSolid(5, QStringLiteral("Backdrop"), QSize(1920, 1080), Qt::white, 1);
    builder.addFolder(6, QStringLiteral("Precomps"));
    builder.addComposition(7, QStringLiteral("Inner"), QSize(1920, 1080), 10.0, 6);
    builder.addFootage(8, QStringLiteral("inner.mov"), QSize(320, 240), 5.0, FootageKindVideo, 6);

    builder.addLayer(4, usingLayer(40, 2, QStringLiteral("A")));
    builder.addLayer(4, usingLayer(41, 2, QStringLiteral("B")));
    // The null is parented to clip layer 41, so a forced deletion of the clip must clear this
    // parent.
    Layer null = test::makeTestLayer(LayerTypeNull, 42, 0, QStringLiteral("Rig"));
    null.parent = 41;
    builder.addLayer(4, null);
    Layer matted = test::makeTestLayer(LayerTypeSolid, 43, 5, QStringLiteral("Matted"));
    // Layer 40 serves as the track matte, another reference that removing layer 40 has to clear.
    matted.matte = 40;
    matted.matteType = TrackMatteTypeAlpha;
    Effect effect;
    effect.id = 430;
    effect.matchName = QStringLiteral("test.layerPicker");
    // A layer-valued effect parameter, defaulting to 0, that points at layer 41. Forced deletion
    // sets it back to 0.
    Property picker(std::make_shared<PropertyMeta>("layer", "Layer", ValueTypeLayer, QVariant::fromValue(qint64(0))));
    picker.value = QVariant::fromValue(qint64(41));
    effect.params = {picker};
    matted.effects = {effect};
    builder.addLayer(4, matted);
    // A layer whose source is composition 7, so a composition counts as an item in use.
    builder.addLayer(4, usingLayer(44, 7, QStringLiteral("Nested")));
    // A nested use: clip 8 is used only inside Inner, which Main uses in turn.
    builder.addLayer(7, usingLayer(70, 8));
    return builder.snapshot();
}

class ProjectItemsTest : public ::testing::Test
{
protected:
    void SetUp() override { project.reset(itemsFixture()); }

    // Looks the id up in the current snapshot; missing ids give nullptr.
    const Item* item(Id id) { return project.snapshot().itemById(id); }
    const Layer* layer(Id comp, Id id) { return project.snapshot().layerById(comp, id); }

    Project project;
};

// --- Creating items

TEST_F(ProjectItemsTest, NewItemsTakeTheirDefaultsAndLandInIdOrder)
{
    // An empty name becomes "Untitled Folder", and the folder goes into folder 6.
    const Id folder = project.newFolder(QString(), 6);
    ASSERT_NE(folder, 0);
    EXPECT_EQ(item(folder)->name, QStringLiteral("Untitled Folder"));
    EXPECT_EQ(item(folder)->type, ItemTypeFolder);
    EXPECT_EQ(item(folder)->parent, 6);
    EXPECT_EQ(project.undoText(), QStringLiteral("New Folder"));

    CompSettings settings;
    // With the name cleared, the composition is named "Comp".
    settings.name.clear();
    settings.duration = 7.5;
    const Id comp = project.newComposition(settings, folder);
    ASSERT_NE(comp, 0);
    EXPECT_EQ(item(comp)->name, QStringLiteral("Comp"));
    EXPECT_EQ(item(comp)->parent, folder);
    const Composition* composition = project.snapshot().compositionById(comp);
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->id, comp);
    EXPECT_EQ(composition->duration, 7.5);
    // The work area spans the whole duration, from 0 to 7.5.
    EXPECT_EQ(composition->workArea, std::make_pair(0.0, 7.5));
    EXPECT_TRUE(composition->layers.isEmpty());
    EXPECT_EQ(project.undoText(), QStringLiteral("New Composition"));

    const Id solid = project.newSolid(QString(), QSize(30, 20), QColor(255, 0, 0), folder);
    ASSERT_NE(solid, 0);
    // An unnamed solid is named after its colour in hex followed by "Solid".
    EXPECT_EQ(item(solid)->name, QStringLiteral("#ff0000 Solid"));
    EXPECT_EQ(item(solid)->parent, folder);
    EXPECT_EQ(item(solid)->solidSize, QSize(30, 20));
    EXPECT_EQ(project.undoText(), QStringLiteral("New Solid"));

    ItemFootage footage;
    footage.path = QStringLiteral("/media/shots/clip.mov");
    // A loop count of 0 is stored as 1, and with no name given the item takes the file name from
    // the path.
    footage.loopCount = 0;
    const Id imported = project.importFootage(footage, QString(), 0);
    ASSERT_NE(imported, 0);
    EXPECT_EQ(item(imported)->name, QStringLiteral("clip.mov"));
    EXPECT_EQ(item(imported)->footage.loopCount, 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Import"));

    const QList<Id> ids = itemIds(project.snapshot());
    // Items stay in ascending id order, with the newest import last.
    EXPECT_TRUE(std::is_sorted(ids.cbegin(), ids.cend()));
    EXPECT_EQ(ids.last(), imported);
    EXPECT_TRUE(project.lastError().isEmpty());
}

TEST_F(ProjectItemsTest, CreationRefusalsChangeNothing)
{
    CompSettings tooWide;
    tooWide.size = QSize(30001, 100);
    ItemFootage pathless;

    // Each case pairs a creation call with the exact message its refusal must leave in lastError.
    struct Case
    {
        const char* name;
        std::function<Id()> run;
        QString message;
    };
    // The cases also fix the order of checks: the missing folder 99 is reported even though that
    // solid's size and colour are invalid too. A composition id (4) is refused as a parent with
    // the folder message. A missing item gets "Item 99", while named items are quoted.
    const QList<Case> cases = {
        {"folder under a footage item", [&] { return project.newFolder(QStringLiteral("F"), 2); },
         QStringLiteral("Folder 2 does not exist.")},
        {"folder under a missing id", [&] { return project.newFolder(QStringLiteral("F"), 99); },
         QStringLiteral("Folder 99 does not exist.")},
        {"composition in a comp", [&] { return project.newComposition(CompSettings(), 4); },
         QStringLiteral("Folder 4 does not exist.")},
        {"composition too wide", [&] { return project.newComposition(tooWide, 0); },
         QStringLiteral("Composition width and height must be between 1 and 30000 pixels.")},
        {"solid too wide", [&] { return project.newSolid(QString(), QSize(30001, 10), Qt::red, 0); },
         QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour.")},
        {"solid of an invalid colour", [&] { return project.newSolid(QString(), QSize(10, 10), QColor(), 0); },
         QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour.")},
        {"solid in a missing folder", [&] { return project.newSolid(QString(), QSize(0, 0), QColor(), 99); },
         QStringLiteral("Folder 99 does not exist.")},
        {"footage without a path", [&] { return project.importFootage(pathless, QString(), 0); },
         QStringLiteral("Footage needs a file path.")},
        {"composition from a folder", [&] { return project.newCompositionFromFootage(1, 0); },
         QStringLiteral("\"Media\" is not footage.")},
        {"composition from a composition", [&] { return project.newCompositionFromFootage(7, 0); },
         QStringLiteral("\"Inner\" is not footage.")},
        {"composition from a missing item", [&] { return project.newCompositionFromFootage(99, 0); },
         QStringLiteral("Item 99 is not footage.")},
    };
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh spy per case, so each case shows on its own that nothing was emitted.
        QSignalSpy changed(&project, &Project::changed);
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(project.lastError(), c.message);
        EXPECT_EQ(project.snapshot().shared(), before.shared());
        // A refused creation leaves the single "Open" entry.
        EXPECT_EQ(project.historyLabels().size(), 1);
        EXPECT_TRUE(changed.isEmpty());
    }
}

// --- A composition from footage

TEST_F(ProjectItemsTest, CompositionFromFootageFollowsTheClipAndUndoesInOneStep)
{
    ItemFootage footage;
    footage.kind = FootageKindVideo;
    footage.path = QStringLiteral("/media/shot.final.mov");
    footage.width = 1280;
    footage.height = 720;
    // The rate is given as a numerator and denominator; the new composition must copy it
    // unchanged.
    footage.frameRate = {24000, 1001};
    footage.duration = 12.0;
    footage.loopCount = 2;
    footage.hasVideo = true;
    // The name is passed explicitly this time; the composition name below drops only the last
    // extension.
    const Id clip = project.importFootage(footage, QStringLiteral("shot.final.mov"), 0);
    ASSERT_NE(clip, 0);
    const ProjectSnapshot before = project.snapshot();
    const int historySize = project.historyLabels().size();

    QSignalSpy changed(&project, &Project::changed);
    // The new composition goes into folder 6.
    const Id comp = project.newCompositionFromFootage(clip, 6);
    ASSERT_NE(comp, 0) << project.lastError().toStdString();
    EXPECT_TRUE(project.lastError().isEmpty());
    EXPECT_FALSE(project.isInBatch());

    EXPECT_EQ(item(comp)->name, QStringLiteral("shot.final"));
    EXPECT_EQ(item(comp)->parent, 6);
    const Composition* composition = project.snapshot().compositionById(comp);
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->size, QSize(1280, 720));
    EXPECT_EQ(composition->frameRate, (FrameRate{24000, 1001}));
    // The duration is the clip's 12 seconds times its loop count of 2, giving 24.
    EXPECT_DOUBLE_EQ(composition->duration, 24.0);
    ASSERT_EQ(composition->layers.size(), 1);
    // The composition gets one footage layer, showing the clip from 0 to 24 and starting at 0.
    const Layer& clipLayer = *composition->layers.first();
    EXPECT_EQ(clipLayer.source, clip);
    EXPECT_EQ(clipLayer.type, LayerTypeFootage);
    EXPECT_DOUBLE_EQ(clipLayer.in, 0.0);
    EXPECT_DOUBLE_EQ(clipLayer.out, 24.0);
    EXPECT_DOUBLE_EQ(clipLayer.startTime, 0.0);

    // One report and one history entry for both edits.
    ASSERT_EQ(changed.size(), 1);
    const ChangeSet change = changed.at(0).at(0).value<ChangeSet>();
    EXPECT_EQ(change.label, QStringLiteral("New Composition from Footage"));
    // Only the composition is reported as added, even though a layer was placed as well.
    EXPECT_EQ(change.addedItems, QList<Id>{comp});
    EXPECT_EQ(project.historyLabels().size(), historySize + 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("New Composition from Footage"));

    // One undo removes both the composition and its layer, restoring the exact earlier state.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(project.snapshot().shared(), before.shared());
    EXPECT_EQ(project.snapshot().itemById(comp), nullptr);
}

TEST_F(ProjectItemsTest, CompositionFromSolidOrAudioKeepsTheDefaultsTheSourceDoesNotSet)
{
    const Id solid = project.newSolid(QStringLiteral("Square"), QSize(500, 500), Qt::blue, 0);
    // A solid gives its size; the frame rate (30/1) and the duration (10) stay at the composition
    // defaults, and the layer is a solid layer.
    const Id solidComp = project.newCompositionFromFootage(solid, 0);
    ASSERT_NE(solidComp, 0) << project.lastError().toStdString();
    const Composition* fromSolid = project.snapshot().compositionById(solidComp);
    EXPECT_EQ(fromSolid->size, QSize(500, 500));
    EXPECT_EQ(fromSolid->frameRate, (FrameRate{30, 1}));
    EXPECT_EQ(fromSolid->duration, 10.0);
    EXPECT_EQ(fromSolid->layers.first()->type, LayerTypeSolid);

    ItemFootage audio;
    audio.kind = FootageKindAudio;
    audio.path = QStringLiteral("/media/voice.over.wav");
    audio.duration = 42.5;
    audio.frameRate = {48000, 1};
    audio.hasAudio = true;
    // For audio the name again drops only ".wav". The size stays at 1920 x 1080, and the audio's
    // 48000/1 rate is not taken as the frame rate, which stays 30/1. Only the duration, 42.5,
    // comes from the file, and the layer is an audio layer.
    const Id sound = project.importFootage(audio, QString(), 0);
    const Id audioComp = project.newCompositionFromFootage(sound, 0);
    ASSERT_NE(audioComp, 0) << project.lastError().toStdString();
    EXPECT_EQ(item(audioComp)->name, QStringLiteral("voice.over"));
    const Composition* fromAudio = project.snapshot().compositionById(audioComp);
    EXPECT_EQ(fromAudio->size, QSize(1920, 1080));
    EXPECT_EQ(fromAudio->frameRate, (FrameRate{30, 1}));
    EXPECT_EQ(fromAudio->duration, 42.5);
    EXPECT_EQ(fromAudio->layers.first()->type, LayerTypeAudio);
}

TEST_F(ProjectItemsTest, RefusedCompositionFromFootageLeavesNoTraceOrStaysInTheOuterBatch)
{
    ItemFootage broken;
    broken.kind = FootageKindVideo;
    broken.path = QStringLiteral("/media/broken.mov");
    broken.duration = 3.0;
    // A 0/0 frame rate, which the new composition's rate check refuses.
    broken.frameRate = {0, 0};
    const Id clip = project.importFootage(broken, QString(), 0);
    const QString rateMessage =
        QStringLiteral("The composition frame rate must be between 0 and 999 frames per second.");

    const ProjectSnapshot before = project.snapshot();
    const QStringList history = project.historyLabels();
    QSignalSpy changed(&project, &Project::changed);
    // The refusal leaves no open batch, no changed state, no history entry and no signal.
    EXPECT_EQ(project.newCompositionFromFootage(clip, 0), 0);
    EXPECT_EQ(project.lastError(), rateMessage);
    EXPECT_FALSE(project.isInBatch());
    EXPECT_EQ(project.snapshot().shared(), before.shared());
    EXPECT_EQ(project.historyLabels(), history);
    EXPECT_TRUE(changed.isEmpty());

    // Nested: the outer batch stays open at its depth and one endBatch closes it.
    project.beginBatch(QStringLiteral("Outer"), Project::NotifyAtEnd);
    // Inside an outer batch the refusal still closes whatever it opened itself, so only the outer
    // level remains.
    EXPECT_EQ(project.newCompositionFromFootage(clip, 0), 0);
    EXPECT_EQ(project.lastError(), rateMessage);
    EXPECT_TRUE(project.isInBatch());
    // One endBatch is enough to close the outer batch.
    project.endBatch();
    EXPECT_FALSE(project.isInBatch());
}

// --- Deleting

TEST_F(ProjectItemsTest, DeletingAFolderTakesWhatIsOnlyUsedInside)
{
    // Inner (7) is used by Main; take that layer away first so the folder's contents are used only inside it.
    ASSERT_TRUE(project.editLayer(4, 44, QStringLiteral("Unhook"), [](Layer& layer) {
        layer.type = LayerTypeNull;
        layer.source = 0;
        return true;
    }));

    // Deleting the folder takes its contents along, and result.deleted lists the folder and both
    // items in id order.
    const DeleteItemsResult result = project.deleteItems({6}, false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.deleted, (QList<Id>{6, 7, 8}));
    EXPECT_TRUE(result.uses.isEmpty());
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_TRUE(project.lastError().isEmpty());
    EXPECT_EQ(itemIds(project.snapshot()), (QList<Id>{1, 2, 3, 4, 5}));
    // The undo label counts the deleted items.
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete 3 Items"));
}

TEST_F(ProjectItemsTest, DeletingWithoutForceKeepsItemsInUseAndTheirFolders)
{
    // Folder 1 holds the unused still, the clip used twice by Main and the solid used once by Main.
    const DeleteItemsResult result = project.deleteItems({1}, false);
    const QString message = QStringLiteral("'clip.mov' is used by 2 layer(s) in Main.\n"
                                           "'Backdrop' is used by 1 layer(s) in Main.\n"
                                           "Items in use were not deleted.");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.deleted, QList<Id>{3});
    // Each use reads item, composition, layer: {2, 4, 40} is clip 2 shown by layer 40 in Main.
    EXPECT_EQ(result.uses, (QList<ItemUse>{{2, 4, 40}, {2, 4, 41}, {5, 4, 43}}));
    // The message has one line per item in use, with its layer count and composition, then a
    // closing line.
    EXPECT_EQ(result.message, message);
    EXPECT_EQ(project.lastError(), message);
    EXPECT_EQ(itemIds(project.snapshot()), (QList<Id>{1, 2, 4, 5, 6, 7, 8}));
    // Without force no layer is removed from Main.
    EXPECT_EQ(project.snapshot().compositionById(4)->layers.size(), 5);
    // With one item deleted, the label is singular.
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Item"));
}

TEST_F(ProjectItemsTest, AnItemUsedOnlyByAKeptCompositionStaysToo)
{
    // Inner stays because Main shows it, so the clip inside Inner must stay as well.
    const DeleteItemsResult result = project.deleteItems({6}, false);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.deleted.isEmpty());
    EXPECT_EQ(result.uses, (QList<ItemUse>{{7, 4, 44}, {8, 7, 70}}));
    EXPECT_EQ(result.message, QStringLiteral("'Inner' is used by 1 layer(s) in Main.\n"
                                             "'inner.mov' is used by 1 layer(s) in Inner.\n"
                                             "Items in use were not deleted."));
    EXPECT_EQ(project.lastError(), result.message);
    // Nothing was deleted, so no step was recorded.
    EXPECT_EQ(project.historyLabels().size(), 1);
    // Every layer still names an existing source.
    const ProjectSnapshot now = project.snapshot();
    for (Id comp : {Id(4), Id(7)}) {
        for (const auto& shown : now.compositionById(comp)->layers) {
            if (shown->source != 0) {
                EXPECT_NE(now.itemById(shown->source), nullptr) << "layer " << shown->id;
            }
        }
    }

    // Forced, the nested use inside the deleted composition is no use at all.
    const DeleteItemsResult forced = project.deleteItems({6}, true);
    EXPECT_TRUE(forced.ok);
    EXPECT_EQ(forced.deleted, (QList<Id>{6, 7, 8}));
    EXPECT_EQ(forced.uses, (QList<ItemUse>{{7, 4, 44}}));
    EXPECT_EQ(forced.message, QStringLiteral("'Inner' is used by 1 layer(s) in Main."));
    EXPECT_TRUE(project.lastError().isEmpty());
    EXPECT_EQ(project.snapshot().compositionById(4)->layerIndex(44), -1);
}

TEST_F(ProjectItemsTest, ForcedDeletionRemovesTheUsingLayersAndEveryReferenceToThem)
{
    // Forcing deletes the clip and the two Main layers that show it.
    const DeleteItemsResult result = project.deleteItems({2}, true);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.deleted, QList<Id>{2});
    EXPECT_EQ(result.uses, (QList<ItemUse>{{2, 4, 40}, {2, 4, 41}}));
    EXPECT_EQ(result.message, QStringLiteral("'clip.mov' is used by 2 layer(s) in Main."));
    EXPECT_TRUE(project.lastError().isEmpty());
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Item"));

    const Composition* main = project.snapshot().compositionById(4);
    ASSERT_EQ(main->layers.size(), 3);
    EXPECT_EQ(main->layerIndex(40), -1);
    EXPECT_EQ(main->layerIndex(41), -1);
    // The null that was parented to layer 41 loses its parent.
    EXPECT_EQ(layer(4, 42)->parent, 0);
    const Layer* matted = layer(4, 43);
    // The matte reference to layer 40 and its matte type are both cleared.
    EXPECT_EQ(matted->matte, 0);
    EXPECT_EQ(matted->matteType, TrackMatteTypeNone);
    // The effect's layer parameter, which pointed at 41, is reset to 0.
    EXPECT_EQ(matted->effects.first().params.first().value.toLongLong(), 0);
    EXPECT_EQ(project.snapshot().itemById(2), nullptr);

    // One undo brings back both layers and the parent link.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(project.snapshot().compositionById(4)->layers.size(), 5);
    EXPECT_EQ(layer(4, 42)->parent, 41);
}

TEST_F(ProjectItemsTest, DeletionListsAreCheckedWholeAndCountedOnce)
{
    const ProjectSnapshot before = project.snapshot();
    // One unknown id refuses the whole list, so items 3 and 8 are not deleted either.
    const DeleteItemsResult missing = project.deleteItems({3, 99, 8}, true);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.deleted.isEmpty());
    EXPECT_EQ(missing.message, QStringLiteral("Item 99 does not exist."));
    EXPECT_EQ(project.lastError(), missing.message);
    EXPECT_EQ(project.snapshot().shared(), before.shared());

    // A repeated id is deleted once, and the label stays singular.
    const DeleteItemsResult twice = project.deleteItems({3, 3}, false);
    EXPECT_TRUE(twice.ok);
    EXPECT_EQ(twice.deleted, QList<Id>{3});
    EXPECT_EQ(project.undoText(), QStringLiteral("Delete Item"));
}

// --- Moving and describing

TEST_F(ProjectItemsTest, MovingIsAllOrNothing)
{
    // The new folder Sub sits inside folder 1, so folder 1 is its ancestor.
    const Id sub = project.newFolder(QStringLiteral("Sub"), 1);
    const ProjectSnapshot before = project.snapshot();

    // Moving folder 1 into its own child counts as moving it into itself, and the whole move, item
    // 3 included, is refused.
    EXPECT_FALSE(project.moveItems({3, 1}, sub));
    EXPECT_EQ(project.lastError(), QStringLiteral("A folder cannot be moved into itself."));
    EXPECT_EQ(project.snapshot().shared(), before.shared());
    EXPECT_FALSE(project.moveItems({sub}, sub));
    EXPECT_EQ(project.lastError(), QStringLiteral("A folder cannot be moved into itself."));
    // An unknown id refuses the move of every listed item.
    EXPECT_FALSE(project.moveItems({3, 99}, 6));
    EXPECT_EQ(project.lastError(), QStringLiteral("Item 99 does not exist."));
    // Item 2 is footage, so it cannot serve as a target folder.
    EXPECT_FALSE(project.moveItems({3}, 2));
    EXPECT_EQ(project.lastError(), QStringLiteral("Folder 2 does not exist."));
    EXPECT_EQ(project.snapshot().shared(), before.shared());

    // Footage and a folder can move together in one step.
    ASSERT_TRUE(project.moveItems({3, 6}, sub));
    EXPECT_EQ(item(3)->parent, sub);
    EXPECT_EQ(item(6)->parent, sub);
    EXPECT_EQ(project.undoText(), QStringLiteral("Move Items"));
    // Target 0 is the top level.
    ASSERT_TRUE(project.moveItems({sub}, 0));
    EXPECT_EQ(item(sub)->parent, 0);
}

TEST_F(ProjectItemsTest, DescribingEditsWriteOneFieldGroup)
{
    // The name is stored verbatim, spaces included; only a blank name is refused.
    ASSERT_TRUE(project.setItemName(3, QStringLiteral(" padded ")));
    EXPECT_EQ(item(3)->name, QStringLiteral(" padded "));
    EXPECT_EQ(project.undoText(), QStringLiteral("Rename"));

    ASSERT_TRUE(project.setItemComment(3, QStringLiteral("keep for later")));
    EXPECT_EQ(item(3)->comment, QStringLiteral("keep for later"));
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Comment"));

    // The label is an index into the project's label names.
    ASSERT_TRUE(project.setItemLabel(3, 2));
    EXPECT_EQ(item(3)->label, 2);
    EXPECT_EQ(project.undoText(), QStringLiteral("Change Label"));

    // interpretFootage stores the whole record, path included; 9999 is the largest loop count
    // accepted.
    ItemFootage footage = item(2)->footage;
    footage.path = QStringLiteral("/media/other.mov");
    footage.loopCount = 9999;
    footage.frameRateOverridden = true;
    footage.frameRateOverride = {25, 1};
    ASSERT_TRUE(project.interpretFootage(2, footage));
    EXPECT_EQ(item(2)->footage, footage);
    EXPECT_EQ(project.undoText(), QStringLiteral("Interpret Footage"));

    // Changing a solid's settings leaves its name alone, even though an unnamed solid is named
    // after its colour.
    ASSERT_TRUE(project.setSolidSettings(5, QSize(64, 32), Qt::green));
    EXPECT_EQ(item(5)->solidSize, QSize(64, 32));
    EXPECT_EQ(item(5)->solidColor, QColor(Qt::green));
    EXPECT_EQ(item(5)->name, QStringLiteral("Backdrop"));
    EXPECT_EQ(project.undoText(), QStringLiteral("Solid Settings"));

    // Both ends of the accepted sample-rate range pass.
    for (int rate : {8000, 384000}) {
        ProjectSettings settings;
        settings.sampleRate = rate;
        settings.stillDuration = 4.0;
        ASSERT_TRUE(project.setProjectSettings(settings)) << rate;
        EXPECT_EQ(project.snapshot()->settings.sampleRate, rate);
        EXPECT_EQ(project.snapshot()->settings.stillDuration, 4.0);
    }
    EXPECT_EQ(project.undoText(), QStringLiteral("Project Settings"));
}

TEST_F(ProjectItemsTest, DescribingRefusalsChangeNothing)
{
    // A copy of the clip's valid record; each variant below breaks one rule.
    ItemFootage valid = item(2)->footage;
    ItemFootage pathless = valid;
    pathless.path.clear();
    ItemFootage tooManyLoops = valid;
    // The path is set so that the loop count is the only fault.
    tooManyLoops.path = QStringLiteral("/media/clip.mov");
    tooManyLoops.loopCount = 10000;
    ItemFootage noLoops = tooManyLoops;
    noLoops.loopCount = 0;
    ItemFootage zeroRate = tooManyLoops;
    zeroRate.loopCount = 1;
    zeroRate.frameRateOverridden = true;
    // The rate override is enabled with a 0/1 rate.
    zeroRate.frameRateOverride = {0, 1};
    ProjectSettings lowRate;
    lowRate.sampleRate = 7999;
    ProjectSettings uneven;
    uneven.labelNames = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    uneven.labelColors = {Qt::red, Qt::green};
    ProjectSettings noLabels;
    noLabels.labelNames.clear();
    noLabels.labelColors.clear();
    // The number of label names is the first index that is out of range.
    const int labelCount = project.snapshot()->settings.labelNames.size();

    struct Case
    {
        const char* name;
        std::function<bool()> run;
        QString message;
    };
    // The cases fix the order of checks. A blank name is refused before the item is looked up. A
    // label out of range is refused before the item is looked up, so -1 on item 99 reports the
    // label. A valid label on item 99 reports the missing item.
    const QList<Case> cases = {
        {"blank name", [&] { return project.setItemName(3, QStringLiteral("   ")); },
         QStringLiteral("A name cannot be empty.")},
        {"blank name of a missing item", [&] { return project.setItemName(99, QString()); },
         QStringLiteral("A name cannot be empty.")},
        {"rename a missing item", [&] { return project.setItemName(99, QStringLiteral("x")); },
         QStringLiteral("Item 99 does not exist.")},
        {"comment on a missing item", [&] { return project.setItemComment(99, QStringLiteral("x")); },
         QStringLiteral("Item 99 does not exist.")},
        {"negative label of a missing item", [&] { return project.setItemLabel(99, -1); },
         QStringLiteral("Label -1 does not exist.")},
        {"label past the names", [&] { return project.setItemLabel(3, labelCount); },
         QStringLiteral("Label %1 does not exist.").arg(labelCount)},
        {"label of a missing item", [&] { return project.setItemLabel(99, 0); },
         QStringLiteral("Item 99 does not exist.")},
        {"interpret a solid", [&] { return project.interpretFootage(5, valid); },
         QStringLiteral("\"Backdrop\" is not footage.")},
        {"interpret without a path", [&] { return project.interpretFootage(2, pathless); },
         QStringLiteral("Footage needs a file path.")},
        {"interpret at a zero rate", [&] { return project.interpretFootage(2, zeroRate); },
         QStringLiteral("The frame rate must be greater than zero.")},
        {"interpret 10000 loops", [&] { return project.interpretFootage(2, tooManyLoops); },
         QStringLiteral("The loop count must be between 1 and 9999.")},
        {"interpret no loops", [&] { return project.interpretFootage(2, noLoops); },
         QStringLiteral("The loop count must be between 1 and 9999.")},
        {"7999 Hz", [&] { return project.setProjectSettings(lowRate); },
         QStringLiteral("The sample rate must be between 8000 and 384000 Hz.")},
        {"three names, two colours", [&] { return project.setProjectSettings(uneven); },
         QStringLiteral("Label names and colours must have the same, non-zero count.")},
        {"no labels", [&] { return project.setProjectSettings(noLabels); },
         QStringLiteral("Label names and colours must have the same, non-zero count.")},
        {"solid settings of footage", [&] { return project.setSolidSettings(2, QSize(10, 10), Qt::red); },
         QStringLiteral("\"clip.mov\" is not a solid.")},
        {"solid settings too large", [&] { return project.setSolidSettings(5, QSize(10, 30001), Qt::red); },
         QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour.")},
    };
    const ProjectSnapshot before = project.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(&project, &Project::changed);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(project.lastError(), c.message);
        EXPECT_EQ(project.snapshot().shared(), before.shared());
        EXPECT_TRUE(changed.isEmpty());
    }
}

TEST_F(ProjectItemsTest, EditsThatChangeNothingPublishNothing)
{
    const ProjectSnapshot start = project.snapshot();
    // References into the held snapshot, whose values the cases pass back unchanged.
    const Item& clip = *start.itemById(2);
    const Item& solid = *start.itemById(5);
    const ProjectSettings settings = start->settings;

    struct Case
    {
        const char* name;
        std::function<bool()> run;
    };
    // Each case hands back values equal to the stored ones. Such calls succeed but must publish,
    // record and signal nothing.
    const QList<Case> cases = {
        {"same name", [&] { return project.setItemName(3, QStringLiteral("still.png")); }},
        {"same comment", [&] { return project.setItemComment(3, QString()); }},
        {"same label", [&] { return project.setItemLabel(3, 0); }},
        {"same folder",
         [&] {
             // Items 2 and 3 are already in folder 1.
             return project.moveItems({2, 3}, 1);
         }},
        {"no items to move", [&] { return project.moveItems({}, 6); }},
        {"same footage", [&] { return project.interpretFootage(2, clip.footage); }},
        {"same solid", [&] { return project.setSolidSettings(5, solid.solidSize, solid.solidColor); }},
        {"same project settings", [&] { return project.setProjectSettings(settings); }},
        {"nothing to delete", [&] { return project.deleteItems({}, false).deleted.isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changed(&project, &Project::changed);
        QSignalSpy undoState(&project, &Project::undoStateChanged);
        EXPECT_TRUE(c.run());
        EXPECT_TRUE(project.lastError().isEmpty());
        EXPECT_EQ(project.snapshot().shared(), start.shared());
        EXPECT_EQ(project.historyLabels().size(), 1);
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_TRUE(undoState.isEmpty());
    }
}

// --- Draft operations

TEST_F(ProjectItemsTest, FindOrCreateSolidReusesAnyMatchingSolid)
{
    // Tests reach into Private here to drive Draft directly and to read nextId.
    Project::Private* d = Project::Private::get(project);
    const qint64 nextId = d->nextId;
    {
        // The draft edits draft.data; this block never commits it.
        Draft draft(d);
        // Solid 5 is white and full-frame, named "Backdrop" inside folder "Media".
        EXPECT_EQ(draft.findOrCreateSolid(QString(), QSize(1920, 1080), QColor(255, 255, 255)), 5);
        EXPECT_EQ(draft.findOrCreateSolid(QStringLiteral("Backdrop"), QSize(1920, 1080), Qt::white), 5);
        // Reusing a solid adds no item and does not advance the id counter.
        EXPECT_EQ(draft.data->items.size(), project.snapshot()->items.size());
        EXPECT_EQ(d->nextId, nextId);
    }
    {
        // Another name makes a new solid, in a new "Solids" folder at the top.
        Draft draft(d);
        // The name "Plate" matches no existing solid, so a new solid is made.
        const Id made = draft.findOrCreateSolid(QStringLiteral("Plate"), QSize(1920, 1080), Qt::white);
        // A view over the draft's data, so ids created in the draft can be looked up before any
        // commit.
        const ProjectSnapshot view(draft.data);
        const Item* solid = view.itemById(made);
        ASSERT_NE(solid, nullptr);
        const Item* folder = view.itemById(solid->parent);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->name, QStringLiteral("Solids"));
        EXPECT_EQ(folder->type, ItemTypeFolder);
        EXPECT_EQ(folder->parent, 0);
        EXPECT_EQ(solid->name, QStringLiteral("Plate"));
        // A second request in the same edit finds the new solid.
        EXPECT_EQ(draft.findOrCreateSolid(QString(), QSize(1920, 1080), Qt::white), 5);
        // The exact name finds the solid made earlier in this same draft.
        EXPECT_EQ(draft.findOrCreateSolid(QStringLiteral("Plate"), QSize(1920, 1080), Qt::white), made);
    }
}

TEST(ProjectItemsDraftTest, FindOrCreateSolidMakesTheSolidsFolderOnceAndUsesTheNewestOne)
{
    test::ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Solids"));
    builder.addFolder(2, QStringLiteral("Solids"));
    // Folder 3 is named "Solids" too but sits inside folder 1, so it is not a candidate.
    builder.addFolder(3, QStringLiteral("Solids"), 1); // not at the top level
    Project project;
    project.reset(builder.snapshot());
    Project::Private* d = Project::Private::get(project);
    Draft draft(d);
    // No solid exists, so one is made, named after its colour, in folder 2, the newest of the
    // top-level "Solids" folders.
    const Id solid = draft.findOrCreateSolid(QString(), QSize(1920, 1080), Qt::white);
    const ProjectSnapshot view(draft.data);
    EXPECT_EQ(view.itemById(solid)->name, QStringLiteral("#ffffff Solid"));
    EXPECT_EQ(view.itemById(solid)->parent, 2);
    // commit publishes the draft as one step labelled "Solid".
    ASSERT_TRUE(d->commit(QStringLiteral("Solid"), draft));
    // No new folder was made; only the solid joined the three folders.
    EXPECT_EQ(itemIds(project.snapshot()), (QList<Id>{1, 2, 3, solid}));

    // An empty project has no folders, so the first request must create the "Solids" folder.
    Project empty;
    Project::Private* e = Project::Private::get(empty);
    Draft fresh(e);
    // Two sizes give two solids, but the second reuses the folder made by the first.
    const Id first = fresh.findOrCreateSolid(QString(), QSize(10, 10), Qt::white);
    const Id second = fresh.findOrCreateSolid(QString(), QSize(20, 10), Qt::white);
    const ProjectSnapshot made(fresh.data);
    // One folder plus two solids, with the folder first in item order.
    ASSERT_EQ(made->items.size(), 3);
    EXPECT_EQ(made->items.first()->name, QStringLiteral("Solids"));
    EXPECT_EQ(made.itemById(first)->parent, made->items.first()->id);
    EXPECT_EQ(made.itemById(second)->parent, made->items.first()->id);
}

} // namespace
} // namespace qv::model
