/*
 * Tracks tasks started from any thread and reports them with signals emitted on the manager's
 * thread, outside the mutex. Each public call changes its Entry under the mutex, then posts the
 * signal. add posts the announcement, and finish posts the end, which removes the entry. Progress
 * reports mark entries dirty and schedule one flush 50 ms later. Entries are shared, so a queued
 * announcement or end keeps its entry alive, and updates to an entry are withheld until it has
 * been announced.
 */
#include "services/task_manager.h"

#include "core/handed_over_work.h"
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace qv::services {

namespace {

constexpr int kUpdateIntervalMs = 50;

double clampedProgress(double progress)
{
    // NaN counts as indeterminate rather than reaching a progress bar.
    if (!(progress >= 0))
        return -1;
    return std::min(progress, 1.0);
}

} // namespace

struct TaskManager::Entry
{
    TaskInfo info;
    // Handed to workers through cancelFlag(), so a worker can still poll it after the entry has
    // left the list.
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>>(false);
    // Set just before taskAdded is emitted; until then updates wait, and finish is queued.
    bool announced = false;
    bool dirty = false;
};

class TaskManager::Private
{
public:
    explicit Private(TaskManager* manager) : q(manager) {}

    // Every caller holds mutex.
    std::vector<std::shared_ptr<Entry>>::const_iterator find(quint64 id) const
    {
        return std::find_if(entries.begin(), entries.end(), [id](const auto& entry) { return entry->info.id == id; });
    }

    Entry* entry(quint64 id) const
    {
        const auto it = find(id);
        return it == entries.end() ? nullptr : it->get();
    }

    // Runs work inside the call when allowed and on the manager's thread, else queued behind earlier posts.
    void post(std::function<void()> work, bool atOnce)
    {
        // On the manager's thread with atOnce, add emits taskAdded before it returns.
        if (atOnce && QThread::currentThread() == q->thread())
            work();
        else
            core::invokeQueued(q, std::move(work));
    }

    void announce(const std::shared_ptr<Entry>& added)
    {
        TaskInfo info;
        int count = 0;
        {
            const std::lock_guard lock(mutex);
            added->announced = true;
            info = added->info;
            count = int(entries.size());
        }
        emit q->taskAdded(info);
        emit q->runningCountChanged(count);
    }

    void announceEnd(const std::shared_ptr<Entry>& ended)
    {
        TaskInfo info;
        int count = 0;
        {
            const std::lock_guard lock(mutex);
            // Removed only if still listed, then reported either way.
            const auto it = std::find(entries.begin(), entries.end(), ended);
            if (it != entries.end())
                entries.erase(it);
            info = ended->info;
            count = int(entries.size());
        }
        emit q->taskFinished(info);
        emit q->runningCountChanged(count);
    }

    void flushUpdates()
    {
        std::vector<TaskInfo> updates;
        {
            const std::lock_guard lock(mutex);
            // Cleared before collecting, so a report arriving after this lock schedules its own
            // flush.
            flushScheduled = false;
            for (const auto& registered : entries) {
                // Not yet announced: it stays dirty for a later flush.
                if (registered->announced && registered->dirty) {
                    registered->dirty = false;
                    updates.push_back(registered->info);
                }
            }
        }
        for (const TaskInfo& info : updates)
            emit q->taskUpdated(info);
    }

    TaskManager* const q;
    // std::mutex rather than QMutex: its hand-over is visible to ThreadSanitizer.
    mutable std::mutex mutex;
    // Registration order; an entry leaves when its end is announced.
    std::vector<std::shared_ptr<Entry>> entries;
    std::atomic<quint64> nextId{1};
    bool flushScheduled = false;
};

TaskManager::TaskManager(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    // TaskInfo must be a registered meta type to travel through queued signal connections.
    qRegisterMetaType<qv::services::TaskInfo>();
}

TaskManager::~TaskManager() = default;

quint64 TaskManager::add(const QString& title, bool cancellable)
{
    auto entry = std::make_shared<Entry>();
    // Ids start at 1 and rise by one per add, from any thread.
    entry->info.id = d->nextId.fetch_add(1);
    entry->info.title = title;
    entry->info.cancellable = cancellable;
    const quint64 id = entry->info.id;
    {
        const std::lock_guard lock(d->mutex);
        // Listed before the announcement is posted, so progress, finish and cancel calls from the
        // worker find the task at once.
        d->entries.push_back(entry);
    }
    d->post([this, entry] { d->announce(entry); }, true);
    return id;
}

void TaskManager::setProgress(quint64 id, double progress, const QString& message)
{
    bool scheduleFlush = false;
    {
        const std::lock_guard lock(d->mutex);
        Entry* entry = d->entry(id);
        // A late report must not change what an ended task reports.
        if (!entry || entry->info.state != TaskState::Running)
            return;
        entry->info.progress = clampedProgress(progress);
        if (!message.isNull())
            entry->info.message = message;
        entry->dirty = true;
        // Only the first report since the last flush schedules one: a hundred reports in 50 ms
        // give one taskUpdated per task, with the latest values.
        scheduleFlush = !d->flushScheduled;
        d->flushScheduled = true;
    }
    // Always queued, so the timer starts on the manager's thread.
    if (scheduleFlush) {
        d->post([this] { QTimer::singleShot(kUpdateIntervalMs, this, [this] { d->flushUpdates(); }); }, false);
    }
}

void TaskManager::finish(quint64 id, TaskState state, const QString& message)
{
    std::shared_ptr<Entry> entry;
    bool announced = false;
    {
        const std::lock_guard lock(d->mutex);
        const auto it = d->find(id);
        if (it == d->entries.end() || (*it)->info.state != TaskState::Running)
            return;
        entry = *it;
        // Passing Running as the end state counts as Done; Done sets progress to 1.
        entry->info.state = state == TaskState::Running ? TaskState::Done : state;
        if (!message.isNull())
            entry->info.message = message;
        if (entry->info.state == TaskState::Done)
            entry->info.progress = 1;
        announced = entry->announced;
    }
    // A task whose announcement is still queued ends behind it, also when finished on the manager's thread.
    d->post([this, entry] { d->announceEnd(entry); }, announced);
}

void TaskManager::requestCancel(quint64 id)
{
    TaskInfo info;
    bool announced = false;
    {
        const std::lock_guard lock(d->mutex);
        Entry* entry = d->entry(id);
        if (!entry || !entry->info.cancellable || entry->info.cancelRequested)
            return;
        entry->info.cancelRequested = true;
        entry->cancelFlag->exchange(true);
        info = entry->info;
        announced = entry->announced;
    }
    // The copy taken under the lock is emitted, so later changes do not leak into this update;
    // like finish, it waits behind a queued announcement.
    d->post([this, info] { emit taskUpdated(info); }, announced);
}

std::shared_ptr<std::atomic<bool>> TaskManager::cancelFlag(quint64 id) const
{
    const std::lock_guard lock(d->mutex);
    const Entry* entry = d->entry(id);
    // Null for an unknown id, or for a task whose end has been announced.
    return entry ? entry->cancelFlag : nullptr;
}

} // namespace qv::services
