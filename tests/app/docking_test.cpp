// The main window's docks offscreen: their set-up, title bars and tabs, the focus mark, the panel operations and
// maximising a panel.
#include "app/dock_title_bar.h"
#include "app/main_window.h"

#include "ui/kit/panel_interface.h"
#include "ui/kit/theme.h"

#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QImage>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace docking_test {

using namespace qv::ui;

// The result of looking up a dock's tab: the tab bar and the tab's index. The defaults, a null bar
// and index -1, mean the dock has no tab; tabOf returns them when nothing matches.
struct DockTab
{
    QTabBar* bar = nullptr;
    int index = -1;
};

// Each test gets a fresh MainWindow that is shown and exposed on screen, built inside an
// in-process environment that is checked first. TearDown drops the window before the environment
// member goes away.
class DockingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp stops the test before any window is built.
        ASSERT_TRUE(environment.isValid());
        window = std::make_unique<MainWindow>();
        window->show();
        // Heights, geometry and grabbed images in the tests depend on the window having been laid
        // out, which exposure ensures.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // Docks are found by objectName, which the registration test shows equals the panel id; the
    // result is null for an unknown id.
    QDockWidget* dock(const char* id) const { return window->findChild<QDockWidget*>(QLatin1String(id)); }
    DockTitleBar* titleBar(const char* id) const
    {
        QDockWidget* found = dock(id);
        // This is null both for a missing dock and for a dock whose title bar is not a
        // DockTitleBar, such as the tools dock's zero-height bar.
        return found ? qobject_cast<DockTitleBar*>(found->titleBarWidget()) : nullptr;
    }

    // The tab of the dock layout that stands for the dock, if it is one.
    DockTab tabOf(const QDockWidget* target) const
    {
        // Only tab bars whose direct parent is the main window count as dock tabs. The tab data
        // must also hold the dock's address as a quintptr. The parent check keeps a panel's own
        // tab bar out, even when its data happens to match, as TabBarsInsidePanelsAreLeftAlone
        // sets up.
        for (QTabBar* bar : window->findChildren<QTabBar*>()) {
            for (int index = 0; index < bar->count(); ++index) {
                const QVariant data = bar->tabData(index);
                if (bar->parentWidget() == window.get() && data.canConvert<quintptr>()
                    && data.value<quintptr>() == quintptr(target))
                    return {bar, index};
            }
        }
        // Nothing matched, so the result is {nullptr, -1}.
        return {};
    }

    // Project and effects as the two tabs of one group, every other panel beside them hidden; true once the tab
    // upkeep has caught up with it.
    bool tabProjectWithEffects()
    {
        // This groups effects with project, so both end up in one tab bar owned by the window.
        window->tabifyDockWidget(dock("project"), dock("effects"));
        // Hiding the other panels lets the group's tab bar settle at exactly two tabs, which the
        // wait below demands.
        for (const char* other : {"effectControls", "character", "paragraph", "align", "info", "preview"})
            dock(other)->hide();
        dock("project")->show();
        dock("effects")->show();
        // Raising effects makes it the current tab, so later tests can count on project being the
        // background tab.
        dock("effects")->raise();
        // The tab upkeep runs after events are processed, so qWaitFor polls until it matches or
        // times out and returns false. It needs one shared bar with two tabs, a right-side close
        // button on each tab, and both title bars collapsed. The hidden effectControls must not be
        // marked tabbed.
        return QTest::qWaitFor([&] {
            const DockTab project = tabOf(dock("project"));
            if (!project.bar || project.bar != tabOf(dock("effects")).bar || project.bar->count() != 2)
                return false;
            for (int index = 0; index < project.bar->count(); ++index) {
                if (!project.bar->tabButton(index, QTabBar::RightSide))
                    return false;
            }
            return titleBar("project")->isTabbed() && titleBar("effects")->isTabbed()
                   && !titleBar("effectControls")->isTabbed();
        });
    }

    // StrongFocus makes sure setFocus lands on the panel's content even if that widget would not
    // normally take focus.
    void focusInto(const char* id)
    {
        QWidget* content = dock(id)->widget();
        ASSERT_TRUE(content) << id;
        content->setFocusPolicy(Qt::StrongFocus);
        content->setFocus(Qt::OtherFocusReason);
    }

    // The environment is declared before the window, so it is built before the window and outlives
    // it.
    qv::test::InProcessEnvironment environment;
    std::unique_ptr<MainWindow> window;
};

