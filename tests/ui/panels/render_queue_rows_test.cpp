/*
 * Drives the render queue panel's tree against a live queue and checks that rows, their detail
 * rows and detail widgets follow the queue's items. Tests change the queue through its own calls,
 * through clicks on the view and through the fixture's helpers. They then read row texts, check
 * states, data roles and widgets back through the panel. Dragging is checked by handing a drop
 * straight to the tree's handler and comparing the queue's order with the row order. Ticks are
 * checked by flipping a row's check state and reading the item's status, and one test holds a real
 * run open with a render override so the rendering row can be ticked mid-run.
 */
#include "ui/panels/render_queue_panel.h"

#include "core/handed_over_work.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "services/render_item_json.h"
#include "services/render_queue.h"
#include "services/render_queue_p.h"
#include "support/qt_printers.h"
#include "support/render_queue_panel_fixture.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"
#include "ui/kit/theme.h"
#include "ui/panels/render_queue_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace render_queue_rows_test {
namespace {

using qv::model::Id;
using qv::services::RenderItem;
using qv::services::RenderQueue;
using qv::ui::DetailWidget;
using qv::ui::RenderQueuePanel;

// Data role under which a detail row keeps its log summary, such as "Log: 3 lines"; the roles 10,
// 11 and 12 above UserRole hold the settings, output module and output texts read below.
constexpr int logTextRole = Qt::UserRole + 13;

// Fixture whose helpers reach rows by queue item id, so each test can change the queue and then
// look at the panel's rows for the same item.
class RenderQueueRowsTest : public qv::test::RenderQueuePanelTestBase
{
protected:
    void makePanel() { RenderQueuePanelTestBase::makePanel(700); }
    QTreeWidget* tree() const { return panel->tree(); }

    // A composition and a queue item for it, with its default output path.
    Id queueComposition(const QString& name) { return queue().addComposition(addComposition(name)); }

    // Items as a saved project brings them back: statuses, logs and resolved paths included.
    QList<Id> loadItems(const QList<RenderItem>& items)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a helper that returns
        // a value; on failure the test goes on with whatever items the queue holds. The ids are
        // read back in the queue's order, which callers take as the order of the list they passed.
        EXPECT_TRUE(queue().loadJson(qv::services::renderQueueToJson(items)));
        QList<Id> ids;
        for (const RenderItem& item : queue().items())
            ids.append(item.id);
        return ids;
    }

    // A bare item for the composition; the {comp} placeholder gives it an output path, whereas an
    // item whose path is cleared shows as Needs Output.
    RenderItem itemFor(Id comp, const QString& name) const
    {
        RenderItem item;
        item.comp = comp;
        item.compName = name;
        item.path = QStringLiteral("{comp}");
        return item;
    }

    // Comp names in the queue's own order; set beside rowNames, it shows whether model and tree
    // agree.
    QStringList queueNames()
    {
        QStringList names;
        for (const RenderItem& item : queue().items())
            names.append(item.compName);
        return names;
    }

