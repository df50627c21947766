/*
 * Exercises FootageManager's upkeep of imported footage against real files in a temporary folder:
 * changing an item's interpretation, finding missing or moved files, relinking, replacing,
 * reloading, and making a composition from footage. It also tests the free function
 * carryInterpretation. Each test imports through the fixture, which clears the undo history and
 * marks the project clean, so the history labels, undo text and clean flag checked later reflect
 * only the operation under test. Results are read back from the project snapshot, and signal spies
 * count what the manager announces. setInterpretation, relink and reload answer an id that names
 * no footage with the text "The item is not footage."
 */
#include "services/footage_maintenance.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"

#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "support/footage_fixtures.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::services;
using qv::model::Id;
using qv::model::Item;
using qv::model::ItemFootage;
using qv::test::writeTestPng;

namespace {

// Gives each test its own temporary folder, project and manager; members are built in declaration
// order, so the project exists before the manager that is handed its address.
class FootageMaintenanceTest : public ::testing::Test
{
protected:
    // Every path the tests build lies inside dir, so no test can run if the temporary folder could
    // not be created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Joins the name onto the temporary folder and normalizes it with cleanPath, so a name such as
    // "media/sub/b.png" yields one absolute path without doubled or dot segments.
    QString path(const QString& relative) const { return QDir::cleanPath(dir.filePath(relative)); }

    // Imports the files and returns their ids in order; the history then starts clean.
    QList<Id> import(const QStringList& files)
    {
        // Sequence detection is off so that, as the size check below expects, each file gives
        // exactly one item and the returned ids line up with the input list by index.
        ImportOptions options;
        options.sequences = false;
        QList<Id> ids;
        for (const ImportEntry& entry : manager.importFilesBlocking(files, options).imported)
            ids.append(entry.itemId);
        // EXPECT rather than ASSERT because googletest's fatal assertions only compile in
        // functions returning void; a shortfall is reported and the shorter list is still
        // returned.
        EXPECT_EQ(ids.size(), files.size());
        // Dropping the import's undo step and marking clean lets tests count historyLabels and
        // check canUndo and isClean from a known start.
        project.clearUndoHistory();
        project.markClean();
        return ids;
    }

    ItemFootage footage(Id id) const
    {
        const Item* item = project.snapshot().itemById(id);
        // An unknown id yields a default ItemFootage instead of a null dereference; name below has
        // no such check and is only called with ids that exist.
        return item ? item->footage : ItemFootage();
    }

    QString name(Id id) const { return project.snapshot().itemById(id)->name; }