TEST_F(DockingTest, EveryPanelGetsADockInRegistrationOrder)
{
    // This is the order in which registeredEntries yields the panels; any reordering or extra
    // panel fails the comparison.
    const QStringList expected{"viewer", "tools",   "project", "effectControls", "effects",     "character",
                               "paragraph", "align", "info",    "preview",        "renderQueue", "timeline"};
    QStringList ids;
    for (const PanelEntry& entry : window->registeredEntries()) {
        ids.append(entry.panel->id());
        ASSERT_TRUE(entry.dock);
        // The dock's objectName must equal the panel id, because dock() and titleBar() look docks
        // up by that name.
        EXPECT_EQ(entry.dock->objectName(), entry.panel->id());
        EXPECT_EQ(entry.dock->widget(), entry.panel->widget());
        EXPECT_EQ(entry.dock->allowedAreas(), Qt::AllDockWidgetAreas);
    }
    EXPECT_EQ(ids, expected);
    // The options are compared for equality, so any extra or missing dock option fails.
    EXPECT_EQ(window->dockOptions(),
              QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::GroupedDragging);
    // The bottom-left corner belongs to the bottom dock area and the top-right corner to the top
    // area.
    EXPECT_EQ(window->corner(Qt::BottomLeftCorner), Qt::BottomDockWidgetArea);
    EXPECT_EQ(window->corner(Qt::TopRightCorner), Qt::TopDockWidgetArea);
    // This is only a substring check on the window's style sheet.
    EXPECT_TRUE(window->styleSheet().contains(QStringLiteral("width: 4px")));
    QWidget* centre = window->centralWidget();
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->objectName(), QStringLiteral("shell.centre"));
    // A central widget exists but is hidden, so the docks share the whole window.
    EXPECT_TRUE(centre->isHidden());

    // The tools bar has no title and cannot be closed, moved or floated.
    QDockWidget* tools = dock("tools");
    // The tools dock's title bar is a plain replacement widget held at height 0, not a
    // DockTitleBar.
    ASSERT_TRUE(tools->titleBarWidget());
    EXPECT_EQ(tools->titleBarWidget()->maximumHeight(), 0);
    EXPECT_FALSE(qobject_cast<DockTitleBar*>(tools->titleBarWidget()));
    EXPECT_EQ(tools->features(), QDockWidget::NoDockWidgetFeatures);
    // The dock's height comes from toolsDockHeight applied to its content, which keeps it between
    // 28 and 48.
    EXPECT_EQ(tools->height(), toolsDockHeight(tools->widget()));
    EXPECT_GE(tools->height(), 28);
    EXPECT_LE(tools->height(), 48);

    // Every other dock has a title bar of its own, collapsed while the dock shows as a tab of a group.
    const auto sharesATab = [this](QDockWidget* target) {
        const QList<QDockWidget*> partners = window->tabifiedDockWidgets(target);
        return std::any_of(partners.begin(), partners.end(), [](QDockWidget* other) { return !other->isHidden(); });
    };
    // The startup upkeep runs after the window is shown, so the test waits until it has collapsed
    // the timeline's bar before checking every dock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleBar("timeline")->isTabbed(); }));
    for (const PanelEntry& entry : window->registeredEntries()) {
        if (entry.panel->id() == QLatin1String("tools"))
            continue;
        auto* bar = qobject_cast<DockTitleBar*>(entry.dock->titleBarWidget());
        ASSERT_TRUE(bar) << entry.panel->id().toStdString();
        EXPECT_EQ(bar->objectName(), QStringLiteral("dockTitleBar"));
        const bool tabbed = sharesATab(entry.dock);
        EXPECT_EQ(bar->isTabbed(), tabbed) << entry.panel->id().toStdString();
        // A collapsed bar is 0 tall; a bar on screen is 22 tall.
        EXPECT_EQ(bar->height(), tabbed ? 0 : 22) << entry.panel->id().toStdString();
        // The panel starts below its title bar, never under it.
        if (!tabbed) {
            // QRect::bottom() is top + height - 1, so the content's y must be at least bottom() +
            // 1, for example 22 for a bar at 0..21.
            EXPECT_GE(entry.dock->widget()->y(), bar->geometry().bottom() + 1) << entry.panel->id().toStdString();
        }
        EXPECT_TRUE(bar->findChild<QToolButton*>(QStringLiteral("dockClose")));
        EXPECT_EQ(entry.dock->features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                                              | QDockWidget::DockWidgetFloatable);
    }
    // Titles are shown literally: the dock keeps them with "&" doubled.
    ASSERT_TRUE(window->panel(QStringLiteral("effects"))->title().contains(QLatin1Char('&')));
    EXPECT_EQ(dock("effects")->windowTitle(), QStringLiteral("Effects && Presets"));

    // Ids are matched case-sensitively, so "Timeline" finds no entry; an empty id finds no panel.
    EXPECT_FALSE(window->panelEntry(QStringLiteral("Timeline")));
    EXPECT_FALSE(window->panel(QString()));
    EXPECT_EQ(window->panelEntry(QStringLiteral("timeline"))->dock, dock("timeline"));
}

