/*
 * Tests FootageManager imports through importFilesBlocking and the background importFiles, each
 * test using a temporary folder, a fresh Project and a TaskManager. Each ImportReport is checked
 * for its imported, alreadyPresent and failed entries, its summary text and its item ids. The
 * project is checked for its footage items, folders and undo history. The cases cover sequence
 * detection over numbered stills, names that differ only in case, duplicates within one call,
 * probe failures, entries that are not regular files, folder creation and relative paths, the
 * fallback order for the sequence frame rate, commits on the manager's thread, cancellation,
 * refused starts, the report text rules and the import file filters.
 */
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/footage_probe.h"
#include "services/task_manager.h"

#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "support/footage_fixtures.h"
#include "support/special_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv::services;
using qv::model::Id;
using qv::model::Item;
using qv::test::writeTestPng;

namespace {

// Keeps the snapshot's item order, which the name-order assertions rely on.
QList<std::shared_ptr<const Item>> footageItems(const qv::model::Project& project)
{
    QList<std::shared_ptr<const Item>> items;
    for (const auto& item : project.snapshot()->items) {
        if (item->type == qv::model::ItemTypeFootage)
            items.append(item);
    }
    return items;
}

class FootageImportTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& relative) const { return dir.filePath(relative); }

    // shot_0001.png to shot_0100.png without shot_0007.png, and a text file.
    QString shotFolder()
    {
        const QString folder = path(QStringLiteral("shots"));
        for (int i = 1; i <= 100; ++i) {
            // Leaving out number 7 gives a gap; the sequence must still come out as one item of 99
            // frames.
            if (i == 7)
                continue;
            EXPECT_TRUE(writeTestPng(folder + QStringLiteral("/shot_%1.png").arg(i, 4, 10, QLatin1Char('0'))));
        }
        // A file that is not footage sits in the same folder and must not appear among the
        // results.
        EXPECT_TRUE(qv::test::writeText(folder + QStringLiteral("/notes.txt"), "not footage"));
        return folder;
    }

    QTemporaryDir dir;
    qv::model::Project project;
    TaskManager tasks;
    // Declared after project and tasks, so both exist when the manager takes their addresses.
    FootageManager manager{&project, &tasks};
};

TEST_F(FootageImportTest, FolderOfNumberedStillsBecomesOneSequenceInOneUndoStep)
{
    const QString folder = shotFolder();
    const int historyBefore = int(project.historyLabels().size());
    QSignalSpy finished(&manager, &FootageManager::importFinished);

    const ImportReport report = manager.importFilesBlocking({folder}, ImportOptions{});

    ASSERT_EQ(report.imported.size(), 1);
    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(report.summary(), QStringLiteral("Imported 1 file."));
    EXPECT_EQ(finished.count(), 1);
    const auto items = footageItems(project);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->footage.kind, qv::model::FootageKindSequence);
    // 99, because the missing shot_0007.png is not counted as a frame.
    EXPECT_EQ(items[0]->footage.sequenceFrameCount, 99);
    // The item's path is the first frame of the sequence, with the path cleaned.
    EXPECT_EQ(items[0]->footage.path, QDir::cleanPath(folder + QStringLiteral("/shot_0001.png")));
    // No project folder: nothing to be relative to.
    EXPECT_TRUE(items[0]->footage.relativePath.isEmpty());
    EXPECT_EQ(project.historyLabels().size(), historyBefore + 1);
    EXPECT_EQ(project.undoText(), QStringLiteral("Import"));

    // Again: the sequence is found by its first frame and its kind.
    const ImportReport again = manager.importFilesBlocking({folder}, ImportOptions{});
    EXPECT_TRUE(again.imported.isEmpty());
    ASSERT_EQ(again.alreadyPresent.size(), 1);
    EXPECT_EQ(again.alreadyPresent[0].itemId, items[0]->id);
    EXPECT_EQ(again.summary(), QStringLiteral("Imported 0 files, 1 already in the project."));
    EXPECT_EQ(again.itemIds(), QList<Id>{items[0]->id});
    EXPECT_EQ(project.historyLabels().size(), historyBefore + 1);

    // One of its frames as a still is another item.
    ImportOptions stills;
    // With sequences off, the same first frame is imported as a still, and that differs in kind
    // from the sequence item.
    stills.sequences = false;
    const ImportReport still = manager.importFilesBlocking({folder + QStringLiteral("/shot_0001.png")}, stills);
    ASSERT_EQ(still.imported.size(), 1);
    EXPECT_NE(still.imported[0].itemId, items[0]->id);
}