    QTemporaryDir dir;
    qv::model::Project project;
    // No task manager is passed; the fixture only imports through the blocking call.
    FootageManager manager{&project, nullptr};
};

TEST_F(FootageMaintenanceTest, SetInterpretation)
{
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("a.png"))));
    const Id item = import({path(QStringLiteral("a.png"))}).value(0);
    const Id solid = project.newSolid(QStringLiteral("Red"), QSize(8, 8), Qt::red);

    // A real item that is not footage and an id never issued both take the same refusal.
    for (Id notFootage : {solid, Id(4242)}) {
        const OpResult refused = manager.setInterpretation(notFootage, {});
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(refused.message, QStringLiteral("The item is not footage."));
    }

    FootageInterpretation interpretation = FootageInterpretation::fromFootage(footage(item));
    // 0 is not refused: the stored loop count reads back as 1, unlike 10000 at the end of the
    // test, which fails with a message.
    interpretation.loopCount = 0;
    interpretation.alphaMode = 2;
    interpretation.matteColor = Qt::white;
    interpretation.frameRateOverridden = true;
    // Stored exactly as given, numerator and denominator both kept.
    interpretation.frameRateOverride = {24000, 1001};
    ASSERT_TRUE(manager.setInterpretation(item, interpretation).ok());
    ItemFootage stored = footage(item);
    EXPECT_EQ(stored.loopCount, 1);
    EXPECT_EQ(stored.alphaMode, qv::model::AlphaModePremultiplied);
    EXPECT_EQ(stored.matteColor, QColor(Qt::white));
    EXPECT_TRUE(stored.frameRateOverridden);
    EXPECT_EQ(stored.frameRateOverride, (qv::model::FrameRate{24000, 1001}));
    EXPECT_EQ(project.undoText(), QStringLiteral("Interpret Footage"));

    // An invalid override turns the override off and keeps the stored rate.
    interpretation.frameRateOverride = {0, 1};
    interpretation.loopCount = 3;
    // With {0, 1} the override flag is cleared but the previously stored 24000/1001 survives, and
    // the loop count 3 set in the same call is still applied.
    ASSERT_TRUE(manager.setInterpretation(item, interpretation).ok());
    stored = footage(item);
    EXPECT_FALSE(stored.frameRateOverridden);
    EXPECT_EQ(stored.frameRateOverride, (qv::model::FrameRate{24000, 1001}));
    EXPECT_EQ(stored.loopCount, 3);

    interpretation.loopCount = 10000;
    // 10000 is one past the upper bound of 9999 named in the message.
    const OpResult tooMany = manager.setInterpretation(item, interpretation);
    EXPECT_EQ(tooMany.message, QStringLiteral("The loop count must be between 1 and 9999."));
}

// Moving the whole project folder lets items with a relative path be found under the new folder;
// passing false makes the run pure bookkeeping, so no undo step is added and the project stays
// clean.
TEST_F(FootageMaintenanceTest, StatusUpdateRelocatesAMovedProjectWithoutAnUndoStep)
{
    const QString before = path(QStringLiteral("job"));
    for (const char* file : {"media/a.png", "media/sub/b.png", "c.png"})
        ASSERT_TRUE(writeTestPng(before + QLatin1Char('/') + QLatin1String(file)));
    // The project folder is set before importing; the items then get a relativePath, checked just
    // below, which the later status run uses.
    manager.setProjectFolder(before);
    const QList<Id> ids = import({before + QStringLiteral("/media/a.png"), before + QStringLiteral("/media/sub/b.png"),
                                  before + QStringLiteral("/c.png")});
    ASSERT_EQ(footage(ids[1]).relativePath, QStringLiteral("media/sub/b.png"));

    const QString after = path(QStringLiteral("moved/job"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("moved"))));
    ASSERT_TRUE(QDir().rename(before, after));
    // c.png is deleted from the moved tree, so of the three files only it cannot be found.
    QFile::remove(after + QStringLiteral("/c.png"));
    // The manager must learn the new folder before the status run, since relocation is resolved
    // against it.
    manager.setProjectFolder(after);
    QSignalSpy changed(&manager, &FootageManager::missingFootageChanged);

    // a and b are relocated through their relative paths; c becomes missing and, having been
    // present before, is also reported as newly missing.
    const FootageStatus status = manager.updateFootageStatus(false);

    EXPECT_EQ(status.relocated, (QList<Id>{ids[0], ids[1]}));
    EXPECT_EQ(status.missing, QList<Id>{ids[2]});
    EXPECT_EQ(status.newlyMissing, QList<Id>{ids[2]});
    EXPECT_TRUE(status.found.isEmpty());
    EXPECT_EQ(footage(ids[1]).path, after + QStringLiteral("/media/sub/b.png"));
    EXPECT_TRUE(footage(ids[2]).missing);
    EXPECT_EQ(manager.missingFootage(), QList<Id>{ids[2]});
    EXPECT_FALSE(project.canUndo());
    EXPECT_TRUE(project.isClean());
    // One emission for the change in the missing list.
    EXPECT_EQ(changed.count(), 1);

    // A second run lists what is missing, changes nothing and says nothing.
    const FootageStatus second = manager.updateFootageStatus(false);
    EXPECT_EQ(second.missing, QList<Id>{ids[2]});
    EXPECT_TRUE(second.newlyMissing.isEmpty());
    EXPECT_TRUE(second.relocated.isEmpty());
    // Still one: the missing list is the same as after the first run.
    EXPECT_EQ(changed.count(), 1);

    // The file comes back where it was; asked to, the update is one undo step.
    ASSERT_TRUE(writeTestPng(before + QStringLiteral("/c.png")));
    // true records the change as a single step labelled "Update Footage Status", which also leaves
    // the project unclean.
    const FootageStatus back = manager.updateFootageStatus(true);
    EXPECT_EQ(back.found, QList<Id>{ids[2]});
    EXPECT_FALSE(footage(ids[2]).missing);
    EXPECT_EQ(project.undoText(), QStringLiteral("Update Footage Status"));
    EXPECT_FALSE(project.isClean());
}