// Worked cases: a minimum height of 100 is cut to the upper bound 48, and a size hint of 10 is
// raised to the lower bound 28. A hint of 40 is inside the range and kept, while a null widget
// gives 32.
TEST(DockingToolsHeightTest, StaysWithinTheBarsRange)
{
    QWidget tall;
    tall.setMinimumHeight(100);
    // The height this widget asks for through sizeHint is whatever the field holds.
    struct AskingWidget : QWidget
    {
        int asked = 0;
        QSize sizeHint() const override { return {200, asked}; }
    } asking;
    asking.asked = 10;
    EXPECT_EQ(toolsDockHeight(&tall), 48);
    EXPECT_EQ(toolsDockHeight(&asking), 28);
    asking.asked = 40;
    EXPECT_EQ(toolsDockHeight(&asking), 40);
    EXPECT_EQ(toolsDockHeight(nullptr), 32);
}

TEST(DockTitleBarTest, ShowsTheDocksTitleWithOneAmpersandAndCollapsesAsATab)
{
    // One dock title already has the ampersand doubled, the other has a single one.
    QDockWidget escaped(QStringLiteral("A && B"));
    QDockWidget plain(QStringLiteral("A & B"));
    auto* escapedBar = new DockTitleBar(&escaped);
    auto* plainBar = new DockTitleBar(&plain);
    for (DockTitleBar* bar : {escapedBar, plainBar})
        bar->resize(160, 22);
    // The two bars render to identical images, so both titles show a single "&".
    EXPECT_EQ(escapedBar->grab().toImage(), plainBar->grab().toImage());

    QToolButton* close = escapedBar->findChild<QToolButton*>(QStringLiteral("dockClose"));
    ASSERT_TRUE(close);
    // Going tabbed drops the bar's maximum height to 0 and hides its close button; leaving that
    // state restores 22 and the button.
    escapedBar->setTabbed(true);
    EXPECT_EQ(escapedBar->maximumHeight(), 0);
    EXPECT_TRUE(close->isHidden());
    escapedBar->setTabbed(false);
    EXPECT_EQ(escapedBar->maximumHeight(), 22);
    EXPECT_FALSE(close->isHidden());

    // The dock must be shown and exposed before the click can reach the button; the click then
    // hides the dock.
    escaped.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&escaped));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(escaped.isHidden());
}