    // Text of column 2, the Comp Name column, for each top-level row from top to bottom; detail
    // rows are children and are not counted.
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            names.append(tree()->topLevelItem(i)->text(2));
        return names;
    }

    QTreeWidgetItem* row(Id id) const { return panel->rowOf(id); }
    // The detail widget sits in column 0 of the row's first child; the cast yields null if
    // something else is there, but row(id) itself must exist or this dereferences null.
    DetailWidget* detail(Id id) const { return qobject_cast<DetailWidget*>(tree()->itemWidget(row(id)->child(0), 0)); }

    // Ctrl adds the row to the extended selection instead of replacing it, so clicking several
    // rows in turn selects all of them.
    void ctrlClick(QTreeWidgetItem* item)
    {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree()->visualItemRect(item).center());
    }

    // The check box's own change, as the view makes it when the box is clicked.
    void toggleTick(QTreeWidgetItem* item)
    {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    // Offscreen there is no platform drag, and Qt delivers a drop only to the target its own drag entered, so the
    // drop is handed to the view's handler directly.
    void dropAt(QPoint viewportPos)
    {
        // Opener is never instantiated; it only makes the protected dropEvent nameable, and
        // calling it through a member pointer on the real view runs the view's own drop handler.
        struct Opener : qv::ui::QueueTree
        {
            using QueueTree::dropEvent;
        };
        auto* view = qobject_cast<qv::ui::QueueTree*>(tree());
        ASSERT_NE(view, nullptr);
        QMimeData data;
        QDropEvent drop(QPointF(viewportPos), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starting from ignored means the later isAccepted check can only pass if the handler
        // accepted the drop.
        drop.ignore();
        (view->*(&Opener::dropEvent))(&drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction) << "the view must not move rows itself";
    }

};

// Checks the tree's fixed setup and one fresh item's row: six columns, the row flags, the id
// stored on the row, an expanded detail child spanning all columns, and the detail widget's labels
// and colours.
TEST_F(RenderQueueRowsTest, TreeIsConfiguredForTickingAndReordering)
{
    makePanel();
    const Id id = queueComposition(QStringLiteral("Main"));
    QTreeWidget* view = tree();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("rqTree"));
    ASSERT_EQ(view->columnCount(), 6);
    QStringList headers;
    for (int c = 0; c < 6; ++c)
        headers.append(view->headerItem()->text(c));
    EXPECT_EQ(headers, (QStringList{"Render", "#", "Comp Name", "Status", "Started", "Render Time"}));
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->dragDropMode(), QAbstractItemView::InternalMove);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(view->columnWidth(2), 300);

    QTreeWidgetItem* item = row(id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flags(),
              Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Column 0 under UserRole carries the queue item id as a 64-bit number.
    EXPECT_EQ(item->data(0, Qt::UserRole).toLongLong(), id);
    EXPECT_TRUE(item->isExpanded());
    ASSERT_EQ(item->childCount(), 1);
    QTreeWidgetItem* detailRow = item->child(0);
    EXPECT_EQ(detailRow->flags(), Qt::ItemIsEnabled) << "a detail row is neither selected nor dragged";
    EXPECT_TRUE(detailRow->isFirstColumnSpanned());
    // itemIdOfRow answers for a detail row with its parent's id, and with 0 when given no row at
    // all.
    EXPECT_EQ(RenderQueuePanel::itemIdOfRow(detailRow), id);
    EXPECT_EQ(RenderQueuePanel::itemIdOfRow(nullptr), 0);

    EXPECT_EQ(item->text(1), QStringLiteral("1"));
    EXPECT_EQ(item->text(2), QStringLiteral("Main"));
    EXPECT_EQ(item->checkState(0), Qt::Checked);
    EXPECT_EQ(item->text(3), QStringLiteral("Queued"));
    // An item that has not run shows an en dash for Started and Render Time.
    EXPECT_EQ(item->text(4), QStringLiteral("–"));
    EXPECT_EQ(item->text(5), QStringLiteral("–"));

    DetailWidget* widget = detail(id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->links()->objectName(), QStringLiteral("rqDetailLinks"));
    EXPECT_EQ(widget->output()->objectName(), QStringLiteral("rqDetailOutput"));
    EXPECT_EQ(widget->links()->palette().color(QPalette::Link), qv::ui::Theme::color(qv::ui::Theme::accent));
    EXPECT_EQ(widget->output()->palette().color(QPalette::WindowText), qv::ui::Theme::color(qv::ui::Theme::textDim));
    // The detail row's height is taken from the widget's size hint, so the row is exactly as tall
    // as the widget asks.
    EXPECT_EQ(detailRow->sizeHint(0).height(), widget->sizeHint().height());
    const QString outputPath = QDir::toNativeSeparators(queue().resolvedOutputPath(*queue().item(id)));
    EXPECT_FALSE(outputPath.isEmpty());
    // The output text uses native separators, so the comparison holds on every platform; the
    // widget shows the path as a link whose href is output.
    EXPECT_EQ(detailRow->data(0, Qt::UserRole + 12).toString(), QStringLiteral("Output To: ") + outputPath);
    EXPECT_TRUE(widget->output()->text().contains(QStringLiteral("<a href=\"output\">")));
}

