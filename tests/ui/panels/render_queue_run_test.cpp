/*
 * Exercises the render queue panel's run display: the progress bar, the message and times labels,
 * row status texts, and the end-of-run message, status line and report dialog. Most tests call the
 * panel's run slots directly with made-up progress and results. Two press the Render button, one
 * with a scripted per-item render and one rendering a real solid composition to PNG files on disk.
 * The bar is read on a 0 to 1000 scale, and dialogs go through the scripted dialog fixture.
 */
#include "ui/panels/render_queue_panel.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/output_module_templates.h"
#include "services/render_queue.h"
#include "services/render_queue_p.h"
#include "services/settings.h"
#include "support/render_queue_panel_fixture.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/theme.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using qv::model::Id;
using qv::services::QueueReport;
using qv::services::RenderItem;
using qv::services::RenderProgress;
using qv::services::RenderQueue;
using qv::services::RenderStatus;
using qv::ui::RenderQueuePanel;

class RenderQueueRunTest : public qv::test::RenderQueuePanelTestBase
{
protected:
    // A composition of that many frames at 25 fps, queued as PNG files in the test's folder, or without output.
    Id queueFrames(const QString& name, int frames, bool withOutput = true)
    {
        qv::model::CompSettings settings;
        settings.name = name;
        settings.size = QSize(64, 36);
        settings.frameRate = {25, 1};
        // Duration in seconds, so 100 frames at 25 fps last 4 s.
        settings.duration = frames / 25.0;
        RenderItem item;
        item.comp = session.project()->newComposition(settings);
        qv::services::outputModuleTemplate(QStringLiteral("PNG Sequence + Alpha"), item.output);
        if (withOutput)
            item.path = environment.root() + QStringLiteral("/out/{comp}");
        return queue().insertItem(item);
    }

    // Bar value found by object name; the expected numbers are on a 0 to 1000 scale, 1000 being
    // every counted frame done.
    int bar() const { return panel->widget()->findChild<QProgressBar*>(QStringLiteral("rqProgress"))->value(); }
    QString label(const char* name) const
    {
        // Looks the label up by object name; a missing label would dereference null.
        return panel->widget()->findChild<qv::ui::ElidedLabel*>(QString::fromLatin1(name))->text();
    }

};

