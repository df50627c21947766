/*
 * Checks TaskManager, which numbers tasks from 1, keeps each task's title, state, progress,
 * message and cancel state, and announces changes through taskAdded, taskUpdated, taskFinished and
 * runningCountChanged. The tests call it from its own thread and from std::thread workers. They
 * require every signal to come on the manager's thread, in call order, with a task's announcement
 * ahead of anything later about it. Progress reports within a short window merge into one update
 * carrying the last values, and a task's pending update is dropped when the task finishes.
 */
#include "services/task_manager.h"

#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace qv::services;

namespace {

TaskInfo lastInfo(const QSignalSpy& spy)
{
    // The first argument of the newest recorded emission, converted from QVariant back to
    // TaskInfo.
    return spy.last().first().value<TaskInfo>();
}

// Runs the event loop until the spy has seen one more signal; the bound only guards against a hang.
bool waitForNext(QSignalSpy& spy)
{
    const qsizetype before = spy.count();
    return spy.wait(2000) || spy.count() > before;
}

// Every signal of a manager in arrival order, with the thread it came on.
struct TaskSignalLog
{
    // The connections have no context object, so each lambda runs directly on the emitting thread,
    // and the recorded thread is the emitter's.
    explicit TaskSignalLog(TaskManager& manager)
    {
        QObject::connect(&manager, &TaskManager::taskAdded, [this](const TaskInfo& info) { log("added", info); });
        QObject::connect(&manager, &TaskManager::taskUpdated, [this](const TaskInfo& info) { log("updated", info); });
        QObject::connect(&manager, &TaskManager::taskFinished, [this](const TaskInfo& info) { log("finished", info); });
        QObject::connect(&manager, &TaskManager::runningCountChanged, [this](int count) {
            entries.push_back(QStringLiteral("count %1").arg(count));
            threads.push_back(QThread::currentThread());
        });
    }

    // entries gets a line for every signal, but infos only gets the signals that carry a TaskInfo,
    // so an index into infos is not an index into entries.
    void log(const char* what, const TaskInfo& info)
    {
        entries.push_back(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(info.id));
        infos.push_back(info);
        threads.push_back(QThread::currentThread());
    }

    QStringList entries;
    std::vector<TaskInfo> infos;
    std::vector<QThread*> threads;
};

} // namespace

TEST(TaskManager, NumbersTasksFromOneAndAnnouncesThemInsideAddOnItsThread)
{
    TaskManager manager;
    TaskSignalLog log(manager);
    // On the manager's thread, add emits taskAdded and then the count before returning, so both
    // are already logged.
    EXPECT_EQ(manager.add(QStringLiteral("Auto-saving"), false), 1u);
    ASSERT_EQ(log.entries, (QStringList{QStringLiteral("added 1"), QStringLiteral("count 1")}));
    EXPECT_EQ(log.infos[0].title, QStringLiteral("Auto-saving"));
    EXPECT_FALSE(log.infos[0].cancellable);
    EXPECT_EQ(log.infos[0].state, TaskState::Running);
    // A new task starts Running with progress -1, the same value that negative and NaN reports are
    // stored as below.
    EXPECT_EQ(log.infos[0].progress, -1.0);
    EXPECT_EQ(manager.add(QStringLiteral("Importing footage")), 2u);
    EXPECT_EQ(manager.add(QStringLiteral("Saving frame")), 3u);
    EXPECT_EQ(log.entries.last(), QStringLiteral("count 3"));
}

TEST(TaskManager, ProgressIsClampedAndANullMessageKeepsTheText)
{
    TaskManager manager;
    QSignalSpy updated(&manager, &TaskManager::taskUpdated);
    const quint64 id = manager.add(QStringLiteral("Rendering Main"));
    // Rows give the reported and the stored values. Progress below 0, or NaN, becomes -1, and
    // progress above 1 becomes 1. A null QString keeps the previous message, while an empty one
    // clears it.
    const struct
    {
        double progress;
        QString message;
        double storedProgress;
        QString storedMessage;
    } steps[] = {
        {-0.5, QStringLiteral("Frame 1"), -1, QStringLiteral("Frame 1")},
        {1.7, QString(), 1, QStringLiteral("Frame 1")},
        {0.25, QStringLiteral(""), 0.25, QString()},
        {std::nan(""), QStringLiteral("Frame 2"), -1, QStringLiteral("Frame 2")},
    };
    for (const auto& step : steps) {
        manager.setProgress(id, step.progress, step.message);
        // Waiting for each step's own update keeps the merging of quick reports from folding two
        // steps into one.
        ASSERT_TRUE(waitForNext(updated)) << step.progress;
        const TaskInfo info = lastInfo(updated);
        EXPECT_EQ(info.id, id);
        EXPECT_EQ(info.progress, step.storedProgress) << step.progress;
        EXPECT_EQ(info.message, step.storedMessage) << step.progress;
    }
}