TEST_F(DockingTest, TabbedDocksUseTheirTabsAsTitles)
{
    ASSERT_TRUE(tabProjectWithEffects());
    DockTitleBar* project = titleBar("project");
    DockTitleBar* effects = titleBar("effects");
    for (DockTitleBar* bar : {project, effects}) {
        // Both grouped docks have collapsed bars with hidden close buttons, because the tabs stand
        // in for them.
        EXPECT_EQ(bar->height(), 0);
        EXPECT_TRUE(bar->findChild<QToolButton*>(QStringLiteral("dockClose"))->isHidden());
    }
    // The viewer is outside the group, so its title bar stays on screen.
    EXPECT_FALSE(titleBar("viewer")->isTabbed());

    const DockTab effectsTab = tabOf(dock("effects"));
    const DockTab projectTab = tabOf(dock("project"));
    ASSERT_TRUE(effectsTab.bar);
    ASSERT_EQ(projectTab.bar, effectsTab.bar);
    QTabBar* bar = effectsTab.bar;
    // The dynamic property marks the bars the window has taken over as dock tabs; long titles are
    // elided at their right end.
    EXPECT_TRUE(bar->property("fy.dockTabs").toBool());
    EXPECT_EQ(bar->elideMode(), Qt::ElideRight);
    // One "&" on screen: the tab text keeps the doubled mark that the tab bar shows once.
    EXPECT_EQ(bar->tabText(effectsTab.index), QStringLiteral("Effects && Presets"));
    // Every tab in the group gets its own right-side close button named dockTabClose.
    for (int index = 0; index < bar->count(); ++index) {
        auto* close = qobject_cast<QToolButton*>(bar->tabButton(index, QTabBar::RightSide));
        ASSERT_TRUE(close) << index;
        EXPECT_EQ(close->objectName(), QStringLiteral("dockTabClose"));
    }

    // A tab's close button closes its own panel only; the other gets its title bar back.
    QTest::mouseClick(bar->tabButton(effectsTab.index, QTabBar::RightSide), Qt::LeftButton);
    EXPECT_TRUE(dock("effects")->isHidden());
    EXPECT_FALSE(dock("project")->isHidden());
    // Project is left alone in its group and no longer shares a tab, but the upkeep is queued, so
    // the test polls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project->isTabbed(); }));
    EXPECT_EQ(project->height(), 22);
    // isVisibleTo checks the button against its own bar, not the whole screen.
    EXPECT_TRUE(project->findChild<QToolButton*>(QStringLiteral("dockClose"))->isVisibleTo(project));

    // Floating a dock out of a group gives it its title bar back.
    ASSERT_TRUE(tabProjectWithEffects());
    dock("project")->setFloating(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !project->isTabbed(); }));
    EXPECT_EQ(project->height(), 22);
    // The one left behind is no tab any more and needs its title bar too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !effects->isTabbed(); }));
    EXPECT_EQ(effects->height(), 22);
}

// A tab bar inside a panel must get neither the dock-tab property nor close buttons, and must not
// change which panels count as shown or frontmost.
TEST_F(DockingTest, TabBarsInsidePanelsAreLeftAlone)
{
    // A panel's own tab bar, its tabs carrying item ids, and one carrying a dock's address by chance.
    auto* own = new QTabBar(dock("timeline")->widget());
    own->addTab(QStringLiteral("Comp 1"));
    own->setTabData(0, QVariant::fromValue(qint64(7)));
    own->addTab(QStringLiteral("Comp 2"));
    // The tab data carries the same kind of value a real dock tab carries: the project dock's
    // address.
    own->setTabData(1, QVariant::fromValue(quintptr(dock("project"))));
    ASSERT_TRUE(tabProjectWithEffects());
    // The upkeep is called directly, so the check below runs after the panel's own bar has been
    // seen.
    window->refreshDockTabs();

    EXPECT_FALSE(own->property("fy.dockTabs").isValid());
    EXPECT_TRUE(own->findChildren<QToolButton*>(QStringLiteral("dockTabClose")).isEmpty());
    for (int index = 0; index < own->count(); ++index)
        EXPECT_FALSE(own->tabButton(index, QTabBar::RightSide)) << index;
    // The matching address neither pulls project into the timeline's bar nor hides it.
    EXPECT_TRUE(window->isPanelFrontmost(QStringLiteral("timeline")));
    EXPECT_FALSE(dock("project")->isHidden());
}

TEST_F(DockingTest, FocusMarksTheTitleBarOfItsPanel)
{
    // Focus only lands in an active window, so the test waits for activation first.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Two docks that are no tabs, so that their title bars are on screen.
    DockTitleBar* info = titleBar("info");
    DockTitleBar* viewer = titleBar("viewer");
    // Neither dock is in a group, so both title bars are on screen at full height.
    ASSERT_TRUE(window->tabifiedDockWidgets(dock("info")).isEmpty());
    ASSERT_TRUE(window->tabifiedDockWidgets(dock("viewer")).isEmpty());
    EXPECT_FALSE(info->isActive());

    focusInto("info");
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->isActive(); }));
    EXPECT_FALSE(viewer->isActive());
    // The grabbed image is the bar alone, 22 rows tall; its top row in the middle shows the mark.
    const QImage marked = info->grab().toImage();
    ASSERT_EQ(marked.height(), 22);
    // While its panel has focus, the bar's top row is drawn in the accent colour.
    EXPECT_EQ(marked.pixelColor(marked.width() / 2, 0), Theme::color(Theme::accent));

    focusInto("viewer");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isActive(); }));
    EXPECT_FALSE(info->isActive());
    const QImage cleared = info->grab().toImage();
    // Once focus moves to the viewer, the info bar's top row goes back to the panel header colour.
    EXPECT_EQ(cleared.pixelColor(cleared.width() / 2, 0), Theme::color(Theme::panelHeader));
}

