// The window's command table and menu bar, with the panels' menu items merged in.
#include "app/main_window.h"

#include "app/preferences_dialog.h"
#include "app/shortcut_registry.h"
#include "model/document/project.h"
#include "model/project_data.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme_icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolButton>
#include <QUrl>

namespace qv::ui {

namespace {

// Source tag under which the window's own commands are placed and registered with the shortcut
// registry; panels' items carry their own tag instead.
const QString kOwnSourceTag = QStringLiteral("fy_ui");
// Joins the levels of a menu path; with it actionMenuPath turns key "Edit", submenu "Pur&ge" and
// action "&All Memory" into "Edit > Purge > All Memory".
const QString kSubmenuSeparator = QStringLiteral(" > ");

const char kHelpUrl[] = "https://quorvane.com/frayline/help";

// True only for a non-empty menu whose last entry is a separator, so an empty menu gives false and
// the trimming loop ends.
bool endsWithSeparator(const QMenu* menu)
{
    const QList<QAction*> entries = menu->actions();
    return !entries.isEmpty() && entries.constLast()->isSeparator();
}

// Drops separators from the end of the menu and of its submenus, except those refilled at run time.
void trimTrailingSeparators(QMenu* menu, const QList<const QMenu*>& refilled)
{
    // Deleting a QAction takes it out of every widget it was added to; the loop repeats because
    // several separators can stack at the end.
    while (endsWithSeparator(menu))
        delete menu->actions().constLast();
    // Refilled menus are skipped because their contents are rebuilt later, and trimming them now
    // would touch entries that are about to be replaced.
    for (QAction* entry : menu->actions()) {
        if (QMenu* submenu = entry->menu(); submenu && !refilled.contains(submenu))
            trimTrailingSeparators(submenu, refilled);
    }
}

} // namespace

// Only records the action: it lands in actionEntries for buildMenuBar to place and in actionsById
// for lookup. A repeated id replaces the earlier map entry. Its shortcut works only once
// placeMenuItem adds it to the window.
QAction* MainWindow::addAction(const QString& menu, const QString& id, const QString& text,
                               const QKeySequence& shortcut, const std::function<void()>& body, bool trailing,
                               const QString& submenu)
{
    auto* created = new QAction(text, this);
    created->setObjectName(id);
    if (!shortcut.isEmpty())
        created->setShortcut(shortcut);
    created->setShortcutContext(Qt::WindowShortcut);
    // A null body leaves the action without a handler; the lambda keeps its own copy of the
    // function.
    if (body)
        connect(created, &QAction::triggered, this, [body] { body(); });
    // Entries keep insertion order, and fillMenuSection walks them in that order, so the order of
    // calls below is the order inside each menu.
    actionEntries.append({menu, submenu, created, trailing});
    actionsById.insert(id, created);
    return created;
}

void MainWindow::addSeparatorEntry(const QString& menu, bool trailing, const QString& submenu)
{
    actionEntries.append({menu, submenu, nullptr, trailing});
}

// Needs panelEntries filled first, since it adds one Window command per panel, and must run before
// buildMenuBar, which places these entries. Lead entries go before the panels' items of their
// menu; trail entries go after them.
void MainWindow::buildActions()
{
    const QString file = QStringLiteral("File");
    const QString edit = QStringLiteral("Edit");
    const QString window = QStringLiteral("Window");
    const QString help = QStringLiteral("Help");
    const bool lead = false;
    const bool trail = true;
    const QKeySequence none;
    const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };

