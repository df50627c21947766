// The window's modal routines and the project commands.
#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/hint_banner.h"
#include "app/import_dialog.h"
#include "app/project_settings_dialog.h"
#include "app/recovery_dialog.h"
#include "app/report_dialog.h"
#include "app/shortcut_editor_dialog.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/render_queue.h"
#include "services/session.h"
#include "services/settings.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/item_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

namespace qv::ui {

// Builds the box from the spec and returns the index of the clicked button. Each button gets
// ActionRole except the escape index, which gets RejectRole only when there are at least two
// buttons. A negative escapeIndex means the last button. For example, three buttons with
// escapeIndex -1 make index 2 the escape button. With no buttons and escapeIndex -1, the result is
// -1.
int MainWindow::runMessageBox(const MessageBoxSpec& spec)
{
    QMessageBox box(spec.icon, spec.title, spec.text, QMessageBox::NoButton, this);
    box.setObjectName(spec.messageId);
    // Texts often carry file and project names: they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(spec.informativeText);
    // The informative label is found by the object name QMessageBox gives it, so the detail text
    // is kept plain as well.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    const qsizetype count = spec.buttons.size();
    const int escapeIndex = spec.escapeIndex < 0 ? int(count) - 1 : spec.escapeIndex;
    QList<QPushButton*> buttons;
    for (qsizetype i = 0; i < count; ++i) {
        const QMessageBox::ButtonRole role =
            (i == escapeIndex && count > 1) ? QMessageBox::RejectRole : QMessageBox::ActionRole;
        QPushButton* button = box.addButton(spec.buttons.at(i), role);
        button->setObjectName(QStringLiteral("messageButton%1").arg(i));
        buttons.append(button);
    }
    // Out-of-range default and escape indexes are ignored, and the box then keeps its own choice.
    if (spec.defaultIndex >= 0 && spec.defaultIndex < count)
        box.setDefaultButton(buttons.at(spec.defaultIndex));
    if (escapeIndex >= 0 && escapeIndex < count)
        box.setEscapeButton(buttons.at(escapeIndex));
    // Each modal routine here raises modalDepth before running the dialog and calls leaveModal
    // afterwards, so the two always pair up around execDialog.
    ++modalDepth;
    execDialog(&box);
    leaveModal();
    // If the box is dismissed without one of the added buttons, clickedButton is not in the list
    // and indexOf gives -1. The escape index is then returned, so the caller treats it as a
    // cancel.
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : escapeIndex;
}

QString MainWindow::runFileDialog(const FileDialogSpec& spec)
{
    ++modalDepth;
    // A nonzero spec.save selects the save mode, and anything else opens.
    const QStringList chosen = ui::runFileDialog(spec.save != 0 ? QStringLiteral("save") : QStringLiteral("open"), this,
                                                 spec.caption, spec.startPath, spec.filter);
    leaveModal();
    // value(0) gives an empty string when nothing was chosen, which callers read as a cancel.
    return chosen.value(0);
}

QString MainWindow::runInputDialog(const InputDialogSpec& spec)
{
    QInputDialog dialog(this);
    dialog.setObjectName(spec.dialogId);
    dialog.setWindowTitle(spec.title);
    dialog.setLabelText(spec.label);
    // An empty item list means free text input. Otherwise the user picks from a non-editable combo
    // box that starts on the first item.
    if (spec.items.isEmpty()) {
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextEchoMode(QLineEdit::Normal);
        dialog.setTextValue(spec.initialText);
        // The name scripted answers look for.
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setObjectName(QStringLiteral("textInput"));
    } else {
        dialog.setComboBoxItems(spec.items);
        dialog.setComboBoxEditable(false);
        dialog.setTextValue(spec.items.constFirst());
    }
    ++modalDepth;
    const int result = execDialog(&dialog);
    leaveModal();
    // A rejected dialog and an accepted empty text both return an empty string.
    if (result != QDialog::Accepted)
        return QString();
    // In text mode the named line edit is read directly. In combo mode textValue holds the picked
    // item.
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("textInput")); edit && spec.items.isEmpty())
        return edit->text();
    return dialog.textValue();
}

// Returns execDialog's result unchanged, so dialogs with their own result codes, such as 2 from
// RecoveryDialog, reach the caller.
int MainWindow::runDialog(QDialog* dialog)
{
    ++modalDepth;
    const int result = execDialog(dialog);
    leaveModal();
    return result;
}

void MainWindow::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

