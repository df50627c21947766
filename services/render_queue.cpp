#include "services/render_queue.h"

#include "model/document/project.h"
#include "services/render_queue_p.h"

namespace qv::services {

RenderQueue::RenderQueue(model::Project* project, FootageManager* footage, PreviewEngine* preview, TaskManager* tasks,
                         QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    d->project = project;
    d->footage = footage;
    d->preview = preview;
    d->tasks = tasks;
}

RenderQueue::~RenderQueue()
{
    shutdown();
}

const QList<RenderItem>& RenderQueue::items() const { return d->items; }
const RenderItem* RenderQueue::item(model::Id) const { return nullptr; }
model::Id RenderQueue::insertItem(const RenderItem&, int) { return 0; }
model::Id RenderQueue::addComposition(model::Id, const QString&, const QString&) { return 0; }
model::Id RenderQueue::duplicateItem(model::Id) { return 0; }
bool RenderQueue::removeItem(model::Id) { return false; }
bool RenderQueue::moveItem(model::Id, int) { return false; }
bool RenderQueue::setOutputModule(model::Id, const OutputModule&) { return false; }
bool RenderQueue::setOutput(model::Id, const QString&, ConflictPolicy) { return false; }
bool RenderQueue::setRenderSettings(model::Id, const RenderSettings&) { return false; }
bool RenderQueue::setStatus(model::Id, RenderStatus) { return false; }
void RenderQueue::clear() {}
bool RenderQueue::isModified() const { return d->modified; }
void RenderQueue::setClean() { d->modified = false; }
void RenderQueue::setProjectPath(const QString& path) { d->projectPath = path; }
QString RenderQueue::defaultOutputFolder() const { return {}; }
QString RenderQueue::resolvedOutputPath(const RenderItem&) const { return {}; }
RenderRange RenderQueue::renderRange(const RenderItem&) const { return {}; }
QStringList RenderQueue::checkItem(const RenderItem&) const { return {}; }
QStringList RenderQueue::itemProblems(model::Id) const { return {}; }
QJsonArray RenderQueue::toJson() const { return {}; }
void RenderQueue::loadJson(const QJsonArray&, QStringList*) {}
OpResult RenderQueue::start() { return OpResult::failed(QStringLiteral("Nothing is queued.")); }
void RenderQueue::pause() {}
void RenderQueue::resume() {}
void RenderQueue::stop() {}
bool RenderQueue::isRunning() const { return d->running; }
bool RenderQueue::isPaused() const { return false; }
void RenderQueue::shutdown() { d->closed = true; }
bool RenderQueue::waitForFinished(int) { return true; }

OpResult RenderQueue::saveFrame(qint64, double, const QString&, bool, Resolution)
{
    return OpResult::failed(QStringLiteral("The session is closed."));
}

void RenderQueue::Private::onItemStarted(model::Id, const QString&, qint64, const QDateTime&) {}
void RenderQueue::Private::onProgress(const RenderProgress&) {}
void RenderQueue::Private::onPreview(model::Id, qint64, const QImage&) {}

QString itemOutputPath(const RenderItem&, const model::ProjectSnapshot&, const QString&, const QString&,
                       const QDateTime&)
{
    return {};
}

} // namespace qv::services