    addAction(
        file, QStringLiteral("app.newProject"), tr("New &Project"), key(Qt::CTRL | Qt::ALT | Qt::Key_N),
        [this] { newProject(); }, lead, tr("&New"));
    addAction(
        file, QStringLiteral("app.openProject"), tr("&Open Project..."), key(Qt::CTRL | Qt::Key_O),
        [this] { openProject(QString()); }, lead)
        ->setIcon(Theme::icon(QStringLiteral("folder-open")));
    addAction(
        file, QStringLiteral("app.closeProject"), tr("&Close Project"), none, [this] { closeProject(); }, lead);
    addSeparatorEntry(file, lead);
    addAction(
        file, QStringLiteral("app.save"), tr("&Save"), key(Qt::CTRL | Qt::Key_S), [this] { saveProject(); }, lead)
        ->setIcon(Theme::icon(QStringLiteral("save")));
    // Save As and Save a Copy name the same submenu title, so findOrCreateSubmenu puts both in one
    // submenu.
    const QString saveAs = tr("Save &As");
    addAction(
        file, QStringLiteral("app.saveAs"), tr("Save &As..."), key(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
        [this] { saveProjectAs(); }, lead, saveAs);
    addAction(
        file, QStringLiteral("app.saveCopy"), tr("Save a &Copy..."), none, [this] { saveProjectCopy(); }, lead, saveAs);
    addAction(
        file, QStringLiteral("app.incrementSave"), tr("&Increment and Save"),
        key(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S), [this] { incrementAndSave(); }, lead);
    addAction(
        file, QStringLiteral("app.revert"), tr("&Revert"), none, [this] { revertProject(); }, lead);
    addSeparatorEntry(file, lead);
    const QString import = tr("&Import");
    addAction(
        file, QStringLiteral("app.import"), tr("&File..."), key(Qt::CTRL | Qt::Key_I),
        [this] { importWithDialog(false); }, lead, import)
        ->setIcon(Theme::icon(QStringLiteral("import")));
    addAction(
        file, QStringLiteral("app.importMultiple"), tr("&Multiple Files..."), none, [this] { importWithDialog(true); },
        lead, import);
    addSeparatorEntry(file, lead);
    addAction(
        file, QStringLiteral("app.projectSettings"), tr("Project Se&ttings..."), none,
        [this] { showProjectSettings(); }, lead);
    // Opens File's trailing section so Exit stands apart. A separator that would double one
    // already present, or that ends a menu, never shows, because placement and trimming drop it.
    addSeparatorEntry(file, trail);
    addAction(
        file, QStringLiteral("app.exit"), tr("E&xit"), key(Qt::CTRL | Qt::Key_Q), [this] { close(); }, trail);

    // Kept in fields so updateUndoRedoActions can relabel and enable them as the project's history
    // changes.
    undoAction = addAction(
        edit, QStringLiteral("app.undo"), tr("&Undo"), key(Qt::CTRL | Qt::Key_Z),
        [this] { session->project()->undo(); }, lead);
    undoAction->setIcon(Theme::icon(QStringLiteral("undo")));
    redoAction = addAction(
        edit, QStringLiteral("app.redo"), tr("&Redo"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
        [this] { session->project()->redo(); }, lead);
    redoAction->setIcon(Theme::icon(QStringLiteral("redo")));
    // The leading separator closes the undo/redo block; the trailing one opens the Edit section
    // that follows the panels' items.
    addSeparatorEntry(edit, lead);
    addSeparatorEntry(edit, trail);
    const QString purge = tr("Pur&ge");
    addAction(
        edit, QStringLiteral("app.purgeAll"), tr("&All Memory"), none, [this] { purgeCache(false); }, trail, purge);
    addAction(
        edit, QStringLiteral("app.purgeComp"), tr("&Cache of This Composition"), none, [this] { purgeCache(true); },
        trail, purge);
    addSeparatorEntry(edit, trail);
    const QString preferencesMenu = tr("Pre&ferences");
    // One command per page of the preferences dialog, in its order.
    for (const QString& pageId : PreferencesDialog::pageIds()) {
        const bool general = pageId == QLatin1String("general");
        addAction(
            edit, general ? QStringLiteral("app.preferences") : QStringLiteral("app.preferences.") + pageId,
            tr("%1...").arg(ui::escapeMnemonics(PreferencesDialog::pageTitle(pageId))),
            general ? key(Qt::CTRL | Qt::Key_Comma) : none, [this, pageId] { showPreferences(pageId); }, trail,
            preferencesMenu);
    }
    addAction(
        edit, QStringLiteral("app.shortcuts"), tr("&Keyboard Shortcuts..."),
        key(Qt::CTRL | Qt::ALT | Qt::Key_Apostrophe), [this] { showShortcutEditor(); }, trail);

    // Passes an empty id, leaving the choice of panel to toggleMaximizePanel; the action is
    // checkable so its state can be shown.
    addAction(
        window, QStringLiteral("app.maximizePanel"), tr("Ma&ximize Panel Under Cursor"), key(Qt::Key_QuoteLeft),
        [this] { toggleMaximizePanel(QString()); }, lead)
        ->setCheckable(true);
    addSeparatorEntry(window, lead);
    // One toggle per registered panel, in registration order, all in Window's leading section
    // after the separator.
    for (const PanelEntry& entry : std::as_const(panelEntries))
        addPanelAction(entry.panel);
    const QString workspace = tr("Work&space");
    addAction(
        window, QStringLiteral("app.saveWorkspace"), tr("&Save as New Workspace..."), none,
        [this] { promptSaveWorkspace(); }, lead, workspace);
    addAction(
        window, QStringLiteral("app.resetWorkspace"), tr("&Reset to Saved Layout"), none, [this] { resetWorkspace(); },
        lead, workspace);
    // Offers only user workspaces, so with none nothing is asked; an empty answer deletes nothing.
    addAction(
        window, QStringLiteral("app.deleteWorkspace"), tr("&Delete Workspace..."), none,
        [this] {
            const QStringList names = userWorkspaces();
            if (names.isEmpty())
                return;
            InputDialogSpec spec;
            spec.dialogId = QStringLiteral("deleteWorkspace");
            spec.title = tr("Delete Workspace");
            spec.label = tr("Workspace:");
            spec.items = names;
            const QString chosen = runInputDialog(spec);
            if (!chosen.isEmpty())
                deleteWorkspace(chosen);
        },
        lead, workspace);

    addAction(
        help, QStringLiteral("app.help"), tr("Frayline &Help"), key(Qt::Key_F1),
        [this] { openUrl(QUrl(QString::fromLatin1(kHelpUrl))); }, lead);
    addAction(
        help, QStringLiteral("app.shortcutList"), tr("&Keyboard Shortcuts"), none, [this] { showShortcutEditor(); },
        lead);
    addSeparatorEntry(help, lead);
    addAction(
        help, QStringLiteral("app.checkUpdates"), tr("Check for &Updates..."), none, [this] { checkForUpdates(); },
        lead);
    addSeparatorEntry(help, lead);
    addAction(
        help, QStringLiteral("app.about"), tr("&About Quorvane Frayline"), none, [this] { showAbout(); }, lead);
}

// Gives the id "app.panel.<panel id>". The handler hides a panel only when it is both shown and
// frontmost; in every other case it brings the panel forward. It then resyncs every panel action's
// checked state.
QAction* MainWindow::addPanelAction(IPanel* panel)
{
    const QString panelId = panel->id();
    QAction* created = addAction(
        QStringLiteral("Window"), QStringLiteral("app.panel.") + panelId, ui::escapeMnemonics(panel->title()),
        QKeySequence(),
        [this, panelId] {
            if (isPanelShown(panelId) && isPanelFrontmost(panelId))
                setPanelVisible(panelId, false);
            else
                focusPanel(panelId);
            syncPanelActions();
        },
        false);
    created->setCheckable(true);
    return created;
}

void MainWindow::buildMenuBar()
{
    // Every placed item is registered again below, so the registry starts empty to avoid stale
    // entries.
    shortcutRegistry->clear();
    QStringList titles = defaultMenuOrder();
    const QString window = QStringLiteral("Window");

    // A panel's item that would sit where one of the window's own commands sits, under the same text, is left out:
    // the menu and the shortcut editor would show two commands nobody can tell apart (the preview panel's
    // Edit > Purge > All Memory beside the window's). The window's command stands for both.
    QSet<QString> ownPaths;
    // Separator entries have no action and add no path.
    for (const ActionEntry& entry : std::as_const(actionEntries)) {
        if (entry.action)
            ownPaths.insert(actionMenuPath(menuKey(entry.menu), entry.submenu, entry.action));
    }

    QList<MergedMenuItem> merged;
    for (const PanelEntry& entry : std::as_const(panelEntries)) {
        const QList<PanelMenuItem> items = entry.panel->menuItems();
        for (const PanelMenuItem& item : items) {
            // Paths compare without mnemonics, so "&All Memory" and "All &Memory" collide. Panel
            // separators, having no action, are always kept.
            if (item.action && ownPaths.contains(actionMenuPath(menuKey(item.menu), item.submenu, item.action)))
                continue;
            merged.append({item.menu, item.submenu, item.action, entry.sourceTag});
            const QString key = menuKey(item.menu);
            // A panel menu missing from the default order goes just before Window. For example, a
            // panel's "Tools" gives File…View, Tools, Window, Help, and later new keys also land
            // right before Window.
            if (!key.isEmpty() && !titles.contains(key))
                titles.insert(titles.indexOf(window), key);
        }
    }

    QMenuBar* bar = menuBar();
    for (const QString& key : std::as_const(titles)) {
        auto* menu = new QMenu(menuDisplayTitle(key), bar);
        menu->setObjectName(QStringLiteral("menu.") + key);
        // Created first, so Workspace heads the Window menu; the workspace commands naming
        // "Work&space" find this submenu through findOrCreateSubmenu.
        if (key == window) {
            workspaceMenu = findOrCreateSubmenu(menu, tr("Work&space"));
            menu->addSeparator();
        }
        // Each menu is filled in three parts: the window's leading entries, then the panels'
        // items, then the window's trailing entries.
        fillMenuSection(key, menu, false);

        // One separator before all the panels' items of a menu, not one per panel.
        bool first = true;
        for (const MergedMenuItem& item : std::as_const(merged)) {
            if (menuKey(item.menu) != key)
                continue;
            // No separator is added when the panels' items would start an empty menu.
            if (first && !menu->actions().isEmpty())
                ensureTrailingSeparator(menu);
            first = false;
            placeMenuItem(menu, key, item.submenu, item.action, item.sourceTag);
        }

        ensureTrailingSeparator(menu);
        fillMenuSection(key, menu, true);
        // The refilled submenus are passed so their contents stay as they are; a null pointer in
        // the list matches nothing.
        trimTrailingSeparators(menu, {recentMenu, historyMenu, workspaceMenu});
        // A menu with nothing in it, such as a default menu no panel filled, is discarded instead
        // of showing empty.
        if (menu->actions().isEmpty())
            delete menu;
        else
            bar->addMenu(menu);
    }

    // The status-bar purge button gets a menu holding the same two purge actions, so they share
    // state and shortcuts; an id not found is skipped.
    if (cachePurgeButton) {
        auto* purgeMenu = new QMenu(cachePurgeButton);
        purgeMenu->setObjectName(QStringLiteral("menu.cachePurge"));
        for (const char* id : {"app.purgeAll", "app.purgeComp"}) {
            if (QAction* found = actionsById.value(QString::fromLatin1(id)))
                purgeMenu->addAction(found);
        }
        cachePurgeButton->setMenu(purgeMenu);
    }
    rebuildWorkspaceMenu();
}

// A null item becomes at most one separator in the target. Adding the item to the window as well
// lets its window-context shortcut fire while the menu is closed.
void MainWindow::placeMenuItem(QMenu* topMenu, const QString& key, const QString& submenu, QAction* item,
                               const QString& sourceTag)
{
    QMenu* target = submenu.isEmpty() ? topMenu : findOrCreateSubmenu(topMenu, submenu);
    if (!item) {
        ensureTrailingSeparator(target);
        return;
    }
    target->addAction(item);
    QWidget::addAction(item);
    const QString id = item->objectName();
    // The first registration of an id wins, so a panel item never displaces one of the window's
    // own ids.
    if (!id.isEmpty() && !actionsById.contains(id))
        actionsById.insert(id, item);
    shortcutRegistry->registerAction(item, sourceTag, actionMenuPath(key, submenu, item));
}

// Open Recent is inserted right after Open Project and History right after Redo. Each is filled at
// once and again every time it is about to show, so its contents stay current.
void MainWindow::fillMenuSection(const QString& key, QMenu* topMenu, bool trailing)
{
    for (const ActionEntry& entry : std::as_const(actionEntries)) {
        if (entry.menu != key || entry.trailing != trailing)
            continue;
        placeMenuItem(topMenu, key, entry.submenu, entry.action, kOwnSourceTag);
        if (!entry.action)
            continue;
        const QString id = entry.action->objectName();
        if (id == QLatin1String("app.openProject")) {
            recentMenu = topMenu->addMenu(tr("Open &Recent"));
            recentMenu->setObjectName(QStringLiteral("menu.File.Open Recent"));
            connect(recentMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildRecentMenu);
            rebuildRecentMenu();
        } else if (id == QLatin1String("app.redo")) {
            historyMenu = topMenu->addMenu(tr("&History"));
            historyMenu->setObjectName(QStringLiteral("menu.Edit.History"));
            connect(historyMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildHistoryMenu);
            rebuildHistoryMenu();
        }
    }
}

// The action must be non-null. Both the submenu and the action text go through menuKey, so their
// mnemonics drop out of the path.
QString MainWindow::actionMenuPath(const QString& key, const QString& submenu, const QAction* action)
{
    QString path = key + kSubmenuSeparator;
    if (!submenu.isEmpty())
        path += menuKey(submenu) + kSubmenuSeparator;
    return path + menuKey(action->text());
}

// Lets callers write "save" for "app.save"; an id that already starts with "app." gets no second
// lookup.
QAction* MainWindow::action(const QString& id) const
{
    if (QAction* found = actionsById.value(id))
        return found;
    // Callers may leave out the window's own prefix.
    return id.startsWith(QLatin1String("app.")) ? nullptr : actionsById.value(QStringLiteral("app.") + id);
}

// A doubled ampersand is a literal one. The placeholder keeps it while single mnemonic markers are
// removed, so "Save && &Close" becomes "Save & Close". This relies on the text never holding
// character 0x0001.
QString MainWindow::menuKey(const QString& text)
{
    const QChar placeholder(0x0001);
    QString key = text;
    key.replace(QLatin1String("&&"), QString(placeholder));
    key.remove(QLatin1Char('&'));
    key.replace(placeholder, QLatin1Char('&'));
    return key;
}

const QStringList& MainWindow::defaultMenuOrder()
{
    static const QStringList order = {
        QStringLiteral("File"),  QStringLiteral("Edit"),   QStringLiteral("Composition"),
        QStringLiteral("Layer"), QStringLiteral("Effect"), QStringLiteral("Animation"),
        QStringLiteral("View"),  QStringLiteral("Window"), QStringLiteral("Help"),
    };
    return order;
}

// Known keys are translated from the marked titles with their mnemonics; any other key, such as a
// panel's own menu, is returned unchanged.
QString MainWindow::menuDisplayTitle(const QString& key)
{
    static const QHash<QString, const char*> titles = {
        {QStringLiteral("File"), QT_TR_NOOP("&File")},
        {QStringLiteral("Edit"), QT_TR_NOOP("&Edit")},
        {QStringLiteral("Composition"), QT_TR_NOOP("&Composition")},
        {QStringLiteral("Layer"), QT_TR_NOOP("&Layer")},
        {QStringLiteral("Effect"), QT_TR_NOOP("Effec&t")},
        {QStringLiteral("Animation"), QT_TR_NOOP("&Animation")},
        {QStringLiteral("View"), QT_TR_NOOP("&View")},
        {QStringLiteral("Window"), QT_TR_NOOP("&Window")},
        {QStringLiteral("Help"), QT_TR_NOOP("&Help")},
    };
    const auto found = titles.constFind(key);
    return found == titles.cend() ? key : tr(found.value());
}

// Revert needs both a file on disk and unsaved changes. Close stays enabled while any of a path,
// changes or project items exists.
void MainWindow::updateProjectActions()
{
    if (shuttingDown)
        return;
    const bool saved = !session->filePath().isEmpty();
    const bool modified = session->isModified();
    if (QAction* revert = actionsById.value(QStringLiteral("app.revert")))
        revert->setEnabled(saved && modified);
    if (QAction* close = actionsById.value(QStringLiteral("app.closeProject"))) {
        const bool hasItems = !session->project()->snapshot()->items.isEmpty();
        close->setEnabled(saved || modified || hasItems);
    }
}

void MainWindow::updateUndoRedoActions()
{
    // Null before buildActions runs; redoAction is set in the same call, so this check covers it
    // too.
    if (shuttingDown || !undoAction)
        return;
    const model::Project* project = session->project();
    // Labels are the user's names: their ampersands must show, not become mnemonics.
    const bool canUndo = project->canUndo();
    undoAction->setEnabled(canUndo);
    undoAction->setText(canUndo ? tr("&Undo %1").arg(ui::escapeMnemonics(project->undoText())) : tr("&Undo"));
    const bool canRedo = project->canRedo();
    redoAction->setEnabled(canRedo);
    redoAction->setText(canRedo ? tr("&Redo %1").arg(ui::escapeMnemonics(project->redoText())) : tr("&Redo"));
}

// Matching ignores mnemonics, so "Pur&ge" and "Purge" find the same submenu. A new submenu's
// object name extends its parent's, e.g. "menu.Edit.Purge".
QMenu* MainWindow::findOrCreateSubmenu(QMenu* menu, const QString& title)
{
    const QString key = menuKey(title);
    for (QAction* entry : menu->actions()) {
        if (entry->menu() && menuKey(entry->menu()->title()) == key)
            return entry->menu();
    }
    QMenu* created = menu->addMenu(title);
    created->setObjectName(menu->objectName() + QLatin1Char('.') + key);
    return created;
}

// Adds nothing to an empty menu and never puts two separators in a row at the end.
void MainWindow::ensureTrailingSeparator(QMenu* menu)
{
    if (!menu->actions().isEmpty() && !endsWithSeparator(menu))
        menu->addSeparator();
}

} // namespace qv::ui
