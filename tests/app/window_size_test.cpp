// The main window at the sizes a user gives it: usable from 1024 x 640 with effects showing, and a resize that
// comes back to the starting size brings back the starting layout.
#include "app/main_window.h"

#include "effects/built_in_effects.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/session.h"

#include "support/main_window_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_conditions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace window_size_test {
namespace {

using namespace qv::ui;

// Docks whose geometry is compared. The order matters: the resize test reads the viewer at index 1
// and the timeline at index 5.
const QStringList kSizedDocks{"effectControls", "viewer", "info", "effects", "character", "timeline"};

// Formats a rect as "x,y wxh" for failure messages.
std::string windowSizeRectText(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

class WindowSizeTest : public qv::test::MainWindowTest
{
protected:
    // Builds a composition with a null layer carrying a Gaussian blur and selects that layer, so
    // Effect Controls shows the blur's dimension choice. 1440 x 900 is the starting size the
    // layout tests come back to. Setup waits until the choice is visible and then settles before
    // anything is measured.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        qv::model::Project* project = window->sessionObject()->project();
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Comp 1");
        const qv::model::Id comp = project->newComposition(settings, 0);
        // An id of 0 means the composition wasn't created, and the same holds for the effect
        // below.
        ASSERT_NE(comp, 0);
        const qv::model::Id layer = project->addNullLayer(comp, qv::model::LayerPlacement());
        ASSERT_NE(project->addEffect(comp, layer, QStringLiteral("fy.gaussianBlur"), -1), 0);
        qv::model::Selection* selection = window->sessionObject()->selection();
        selection->setActiveComp(comp);
        selection->setLayers({layer});
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->focusPanel(QStringLiteral("effectControls"));
        QV_WAIT_TRUE(blurDimensions() != nullptr && blurDimensions()->isVisible());
        settle();
    }

    QDockWidget* dockOf(const QString& id) const { return window->findChild<QDockWidget*>(id); }

    // The blur's choice is found by one of its entries, not by name. The first combo box holding
    // that entry wins.
    QComboBox* blurDimensions() const
    {
        for (QComboBox* combo : window->findChildren<QComboBox*>()) {
            if (combo->findText(QStringLiteral("Horizontal and Vertical")) >= 0)
                return combo;
        }
        return nullptr;
    }

    // The zero-delay second passes of sizing and dock upkeep run before anything is measured.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Waits until the window really has the new size, settles, then saves a screenshot named by
    // size and step under test-artefacts for checking failures by eye. A failed save isn't
    // checked.
    void resizeTo(int width, int height, const char* step)
    {
        window->resize(width, height);
        QV_WAIT_EQ(window->size(), QSize(width, height));
        settle();
        const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artefacts");
        QDir().mkpath(artefacts);
        window->grab().save(
            artefacts + QStringLiteral("/window-size-%1x%2-%3.png").arg(width).arg(height).arg(QLatin1String(step)));
    }

    QList<QRect> dockGeometries() const
    {
        QList<QRect> rects;
        for (const QString& id : kSizedDocks)
            rects.append(dockOf(id)->geometry());
        return rects;
    }
};

TEST_F(WindowSizeTest, SmallWindowKeepsItsSizeAndShowsEveryColumn)
{
    // The minimum size hint must fit within 1024 x 640, or the window couldn't reach that size.
    EXPECT_LE(window->minimumSizeHint().width(), 1024);
    EXPECT_LE(window->minimumSizeHint().height(), 640);
    resizeTo(1024, 640, "small");
    // Nothing crushed to a sliver: the side columns, the viewer and the timeline each keep a working size.
    for (const QString& id : {QStringLiteral("effectControls"), QStringLiteral("info"), QStringLiteral("viewer")})
        EXPECT_GE(dockOf(id)->width(), 150) << id.toStdString();
    EXPECT_GE(dockOf(QStringLiteral("timeline"))->height(), 120);
    EXPECT_GE(dockOf(QStringLiteral("viewer"))->height(), 180);
    // A dock tab too narrow for its title still names the panel in its tooltip.
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        // Only tab bars marked with the "fy.dockTabs" property are dock tabs. Other tab bars are
        // skipped.
        if (!bar->property("fy.dockTabs").toBool())
            continue;
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_EQ(bar->tabToolTip(i), bar->tabText(i));
    }
}

