// The window's modal routines and the project commands.
#include "app/main_window.h"

#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/session.h"
#include "ui/kit/dialog_hooks.h"
#include "ui/kit/file_dialogs.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace qv::ui {

int MainWindow::runMessageBox(const MessageBoxSpec& spec)
{
    QMessageBox box(spec.icon, spec.title, spec.text, QMessageBox::NoButton, this);
    box.setObjectName(spec.messageId);
    // Texts often carry file and project names: they must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(spec.informativeText);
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
    if (spec.defaultIndex >= 0 && spec.defaultIndex < count)
        box.setDefaultButton(buttons.at(spec.defaultIndex));
    if (escapeIndex >= 0 && escapeIndex < count)
        box.setEscapeButton(buttons.at(escapeIndex));
    ++modalDepth;
    execDialog(&box);
    leaveModal();
    const int chosen = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen >= 0 ? chosen : escapeIndex;
}

QString MainWindow::runFileDialog(const FileDialogSpec& spec)
{
    ++modalDepth;
    const QStringList chosen = ui::runFileDialog(spec.save != 0 ? QStringLiteral("save") : QStringLiteral("open"),
                                                 this, spec.caption, spec.startPath, spec.filter);
    leaveModal();
    return chosen.value(0);
}

QString MainWindow::runInputDialog(const InputDialogSpec& spec)
{
    QInputDialog dialog(this);
    dialog.setObjectName(spec.dialogId);
    dialog.setWindowTitle(spec.title);
    dialog.setLabelText(spec.label);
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
    if (result != QDialog::Accepted)
        return QString();
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("textInput")); edit && spec.items.isEmpty())
        return edit->text();
    return dialog.textValue();
}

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

bool MainWindow::reportError(const QString& messageId, const QString& title, const QString& text,
                             const QString& detail)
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

bool MainWindow::openProject(const QString& path)
{
    QString chosen = path;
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
    const services::OpResult result = session->open(chosen);
    if (!result.ok())
        return reportError(QStringLiteral("openProjectFailed"), tr("Open Project"),
                           tr("The project could not be opened."), result.message);
    rememberDialogFolder(chosen);
    return true;
}

void MainWindow::importFiles(const QStringList& paths, const services::ImportOptions& options)
{
    const services::OpResult result = session->footageManager()->importFiles(paths, options);
    if (!result.ok())
        reportError(QStringLiteral("importFailed"), tr("Import"), tr("The files could not be imported."),
                    result.message);
}

// Filled by the project-command work that follows; they keep the window usable meanwhile.
bool MainWindow::confirmUnsavedChanges()
{
    return true;
}
bool MainWindow::newProject()
{
    return false;
}
bool MainWindow::closeProject()
{
    return false;
}
bool MainWindow::revertProject()
{
    return false;
}
bool MainWindow::saveProject()
{
    return false;
}
bool MainWindow::saveProjectAs()
{
    return false;
}
bool MainWindow::saveProjectCopy()
{
    return false;
}
bool MainWindow::incrementAndSave()
{
    return false;
}
bool MainWindow::writeProject(const QString&, bool)
{
    return false;
}
void MainWindow::importWithDialog(bool) {}
void MainWindow::showImportReport(const services::ImportReport&) {}
void MainWindow::showMissingFootage() {}
bool MainWindow::offerRecovery()
{
    return false;
}
void MainWindow::openDialogByName(const QString&) {}
void MainWindow::showProjectSettings() {}
void MainWindow::showShortcutEditor() {}
void MainWindow::showAbout() {}
void MainWindow::applyTheme(const Preferences&) {}
void MainWindow::applyLabelPreferences() {}
QString MainWindow::dialogFolder() const
{
    return QString();
}
void MainWindow::rememberDialogFolder(const QString&) {}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmUnsavedChanges()) {
        event->ignore();
        return;
    }
    shuttingDown = true;
    saveWindowState();
    event->accept();
}

} // namespace qv::ui