// Missing status sits outside the undo history: a status run after an interpretation change leaves
// the history untouched, and undoing or redoing that change keeps b marked missing while the clean
// flag follows the history position.
TEST_F(FootageMaintenanceTest, StatusUpdateWithoutUndoKeepsTheHistoryAndHoldsAcrossUndo)
{
    for (const char* file : {"a.png", "b.png"})
        ASSERT_TRUE(writeTestPng(path(QLatin1String(file))));
    const QList<Id> ids = import({path(QStringLiteral("a.png")), path(QStringLiteral("b.png"))});
    FootageInterpretation interpretation = FootageInterpretation::fromFootage(footage(ids[0]));
    interpretation.loopCount = 4;
    ASSERT_TRUE(manager.setInterpretation(ids[0], interpretation).ok());
    // Marked clean after the interpretation step so that undo can show the flag turning off and
    // redo turning it back on.
    project.markClean();
    const QStringList history = project.historyLabels();
    ASSERT_EQ(history.size(), 2);

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("b.png"))));
    // Only b's file was removed, so it alone is newly missing.
    EXPECT_EQ(manager.updateFootageStatus(false).newlyMissing, QList<Id>{ids[1]});
    EXPECT_EQ(project.historyLabels(), history);
    EXPECT_EQ(project.undoText(), QStringLiteral("Interpret Footage"));
    EXPECT_TRUE(project.isClean());

    // The file is gone whatever step the history shows: undo and redo keep the status.
    ASSERT_TRUE(project.undo());
    // Undo reverts only the loop count to 1; b's missing flag is not part of the undone step.
    EXPECT_EQ(footage(ids[0]).loopCount, 1);
    EXPECT_TRUE(footage(ids[1]).missing);
    EXPECT_FALSE(project.isClean());
    ASSERT_TRUE(project.redo());
    EXPECT_EQ(footage(ids[0]).loopCount, 4);
    EXPECT_TRUE(footage(ids[1]).missing);
    EXPECT_TRUE(project.isClean());
}