TEST_F(DockingTest, BackgroundTabsAreShownButNotFrontmost)
{
    ASSERT_TRUE(tabProjectWithEffects());
    // The helper raised effects, so it becomes the frontmost tab of the group.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isPanelFrontmost(QStringLiteral("effects")); }));
    // A background tab counts as shown, because its dock is visible in the group, but it is not
    // frontmost.
    EXPECT_TRUE(window->isPanelShown(QStringLiteral("project")));
    EXPECT_FALSE(window->isPanelFrontmost(QStringLiteral("project")));

    // focusPanel brings project's tab forward, which takes effects out of front.
    window->focusPanel(QStringLiteral("project"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isPanelFrontmost(QStringLiteral("project")); }));
    EXPECT_FALSE(window->isPanelFrontmost(QStringLiteral("effects")));

    // Hiding a panel clears both shown and frontmost for it.
    window->setPanelVisible(QStringLiteral("project"), false);
    EXPECT_TRUE(dock("project")->isHidden());
    EXPECT_FALSE(window->isPanelShown(QStringLiteral("project")));
    EXPECT_FALSE(window->isPanelFrontmost(QStringLiteral("project")));
    window->setPanelVisible(QStringLiteral("project"), true);
    EXPECT_FALSE(dock("project")->isHidden());

    // Unknown ids change nothing.
    window->focusPanel(QStringLiteral("nothing"));
    window->setPanelVisible(QStringLiteral("nothing"), false);
    EXPECT_FALSE(window->isPanelShown(QStringLiteral("nothing")));
    EXPECT_FALSE(window->isPanelFrontmost(QStringLiteral("nothing")));
}

TEST_F(DockingTest, WindowMenuEntryBringsABackgroundTabForwardAndHidesTheFrontOne)
{
    // Each panel has a Window menu entry whose action id is "app.panel." followed by the panel id.
    QAction* projectEntry = window->action(QStringLiteral("app.panel.project"));
    ASSERT_TRUE(projectEntry);
    ASSERT_TRUE(tabProjectWithEffects());
    // The precondition is that project sits behind effects as a background tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isPanelFrontmost(QStringLiteral("project")); }));
    // The first trigger brings the background tab forward instead of hiding it, and the entry
    // shows checked.
    projectEntry->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isPanelFrontmost(QStringLiteral("project")); }));
    EXPECT_TRUE(projectEntry->isChecked());
    // A trigger on the frontmost panel hides it and unchecks the entry.
    projectEntry->trigger();
    EXPECT_TRUE(dock("project")->isHidden());
    EXPECT_FALSE(projectEntry->isChecked());

    // While another panel fills the window, the entry brings the arrangement back before it shows its panel.
    projectEntry->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isPanelFrontmost(QStringLiteral("project")); }));
    QAction* maximize = window->action(QStringLiteral("app.maximizePanel"));
    ASSERT_TRUE(maximize);
    // The entry stays checked during the maximise even though project's dock is hidden behind the
    // timeline.
    window->toggleMaximizePanel(QStringLiteral("timeline"));
    ASSERT_TRUE(maximize->isChecked());
    EXPECT_TRUE(projectEntry->isChecked());
    // This trigger does not hide project. It ends the maximise, restoring effects and the
    // timeline, and leaves project shown.
    projectEntry->trigger();
    EXPECT_FALSE(maximize->isChecked());
    EXPECT_FALSE(dock("project")->isHidden());
    EXPECT_FALSE(dock("effects")->isHidden());
    EXPECT_FALSE(dock("timeline")->isHidden());
    EXPECT_TRUE(window->isPanelShown(QStringLiteral("effects")));
    EXPECT_TRUE(projectEntry->isChecked());
}