// Shows one OK button and always returns false, so bool commands can end with "return
// reportError(...)".
bool MainWindow::reportError(const QString& messageId, const QString& title, const QString& text, const QString& detail)
{
    MessageBoxSpec spec;
    spec.messageId = messageId;
    spec.title = title;
    spec.text = text;
    spec.informativeText = detail;
    spec.buttons = {tr("OK")};
    spec.defaultIndex = 0;
    spec.escapeIndex = 0;
    spec.icon = QMessageBox::Warning;
    runMessageBox(spec);
    return false;
}

namespace {

// The settings key for the last folder a project was opened from or saved to. dialogFolder reads
// it and rememberDialogFolder writes it.
constexpr const char* kDialogFolderKey = "session/dialogFolder";

// After the unsaved-changes question, the session starts over with a new project; a refusal is reported under the
// caller's message.
bool startOverWithNewProject(MainWindow& window, const QString& messageId, const QString& title, const QString& text)
{
    // Cancelling the question, or a Save that fails or is cancelled, leaves the current project as
    // it is.
    if (!window.confirmUnsavedChanges())
        return false;
    const services::OpResult result = window.sessionObject()->newProject();
    if (!result.ok())
        return window.reportError(messageId, title, text, result.message);
    return true;
}

// Opens the item's copy in place of the current project, once the unsaved-changes question has been answered.
bool recoverWork(MainWindow& window, const services::RecoveryItem& item)
{
    const services::OpResult result = window.sessionObject()->recover(item);
    if (!result.ok())
        return window.reportError(
            QStringLiteral("recoverFailed"), MainWindow::tr("Recover Unsaved Work"),
            MainWindow::tr("The automatic save of \"%1\" could not be opened.").arg(item.displayName), result.message);
    // The recovered project may point at footage that is no longer there, so the banner is offered
    // before the status message.
    window.showMissingFootage();
    window.showStatus(
        MainWindow::tr("Recovered \"%1\" from its automatic save. Save it to keep it.").arg(item.displayName));
    return true;
}

} // namespace

// Returns whether the caller may discard the current project. An unmodified project passes without
// asking. Answer 1 ("Don't Save") passes. Answer 0 passes only if saveProject succeeds. Answer 2,
// Cancel or Escape, returns false.
bool MainWindow::confirmUnsavedChanges()
{
    if (!session->isModified())
        return true;
    MessageBoxSpec spec;
    spec.messageId = QStringLiteral("unsavedChanges");
    spec.title = tr("Unsaved Changes");
    spec.text = tr("Save the changes to \"%1\"?").arg(session->displayName());
    spec.informativeText = tr("Your changes will be lost if you don't save them.");
    spec.buttons = {tr("Save"), tr("Don't Save"), tr("Cancel")};
    spec.defaultIndex = 0;
    spec.escapeIndex = 2;
    spec.icon = QMessageBox::Question;
    const int answer = runMessageBox(spec);
    if (answer == 1)
        return true;
    // "Save" is the Save command: Save As for an untitled project, whose result decides whether the caller goes on.
    return answer == 0 && saveProject();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // quitWithoutPrompts sets shuttingDown before calling close(), so that second close is
    // accepted here without any questions.
    if (shuttingDown) {
        event->accept();
        return;
    }
    services::RenderQueue* queue = session->renderQueue();
    if (queue->isRunning()) {
        MessageBoxSpec spec;
        spec.messageId = QStringLiteral("closeWhileRendering");
        spec.title = tr("Render in Progress");
        spec.text = tr("The render queue is still rendering.");
        spec.informativeText = tr("Closing now stops the render; the file being written is removed and the "
                                  "remaining items stay queued.");
        spec.buttons = {tr("Stop Render and Close"), tr("Keep Rendering")};
        spec.defaultIndex = 1;
        spec.escapeIndex = 1;
        spec.icon = QMessageBox::Warning;
        // Index 0 is "Stop Render and Close". Any other answer, including Escape, keeps the window
        // open.
        if (runMessageBox(spec) != 0) {
            event->ignore();
            return;
        }
    }
    if (!confirmUnsavedChanges()) {
        event->ignore();
        return;
    }
    // The render may have ended during the questions.
    if (queue->isRunning())
        queue->stop();
    // shuttingDown is set before the session closes. This makes showImportReport,
    // syncPanelActions, the dock-tab refresh and title-bar focus updates return early during
    // teardown.
    saveWindowState();
    shuttingDown = true;
    hintBanner->hide();
    // Waits for the render thread, which removes the file it was writing.
    session->close();
    event->accept();
}

