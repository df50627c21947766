// The render queue panel during a run: the overall bar, the message and times lines, the thumbnail, per-row progress
// and the report at the end.
#include "ui/panels/render_queue_panel.h"

#include "services/render_item.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/text_formats.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTreeWidgetItem>

#include <algorithm>

namespace qv::ui {

namespace {

constexpr int barMaximum = 1000;

} // namespace

// Integer percent, rounded down: 250 of 1000 frames gives 25. A frame count below one shows 0% and
// avoids dividing by zero.
QString RenderQueuePanel::renderingText(qint64 framesDone, qint64 frameCount)
{
    const qint64 percent = frameCount < 1 ? 0 : framesDone * 100 / frameCount;
    return tr("Rendering %1% (frame %2 of %3)").arg(percent).arg(framesDone).arg(frameCount);
}

// Resets the run's frame counters and plans the total from the items that will actually render, so
// later progress from any item maps onto one bar for the whole run.
void RenderQueuePanel::onQueueStarted(int)
{
    m_finishedFrames = 0;
    m_totalFrames = 0;
    m_plannedFrames.clear();
    if (services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr) {
        for (const services::RenderItem& item : queue->items()) {
            // Needs Output items never run; counting them would leave the bar short until the very end.
            if (item.status != services::StatusQueued && item.status != services::StatusRendering)
                continue;
            // An invalid range counts as zero frames, so that item moves neither the total nor the
            // finished count.
            const services::RenderRange range = queue->renderRange(item);
            const qint64 frames = range.valid ? range.frameCount : 0;
            // The per-item plan is kept by id so onItemFinished adds or subtracts exactly what was
            // counted here.
            m_plannedFrames.insert(item.id, frames);
            m_totalFrames += frames;
        }
    }
    m_progress->setValue(0);
    m_message->setText(tr("Rendering…"));
    updateCommands();
}

void RenderQueuePanel::onItemStarted(qint64 itemId, const QString& outputPath)
{
    const services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr;
    const services::RenderItem* item = queue ? queue->item(itemId) : nullptr;
    const QString name = item ? item->compName : QString();
    // With no queue or no item by that id the name is empty, but the output path is still shown.
    m_message->setText(tr("Rendering %1 → %2").arg(name, QDir::toNativeSeparators(outputPath)));
}

void RenderQueuePanel::onItemProgress(const services::RenderProgress& progress)
{
    // Progress for an id without a row still moves the bar and the times line below.
    if (QTreeWidgetItem* row = m_rowsById.value(progress.itemId)) {
        // Texts set here are no ticks.
        m_updatingRows = true;
        row->setText(columnStatus, renderingText(progress.framesDone, progress.frameCount));
        row->setText(columnRenderTime, formatDuration(progress.elapsed));
        m_updatingRows = false;
    }
    // Frames of finished items plus the running item's frames: 300 finished plus 50 of the current
    // item gives 350 against the planned total.
    setBar(m_finishedFrames + progress.framesDone);
    m_times->setText(tr("Elapsed %1 · Est. remain %2 · Render %3 fps")
                         .arg(formatDuration(progress.elapsed), formatDuration(progress.remaining),
                              QString::number(progress.fps, 'f', 1)));
}

void RenderQueuePanel::onItemPreview(qint64, qlonglong, const QImage& thumbnail)
{
    // A null image leaves the last thumbnail in place.
    if (thumbnail.isNull())
        return;
    // Twice the label's size at ratio 2: sharp on dense screens, never larger than the label.
    QPixmap pixmap = QPixmap::fromImage(thumbnail.scaled(192, 108, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(2.0);
    m_preview->setPixmap(pixmap);
}

void RenderQueuePanel::onItemFinished(qint64 itemId, services::RenderStatus status)
{
    if (status == services::StatusDone) {
        // A done item adds its planned count rather than its last reported frames, so the bar
        // reaches the plan even if the final progress report fell short.
        m_finishedFrames += m_plannedFrames.value(itemId);
        setBar(m_finishedFrames);
    } else {
        // Failed, stopped and skipped items leave the run's total, so the rest can still fill the bar.
        m_totalFrames -= m_plannedFrames.value(itemId);
    }
    refreshRows();
}

void RenderQueuePanel::onQueueFinished(const services::QueueReport& report)
{
    refreshRows();
    m_times->setText(tr("Total %1").arg(formatDuration(report.seconds)));
    // Skipped items do not block a full bar here; otherwise the bar stays where the last setBar
    // left it.
    if (report.failed == 0 && report.stopped == 0 && report.queued == 0)
        m_progress->setValue(barMaximum);

    QString revealPath;
    QStringList lines;
    if (const services::RenderQueue* queue = session() ? session()->renderQueue() : nullptr) {
        for (const model::Id id : report.items) {
            const services::RenderItem* item = queue->item(id);
            if (!item)
                continue;
            // The first done item in report order supplies the path the dialog can reveal.
            if (item->status == services::StatusDone && revealPath.isEmpty())
                revealPath = item->resolvedPath;
            QString line = tr("%1: %2").arg(item->compName, services::renderStatusName(item->status));
            // A failed item shows its last log line in place of its note.
            if (item->status == services::StatusFailed && !item->log.isEmpty())
                line += tr(" – %1").arg(item->log.last());
            else if (!item->note.isEmpty())
                line += tr(" – %1").arg(item->note);
            lines.append(line);
        }
    }

    // Failures or items still queued open a dialog with one line per item; a run that was only
    // stopped falls through to the status message.
    if (report.failed > 0 || report.queued > 0) {
        m_message->setText(tr("Finished with problems"));
        QStringList buttons{tr("OK")};
        if (!revealPath.isEmpty())
            buttons.append(tr("Reveal in File Manager"));
        // Stopped, queued and skipped items are all counted as not rendered.
        const QString text = tr("%1 done, %2 failed, %3 not rendered.")
                                 .arg(report.done)
                                 .arg(report.failed)
                                 .arg(report.stopped + report.queued + report.skipped);
        // A result of 1 matches the reveal button's position in buttons, and that button is added
        // only when a done item gave a path.
        if (messageDialog(dialogParent(), tr("Render"), text, buttons, lines.join(QLatin1Char('\n'))) == 1)
            revealInExplorer(revealPath);
        return;
    }
    // Reached only with no failures and nothing left queued.
    const bool stopped = report.stopped > 0;
    m_message->setText(stopped ? tr("Stopped") : tr("Done"));
    showStatus(stopped ? tr("Render stopped.")
                       : tr("Render finished: %1.").arg(countText(report.done, tr("%1 item"), tr("%1 items"))));
}

void RenderQueuePanel::setBar(qint64 finished)
{
    // An empty total, or one reduced to zero by failed items, leaves the bar as is and avoids
    // dividing by zero.
    if (m_totalFrames <= 0)
        return;
    // Finished is clamped to the total, so 1200 of 1000 planned frames shows full; 1000 of 4000
    // gives 1000 * 1000 / 4000 = 250 of barMaximum. After failures shrink the total, the same
    // finished count fills more of the bar.
    m_progress->setValue(int(std::min(m_totalFrames, finished) * barMaximum / m_totalFrames));
}

void RenderQueuePanel::resetRunDisplay()
{
    m_preview->setPixmap(QPixmap());
    m_progress->setValue(0);
    m_message->setText(tr("Idle"));
    m_times->setText(QString());
}

} // namespace qv::ui