TEST(TaskManager, ManyReportsInAFewMillisecondsGiveOneUpdateWithTheLastValues)
{
    TaskManager manager;
    QSignalSpy updated(&manager, &TaskManager::taskUpdated);
    const quint64 id = manager.add(QStringLiteral("Importing footage"));
    for (int i = 1; i <= 10; ++i)
        manager.setProgress(id, i / 10.0 - 0.05, QStringLiteral("Item %1").arg(i));
    // Reports 0.05, 0.15 up to 0.95, with messages Item 1 to Item 10, were all made inside one
    // merge window.
    ASSERT_TRUE(waitForNext(updated));
    // Well past the 50 ms window: nothing else may follow.
    QTest::qWait(200);
    ASSERT_EQ(updated.count(), 1);
    EXPECT_DOUBLE_EQ(lastInfo(updated).progress, 0.95);
    EXPECT_EQ(lastInfo(updated).message, QStringLiteral("Item 10"));
}

TEST(TaskManager, ATaskEndsOnce)
{
    TaskManager manager;
    TaskSignalLog log(manager);
    const quint64 id = manager.add(QStringLiteral("Auto-saving"), false);
    manager.setProgress(id, 0.4, QStringLiteral("Writing"));
    // Finishing with Running is recorded as Done with progress 1.0, and the last message is kept
    // because none is given.
    manager.finish(id, TaskState::Running);
    // mid(2) skips the add announcement; the 0.4 update was still pending and is dropped, so no
    // updated entry appears.
    ASSERT_EQ(log.entries.mid(2), (QStringList{QStringLiteral("finished 1"), QStringLiteral("count 0")}));
    EXPECT_EQ(log.infos.back().state, TaskState::Done);
    EXPECT_EQ(log.infos.back().progress, 1.0);
    EXPECT_EQ(log.infos.back().message, QStringLiteral("Writing"));

    manager.finish(id, TaskState::Failed, QStringLiteral("again"));
    manager.finish(77, TaskState::Done);
    manager.setProgress(id, 0.5);
    QTest::qWait(120);
    // A second finish, an unknown id and progress after the end add nothing to the four entries.
    EXPECT_EQ(log.entries.size(), 4);

    const quint64 failing = manager.add(QStringLiteral("Saving frame"), false);
    manager.setProgress(failing, 0.3);
    manager.finish(failing, TaskState::Failed, QStringLiteral("Disk full"));
    EXPECT_EQ(log.infos.back().state, TaskState::Failed);
    EXPECT_EQ(log.infos.back().message, QStringLiteral("Disk full"));
    // A failed task keeps the progress it reached instead of jumping to 1.
    EXPECT_EQ(log.infos.back().progress, 0.3);
    // The pending update of a task that has ended is dropped with it.
    QTest::qWait(120);
    EXPECT_EQ(log.entries.last(), QStringLiteral("count 0"));
}

TEST(TaskManager, CancelRequestsReachTheWorkerOnce)
{
    TaskManager manager;
    TaskSignalLog log(manager);
    const quint64 import = manager.add(QStringLiteral("Importing footage"), true);
    const quint64 save = manager.add(QStringLiteral("Auto-saving"), false);
    const auto importFlag = manager.cancelFlag(import);
    const auto saveFlag = manager.cancelFlag(save);
    ASSERT_TRUE(importFlag && saveFlag);
    // An unknown id has no flag.
    EXPECT_EQ(manager.cancelFlag(99), nullptr);
    const qsizetype before = log.entries.size();

    manager.requestCancel(import);
    EXPECT_TRUE(importFlag->load());
    // The request takes effect at once on this thread: the flag is set and exactly one update
    // carries cancelRequested.
    ASSERT_EQ(log.entries.size(), before + 1);
    EXPECT_EQ(log.entries.last(), QStringLiteral("updated %1").arg(import));
    EXPECT_TRUE(log.infos.back().cancelRequested);

    manager.requestCancel(import);
    manager.requestCancel(save);
    manager.requestCancel(99);
    // The save task was added as not cancellable, so its request is ignored and its flag stays
    // false.
    EXPECT_FALSE(saveFlag->load());
    EXPECT_EQ(log.entries.size(), before + 1);

    // The worker's copy of the flag outlives the task.
    manager.finish(import, TaskState::Cancelled, QStringLiteral("Imported 2 of 5 files."));
    EXPECT_EQ(log.infos.back().state, TaskState::Cancelled);
    // The manager stops handing out the flag of a finished task.
    EXPECT_EQ(manager.cancelFlag(import), nullptr);
    EXPECT_TRUE(importFlag->load());
}

