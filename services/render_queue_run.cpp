/*
 * Starts a render-queue run and carries it through to its end. start() re-reads the footage of the
 * compositions due to render, refreshes every item against a fresh snapshot, collects the queued
 * ones into a run list and hands that list, the snapshot and a task id to a new run thread. The
 * run thread renders the items in order and posts each outcome, then the report, back to the owner
 * thread through queued calls. There applyOutcome and onQueueFinished update the list and emit the
 * signals. pause, resume and stop only change the shared flags under the mutex and wake any
 * waiting render, while shutdown sets them all and then joins the thread and waits for the jobs.
 */
#include "services/render_queue.h"

#include "core/handed_over_work.h"
#include "model/document/project.h"
#include "services/footage_manager.h"
#include "services/render_queue_p.h"
#include "services/services_text_p.h"
#include "services/task_manager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace qv::services {

// The hook replaces runItem for every later run of this queue until it is set again.
void setRunItemOverride(RenderQueue& queue, RenderQueue::RunItemOverride hook)
{
    queue.d->runItemOverride = std::move(hook);
}

OpResult RenderQueue::start()
{
    if (d->closed)
        return OpResult::failed(serviceText("The session is closed."));
    if (d->running)
        return OpResult::failed(serviceText("The render queue is already running."));
    // A std::thread must be joined before another is assigned to it, because assigning over a
    // joinable thread terminates the program.
    if (d->runThread.joinable())
        d->runThread.join();

    // Footage moved away while the project was open would render its picture from readers still open and its sound
    // not at all, without a word; marked missing, it renders as the placeholder with a warning, like a project
    // opened without it. A file replaced under the same name is read again whole, never mixed with the old one.
    FootageStatus footageStatus;
    if (d->footage) {
        QList<model::Id> compositions;
        for (const RenderItem& item : std::as_const(d->items)) {
            // Only compositions of items that may render in this run are re-read, and each
            // composition is listed once.
            const bool due = item.status == StatusQueued || item.status == StatusNeedsOutput;
            if (due && !compositions.contains(item.comp))
                compositions.append(item.comp);
        }
        footageStatus = d->footage->refreshFootageFiles(compositions);
    }
    const model::ProjectSnapshot snapshot = d->snapshot();
    QList<RenderItem> runList;
    d->runFootageWarnings.clear();
    for (RenderItem& item : d->items) {
        // refreshItem runs before the status test because it can change whether an item needs
        // output.
        Private::refreshItem(item, snapshot);
        if (item.status != StatusQueued)
            continue;
        runList.append(item);
        const QStringList warnings = footageRefreshWarnings(footageStatus, snapshot, item.comp);
        if (!warnings.isEmpty())
            d->runFootageWarnings.insert(item.id, warnings);
    }
    if (runList.isEmpty())
        return OpResult::failed(serviceText("Nothing is queued."));

    // running and runSet are set before the thread starts, so both already show the run when start
    // returns.
    d->running = true;
    d->runSet.clear();
    for (const RenderItem& item : std::as_const(runList))
        d->runSet.insert(item.id);
    // Flags left over from an earlier stop or pause are cleared so the new run does not end or
    // wait at once.
    d->stop = false;
    d->paused = false;

    quint64 taskId = 0;
    if (d->tasks) {
        const QString title = runList.size() == 1 ? serviceText("Rendering %1").arg(runList.first().compName)
                                                  : serviceText("Rendering %1 items").arg(runList.size());
        taskId = d->tasks->add(title, true);
    }
    const QString folder = d->defaultOutputFolder();
    const QString projectName = d->projectName();

    emit queueStarted(int(runList.size()));
    // The lambda takes copies of the list, snapshot and strings, so the run thread never reads the
    // owner thread's item list.
    d->runThread = std::thread([p = d.get(), runList, snapshot, taskId, folder, projectName] {
        p->run(runList, snapshot, taskId, folder, projectName);
    });
    // The task id is the result's value, and it is 0 when there is no task manager.
    return OpResult::done(qint64(taskId));
}

void RenderQueue::Private::run(const QList<RenderItem>& runList, const model::ProjectSnapshot& snapshot, quint64 taskId,
                               const QString& folder, const QString& projectName)
{
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<std::atomic<bool>> cancelled = tasks && taskId ? tasks->cancelFlag(taskId) : nullptr;

    QueueReport report;
    const int count = int(runList.size());
    for (int i = 0; i < count; ++i) {
        // Cancelling the task becomes a queue stop, and it is checked here only between items.
        if (cancelled && cancelled->load())
            stop = true;
        if (stop)
            break;
        const RenderItem& item = runList.at(i);
        // Only items the loop reaches are recorded. With 5 items and a stop before the third,
        // items holds 2 and queued comes to 3.
        report.items.append(item.id);
        const Outcome outcome = runItemOverride ? runItemOverride(*this, item, i, count)
                                                : runItem(item, snapshot, folder, projectName, taskId, i, count);
        switch (outcome.status) {
        case StatusDone:
            ++report.done;
            break;
        case StatusStopped:
            ++report.stopped;
            break;
        case StatusSkipped:
            ++report.skipped;
            break;
        // Every status other than done, stopped or skipped counts as failed.
        default:
            ++report.failed;
            break;
        }
        const model::Id id = item.id;
        // The outcome is copied into the posted call, so the item list is only written on the
        // owner thread.
        core::invokeQueued(q, [this, id, outcome] { applyOutcome(id, outcome); });
    }
    report.queued = count - int(report.items.size());
    report.seconds = double(timer.elapsed()) / 1000.0;

    if (tasks && taskId) {
        // A stop outranks a failure, so a run stopped after one failed item ends as Cancelled.
        const TaskState state = stop ? TaskState::Cancelled : report.failed > 0 ? TaskState::Failed : TaskState::Done;
        tasks->finish(taskId, state, QString());
    }
    core::invokeQueued(q, [this, report] { onQueueFinished(report); });
}

