#include "core/handed_over_work.h"
#include "model/document/project.h"
#include "model/file/project_json.h"
#include "services/render_queue.h"
#include "services/services_text_p.h"
#include "services/session.h"
#include "services/session_p.h"
#include "services/settings.h"
#include "services/task_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace qv::services {

namespace {

constexpr int kMinuteMs = 60000;

// The copy's path, or empty with the error text.
QString writeAutosave(const AutosaveJob& job, QString* error)
{
    const QList<AutosaveCopy> before = Session::listAutosaveCopies(job.folder, job.name);
    const int number = before.isEmpty() ? 1 : before.last().number + 1;
    const QString target = QDir(job.folder).filePath(autosaveCopyName(job.name, number));
    const QByteArray bytes = withRenderQueue(model::toJson(job.snapshot, job.baseFolder, 0), job.queue);
    if (!writeFileAtomically(target, bytes, error))
        return QString();

    QList<AutosaveCopy> copies = Session::listAutosaveCopies(job.folder, job.name);
    for (qsizetype i = 0; copies.size() - i > job.limit; ++i)
        QFile::remove(copies.at(i).path);
    return target;
}

} // namespace

QString autosaveCopyName(const QString& displayName, int number)
{
    return QStringLiteral("%1 auto-save %2.%3").arg(displayName).arg(number).arg(Session::projectFileExtension());
}

AutosaveJob Session::Private::currentAutosaveJob() const
{
    AutosaveJob job;
    job.snapshot = project->snapshot();
    job.queue = queue->toJson();
    return job;
}

void Session::Private::placeAutosaveJob(AutosaveJob* job)
{
    // The lock first: taking it settles the name of this process's folder for untitled work.
    if (filePath.isEmpty())
        takeUntitledLock();
    job->folder = autosaveFolder(filePath);
    job->name = q->displayName();
    job->baseFolder = baseFolderFor(filePath);
    job->limit = settings::autosaveCopies();
}

void Session::Private::restartAutosaveTimer()
{
    autosaveTimer->stop();
    if (closed || !settings::autosaveEnabled())
        return;
    autosaveTimer->start(settings::autosaveIntervalMinutes() * kMinuteMs);
}

void Session::Private::resetAutosaveBaseline()
{
    autosavedSnapshot = project->snapshot();
    autosavedQueue = queue->toJson();
}

OpResult Session::autosaveNow()
{
    if (d->closed)
        return OpResult::failed(serviceText("The session is closed."));
    if (d->autosaveRunning || !isModified())
        return OpResult::done();
    AutosaveJob job = d->currentAutosaveJob();
    // The very state written last, not merely an equal one: an undo back to it is still worth a copy.
    if (job.snapshot.shared() == d->autosavedSnapshot.shared() && job.queue == d->autosavedQueue)
        return OpResult::done();
    d->placeAutosaveJob(&job);
    d->autosaveRunning = true;
    TaskManager* tasks = d->tasks.get();
    job.taskId = tasks->add(serviceText("Auto-saving"), false);

    d->autosaveWriter.start(core::handOver([this, tasks, job] {
        QString error;
        const QString target = writeAutosave(job, &error);
        if (error.isEmpty())
            tasks->finish(job.taskId, TaskState::Done, QString());
        else
            tasks->finish(job.taskId, TaskState::Failed, error);
        core::invokeQueued(this,
                           [this, job, target, error] { d->autosaveFinished(job.snapshot, job.queue, target, error); });
    }));
    return OpResult::done(qint64(job.taskId));
}

OpResult Session::closeKeepingUnsavedWork()
{
    if (d->closed)
        return OpResult::failed(serviceText("The session is closed."));
    // As the queue's own stop: the file being written goes, and the item is marked stopped before the copy is taken.
    if (d->queue->isRunning()) {
        d->queue->stop();
        d->queue->waitForFinished(-1);
    }
    d->autosaveTimer->stop();
    d->autosaveWriter.waitForDone();
    QString error;
    if (!d->closed && isModified()) {
        // Written whatever the auto-save settings say and whatever was written before: the copy must hold exactly
        // the work as it stands, or it is lost.
        AutosaveJob job = d->currentAutosaveJob();
        d->placeAutosaveJob(&job);
        writeAutosave(job, &error);
        const QList<AutosaveCopy> copies = listAutosaveCopies(job.folder, job.name);
        if (!copies.isEmpty()) {
            if (d->filePath.isEmpty()) {
                // Untitled work is offered by its lock alone: the file stays in this process's auto-save folder,
                // where it goes stale when the process ends.
                releaseLock(d->untitledLock, false);
                d->untitledLock.clear();
            } else {
                // The project's lock goes; the offer stands in the settings until the copy is taken or the file
                // is saved past it.
                settings::setPostponedRecovery(d->filePath, copies.last().path);
            }
        }
    }
    close();
    return error.isEmpty() ? OpResult::done() : OpResult::failed(error);
}

void Session::Private::autosaveFinished(const model::ProjectSnapshot& snapshot, const QJsonArray& array,
                                        const QString& target, const QString& error)
{
    autosaveRunning = false;
    if (closed)
        return;
    if (!error.isEmpty()) {
        emit q->autosaveFailed(error);
        return;
    }
    autosavedSnapshot = snapshot;
    autosavedQueue = array;
    emit q->autosaved(target);
}

QList<AutosaveCopy> Session::listAutosaveCopies(const QString& folder, const QString& displayName)
{
    // Case matters: Shot and shot in one folder are two projects, and neither may prune the other's copies.
    const QString prefix = displayName + QStringLiteral(" auto-save ");
    const QString suffix = QLatin1Char('.') + projectFileExtension();
    QList<AutosaveCopy> copies;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QLatin1Char('*') + suffix}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo& file : files) {
        const QString base = file.completeBaseName();
        if (!file.fileName().endsWith(suffix) || !base.startsWith(prefix))
            continue;
        const QString rest = base.mid(prefix.size());
        const bool digits = !rest.isEmpty() && std::all_of(rest.cbegin(), rest.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        bool ok = false;
        const int number = digits ? rest.toInt(&ok) : 0;
        if (ok)
            copies.append({number, file.absoluteFilePath()});
    }
    std::stable_sort(copies.begin(), copies.end(),
                     [](const AutosaveCopy& a, const AutosaveCopy& b) { return a.number < b.number; });
    return copies;
}

} // namespace qv::services
