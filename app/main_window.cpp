/*
 * Assembles the main window from a Session, the UI state, panels in docks, actions, menus and a
 * status bar. The constructor's order matters: preferences and the session exist before the panel
 * context is filled, panels receive that context before docking, actions and menus are built, and
 * the saved layout is restored last. Panels come from three built-in factories plus an optional
 * extra factory registered through the static setExtraPanelFactory; a panel whose id is already
 * taken is dropped. Session signals keep the title, actions and cache indicator current. A project
 * sent by another instance waits while a modal dialog is open.
 */
#include "app/main_window.h"

#include "app/hint_banner.h"
#include "app/shortcut_registry.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/settings.h"
#include "services/task_manager.h"
#include "ui/kit/focused_control_keys.h"
#include "ui/kit/task_progress_widget.h"
#include "ui/kit/text_formats.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/toast_overlay.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/viewer/viewer_panel_factory.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace qv::ui {

namespace {

// Keys written by saveWindowState and read back by restoreWindowState.
const char kGeometryKey[] = "window/geometry";
const char kStateKey[] = "window/state";
const char kWorkspaceKey[] = "workspace/current";

// Only local file URLs are kept. Null data or data without URLs gives an empty list, which makes
// dragEnterEvent refuse the drag.
QStringList localFilesFromMimeData(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// The extra panel factory and the source tag recorded with each panel it makes.
struct ExtraPanelFactory
{
    std::function<QList<IPanel*>(QObject*)> make;
    QString sourceTag;
};

// A function-local static, so the factory can be registered before any window exists. There is one
// per process, and each registration replaces the previous one.
ExtraPanelFactory& extraPanelFactory()
{
    static ExtraPanelFactory factory;
    return factory;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    Theme::initResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowIcon(Theme::appIcon());
    setAcceptDrops(true);

    // Preferences load before anything else because the timecode flag and the undo limit are read
    // from them.
    appPreferences = Preferences::load();
    session = new services::Session();
    uiState = new UiState(this);
    uiState->setShowTimecode(appPreferences.showTimecode);
    session->project()->setUndoLimit(appPreferences.undoLevels);
    applyExpressionTimeLimit();
    createUpdateChecker();

    // The context is filled before buildPanels, which hands it to every panel. Its callbacks
    // capture this window.
    panelContext.session = session;
    panelContext.uiState = uiState;
    panelContext.host = this;
    panelContext.showStatus = [this](const QString& text) { showStatus(text); };
    panelContext.openNamed = [this](const QString& name) { openDialogByName(name); };
    panelContext.showPanel = [this](const QString& id) { focusPanel(id); };

    buildPanels();
    setUpDocking();
    buildStatusBar();
    shortcutRegistry = new ShortcutRegistry(this);
    buildActions();
    buildMenuBar();
    shortcutRegistry->loadOverrides();
    qApp->installEventFilter(new FocusedControlKeys(this));
    buildWorkspaceSwitcher();

    hintBanner = new HintBanner(this);
    // The banner floats 14 pixels above the status bar; for example, a 22-pixel bar gives an
    // offset of 36.
    hintBanner->setBottomOffset(statusBar()->sizeHint().height() + 14);

    connectSignals();
    updateUndoRedoActions();
    updateProjectActions();
    updateWindowTitle();
    updateCacheIndicator();
    resize(1440, 900);
    // Restoring comes last so the workspace can arrange docks that already exist.
    restoreWindowState();
}

MainWindow::~MainWindow()
{
    // Setting shuttingDown makes updateCacheIndicator return early while the window is torn down.
    shuttingDown = true;
    if (cacheTimer)
        cacheTimer->stop();
    session->close();
    // Docks are deleted first, then each panel's object, and the session last, because every panel
    // holds the session through the panel context.
    for (const PanelEntry& entry : std::as_const(panelEntries))
        delete entry.dock;
    for (IPanel* registered : std::as_const(panels))
        delete registered->object();
    panelEntries.clear();
    panels.clear();
    delete session;
    session = nullptr;
}

void MainWindow::buildPanels()
{
    addPanels(createViewerPanels(this), QStringLiteral("fy_ui_viewer"));
    addPanels(createPanels(this), QStringLiteral("fy_ui_panels"));
    addPanels(createTimelinePanels(this), QStringLiteral("fy_ui_timeline"));
    // The extra factory is used only once one has been registered; its tag travels with its
    // panels.
    if (const ExtraPanelFactory& extra = extraPanelFactory(); extra.make)
        addPanels(extra.make(this), extra.sourceTag);
    // The context is given only after every factory has contributed, so panels from all sources
    // get the same context.
    for (IPanel* registered : std::as_const(panels))
        registered->setContext(panelContext);
}

void MainWindow::setExtraPanelFactory(std::function<QList<IPanel*>(QObject* parent)> factory, const QString& sourceTag)
{
    extraPanelFactory() = {std::move(factory), sourceTag};
}

void MainWindow::addPanels(const QList<IPanel*>& list, const QString& tag)
{
    for (IPanel* candidate : list) {
        // Null panels are skipped, and so are panels whose id panel() already finds; the first
        // panel added for an id keeps it.
        if (!candidate || panel(candidate->id()))
            continue;
        panels.append(candidate);
        // The dock stays null until setUpDocking creates it.
        panelEntries.append({candidate, nullptr, tag});
    }
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);

    projectLabel = new QLabel(bar);
    projectLabel->setObjectName(QStringLiteral("shell.project"));
    projectLabel->setContentsMargins(8, 0, 0, 0);
    bar->addWidget(projectLabel, 1);

    taskWidget = new TaskProgressWidget(bar);
    taskWidget->setObjectName(QStringLiteral("shell.tasks"));
    bar->addPermanentWidget(taskWidget);
    services::TaskManager* tasks = session->taskManager();
    // Task ids travel to the widget as decimal strings, and the cancel handler parses them back.
    connect(tasks, &services::TaskManager::taskAdded, this, [this](const services::TaskInfo& task) {
        const QString id = QString::number(task.id);
        taskWidget->addTask(id, task.title, task.cancellable);
        taskWidget->setTaskProgress(id, task.progress, task.message);
    });
    connect(tasks, &services::TaskManager::taskUpdated, this, [this](const services::TaskInfo& task) {
        taskWidget->setTaskProgress(QString::number(task.id), task.progress, task.message);
    });
    connect(tasks, &services::TaskManager::taskFinished, this,
            [this](const services::TaskInfo& task) { taskWidget->removeTask(QString::number(task.id)); });
    connect(taskWidget, &TaskProgressWidget::cancelRequested, this, [this](const QString& id) {
        bool ok = false;
        // An id that does not parse as a number is ignored.
        const quint64 number = id.toULongLong(&ok);
        if (ok)
            session->taskManager()->requestCancel(number);
    });

    cachePurgeButton = new QToolButton(bar);
    cachePurgeButton->setObjectName(QStringLiteral("cacheIndicator"));
    cachePurgeButton->setAutoRaise(true);
    cachePurgeButton->setCursor(Qt::PointingHandCursor);
    cachePurgeButton->setFocusPolicy(Qt::NoFocus);
    cachePurgeButton->setPopupMode(QToolButton::InstantPopup);
    cachePurgeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addPermanentWidget(cachePurgeButton);

    cacheTimer = new QTimer(this);
    // The cache indicator is polled once a second.
    cacheTimer->setInterval(1000);
    connect(cacheTimer, &QTimer::timeout, this, &MainWindow::updateCacheIndicator);
    cacheTimer->start();

    updateIndicator = new QPushButton(bar);
    updateIndicator->setObjectName(QStringLiteral("updateIndicator"));
    updateIndicator->setFlat(true);
    updateIndicator->setCursor(Qt::PointingHandCursor);
    updateIndicator->hide();
    connect(updateIndicator, &QPushButton::clicked, this, [this] {
        // Clicking does nothing until an update with a version has been recorded in latestUpdate.
        if (!latestUpdate.version.isEmpty())
            showUpdatePrompt(latestUpdate);
    });
    bar->addPermanentWidget(updateIndicator);
}

void MainWindow::connectSignals()
{
    connect(session, &services::Session::projectOpened, this, &MainWindow::onProjectOpened);
    connect(session, &services::Session::filePathChanged, this, &MainWindow::updateWindowTitle);
    connect(session, &services::Session::modifiedChanged, this, [this] {
        updateWindowTitle();
        updateProjectActions();
    });
    connect(session, &services::Session::recentProjectsChanged, this, &MainWindow::updateProjectActions);
    connect(session, &services::Session::filePathChanged, this, &MainWindow::updateProjectActions);
    connect(session, &services::Session::autosaveFailed, this, [this](const QString& message) {
        statusBar()->showMessage(tr("Auto-save failed: %1").arg(message), 8000);
    });
    // Said where auto-save failures are; on the window's thread, whichever thread wrote.
    services::settings::setWriteFailureReporter([window = QPointer<MainWindow>(this)](const QString& message) {
        if (window) {
            QMetaObject::invokeMethod(
                window, [window, message] { window->statusBar()->showMessage(message, 15000); }, Qt::AutoConnection);
        }
    });
    connect(session->project(), &model::Project::undoStateChanged, this, &MainWindow::updateUndoRedoActions);
    connect(session->footageManager(), &services::FootageManager::importFinished, this, &MainWindow::showImportReport);
    // Each focus change lets the dock title bars update their active state.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { updateDockTitleBarFocus(now); });
}

void MainWindow::updateWindowTitle()
{
    const QString name = session->displayName();
    const bool modified = session->isModified();
    // The title is the name, an asterisk when modified, then the translated application name; for
    // example, a modified project named "Edit" gives "Edit* – " followed by that name.
    setWindowTitle(
        QStringLiteral("%1%2 – %3").arg(name, modified ? QStringLiteral("*") : QString(), tr("Quorvane Frayline")));
    // The label does not exist until buildStatusBar has run.
    if (!projectLabel)
        return;
    projectLabel->setText(modified ? QStringLiteral("%1  ●").arg(name) : name);
    const QString path = session->filePath();
    projectLabel->setToolTip(path.isEmpty() ? tr("This project has not been saved yet")
                                            : QDir::toNativeSeparators(path));
    projectLabel->setAccessibleName(modified ? tr("%1, modified").arg(name) : name);
}

void MainWindow::updateCacheIndicator()
{
    // Skipped before the status bar exists, during teardown and while the session is closed.
    if (!cachePurgeButton || shuttingDown || session->isClosed())
        return;
    const services::PreviewCacheStats stats = session->previewEngine()->cacheStats();
    const QString used = dataSizeText(stats.bytesUsed);
    const QString budget = dataSizeText(stats.budgetBytes);
    const QString text = tr("Cache %1 of %2").arg(used, budget);
    // The text is replaced only when it changes, which avoids relaying out the status bar every
    // second.
    if (cachePurgeButton->text() != text) {
        cachePurgeButton->setText(text);
        cachePurgeButton->setAccessibleName(text);
    }
    cachePurgeButton->setToolTip(tr("RAM preview cache: %1 frames, %2 of %3 used. Click to purge.")
                                     .arg(QString::number(stats.frameCount), used, budget));
}

void MainWindow::purgeCache(bool currentCompositionOnly)
{
    const model::Id comp = session->selection()->activeComp();
    // An active composition id of 0 means there is none, so the request falls back to a full
    // purge.
    const bool onlyComp = currentCompositionOnly && comp != 0;
    if (onlyComp) {
        session->previewEngine()->purgeComposition(comp);
    } else {
        session->previewEngine()->purgeCache();
        // "All Memory" is also the preview panel's command of that name, which frees the decoded footage too.
        session->footageManager()->purgeCaches();
    }
    updateCacheIndicator();
    showStatus(onlyComp ? tr("Cached frames of this composition purged") : tr("All cached frames purged"));
}

void MainWindow::showStatus(const QString& text)
{
    QWidget* host = this;
    // The toast appears over the viewer dock only while that dock is visible and docked; otherwise
    // it appears over the window.
    if (PanelEntry* viewer = panelEntry(QStringLiteral("viewer"))) {
        if (viewer->dock && viewer->dock->isVisible() && !viewer->dock->isFloating())
            host = viewer->dock;
    }
    ToastOverlay::showToast(host, text, 1600, ToastOverlay::plainKind);
}

QString MainWindow::escapeMnemonics(const QString& text)
{
    return ui::escapeMnemonics(text);
}

QString MainWindow::dataSizeText(qint64 bytes)
{
    // Traditional format with one decimal place; for example, 1536 bytes gives "1.5 KB", with the
    // locale's decimal separator.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void MainWindow::onProjectOpened()
{
    // The undo limit from the preferences is applied again to each project that opens.
    session->project()->setUndoLimit(appPreferences.undoLevels);
    session->selection()->clear();
    // Edits and picks tied to the previous project are cleared so they do not carry over.
    if (uiState->textLayer() != 0)
        uiState->setTextEditing(0, 0, 0);
    if (uiState->isPickingPoint())
        uiState->finishPointPick();
    hintBanner->hide();
    updateWindowTitle();
    updateUndoRedoActions();
    updateProjectActions();
    updateCacheIndicator();
}

void MainWindow::restoreWindowState()
{
    QSettings settings;
    const QByteArray geometry = settings.value(QLatin1String(kGeometryKey)).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // The first built-in workspace is arranged first, so a layout exists even when the stored
    // state is missing or fails to restore.
    const QString defaultName = builtInWorkspaces().constFirst();
    currentWorkspace = defaultName;
    arrangeBuiltin(defaultName);
    const QString stored = settings.value(QLatin1String(kWorkspaceKey)).toString();
    const QByteArray state = settings.value(QLatin1String(kStateKey)).toByteArray();
    // A stored workspace name is used only if it still exists.
    if (allWorkspaces().contains(stored))
        currentWorkspace = stored;
    // Without saved state, the named workspace is applied unless it is the default already
    // arranged. If the saved state fails to restore, the window falls back to the default.
    if (state.isEmpty()) {
        if (currentWorkspace != defaultName)
            applyWorkspace(currentWorkspace);
    } else if (!restoreWorkspaceState(state)) {
        currentWorkspace = defaultName;
        arrangeBuiltin(defaultName);
    }
    refreshWorkspaceUi();
    syncPanelActions();
}

void MainWindow::saveWindowState()
{
    QSettings settings;
    settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
    settings.setValue(QLatin1String(kStateKey), currentWorkspaceState());
    settings.setValue(QLatin1String(kWorkspaceKey), currentWorkspace);
    services::settings::finishWrite(settings);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show applies pending workspace sizes.
    if (shownOnce)
        return;
    shownOnce = true;
    if (pendingSizeWorkspace.isEmpty())
        return;
    const QString name = pendingSizeWorkspace;
    pendingSizeWorkspace.clear();
    applyWorkspaceSizes(name);
    // The first layout is sized once more against the size the window really got.
    QTimer::singleShot(0, this, [this, name] {
        if (currentWorkspace == name && maximizedPanel.isEmpty())
            applyWorkspaceSizes(name);
    });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags with no local files are left unaccepted and are refused.
    if (!localFilesFromMimeData(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFilesFromMimeData(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Handling is deferred so the drag source is released before any import or project opening
    // begins; the paths are copied into the lambda.
    QTimer::singleShot(0, this, [this, paths] { handleDroppedFiles(paths); });
}

void MainWindow::handleDroppedFiles(const QStringList& paths)
{
    const QString suffix = QLatin1Char('.') + services::Session::projectFileExtension();
    QString project;
    QStringList imports;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Only what is on disk as a plain file or a folder; sockets, devices and dangling links stay out.
        if (!info.isFile() && !info.isDir())
            continue;
        // Project files are recognised by extension, ignoring case. Only the first project file in
        // the drop is kept.
        if (path.endsWith(suffix, Qt::CaseInsensitive)) {
            if (project.isEmpty())
                project = path;
        } else {
            imports.append(path);
        }
    }
    // Imports take precedence: a drop containing both footage and a project imports the footage
    // and does not open the project.
    if (!imports.isEmpty())
        importFiles(imports, services::ImportOptions());
    else if (!project.isEmpty())
        openProject(project);
}

void MainWindow::handleInstanceMessage(const QStringList& arguments)
{
    // Clears only the minimized flag and keeps the rest of the window state, such as maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    const QString extension = services::Session::projectFileExtension();
    // Index 0 is skipped, as is every argument starting with "-". The first existing file with the
    // project extension is opened, and the rest are ignored.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo info(argument);
        // suffix() is the part after the last dot and is compared with the extension, which is
        // given without a dot.
        if (!info.isFile() || info.suffix().compare(extension, Qt::CaseInsensitive) != 0)
            continue;
        pendingInstanceProject = info.absoluteFilePath();
        openPendingInstanceProject();
        return;
    }
}

void MainWindow::openPendingInstanceProject()
{
    // A project never changes under an open dialog: it waits until the last one closes.
    if (pendingInstanceProject.isEmpty() || modalDepth > 0 || QApplication::activeModalWidget())
        return;
    // The pending path is cleared before opening so a re-entrant call does not open it twice.
    const QString path = pendingInstanceProject;
    pendingInstanceProject.clear();
    openProject(path);
}

void MainWindow::leaveModal()
{
    // When the depth returns to zero, a waiting project opens on a later event loop pass, once the
    // closing dialog is no longer the active modal widget.
    --modalDepth;
    if (modalDepth == 0 && !pendingInstanceProject.isEmpty())
        QTimer::singleShot(0, this, [this] { openPendingInstanceProject(); });
}

} // namespace qv::ui
