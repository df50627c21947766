// The render queue's private state, shared by its list, run and item-render code.
#pragma once

#include "services/render_queue.h"
#include "services/worker_pool.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::services {

class RenderQueue::Private
{
public:
    explicit Private(RenderQueue* owner) : q(owner) {}

    // Renders one item of a run on the run thread.
    Outcome runItem(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& folder,
                    const QString& projectName, quint64 taskId, int index, int count);

    // Owner-thread handlers of what a run posts; each does nothing after shutdown.
    void onItemStarted(model::Id id, const QString& outputPath, qint64 frameCount, const QDateTime& started);
    void onProgress(const RenderProgress& progress);
    void onPreview(model::Id id, qint64 frame, const QImage& image);
    void applyOutcome(model::Id id, const Outcome& outcome);
    void onQueueFinished(const QueueReport& report);

    // The run thread: renders the run list in order and posts every outcome, then the report.
    void run(const QList<RenderItem>& runList, const model::ProjectSnapshot& snapshot, quint64 taskId,
             const QString& folder, const QString& projectName);

    // Renders one frame and writes it through a save file; any thread.
    OpResult renderStill(const model::ProjectSnapshot& snapshot, qint64 composition, double time, const QString& path,
                         bool alpha, Resolution resolution, const std::atomic<bool>* cancel) const;

    // Owner thread: the list's helpers.
    // Brings the item's name, size and needsOutput status in line with the snapshot; true when anything changed.
    static bool refreshItem(RenderItem& item, const model::ProjectSnapshot& snapshot);
    bool isBusy(const RenderItem& item) const;
    int indexOf(model::Id id) const;
    void onProjectChanged(const model::ChangeSet& change);
    QString defaultOutputFolder() const;
    QString projectName() const;
    model::ProjectSnapshot snapshot() const;

    RenderQueue* q;
    model::Project* project = nullptr;
    FootageManager* footage = nullptr;
    PreviewEngine* preview = nullptr;
    TaskManager* tasks = nullptr;

    // Owner thread only.
    QList<RenderItem> items;
    model::Id nextId = 1;
    bool modified = false;
    QString projectPath;

    // Run state; the flags below the run set are shared with the run thread and the jobs.
    std::thread runThread;
    bool running = false;
    bool closed = false;
    QSet<model::Id> runSet;
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    std::mutex mutex;
    std::condition_variable wake;
    JobGroup jobs;
    int framesInFlight = 1;
    std::atomic<bool> saveCancel{false};

    // Warning lines of the footage check that started the run, by render item; set before the run thread starts,
    // read only by it.
    QHash<model::Id, QStringList> runFootageWarnings;

    // Test-only: when set, the run calls it in place of runItem.
    RunItemOverride runItemOverride;
};

} // namespace qv::services
