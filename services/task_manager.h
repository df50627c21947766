// Background tasks: their record and states, and the manager that turns reports from any thread into signals.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace qv::services {

enum class TaskState : int {
    Running = 0,
    Done = 1,
    Failed = 2,
    Cancelled = 3,
};

struct TaskInfo
{
    quint64 id = 0;
    QString title;
    // The latest status text, or the final message.
    QString message;
    // 0 to 1; -1 is indeterminate.
    double progress = -1;
    bool cancellable = true;
    bool cancelRequested = false;
    TaskState state = TaskState::Running;
};

// The session's register of long-running work. Every operation may be called from any thread; the signals come on
// the manager's thread, for one task always in the order added, updated, finished. A finished task leaves nothing
// behind but its taskFinished signal.
class TaskManager : public QObject
{
    Q_OBJECT

public:
    explicit TaskManager(QObject* parent = nullptr);
    ~TaskManager() override;

    quint64 add(const QString& title, bool cancellable = true);
    // A negative progress is indeterminate, above 1 is 1. A null message keeps the current one; an empty one clears it.
    // Updates are coalesced to one taskUpdated per task per 50 ms.
    void setProgress(quint64 id, double progress, const QString& message = QString());
    // Ends a running task once; Running ends as Done, and Done sets the progress to 1.
    void finish(quint64 id, TaskState state, const QString& message = QString());
    void requestCancel(quint64 id);
    // The flag the worker polls; null for an unknown id.
    std::shared_ptr<std::atomic<bool>> cancelFlag(quint64 id) const;

signals:
    void taskAdded(const qv::services::TaskInfo& task);
    void taskUpdated(const qv::services::TaskInfo& task);
    void taskFinished(const qv::services::TaskInfo& task);
    // The number of tasks still registered.
    void runningCountChanged(int count);

private:
    struct Entry;
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::services

Q_DECLARE_METATYPE(qv::services::TaskInfo)
