/*
 * Tests how RenderQueue runs its items, with the render of each item replaced. makeQueue installs
 * FakeRender through setRunItemOverride, so runs go through starting, signal order, pause, resume,
 * stop, task cancelling, failure, shutdown and waitForFinished without encoding anything.
 * FakeRender posts its reports to the queue object with invokeQueued and waits on the queue's
 * mutex, wake condition, paused and stop flags. The test steers it through the atomic gate and
 * failing set. QueueLog records each signal in the order it arrives and whether it came on the
 * application thread. The test compares these records with the items' final fields and the
 * TaskManager's task.
 */
#include "services/render_queue.h"

#include "core/handed_over_work.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "services/preview_engine.h"
#include "services/render_queue_p.h"
#include "services/task_manager.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

using namespace qv::services;
using qv::model::Id;

namespace {

// Stands in for the rendering of an item: reports the way a render does, honours pause and stop between frames,
// and renders a frame only while the gate allows it, so a test can hold the run at a known frame.
struct FakeRender
{
    // The index and count of the item in the run are not used. A failing item returns at once,
    // with only an error log, before announcing a start or setting a status; the failure test
    // expects such items to end Failed with no itemStarted.
    template <typename Queue> Outcome operator()(Queue& d, const RenderItem& item, int, int)
    {
        Outcome outcome;
        outcome.started = QDateTime::currentDateTime();
        const Id id = item.id;
        const QString path = QStringLiteral("/renders/%1.mp4").arg(id);
        if (failing.contains(id)) {
            outcome.log = {QStringLiteral("Error: it broke")};
            outcome.finished = QDateTime::currentDateTime();
            return outcome;
        }
        outcome.outputPath = path;
        outcome.framesTotal = frames;
        const qint64 total = frames;
        const QDateTime started = outcome.started;
        // The posted call runs later on the queue object, so the values it needs are copied into
        // it rather than taken from this frame's locals.
        qv::core::invokeQueued(d.q, [&d, id, path, total, started] { d.onItemStarted(id, path, total, started); });
        outcome.status = StatusDone;
        for (int i = 0; i < frames; ++i) {
            {
                std::unique_lock lock(d.mutex);
                // While paused, the next frame waits here until resume or stop wakes it.
                d.wake.wait(lock, [&d] { return !d.paused || d.stop; });
            }
            // The gate counts frames over the whole run, not per item. With gate 2 and 10 frames,
            // frames 1 and 2 render, and the third polls every millisecond until the test raises
            // the gate or stop is set.
            while (!d.stop && rendered.load() >= gate.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Stop is checked after both waits, so a stop that arrives while paused or held at the
            // gate ends the item Stopped with framesDone unchanged.
            if (d.stop) {
                outcome.status = StatusStopped;
                break;
            }
            ++rendered;
            outcome.framesDone = i + 1;
            const RenderProgress progress{id, i + 1, total, 0.0, 0.0, 0.0};
            qv::core::invokeQueued(d.q, [&d, progress] { d.onProgress(progress); });
            // One preview per item, for frame number 0, sent after the first frame's progress.
            if (i == 0) {
                qv::core::invokeQueued(d.q, [&d, id] { d.onPreview(id, 0, QImage(4, 4, QImage::Format_RGB888)); });
            }
        }
        outcome.log = {QStringLiteral("frames %1").arg(outcome.framesDone)};
        outcome.finished = QDateTime::currentDateTime();
        return outcome;
    }

    // Frames rendered for each item that does not fail.
    int frames = 3;
    // Frames allowed across the whole run.
    std::atomic<int> gate{std::numeric_limits<int>::max()};
    // Frames rendered so far across all items of the run, compared against gate.
    std::atomic<int> rendered{0};
    // Set before the run starts.
    QSet<Id> failing;
};

// Every signal of a queue in arrival order, and whether each came on the test's thread.
struct QueueLog
{
    // Each handler appends to entries; onOwnerThread is ANDed on each signal, so a single signal
    // from another thread makes it false for good.
    explicit QueueLog(RenderQueue& queue)
    {
        auto add = [this](const QString& entry) {
            entries.append(entry);
            onOwnerThread = onOwnerThread && QThread::currentThread() == qApp->thread();
        };
        QObject::connect(&queue, &RenderQueue::itemsChanged, [add] { add(QStringLiteral("itemsChanged")); });
        QObject::connect(&queue, &RenderQueue::itemChanged,
                         [add](Id id) { add(QStringLiteral("itemChanged %1").arg(id)); });
        QObject::connect(&queue, &RenderQueue::queueStarted,
                         [add](int count) { add(QStringLiteral("queueStarted %1").arg(count)); });
        QObject::connect(&queue, &RenderQueue::itemStarted, [add](Id id, const QString& path) {
            add(QStringLiteral("itemStarted %1 %2").arg(id).arg(path));
        });
        QObject::connect(&queue, &RenderQueue::itemProgress, [add](const RenderProgress& progress) {
            add(QStringLiteral("itemProgress %1 %2/%3")
                    .arg(progress.itemId)
                    .arg(progress.framesDone)
                    .arg(progress.frameCount));
        });
        QObject::connect(&queue, &RenderQueue::itemPreview, [add](Id id, qlonglong frame, const QImage&) {
            add(QStringLiteral("itemPreview %1 %2").arg(id).arg(frame));
        });
        QObject::connect(&queue, &RenderQueue::itemFinished, [add](Id id, RenderStatus status) {
            add(QStringLiteral("itemFinished %1 %2").arg(id).arg(renderStatusName(status)));
        });
        // The report is stored before its entry is added, so the report is already set once
        // queueFinished appears in entries.
        QObject::connect(&queue, &RenderQueue::queueFinished, [this, add](const QueueReport& finished) {
            report = finished;
            add(QStringLiteral("queueFinished"));
        });
        QObject::connect(&queue, &RenderQueue::pausedChanged,
                         [add](bool paused) { add(QStringLiteral("paused %1").arg(paused)); });
    }