TEST_F(RenderQueueRowsTest, DetailLinksEscapeNamesButKeepPlaceholdersLiteral)
{
    // detailLink escapes both the label and the link text: "A & B" becomes "A &amp; B" and
    // "<i>%1</i>" becomes "&lt;i&gt;%1&lt;/i&gt;", with %1 left as it is rather than filled in.
    EXPECT_EQ(qv::ui::detailLink(QStringLiteral("Log:"), QStringLiteral("log"), QStringLiteral("3 lines")),
              QStringLiteral("Log: <a href=\"log\">3 lines</a>"));
    EXPECT_EQ(qv::ui::detailLink(QStringLiteral("A & B"), QStringLiteral("module"), QStringLiteral("<i>%1</i>")),
              QStringLiteral("A &amp; B <a href=\"module\">&lt;i&gt;%1&lt;/i&gt;</a>"));

    makePanel();
    RenderItem item = itemFor(addComposition(QStringLiteral("Main")), QStringLiteral("Main"));
    // An output template name with markup must reach the links label escaped, so it shows as text
    // and adds no bold.
    item.output.templateName = QStringLiteral("Mine <b>&</b>");
    const Id id = loadItems({item}).first();
    const QString links = detail(id)->links()->text();
    EXPECT_TRUE(links.contains(QStringLiteral("Mine &lt;b&gt;&amp;&lt;/b&gt; (")));
    EXPECT_FALSE(links.contains(QStringLiteral("<b>")));
    // Default render settings read as "Custom – Full, work area", which leads the links text.
    EXPECT_TRUE(links.startsWith(QStringLiteral("Render Settings: <a href=\"settings\">Custom – Full, work area</a>")));
}

// Rows W, X, Y, Z; the dragged rows keep their order whichever way they travel.
TEST_F(RenderQueueRowsTest, DraggingRowsReordersTheQueue)
{
    // Each case starts from W, X, Y, Z; the rows in selected are dragged, and expected is the
    // order that queue and tree must both have after the drop. For example, dropping W and Z above
    // Y takes them out and puts them back in their own order before Y, giving X, W, Z, Y.
    struct Case
    {
        const char* name;
        QStringList selected;
        // The row the pointer is over, and whether it is in the row's lower half; empty: below the last row.
        QString over;
        bool lowerHalf;
        QStringList expected;
    };
    const QList<Case> cases = {
        {"two from above, below Z", {"W", "X"}, "Z", true, {"Y", "Z", "W", "X"}},
        {"one from below, above W", {"Y"}, "W", false, {"Y", "W", "X", "Z"}},
        {"two from below, above W", {"Y", "Z"}, "W", false, {"Y", "Z", "W", "X"}},
        {"one from each side, above Y", {"W", "Z"}, "Y", false, {"X", "W", "Z", "Y"}},
        {"onto empty space", {"W", "X"}, QString(), false, {"Y", "Z", "W", "X"}},
        {"onto a detail row's lower half", {"W"}, "Y detail", true, {"X", "Y", "W", "Z"}},
    };
    makePanel();
    QHash<QString, Id> ids;
    for (const char* name : {"W", "X", "Y", "Z"})
        ids.insert(QLatin1String(name), queueComposition(QLatin1String(name)));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving each item to the end in name order restores W, X, Y, Z from any start: from Y, Z,
        // W, X it goes to Y, Z, X, W, then Y, Z, W, X, then Z, W, X, Y, then W, X, Y, Z.
        for (const char* name : {"W", "X", "Y", "Z"})
            queue().moveItem(ids.value(QLatin1String(name)), int(queue().items().size()));
        ASSERT_EQ(rowNames(), (QStringList{"W", "X", "Y", "Z"}));
        tree()->clearSelection();
        for (const QString& name : c.selected)
            ctrlClick(row(ids.value(name)));
        ASSERT_EQ(panel->selectedItemIds().size(), c.selected.size());

        // Three pixels above the viewport's bottom edge, kept only when the case aims at the empty
        // space below all rows.
        QPoint at(200, tree()->viewport()->height() - 3);
        if (!c.over.isEmpty()) {
            // The first letter of over names the row; a trailing "detail" aims at that row's
            // detail child, where a lower-half drop lands after Y's whole group, giving X, Y, W,
            // Z.
            QTreeWidgetItem* target = row(ids.value(c.over.left(1)));
            if (c.over.endsWith(QLatin1String("detail")))
                target = target->child(0);
            const QRect rect = tree()->visualItemRect(target);
            // One pixel inside the row's top or bottom edge, so the point still hits the target
            // row but clearly falls in one half of it.
            at = QPoint(200, c.lowerHalf ? rect.bottom() - 1 : rect.top() + 1);
        } else {
            ASSERT_EQ(tree()->itemAt(at), nullptr) << "the view needs empty space below its rows";
        }
        dropAt(at);

        EXPECT_EQ(queueNames(), c.expected);
        EXPECT_EQ(rowNames(), c.expected);
        QStringList selected;
        for (const qint64 id : panel->selectedItemIds())
            selected.append(queue().item(id)->compName);
        QStringList expectedSelected;
        // Moved rows stay selected and are listed in row order, so the expected selection is the
        // selected names taken in the expected order.
        for (const QString& name : c.expected) {
            if (c.selected.contains(name))
                expectedSelected.append(name);
        }
        EXPECT_EQ(selected, expectedSelected) << "moved rows stay selected";
        // After a drop every row is numbered again from 1, stays expanded and still carries its
        // detail widget.
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            EXPECT_EQ(tree()->topLevelItem(i)->text(1), QString::number(i + 1));
            EXPECT_TRUE(tree()->topLevelItem(i)->isExpanded());
            EXPECT_NE(tree()->itemWidget(tree()->topLevelItem(i)->child(0), 0), nullptr);
        }
    }
}