TEST_F(DockingTest, MaximiseShowsOnlyThePanelUnderThePointerOrInFocus)
{
    QWidget* timelineContent = dock("timeline")->widget();
    // The whole window on the screen, so that the pointer can be placed on any panel.
    window->setGeometry(window->screen()->geometry());
    // Processing events applies the new geometry before positions are mapped to the screen.
    QApplication::processEvents();
    QCursor::setPos(timelineContent->mapToGlobal(timelineContent->rect().center()));
    // Where the pointer cannot be moved, the panel under it stays unknown, so the test is skipped.
    if (window->panelIdUnderCursor() != QLatin1String("timeline"))
        GTEST_SKIP() << "the pointer cannot be placed on this platform";

    QAction* maximize = window->action(QStringLiteral("app.maximizePanel"));
    ASSERT_TRUE(maximize);
    // The action maximises the panel under the pointer, here the timeline, hiding every other
    // dock.
    maximize->trigger();
    for (const PanelEntry& entry : window->registeredEntries()) {
        const bool target = entry.panel->id() == QLatin1String("timeline");
        EXPECT_EQ(entry.dock->isHidden(), !target) << entry.panel->id().toStdString();
        EXPECT_EQ(window->isPanelShown(entry.panel->id()), target) << entry.panel->id().toStdString();
    }
    EXPECT_TRUE(maximize->isChecked());

    // Another panel's operation ends the maximise first.
    window->focusPanel(QStringLiteral("project"));
    EXPECT_FALSE(dock("project")->isHidden());
    EXPECT_FALSE(dock("timeline")->isHidden());
    EXPECT_TRUE(window->isPanelShown(QStringLiteral("timeline")));
    EXPECT_FALSE(maximize->isChecked());

    // The tools bar never takes the window.
    window->toggleMaximizePanel(QStringLiteral("tools"));
    EXPECT_FALSE(dock("project")->isHidden());
    EXPECT_TRUE(window->isPanelShown(QStringLiteral("project")));

    // Off every panel the focused one is maximised; with no focus either, nothing is.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QRect screen = window->screen()->geometry();
    // Moving the window to the screen's centre leaves the screen's top-left corner, where the
    // pointer goes, off every panel.
    window->move(screen.center());
    QCursor::setPos(screen.topLeft() + QPoint(2, 2));
    // Clearing focus leaves no panel for panelIdUnderCursor to fall back on.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // The id is empty only once the pointer is off the window and nothing has focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->panelIdUnderCursor().isEmpty(); }));
    // With no target the action does nothing: no dock is hidden and the action stays unchecked.
    maximize->trigger();
    EXPECT_FALSE(dock("timeline")->isHidden());
    EXPECT_FALSE(dock("effectControls")->isHidden());
    EXPECT_FALSE(maximize->isChecked());

    focusInto("project");
    // The pointer is still off the window, so the id now comes from the focused project panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->panelIdUnderCursor() == QStringLiteral("project"); }));
    maximize->trigger();
    EXPECT_FALSE(dock("project")->isHidden());
    EXPECT_TRUE(dock("timeline")->isHidden());
    EXPECT_TRUE(maximize->isChecked());
    // A second trigger ends the maximise and brings the timeline back.
    maximize->trigger();
    EXPECT_FALSE(dock("timeline")->isHidden());
    EXPECT_FALSE(maximize->isChecked());
}

TEST_F(DockingTest, MaximisingTwiceRestoresTheArrangementExactly)
{
    ASSERT_TRUE(tabProjectWithEffects());
    // The byte snapshot of the arrangement must come back exactly after maximising and restoring.
    const QByteArray before = window->workspaceState();
    QAction* maximize = window->action(QStringLiteral("app.maximizePanel"));
    ASSERT_TRUE(maximize);

    // Maximising hides the grouped project as well, and the timeline, now alone, gets its title
    // bar back.
    window->toggleMaximizePanel(QStringLiteral("timeline"));
    EXPECT_TRUE(dock("project")->isHidden());
    EXPECT_TRUE(maximize->isChecked());
    // Alone on screen the timeline is no tab and gets its title bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !titleBar("timeline")->isTabbed(); }));

    // An empty id ends the current maximise here, and the state bytes match the snapshot exactly.
    window->toggleMaximizePanel(QString());
    EXPECT_EQ(window->workspaceState(), before);
    EXPECT_TRUE(window->isPanelShown(QStringLiteral("project")));
    EXPECT_FALSE(maximize->isChecked());
    // The upkeep queued by the restore changes nothing either.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleBar("timeline")->isTabbed(); }));
    EXPECT_EQ(window->workspaceState(), before);
}

} // namespace docking_test