    // Counts entries by prefix, so "paused" counts both "paused 1" and "paused 0".
    qsizetype count(const QString& prefix) const
    {
        return std::count_if(entries.cbegin(), entries.cend(), [&](const QString& e) { return e.startsWith(prefix); });
    }

    QStringList entries;
    bool onOwnerThread = true;
    QueueReport report;
};

class RenderQueueRun : public ::testing::Test
{
protected:
    RenderQueueRun()
    {
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Shot");
        settings.size = QSize(64, 36);
        settings.duration = 1.0;
        // The composition every added item renders.
        comp = project.newComposition(settings);
    }

    // A queue with the fake render; made after the environment so it reads the test's settings.
    RenderQueue& makeQueue(bool withTasks = false)
    {
        // No preview engine is passed because the fake renders nothing; with withTasks the run is
        // also reported as a task of tasks.
        queue = std::make_unique<RenderQueue>(&project, nullptr, nullptr, withTasks ? &tasks : nullptr);
        // The override forwards to the fake member, so gate and failing changes made by a test
        // after this point still reach the running render.
        setRunItemOverride(*queue, [this](auto& d, const RenderItem& item, int index, int count) {
            return fake(d, item, index, count);
        });
        return *queue;
    }

    Id addItem(const QString& path = QStringLiteral("{comp}"))
    {
        RenderItem item;
        item.comp = comp;
        item.path = path;
        return queue->insertItem(item);
    }

    // Processes events while waiting, so the queued reports can arrive; gives up after 10 seconds.
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    TaskManager tasks;
    FakeRender fake;
    Id comp = 0;
    // Declared last, so it is destroyed first, before the fake, the task manager and the project
    // it refers to.
    std::unique_ptr<RenderQueue> queue;
};

} // namespace

TEST_F(RenderQueueRun, ARunReportsEachItemInOrderOnTheOwnerThread)
{
    RenderQueue& q = makeQueue(true);
    const Id first = addItem();
    // An empty output path leaves the item needing output, so start passes over it and the run
    // holds two items.
    const Id waiting = addItem(QString()); // needs output: not part of the run
    const Id second = addItem();
    // Marked clean before the run, so the isModified check below shows the run itself changed the
    // queue.
    q.setClean();
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);
    QSignalSpy taskAdded(&tasks, &TaskManager::taskAdded);
    QueueLog log(q);

    const OpResult started = q.start();
    ASSERT_TRUE(started.ok()) << started.message.toStdString();
    EXPECT_TRUE(q.isRunning());
    ASSERT_EQ(taskAdded.count(), 1);
    EXPECT_EQ(taskAdded.first().first().value<TaskInfo>().title, QStringLiteral("Rendering 2 items"));
    // start returns the id of the task it added.
    EXPECT_EQ(quint64(started.value), taskAdded.first().first().value<TaskInfo>().id);
    ASSERT_TRUE(q.waitForFinished(10000));
    EXPECT_FALSE(q.isRunning());