TEST_F(RenderQueueRowsTest, TicksStopAndQueueItems)
{
    makePanel();
    const Id comp = addComposition(QStringLiteral("Main"));
    RenderItem withoutPath = itemFor(comp, QStringLiteral("Main"));
    // Clearing the path makes the second item Needs Output, which still starts ticked.
    withoutPath.path.clear();
    const QList<Id> ids = loadItems({itemFor(comp, QStringLiteral("Main")), withoutPath});
    const Id queued = ids.at(0);
    const Id needsOutput = ids.at(1);
    EXPECT_EQ(row(needsOutput)->text(3), QStringLiteral("Needs Output"));
    EXPECT_EQ(row(needsOutput)->checkState(0), Qt::Checked);

    struct Step
    {
        Id id;
        qv::services::RenderStatus status;
        const char* text;
        Qt::CheckState check;
    };
    // Steps run in order on the same items: unticking gives Stopped whichever status the item had,
    // and ticking again brings back Queued or Needs Output according to whether the item has a
    // path.
    const QList<Step> steps = {
        {queued, qv::services::StatusStopped, "Stopped", Qt::Unchecked},
        {queued, qv::services::StatusQueued, "Queued", Qt::Checked},
        {needsOutput, qv::services::StatusStopped, "Stopped", Qt::Unchecked},
        {needsOutput, qv::services::StatusNeedsOutput, "Needs Output", Qt::Checked},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        toggleTick(row(step.id));
        EXPECT_EQ(queue().item(step.id)->status, step.status);
        EXPECT_EQ(row(step.id)->text(3), QLatin1String(step.text));
        EXPECT_EQ(row(step.id)->checkState(0), step.check);
    }
}