bool MainWindow::quitWithoutPrompts(QString* error)
{
    if (shuttingDown)
        return true;
    // Their callers wait on them; answered as Escape answers them, each goes on as after a cancel.
    for (int left = 32; left > 0; --left) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    saveWindowState();
    shuttingDown = true;
    hintBanner->hide();
    // Unlike closeEvent, nothing is asked here and the session closes keeping unsaved work. The
    // result decides the return value and the error text.
    const services::OpResult kept = session->closeKeepingUnsavedWork();
    // This close() reaches closeEvent with shuttingDown already set, so it is accepted at once.
    close();
    if (error)
        *error = kept.ok() ? QString() : kept.message;
    return kept.ok();
}

bool MainWindow::newProject()
{
    if (!startOverWithNewProject(*this, QStringLiteral("newProjectFailed"), tr("New Project"),
                                 tr("A new project could not be created.")))
        return false;
    // Label preferences apply only to the project this command creates.
    applyLabelPreferences();
    return true;
}

void MainWindow::applyLabelPreferences()
{
    // Without customised labels, the new project keeps its built-in labels.
    if (!appPreferences.labelsCustomised())
        return;
    model::Project* project = session->project();
    model::ProjectSettings settings = project->snapshot()->settings;
    // Label 0 is "None" and stays; preference i names project label i + 1.
    for (qsizetype i = 0; i < appPreferences.labelNames.size() && i + 1 < settings.labelNames.size(); ++i)
        settings.labelNames[i + 1] = appPreferences.labelNames.at(i);
    for (qsizetype i = 0; i < appPreferences.labelColors.size() && i + 1 < settings.labelColors.size(); ++i)
        settings.labelColors[i + 1] = appPreferences.labelColors.at(i);
    // If the settings are refused, the undo history and modified state are left as
    // setProjectSettings left them.
    if (!project->setProjectSettings(settings))
        return;
    // A new project: the labels are where it starts, not an edit to undo.
    project->clearUndoHistory();
    project->markClean();
}

bool MainWindow::closeProject()
{
    // Unlike a new project, a closed one keeps the built-in labels.
    return startOverWithNewProject(*this, QStringLiteral("closeProjectFailed"), tr("Close Project"),
                                   tr("The project could not be closed."));
}

bool MainWindow::openProject(const QString& path)
{
    QString chosen = path;
    // An empty path asks the user for a file. Cancelling that dialog returns false before any
    // other question.
    if (chosen.isEmpty()) {
        FileDialogSpec spec;
        spec.dialogId = QStringLiteral("openProject");
        spec.caption = tr("Open Project");
        spec.startPath = dialogFolder();
        spec.filter = services::Session::projectFileFilter();
        chosen = runFileDialog(spec);
        if (chosen.isEmpty())
            return false;
    }
    if (!confirmUnsavedChanges())
        return false;
    // Work a crash left in a newer auto-save is offered before the older file replaces it; the stale lock stays until
    // the user has chosen.
    const QList<services::RecoveryItem> found = services::Session::findRecoverableWork(chosen);
    // postpone starts true whenever work was found. Only answer 2 ("discard") clears it. Both a
    // rejected dialog and an accepted dialog with no selected item fall through to opening the
    // chosen file with postpone still true.
    bool postpone = !found.isEmpty();
    if (!found.isEmpty()) {
        RecoveryDialog dialog(found, this);
        const int answer = runDialog(&dialog);
        const services::RecoveryItem item = dialog.selectedItem();
        if (answer == QDialog::Accepted && !item.autosavePath.isEmpty()) {
            rememberDialogFolder(chosen);
            // Recovery replaces opening: the chosen file is not opened, but its folder is still
            // remembered.
            return recoverWork(*this, item);
        }
        if (answer == 2) {
            postpone = false;
            for (const services::RecoveryItem& each : found)
                services::Session::discardRecovery(each);
        }
    }
    const services::OpResult result = session->open(chosen);
    if (!result.ok())
        return reportError(QStringLiteral("openProjectFailed"), tr("Open Project"),
                           tr("\"%1\" could not be opened.").arg(QDir::toNativeSeparators(chosen)), result.message);
    // Opening took the stale lock over; after "Not Now" the copy is still offered the next time.
    if (postpone) {
        for (const services::RecoveryItem& each : found)
            services::Session::postponeRecovery(each);
    }
    rememberDialogFolder(chosen);
    const QStringList warnings = session->loadWarnings();
    // Only the first warning is shown, for 10 seconds, together with the count. For example, three
    // warnings give "Opened with 3 warnings; the first: ...".
    if (warnings.size() == 1)
        statusBar()->showMessage(tr("Opened with 1 warning: %1").arg(warnings.constFirst()), 10000);
    else if (warnings.size() > 1)
        statusBar()->showMessage(
            tr("Opened with %1 warnings; the first: %2").arg(warnings.size()).arg(warnings.constFirst()), 10000);
    showMissingFootage();
    return true;
}