TEST_F(FootageImportTest, WithoutSequencesEveryStillInCaseInsensitiveNameOrder)
{
    const QString folder = shotFolder();
    ImportOptions options;
    options.sequences = false;

    const ImportReport report = manager.importFilesBlocking({folder}, options);

    ASSERT_EQ(report.imported.size(), 99);
    EXPECT_EQ(report.summary(), QStringLiteral("Imported 99 files."));
    const auto items = footageItems(project);
    ASSERT_EQ(items.size(), 99);
    EXPECT_EQ(items[0]->name, QStringLiteral("shot_0001.png"));
    // Index 6 holds shot_0008.png because shot_0007.png is missing.
    EXPECT_EQ(items[6]->name, QStringLiteral("shot_0008.png"));
    EXPECT_EQ(items[98]->name, QStringLiteral("shot_0100.png"));
    EXPECT_EQ(items[0]->footage.kind, qv::model::FootageKindStill);
}

TEST_F(FootageImportTest, NamesDifferingOnlyInCaseAreTwoFiles)
{
    const QString folder = path(QStringLiteral("mixed"));
    for (const char* name : {"b.png", "a.png", "A.png", "C.png"})
        ASSERT_TRUE(writeTestPng(folder + QLatin1Char('/') + QLatin1String(name)));

    const ImportReport report = manager.importFilesBlocking({folder}, ImportOptions{});

    EXPECT_TRUE(report.alreadyPresent.isEmpty());
    QStringList names;
    for (const auto& item : footageItems(project))
        names.append(item->name);
    // The result ignores case when sorting, with A.png ahead of a.png, and keeps both files.
    EXPECT_EQ(names, QStringList({"A.png", "a.png", "b.png", "C.png"}));

    // Two numbered series whose names differ only in case are two sequences.
    const QString takes = path(QStringLiteral("takes"));
    for (const char* name : {"Take_01.png", "Take_02.png", "take_01.png", "take_02.png"})
        ASSERT_TRUE(writeTestPng(takes + QLatin1Char('/') + QLatin1String(name)));
    const ImportReport sequences = manager.importFilesBlocking({takes}, ImportOptions{});
    EXPECT_EQ(sequences.imported.size(), 2);
    EXPECT_TRUE(sequences.alreadyPresent.isEmpty());
}

TEST_F(FootageImportTest, OneFileTwiceInOneCallImportsOnce)
{
    const QString file = path(QStringLiteral("one.png"));
    ASSERT_TRUE(writeTestPng(file));

    // The three spellings resolve to one file, so it is imported once and is not reported as
    // already present.
    const ImportReport report =
        manager.importFilesBlocking({file, file, path(QStringLiteral("./one.png"))}, ImportOptions{});

    EXPECT_EQ(report.imported.size(), 1);
    EXPECT_TRUE(report.alreadyPresent.isEmpty());
    EXPECT_EQ(footageItems(project).size(), 1);
}

TEST_F(FootageImportTest, FilesThatCannotBeProbedFailWithTheProbesText)
{
    const QString text = path(QStringLiteral("readme.txt"));
    ASSERT_TRUE(qv::test::writeText(text, "hello"));
    const QString broken = path(QStringLiteral("broken.png"));
    ASSERT_TRUE(qv::test::writeText(broken, "not a picture"));
    const QString absent = path(QStringLiteral("absent.mov"));
    const QString good = path(QStringLiteral("good.png"));
    ASSERT_TRUE(writeTestPng(good));
    const int historyBefore = int(project.historyLabels().size());

    // Failures are reported in the order the paths were given: text, broken, absent.
    const ImportReport report = manager.importFilesBlocking({text, broken, absent, good}, ImportOptions{});

    ASSERT_EQ(report.failed.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString failedPath = report.failed[i].path;
        qv::model::ItemFootage footage;
        QString error;
        // Probing again must give exactly the error text the report carries.
        EXPECT_FALSE(probeFootage(failedPath, false, nullptr, nullptr, &footage, nullptr, &error));
        EXPECT_EQ(report.failed[i].message, error) << failedPath.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // A failed entry has no item id.
        EXPECT_EQ(report.failed[i].itemId, 0);
    }
    EXPECT_EQ(report.failed[0].path, text);
    EXPECT_EQ(report.summary(), QStringLiteral("Imported 1 file, 3 failed."));
    // One undo step for the single good file.
    EXPECT_EQ(project.historyLabels().size(), historyBefore + 1);

    // Nothing probed: no undo step at all.
    const ImportReport none = manager.importFilesBlocking({text}, ImportOptions{});
    EXPECT_EQ(none.summary(), QStringLiteral("Imported 0 files, 1 failed."));
    // An import in which every file fails leaves the history unchanged.
    EXPECT_EQ(project.historyLabels().size(), historyBefore + 1);
}

