// The window's command table and menu bar: the panels' items merged in, tidy separators, menu paths and shortcuts
// as the registry records them, and the enabled states and texts that follow the project.
#include "app/main_window.h"
#include "app/shortcut_editor_dialog.h"
#include "app/shortcut_registry.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/footage_provider_impl_p.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/ui_state.h"

#include "support/media_fixtures.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace actions_menu_test {

using namespace qv::ui;

// A panel without a widget that offers the menu items it is given.
class MenuOfferingPanel : public QObject, public IPanel
{
public:
    MenuOfferingPanel(const QString& id, QObject* parent) : QObject(parent), panelId(id) {}

    // An empty actionId offers an item with no action, which the window treats as a separator; the
    // trailing separator dropped from Foo shows this. Offered actions are owned by the panel, and
    // items keep their offer order in menuItems.
    QAction* offer(const QString& menu, const QString& submenu, const QString& actionId, const QString& text)
    {
        QAction* offered = nullptr;
        if (!actionId.isEmpty()) {
            offered = new QAction(text, this);
            offered->setObjectName(actionId);
        }
        items.append({menu, submenu, offered});
        return offered;
    }

    QString id() const override { return panelId; }
    QString title() const override { return QStringLiteral("Offering %1").arg(panelId); }
    // Without a widget, the panel takes part only through its id, title and menu items.
    QWidget* widget() const override { return nullptr; }
    int defaultArea() const override { return 0; }
    void setContext(const PanelContext&) override {}
    QList<PanelMenuItem> menuItems() const override { return items; }
    QObject* object() override { return this; }

    QString panelId;
    QList<PanelMenuItem> items;
};

class ActionsMenuTest : public ::testing::Test
{
protected:
    // The environment must be valid before any window is made; a failed ASSERT stops the test
    // here.
    void SetUp() override { ASSERT_TRUE(environment.isValid()); }
    // The window goes first. Then the static factory is cleared, so one test's extra panels never
    // reach the next test's window.
    void TearDown() override
    {
        window.reset();
        MainWindow::setExtraPanelFactory({}, QString());
    }

    void makeWindow() { window = std::make_unique<MainWindow>(); }

    // Top menus are found by object name, "menu." plus the menu key, for example "menu.File".
    QMenu* topMenu(const QString& key) const { return window->findChild<QMenu*>(QStringLiteral("menu.") + key); }
    QAction* command(const QString& id) const { return window->action(id); }
    // Gives one name per bar entry, empty for an entry without a menu, so list positions match
    // positions on the bar.
    QStringList barMenuNames() const
    {
        QStringList names;
        for (QAction* entry : window->menuBar()->actions())
            names.append(entry->menu() ? entry->menu()->objectName() : QString());
        return names;
    }

    qv::test::InProcessEnvironment environment;
    std::unique_ptr<MainWindow> window;
};

// Every fault in the separators of one menu and its submenus, as "menu: fault" lines.
QStringList separatorFaults(const QMenu* menu)
{
    QStringList faults;
    const QList<QAction*> entries = menu->actions();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.at(i)->isSeparator())
            continue;
        if (i == 0)
            faults.append(menu->objectName() + QStringLiteral(": starts with a separator"));
        else if (entries.at(i - 1)->isSeparator())
            faults.append(menu->objectName() + QStringLiteral(": two separators at %1").arg(i));
        if (i == entries.size() - 1)
            faults.append(menu->objectName() + QStringLiteral(": ends with a separator"));
    }
    for (QAction* entry : entries) {
        if (entry->menu())
            faults += separatorFaults(entry->menu());
    }
    return faults;
}