TEST_F(WindowSizeTest, ResizingAwayAndBackGivesTheStartingLayout)
{
    const QList<QRect> start = dockGeometries();
    resizeTo(1024, 640, "step1");
    resizeTo(1920, 1080, "step2");
    // Grown again, the viewer gets back at least its share (more where a column reached its widest).
    const int viewerShare = dockOf(QStringLiteral("viewer"))->width() * 100 / 1920;
    EXPECT_GE(viewerShare, start.at(1).width() * 100 / 1440 - 2);
    const int timelineShare = dockOf(QStringLiteral("timeline"))->height() * 100 / 1080;
    EXPECT_NEAR(timelineShare, start.at(5).height() * 100 / 900, 3);
    resizeTo(1440, 900, "step3");
    const QList<QRect> end = dockGeometries();
    for (int i = 0; i < kSizedDocks.size(); ++i) {
        SCOPED_TRACE(kSizedDocks.at(i).toStdString() + " now " + windowSizeRectText(end.at(i)) + ", at first " +
                     windowSizeRectText(start.at(i)));
        // Back at 1440 x 900, each edge and size may differ from the start by at most 4 pixels.
        EXPECT_LE(std::abs(end.at(i).left() - start.at(i).left()), 4);
        EXPECT_LE(std::abs(end.at(i).top() - start.at(i).top()), 4);
        EXPECT_LE(std::abs(end.at(i).width() - start.at(i).width()), 4);
        EXPECT_LE(std::abs(end.at(i).height() - start.at(i).height()), 4);
    }
}

TEST_F(WindowSizeTest, ASeparatorDraggedByHandIsTheShareKeptThroughResizes)
{
    QDockWidget* viewer = dockOf(QStringLiteral("viewer"));
    // Two pixels past the viewer's right edge lies the separator to its right. Dragging it 100
    // pixels left is expected to widen the Info column.
    const QPoint separator(viewer->geometry().right() + 2, viewer->geometry().center().y());
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, separator);
    QTest::mouseMove(window.get(), separator - QPoint(100, 0));
    // The dock layout moves the separator on its next turn.
    settle();
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, separator - QPoint(100, 0));
    settle();
    const int dragged = dockOf(QStringLiteral("info"))->width();
    // Without a real drag, the round trip below would pass without testing anything.
    ASSERT_GE(dragged, 390) << "the drag did not move the separator";
    resizeTo(1024, 640, "dragged1");
    resizeTo(1440, 900, "dragged2");
    EXPECT_LE(std::abs(dockOf(QStringLiteral("info"))->width() - dragged), 4);
}

TEST_F(WindowSizeTest, DefaultDocksShowTheirContentAt1440By900)
{
    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("effectsTree"));
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // The first row's height sets the unit: the effects tree must show at least seven rows.
    const int rowHeight = tree->visualItemRect(tree->topLevelItem(0)).height();
    ASSERT_GT(rowHeight, 0);
    EXPECT_GE(tree->viewport()->height(), 7 * rowHeight);
    // The Info panel's lines all show without scrolling.
    auto* info = window->findChild<QScrollArea*>(QStringLiteral("panelWidget.info"));
    ASSERT_NE(info, nullptr);
    // A scroll maximum of 0 means the content fits with no vertical scrolling.
    EXPECT_EQ(info->verticalScrollBar()->maximum(), 0);
}

TEST_F(WindowSizeTest, ChoiceShowsItsLongestEntryWhole)
{
    QComboBox* combo = blurDimensions();
    ASSERT_NE(combo, nullptr);
    // A style option for the combo's own rect, not editable, so the style reports the text field
    // of a plain choice. That field must be at least as wide as the longest entry drawn in the
    // combo's font.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.rect = combo->rect();
    option.editable = false;
    option.subControls = QStyle::SC_All;
    const QRect text =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    EXPECT_GE(text.width(), combo->fontMetrics().horizontalAdvance(QStringLiteral("Horizontal and Vertical")))
        << windowSizeRectText(combo->geometry());
}

} // namespace
} // namespace window_size_test
