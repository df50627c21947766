// The render queue's private state, shared by its list, run and item-render code.
#pragma once

#include "services/render_queue.h"
#include "services/worker_pool.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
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
};

} // namespace qv::services
