// The panels' docks: one per registered panel, found by panel id; their title bars, tabs, focus mark and maximise.
#include "app/main_window.h"

#include "app/dock_title_bar.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/text_formats.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDockWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>

namespace qv::ui {

namespace {

const QString kToolsPanelId = QStringLiteral("tools");
const QString kMaximizePanelAction = QStringLiteral("app.maximizePanel");

// Right, top and bottom areas pass through. Left and any other value, such as 0 or a combined
// mask, become the left area.
Qt::DockWidgetArea dockAreaOfPanel(int area)
{
    switch (area) {
    case Qt::RightDockWidgetArea:
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea:
        return Qt::DockWidgetArea(area);
    default:
        return Qt::LeftDockWidgetArea;
    }
}

// Returns null for a null dock and for a dock whose title bar is not a DockTitleBar, such as the
// tools dock's zero-height bar.
DockTitleBar* dockTitleBarOf(const QDockWidget* dock)
{
    return dock ? qobject_cast<DockTitleBar*>(dock->titleBarWidget()) : nullptr;
}

// Returns the first entry with the id. The pointer points into the list itself.
const PanelEntry* panelEntryWithId(const QList<PanelEntry>& entries, const QString& id)
{
    for (const PanelEntry& entry : entries) {
        if (entry.panel->id() == id)
            return &entry;
    }
    return nullptr;
}

// The tab bars of the dock layout: on the window itself, or on a floating group of docks. Tab bars inside panels
// (the timeline's composition tabs) are the panels' own and carry other data.
QList<QTabBar*> layoutTabBars(const QMainWindow* window)
{
    QList<QTabBar*> bars;
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        const QWidget* parent = bar->parentWidget();
        if (parent == window ||
            (parent && parent->parentWidget() == window && parent->inherits("QDockWidgetGroupWindow")))
            bars.append(bar);
    }
    return bars;
}

// The dock layout keeps each tab's dock address as its data; only the addresses of known docks are trusted.
QDockWidget* registeredDockOfTab(const QList<PanelEntry>& entries, const QTabBar* bar, int index)
{
    const QVariant data = bar->tabData(index);
    // Tabs without convertible data are not treated as docks.
    if (!data.canConvert<quintptr>())
        return nullptr;
    const quintptr address = data.value<quintptr>();
    for (const PanelEntry& entry : entries) {
        if (entry.dock && quintptr(entry.dock) == address)
            return entry.dock;
    }
    return nullptr;
}

} // namespace

void MainWindow::setUpDocking()
{
    setDockNestingEnabled(true);
    setDockOptions(AllowNestedDocks | AllowTabbedDocks | GroupedDragging);
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
    // The corners belong to the top and bottom areas, so top and bottom docks span the full width
    // of the window.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
    // Wider than the application's 1 px separators, so that the docks' edges can be grabbed.
    setStyleSheet(QStringLiteral("QMainWindow::separator { width: 4px; height: 4px; }"));

    // The central widget is hidden, so the docks share all of the window's space.
    auto* centre = new QWidget(this);
    centre->setObjectName(QStringLiteral("shell.centre"));
    setCentralWidget(centre);
    centre->hide();

    for (PanelEntry& entry : panelEntries) {
        const QString id = entry.panel->id();
        auto* dock = new QDockWidget(escapeMnemonics(entry.panel->title()), this);
        dock->setObjectName(id);
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
        QWidget* content = entry.panel->widget();
        if (content)
            dock->setWidget(content);
        // The tools dock has no visible title bar. It cannot be closed, moved or floated, and its
        // height is fixed to fit its content.
        if (id == kToolsPanelId) {
            auto* noTitle = new QWidget(dock);
            noTitle->setFixedHeight(0);
            dock->setTitleBarWidget(noTitle);
            dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
            dock->setFixedHeight(toolsDockHeight(content));
        } else {
            dock->setTitleBarWidget(new DockTitleBar(dock));
            dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                              QDockWidget::DockWidgetFloatable);
        }
        addDockWidget(dockAreaOfPanel(entry.panel->defaultArea()), dock);
        // Showing or hiding a dock updates the panel actions and the tabs. A new arrangement
        // record is scheduled only when the set of open panels differs from openAtShareRecord.
        connect(dock, &QDockWidget::visibilityChanged, this, [this] {
            syncPanelActions();
            scheduleDockTabRefresh();
            // A panel opened or closed changes the arrangement; a tab brought to the front does not.
            if (openPanelIds() != openAtShareRecord)
                scheduleDockShareRecord();
        });
        connect(dock, &QDockWidget::topLevelChanged, this, [this] {
            scheduleDockTabRefresh();
            scheduleDockShareRecord();
        });
        connect(dock, &QDockWidget::dockLocationChanged, this, [this] {
            scheduleDockTabRefresh();
            scheduleDockShareRecord();
        });
        // The dock is stored only after its signals are connected, and entries whose dock is null
        // are skipped everywhere else in this file.
        entry.dock = dock;
    }
}