// Relinking one item applies its folder move to the other missing items: a, b and sub/c follow
// shoot to archive, while d, deleted after the move, stays missing.
TEST_F(FootageMaintenanceTest, RelinkFindsTheOtherItemsThatMovedTheSameWay)
{
    const QString before = path(QStringLiteral("shoot"));
    for (const char* file : {"a.png", "b.png", "sub/c.png", "d.png"})
        ASSERT_TRUE(writeTestPng(before + QLatin1Char('/') + QLatin1String(file)));
    const QList<Id> ids = import({before + QStringLiteral("/a.png"), before + QStringLiteral("/b.png"),
                                  before + QStringLiteral("/sub/c.png"), before + QStringLiteral("/d.png")});
    FootageInterpretation interpretation = FootageInterpretation::fromFootage(footage(ids[1]));
    // alphaMode 0 reads back as AlphaModeIgnore after the relink, which shows per-item settings
    // survive it.
    interpretation.alphaMode = 0;
    interpretation.loopCount = 4;
    ASSERT_TRUE(manager.setInterpretation(ids[1], interpretation).ok());

    const QString after = path(QStringLiteral("archive"));
    ASSERT_TRUE(QDir().rename(before, after));
    QFile::remove(after + QStringLiteral("/d.png"));
    // After the rename all four stored paths are gone, so this run marks every item missing.
    manager.updateFootageStatus(false);
    ASSERT_EQ(manager.missingFootage().size(), 4);
    // Baseline for counting the single step the relink adds.
    const int historyBefore = int(project.historyLabels().size());
    QSignalSpy changed(&manager, &FootageManager::missingFootageChanged);

    // Relinking a to its moved file lets the manager apply the same shoot-to-archive change to the
    // others, including c in a subfolder.
    const RelinkResult result = manager.relink(ids[0], after + QStringLiteral("/a.png"));

    EXPECT_TRUE(result.ok);
    // The count is a plus the two others found; the text is plural here and singular for one item
    // below.
    EXPECT_EQ(result.message, QStringLiteral("Relinked 3 items."));
    EXPECT_EQ(result.relinked, (QList<Id>{ids[0], ids[1], ids[2]}));
    // d was deleted, so the same move finds nothing and it is reported as still missing.
    EXPECT_EQ(result.stillMissing, QList<Id>{ids[3]});
    EXPECT_EQ(footage(ids[2]).path, after + QStringLiteral("/sub/c.png"));
    EXPECT_FALSE(footage(ids[2]).missing);
    // The interpretation travels with the item.
    EXPECT_EQ(footage(ids[1]).alphaMode, qv::model::AlphaModeIgnore);
    EXPECT_EQ(footage(ids[1]).loopCount, 4);
    EXPECT_EQ(manager.missingFootage(), QList<Id>{ids[3]});
    EXPECT_EQ(project.historyLabels().size(), historyBefore + 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Relink Footage"));
    EXPECT_EQ(changed.count(), 1);

    // The very file it already uses: success, though nothing changed.
    const RelinkResult same = manager.relink(ids[0], after + QStringLiteral("/a.png"));
    EXPECT_TRUE(same.ok);
    EXPECT_EQ(same.message, QStringLiteral("Relinked 1 item."));
    EXPECT_EQ(same.relinked, QList<Id>{ids[0]});
    EXPECT_EQ(project.historyLabels().size(), historyBefore + 1);

    // A file that cannot be probed changes nothing and says nothing.
    const RelinkResult bad = manager.relink(ids[3], after + QStringLiteral("/nothing.png"));
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.message.isEmpty());
    EXPECT_TRUE(footage(ids[3]).missing);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(manager.relink(4242, after + QStringLiteral("/a.png")).message,
              QStringLiteral("The item is not footage."));
}

