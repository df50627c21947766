/*
 * Tests TaskProgressWidget. The widget holds a summary button, bar and cancel button, and a popup
 * frame holds one row per task. A row's bar, cancel button and detail label are found by the
 * object names "bar:", "cancel:" and "detail:" followed by the task id. The fixture places the
 * window at a fixed geometry so the popup's placement can be measured in global coordinates, and
 * it relies on the widget staying hidden while there are no tasks.
 */
#include "ui/kit/task_progress_widget.h"

#include "ui/kit/elided_label.h"
#include "ui/kit/theme.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

struct TaskProgressWidgetTest : ::testing::Test
{
    TaskProgressWidgetTest()
    {
        tasks = new TaskProgressWidget(&window);
        window.setGeometry(300, 500, 600, 100);
        window.show();
    }

    // These helpers return null once the task's row is gone, which the last test relies on.
    QProgressBar* rowBar(const QString& id) const
    {
        return tasks->popup()->findChild<QProgressBar*>(QStringLiteral("bar:") + id);
    }
    QToolButton* rowCancel(const QString& id) const
    {
        return tasks->popup()->findChild<QToolButton*>(QStringLiteral("cancel:") + id);
    }

    QWidget window;
    TaskProgressWidget* tasks;
};

TEST_F(TaskProgressWidgetTest, progressIsClampedAndUnknownIsBusy)
{
    EXPECT_FALSE(tasks->isVisible());
    tasks->addTask(QStringLiteral("1"), QStringLiteral("Import"), true);
    EXPECT_TRUE(tasks->isVisible());
    EXPECT_EQ(tasks->summaryBar()->maximum(), 0) << "a new task starts busy";

    const struct
    {
        double fraction;
        int maximum;
        int value;
    } cases[] = {{1.7, 1000, 1000}, {0.4996, 1000, 500}, {-0.2, 0, 0}, {0.0, 1000, 0}};
    for (const auto& c : cases) {
        tasks->setTaskProgress(QStringLiteral("1"), c.fraction, QString());
        EXPECT_EQ(tasks->summaryBar()->maximum(), c.maximum) << c.fraction;
        EXPECT_EQ(rowBar(QStringLiteral("1"))->maximum(), c.maximum) << c.fraction;
        // A busy bar's value is not meaningful, so it is checked only when the maximum is
        // positive.
        if (c.maximum > 0) {
            EXPECT_EQ(tasks->summaryBar()->value(), c.value) << c.fraction;
            EXPECT_EQ(rowBar(QStringLiteral("1"))->value(), c.value) << c.fraction;
        }
    }

    // An id never added changes nothing.
    tasks->setTaskProgress(QStringLiteral("9"), 0.5, QStringLiteral("ghost"));
    EXPECT_EQ(tasks->summaryBar()->value(), 0);
    EXPECT_EQ(tasks->popup()->findChild<QLabel*>(QStringLiteral("detail:9")), nullptr);
}

TEST_F(TaskProgressWidgetTest, overallProgressCountsUnknownTasksAsZero)
{
    tasks->addTask(QStringLiteral("a"), QStringLiteral("Render"), true);
    tasks->addTask(QStringLiteral("b"), QStringLiteral("Thumbnails"), true);
    EXPECT_EQ(tasks->summaryBar()->maximum(), 0) << "none known: busy";
    // The overall value averages all tasks, counting unknown ones as zero: (0.5 + 0) / 2 = 0.25,
    // shown as 250 of 1000. With two tasks the summary cancel button stays hidden and the button
    // text reads "2 tasks…".
    tasks->setTaskProgress(QStringLiteral("a"), 0.5, QString());
    EXPECT_EQ(tasks->summaryBar()->maximum(), 1000);
    EXPECT_EQ(tasks->summaryBar()->value(), 250);
    EXPECT_FALSE(tasks->summaryCancelButton()->isVisibleTo(tasks));
    EXPECT_EQ(tasks->summaryButton()->text(), QStringLiteral("2 tasks…"));
    EXPECT_EQ(tasks->summaryButton()->toolTip(), QStringLiteral("Show all background tasks"));

    tasks->removeTask(QStringLiteral("a"));
    // With one task left, its title is shown, and because its progress is unknown the summary
    // turns busy again. Removing an id that is already gone is a no-op.
    EXPECT_EQ(tasks->summaryButton()->text(), QStringLiteral("Thumbnails"));
    EXPECT_EQ(tasks->summaryBar()->maximum(), 0);
    tasks->removeTask(QStringLiteral("b"));
    EXPECT_FALSE(tasks->isVisible());
    tasks->removeTask(QStringLiteral("b"));
    EXPECT_FALSE(tasks->isVisible());
}

