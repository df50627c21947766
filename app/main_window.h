// MainWindow: the application's one top-level window. It owns the session, registers and docks every panel, keeps
// the title and status bar current and offers the modal routines the rest of the shell uses.
#pragma once

#include "app/preferences.h"
#include "app/update/update_feed.h"
#include "ui/kit/panel_context.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QDialog;
class QDockWidget;
class QKeySequence;
class QLabel;
class QMenu;
class QProgressDialog;
class QPushButton;
class QTimer;
class QToolButton;
class QUrl;

namespace qv::services {
class Session;
struct ImportOptions;
struct ImportReport;
} // namespace qv::services

namespace qv::update {
class UpdateChecker;
class UpdateDownloader;
} // namespace qv::update

namespace qv::ui {

class HintBanner;
class IPanel;
class PreferencesDialog;
class SegmentedControl;
class ShortcutRegistry;
class TaskProgressWidget;
class UiState;

struct PanelEntry
{
    IPanel* panel = nullptr;
    // Null until docking is set up.
    QDockWidget* dock = nullptr;
    QString sourceTag;
};

// One row of the window's command table; a null action asks for a separator.
struct ActionEntry
{
    // Key of the top-level menu ("File").
    QString menu;
    // Title with its mnemonic ("&New"); empty: directly in the menu.
    QString submenu;
    QAction* action = nullptr;
    // False: before the panels' items of that menu; true: after them.
    bool trailing = false;
};

// A panel's menu item with the source tag of the panel that offered it.
struct MergedMenuItem
{
    QString menu;
    QString submenu;
    QAction* action = nullptr;
    QString sourceTag;
};

struct MessageBoxSpec
{
    // Becomes the box's object name.
    QString messageId;
    QString title;
    QString text;
    QString informativeText;
    QStringList buttons;
    // No default button when it matches no button.
    int defaultIndex = 0;
    // Negative: the last button.
    int escapeIndex = -1;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

struct FileDialogSpec
{
    // 0 open, anything else save.
    int save = 0;
    QString dialogId;
    QString caption;
    // A folder or a suggested file path.
    QString startPath;
    QString filter;
};

struct InputDialogSpec
{
    QString dialogId;
    QString title;
    QString label;
    QString initialText;
    // Empty: free text.
    QStringList items;
};

// The nine panels of the panels library, each with that parent, in docking order.
QList<IPanel*> createPanels(QObject* parent);

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    services::Session* sessionObject() const { return session; }
    UiState* uiStateObject() const { return uiState; }
    const Preferences& preferences() const { return appPreferences; }
    const QList<IPanel*>& registeredPanels() const { return panels; }
    const QList<PanelEntry>& registeredEntries() const { return panelEntries; }
    HintBanner* banner() const { return hintBanner; }
    ShortcutRegistry* shortcutRegistryObject() const { return shortcutRegistry; }

    // Modal routines; every prompt of the shell goes through them so tests can answer.
    int runMessageBox(const MessageBoxSpec& spec);
    QString runFileDialog(const FileDialogSpec& spec);
    QString runInputDialog(const InputDialogSpec& spec);
    int runDialog(QDialog* dialog);
    void openUrl(const QUrl& url);
    void showStatus(const QString& text);

    void updateWindowTitle();
    void updateCacheIndicator();
    void purgeCache(bool currentCompositionOnly);
    void restoreWindowState();
    void saveWindowState();
    void handleInstanceMessage(const QStringList& arguments);

    // Panels registered after the built-in factories' by every window made from now on, with their source tag;
    // an empty factory stops it. Lets a caller add panels of its own (tests offer menu items through it).
    static void setExtraPanelFactory(std::function<QList<IPanel*>(QObject* parent)> factory, const QString& sourceTag);

    static QString escapeMnemonics(const QString& text);
    static QString dataSizeText(qint64 bytes);