bool MainWindow::revertProject()
{
    const QString path = session->filePath();
    // An untitled project has no saved version, so revert does nothing and returns false.
    if (path.isEmpty())
        return false;
    // An unmodified project is reloaded from disk without asking.
    if (session->isModified()) {
        MessageBoxSpec spec;
        spec.messageId = QStringLiteral("revertProject");
        spec.title = tr("Revert");
        spec.text = tr("Go back to the saved version of \"%1\"?").arg(session->displayName());
        spec.informativeText = tr("Every change since the last save will be lost. This cannot be undone.");
        spec.buttons = {tr("Revert"), tr("Cancel")};
        spec.defaultIndex = 1;
        spec.escapeIndex = 1;
        spec.icon = QMessageBox::Warning;
        if (runMessageBox(spec) != 0)
            return false;
    }
    // Reverting reloads through the same open path as Open Project, and so reuses its failure
    // message id.
    const services::OpResult result = session->open(path);
    if (!result.ok())
        return reportError(QStringLiteral("openProjectFailed"), tr("Revert"),
                           tr("\"%1\" could not be opened.").arg(QDir::toNativeSeparators(path)), result.message);
    showMissingFootage();
    showStatus(tr("Reverted to the saved project"));
    return true;
}

bool MainWindow::saveProject()
{
    // An untitled project has nowhere to save, so Save turns into Save As.
    if (session->filePath().isEmpty())
        return saveProjectAs();
    if (!writeProject(QString(), false))
        return false;
    showStatus(tr("Saved"));
    return true;
}

bool MainWindow::saveProjectAs()
{
    const QString current = session->filePath();
    FileDialogSpec spec;
    spec.save = 1;
    spec.dialogId = QStringLiteral("saveProjectAs");
    spec.caption = tr("Save Project As");
    // A saved project starts from its own path. An untitled one starts from dialogFolder joined
    // with "<displayName>.<extension>".
    spec.startPath =
        current.isEmpty()
            ? QDir(dialogFolder())
                  .filePath(session->displayName() + QLatin1Char('.') + services::Session::projectFileExtension())
            : current;
    spec.filter = services::Session::projectFileFilter();
    const QString chosen = runFileDialog(spec);
    if (chosen.isEmpty())
        return false;
    return writeProject(chosen, false);
}

bool MainWindow::saveProjectCopy()
{
    // The copy is suggested next to the saved project, or in dialogFolder when the project is
    // untitled. Its name is displayName plus the translated " copy" and the project extension.
    const QString folder = session->filePath().isEmpty() ? dialogFolder() : session->projectFolder();
    FileDialogSpec spec;
    spec.save = 1;
    spec.dialogId = QStringLiteral("saveProjectCopy");
    spec.caption = tr("Save a Copy");
    spec.startPath = QDir(folder).filePath(session->displayName() + tr(" copy") + QLatin1Char('.') +
                                           services::Session::projectFileExtension());
    spec.filter = services::Session::projectFileFilter();
    const QString chosen = runFileDialog(spec);
    if (chosen.isEmpty())
        return false;
    // A copy does not change the session's file path, so the status names the chosen file instead.
    if (!writeProject(chosen, true))
        return false;
    showStatus(tr("Copy saved to %1").arg(QDir::toNativeSeparators(chosen)));
    return true;
}

bool MainWindow::incrementAndSave()
{
    if (session->filePath().isEmpty())
        return saveProjectAs();
    const services::OpResult result = session->incrementAndSave();
    if (!result.ok())
        return reportError(QStringLiteral("saveFailed"), tr("Increment and Save"),
                           tr("The project could not be saved."), result.message);
    // The session's file path is read after the increment, so the status names the file that was
    // just written.
    showStatus(tr("Saved as %1").arg(QFileInfo(session->filePath()).fileName()));
    return true;
}