    auto itemEntries = [](Id id) {
        return QStringList{
            QStringLiteral("itemChanged %1").arg(id),      QStringLiteral("itemStarted %1 /renders/%1.mp4").arg(id),
            QStringLiteral("itemProgress %1 1/3").arg(id), QStringLiteral("itemPreview %1 0").arg(id),
            QStringLiteral("itemProgress %1 2/3").arg(id), QStringLiteral("itemProgress %1 3/3").arg(id),
            QStringLiteral("itemChanged %1").arg(id),      QStringLiteral("itemFinished %1 Done").arg(id),
        };
    };
    // The second item starts only after the first one's itemFinished, and itemsChanged then
    // queueFinished close the run.
    const QStringList expected = QStringList{QStringLiteral("queueStarted 2")} + itemEntries(first) +
                                 itemEntries(second) +
                                 QStringList{QStringLiteral("itemsChanged"), QStringLiteral("queueFinished")};
    EXPECT_EQ(log.entries, expected);
    EXPECT_TRUE(log.onOwnerThread);

    EXPECT_EQ(log.report.done, 2);
    // Failed, stopped, skipped and queued must all be zero, and the report lists only the two
    // items that ran.
    EXPECT_EQ(log.report.failed + log.report.stopped + log.report.skipped + log.report.queued, 0);
    EXPECT_EQ(log.report.items, (QList<Id>{first, second}));
    EXPECT_GE(log.report.seconds, 0.0);

    const RenderItem* item = q.item(first);
    EXPECT_EQ(item->status, StatusDone);
    EXPECT_EQ(item->resolvedPath, QStringLiteral("/renders/%1.mp4").arg(first));
    EXPECT_EQ(item->log, QStringList{QStringLiteral("frames 3")});
    EXPECT_EQ(item->framesDone, 3);
    EXPECT_EQ(item->framesTotal, 3);
    EXPECT_TRUE(item->finished.isValid());
    EXPECT_EQ(q.item(waiting)->status, StatusNeedsOutput);
    EXPECT_TRUE(q.isModified());

    ASSERT_TRUE(waitUntil([&] { return taskFinished.count() == 1; }));
    EXPECT_EQ(taskFinished.first().first().value<TaskInfo>().state, TaskState::Done);

    // Only done and waiting items are left: nothing to run, and their statuses stay.
    const OpResult again = q.start();
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.message, QStringLiteral("Nothing is queued."));
    EXPECT_EQ(q.item(first)->status, StatusDone);
    EXPECT_EQ(q.item(waiting)->status, StatusNeedsOutput);
}

// Gate 1 holds the run after the first item's first frame, so the queue can be edited while it
// runs.
TEST_F(RenderQueueRun, WhileRunningTheRunItemsAreBusyAndTheListCannotBeReplaced)
{
    RenderQueue& q = makeQueue();
    fake.gate = 1;
    const Id running = addItem();
    const Id later = addItem();
    const Id done = addItem();
    // Set to done before the run, this item is left out of the run list.
    q.setStatus(done, StatusDone);
    ASSERT_TRUE(q.start().ok());
    ASSERT_TRUE(waitUntil([&] { return q.item(running)->framesDone == 1; }));
    EXPECT_EQ(q.item(running)->status, StatusRendering);

    const OpResult second = q.start();
    EXPECT_EQ(second.message, QStringLiteral("The render queue is already running."));
    // The stored form never says rendering.
    EXPECT_EQ(q.toJson().at(0).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("queued"));

    // Both the rendering item and the one still waiting in the run list refuse every edit.
    for (const Id id : {running, later}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(q.removeItem(id));
        EXPECT_FALSE(q.setOutput(id, QStringLiteral("elsewhere"), ConflictOverwrite));
        EXPECT_FALSE(q.setStatus(id, StatusDone));
        EXPECT_FALSE(q.setRenderSettings(id, RenderSettings()));
    }
    // An item outside the run list can still be changed, and the list can be reordered and grown
    // while the run goes on.
    EXPECT_TRUE(q.setStatus(done, StatusQueued));
    EXPECT_TRUE(q.moveItem(later, 0));
    EXPECT_NE(q.duplicateItem(running), 0);

    const QList<RenderItem> before = q.items();
    // Neither clear nor loadJson replaces the list while running, and the items stay as they were.
    q.clear();
    EXPECT_FALSE(q.loadJson(QJsonArray{}));
    EXPECT_EQ(q.items(), before);
    EXPECT_TRUE(q.isModified()) << "a refused load keeps the edits made during the run unsaved";

    fake.gate = std::numeric_limits<int>::max();
    ASSERT_TRUE(q.waitForFinished(10000));
    EXPECT_EQ(q.item(running)->status, StatusDone);
    EXPECT_EQ(q.item(later)->status, StatusDone);
    // Queued during the run, after the run list was taken: waits for the next run.
    EXPECT_EQ(q.item(done)->status, StatusQueued);
    EXPECT_TRUE(q.removeItem(running));
}