PanelEntry* MainWindow::panelEntry(const QString& id)
{
    // Shares the lookup with the const helper and returns a mutable entry.
    return const_cast<PanelEntry*>(panelEntryWithId(panelEntries, id));
}

IPanel* MainWindow::panel(const QString& id) const
{
    // Searches the panels list, which is kept separately from panelEntries.
    for (IPanel* registered : panels) {
        if (registered->id() == id)
            return registered;
    }
    return nullptr;
}

QString MainWindow::panelIdUnderCursor() const
{
    // Walks from the widget up through its parents until one is a registered dock, and returns
    // that panel's id.
    const auto panelHolding = [this](QWidget* widget) {
        for (; widget; widget = widget->parentWidget()) {
            for (const PanelEntry& entry : panelEntries) {
                if (entry.dock && entry.dock == widget)
                    return entry.panel->id();
            }
        }
        return QString();
    };
    const QString underCursor = panelHolding(QApplication::widgetAt(QCursor::pos()));
    // If the cursor is over no panel, the panel holding keyboard focus is used. The result is
    // empty when neither is in a panel.
    return underCursor.isEmpty() ? panelHolding(QApplication::focusWidget()) : underCursor;
}

bool MainWindow::isPanelShown(const QString& id) const
{
    // While a panel is maximised, every other panel counts as not shown.
    if (!maximizedPanel.isEmpty() && maximizedPanel != id)
        return false;
    const PanelEntry* entry = panelEntryWithId(panelEntries, id);
    return entry && entry->dock && !entry->dock->isHidden();
}

bool MainWindow::isPanelFrontmost(const QString& id) const
{
    const PanelEntry* entry = panelEntryWithId(panelEntries, id);
    if (!entry || !entry->dock || entry->dock->isHidden())
        return false;
    for (const QTabBar* bar : layoutTabBars(this)) {
        for (int index = 0; index < bar->count(); ++index) {
            if (registeredDockOfTab(panelEntries, bar, index) == entry->dock)
                return index == bar->currentIndex();
        }
    }
    // A visible dock found in no layout tab bar is not tabbed, so it counts as frontmost.
    return true;
}

int MainWindow::dockTabBarHeight(const QDockWidget* dock) const
{
    for (const QTabBar* bar : layoutTabBars(this)) {
        for (int index = 0; index < bar->count(); ++index) {
            if (registeredDockOfTab(panelEntries, bar, index) == dock)
                return bar->isVisible() ? bar->height() : 0;
        }
    }
    return 0;
}

void MainWindow::focusPanel(const QString& id)
{
    PanelEntry* entry = panelEntry(id);
    if (!entry || !entry->dock)
        return;
    // Focusing a panel other than the maximised one first restores the full layout.
    if (!maximizedPanel.isEmpty() && maximizedPanel != id)
        restoreMaximizedPanel();
    entry->dock->show();
    entry->dock->raise();
    // Keyboard focus is moved only while the window is active, so a background window does not
    // take focus.
    if (QWidget* content = entry->dock->widget(); content && isActiveWindow())
        content->setFocus(Qt::OtherFocusReason);
    syncPanelActions();
}

void MainWindow::setPanelVisible(const QString& id, bool visible)
{
    if (visible) {
        focusPanel(id);
        return;
    }
    PanelEntry* entry = panelEntry(id);
    if (!entry || !entry->dock)
        return;
    // Hiding the maximised panel first brings back the docks the maximise hid.
    if (maximizedPanel == id)
        restoreMaximizedPanel();
    entry->dock->hide();
    syncPanelActions();
}

void MainWindow::toggleMaximizePanel(const QString& id)
{
    // While any panel is maximised, the toggle always restores, whatever id is given.
    if (!maximizedPanel.isEmpty()) {
        restoreMaximizedPanel();
        return;
    }
    const QString target = id.isEmpty() ? panelIdUnderCursor() : id;
    PanelEntry* entry = panelEntry(target);
    if (!entry || !entry->dock || entry->dock->isHidden() || target == kToolsPanelId) {
        // The checkable action has already checked itself when it was triggered; nothing was maximised.
        if (QAction* maximize = action(kMaximizePanelAction))
            maximize->setChecked(false);
        return;
    }
    // The layout is saved before anything is hidden. Only docks that were visible are recorded, so
    // restoring re-shows exactly those.
    stateBeforeMaximize = workspaceState();
    maximizedPanel = target;
    hiddenByMaximize.clear();
    for (const PanelEntry& other : std::as_const(panelEntries)) {
        if (other.dock && other.dock != entry->dock && !other.dock->isHidden()) {
            hiddenByMaximize.append(other.dock);
            other.dock->hide();
        }
    }
    entry->dock->show();
    if (QAction* maximize = action(kMaximizePanelAction))
        maximize->setChecked(true);
}