    // Project commands.
    bool confirmUnsavedChanges();
    bool newProject();
    // An empty path asks for one.
    bool openProject(const QString& path);
    bool closeProject();
    bool revertProject();
    bool saveProject();
    bool saveProjectAs();
    bool saveProjectCopy();
    bool incrementAndSave();
    bool writeProject(const QString& path, bool copy);
    void importFiles(const QStringList& paths, const services::ImportOptions& options);
    void importWithDialog(bool multiple);
    void showImportReport(const services::ImportReport& report);
    void showMissingFootage();
    bool offerRecovery();
    // Ends the window as a quit with no one to ask does (a logout or shutdown): open dialogs are answered as their
    // Escape would, a running render stops, unsaved work is kept as an auto-save copy for the next start, the window
    // state is stored and the locks go. False, with the copy's write error, when the work could not be kept.
    bool quitWithoutPrompts(QString* error = nullptr);
    void openDialogByName(const QString& name);
    void showProjectSettings();
    void showPreferences(const QString& page);
    void showShortcutEditor();
    void showAbout();
    void applyTheme(const Preferences& preferences);
    void applyLabelPreferences();
    // Always false, so that failing commands can return it.
    bool reportError(const QString& messageId, const QString& title, const QString& text, const QString& detail);
    QString dialogFolder() const;
    void rememberDialogFolder(const QString& projectPath);

    // Workspaces.
    static QStringList builtInWorkspaces();
    QStringList userWorkspaces() const;
    QStringList allWorkspaces() const;
    void applyWorkspace(const QString& name);
    void arrangeBuiltin(const QString& name);
    void applyWorkspaceSizes(const QString& name);
    QByteArray workspaceState() const;
    QByteArray currentWorkspaceState() const;
    bool restoreWorkspaceState(const QByteArray& bytes);
    void switchWorkspace(const QString& name);
    bool saveWorkspaceAs(const QString& name);
    void promptSaveWorkspace();
    void resetWorkspace();
    bool deleteWorkspace(const QString& name);
    void refreshWorkspaceUi();
    QString currentWorkspaceName() const { return currentWorkspace; }

    // Docking.
    PanelEntry* panelEntry(const QString& id);
    IPanel* panel(const QString& id) const;
    QString panelIdUnderCursor() const;
    bool isPanelShown(const QString& id) const;
    bool isPanelFrontmost(const QString& id) const;
    void focusPanel(const QString& id);
    void setPanelVisible(const QString& id, bool visible);
    void toggleMaximizePanel(const QString& id);
    void restoreMaximizedPanel();
    void updateDockTitleBarFocus(QWidget* now);
    void refreshDockTabs();
    void scheduleDockTabRefresh();
    void syncPanelActions();
    QAction* action(const QString& id) const;

    // Menus and actions.
    static QString menuKey(const QString& text);
    static QString menuDisplayTitle(const QString& key);
    static const QStringList& defaultMenuOrder();
    static QString actionMenuPath(const QString& key, const QString& submenu, const QAction* action);
    void updateProjectActions();
    void updateUndoRedoActions();

    // Updates.
    void checkForUpdates();
    void applyUpdateSchedule();
    // Points the checker at the stored channel's feed unless the environment names one.
    void applyUpdateFeed();
    void setUpdateChecksAllowed(bool allowed);
    void onUpdateAvailable(const update::UpdateInfo& info);
    void onUpToDate(const QString& latestVersion);
    void onUpdateCheckFailed(const QString& message);
    void showUpdatePrompt(const update::UpdateInfo& info);
    void downloadUpdate(const update::UpdateInfo& info);
    void onUpdateDownloaded(const QString& filePath);
    void onInstallerLaunchFailed(const QString& reason);
    update::UpdateChecker* updateCheckerObject() const { return updateChecker; }

    // Preferences: stores the open dialog's record and applies it to the running services.
    void applyPreferences();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildPanels();
    void addPanels(const QList<IPanel*>& list, const QString& tag);
    void setUpDocking();
    void buildStatusBar();
    void buildActions();
    void buildMenuBar();
    void buildWorkspaceSwitcher();
    void connectSignals();
    void onProjectOpened();
    void handleDroppedFiles(const QStringList& paths);
    void openPendingInstanceProject();
    void leaveModal();
    // The stored expression time limit, on the preview renderer's engine.
    void applyExpressionTimeLimit();
    void createUpdateChecker();
    void showUpdateIndicator(const update::UpdateInfo& info);
    void closeDownloadDialog();