TEST_F(RenderQueueRun, PauseHoldsTheNextFrameAndStopEndsTheRunBeforeTheNextItem)
{
    RenderQueue& q = makeQueue(true);
    fake.frames = 10;
    // With 10 frames and gate 2, the first item stops after frame 2 so that pause can be set at a
    // known point.
    fake.gate = 2;
    const Id first = addItem();
    const Id second = addItem();
    const Id third = addItem();
    QueueLog log(q);
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);

    // Pause and resume before start send no signal.
    q.pause();
    q.resume();
    EXPECT_TRUE(log.entries.isEmpty()); // neither acts while idle

    ASSERT_TRUE(q.start().ok());
    ASSERT_TRUE(waitUntil([&] { return q.item(first)->framesDone == 2; }));
    q.pause();
    // A second pause changes nothing and sends no second signal.
    q.pause();
    EXPECT_TRUE(q.isPaused());
    EXPECT_EQ(log.count(QStringLiteral("paused")), 1);

    // The frame in hand finishes; the next one waits for resume.
    fake.gate = 5;
    ASSERT_TRUE(waitUntil([&] { return q.item(first)->framesDone == 3; }));
    QTest::qWait(100);
    EXPECT_EQ(q.item(first)->framesDone, 3);

    q.resume();
    q.resume();
    EXPECT_FALSE(q.isPaused());
    // After resume, frames 4 and 5 render up to the gate of 5.
    ASSERT_TRUE(waitUntil([&] { return q.item(first)->framesDone == 5; }));
    q.pause();
    // Stop while paused also ends the pause, giving the fourth "paused 0"; the second stop adds
    // nothing.
    q.stop();
    q.stop();
    EXPECT_EQ(log.count(QStringLiteral("paused")), 4);
    EXPECT_EQ(log.entries.filter(QStringLiteral("paused")),
              (QStringList{QStringLiteral("paused 1"), QStringLiteral("paused 0"), QStringLiteral("paused 1"),
                           QStringLiteral("paused 0")}));
    ASSERT_TRUE(q.waitForFinished(10000));

    EXPECT_EQ(q.item(first)->status, StatusStopped);
    EXPECT_EQ(q.item(first)->framesDone, 5);
    // The run ends before the next item, so the two untouched items stay queued and the report
    // lists only the first.
    EXPECT_EQ(q.item(second)->status, StatusQueued);
    EXPECT_EQ(q.item(third)->status, StatusQueued);
    EXPECT_EQ(log.report.stopped, 1);
    EXPECT_EQ(log.report.queued, 2);
    EXPECT_EQ(log.report.items, QList<Id>{first});
    EXPECT_EQ(log.count(QStringLiteral("itemStarted")), 1);
    ASSERT_TRUE(waitUntil([&] { return taskFinished.count() == 1; }));
    EXPECT_EQ(taskFinished.first().first().value<TaskInfo>().state, TaskState::Cancelled);
}

TEST_F(RenderQueueRun, CancellingTheTaskLetsTheCurrentItemFinish)
{
    RenderQueue& q = makeQueue(true);
    fake.gate = 1;
    const Id first = addItem();
    const Id second = addItem();
    QueueLog log(q);
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);

    const OpResult started = q.start();
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE(waitUntil([&] { return q.item(first)->framesDone == 1; }));
    // Cancelling the run's task works like stop between items: the item in hand, released from the
    // gate below, still finishes Done.
    tasks.requestCancel(quint64(started.value));
    fake.gate = std::numeric_limits<int>::max();
    ASSERT_TRUE(q.waitForFinished(10000));

    EXPECT_EQ(q.item(first)->status, StatusDone);
    EXPECT_EQ(q.item(second)->status, StatusQueued);
    EXPECT_EQ(log.report.done, 1);
    EXPECT_EQ(log.report.queued, 1);
    ASSERT_TRUE(waitUntil([&] { return taskFinished.count() == 1; }));
    EXPECT_EQ(taskFinished.first().first().value<TaskInfo>().state, TaskState::Cancelled);
}