void RenderQueue::Private::onItemStarted(model::Id id, const QString& outputPath, qint64 frameCount,
                                         const QDateTime& started)
{
    if (closed)
        return;
    // An item removed during the run gives index -1, and its signals are still emitted for the id.
    const int index = indexOf(id);
    if (index >= 0) {
        RenderItem& item = items[index];
        item.status = StatusRendering;
        item.resolvedPath = outputPath;
        item.framesTotal = frameCount;
        item.framesDone = 0;
        item.started = started;
    }
    emit q->itemChanged(id);
    emit q->itemStarted(id, outputPath);
}

void RenderQueue::Private::onProgress(const RenderProgress& progress)
{
    if (closed)
        return;
    const int index = indexOf(progress.itemId);
    if (index >= 0)
        items[index].framesDone = progress.framesDone;
    emit q->itemProgress(progress);
}

void RenderQueue::Private::onPreview(model::Id id, qint64 frame, const QImage& image)
{
    if (closed)
        return;
    emit q->itemPreview(id, frame, image);
}

void RenderQueue::Private::applyOutcome(model::Id id, const Outcome& outcome)
{
    if (closed)
        return;
    // The id leaves the run set as soon as its outcome arrives, while the rest of the run goes on.
    runSet.remove(id);
    const int index = indexOf(id);
    if (index >= 0) {
        RenderItem& item = items[index];
        item.status = outcome.status;
        item.resolvedPath = outcome.outputPath;
        item.log = outcome.log;
        item.started = outcome.started;
        item.finished = outcome.finished;
        item.framesTotal = outcome.framesTotal;
        item.framesDone = outcome.framesDone;
        item.elapsedSeconds = outcome.elapsedSeconds;
    }
    modified = true;
    emit q->itemChanged(id);
    emit q->itemFinished(id, outcome.status);
}

void RenderQueue::Private::onQueueFinished(const QueueReport& report)
{
    if (closed)
        return;
    // The run thread posts the report as its last act, so this join is immediate.
    if (runThread.joinable())
        runThread.join();
    running = false;
    // This clears a pause that was requested after the last item had started.
    paused = false;
    runSet.clear();
    emit q->itemsChanged();
    emit q->queueFinished(report);
}

void RenderQueue::pause()
{
    // exchange makes a second pause do nothing and emit no second signal.
    if (!d->running || d->paused.exchange(true))
        return;
    emit pausedChanged(true);
}

void RenderQueue::resume()
{
    bool wasPaused = false;
    {
        // Clearing the flag under the mutex stops a render from testing it and then sleeping after
        // this notify, which would lose the wake.
        std::lock_guard lock(d->mutex);
        wasPaused = d->paused.exchange(false);
    }
    if (!wasPaused)
        return;
    d->wake.notify_all();
    emit pausedChanged(false);
}

void RenderQueue::stop()
{
    if (!d->running)
        return;
    bool wasPaused = false;
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
        // A stop also lifts a pause, so a render waiting on wake wakes up and sees stop.
        wasPaused = d->paused.exchange(false);
    }
    d->wake.notify_all();
    if (wasPaused)
        emit pausedChanged(false);
}

bool RenderQueue::isRunning() const
{
    return d->running;
}

bool RenderQueue::isPaused() const
{
    return d->running && d->paused;
}

void RenderQueue::shutdown()
{
    if (d->closed)
        return;
    d->closed = true;
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
        d->saveCancel = true;
        d->paused = false;
    }
    d->wake.notify_all();
    // With closed set, the owner-thread handlers drop whatever the thread posts from here on.
    if (d->runThread.joinable())
        d->runThread.join();
    // Jobs still in the group are waited for before shutdown returns.
    d->jobs.wait();
    d->running = false;
}

bool RenderQueue::waitForFinished(int timeoutMs)
{
    if (!d->running)
        return true;
    // The local event loop keeps delivering the run's posted calls, and without it queueFinished
    // could never arrive and running would never clear.
    QEventLoop loop;
    connect(this, &RenderQueue::queueFinished, &loop, &QEventLoop::quit);
    QTimer timer;
    if (timeoutMs >= 0) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
    }
    loop.exec();
    // When the timer ends the loop first, the run is still going and the result is false.
    return !d->running;
}

} // namespace qv::services
