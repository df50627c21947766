/*
 * Tests the render queue panel's controls against the queue and the project selection. It covers
 * which buttons and menu actions are enabled, which compositions Add takes and with which output
 * template, when Render refuses to start, the log dialog, the row context menu, and Pause,
 * Continue and Stop during a run. queueComp sends items to PNG files under the test's root.
 * HeldRender replaces the queue's per-item render through setRunItemOverride: it reports the item
 * as started, then blocks until the queue's stop flag is set, so a run stays in the rendering
 * state for as long as the test needs.
 */
#include "ui/panels/render_queue_panel.h"

#include "core/handed_over_work.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "services/render_queue.h"
#include "services/render_queue_p.h"
#include "services/settings.h"
#include "support/render_queue_panel_fixture.h"
#include "support/ui_fixtures.h"
#include "ui/kit/elided_label.h"

#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using qv::model::Id;
using qv::services::RenderItem;
using qv::services::RenderQueue;
using qv::ui::RenderQueuePanel;

// Adds shortcuts to the session's project and selection, plus two queue helpers, to the shared
// panel fixture.
class RenderQueuePanelTest : public qv::test::RenderQueuePanelTestBase
{
protected:
    qv::model::Project& project() { return *session.project(); }
    qv::model::Selection& selection() { return *session.selection(); }
    // To PNG files in the test's folder, so that no encoder or folder stands in the way.
    Id queueComp(Id comp)
    {
        return queue().addComposition(comp, QStringLiteral("PNG Sequence + Alpha"),
                                      environment.root() + QStringLiteral("/out/{comp}"));
    }
    // Composition ids of all queue items in queue order, duplicates included, so a test can check
    // which compositions were added and in what order.
    QList<Id> queueComps()
    {
        QList<Id> comps;
        for (const RenderItem& item : queue().items())
            comps.append(item.comp);
        return comps;
    }

};

TEST_F(RenderQueuePanelTest, ToolbarActionsAndMenuEntriesFollowTheActiveComposition)
{
    makePanel();
    for (const char* name : {"rqRender", "rqPause", "rqStop"})
        EXPECT_NE(find<QPushButton>(name), nullptr) << name;
    for (const char* name : {"rqAdd", "rqDuplicate", "rqRemove"})
        EXPECT_NE(find<QToolButton>(name), nullptr) << name;
    EXPECT_EQ(find<QProgressBar>("rqProgress")->maximum(), 1000);
    EXPECT_EQ(find<qv::ui::ElidedLabel>("rqMessage")->text(), QStringLiteral("Idle"));
    EXPECT_EQ(find<QLabel>("rqPreview")->size(), QSize(96, 54));

    // Exactly two entries are published for the main menus: Add to Render Queue under Composition
    // with Ctrl+M, and Save Frame As as a submenu entry with Ctrl+Alt+S.
    const QList<qv::ui::PanelMenuItem> items = panel->menuItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].menu, QStringLiteral("Composition"));
    EXPECT_TRUE(items[0].submenu.isEmpty());
    EXPECT_EQ(items[0].action->objectName(), QStringLiteral("panels.addToRenderQueue"));
    EXPECT_EQ(items[0].action->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    EXPECT_EQ(items[1].submenu, QStringLiteral("Save Frame As"));
    EXPECT_EQ(items[1].action->objectName(), QStringLiteral("panels.saveFrameAs"));
    EXPECT_EQ(items[1].action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));

    // Nothing to add or save, nothing to render or select.
    for (const char* name : {"rqRender", "rqPause", "rqStop"})
        EXPECT_FALSE(find<QPushButton>(name)->isEnabled()) << name;
    for (const char* name : {"rqAdd", "rqDuplicate", "rqRemove"})
        EXPECT_FALSE(find<QToolButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(panel->addAction()->isEnabled());
    EXPECT_FALSE(panel->saveFrameAction()->isEnabled());

    // A selected composition can be added but not saved from; an active one both.
    const Id comp = addComposition(QStringLiteral("Main"));
    selection().setItems({comp});
    EXPECT_TRUE(find<QToolButton>("rqAdd")->isEnabled());
    EXPECT_TRUE(panel->addAction()->isEnabled());
    EXPECT_FALSE(panel->saveFrameAction()->isEnabled());
    selection().setItems({});
    selection().setActiveComp(comp);
    EXPECT_TRUE(panel->addAction()->isEnabled());
    EXPECT_TRUE(panel->saveFrameAction()->isEnabled());
}

