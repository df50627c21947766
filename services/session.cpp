#include "services/session.h"

#include "effects/built_in_effects.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/footage_manager.h"
#include "services/preview_engine.h"
#include "services/render_queue.h"
#include "services/settings.h"
#include "services/task_manager.h"

namespace qv::services {

class Session::Private
{
public:
    std::unique_ptr<model::Project> project;
    std::unique_ptr<model::Selection> selection;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<FootageManager> footage;
    std::unique_ptr<PreviewEngine> preview;
    std::unique_ptr<RenderQueue> queue;
    QString filePath;
    QStringList loadWarnings;
    bool closed = false;
};

Session::Session(QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    effects::registerBuiltInEffects();
    d->project = std::make_unique<model::Project>();
    d->selection = std::make_unique<model::Selection>();
    d->selection->setProject(d->project.get());
    d->tasks = std::make_unique<TaskManager>();
    d->footage = std::make_unique<FootageManager>(d->project.get(), d->tasks.get());
    d->preview = std::make_unique<PreviewEngine>(d->project.get(), d->footage.get());
    d->queue = std::make_unique<RenderQueue>(d->project.get(), d->footage.get(), d->preview.get(), d->tasks.get());
}

Session::~Session()
{
    close();
    d->queue.reset();
    d->preview.reset();
    d->footage.reset();
    d->selection.reset();
    d->tasks.reset();
    d->project.reset();
}

model::Project* Session::project() const { return d->project.get(); }
model::Selection* Session::selection() const { return d->selection.get(); }
TaskManager* Session::taskManager() const { return d->tasks.get(); }
FootageManager* Session::footageManager() const { return d->footage.get(); }
PreviewEngine* Session::previewEngine() const { return d->preview.get(); }
RenderQueue* Session::renderQueue() const { return d->queue.get(); }

QString Session::filePath() const { return d->filePath; }
QString Session::displayName() const { return QStringLiteral("Untitled"); }
QString Session::projectFolder() const { return {}; }
bool Session::isModified() const { return false; }
bool Session::isClosed() const { return d->closed; }
QStringList Session::loadWarnings() const { return d->loadWarnings; }

QString Session::projectFileExtension() { return QStringLiteral("qvfray"); }
QString Session::projectFileFilter() { return {}; }
QStringList Session::recentProjects() { return settings::recentProjects(); }
void Session::clearRecentProjects() { settings::clearRecentProjects(); }

OpResult Session::newProject() { return OpResult::failed(QString()); }
OpResult Session::open(const QString&) { return OpResult::failed(QString()); }
OpResult Session::save() { return OpResult::failed(QString()); }
OpResult Session::saveAs(const QString&) { return OpResult::failed(QString()); }
OpResult Session::saveCopy(const QString&) { return OpResult::failed(QString()); }
OpResult Session::incrementAndSave() { return OpResult::failed(QString()); }

void Session::close()
{
    if (d->closed)
        return;
    d->closed = true;
    d->queue->shutdown();
    d->preview->shutdown();
    d->footage->shutdown();
}

void Session::applySettings() {}
OpResult Session::autosaveNow() { return OpResult::failed(QString()); }
OpResult Session::recover(const RecoveryItem&) { return OpResult::failed(QString()); }
QList<RecoveryItem> Session::findRecoverableWork() { return {}; }
void Session::removeStaleLock(const QString&) {}
QString Session::autosaveFolder(const QString&) { return {}; }
QString Session::autosaveRootFolder() { return {}; }
QString Session::untitledLockPath() { return {}; }
QList<AutosaveCopy> Session::listAutosaveCopies(const QString&, const QString&) { return {}; }
bool Session::writeLockFile(const QString&) { return false; }
bool Session::releaseLock(const QString&, bool) { return false; }
bool Session::isLockStale(const QString&) { return false; }

} // namespace qv::services