TEST_F(FootageImportTest, WhatIsNoRegularFileFailsUnopenedAndSaysWhatItIs)
{
    const QString fifo = path(QStringLiteral("pipe.mov"));
    const QString socket = path(QStringLiteral("socket.png"));
    const QString good = path(QStringLiteral("good.png"));
    ASSERT_TRUE(qv::test::makeFifo(fifo));
    const bool haveSocket = qv::test::makeSocketFile(socket);
    ASSERT_TRUE(writeTestPng(good));
    // /dev/zero is a character device, a second kind of entry that is not a regular file.
    QList<QString> paths{fifo, QStringLiteral("/dev/zero"), good};
    if (haveSocket)
        paths.append(socket);

    // Per its message, finish() must return true only if the import never opened the FIFO.
    qv::test::FifoWatchdog watchdog(fifo, 5);
    const ImportReport report = manager.importFilesBlocking(paths, ImportOptions{});
    EXPECT_TRUE(watchdog.finish()) << "the import opened the FIFO";

    ASSERT_EQ(report.imported.size(), 1);
    EXPECT_EQ(report.imported[0].path, good);
    // Some systems cannot create a socket file, so the expected count depends on haveSocket.
    ASSERT_EQ(report.failed.size(), haveSocket ? 3 : 2);
    EXPECT_EQ(report.failed[0].path, fifo);
    EXPECT_EQ(report.failed[0].message, QStringLiteral("%1 is not a regular file.").arg(fifo));
    EXPECT_EQ(report.failed[1].path, QStringLiteral("/dev/zero"));
    EXPECT_EQ(report.failed[1].message, QStringLiteral("/dev/zero is not a regular file."));
    if (haveSocket) {
        EXPECT_EQ(report.failed[2].message, QStringLiteral("%1 is not a regular file.").arg(socket));
    }

    // Dropped inside a folder, such entries are not even candidates.
    const QString folder = path(QStringLiteral("drop"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Inside a scanned folder the FIFO is skipped and is not even reported as failed.
    ASSERT_TRUE(qv::test::makeFifo(folder + QStringLiteral("/inner.mov")));
    ASSERT_TRUE(writeTestPng(folder + QStringLiteral("/inner.png")));
    qv::test::FifoWatchdog innerWatchdog(folder + QStringLiteral("/inner.mov"), 5);
    const ImportReport dropped = manager.importFilesBlocking({folder}, ImportOptions{});
    EXPECT_TRUE(innerWatchdog.finish());
    EXPECT_EQ(dropped.imported.size(), 1);
    EXPECT_TRUE(dropped.failed.isEmpty());
}

TEST_F(FootageImportTest, CreateFoldersGathersSubfoldersAndRelativePathsFollowTheProjectFolder)
{
    const QString folder = path(QStringLiteral("plates"));
    ASSERT_TRUE(writeTestPng(folder + QStringLiteral("/a.png")));
    ASSERT_TRUE(writeTestPng(folder + QStringLiteral("/deep/b.png")));
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("loose.png"))));
    // Relative paths are computed against the temporary root as the project folder.
    manager.setProjectFolder(dir.path());
    ImportOptions options;
    options.createFolders = true;

    const ImportReport report = manager.importFilesBlocking({folder, path(QStringLiteral("loose.png"))}, options);

    ASSERT_EQ(report.imported.size(), 3);
    const qv::model::ProjectSnapshot snapshot = project.snapshot();
    const Item* plates = snapshot.itemByName(QStringLiteral("plates"), qv::model::ItemTypeFolder);
    ASSERT_NE(plates, nullptr);
    // a.png and b.png are its two children: b.png from the deep subfolder is placed directly under
    // plates.
    EXPECT_EQ(snapshot.childItems(plates->id).size(), 2);
    const Item* b = snapshot.itemByName(QStringLiteral("b.png"), qv::model::ItemTypeFootage);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent, plates->id);
    EXPECT_EQ(b->footage.relativePath, QStringLiteral("plates/deep/b.png"));
    // A file dropped outside any folder stays at the root, with parent 0.
    EXPECT_EQ(snapshot.itemByName(QStringLiteral("loose.png"), qv::model::ItemTypeFootage)->parent, 0);

    // Without recursion the subfolder is left alone.
    ImportOptions flat;
    flat.recursive = false;
    // Without recursion only a.png is seen; it is already present and deep/b.png is not scanned.
    const ImportReport flatReport = manager.importFilesBlocking({folder}, flat);
    EXPECT_EQ(flatReport.alreadyPresent.size(), 1);
    EXPECT_TRUE(flatReport.imported.isEmpty());
}