// Stands in for rendering: the item renders until the test lets it finish.
struct HeldRender
{
    // Announces the start through invokeQueued on the queue's own object, with 10 frames in all,
    // then polls every millisecond until the test sets release or the queue sets stop. Stop wins
    // and gives Stopped; release gives Done with one log line.
    template <typename Queue> qv::services::Outcome operator()(Queue& d, const RenderItem& item)
    {
        qv::services::Outcome outcome;
        outcome.started = QDateTime::currentDateTime();
        const Id id = item.id;
        const QDateTime started = outcome.started;
        qv::core::invokeQueued(d.q,
                               [&d, id, started] { d.onItemStarted(id, QStringLiteral("/out/x.mov"), 10, started); });
        while (!release.load() && !d.stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        outcome.status = d.stop.load() ? qv::services::StatusStopped : qv::services::StatusDone;
        outcome.outputPath = QStringLiteral("/out/x.mov");
        outcome.log = {QStringLiteral("one")};
        outcome.finished = QDateTime::currentDateTime();
        return outcome;
    }

    // Atomic because the test sets it while the render loop polls it on another thread.
    std::atomic<bool> release{false};
};

TEST_F(RenderQueueRowsTest, TheRenderingRowIgnoresTicks)
{
    makePanel();
    const Id id = queueComposition(QStringLiteral("Main"));
    // Shared so that every copy of the override's lambda reaches the one HeldRender that the test
    // later releases.
    auto held = std::make_shared<HeldRender>();
    // The index and count the queue passes are dropped; only the queue's private part and the item
    // are used.
    setRunItemOverride(queue(), [held](auto& d, const RenderItem& item, int, int) { return (*held)(d, item); });
    ASSERT_TRUE(queue().start().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue().item(id)->status == qv::services::StatusRendering; }, 5000));
    // The frame count comes from the 10 announced at start, with none done yet.
    EXPECT_EQ(row(id)->text(3), QStringLiteral("Rendering 0% (frame 0 of 10)"));
    EXPECT_EQ(row(id)->checkState(0), Qt::Checked);

    // A tick on the rendering row is refused: the status stays Rendering and the box is set back
    // to ticked.
    toggleTick(row(id));
    EXPECT_EQ(queue().item(id)->status, qv::services::StatusRendering);
    EXPECT_EQ(row(id)->checkState(0), Qt::Checked) << "the refused tick shows the queue's state again";

    held->release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue().isRunning(); }, 5000));
    EXPECT_EQ(row(id)->text(3), QStringLiteral("Done"));
    // A finished item is unticked, coloured as success, has a start time and shows the path the
    // render returned.
    EXPECT_EQ(row(id)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(row(id)->foreground(3).color(), qv::ui::Theme::color(qv::ui::Theme::success));
    EXPECT_NE(row(id)->text(4), QStringLiteral("–"));
    EXPECT_EQ(row(id)->child(0)->data(0, Qt::UserRole + 12).toString(),
              QStringLiteral("Output To: ") + QDir::toNativeSeparators(QStringLiteral("/out/x.mov")));
}

TEST_F(RenderQueueRowsTest, DeletedCompositionShowsItsStoredName)
{
    makePanel();
    const Id comp = addComposition(QStringLiteral("Main"));
    const Id id = queue().addComposition(comp);
    ASSERT_EQ(row(id)->text(2), QStringLiteral("Main"));
    // Deleting the composition keeps the queue item; its row falls back to the stored comp name
    // with " (deleted)" after it.
    session.project()->deleteItems({comp}, true);
    EXPECT_EQ(row(id)->text(2), QStringLiteral("Main (deleted)"));
}