TEST_F(TaskProgressWidgetTest, singleTaskSummaryTooltipAndCancel)
{
    QSignalSpy cancel(tasks, &TaskProgressWidget::cancelRequested);
    // The task is added as not cancellable, so there is no summary cancel button. The title goes
    // into the tooltip as plain text, and a detail is appended after " - ".
    tasks->addTask(QStringLiteral("7"), QStringLiteral("<b>clip</b>.mov"), false);
    EXPECT_FALSE(tasks->summaryCancelButton()->isVisibleTo(tasks));
    // File names reach the tooltip as written, never as markup.
    EXPECT_EQ(tasks->summaryButton()->toolTip(), Qt::convertFromPlainText(QStringLiteral("<b>clip</b>.mov")));
    tasks->setTaskProgress(QStringLiteral("7"), 0.1, QStringLiteral("frame 3"));
    EXPECT_EQ(tasks->summaryButton()->toolTip(), Qt::convertFromPlainText(QStringLiteral("<b>clip</b>.mov - frame 3")));
    EXPECT_EQ(tasks->popup()->findChild<QLabel*>(QStringLiteral("detail:7"))->text(), QStringLiteral("frame 3"));
    EXPECT_EQ(tasks->popup()->findChild<QLabel*>(QStringLiteral("detail:7"))->textFormat(), Qt::PlainText);

    // Adding the same id again keeps one row, its progress and detail, and updates title and cancel button.
    tasks->addTask(QStringLiteral("7"), QStringLiteral("clip.mov"), true);
    EXPECT_EQ(tasks->popup()->findChildren<QProgressBar*>(QStringLiteral("bar:7")).size(), 1);
    EXPECT_EQ(rowBar(QStringLiteral("7"))->value(), 100);
    EXPECT_TRUE(rowCancel(QStringLiteral("7"))->isVisibleTo(tasks->popup()));
    EXPECT_TRUE(tasks->summaryCancelButton()->isVisibleTo(tasks));
    EXPECT_EQ(tasks->summaryButton()->toolTip(), Qt::convertFromPlainText(QStringLiteral("clip.mov - frame 3")));

    // Both the summary button and the row button emit cancelRequested with the task id.
    QTest::mouseClick(tasks->summaryCancelButton(), Qt::LeftButton);
    QTest::mouseClick(rowCancel(QStringLiteral("7")), Qt::LeftButton);
    ASSERT_EQ(cancel.count(), 2);
    EXPECT_EQ(cancel.at(0).at(0).toString(), QStringLiteral("7"));
    EXPECT_EQ(cancel.at(1).at(0).toString(), QStringLiteral("7"));
}

TEST_F(TaskProgressWidgetTest, longTitleIsElidedAt220PixelsAndAmpersandsStayLiteral)
{
    // The title is too wide, so the button text ends in U+2026. Its ampersand is doubled so it is
    // not read as a mnemonic. The width is measured after undoing the doubling, and the tooltip
    // keeps the full title.
    const QString title = QStringLiteral("Rendering & encoding ") + QString(60, QLatin1Char('x'));
    tasks->addTask(QStringLiteral("1"), title, true);
    const QString shown = tasks->summaryButton()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Rendering && encoding")));
    QString plain = shown;
    plain.replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_LE(QFontMetrics(Theme::uiFont()).horizontalAdvance(plain), 220);
    EXPECT_EQ(tasks->summaryButton()->toolTip(), Qt::convertFromPlainText(title));
}

TEST_F(TaskProgressWidgetTest, popupListsOneRowPerTaskInOrderAndOpensAboveTheWidget)
{
    tasks->addTask(QStringLiteral("1"), QStringLiteral("First"), true);
    tasks->addTask(QStringLiteral("2"), QStringLiteral("Second"), false);
    // A task with an empty id is ignored, so the summary still counts two tasks.
    tasks->addTask(QString(), QStringLiteral("ignored"), true);
    EXPECT_EQ(tasks->summaryButton()->text(), QStringLiteral("2 tasks…"));

    QTest::mouseClick(tasks->summaryButton(), Qt::LeftButton);
    QFrame* popup = tasks->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_GE(popup->width(), 300);
    const QPoint topRight = tasks->mapToGlobal(QPoint(tasks->width(), 0));
    // The offscreen platform adds a frame margin of 2 px even to popups.
    EXPECT_NEAR(popup->geometry().right() + 1, topRight.x(), 2);
    EXPECT_NEAR(popup->geometry().bottom() + 1, topRight.y() - 2, 2);
    EXPECT_LT(popup->geometry().bottom(), topRight.y());

    const QList<ElidedLabel*> titles = popup->findChildren<ElidedLabel*>();
    ASSERT_EQ(titles.size(), 2);
    // Rows follow the order in which tasks were added. A non-cancellable task's row hides its
    // cancel button, and a visible one is named "Cancel " plus the title.
    EXPECT_LT(rowBar(QStringLiteral("1"))->mapTo(popup, QPoint()).y(),
              rowBar(QStringLiteral("2"))->mapTo(popup, QPoint()).y());
    EXPECT_FALSE(rowCancel(QStringLiteral("2"))->isVisibleTo(popup));
    EXPECT_EQ(rowCancel(QStringLiteral("1"))->accessibleName(), QStringLiteral("Cancel First"));

    tasks->removeTask(QStringLiteral("1"));
    EXPECT_EQ(rowBar(QStringLiteral("1")), nullptr);
    EXPECT_NE(rowBar(QStringLiteral("2")), nullptr);
    tasks->removeTask(QStringLiteral("2"));
    // Removing the last task also closes the popup.
    EXPECT_FALSE(popup->isVisible());
}

} // namespace