    using QWidget::addAction;
    // The command factory: the action is a child of the window with the window-wide shortcut context.
    QAction* addAction(const QString& menu, const QString& id, const QString& text, const QKeySequence& shortcut,
                       const std::function<void()>& body, bool trailing, const QString& submenu = QString());
    void addSeparatorEntry(const QString& menu, bool trailing, const QString& submenu = QString());
    QAction* addPanelAction(IPanel* panel);
    void fillMenuSection(const QString& key, QMenu* topMenu, bool trailing);
    void placeMenuItem(QMenu* topMenu, const QString& key, const QString& submenu, QAction* item,
                       const QString& sourceTag);

    QMenu* findOrCreateSubmenu(QMenu* menu, const QString& title);
    static void ensureTrailingSeparator(QMenu* menu);
    void rebuildRecentMenu();
    void rebuildHistoryMenu();
    void rebuildWorkspaceMenu();

    services::Session* session = nullptr;
    UiState* uiState = nullptr;
    Preferences appPreferences;
    PanelContext panelContext;
    QList<IPanel*> panels;
    QList<PanelEntry> panelEntries;
    update::UpdateChecker* updateChecker = nullptr;
    ShortcutRegistry* shortcutRegistry = nullptr;
    HintBanner* hintBanner = nullptr;
    QLabel* projectLabel = nullptr;
    TaskProgressWidget* taskWidget = nullptr;
    QToolButton* cachePurgeButton = nullptr;
    QPushButton* updateIndicator = nullptr;
    QTimer* cacheTimer = nullptr;
    // The last update announced; empty until then.
    update::UpdateInfo latestUpdate;
    bool updatesAllowed = false;
    // The running check was asked for by the user, so its outcome is shown.
    bool checkRequested = false;
    QPointer<update::UpdateDownloader> updateDownloader;
    QPointer<QProgressDialog> downloadDialog;
    // The update being downloaded.
    update::UpdateInfo downloadingUpdate;
    QString currentWorkspace;
    QString pendingSizeWorkspace;
    QString deferredSizeWorkspace;
    bool shownOnce = false;
    // Each shown dock's width and height as fractions of the dock area, so a resize keeps the arrangement.
    struct DockShare
    {
        QPointer<QDockWidget> dock;
        double width = 0.0;
        double height = 0.0;
    };
    QList<DockShare> dockShares;
    QList<QRect> geometriesAtPress;
    QStringList openAtShareRecord;
    QStringList openPanelIds() const;
    // The height of the tab bar under a tabbed dock (tabs sit on top), 0 for a dock that is no tab.
    int dockTabBarHeight(const QDockWidget* dock) const;
    bool shareRecordPending = false;
    bool applyingShares = false;
    QSize dockAreaSize() const;
    QList<QRect> dockGeometries() const;
    void recordDockShares();
    void scheduleDockShareRecord();
    void applyDockShares();
    SegmentedControl* workspaceSwitcher = nullptr;
    QString maximizedPanel;
    QByteArray stateBeforeMaximize;
    QList<ActionEntry> actionEntries;
    QHash<QString, QAction*> actionsById;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QMenu* recentMenu = nullptr;
    QMenu* historyMenu = nullptr;
    QMenu* workspaceMenu = nullptr;
    bool shuttingDown = false;
    // A queued refreshDockTabs is outstanding.
    bool dockTabRefreshPending = false;
    // The docks a maximise hid; shown again should its record fail to restore.
    QList<QDockWidget*> hiddenByMaximize;
    // Modal routines running now; a second instance's project waits until none is.
    int modalDepth = 0;
    // A project a second instance asked for while a dialog was open; opened when it closes.
    QString pendingInstanceProject;
    // The preferences dialog while it is open; applyPreferences reads it.
    PreferencesDialog* preferencesDialog = nullptr;
};

} // namespace qv::ui