TEST_F(RenderQueueRunTest, TheBarCountsTheFramesOfItemsThatCanStillFinish)
{
    // Steps replay progress reports and finishes against two items of 100 and 300 frames; bar is
    // the expected value after each step.
    struct Step
    {
        int item;
        qint64 framesDone;
        // Set: the item finishes with it; else a progress report.
        std::optional<RenderStatus> finished;
        int bar;
    };
    struct Case
    {
        const char* name;
        bool secondNeedsOutput;
        QList<Step> steps;
    };
    using namespace qv::services;
    // The bar shows done frames over the frames of items that can still finish, in thousandths. In
    // the first case 100 of 400 gives 250, then B at 150 gives 250 of 400, so 625. A failed or
    // skipped item drops out of both sides: after A fails at 40, B at 150 gives 150 of 300, so
    // 500.
    const QList<Case> cases = {
        {"first done, second half way", false, {{0, 100, {}, 250}, {0, 100, StatusDone, 250}, {1, 150, {}, 625}}},
        {"first failed leaves the total",
         false,
         {{0, 40, {}, 100}, {0, 40, StatusFailed, 100}, {1, 150, {}, 500}, {1, 300, StatusDone, 1000}}},
        {"skipped leaves the total", false, {{0, 0, StatusSkipped, 0}, {1, 300, StatusDone, 1000}}},
        {"a stop keeps the bar", false, {{0, 50, {}, 125}, {0, 50, StatusStopped, 125}}},
        {"an item without output never runs", true, {{0, 50, {}, 500}, {0, 100, StatusDone, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the queue and the panel, so the totals come from that case's items
        // only.
        queue().clear();
        const Id ids[2] = {queueFrames(QStringLiteral("A"), 100),
                           queueFrames(QStringLiteral("B"), 300, !c.secondNeedsOutput)};
        const qint64 counts[2] = {100, 300};
        makePanel();
        // Two items are announced even when B has no output; the bar then counts A's 100 frames
        // alone, so 50 gives 500.
        panel->onQueueStarted(2);
        EXPECT_EQ(bar(), 0);
        EXPECT_EQ(label("rqMessage"), QStringLiteral("Rendering…"));
        for (const Step& step : c.steps) {
            if (step.finished)
                panel->onItemFinished(ids[step.item], *step.finished);
            else
                panel->onItemProgress({ids[step.item], step.framesDone, counts[step.item], 12.34, 65.0, 3.0});
            EXPECT_EQ(bar(), step.bar) << "item " << step.item << " at " << step.framesDone;
        }
    }
    // The times label keeps the last report: 65 s elapsed, 3 s remaining and 12.34 fps read as
    // 1:05, 0:03 and 12.3.
    EXPECT_EQ(label("rqTimes"), QStringLiteral("Elapsed 1:05 · Est. remain 0:03 · Render 12.3 fps"));
}

TEST_F(RenderQueueRunTest, ProgressShowsOnTheItemRow)
{
    const Id id = queueFrames(QStringLiteral("A"), 100);
    makePanel();
    QTreeWidgetItem* row = panel->rowOf(id);
    ASSERT_NE(row, nullptr);
    panel->onQueueStarted(1);
    // 37 of 100 frames gives 37%, and the 61 s elapsed shows in the Render Time column as 1:01.
    panel->onItemProgress({id, 37, 100, 10.0, 61.0, 6.0});
    EXPECT_EQ(row->text(3), QStringLiteral("Rendering 37% (frame 37 of 100)"));
    EXPECT_EQ(row->text(5), QStringLiteral("1:01"));
    // A total of zero shows 0% with frame 0 of 0.
    panel->onItemProgress({id, 0, 0, 0.0, 0.0, 0.0});
    EXPECT_EQ(row->text(3), QStringLiteral("Rendering 0% (frame 0 of 0)"));
}

TEST_F(RenderQueueRunTest, TheEndOfARunReportsWhatItCameTo)
{
    struct Case
    {
        const char* name;
        QueueReport report;
        QString message;
        QString status;
        // Empty: no dialog.
        QString dialogText;
        int bar;
    };
    // Every report lasts 65.4 s, which the times label shows as "Total 1:05".
    const auto report = [](int done, int failed, int stopped, int queued, int skipped) {
        QueueReport r;
        r.done = done;
        r.failed = failed;
        r.stopped = stopped;
        r.queued = queued;
        r.skipped = skipped;
        r.seconds = 65.4;
        return r;
    };
    // Clean ends, even when all items were skipped, fill the bar to 1000 and post a status line; a
    // stop or problems leave the bar at 250. The dialog's not-rendered count adds stopped, queued
    // and skipped, 1 + 1 + 1 = 3 in the last case.
    const QList<Case> cases = {
        {"clean", report(2, 0, 0, 0, 0), "Done", "Render finished: 2 items.", {}, 1000},
        {"all skipped", report(0, 0, 0, 0, 2), "Done", "Render finished: 0 items.", {}, 1000},
        {"stopped by the user", report(0, 0, 1, 0, 0), "Stopped", "Render stopped.", {}, 250},
        {"one failed", report(1, 1, 0, 0, 0), "Finished with problems", {}, "1 done, 1 failed, 0 not rendered.", 250},
        {"stopped before the rest",
         report(0, 0, 1, 1, 1),
         "Finished with problems",
         {},
         "0 done, 0 failed, 3 not rendered.",
         250},
    };
    const Id id = queueFrames(QStringLiteral("A"), 100);
    makePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ScriptedDialogs dialogs;
        recorded.statuses.clear();
        // Each case restarts the run and puts it a quarter of the way through, so the bar starts
        // from 250.
        panel->onQueueStarted(1);
        panel->onItemProgress({id, 25, 100, 0.0, 0.0, 0.0});
        ASSERT_EQ(bar(), 250);
        panel->onQueueFinished(c.report);
        EXPECT_EQ(label("rqMessage"), c.message);
        EXPECT_EQ(label("rqTimes"), QStringLiteral("Total 1:05"));
        EXPECT_EQ(recorded.statuses, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        if (c.dialogText.isEmpty()) {
            EXPECT_TRUE(dialogs.dialogs.isEmpty());
        } else {
            ASSERT_EQ(dialogs.dialogs.size(), 1);
            EXPECT_EQ(dialogs.dialogs[0].title, QStringLiteral("Render"));
            EXPECT_EQ(dialogs.dialogs[0].text, c.dialogText);
        }
        EXPECT_EQ(bar(), c.bar);
    }
}

// Fails the item named "Broken" with a log, renders every other one to a made-up path.
struct ScriptedRender
{
    template <typename Queue> qv::services::Outcome operator()(Queue&, const RenderItem& item, int, int)
    {
        qv::services::Outcome outcome;
        // Broken returns with only a log, leaving the Outcome's default status and no output path;
        // the test expects it reported as Failed with its last log line.
        if (item.compName == QStringLiteral("Broken")) {
            outcome.log = {QStringLiteral("Opening"), QStringLiteral("Error: the encoder gave up")};
            return outcome;
        }
        outcome.status = qv::services::StatusDone;
        outcome.outputPath = QStringLiteral("/renders/%1.mov").arg(item.compName);
        outcome.log = {QStringLiteral("Frames: 1")};
        return outcome;
    }
};

TEST_F(RenderQueueRunTest, AFailedItemPutsUpTheReportWithItsLastLogLine)
{
    ScriptedRender scripted;
    setRunItemOverride(queue(), [&scripted](auto& d, const RenderItem& item, int index, int count) {
        return scripted(d, item, index, count);
    });
    queueFrames(QStringLiteral("Broken"), 100);
    queueFrames(QStringLiteral("Fine"), 300);
    makePanel();
    qv::test::ScriptedDialogs dialogs;
    QString details;
    QStringList buttons;
    // The answer records the details text and every button's text, then clicks messageButton1,
    // after which the Fine render's path is expected among the revealed ones.
    dialogs.answer([&](QDialog* dialog) {
        details = dialog->findChild<QPlainTextEdit*>(QStringLiteral("messageDetails"))->toPlainText();
        for (auto* button : dialog->findChildren<QPushButton*>())
            buttons.append(button->text());
        dialog->findChild<QPushButton*>(QStringLiteral("messageButton1"))->click();
        return dialog->result();
    });

    QPushButton* render = panel->widget()->findChild<QPushButton*>(QStringLiteral("rqRender"));
    ASSERT_TRUE(render->isEnabled());
    QTest::mouseClick(render, Qt::LeftButton);
    // Waits until the run is over and the report dialog has been answered.
    QV_WAIT_TRUE_WITHIN(!queue().isRunning() && !dialogs.dialogs.isEmpty(), 10000);

    EXPECT_EQ(label("rqMessage"), QStringLiteral("Finished with problems"));
    EXPECT_EQ(dialogs.dialogs[0].text, QStringLiteral("1 done, 1 failed, 0 not rendered."));
    EXPECT_EQ(details, QStringLiteral("Broken: Failed – Error: the encoder gave up\nFine: Done"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Reveal in File Manager")}));
    EXPECT_EQ(dialogs.revealed, QStringList{QStringLiteral("/renders/Fine.mov")});
    EXPECT_EQ(bar(), 1000) << "the failed item's frames left the run";
}

TEST_F(RenderQueueRunTest, ASolidCompositionRendersToAPngSequenceFromTheRenderButton)
{
    const QString folder = environment.root() + QStringLiteral("/out");
    // The default folder and template let the Add button queue the active composition with a PNG
    // output and no further setup.
    qv::services::settings::setOutputDefaultFolder(folder);
    qv::services::settings::setOutputDefaultTemplate(QStringLiteral("PNG Sequence + Alpha"));
    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Seq");
    settings.size = QSize(64, 36);
    // One second at the default frame rate, which the progress texts below expect to be 30 frames.
    settings.duration = 1.0;
    const Id comp = session.project()->newComposition(settings);
    session.project()->addSolidLayer(comp, QStringLiteral("Red"), QSize(32, 36), Qt::red, qv::model::LayerPlacement());
    session.selection()->setActiveComp(comp);
    makePanel();
    qv::test::ScriptedDialogs dialogs;

    QTest::mouseClick(panel->widget()->findChild<QToolButton*>(QStringLiteral("rqAdd")), Qt::LeftButton);
    ASSERT_EQ(queue().items().size(), 1);
    const Id id = queue().items().first().id;
    QTreeWidgetItem* row = panel->rowOf(id);
    ASSERT_NE(row, nullptr);
    QStringList shown;
    // Records the row's status text at every progress signal, so each intermediate text can be
    // checked against the pattern.
    QObject::connect(&queue(), &RenderQueue::itemProgress, panel.get(), [&] { shown.append(row->text(3)); });

    QPushButton* render = panel->widget()->findChild<QPushButton*>(QStringLiteral("rqRender"));
    ASSERT_TRUE(render->isEnabled());
    QTest::mouseClick(render, Qt::LeftButton);
    QV_WAIT_TRUE_WITHIN(!queue().isRunning(), 30000);

    const RenderItem* item = queue().item(id);
    ASSERT_EQ(item->status, qv::services::StatusDone) << item->log.join('\n').toStdString();
    ASSERT_FALSE(shown.isEmpty());
    const QRegularExpression rendering(QStringLiteral("^Rendering (\\d+)% \\(frame (\\d+) of 30\\)$"));
    for (const QString& text : shown)
        EXPECT_TRUE(rendering.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(row->text(3), QStringLiteral("Done"));
    EXPECT_EQ(row->foreground(3).color(), qv::ui::Theme::color(qv::ui::Theme::success));
    EXPECT_EQ(bar(), 1000);
    EXPECT_EQ(label("rqMessage"), QStringLiteral("Done"));
    EXPECT_EQ(recorded.statuses.last(), QStringLiteral("Render finished: 1 item."));
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
    // A preview image was set during the run, and the folder holds one PNG per frame.
    EXPECT_FALSE(panel->widget()->findChild<QLabel*>(QStringLiteral("rqPreview"))->pixmap().isNull());
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 30);
}

} // namespace