TEST_F(RenderQueuePanelTest, AddingTakesTheSelectedCompositionsInOrderElseTheActiveOne)
{
    const Id first = addComposition(QStringLiteral("First"));
    const Id second = addComposition(QStringLiteral("Second"));
    const Id solid = project().newSolid(QStringLiteral("Plate"), QSize(64, 36), Qt::red);
    makePanel();

    // The solid between the two compositions is skipped, and the rest keep the selection's order,
    // second before first.
    selection().setItems({second, solid, first});
    QTest::mouseClick(find<QToolButton>("rqAdd"), Qt::LeftButton);
    EXPECT_EQ(queueComps(), (QList<Id>{second, first}));
    // recorded.panels logs the renderQueue panel once for the click.
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("renderQueue")});
    const QList<qint64> added = {queue().items()[0].id, queue().items()[1].id};
    // selectedItemIds gives queue item ids, not composition ids.
    EXPECT_EQ(panel->selectedItemIds(), added) << "the new rows are selected";

    // A clip is no composition: the active one is taken instead.
    selection().setItems({solid});
    selection().setActiveComp(first);
    panel->addAction()->trigger();
    EXPECT_EQ(queueComps(), (QList<Id>{second, first, first}));
    // Only the one new row is selected now, replacing the earlier two.
    EXPECT_EQ(panel->selectedItemIds(), QList<qint64>{queue().items()[2].id});

    // With no active composition and only the solid selected, Add is disabled. Calling addToQueue
    // anyway adds nothing and explains why in the status line.
    selection().setActiveComp(0);
    EXPECT_FALSE(panel->addAction()->isEnabled());
    EXPECT_TRUE(panel->addToQueue().isEmpty());
    EXPECT_EQ(recorded.statuses.last(), QStringLiteral("Open or select a composition to add it to the render queue."));
    EXPECT_EQ(queue().items().size(), 3);
}

TEST_F(RenderQueuePanelTest, NewItemsUseTheDefaultOutputTemplate)
{
    const Id comp = addComposition(QStringLiteral("Main"));
    makePanel();
    selection().setActiveComp(comp);

    // The template setting is read at each add, so three adds under three settings give three
    // differently configured items; an empty setting also falls back to "H.264 High Quality".
    qv::services::settings::setOutputDefaultTemplate(QStringLiteral("ProRes 422"));
    const QList<qint64> withTemplate = panel->addToQueue();
    // A name that is no template leaves the queue's own default.
    qv::services::settings::setOutputDefaultTemplate(QStringLiteral("No Such Template"));
    const QList<qint64> unknown = panel->addToQueue();
    qv::services::settings::setOutputDefaultTemplate(QString());
    const QList<qint64> plain = panel->addToQueue();

    // Three items in all before the templates are compared through the first id of each list.
    ASSERT_EQ(withTemplate.size() + unknown.size() + plain.size(), 3);
    EXPECT_EQ(queue().item(withTemplate[0])->output.templateName, QStringLiteral("ProRes 422"));
    EXPECT_EQ(queue().item(unknown[0])->output.templateName, QStringLiteral("H.264 High Quality"));
    EXPECT_EQ(queue().item(plain[0])->output.templateName, QStringLiteral("H.264 High Quality"));
}

TEST_F(RenderQueuePanelTest, OnlyItemsWithoutOutputLeaveNothingToRender)
{
    const Id comp = addComposition(QStringLiteral("Main"));
    makePanel();
    const Id id = queueComp(comp);
    // Clearing the output path leaves the only item in StatusNeedsOutput, so nothing is
    // renderable.
    queue().setOutput(id, QString(), qv::services::ConflictIncrement);
    ASSERT_EQ(queue().item(id)->status, qv::services::StatusNeedsOutput);

    EXPECT_FALSE(find<QPushButton>("rqRender")->isEnabled());
    QSignalSpy started(&queue(), &RenderQueue::queueStarted);
    // startRender refuses, writes exactly one status line and never emits queueStarted.
    EXPECT_FALSE(panel->startRender());
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Nothing is queued. Tick an item to render it.")});
    EXPECT_EQ(started.count(), 0);
}

