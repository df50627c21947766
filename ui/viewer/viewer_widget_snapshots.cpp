/*
 * Captures the displayed frame into one of four snapshot slots, switches the view between the live
 * frame and a stored snapshot, and exports the current composition frame to an image file.
 * takeSnapshot fills m_snapshots and m_snapshotRegions at the same index, showSnapshot records the
 * chosen index in m_shownSnapshot and refreshes the display, and hasSnapshot is the bounds and
 * emptiness check both rely on. saveFrameAs builds a name and folder, asks for a path and hands
 * the save to the render queue, while onFrameSaved reports a save result through the scene's
 * message callback.
 */
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/output_paths.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/theme.h"
#include "ui/viewer/display_transform.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QDir>
#include <QPainter>
#include <QStandardPaths>

#include <cmath>

namespace qv::ui {

namespace {

// An unsaved project proposes the pictures folder, or home where there is none.
QString proposedFrameFolder(const services::Session& session)
{
    // A saved project's folder takes precedence over every other location.
    const QString projectFolder = session.projectFolder();
    if (!projectFolder.isEmpty())
        return projectFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

} // namespace

void ViewerWidget::takeSnapshot(int slot)
{
    // Valid slots are 0 to 3, and there is nothing to capture without a frame.
    if (slot < 0 || slot > 3 || m_frame.isNull() || m_frameSize.isEmpty())
        return;
    const model::EvalContext context = m_scene->currentContext();
    const QImage shown = displayImage(m_frame, m_scene->channel, m_scene->exposure);
    // The displayed image is flattened onto the composition background, or onto the theme canvas
    // colour when there is no composition.
    QImage snapshot(shown.size(), QImage::Format_ARGB32_Premultiplied);
    snapshot.fill(context.composition ? context.composition->background : Theme::color(Theme::canvas));
    {
        // The painter is scoped so that it finishes painting before the image is stored.
        QPainter painter(&snapshot);
        painter.drawImage(0, 0, shown);
    }
    m_snapshots[slot] = snapshot;
    m_snapshotRegions[slot] = m_frameRegion;
    if (m_scene->messageCallback)
        m_scene->messageCallback(tr("Snapshot %1 taken").arg(slot + 1));
    updateBar();
    emit commandStateChanged();
}

void ViewerWidget::showSnapshot(int slot)
{
    // An empty or out-of-range slot falls back to -1, the live frame.
    const int shown = hasSnapshot(slot) ? slot : -1;
    // Returning early avoids a redundant refresh and signal.
    if (shown == m_shownSnapshot)
        return;
    m_shownSnapshot = shown;
    updateDisplay();
    updateStatus();
    emit optionsChanged();
}

bool ViewerWidget::hasSnapshot(int slot) const
{
    return slot >= 0 && slot < 4 && !m_snapshots[slot].isNull();
}

void ViewerWidget::saveFrameAs()
{
    services::Session* session = m_context.session;
    if (!session)
        return;
    const model::EvalContext context = m_scene->currentContext();
    const model::Composition* composition = context.composition;
    if (!composition)
        return;

    const model::Item* item = model::ProjectSnapshot(context.snapshot).itemById(composition->id);
    const QString base = item ? item->name : tr("Frame");
    // For example, time 1.0 at a rate of 24/1 gives frame 24. The 1e-6 keeps a product such as
    // 23.9999999 from flooring to 23.
    const qint64 frame =
        qint64(std::floor(context.time * composition->frameRate.numerator / composition->frameRate.denominator + 1e-6));
    // The name comes from the project: it must stay one file in the proposed folder.
    const QString name = QStringLiteral("%1 (%2).png").arg(services::safeFileName(base)).arg(frame);
    const QString proposed = QDir(proposedFrameFolder(*session)).filePath(name);

    QWidget* parent = m_context.host ? m_context.host : this;
    const QString path = askSaveFile(parent, tr("Save Frame As"), proposed,
                                     tr("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;TIFF image (*.tif *.tiff)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;

    services::RenderQueue* queue = session->renderQueue();
    if (!queue)
        return;
    const services::OpResult result =
        queue->saveFrame(composition->id, context.time, path, false, services::ResolutionFull);
    // A nonzero status is a failure, and an empty message falls back to generic text.
    if (result.status != 0 && m_scene->messageCallback)
        m_scene->messageCallback(result.message.isEmpty() ? tr("The frame could not be saved.") : result.message);
}

void ViewerWidget::onFrameSaved(const QString& path, bool ok, const QString& message)
{
    // Without a callback there is nowhere to report the result.
    if (!m_scene->messageCallback)
        return;
    m_scene->messageCallback(ok ? tr("Saved %1").arg(QDir::toNativeSeparators(path))
                                : tr("Could not save the frame: %1").arg(message));
}

} // namespace qv::ui
