/*
 * Builds and tears down the footage manager's private state. The constructor sends the provider's
 * warnings on as footageWarning and follows the project's changes. shutdown follows a fixed order:
 * raise the shared stop flag, join the import threads, cancel the tasks of imports that never
 * committed, and wait for the pool and the thumbnail jobs. Only then does it unhook and shut down
 * the provider, so every job has ended before the provider stops.
 */
#include "services/footage_manager.h"

#include "core/frame_buffer_pool.h"
#include "model/document/project.h"
#include "services/footage_manager_p.h"
#include "services/task_manager.h"

#include <QThread>

namespace qv::services {

FootageManager::FootageManager(model::Project* project, TaskManager* tasks, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    qRegisterMetaType<ImportReport>();
    d->project = project;
    d->tasks = tasks;
    // Each file gets at least two readers, even where the machine reports fewer threads.
    d->provider = std::make_unique<FootageProviderImpl>(qMax(2, QThread::idealThreadCount()));
    // The lambda captures this, so shutdown clears the receiver before the manager goes away.
    d->provider->setWarningReceiver(this, [this](model::Id itemId, const QString& path, const QString& message) {
        emit footageWarning(itemId, path, message);
    });
    d->pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 8));
    if (project)
        connect(project, &model::Project::changed, this, &FootageManager::onProjectChanged);
}

FootageManager::~FootageManager()
{
    shutdown();
}

FootageProviderImpl* FootageManager::provider() const
{
    return d->provider.get();
}

void FootageManager::purgeCaches()
{
    d->provider->purge();
    core::trimFrameBufferPool();
}

void FootageManager::setProjectFolder(const QString& folder)
{
    d->projectFolder = folder;
}

QString FootageManager::projectFolder() const
{
    return d->projectFolder;
}

void FootageManager::shutdown()
{
    if (d->shutDown)
        return;
    d->shutDown = true;
    // Set before any wait, so import threads and pool jobs can see it and end early.
    d->stop->store(true);
    for (QThread* thread : d->importThreads) {
        thread->wait();
        delete thread;
    }
    d->importThreads.clear();
    if (d->tasks) {
        for (quint64 task : std::as_const(d->uncommittedTasks))
            d->tasks->finish(task, TaskState::Cancelled, QLatin1String(""));
    }
    d->uncommittedTasks.clear();
    d->pool.waitForDone();
    d->jobs.wait();
    // Cleared before the provider stops, so later failures queue no call to this object.
    d->provider->setWarningReceiver(nullptr, {});
    d->provider->shutdown();
}

} // namespace qv::services