TEST_F(ActionsMenuTest, MenuBarHoldsTheKnownMenusInOrderWithTidySeparators)
{
    makeWindow();
    const QStringList names = barMenuNames();
    // The bar needs at least File, Edit, Window and Help for the positional checks below to mean
    // anything.
    ASSERT_GE(names.size(), 4);
    EXPECT_EQ(names.constFirst(), QStringLiteral("menu.File"));
    EXPECT_EQ(names.at(1), QStringLiteral("menu.Edit"));
    EXPECT_EQ(names.at(names.size() - 2), QStringLiteral("menu.Window"));
    EXPECT_EQ(names.constLast(), QStringLiteral("menu.Help"));
    // The panels' menus sit between Edit and Window in the known order.
    qsizetype last = -1;
    // Menus in defaultMenuOrder that are missing from the bar are skipped. The ones present must
    // appear at strictly rising positions.
    for (const QString& key : MainWindow::defaultMenuOrder()) {
        const qsizetype at = names.indexOf(QStringLiteral("menu.") + key);
        if (at < 0)
            continue;
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    // Each top menu is checked together with its whole submenu tree.
    for (QAction* entry : window->menuBar()->actions())
        EXPECT_EQ(separatorFaults(entry->menu()), QStringList());

    // The title carries the mnemonic mark, while the object name uses the bare key.
    EXPECT_EQ(topMenu(QStringLiteral("File"))->title(), QStringLiteral("&File"));

    // The Window menu starts with the Workspace submenu; the File menu reads as the table says.
    QMenu* windowMenu = topMenu(QStringLiteral("Window"));
    ASSERT_NE(windowMenu->actions().constFirst()->menu(), nullptr);
    EXPECT_EQ(windowMenu->actions().constFirst()->menu()->objectName(), QStringLiteral("menu.Window.Workspace"));
    QStringList fileEntries;
    // Flattens the File menu into one comparable list: separators as "-", submenus by object name,
    // and commands by action id.
    for (QAction* entry : topMenu(QStringLiteral("File"))->actions())
        fileEntries.append(entry->isSeparator() ? QStringLiteral("-")
                           : entry->menu()      ? entry->menu()->objectName()
                                                : entry->objectName());
    const QStringList expectedFile = {"menu.File.New",
                                      "app.openProject",
                                      "menu.File.Open Recent",
                                      "app.closeProject",
                                      "-",
                                      "app.save",
                                      "menu.File.Save As",
                                      "app.incrementSave",
                                      "app.revert",
                                      "-",
                                      "menu.File.Import",
                                      "-",
                                      "app.projectSettings",
                                      "-",
                                      "app.exit"};
    // Panels may add their own File items before Exit; the table's part must stand as written.
    ASSERT_GE(fileEntries.size(), expectedFile.size());
    // The entries up to Project Settings are compared by position. The last separator and Exit are
    // left out, because panel items may come between them, and Exit must still be last.
    EXPECT_EQ(fileEntries.mid(0, expectedFile.size() - 2), expectedFile.mid(0, expectedFile.size() - 2));
    EXPECT_EQ(fileEntries.constLast(), QStringLiteral("app.exit"));

    // The status bar's cache button offers the two purge commands.
    auto* purgeMenu = window->findChild<QMenu*>(QStringLiteral("menu.cachePurge"));
    ASSERT_NE(purgeMenu, nullptr);
    // There must be exactly two entries, and they must be the window's own QAction objects,
    // compared by pointer.
    ASSERT_EQ(purgeMenu->actions().size(), 2);
    EXPECT_EQ(purgeMenu->actions().at(0), command(QStringLiteral("app.purgeAll")));
    EXPECT_EQ(purgeMenu->actions().at(1), command(QStringLiteral("app.purgeComp")));
}

TEST_F(ActionsMenuTest, PanelItemsJoinMenusBySubmenuAndKey)
{
    MenuOfferingPanel* first = nullptr;
    MenuOfferingPanel* second = nullptr;
    QAction *fooA = nullptr, *fooB = nullptr, *newThing = nullptr, *helpA = nullptr, *helpB = nullptr,
            *nowhere = nullptr, *onlyMarks = nullptr;
    // The factory runs while the window is built, so it is set before makeWindow. It captures the
    // offered actions so they can be compared with what lands in the menus. Entries from these
    // panels are registered under the tag "fy_test".
    MainWindow::setExtraPanelFactory(
        [&](QObject* parent) {
            first = new MenuOfferingPanel(QStringLiteral("offerA"), parent);
            second = new MenuOfferingPanel(QStringLiteral("offerB"), parent);
            // Foo is offered both with and without its mark. One item goes into File's existing
            // New submenu, both panels add Help items, one item has no menu, and one has a menu of
            // only a mark.
            fooA =
                first->offer(QStringLiteral("&Foo"), QString(), QStringLiteral("tests.fooA"), QStringLiteral("Foo &A"));
            newThing = first->offer(QStringLiteral("File"), QStringLiteral("&New"), QStringLiteral("tests.newThing"),
                                    QStringLiteral("&Thing"));
            helpA = first->offer(QStringLiteral("Help"), QString(), QStringLiteral("tests.helpA"), QStringLiteral("A"));
            nowhere = first->offer(QString(), QString(), QStringLiteral("tests.nowhere"), QStringLiteral("Nowhere"));
            onlyMarks =
                first->offer(QStringLiteral("&"), QString(), QStringLiteral("tests.marks"), QStringLiteral("M"));
            fooB =
                second->offer(QStringLiteral("Foo"), QString(), QStringLiteral("tests.fooB"), QStringLiteral("Foo B"));
            helpB =
                second->offer(QStringLiteral("Help"), QString(), QStringLiteral("tests.helpB"), QStringLiteral("B"));
            // This item has no action and no text, so it becomes a separator that would end Foo
            // and must be dropped.
            second->offer(QStringLiteral("&Foo"), QString(), QString(), QString());
            return QList<IPanel*>{first, second};
        },
        QStringLiteral("fy_test"));
    makeWindow();

    // One Foo menu for both panels, titled by its key, just before Window; its trailing separator is gone.
    const QStringList names = barMenuNames();
    const qsizetype fooAt = names.indexOf(QStringLiteral("menu.Foo"));
    ASSERT_GE(fooAt, 0);
    EXPECT_EQ(names.at(fooAt + 1), QStringLiteral("menu.Window"));
    QMenu* foo = topMenu(QStringLiteral("Foo"));
    EXPECT_EQ(foo->title(), QStringLiteral("Foo"));
    // Both panels' actions appear in offer order, with nothing after them.
    EXPECT_EQ(foo->actions(), (QList<QAction*>{fooA, fooB}));

    // The existing New submenu takes the panel's item after New Project (and the other panels' items).
    const QList<QMenu*> newMenus =
        topMenu(QStringLiteral("File"))->findChildren<QMenu*>(QStringLiteral("menu.File.New"));
    // Exactly one New submenu exists, because the panel's "&New" joined the existing one instead
    // of adding a second.
    ASSERT_EQ(newMenus.size(), 1);
    const QList<QAction*> newEntries = newMenus.constFirst()->actions();
    EXPECT_EQ(newEntries.constFirst(), command(QStringLiteral("app.newProject")));
    EXPECT_EQ(newEntries.constLast(), newThing);

    // One separator before all the panels' items of a menu, none between one panel's and the next one's.
    const QList<QAction*> help = topMenu(QStringLiteral("Help"))->actions();
    const qsizetype helpAt = help.indexOf(helpA);
    // helpA needs at least two entries before it: the separator and About.
    ASSERT_GE(helpAt, 2);
    EXPECT_EQ(help.value(helpAt + 1), helpB);
    EXPECT_TRUE(help.at(helpAt - 1)->isSeparator());
    EXPECT_EQ(help.at(helpAt - 2)->objectName(), QStringLiteral("app.about"));

    // Items without a menu are neither placed nor registered.
    EXPECT_TRUE(nowhere->associatedObjects().isEmpty());
    EXPECT_TRUE(onlyMarks->associatedObjects().isEmpty());
    const ShortcutRegistry* registry = window->shortcutRegistryObject();
    EXPECT_EQ(registry->entry(QStringLiteral("tests.nowhere")), nullptr);

    // Placed items are registered with their panel's tag, reachable by id and work while the menu is closed.
    const ShortcutEntry* entry = registry->entry(QStringLiteral("tests.newThing"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sourceTag, QStringLiteral("fy_test"));
    // The path is built from keys without marks, so "&New" and "&Thing" read as New and Thing.
    EXPECT_EQ(entry->menuPath, QStringLiteral("File > New > Thing"));
    EXPECT_EQ(registry->entry(QStringLiteral("tests.fooB"))->menuPath, QStringLiteral("Foo > Foo B"));
    EXPECT_EQ(command(QStringLiteral("tests.fooA")), fooA);
    // Being among the window's own actions is what lets the shortcut fire while the menu is
    // closed.
    EXPECT_TRUE(window->actions().contains(fooB));
    // The window's own commands carry "fy_ui", so the tag follows each entry's source.
    EXPECT_EQ(registry->entry(QStringLiteral("app.save"))->sourceTag, QStringLiteral("fy_ui"));

    // Each panel gets a checkable Window command named after it.
    QAction* panelCommand = command(QStringLiteral("app.panel.offerB"));
    ASSERT_NE(panelCommand, nullptr);
    EXPECT_TRUE(panelCommand->isCheckable());
    // The text is the panel's title as given by MenuOfferingPanel::title.
    EXPECT_EQ(panelCommand->text(), QStringLiteral("Offering offerB"));
}

TEST_F(ActionsMenuTest, CommandsCarryTheirPathsAndDefaultShortcuts)
{
    makeWindow();
    const ShortcutRegistry* registry = window->shortcutRegistryObject();
    // Each row holds the command id, the menu path as the registry records it, and the default
    // shortcut; an empty QKeySequence means no default.
    struct Row
    {
        const char* id;
        const char* path;
        QKeySequence shortcut;
    };
    const Row rows[] = {
        {"app.save", "File > Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"app.saveAs", "File > Save As > Save As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"app.saveCopy", "File > Save As > Save a Copy...", QKeySequence()},
        {"app.newProject", "File > New > New Project", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
        {"app.exit", "File > Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"app.undo", "Edit > Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"app.preferences", "Edit > Preferences > General...", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"app.preferences.grids", "Edit > Preferences > Grids & Guides...", QKeySequence()},
        {"app.shortcuts", "Edit > Keyboard Shortcuts...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Apostrophe)},
        {"app.maximizePanel", "Window > Maximize Panel Under Cursor", QKeySequence(Qt::Key_QuoteLeft)},
        {"app.panel.effects", "Window > Effects & Presets", QKeySequence()},
        {"app.resetWorkspace", "Window > Workspace > Reset to Saved Layout", QKeySequence()},
        {"app.help", "Help > Frayline Help", QKeySequence(Qt::Key_F1)},
    };
    // Each command must be registered with its path, its default shortcut and a window-wide
    // shortcut context; the id in each message names the failing row.
    for (const Row& row : rows) {
        const QString id = QString::fromLatin1(row.id);
        const ShortcutEntry* entry = registry->entry(id);
        ASSERT_NE(entry, nullptr) << row.id;
        EXPECT_EQ(entry->menuPath, QString::fromUtf8(row.path)) << row.id;
        EXPECT_EQ(registry->defaultShortcut(id), row.shortcut) << row.id;
        EXPECT_EQ(entry->action->shortcutContext(), Qt::WindowShortcut) << row.id;
    }
    // Registry paths show a single ampersand, while the action text doubles it so Qt shows the
    // character instead of taking it as a mnemonic.
    EXPECT_EQ(command(QStringLiteral("app.preferences.grids"))->text(), QStringLiteral("Grids && Guides..."));
    EXPECT_EQ(command(QStringLiteral("app.panel.effects"))->text(), QStringLiteral("Effects && Presets"));
    EXPECT_TRUE(command(QStringLiteral("app.maximizePanel"))->isCheckable());
    // General preferences is reached through app.preferences itself, so no app.preferences.general
    // id exists, either as an action or in the registry.
    EXPECT_EQ(command(QStringLiteral("app.preferences.general")), nullptr);
    EXPECT_EQ(registry->entry(QStringLiteral("app.preferences.general")), nullptr);
    // Counts every registry id that starts with app.preferences, including app.preferences itself
    // and app.preferences.grids.
    int pages = 0;
    for (const ShortcutEntry& entry : registry->entries())
        pages += entry.id.startsWith(QLatin1String("app.preferences")) ? 1 : 0;
    EXPECT_EQ(pages, 11);
}

// Edit > Purge lists All Memory once, the window's command, which frees the footage frames too, as the preview panel's
// command of that name does; the shortcut editor lists it once.
TEST_F(ActionsMenuTest, PurgeMenuAndShortcutEditorListEachCommandOnce)
{
    makeWindow();
    auto* purge = window->findChild<QMenu*>(QStringLiteral("menu.Edit.Purge"));
    ASSERT_NE(purge, nullptr);
    QStringList texts;
    // Compares keys rather than texts, so mnemonic marks do not affect the count.
    for (const QAction* entry : purge->actions()) {
        if (!entry->isSeparator())
            texts.append(MainWindow::menuKey(entry->text()));
    }
    // Each of the three entries must appear exactly once; the message lists every key found.
    for (const char* text : {"All Memory", "Image Cache", "Cache of This Composition"})
        EXPECT_EQ(texts.count(QString::fromLatin1(text)), 1)
            << text << ": " << texts.join(QStringLiteral(", ")).toStdString();
    // The All Memory entry must be the window's app.purgeAll command itself, not a panel's action
    // of the same name.
    for (const QAction* entry : purge->actions()) {
        if (MainWindow::menuKey(entry->text()) == QLatin1String("All Memory")) {
            EXPECT_EQ(entry, command(QStringLiteral("app.purgeAll")));
        }
    }

    ShortcutRegistry* registry = window->shortcutRegistryObject();
    QStringList purgeIds;
    // Collects the registry entries under Edit > Purge as "path = id", in registry order. Image
    // Cache comes from the panels, the other two from the window.
    for (const ShortcutEntry& entry : registry->entries()) {
        if (entry.menuPath.startsWith(QLatin1String("Edit > Purge > ")))
            purgeIds.append(entry.menuPath + QStringLiteral(" = ") + entry.id);
    }
    EXPECT_EQ(purgeIds, QStringList({"Edit > Purge > Image Cache = panels.purgeImageCache",
                                     "Edit > Purge > All Memory = app.purgeAll",
                                     "Edit > Purge > Cache of This Composition = app.purgeComp"}));

    ShortcutEditorDialog editor(registry, window.get());
    auto* tree = editor.findChild<QTreeWidget*>(QStringLiteral("shortcuts.tree"));
    ASSERT_NE(tree, nullptr);
    int allMemoryRows = 0;
    // The editor groups rows under top menus, and a row's text is the rest of the path, so "Purge
    // > All Memory" must appear exactly once under Edit.
    for (int group = 0; group < tree->topLevelItemCount(); ++group) {
        const QTreeWidgetItem* groupRow = tree->topLevelItem(group);
        for (int row = 0; row < groupRow->childCount(); ++row) {
            if (groupRow->text(0) == QLatin1String("Edit") &&
                groupRow->child(row)->text(0) == QLatin1String("Purge > All Memory"))
                ++allMemoryRows;
        }
    }
    EXPECT_EQ(allMemoryRows, 1);

    // The one All Memory lets a decoded clip's reader go, as the preview panel's did.
    qv::model::Item clip;
    clip.id = 900;
    clip.type = qv::model::ItemTypeFootage;
    clip.footage.kind = qv::model::FootageKindVideo;
    clip.footage.path = environment.root() + QStringLiteral("/purged-clip.mp4");
    clip.footage.width = 64;
    clip.footage.height = 48;
    clip.footage.frameRate = {30, 1};
    clip.footage.hasVideo = true;
    // A 64x48 clip is written to disk so the provider has a real file to decode.
    ASSERT_TRUE(qv::test::writeVideo(clip.footage.path, {}));
    qv::services::FootageProviderImpl* provider = window->sessionObject()->footageManager()->provider();
    // Decoding one frame leaves exactly one idle reader open for the file.
    EXPECT_FALSE(provider->frame(clip, 0.0, QSize(64, 48), nullptr).isNull());
    ASSERT_EQ(qv::services::detail::idleReaders(*provider, clip.footage.path), 1);
    // Triggering the window's purge command must release that reader.
    command(QStringLiteral("app.purgeAll"))->trigger();
    EXPECT_EQ(qv::services::detail::idleReaders(*provider, clip.footage.path), 0);
}

TEST_F(ActionsMenuTest, PanelCommandShowsAHiddenPanelAndHidesItWhenInFront)
{
    makeWindow();
    // The window must be exposed before panel visibility can be toggled and read back.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString id = QStringLiteral("effects");
    window->setPanelVisible(id, false);
    ASSERT_FALSE(window->isPanelShown(id));

    QAction* panelCommand = command(QStringLiteral("app.panel.effects"));
    // The same command toggles: the first trigger shows the hidden panel, and the second hides it
    // while it is in front. QV_WAIT_TRUE allows for the change landing later.
    panelCommand->trigger();
    QV_WAIT_TRUE(window->isPanelShown(id));
    panelCommand->trigger();
    QV_WAIT_TRUE(!window->isPanelShown(id));
}

TEST_F(ActionsMenuTest, ProjectCommandsFollowTheProjectState)
{
    makeWindow();
    qv::services::Session* session = window->sessionObject();
    QAction* revert = command(QStringLiteral("app.revert"));
    QAction* close = command(QStringLiteral("app.closeProject"));
    // A fresh window has no project to close and no file to revert to.
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_FALSE(close->isEnabled());

    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Comp 1");
    session->project()->newComposition(settings, 0);
    // Adding a composition makes the project closable, but with no saved file there is still
    // nothing to revert to.
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(revert->isEnabled());

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(session->saveAs(folder.filePath(QStringLiteral("saved.qvfray"))).ok());
    EXPECT_FALSE(session->isModified());
    // Right after saving, the project is unmodified, so revert stays off while close stays on.
    EXPECT_FALSE(revert->isEnabled());
    EXPECT_TRUE(close->isEnabled());

    settings.name = QStringLiteral("Comp 2");
    session->project()->newComposition(settings, 0);
    // A change after saving enables revert.
    EXPECT_TRUE(revert->isEnabled());
}

TEST_F(ActionsMenuTest, UndoAndRedoNameTheirStepWithItsAmpersandsShown)
{
    makeWindow();
    qv::model::Project* project = window->sessionObject()->project();
    QAction* undo = command(QStringLiteral("app.undo"));
    QAction* redo = command(QStringLiteral("app.redo"));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo"));
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("&Redo"));

    // Each edit is a batch named by its label, and that name becomes the undo step's name.
    const auto labelledEdit = [project](const QString& label) {
        project->beginBatch(label);
        qv::model::CompSettings settings;
        settings.name = label;
        project->newComposition(settings, 0);
        project->endBatch();
    };
    labelledEdit(QStringLiteral("Move"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Move"));

    labelledEdit(QStringLiteral("R&D"));
    // The action text doubles the ampersand so it shows; menuKey turns the pair back into one.
    EXPECT_EQ(MainWindow::menuKey(undo->text()), QStringLiteral("Undo R&D"));
    project->undo();
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(MainWindow::menuKey(redo->text()), QStringLiteral("Redo R&D"));
    // After undoing R&D, Move is again the step that undo names.
    EXPECT_EQ(undo->text(), QStringLiteral("&Undo Move"));
}

TEST_F(ActionsMenuTest, FocusedTreeKeepsBareArrowsWhileTheCanvasNudges)
{
    makeWindow();
    qv::services::Session* session = window->sessionObject();
    qv::model::Project* project = session->project();
    const qv::model::Id folder = project->newFolder(QStringLiteral("Shots"));
    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Comp 1");
    const qv::model::Id comp = project->newComposition(settings, folder);
    const qv::model::Id layer = project->addNullLayer(comp, qv::model::LayerPlacement());
    // A selected layer in the active composition and the selection tool would let bare arrow keys
    // nudge the layer if the canvas had focus.
    session->selection()->setActiveComp(comp);
    session->selection()->setLayers({layer});
    window->uiStateObject()->setToolId(QStringLiteral("selection"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("projectTree"));
    ASSERT_NE(tree, nullptr);
    // The tree fills in later, so the test waits for the row.
    QV_WAIT_TRUE(!tree->findItems(QStringLiteral("Comp 1"), Qt::MatchRecursive).isEmpty());
    QTreeWidgetItem* compRow = tree->findItems(QStringLiteral("Comp 1"), Qt::MatchRecursive).constFirst();
    // The composition row sits inside the Shots folder row.
    ASSERT_NE(compRow->parent(), nullptr);
    tree->expandAll();
    tree->setCurrentItem(compRow);
    tree->setFocus();
    QV_WAIT_TRUE(tree->hasFocus());
    // The undo text is captured before any key press, to show that arrows in the tree add no step.
    const QString before = project->undoText();

    // The arrows belong to the tree: Up goes to the folder, and the selected layer stays where it was.
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_EQ(project->undoText(), before);
    QTest::keyClick(tree, Qt::Key_Up);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Shots"));
    EXPECT_EQ(project->undoText(), before);

    auto* canvas = window->findChild<QWidget*>(QStringLiteral("viewer.canvas"));
    ASSERT_NE(canvas, nullptr);
    canvas->setFocus();
    QV_WAIT_TRUE(canvas->hasFocus());
    QTest::keyClick(canvas, Qt::Key_Left);
    // With the canvas focused, the same Left key nudges the selected layer, recorded as a "Nudge"
    // step.
    EXPECT_EQ(project->undoText(), QStringLiteral("Nudge"));
}

TEST(MenuKeyTest, DropsMnemonicMarksAndKeepsDoubledAmpersands)
{
    // In "&&&Foo" the doubled pair yields one literal ampersand and the third one marks F, giving
    // "&Foo". A lone "&" and an empty text both give an empty key.
    const std::pair<const char*, const char*> cases[] = {
        {"E&xit", "Exit"}, {"Grids && Guides...", "Grids & Guides..."}, {"&&&Foo", "&Foo"}, {"&", ""}, {"", ""}};
    for (const auto& [text, key] : cases)
        EXPECT_EQ(MainWindow::menuKey(QString::fromLatin1(text)), QString::fromLatin1(key)) << text;
    // menuDisplayTitle puts a mark before the t of Effect and leaves Foo without one.
    EXPECT_EQ(MainWindow::menuDisplayTitle(QStringLiteral("Effect")), QStringLiteral("Effec&t"));
    EXPECT_EQ(MainWindow::menuDisplayTitle(QStringLiteral("Foo")), QStringLiteral("Foo"));
}

// Edit > Keyboard Shortcuts..., Help > Keyboard Shortcuts and the dialog name all run the editor on the window's
// registry.
TEST_F(ActionsMenuTest, ShortcutCommandsOpenTheEditor)
{
    makeWindow();
    qv::test::ScriptedDialogs dialogs;
    QStringList shown;
    const auto record = [&shown](QDialog* dialog) {
        // The editor is recognised by its type and any other dialog by its object name, so a wrong
        // dialog shows up by name in the failure.
        shown.append(qobject_cast<ShortcutEditorDialog*>(dialog) ? QStringLiteral("editor") : dialog->objectName());
        return int(QDialog::Rejected);
    };
    // Three scripted answers, one for each expected dialog, each record the dialog and reject it
    // so no dialog blocks.
    for (int i = 0; i < 3; ++i)
        dialogs.answer(record);
    ASSERT_TRUE(command(QStringLiteral("app.shortcuts")));
    ASSERT_TRUE(command(QStringLiteral("app.shortcutList")));
    command(QStringLiteral("app.shortcuts"))->trigger();
    command(QStringLiteral("app.shortcutList"))->trigger();
    // Opening by the name "shortcuts" must reach the same editor as the two commands.
    window->openDialogByName(QStringLiteral("shortcuts"));
    EXPECT_EQ(shown, QStringList({"editor", "editor", "editor"}));
}

} // namespace actions_menu_test