TEST_F(RenderQueueRowsTest, DetailTextsSummariseLogSettingsAndOutput)
{
    makePanel();
    const Id comp = addComposition(QStringLiteral("Main"));
    // Three items: a failed one with three log lines and default settings; one with one log line,
    // no template name, third resolution and a custom range; and one with no log and no path,
    // using Draft at half resolution over the entire comp.
    RenderItem three = itemFor(comp, QStringLiteral("Main"));
    three.log = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    three.status = qv::services::StatusFailed;
    RenderItem one = itemFor(comp, QStringLiteral("Main"));
    one.log = {QStringLiteral("a")};
    one.settings.templateName.clear();
    one.settings.resolution = qv::services::ResolutionThird;
    one.settings.range = qv::services::RangeCustom;
    RenderItem none = itemFor(comp, QStringLiteral("Main"));
    none.path.clear();
    none.settings.templateName = QStringLiteral("Draft");
    none.settings.resolution = qv::services::ResolutionHalf;
    none.settings.range = qv::services::RangeEntire;
    const QList<Id> ids = loadItems({three, one, none});

    struct Expected
    {
        QString log;
        QString settings;
    };
    // Log counts read "3 lines", "1 line" in the singular and "empty" for none; settings read the
    // template name, or Custom when it is empty, then the resolution and the range.
    const QList<Expected> expected = {
        {"Log: 3 lines", "Render Settings: Custom – Full, work area"},
        {"Log: 1 line", "Render Settings: Custom – Third, custom span"},
        {"Log: empty", "Render Settings: Draft – Half, length of comp"},
    };
    for (int i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* detailRow = row(ids.at(i))->child(0);
        EXPECT_EQ(detailRow->data(0, logTextRole).toString(), expected.at(i).log);
        EXPECT_EQ(detailRow->data(0, Qt::UserRole + 10).toString(), expected.at(i).settings);
        // Dropping the five characters of "Log: " leaves the text shown as the log link, such as
        // "3 lines".
        const QString logLink = expected.at(i).log.mid(5);
        EXPECT_TRUE(
            detail(ids.at(i))->links()->text().contains(QStringLiteral("Log: <a href=\"log\">%1</a>").arg(logLink)));
    }
    // A failed item is coloured as an error and unticked, but its check state is still set, so its
    // box stays visible.
    EXPECT_EQ(row(ids.at(0))->foreground(3).color(), qv::ui::Theme::color(qv::ui::Theme::error));
    EXPECT_EQ(row(ids.at(0))->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(row(ids.at(0))->data(0, Qt::CheckStateRole).isValid()) << "an unticked row still shows its box";
    EXPECT_EQ(row(ids.at(2))->child(0)->data(0, Qt::UserRole + 12).toString(),
              QStringLiteral("Output To: Not yet specified"));
    // The output module text is built from the item's own output summary.
    const QString module = queue().item(ids.at(0))->output.summary();
    EXPECT_EQ(row(ids.at(0))->child(0)->data(0, Qt::UserRole + 11).toString(),
              QStringLiteral("Output Module: ") + module);
}

// The application's style sheet pads tree items; the detail widget sits inside that padding and must still get the
// height its two lines need.
TEST_F(RenderQueueRowsTest, DetailWidgetGetsItsFullHeightInsidePaddedItems)
{
    // The item is queued before any panel exists, so each new panel has to pick it up once it is
    // given the context.
    const Id id = queueComposition(QStringLiteral("Main"));
    // -1: no style sheet.
    for (const int padding : {-1, 0, 2, 6}) {
        SCOPED_TRACE(padding);
        // Each pass replaces the panel, which destroys the previous one, and sets the style sheet
        // before the context is set.
        panel = std::make_unique<RenderQueuePanel>();
        if (padding >= 0)
            panel->widget()->setStyleSheet(QStringLiteral("QTreeView::item { padding: %1px 0px; }").arg(padding));
        panel->setContext(context);
        panel->widget()->resize(900, 700);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
        QV_WAIT_TRUE(detail(id)->isVisible());
        // The widget must get at least its size hint, and each label at least one line of its
        // font, whatever the padding.
        EXPECT_GE(detail(id)->height(), detail(id)->sizeHint().height());
        for (QLabel* label : {detail(id)->links(), detail(id)->output()})
            EXPECT_GE(label->height(), label->fontMetrics().height()) << label->objectName().toStdString();
    }
}

TEST_F(RenderQueueRowsTest, DoneItemShowsItsFileUntilTickedAgain)
{
    makePanel();
    RenderItem done = itemFor(addComposition(QStringLiteral("Main")), QStringLiteral("Main"));
    done.status = qv::services::StatusDone;
    // A done item carries the path it actually rendered to, and the detail row shows that path
    // instead of the computed one.
    done.resolvedPath = QStringLiteral("/renders/Main_7.mov");
    const Id id = loadItems({done}).first();
    QTreeWidgetItem* detailRow = row(id)->child(0);
    EXPECT_EQ(detailRow->data(0, Qt::UserRole + 12).toString(),
              QStringLiteral("Output To: ") + QDir::toNativeSeparators(done.resolvedPath));

    // Ticking puts the item back to Queued, and the detail row switches to the freshly computed
    // path, which differs from the stored one here.
    toggleTick(row(id));
    ASSERT_EQ(row(id)->checkState(0), Qt::Checked);
    ASSERT_EQ(queue().item(id)->status, qv::services::StatusQueued);
    const QString computed = QDir::toNativeSeparators(queue().resolvedOutputPath(*queue().item(id)));
    EXPECT_NE(computed, QDir::toNativeSeparators(done.resolvedPath));
    EXPECT_EQ(detailRow->data(0, Qt::UserRole + 12).toString(), QStringLiteral("Output To: ") + computed);
    // The widget shows the same path, HTML-escaped.
    EXPECT_TRUE(detail(id)->output()->text().contains(computed.toHtmlEscaped()));
}

TEST_F(RenderQueueRowsTest, RefreshKeepsRowsWidgetsAndViewState)
{
    makePanel();
    const Id main = addComposition(QStringLiteral("Main"));
    QList<Id> ids;
    // Five items for one composition, so one rename touches every row.
    for (int i = 0; i < 5; ++i)
        ids.append(queue().addComposition(main));
    QList<QTreeWidgetItem*> rows;
    QList<DetailWidget*> widgets;
    for (const Id id : ids) {
        rows.append(row(id));
        widgets.append(detail(id));
    }
    // Rows 1 and 3 are selected and row 2 is collapsed; each later change must keep this state.
    ctrlClick(rows.at(1));
    ctrlClick(rows.at(3));
    rows.at(2)->setExpanded(false);

    // A project change renames every row in place.
    session.project()->setItemName(main, QStringLiteral("Renamed"));
    for (int i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(row(ids.at(i)), rows.at(i));
        EXPECT_EQ(detail(ids.at(i)), widgets.at(i)) << "no widget is made for an existing item";
        EXPECT_EQ(rows.at(i)->text(2), QStringLiteral("Renamed"));
    }
    EXPECT_EQ(panel->selectedItemIds(), (QList<qint64>{ids.at(1), ids.at(3)}));
    EXPECT_FALSE(rows.at(2)->isExpanded()) << "a collapsed row stays collapsed";

    // Moving the first item to the end moves its row alone.
    queue().moveItem(ids.at(0), 4);
    EXPECT_EQ(panel->rowItemIds(), (QList<qint64>{ids.at(1), ids.at(2), ids.at(3), ids.at(4), ids.at(0)}));
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_EQ(detail(ids.at(i)), widgets.at(i));
    EXPECT_NE(detail(ids.at(0)), nullptr);
    EXPECT_FALSE(rows.at(2)->isExpanded());
    EXPECT_EQ(panel->selectedItemIds(), (QList<qint64>{ids.at(1), ids.at(3)}));

    // Removing an item deletes its row only.
    ASSERT_TRUE(queue().removeItem(ids.at(2)));
    EXPECT_EQ(row(ids.at(2)), nullptr);
    EXPECT_EQ(panel->rowItemIds(), (QList<qint64>{ids.at(1), ids.at(3), ids.at(4), ids.at(0)}));
    EXPECT_EQ(row(ids.at(4)), rows.at(4));
    EXPECT_EQ(rows.at(4)->text(1), QStringLiteral("3"));
    EXPECT_EQ(panel->selectedItemIds(), (QList<qint64>{ids.at(1), ids.at(3)}));

    // A new session project starts from empty rows.
    ASSERT_TRUE(session.newProject().ok());
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

} // namespace
} // namespace render_queue_rows_test