bool MainWindow::writeProject(const QString& path, bool copy)
{
    // Copy always goes to saveCopy. Otherwise, an empty path saves in place and any other path is
    // Save As.
    const services::OpResult result = copy             ? session->saveCopy(path)
                                      : path.isEmpty() ? session->save()
                                                       : session->saveAs(path);
    if (!result.ok())
        return reportError(QStringLiteral("saveFailed"), tr("Save"), tr("The project could not be saved."),
                           result.message);
    // A plain save leaves the remembered folder unchanged. Only explicit paths update it.
    if (!path.isEmpty())
        rememberDialogFolder(path);
    return true;
}

QString MainWindow::dialogFolder() const
{
    // The folder is chosen in order: the open project's folder, then the stored folder if it is
    // still an existing directory, then the user's Documents location.
    const QString projectFolder = session->projectFolder();
    if (!projectFolder.isEmpty())
        return projectFolder;
    const QString stored = QSettings().value(QLatin1String(kDialogFolderKey)).toString();
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void MainWindow::rememberDialogFolder(const QString& projectPath)
{
    // Stores the file's absolute directory. For example, "/work/shots/a.ext" is stored as
    // "/work/shots".
    services::settings::writeValue(QLatin1String(kDialogFolderKey), QFileInfo(projectPath).absolutePath());
}

void MainWindow::importFiles(const QStringList& paths, const services::ImportOptions& options)
{
    if (paths.isEmpty())
        return;
    // A failure is reported here. Per-file results reach the user separately through
    // showImportReport.
    const services::OpResult result = session->footageManager()->importFiles(paths, options);
    if (!result.ok())
        reportError(QStringLiteral("importFailed"), tr("Import"), tr("The files could not be imported."),
                    result.message);
}

void MainWindow::importWithDialog(bool multiple)
{
    // A single import runs the dialog once. Multiple import reopens it after each import until the
    // user cancels or picks nothing.
    for (;;) {
        ImportDialog dialog(this);
        if (multiple)
            dialog.setWindowTitle(tr("Import Multiple Files"));
        if (runDialog(&dialog) != QDialog::Accepted)
            return;
        // The dialog's settings are kept as soon as it is accepted, even when no file was picked.
        dialog.rememberSettings();
        const QStringList picked = dialog.pickedFiles();
        if (picked.isEmpty())
            return;
        // A failed import leaves the loop running: the next dialog still opens.
        importFiles(picked, dialog.options());
        if (!multiple)
            return;
    }
}

void MainWindow::showImportReport(const services::ImportReport& report)
{
    // Reports that arrive after shutdown has begun are dropped.
    if (shuttingDown)
        return;
    // Any failure shows the full report dialog instead of a status message, one row per failed
    // path with its message.
    if (!report.failed.isEmpty()) {
        QList<QPair<QString, QString>> rows;
        for (const services::ImportEntry& entry : report.failed)
            rows.append({QDir::toNativeSeparators(entry.path), entry.message});
        ReportDialog dialog(tr("Import Report"), report.summary(), rows, this);
        runDialog(&dialog);
        return;
    }
    // A cancelled import that brought nothing in is silent. A cancelled import that brought some
    // files in still shows the summary.
    if (report.cancelled && report.imported.isEmpty())
        return;
    showStatus(report.summary());
}

void MainWindow::showMissingFootage()
{
    if (!hintBanner)
        return;
    const qsizetype missing = session->footageManager()->missingFootage().size();
    if (missing == 0)
        return;
    // Every earlier connection from the banner to this window is dropped first, so repeated calls
    // leave exactly one link handler.
    disconnect(hintBanner, nullptr, this, nullptr);
    connect(hintBanner, &HintBanner::linkActivated, this, [this] {
        // The list is fetched again on click, so footage found since the banner appeared is not
        // selected.
        const QList<model::Id> ids = session->footageManager()->missingFootage();
        focusPanel(QStringLiteral("project"));
        if (!ids.isEmpty())
            session->selection()->setItems(ids);
    });
    const QString text = missing == 1 ? tr("1 footage file is missing. It is shown as colour bars.")
                                      : tr("%1 footage files are missing. They are shown as colour bars.").arg(missing);
    hintBanner->showHint(text, tr("Find..."), 20000);
}

bool MainWindow::offerRecovery()
{
    // Without a project path, every recoverable item is offered, including untitled work.
    const QList<services::RecoveryItem> items = services::Session::findRecoverableWork();
    if (items.isEmpty())
        return false;
    RecoveryDialog dialog(items, this);
    const int answer = runDialog(&dialog);
    if (answer == 2) {
        // Untitled work has no project path to clear a lock by; the session lets go of each item as it was found.
        for (const services::RecoveryItem& item : items)
            services::Session::discardRecovery(item);
        return false;
    }
    // Any other refusal leaves the items in place, and no postponement is recorded for them.
    if (answer != QDialog::Accepted)
        return false;
    const services::RecoveryItem item = dialog.selectedItem();
    if (item.autosavePath.isEmpty())
        return false;
    // The item is chosen first and the unsaved-changes question comes after. Cancelling it returns
    // false without recovering.
    if (!confirmUnsavedChanges())
        return false;
    return recoverWork(*this, item);
}

void MainWindow::openDialogByName(const QString& name)
{
    // "preferences/<page>" passes the text after the prefix to showPreferences. Names that match
    // no branch do nothing.
    static const QString preferencesPrefix = QStringLiteral("preferences/");
    if (name == QLatin1String("import")) {
        importWithDialog(false);
    } else if (name == QLatin1String("importMultiple")) {
        importWithDialog(true);
    } else if (name == QLatin1String("preferences")) {
        showPreferences(QString());
    } else if (name.startsWith(preferencesPrefix)) {
        showPreferences(name.mid(preferencesPrefix.size()));
    } else if (name == QLatin1String("shortcuts")) {
        showShortcutEditor();
    } else if (name == QLatin1String("about")) {
        showAbout();
    } else if (name == QLatin1String("projectSettings")) {
        showProjectSettings();
    } else if (name == QLatin1String("newComposition")) {
        // An id of 0 asks the item dialogs for a new item instead of an existing one.
        ItemDialogs(panelContext).compositionSettings(0);
    } else if (name == QLatin1String("compositionSettings")) {
        const model::Id comp = session->selection()->activeComp();
        if (comp == 0)
            showStatus(tr("Open a composition first"));
        else
            ItemDialogs(panelContext).compositionSettings(comp);
    } else if (name == QLatin1String("newSolid")) {
        ItemDialogs(panelContext).solidSettings(0);
    } else if (name == QLatin1String("solidSettings")) {
        // With an empty selection, value(0) passes a default-constructed Id.
        ItemDialogs(panelContext).solidSettings(session->selection()->items().value(0));
    } else if (name == QLatin1String("interpretFootage")) {
        const QList<model::Id> selected = session->selection()->items();
        if (selected.isEmpty())
            showStatus(tr("Select a footage item in the Project panel first"));
        else
            ItemDialogs(panelContext).interpretFootage(selected.constFirst());
    }
}

void MainWindow::showProjectSettings()
{
    model::Project* project = session->project();
    ProjectSettingsDialog dialog(project->snapshot()->settings, uiState->showTimecode(), this);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    // A false return with an empty lastError is not reported. The timecode choice below is applied
    // whether or not the settings were taken.
    if (!project->setProjectSettings(dialog.settings()) && !project->lastError().isEmpty())
        reportError(QStringLiteral("projectSettingsFailed"), tr("Project Settings"),
                    tr("The settings could not be applied."), project->lastError());
    const bool timecode = dialog.showTimecode();
    // A changed timecode choice is written to three places: the UI state, the window's preference
    // record and the saved preference.
    if (timecode != uiState->showTimecode()) {
        uiState->setShowTimecode(timecode);
        appPreferences.showTimecode = timecode;
        Preferences::saveShowTimecode(timecode);
    }
}

void MainWindow::showShortcutEditor()
{
    ShortcutEditorDialog dialog(shortcutRegistry, this);
    runDialog(&dialog);
}

void MainWindow::showAbout()
{
    AboutDialog dialog(this);
    runDialog(&dialog);
}

void MainWindow::applyTheme(const Preferences& preferences)
{
    // Any theme name other than "light", including an empty one, becomes "dark".
    const bool light = preferences.theme == QLatin1String("light");
    const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
    // The caller's record is read-only here; the normalised name goes into the window's own record.
    appPreferences.theme = theme;
    services::settings::writeValue(QStringLiteral("appearance/theme"), theme);
    // The theme is stored either way. It is applied only when the running instance is a
    // QApplication.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        Theme::apply(application, light);
}

} // namespace qv::ui