TEST(TaskManager, WorkerReportsArriveInOrderOnTheManagersThread)
{
    TaskManager manager;
    TaskSignalLog log(manager);
    quint64 id = 0;
    std::thread worker([&] {
        id = manager.add(QStringLiteral("Rendering Main"));
        manager.setProgress(id, 0.5, QStringLiteral("Frame 12"));
        manager.finish(id, TaskState::Done, QStringLiteral("Done"));
        manager.setProgress(id, 0.7);
    });
    worker.join();
    // Calls made by the worker are queued to the manager's thread, so nothing is emitted until its
    // event loop runs.
    EXPECT_TRUE(log.entries.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.entries.size() >= 4; }, 10000));
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("added 1"), QStringLiteral("count 1"),
                                        QStringLiteral("finished 1"), QStringLiteral("count 0")}));
    // Only added and finished carry a TaskInfo; the 0.5 update was dropped by the finish, and the
    // 0.7 report came after the end.
    ASSERT_EQ(log.infos.size(), 2u);
    EXPECT_EQ(log.infos[1].progress, 1.0);
    EXPECT_EQ(log.infos[1].message, QStringLiteral("Done"));
    // Every signal, the count changes included, came on the manager's thread although the worker
    // made all the calls.
    for (QThread* thread : log.threads)
        EXPECT_EQ(thread, manager.thread());
}

TEST(TaskManager, EndingOnItsThreadATaskAWorkerAddedWaitsForTheAnnouncement)
{
    TaskManager manager;
    TaskSignalLog log(manager);
    quint64 id = 0;
    std::thread worker([&] { id = manager.add(QStringLiteral("Importing footage")); });
    worker.join();
    // finish runs here while the worker's add announcement is still queued, and it must not be
    // emitted ahead of that announcement.
    manager.finish(id, TaskState::Failed, QStringLiteral("No files"));
    EXPECT_TRUE(log.entries.isEmpty());
    // One pass of the event loop delivers the announcement and then the finish, in call order.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("added 1"), QStringLiteral("count 1"),
                                        QStringLiteral("finished 1"), QStringLiteral("count 0")}));
}

TEST(TaskManager, ReportsFromManyThreadsAtOnce)
{
    TaskManager manager;
    QSignalSpy finished(&manager, &TaskManager::taskFinished);
    constexpr int kThreads = 8;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // Each worker reports up to 2000 times, with a message only on every 100th step, and stops
        // early once its flag is set; it finishes with Done either way.
        workers.emplace_back([&manager, t] {
            const quint64 id = manager.add(QStringLiteral("Worker %1").arg(t));
            const auto flag = manager.cancelFlag(id);
            for (int i = 0; i < 2000 && !flag->load(); ++i)
                manager.setProgress(id, i / 2000.0, (i % 100) ? QString() : QStringLiteral("Step %1").arg(i));
            manager.finish(id, TaskState::Done);
        });
    }
    // Meanwhile the manager's thread runs the queued announcements, flushes and cancel requests.
    for (quint64 id = 1; id <= kThreads; id += 2) {
        // Cancels ids 1, 3, 5 and 7 while the workers run; an id not yet added is ignored, so any
        // of these requests may or may not land.
        manager.requestCancel(id);
        QCoreApplication::processEvents();
    }
    for (std::thread& worker : workers)
        worker.join();
    // Polls in 20 ms steps, for roughly two seconds at most, until all eight finishes have
    // arrived.
    for (int i = 0; i < 100 && finished.count() < kThreads; ++i)
        finished.wait(20);
    ASSERT_EQ(finished.count(), kThreads);
    // Cancelled workers still pass Done, and each finish must arrive with that state.
    for (const QList<QVariant>& args : finished)
        EXPECT_EQ(args.first().value<TaskInfo>().state, TaskState::Done);
}

TEST(TaskManager, DeletingTheManagerDropsWhatIsQueued)
{
    auto manager = std::make_unique<TaskManager>();
    int emitted = 0;
    QObject::connect(manager.get(), &TaskManager::taskAdded, [&] { ++emitted; });
    QObject::connect(manager.get(), &TaskManager::taskUpdated, [&] { ++emitted; });
    std::thread worker([&] {
        const quint64 id = manager->add(QStringLiteral("Auto-saving"), false);
        manager->setProgress(id, 0.5);
    });
    worker.join();
    // The worker's add and progress report are still queued when the manager is destroyed.
    manager.reset();
    QTest::qWait(80);
    // The wait gives queued calls a chance to run; none of them may reach the handlers.
    EXPECT_EQ(emitted, 0);
}