// Replacing an item's file re-probes it and keeps only the settings that still fit: a video's loop
// count and frame-rate override are dropped for a still, while the alpha mode is kept. The item
// name follows the new file unless the user set it, and a FIFO, a device or a folder is refused
// with a message naming it, the FIFO without being opened.
TEST_F(FootageMaintenanceTest, ReplaceCarriesWhatStillFitsAndFollowsTheFileName)
{
    const QString video = path(QStringLiteral("clip.mp4"));
    // A small generated video gives ids[0] loop and frame-rate settings that a still cannot keep.
    qv::test::VideoFixture fixture;
    fixture.width = 32;
    fixture.height = 16;
    fixture.frames = 6;
    fixture.rateNumerator = 25;
    QString error;
    ASSERT_TRUE(qv::test::writeVideo(video, fixture, &error)) << error.toStdString();
    // Distinct sizes, 6x3 and 5x5, so the width after each replace shows which file was probed.
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("board.png")), 6, 3));
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("other.png")), 5, 5));
    const QList<Id> ids = import({video, path(QStringLiteral("board.png"))});

    FootageInterpretation loop = FootageInterpretation::fromFootage(footage(ids[0]));
    loop.loopCount = 3;
    loop.frameRateOverridden = true;
    loop.frameRateOverride = {12, 1};
    loop.alphaMode = 2;
    ASSERT_TRUE(manager.setInterpretation(ids[0], loop).ok());
    // Only ids[1] gets a user name; ids[0] keeps the name it got on import.
    ASSERT_TRUE(project.setItemName(ids[1], QStringLiteral("Storyboard")));

    const OpResult replaced = manager.replace(ids[0], path(QStringLiteral("board.png")));
    ASSERT_TRUE(replaced.ok()) << replaced.message.toStdString();
    const ItemFootage still = footage(ids[0]);
    EXPECT_EQ(still.kind, qv::model::FootageKindStill);
    EXPECT_EQ(still.width, 6);
    // Loop count and override are reset because the new file is a still, while alphaMode 2
    // survives as AlphaModePremultiplied.
    EXPECT_EQ(still.loopCount, 1);
    EXPECT_FALSE(still.frameRateOverridden);
    EXPECT_EQ(still.alphaMode, qv::model::AlphaModePremultiplied);
    // The name follows the new file because ids[0] still had the name it got on import.
    EXPECT_EQ(name(ids[0]), QStringLiteral("board.png"));
    EXPECT_EQ(project.undoText(), QStringLiteral("Replace Footage"));

    // A name the user gave stays.
    ASSERT_TRUE(manager.replace(ids[1], path(QStringLiteral("other.png"))).ok());
    EXPECT_EQ(name(ids[1]), QStringLiteral("Storyboard"));
    EXPECT_EQ(footage(ids[1]).width, 5);

    // Baseline taken after the successful replacements; none of the failures below may add to it.
    const int historyBefore = int(project.historyLabels().size());
    // gone.png never existed, so the replace fails with a message and records nothing.
    const OpResult failed = manager.replace(ids[1], path(QStringLiteral("gone.png")));
    EXPECT_FALSE(failed.ok());
    EXPECT_FALSE(failed.message.isEmpty());
    EXPECT_EQ(project.historyLabels().size(), historyBefore);

    // What is no regular file is refused without being opened, and the text says what it is.
    const QString fifo = path(QStringLiteral("pipe.png"));
    const QString folder = path(QStringLiteral("folder.png"));
    ASSERT_TRUE(qv::test::makeFifo(fifo));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Each case pairs a path with the exact refusal text: the FIFO and /dev/zero get the
    // not-a-regular-file text, and the folder gets its own.
    const struct
    {
        QString path;
        QString message;
    } refusals[] = {
        {fifo, QStringLiteral("%1 is not a regular file.").arg(fifo)},
        {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero is not a regular file.")},
        {folder, QStringLiteral("%1 is a folder, not a file.").arg(folder)},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path.toStdString());
        // Set up for every case alike; finish reports false if the FIFO was opened during the
        // replace.
        qv::test::FifoWatchdog watchdog(refusal.path, 5);
        const OpResult refused = manager.replace(ids[1], refusal.path);
        EXPECT_TRUE(watchdog.finish()) << "the replacement opened the FIFO";
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(refused.message, refusal.message);
        // A width of 5, from other.png, shows the item was left as it was.
        EXPECT_EQ(footage(ids[1]).width, 5);
        EXPECT_EQ(project.historyLabels().size(), historyBefore);
    }
}

