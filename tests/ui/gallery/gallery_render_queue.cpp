/*
 * Builds the render queue sheet from two QueuePanelColumn widgets, each a SamplePage with its own
 * session and queue. Each column is built in a fixed order. First, compositions are added and
 * queued. Next, runScripted pushes the queued items through scriptedOutcome rather than an
 * encoder. More items are then queued or altered. Only after that does showPanel give the panel
 * its context and add its widget. The running column then calls the panel's handlers directly with
 * made-up progress, since no run is under way.
 */
#include "gallery/gallery_pages.h"
#include "gallery/gallery_sample_page.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "services/output_module_templates.h"
#include "services/render_queue.h"
#include "services/render_settings.h"
#include "services/settings.h"
#include "ui/panels/render_queue_panel.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

using services::RenderItem;

// A rendered frame for the thumbnail: a sky over a horizon with a bright title bar.
QImage renderedFrame()
{
    // No fill is needed: the sky covers rows 0 to 239 and the ground rows 240 to 359 across the
    // full width, so every pixel is painted.
    QImage image(640, 360, QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(30, 60, 120));
    sky.setColorAt(1, QColor(230, 150, 90));
    painter.fillRect(QRect(0, 0, 640, 240), sky);
    painter.fillRect(QRect(0, 240, 640, 120), QColor(40, 70, 50));
    painter.fillRect(QRect(80, 150, 480, 50), QColor(245, 245, 240));
    painter.fillRect(QRect(80, 150, 12, 50), QColor(220, 60, 50));
    return image;
}

// Stands in for the encoder: "Broken" fails with a log, the rest are written to a made-up path.
services::Outcome scriptedOutcome(const RenderItem& item)
{
    services::Outcome outcome;
    outcome.started = QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7));
    // The Broken item stops at frame 87 of 250 after 12 s and returns without setting a status or
    // output path, leaving both at the Outcome defaults.
    if (item.compName == QStringLiteral("Broken")) {
        outcome.framesTotal = 250;
        outcome.framesDone = 87;
        outcome.elapsedSeconds = 12.0;
        outcome.log = {QStringLiteral("Rendering Broken: 250 frames, 1920 x 1080"), QStringLiteral("Frame 87 of 250"),
                       QStringLiteral("Error: the encoder gave up (disk full)")};
        return outcome;
    }
    // Every other item finishes all 250 frames in 75 s, matching the Finished in 1:15 log line;
    // its composition name becomes the file stem of the output path.
    outcome.status = services::StatusDone;
    outcome.framesTotal = 250;
    outcome.framesDone = 250;
    outcome.elapsedSeconds = 75.0;
    outcome.outputPath = QStringLiteral("/home/ada/Renders/%1.mov").arg(item.compName);
    outcome.log = {QStringLiteral("Rendering %1: 250 frames, 1920 x 1080").arg(item.compName),
                   QStringLiteral("H.264, 4.2 MB"), QStringLiteral("Finished in 1:15")};
    return outcome;
}