TEST_F(RenderQueueRun, ItemsThatFailGetNoStartSignalAndFailTheTask)
{
    RenderQueue& q = makeQueue(true);
    const Id first = addItem();
    const Id second = addItem();
    fake.failing = {first, second};
    QueueLog log(q);
    QSignalSpy taskFinished(&tasks, &TaskManager::taskFinished);

    ASSERT_TRUE(q.start().ok());
    ASSERT_TRUE(q.waitForFinished(10000));
    // A failing item gets itemChanged and itemFinished but no itemStarted, progress or preview.
    EXPECT_EQ(log.entries, (QStringList{QStringLiteral("queueStarted 2"), QStringLiteral("itemChanged 1"),
                                        QStringLiteral("itemFinished 1 Failed"), QStringLiteral("itemChanged 2"),
                                        QStringLiteral("itemFinished 2 Failed"), QStringLiteral("itemsChanged"),
                                        QStringLiteral("queueFinished")}));
    EXPECT_EQ(log.report.failed, 2);
    EXPECT_EQ(q.item(second)->log, QStringList{QStringLiteral("Error: it broke")});
    ASSERT_TRUE(waitUntil([&] { return taskFinished.count() == 1; }));
    EXPECT_EQ(taskFinished.first().first().value<TaskInfo>().state, TaskState::Failed);
}

// Uses the real item render, with no override, so the deleted composition is found by its own
// checks.
TEST_F(RenderQueueRun, ACompositionDeletedBeforeTheRunFailsItsItem)
{
    // The real item render: its checks refuse the item before anything is written or announced.
    PreviewEngine preview(&project, nullptr);
    RenderQueue q(&project, nullptr, &preview, nullptr);
    RenderItem item;
    item.comp = comp;
    item.path = environment.root() + QStringLiteral("/out/{comp}");
    const Id id = q.insertItem(item);
    ASSERT_TRUE(project.deleteItems({comp}, true).ok);
    QueueLog log(q);

    ASSERT_TRUE(q.start().ok());
    ASSERT_TRUE(q.waitForFinished(10000));
    EXPECT_EQ(q.item(id)->status, StatusFailed);
    EXPECT_EQ(log.count(QStringLiteral("itemStarted")), 0);
    EXPECT_EQ(log.report.failed, 1);
    // The out folder was never created, so the item failed before writing anything.
    EXPECT_FALSE(QFileInfo::exists(environment.root() + QStringLiteral("/out")));
}

TEST_F(RenderQueueRun, ShutdownStopsTheRunAndLateReportsChangeNothing)
{
    RenderQueue& q = makeQueue();
    fake.gate = 1;
    const Id id = addItem();
    ASSERT_TRUE(q.start().ok());
    ASSERT_TRUE(waitUntil([&] { return q.item(id)->framesDone == 1; }));
    QueueLog log(q);

    // shutdown returns with isRunning false while the fake render is still held at the gate.
    q.shutdown();
    EXPECT_FALSE(q.isRunning());
    QTest::qWait(50); // the stopped outcome and the report arrive now and are ignored
    EXPECT_TRUE(log.entries.isEmpty());
    // The stopped outcome that arrives after shutdown changes neither the item nor the log, so the
    // item keeps its Rendering status.
    EXPECT_EQ(q.item(id)->status, StatusRendering);
    EXPECT_TRUE(q.waitForFinished(-1));

    // After shutdown, both start and saveFrame refuse with the same message, and a second shutdown
    // is accepted.
    EXPECT_EQ(q.start().message, QStringLiteral("The session is closed."));
    EXPECT_EQ(q.saveFrame(comp, 0.0, environment.root() + QStringLiteral("/a.png"), false, ResolutionFull).message,
              QStringLiteral("The session is closed."));
    q.shutdown();
}

TEST_F(RenderQueueRun, WaitForFinishedHonoursItsTimeOut)
{
    RenderQueue& q = makeQueue();
    // With nothing running, waiting returns true at once for both a zero and an unlimited timeout.
    EXPECT_TRUE(q.waitForFinished(0));
    EXPECT_TRUE(q.waitForFinished(-1));

    // Gate 0 holds the first frame, so the run cannot end until the gate is raised.
    fake.gate = 0;
    addItem();
    ASSERT_TRUE(q.start().ok());
    QElapsedTimer timer;
    timer.start();
    // The 50 ms wait is expected to give up and return well within 5 seconds while the run goes
    // on.
    EXPECT_FALSE(q.waitForFinished(50));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(q.isRunning());

    fake.gate = std::numeric_limits<int>::max();
    EXPECT_TRUE(q.waitForFinished(-1));
    EXPECT_FALSE(q.isRunning());
}