TEST_F(FootageImportTest, SequenceRateComesFromOptionsThenProjectThenThirty)
{
    struct Case
    {
        bool hasRate;
        qv::model::FrameRate optionRate;
        qv::model::FrameRate projectRate;
        qv::model::FrameRate expected;
    };
    // The option's rate applies when hasFrameRate is set and its numerator is nonzero; otherwise
    // the project's rate applies unless its denominator is 0, and then 30/1.
    const Case cases[] = {
        {true, {24, 1}, {25, 1}, {24, 1}},
        {true, {0, 1}, {25, 1}, {25, 1}},
        {false, {24, 1}, {30000, 1001}, {30000, 1001}},
        {false, {24, 1}, {25, 0}, {30, 1}},
    };
    for (const Case& c : cases) {
        qv::model::Project local;
        qv::model::ProjectSettings settings = local.snapshot()->settings;
        settings.sequenceFrameRate = c.projectRate;
        local.setProjectSettings(settings);
        ImportOptions options;
        options.hasFrameRate = c.hasRate;
        options.frameRate = c.optionRate;
        const qv::model::FrameRate rate = importFrameRate(options, &local);
        EXPECT_EQ(rate.numerator, c.expected.numerator);
        EXPECT_EQ(rate.denominator, c.expected.denominator);
    }

    const QString folder = shotFolder();
    ImportOptions options;
    options.hasFrameRate = true;
    options.frameRate = {24, 1};
    manager.importFilesBlocking({folder}, options);
    const auto items = footageItems(project);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->footage.frameRate, (qv::model::FrameRate{24, 1}));
    // 100 frames at 24 fps although only 99 files exist, so the duration follows the numbered span
    // from 1 to 100, not the file count.
    EXPECT_DOUBLE_EQ(items[0]->footage.duration, 100.0 / 24.0);
}

TEST_F(FootageImportTest, BackgroundImportCommitsOnTheManagersThreadAndFinishesItsTask)
{
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("a.png"))));
    ASSERT_TRUE(writeTestPng(path(QStringLiteral("b.png"))));
    QSignalSpy finished(&manager, &FootageManager::importFinished);
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);
    QThread* committedOn = nullptr;
    // Using the manager as context, the lambda runs on the manager's thread and records which
    // thread delivered the signal.
    QObject::connect(&manager, &FootageManager::importFinished, &manager,
                     [&] { committedOn = QThread::currentThread(); });

    const OpResult started = manager.importFiles({path(QStringLiteral("a.png")), path(QStringLiteral("b.png"))}, {});

    ASSERT_TRUE(started.ok());
    EXPECT_NE(started.value, 0);
    // importFiles only starts the work; the commit happens later, through the event loop.
    EXPECT_TRUE(finished.isEmpty()) << "the import must not commit inside the call";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(committedOn, QThread::currentThread());
    const auto report = finished.at(0).at(0).value<ImportReport>();
    EXPECT_EQ(report.imported.size(), 2);
    EXPECT_EQ(project.undoText(), QStringLiteral("Import"));
    // The task may have finished before the spy was checked, so an earlier emission is accepted.
    ASSERT_TRUE(taskFinished.count() > 0 || taskFinished.wait(5000));
    const auto task = taskFinished.last().at(0).value<TaskInfo>();
    // started.value carries the id of the task that runs the import.
    EXPECT_EQ(task.id, quint64(started.value));
    EXPECT_EQ(task.title, QStringLiteral("Importing footage"));
    EXPECT_EQ(task.state, TaskState::Done);
    EXPECT_EQ(task.message, QStringLiteral("Imported 2 files."));
}