// A render queue panel on its own copy of the sample project.
class QueuePanelColumn : public SamplePage
{
public:
    QueuePanelColumn(const QString& title, int width)
    {
        // This is a global setting, so it is shared by both columns and by anything else reading
        // it afterwards.
        services::settings::setOutputDefaultFolder(QStringLiteral("/home/ada/Renders"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new QLabel(title));
        // The width is only stored here; showPanel applies it once the panel widget exists.
        m_width = width;
    }

    ~QueuePanelColumn() override { delete m_panel.widget(); }

    services::RenderQueue& queue() { return *m_session.renderQueue(); }
    model::Project& project() { return *m_session.project(); }
    model::Id mainComp() const { return m_ids.mainComp; }
    ui::RenderQueuePanel& panel() { return m_panel; }

    model::Id newComp(const QString& name, double seconds)
    {
        model::CompSettings settings;
        settings.name = name;
        settings.size = QSize(1920, 1080);
        settings.frameRate = {25, 1};
        settings.duration = seconds;
        return project().newComposition(settings);
    }

    model::Id queueComp(model::Id comp, const QString& moduleTemplate, const QString& path,
                        const QString& settingsTemplate = QStringLiteral("Best"))
    {
        RenderItem item;
        item.comp = comp;
        // The named templates fill item.settings and item.output; the settings template defaults
        // to Best.
        services::renderSettingsTemplate(settingsTemplate, item.settings);
        services::outputModuleTemplate(moduleTemplate, item.output);
        item.path = path;
        return queue().insertItem(item);
    }

    // Runs what is queued through the scripted encoder, before the panel listens, so no report comes up.
    void runScripted()
    {
        setRunItemOverride(queue(), [](auto&, const RenderItem& item, int, int) { return scriptedOutcome(item); });
        // If start reports failure, nothing runs and there is no wait; otherwise the call blocks
        // until the queue finishes or 10000 ms pass.
        if (queue().start().ok())
            queue().waitForFinished(10000);
    }

    void showPanel()
    {
        m_panel.setContext(panelContext());
        QWidget* widget = m_panel.widget();
        widget->setParent(this);
        widget->setFixedWidth(m_width);
        // The cast relies on the constructor having installed a QVBoxLayout on this widget; the
        // panel takes all the stretch below the title.
        static_cast<QVBoxLayout*>(layout())->addWidget(widget, 1);
    }

private:
    ui::RenderQueuePanel m_panel;
    int m_width = 0;
};

// Every state a row can be in, detail rows open but one.
QueuePanelColumn* statesColumn()
{
    auto* column = new QueuePanelColumn(
        QStringLiteral("Done, failed, queued, needs output, stopped and a deleted composition"), 980);
    services::RenderQueue& queue = column->queue();
    const model::Id main = column->mainComp();
    const model::Id broken = column->newComp(QStringLiteral("Broken"), 10.0);
    // These two items run at once: the main composition finishes and Broken fails, giving the done
    // and failed rows.
    column->queueComp(main, QStringLiteral("H.264 High Quality"), QStringLiteral("{comp}"));
    column->queueComp(broken, QStringLiteral("ProRes 422"), QStringLiteral("{comp}"));
    column->runScripted();

    // Queued after the run, these stay unrendered: a plain queued item, one with an empty path for
    // the needs-output state, and one marked stopped by hand.
    column->queueComp(main, QStringLiteral("PNG Sequence + Alpha"), QStringLiteral("{project}/{comp}_[#####]"),
                      QStringLiteral("Draft"));
    const model::Id teaser = column->newComp(QStringLiteral("Teaser 15s"), 15.0);
    column->queueComp(teaser, QStringLiteral("H.264 Web 1080p"), QString());
    const model::Id stopped =
        column->queueComp(teaser, QStringLiteral("ProRes 4444 + Alpha"), QStringLiteral("{comp}"));
    queue.setStatus(stopped, services::StatusStopped);
    const model::Id lowerThird = column->newComp(QStringLiteral("Lower Third"), 5.0);
    column->queueComp(lowerThird, QStringLiteral("H.264 High Quality"), QStringLiteral("{comp}"));
    // The last item's composition is deleted while still queued, giving the deleted-composition
    // row.
    column->project().deleteItems({lowerThird}, true);

    column->showPanel();
    // The stopped item's details folded away, as a person would.
    if (QTreeWidgetItem* row = column->panel().rowOf(stopped))
        row->setExpanded(false);
    return column;
}

// Half way through the second item of a run: bar, message and times lines, row progress and the thumbnail.
QueuePanelColumn* runningColumn()
{
    auto* column = new QueuePanelColumn(QStringLiteral("Narrow, in the middle of a run"), 560);
    const model::Id main = column->mainComp();
    const model::Id outro = column->newComp(QStringLiteral("Outro"), 4.0);
    column->queueComp(outro, QStringLiteral("H.264 High Quality"), QStringLiteral("{comp}"));
    // Outro is rendered first, so the run fed to the panel below reads as being on its second
    // item.
    column->runScripted();
    const model::Id second = column->queueComp(main, QStringLiteral("ProRes 422"), QStringLiteral("{comp}"));
    column->queueComp(outro, QStringLiteral("PNG Sequence + Alpha"), QString());
    column->showPanel();

    // The queue is not running: the handlers are fed as its signals would feed them.
    ui::RenderQueuePanel& panel = column->panel();
    panel.onQueueStarted(1);
    panel.onItemStarted(second, QStringLiteral("/home/ada/Renders/Main.mov"));
    services::RenderProgress progress;
    progress.itemId = second;
    progress.framesDone = 120;
    progress.frameCount = 250;
    progress.fps = 8.4;
    progress.elapsed = 14.3;
    // The numbers agree: 120 frames at 8.4 fps take about 14.3 s, and the remaining 130 frames
    // take about 15.5 s.
    progress.remaining = 15.5;
    panel.onItemProgress(progress);
    // The preview's frame number matches framesDone, so the thumbnail belongs to frame 120.
    panel.onItemPreview(second, 120, renderedFrame());
    return column;
}

class RenderQueuePage : public QWidget
{
public:
    RenderQueuePage()
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(statesColumn());
        row->addWidget(runningColumn());
        row->addStretch(1);
    }
};

} // namespace

QWidget* renderQueuePage()
{
    return new RenderQueuePage;
}

} // namespace qv::test::gallery