TEST_F(RenderQueuePanelTest, AQueuedItemWithAProblemStopsTheWholeRender)
{
    const Id main = addComposition(QStringLiteral("Main"));
    const Id other = addComposition(QStringLiteral("Other"));
    makePanel();
    const Id broken = queueComp(main);
    const Id fine = queueComp(other);
    // Deleting Main after queueing leaves broken pointing at a composition that is gone, while
    // fine stays valid.
    project().deleteItems({main}, true);

    qv::test::ScriptedDialogs dialogs;
    QString details;
    // The answer copies the text of the message box's details pane and rejects the box; the
    // details list each broken item as name and reason.
    dialogs.answer([&details](QDialog* dialog) {
        if (auto* box = dialog->findChild<QPlainTextEdit*>(QStringLiteral("messageDetails")))
            details = box->toPlainText();
        return int(QDialog::Rejected);
    });
    QSignalSpy started(&queue(), &RenderQueue::queueStarted);
    QPushButton* render = find<QPushButton>("rqRender");
    ASSERT_TRUE(render->isEnabled());
    QTest::mouseClick(render, Qt::LeftButton);

    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs[0].title, QStringLiteral("Render"));
    EXPECT_EQ(dialogs.dialogs[0].text, QStringLiteral("The render cannot start yet. Nothing was rendered."));
    EXPECT_EQ(details, QStringLiteral("Main: The composition no longer exists."));
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(queue().isRunning());
    // The check fails before anything starts, so both items, the valid one too, stay Queued.
    EXPECT_EQ(queue().item(broken)->status, qv::services::StatusQueued);
    EXPECT_EQ(queue().item(fine)->status, qv::services::StatusQueued);
}

TEST_F(RenderQueuePanelTest, TheLogShowsItsLinesOrSaysThereAreNone)
{
    const Id comp = addComposition(QStringLiteral("Main"));
    makePanel();
    const Id id = queueComp(comp);

    qv::test::ScriptedDialogs dialogs;
    QString details;
    dialogs.answer([&details](QDialog* dialog) {
        details = dialog->findChild<QPlainTextEdit*>(QStringLiteral("messageDetails"))->toPlainText();
        return int(QDialog::Rejected);
    });
    // The second call names an id the queue lacks and must open no dialog, so only one is logged.
    panel->showLog(id);
    panel->showLog(id + 100);
    ASSERT_EQ(dialogs.dialogs.size(), 1) << "an unknown item shows nothing";
    EXPECT_EQ(dialogs.dialogs[0].title, QStringLiteral("Render Log"));
    // The dialog text names the composition and, in parentheses, the item's status.
    EXPECT_EQ(dialogs.dialogs[0].text, QStringLiteral("Log of \"Main\" (Queued)"));
    EXPECT_EQ(details, QStringLiteral("Nothing has been logged yet."));
}

