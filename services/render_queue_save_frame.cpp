/*
 * Saves one composition frame to an image file in the background. saveFrame checks the session,
 * the composition and the output path on the calling thread. It then registers a task when a task
 * manager exists and submits a job to d->jobs that calls renderStill. When the job ends it
 * finishes the task and posts frameSaved back to q's thread, unless the session has closed by
 * then. renderStill picks the image format from the file suffix, renders through the preview
 * engine with the shared saveCancel flag, prepares the pixels for that format, encodes them in
 * memory and writes the file atomically.
 */
#include "services/render_queue.h"

#include "core/file_writing.h"
#include "core/handed_over_work.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "services/output_targets.h"
#include "services/preview_engine.h"
#include "services/render_queue_p.h"
#include "services/services_text_p.h"
#include "services/task_manager.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

namespace qv::services {

// Returns done with the task id (0 without a task manager) as soon as the job is submitted; the
// outcome arrives later through frameSaved and the task's finish state.
OpResult RenderQueue::saveFrame(qint64 composition, double time, const QString& path, bool alpha, Resolution resolution)
{
    if (d->closed)
        return OpResult::failed(serviceText("The session is closed."));
    // The lambda captures the snapshot by value, so the job renders the project as it stood at
    // this call even if edits follow.
    const model::ProjectSnapshot snapshot = d->snapshot();
    if (!snapshot.compositionById(composition))
        return OpResult::failed(serviceText("The composition does not exist."));
    // All checks run before a task is added, so a refused call leaves no task behind.
    if (const QString problem = outputOverInputProblem(path, d->projectPath, snapshot); !problem.isEmpty())
        return OpResult::failed(problem);
    if (const QString problem = outputFileProblem(path); !problem.isEmpty())
        return OpResult::failed(
            serviceText("The frame could not be written to %1: %2").arg(QDir::toNativeSeparators(path), problem));
    TaskManager* tasks = d->tasks;
    // With no task manager the id is 0 and the job skips finish.
    const quint64 taskId = tasks ? tasks->add(serviceText("Saving frame"), false) : 0;
    Private* p = d.get();
    // The job group keeps p alive until the job ends: shutdown waits for it before the private state goes.
    d->jobs.submit([p, snapshot, composition, time, path, alpha, resolution, taskId, tasks] {
        const OpResult result = p->renderStill(snapshot, composition, time, path, alpha, resolution, &p->saveCancel);
        if (tasks)
            tasks->finish(taskId, result.ok() ? TaskState::Done : TaskState::Failed, result.message);
        // The closed check runs on q's thread when the posted call arrives, so a job that ends
        // around shutdown emits nothing once closed is set.
        core::invokeQueued(p->q, [p, path, ok = result.ok(), message = result.message] {
            if (!p->closed)
                emit p->q->frameSaved(path, ok, message);
        });
    });
    return OpResult::done(qint64(taskId));
}

OpResult RenderQueue::Private::renderStill(const model::ProjectSnapshot& snapshot, qint64 composition, double time,
                                           const QString& path, bool alpha, Resolution resolution,
                                           const std::atomic<bool>* cancel) const
{
    // Looked up again from the same snapshot, because the opaque path below needs the
    // composition's background.
    const model::Composition* comp = snapshot.compositionById(composition);
    if (!comp)
        return OpResult::failed(serviceText("The composition does not exist."));

    // Compared lowercased, so "Shot.TIFF" gives "tiff"; a path with no suffix fails here before
    // any rendering.
    const QString suffix = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (suffix == QLatin1String("png"))
        format = "png";
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        format = "jpeg";
    else if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        format = "tiff";
    else
        return OpResult::failed(serviceText("Frames are saved as PNG, JPEG or TIFF."));

    // Auto is rendered as full, the same rule RenderSettings states.
    if (resolution == ResolutionAuto)
        resolution = ResolutionFull;
    // Without a preview engine nothing can render, and the call fails with the generic render
    // message.
    if (!preview)
        return OpResult::failed(serviceText("The frame could not be rendered."));
    const render::RenderResult result =
        preview->renderFrame(snapshot, composition, time, resolution, false, cancel, false);
    // A frame that finished just as the session began to close is not written either.
    const bool cancelled = result.cancelled || (cancel && cancel->load());
    if (result.image.isNull() || cancelled) {
        if (cancelled)
            return OpResult::failed(serviceText("Cancelled."));
        return OpResult::failed(result.error.isEmpty() ? serviceText("The frame could not be rendered.")
                                                       : result.error);
    }

    // JPEG holds no alpha, so for it the alpha flag is ignored and the image is flattened onto the
    // composition background like any opaque save.
    const QImage image = alpha && format != "jpeg" ? result.image.toImage().convertToFormat(QImage::Format_RGBA8888)
                                                   : result.image.toOpaqueImage(comp->background);

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return OpResult::failed(serviceText("The folder cannot be created."));
    // Encoded in memory first: the file on disk is then written, synced and renamed with every step checked.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Only JPEG gets a set quality; PNG and TIFF use the writer's defaults.
    if (format == "jpeg")
        writer.setQuality(95);
    // An encoding failure returns before any file is touched; only the folder created above may
    // remain.
    if (!writer.write(image))
        return OpResult::failed(writer.errorString());
    QString reason;
    // The reason text from the atomic write becomes the failure message as it is.
    if (!core::writeFileAtomically(path, bytes, &reason))
        return OpResult::failed(reason);
    return OpResult::done();
}

} // namespace qv::services