void MainWindow::restoreMaximizedPanel()
{
    if (maximizedPanel.isEmpty())
        return;
    // The saved record is applied from a local copy.
    const QByteArray before = stateBeforeMaximize;
    if (!restoreWorkspaceState(before)) {
        // A record that cannot be applied must not leave the window maximised for good.
        maximizedPanel.clear();
        stateBeforeMaximize.clear();
        for (QDockWidget* dock : std::as_const(hiddenByMaximize))
            dock->show();
    }
    hiddenByMaximize.clear();
    if (QAction* maximize = action(kMaximizePanelAction))
        maximize->setChecked(false);
    // syncPanelActions does nothing while maximizedPanel is set, so the panel actions update only
    // once the maximise has really ended.
    syncPanelActions();
}

void MainWindow::updateDockTitleBarFocus(QWidget* now)
{
    if (shuttingDown)
        return;
    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        if (DockTitleBar* bar = dockTitleBarOf(entry.dock))
            bar->setActive(now && (now == entry.dock || entry.dock->isAncestorOf(now)));
    }
}

void MainWindow::scheduleDockTabRefresh()
{
    // The pending flag merges a burst of dock signals into one queued refresh, which runs after
    // the current event has been handled.
    if (shuttingDown || dockTabRefreshPending)
        return;
    dockTabRefreshPending = true;
    QMetaObject::invokeMethod(this, &MainWindow::refreshDockTabs, Qt::QueuedConnection);
}

void MainWindow::refreshDockTabs()
{
    // The flag is cleared first, so signals raised during this refresh can schedule another
    // refresh.
    dockTabRefreshPending = false;
    if (shuttingDown)
        return;
    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        DockTitleBar* bar = dockTitleBarOf(entry.dock);
        if (!bar)
            continue;
        // A floating dock keeps its place in the group but no longer shares its tab bar.
        bool tabbed = false;
        if (!entry.dock->isFloating() && !entry.dock->isHidden()) {
            // A visible docked dock counts as tabbed only if at least one other tabified dock is
            // also visible and docked.
            for (const QDockWidget* other : tabifiedDockWidgets(entry.dock))
                tabbed = tabbed || (!other->isHidden() && !other->isFloating());
        }
        bar->setTabbed(tabbed);
    }

    for (QTabBar* tabs : layoutTabBars(this)) {
        // The one-time tab bar setup is marked with a property, so each bar is configured once.
        if (!tabs->property("fy.dockTabs").toBool()) {
            tabs->setProperty("fy.dockTabs", true);
            tabs->setElideMode(Qt::ElideRight);
            tabs->setFocusPolicy(Qt::NoFocus);
        }
        for (int index = 0; index < tabs->count(); ++index) {
            // Tabs that already have a close button are skipped, so repeated refreshes add buttons
            // only to new tabs.
            if (tabs->tabButton(index, QTabBar::RightSide))
                continue;
            QToolButton* close = makeDockCloseButton(tabs, QStringLiteral("dockTabClose"), tr("Close panel"));
            connect(close, &QToolButton::clicked, this, [this, tabs, close] {
                // The button's index is looked up at click time, because tabs can be moved or
                // removed after the button was made.
                for (int at = 0; at < tabs->count(); ++at) {
                    if (tabs->tabButton(at, QTabBar::RightSide) != close)
                        continue;
                    if (QDockWidget* dock = registeredDockOfTab(panelEntries, tabs, at))
                        dock->close();
                    return;
                }
            });
            tabs->setTabButton(index, QTabBar::RightSide, close);
        }
    }
}

void MainWindow::syncPanelActions()
{
    if (shuttingDown || !maximizedPanel.isEmpty())
        return;
    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        if (!entry.dock)
            continue;
        // Each panel's toggle action is named "app.panel." plus the panel id, and its check
        // follows the dock's hidden state.
        if (QAction* toggle = action(QStringLiteral("app.panel.") + entry.panel->id()))
            toggle->setChecked(!entry.dock->isHidden());
    }
}

} // namespace qv::ui
