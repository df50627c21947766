// The footage manager's private state, shared by its import, maintenance and thumbnail code.
#pragma once

#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/worker_pool.h"

#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <vector>

class QThread;

namespace qv::services {

// Both parts at least 1; anything else falls back to a default rate.
inline bool validFrameRate(const model::FrameRate& rate)
{
    return rate.numerator >= 1 && rate.denominator >= 1;
}

// One present footage file whose header the status check reads off the manager's thread.
struct FootageReadCheck
{
    model::Id id = 0;
    QString path;
    QString error;
    bool checked = false;
};

class FootageManager::Private
{
public:
    explicit Private(FootageManager* owner) : q(owner) {}

    FootageManager* q;
    model::Project* project = nullptr;
    TaskManager* tasks = nullptr;
    QString projectFolder;

    // Import probes and waveform jobs; 2 to 8 threads.
    QThreadPool pool;
    // Thumbnail jobs on the shared worker pool.
    JobGroup jobs;
    std::unique_ptr<FootageProviderImpl> provider;
    bool shutDown = false;
    // Shared with every import thread and pool job.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::vector<QThread*> importThreads;
    // Tasks of imports whose commit has not run yet; shutdown finishes them, since a commit queued to a manager that
    // is then destroyed never runs.
    QList<quint64> uncommittedTasks;

    // The header check of the last status update; the results of an older one are dropped.
    QFuture<QList<FootageReadCheck>> readChecks;
    quint64 readCheckGeneration = 0;
    bool readChecksPending = false;
    // Marks, relocates or clears the items (all when only is null) by whether their file is there; whether any record
    // changed.
    bool applyFileStatus(bool recordUndo, const QList<model::Id>* only, FootageStatus* status);
    // Probes again the files of the items that changed on disk since they were last probed, without an undo step;
    // whether any record changed.
    bool rereadChangedFiles(const QList<model::Id>& items, FootageStatus* status);
    void startReadChecks(QList<FootageReadCheck> checks);
    void applyReadChecks(quint64 generation, const QList<FootageReadCheck>& checks);

    // Drops every cached thumbnail of the item and makes pictures still being made for it stale.
    void forgetThumbnails(model::Id item);

    // Thumbnails and waveforms; manager thread only, except the renderer.
    QHash<ThumbKey, QImage> thumbnails;
    qint64 thumbnailBytes = 0;
    QSet<ThumbKey> pendingThumbnails;
    QHash<model::Id, qint64> thumbnailGenerations;
    mutable QMutex rendererMutex;
    CompositionRenderer compositionRenderer;
};

} // namespace qv::services