TEST_F(RenderQueuePanelTest, TheContextMenuOffersItemEntriesOnlyOnARow)
{
    const Id comp = addComposition(QStringLiteral("Main"));
    makePanel();
    const Id first = queueComp(comp);
    const Id second = queueComp(comp);
    QTreeWidget* tree = panel->tree();
    ASSERT_NE(panel->rowOf(second), nullptr);

    qv::test::ScriptedDialogs dialogs;
    // A point at the foot of the viewport, off the two rows, gives a menu with only the add entry.
    panel->showContextMenu(QPoint(5, tree->viewport()->height() - 2));
    ASSERT_EQ(dialogs.menus.size(), 1);
    EXPECT_EQ(dialogs.menus[0], QStringList{QStringLiteral("Add to Render Queue")});

    // Duplicate from the menu copies the row under the pointer, not the selection.
    panel->rowOf(first)->setSelected(true);
    dialogs.pickMenuText(QStringLiteral("Duplicate"));
    panel->showContextMenu(tree->visualItemRect(panel->rowOf(second)).center());
    ASSERT_EQ(dialogs.menus.size(), 2);
    EXPECT_EQ(dialogs.menus[1], (QStringList{QStringLiteral("Add to Render Queue"), QStringLiteral("Render Settings…"),
                                             QStringLiteral("Output Module…"), QStringLiteral("Output To…"),
                                             QStringLiteral("Show Log"), QStringLiteral("Reveal in File Manager"),
                                             QStringLiteral("Duplicate"), QStringLiteral("Remove")}));
    // A copy lands right after its original.
    ASSERT_EQ(queue().items().size(), 3);
    EXPECT_EQ(queue().items()[0].id, first);
    EXPECT_EQ(queue().items()[1].id, second);

    // Never rendered: nothing to reveal.
    dialogs.pickMenuText(QStringLiteral("Reveal in File Manager"));
    panel->showContextMenu(tree->visualItemRect(panel->rowOf(first)).center());
    EXPECT_TRUE(dialogs.revealed.isEmpty());
}

// Starts each run item and holds it until stopped.
struct HeldRender
{
    // Called by the queue in place of its own per-item render, with d as the queue's private side.
    // The start is handed to invokeQueued on d.q rather than reported directly, with the id and
    // start time copied into the lambda. It then polls d.stop every 2 ms and reports the item
    // Stopped, ignoring the index and count.
    template <typename Queue> qv::services::Outcome operator()(Queue& d, const RenderItem& item, int, int)
    {
        qv::services::Outcome outcome;
        outcome.started = QDateTime::currentDateTime();
        const Id id = item.id;
        const QDateTime started = outcome.started;
        qv::core::invokeQueued(
            d.q, [&d, id, started] { d.onItemStarted(id, QStringLiteral("/renders/held.mov"), 10, started); });
        while (!d.stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        outcome.status = qv::services::StatusStopped;
        return outcome;
    }
};

TEST_F(RenderQueuePanelTest, WhileRunningPauseContinuesStopStopsAndTheRenderingItemStays)
{
    const Id comp = addComposition(QStringLiteral("Main"));
    HeldRender held;
    // Installed before the panel is built. The generic lambda forwards each call to held, whose
    // operator() is a template over the queue's private type.
    setRunItemOverride(queue(), [&held](auto& d, const RenderItem& item, int index, int count) {
        return held(d, item, index, count);
    });
    makePanel();
    qv::test::ScriptedDialogs dialogs;
    const Id id = queueComp(comp);
    QPushButton* render = find<QPushButton>("rqRender");
    QPushButton* pause = find<QPushButton>("rqPause");
    QPushButton* stop = find<QPushButton>("rqStop");
    ASSERT_TRUE(render->isEnabled());
    QTest::mouseClick(render, Qt::LeftButton);
    ASSERT_TRUE(queue().isRunning());
    // The Rendering status appears only after the queued start report is handled, so the test
    // waits for it instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue().item(id)->status == qv::services::StatusRendering; }, 10000));
    EXPECT_FALSE(render->isEnabled());
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_TRUE(stop->isEnabled());

    // removeItem refuses while the item renders, says so in the status line and leaves the item in
    // the queue.
    EXPECT_FALSE(panel->removeItem(id));
    EXPECT_EQ(recorded.statuses.last(),
              QStringLiteral("An item that is rendering cannot be removed. Stop the render first."));
    EXPECT_NE(queue().item(id), nullptr);

    // Pause toggles: the button then reads Continue and Stop stays available; a second click
    // resumes.
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(queue().isPaused());
    EXPECT_EQ(pause->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(stop->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_FALSE(queue().isPaused());
    EXPECT_EQ(pause->text(), QStringLiteral("Pause"));

    // Stop sets the flag HeldRender polls, so the run ends with the item Stopped; the wait covers
    // the time until the queue stops running.
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue().isRunning(); }, 10000));
    EXPECT_EQ(queue().item(id)->status, qv::services::StatusStopped);
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(recorded.statuses.last(), QStringLiteral("Render stopped."));
    // A stop asked for by the user shows no message box.
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
}

} // namespace
