/*
 * Tests FootageManager where it meets other services: a failed frame request through its provider
 * turning into a footageWarning signal, purgeCaches emptying the shared frame buffer pool, and
 * shutdown while an asynchronous import runs on a TaskManager. Signals that may come later are
 * waited for with a timeout.
 */
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/task_manager.h"

#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "support/frame_buffer_pool_checks.h"
#include "support/media_fixtures.h"

#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::services;
using qv::model::Id;

namespace {

// A frame request for a video whose file does not exist returns a null image and raises a warning
// carrying the item id, the path and a non-empty text.
TEST(FootageManagerTest, ProviderWarningsBecomeFootageWarnings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qv::model::Project project;
    FootageManager manager(&project, nullptr);
    QSignalSpy warnings(&manager, &FootageManager::footageWarning);

    qv::model::Item item;
    item.id = 17;
    item.type = qv::model::ItemTypeFootage;
    item.footage.kind = qv::model::FootageKindVideo;
    item.footage.path = dir.filePath(QStringLiteral("vanished.mp4"));
    item.footage.hasVideo = true;
    item.footage.width = 16;
    item.footage.height = 16;
    EXPECT_TRUE(manager.provider()->frame(item, 0.0, QSize(16, 16), nullptr).isNull());

    // The warning may already be in or still pending, so the test waits up to 5000 ms for it.
    ASSERT_TRUE(warnings.count() > 0 || warnings.wait(5000));
    EXPECT_EQ(warnings.at(0).at(0).value<Id>(), 17);
    EXPECT_EQ(warnings.at(0).at(1).toString(), item.footage.path);
    EXPECT_FALSE(warnings.at(0).at(2).toString().isEmpty());
}

TEST(FootageManagerTest, PurgingGivesTheFrameBufferPoolBack)
{
    if (!qv::core::frameBufferPoolInUse())
        GTEST_SKIP() << "large buffers bypass the pool in this build";
    const qv::test::LongFrameBufferPoolDelay longDelay;
    qv::model::Project project;
    FootageManager manager(&project, nullptr);
    // Two 640x360 frames go into the pool, so it holds a nonzero byte count before the purge.
    qv::test::dropFramesIntoPool(2, 640, 360);
    ASSERT_GT(qv::core::frameBufferPoolBytes(), 0u);
    manager.purgeCaches();
    EXPECT_EQ(qv::core::frameBufferPoolBytes(), 0u);
}

// Shutting down mid-import cancels the task without a message, refuses later imports and commits
// nothing, even after the manager is destroyed.
TEST(FootageManagerTest, ShutdownDuringAnImportCommitsNothingAndStopsTheTask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (int i = 0; i < 24; ++i) {
        files.append(dir.filePath(QStringLiteral("still%1.png").arg(i)));
        ASSERT_TRUE(qv::test::writeImage(files.last(), qv::test::testPicture(4, 4)));
    }
    qv::model::Project project;
    TaskManager tasks;
    auto manager = std::make_unique<FootageManager>(&project, &tasks);
    QSignalSpy imported(manager.get(), &FootageManager::importFinished);
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);

    ImportOptions options;
    options.sequences = false;
    const OpResult started = manager->importFiles(files, options);
    ASSERT_TRUE(started.ok());
    manager->shutdown();
    // A second shutdown must be harmless.
    manager->shutdown();
    EXPECT_EQ(manager->importFiles(files, options).message, QStringLiteral("The session is closed."));
    // A commit queued before the shutdown must not run against the dead manager either.
    manager.reset();

    // Waits for the task to end, then processes events so that any commit queued before the
    // shutdown would already have run.
    ASSERT_TRUE(taskFinished.count() > 0 || taskFinished.wait(5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(imported.count(), 0);
    EXPECT_EQ(project.snapshot()->items.size(), 0);
    ASSERT_EQ(taskFinished.count(), 1);
    const auto task = taskFinished.at(0).at(0).value<TaskInfo>();
    // The value carried by the OpResult from importFiles is the task id.
    EXPECT_EQ(task.id, quint64(started.value));
    EXPECT_EQ(task.state, TaskState::Cancelled);
    EXPECT_TRUE(task.message.isEmpty());
}

} // namespace