TEST_F(FootageImportTest, CancellingTheTaskCommitsNothing)
{
    const QString folder = shotFolder();
    ImportOptions options;
    options.sequences = false;
    QSignalSpy finished(&manager, &FootageManager::importFinished);
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);
    const int historyBefore = int(project.historyLabels().size());

    const OpResult started = manager.importFiles({folder}, options);
    ASSERT_TRUE(started.ok());
    // Cancelled right after the start; the report must say so and the project must stay untouched.
    tasks.requestCancel(quint64(started.value));

    ASSERT_TRUE(finished.wait(10000));
    const auto report = finished.at(0).at(0).value<ImportReport>();
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.summary(), QStringLiteral("Imported 0 files. Cancelled."));
    EXPECT_TRUE(footageItems(project).isEmpty());
    // A cancelled import adds no undo step.
    EXPECT_EQ(project.historyLabels().size(), historyBefore);
    ASSERT_TRUE(taskFinished.count() > 0 || taskFinished.wait(5000));
    const auto task = taskFinished.last().at(0).value<TaskInfo>();
    EXPECT_EQ(task.state, TaskState::Cancelled);
    EXPECT_EQ(task.message, QStringLiteral("Imported 0 files. Cancelled."));
}

TEST_F(FootageImportTest, RefusedStarts)
{
    // An empty list is refused by the background call, while the blocking call returns an empty
    // report that is not cancelled.
    EXPECT_EQ(manager.importFiles({}, {}).message, QStringLiteral("Nothing to import."));
    const ImportReport empty = manager.importFilesBlocking({}, {});
    EXPECT_TRUE(empty.imported.isEmpty() && empty.failed.isEmpty() && !empty.cancelled);

    // After shutdown both entry points refuse, and nothing reaches the project.
    manager.shutdown();
    const QString file = path(QStringLiteral("late.png"));
    ASSERT_TRUE(writeTestPng(file));
    const OpResult late = manager.importFiles({file}, {});
    EXPECT_FALSE(late.ok());
    EXPECT_EQ(late.message, QStringLiteral("The session is closed."));
    EXPECT_TRUE(manager.importFilesBlocking({file}, {}).imported.isEmpty());
    EXPECT_TRUE(footageItems(project).isEmpty());
}

TEST(ImportReportTest, SummaryAndItemIds)
{
    const auto entries = [](std::initializer_list<Id> ids) {
        QList<ImportEntry> list;
        for (Id id : ids)
            list.append({QStringLiteral("/x"), id, id == 0 ? QStringLiteral("bad") : QString()});
        return list;
    };
    struct Case
    {
        ImportReport report;
        QString summary;
    };
    // Counts use "file" or "files"; the already-present and failed parts appear only when nonzero;
    // "Cancelled." is appended last.
    const Case cases[] = {
        {{entries({1}), {}, {}, false}, QStringLiteral("Imported 1 file.")},
        {{entries({1, 2, 3}), entries({9}), {}, false}, QStringLiteral("Imported 3 files, 1 already in the project.")},
        {{{}, {}, entries({0, 0}), false}, QStringLiteral("Imported 0 files, 2 failed.")},
        {{entries({4}), entries({5}), entries({0}), true},
         QStringLiteral("Imported 1 file, 1 already in the project, 1 failed. Cancelled.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.report.summary(), c.summary);

    const ImportReport mixed{entries({4, 2}), entries({2, 7, 0, 7}), entries({0}), false};
    // itemIds lists the imported ids, then the already-present ones, dropping 0 and repeats;
    // failed entries add nothing: {4, 2} and {2, 7, 0, 7} give {4, 2, 7}.
    EXPECT_EQ(mixed.itemIds(), (QList<Id>{4, 2, 7}));
}

TEST(ImportFileFiltersTest, FiveFiltersFromTheMediaSuffixes)
{
    // Expected order: all footage, video, images, audio, then all files.
    const QList<QString> filters = FootageManager::importFileFilters();
    ASSERT_EQ(filters.size(), 5);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("All Footage (*.mp4 *.mov ")));
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.ogv *.png ")));
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.svg *.wav ")));
    EXPECT_TRUE(filters[1].startsWith(QStringLiteral("Video (*.mp4 ")));
    EXPECT_EQ(filters[2], QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.webp *.bmp *.gif *.svg)"));
    EXPECT_TRUE(filters[3].startsWith(QStringLiteral("Audio (*.wav ")));
    EXPECT_EQ(filters[4], QStringLiteral("All Files (*)"));
}

} // namespace