// Reload re-probes the same path after the file changed on disk: the size comes from the new file,
// while the interpretation and relativePath are kept, and the item's thumbnail is invalidated.
TEST_F(FootageMaintenanceTest, ReloadReadsTheChangedFileAndKeepsTheInterpretation)
{
    const QString file = path(QStringLiteral("plate.png"));
    ASSERT_TRUE(writeTestPng(file, 4, 4));
    manager.setProjectFolder(dir.path());
    const Id item = import({file}).value(0);
    FootageInterpretation interpretation = FootageInterpretation::fromFootage(footage(item));
    interpretation.alphaMode = 0;
    // startTimecode 3.0 must come through the reload unchanged.
    interpretation.startTimecode = 3.0;
    ASSERT_TRUE(manager.setInterpretation(item, interpretation).ok());
    // Rewritten in place at 9x7, so only a fresh probe can report the new size.
    ASSERT_TRUE(writeTestPng(file, 9, 7));
    QSignalSpy invalidated(&manager, &FootageManager::thumbnailInvalidated);

    ASSERT_TRUE(manager.reload(item).ok());

    const ItemFootage reloaded = footage(item);
    EXPECT_EQ(reloaded.width, 9);
    EXPECT_EQ(reloaded.height, 7);
    EXPECT_EQ(reloaded.alphaMode, qv::model::AlphaModeIgnore);
    EXPECT_DOUBLE_EQ(reloaded.startTimecode, 3.0);
    EXPECT_EQ(reloaded.relativePath, QStringLiteral("plate.png"));
    // At least one emission, and the last one names this item.
    EXPECT_GE(invalidated.count(), 1);
    EXPECT_EQ(invalidated.last().at(0).value<Id>(), item);

    QFile::remove(file);
    // Once the file is gone, the reload fails.
    EXPECT_FALSE(manager.reload(item).ok());
    EXPECT_EQ(manager.reload(4242).message, QStringLiteral("The item is not footage."));
}

// Builds a composition from a still and checks that the returned id names a real composition in
// the snapshot; an unknown id gives 0 instead.
TEST_F(FootageMaintenanceTest, NewCompositionFromFootageIsOneUndoStep)
{
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("frame.png")), 8, 6));
    const Id item = import({path(QStringLiteral("frame.png"))}).value(0);

    const Id comp = manager.newCompositionFromFootage(item, 0);

    ASSERT_NE(comp, 0);
    const auto* composition = project.snapshot().compositionById(comp);
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(project.undoText(), QStringLiteral("New Composition from Footage"));
    EXPECT_EQ(manager.newCompositionFromFootage(4242, 0), 0);
}

// carryInterpretation keeps the probed technical data and takes the user settings from the old
// record, turning invalid ones into valid values: the override {0, 1} gives way to the probed 25/1
// with the flag off, and loop count 0 becomes 1.
TEST(CarryInterpretationTest, KeepsTheOldInterpretationOnTheProbedRecord)
{
    ItemFootage old;
    old.path = QStringLiteral("/old/a.png");
    old.frameRateOverridden = true;
    old.frameRateOverride = {0, 1};
    old.alphaMode = qv::model::AlphaModeIgnore;
    old.loopCount = 0;
    old.startTimecode = 2.5;
    old.missing = true;
    ItemFootage probed;
    probed.path = QStringLiteral("/new/shots/a.png");
    probed.width = 10;
    probed.frameRateOverride = {25, 1};

    // relativePath is worked out from the probed path against the base: "/new/shots/a.png" under
    // "/new" gives "shots/a.png".
    const ItemFootage carried = carryInterpretation(probed, old, QStringLiteral("/new"));
    EXPECT_EQ(carried.width, 10);
    EXPECT_FALSE(carried.frameRateOverridden);
    EXPECT_EQ(carried.frameRateOverride, (qv::model::FrameRate{25, 1}));
    EXPECT_EQ(carried.alphaMode, qv::model::AlphaModeIgnore);
    EXPECT_EQ(carried.loopCount, 1);
    EXPECT_DOUBLE_EQ(carried.startTimecode, 2.5);
    // The old record's missing flag is not carried over.
    EXPECT_FALSE(carried.missing);
    EXPECT_EQ(carried.relativePath, QStringLiteral("shots/a.png"));
    // With an empty base, no relative path is made.
    EXPECT_TRUE(carryInterpretation(probed, old, QString()).relativePath.isEmpty());
}

} // namespace
