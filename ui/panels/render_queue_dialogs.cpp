// The render queue panel's item dialogs and its Save Frame As command.
#include "ui/panels/render_queue_panel.h"

#include "model/composition.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/timecode.h"
#include "services/output_paths.h"
#include "services/render_item.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/file_dialogs.h"
#include "ui/panels/output_module_dialog.h"
#include "ui/panels/output_to_dialog.h"
#include "ui/panels/render_settings_dialog.h"
#include "ui/panels/save_frame_dialog.h"

#include <QDir>
#include <QFileInfo>

namespace qv::ui {

namespace {

// A null session yields a null queue, which every command in this file treats as nothing to do.
services::RenderQueue* renderQueueOf(services::Session* session)
{
    return session ? session->renderQueue() : nullptr;
}

// "Main (0-00-01-12).png": the name is made safe, so no composition name can point into another folder.
QString frameFileName(const QString& compName, double time, const model::FrameRate& rate, const QString& suffix)
{
    // Colons become dashes because a colon cannot appear in a Windows file name; for example a
    // time shown as "0:00:01:12" ends up as "0-00-01-12" in the name.
    QString timecode = model::formatTimecode(time, rate, 0);
    timecode.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("%1 (%2).%3").arg(services::safeFileName(compName), timecode, suffix);
}

} // namespace

// Opens the dialog on the item's current settings and writes them back only on OK; the result is
// the queue's own answer, and false for an unknown id or a cancelled dialog.
bool RenderQueuePanel::editRenderSettings(qint64 itemId)
{
    services::RenderQueue* queue = renderQueueOf(session());
    const services::RenderItem* item = queue ? queue->item(itemId) : nullptr;
    if (!item)
        return false;
    RenderSettingsDialog dialog(dialogParent());
    const model::ProjectSnapshot snapshot = projectSnapshot();
    // A composition deleted since the item was queued leaves the dialog without frame rate,
    // duration or work area.
    if (const model::Composition* composition = snapshot.compositionById(item->comp)) {
        dialog.setCompositionInfo(composition->frameRate, composition->duration, composition->workArea.first,
                                  composition->workArea.second);
    }
    dialog.setRenderSettings(item->settings);
    if (execDialog(&dialog) != QDialog::Accepted)
        return false;
    return queue->setRenderSettings(itemId, dialog.renderSettings());
}

bool RenderQueuePanel::editOutputModule(qint64 itemId)
{
    services::RenderQueue* queue = renderQueueOf(session());
    const services::RenderItem* item = queue ? queue->item(itemId) : nullptr;
    if (!item)
        return false;
    OutputModuleDialog dialog(dialogParent());
    dialog.setOutputModule(item->output);
    if (execDialog(&dialog) != QDialog::Accepted)
        return false;
    return queue->setOutputModule(itemId, dialog.outputModule());
}

// The dialog edits the path template and the conflict policy; the folder it is given is the
// queue's default output folder.
bool RenderQueuePanel::editOutputTo(qint64 itemId)
{
    services::RenderQueue* queue = renderQueueOf(session());
    const services::RenderItem* item = queue ? queue->item(itemId) : nullptr;
    if (!item)
        return false;
    OutputToDialog dialog(dialogParent());
    dialog.setDefaultFolder(queue->defaultOutputFolder());
    dialog.setPathTemplate(item->path);
    dialog.setConflict(item->conflict);
    // A copy: the queue may change its items while the dialog is open.
    dialog.setPreviewResolver([queue, copy = *item](const QString& pathTemplate) {
        // Each template typed in the dialog is resolved against the copied item, so the preview
        // shows the path the queue would build for that template.
        services::RenderItem preview = copy;
        preview.path = pathTemplate;
        return queue->resolvedOutputPath(preview);
    });
    if (execDialog(&dialog) != QDialog::Accepted)
        return false;
    return queue->setOutput(itemId, dialog.pathTemplate(), services::ConflictPolicy(dialog.conflict()));
}

// Works on the active composition in the selection; the frame is taken at its current time once
// the user has accepted the format dialog and picked a file.
QString RenderQueuePanel::saveFrameAs()
{
    services::RenderQueue* queue = renderQueueOf(session());
    if (!queue)
        return {};
    const model::ProjectSnapshot snapshot = projectSnapshot();
    model::Selection* selection = session()->selection();
    const model::Id compId = selection->activeComp();
    const model::Composition* composition = snapshot.compositionById(compId);
    const model::Item* compItem = snapshot.itemById(compId);
    if (!composition || !compItem) {
        showStatus(tr("Open a composition to save a frame."));
        return {};
    }

    SaveFrameDialog dialog(dialogParent());
    if (execDialog(&dialog) != QDialog::Accepted)
        return {};
    // Read after the dialog closes, so the frame is at the composition's current time as of the
    // user's confirmation.
    const double time = selection->currentTime(compId);
    const QString suffix = dialog.format();
    // The proposed file sits in the queue's default output folder and is named from the
    // composition, the time and the chosen format.
    const QString proposed = QDir(queue->defaultOutputFolder())
                                 .filePath(frameFileName(compItem->name, time, composition->frameRate, suffix));
    QString path =
        askSaveFile(dialogParent(), tr("Save Frame As"), proposed, tr("%1 image (*.%2)").arg(suffix.toUpper(), suffix));
    if (path.isEmpty())
        return {};
    // A name typed without an extension gets the format's one: "frame" with suffix "png" becomes
    // "frame.png".
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;

    // Only starts the save; success or failure arrives later through the queue's frameSaved
    // signal, which onFrameSaved reports.
    const services::OpResult started =
        queue->saveFrame(compId, time, path, dialog.alpha(), services::Resolution(dialog.resolution()));
    if (!started.ok()) {
        // A refusal that carries no message stays silent.
        if (!started.message.isEmpty())
            showMessage(dialogParent(), tr("Save Frame As"), started.message);
        return {};
    }
    return path;
}

// Success goes to the status line; a failure opens a message box with the queue's reason below a
// fixed sentence.
void RenderQueuePanel::onFrameSaved(const QString& path, bool ok, const QString& message)
{
    if (ok)
        showStatus(tr("Saved frame to %1").arg(QDir::toNativeSeparators(path)));
    else
        showMessage(dialogParent(), tr("Save Frame As"), tr("The frame could not be saved.\n%1").arg(message));
}

} // namespace qv::ui
