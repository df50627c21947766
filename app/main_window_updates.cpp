// Update checks, the update indicator, and downloading and handing over an update.
#include "app/main_window.h"

#include "app/update/update_checker.h"
#include "app/update/update_downloader.h"
#include "app/update/update_installer.h"
#include "ui/kit/file_reveal.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTextDocument>

namespace qv::ui {

namespace {

// Builds the shared message box for update dialogs. The first button is the default and the last
// answers Escape, so a dismissed two-button prompt returns 1, which callers treat as a refusal.
int askUpdateQuestion(MainWindow* window, const QString& id, const QString& title, const QString& text,
                      const QString& informative, const QStringList& buttons, QMessageBox::Icon icon)
{
    MessageBoxSpec spec;
    spec.messageId = id;
    spec.title = title;
    spec.text = text;
    spec.informativeText = informative;
    spec.buttons = buttons;
    spec.defaultIndex = 0;
    spec.escapeIndex = int(buttons.size()) - 1;
    spec.icon = icon;
    return window->runMessageBox(spec);
}

} // namespace

// Wires the checker's three result signals and sets its feed. applyUpdateSchedule and
// applyUpdateFeed dereference updateChecker without a check, so this must run before either of
// them.
void MainWindow::createUpdateChecker()
{
    updateChecker = new update::UpdateChecker(this);
    connect(updateChecker, &update::UpdateChecker::updateAvailable, this, &MainWindow::onUpdateAvailable);
    connect(updateChecker, &update::UpdateChecker::upToDate, this, &MainWindow::onUpToDate);
    connect(updateChecker, &update::UpdateChecker::updateCheckFailed, this, &MainWindow::onUpdateCheckFailed);
    applyUpdateFeed();
}

void MainWindow::setUpdateChecksAllowed(bool allowed)
{
    updatesAllowed = allowed;
    applyUpdateSchedule();
}

void MainWindow::applyUpdateSchedule()
{
    // Auto-check counts as on when the setting was never written. The schedule comes from
    // scheduleFor, combining this flag with updatesAllowed.
    const bool autoCheck = QSettings().value(QStringLiteral("updates/autoCheck"), true).toBool();
    const update::UpdateSchedule schedule = update::scheduleFor(updatesAllowed, autoCheck);
    // An unchanged setting leaves running timers alone.
    if (updateChecker->isScheduled() != schedule.enabled)
        updateChecker->setSchedule(schedule);
}

void MainWindow::applyUpdateFeed()
{
    // A non-blank feed variable in the environment takes precedence over the channel preference,
    // and the checker's feed is then left as it was.
    if (!qEnvironmentVariable("QUORVANE_UPDATE_FEED").trimmed().isEmpty())
        return;
    // Any channel value other than exactly "beta" selects the stable feed.
    const bool beta = appPreferences.updateChannel == QLatin1String("beta");
    updateChecker->setFeed(update::feedForChannel(beta ? update::UpdateChannel::Beta : update::UpdateChannel::Stable));
}

void MainWindow::checkForUpdates()
{
    // Marks the next result as asked for by the user, so it gets a dialog. Results from scheduled
    // checks arrive without the flag and only update the indicator or the log.
    checkRequested = true;
    statusBar()->showMessage(tr("Checking for updates..."), 3000);
    updateChecker->checkNow();
}

void MainWindow::onUpdateAvailable(const update::UpdateInfo& info)
{
    latestUpdate = info;
    // The flag is cleared before the modal prompt runs, so a result that arrives while the prompt
    // is open does not open a second one.
    if (checkRequested) {
        checkRequested = false;
        showUpdatePrompt(info);
    }
    showUpdateIndicator(info);
}

void MainWindow::showUpdateIndicator(const update::UpdateInfo& info)
{
    // The tooltip goes through convertFromPlainText, so the version string is never read as
    // markup. Mnemonic escaping applies only to the visible label.
    const QString text = tr("Update available: %1").arg(info.version);
    updateIndicator->setText(escapeMnemonics(text));
    updateIndicator->setToolTip(Qt::convertFromPlainText(
        tr("Frayline %1 is available. Click to see what's new and update.").arg(info.version)));
    updateIndicator->setAccessibleName(text);
    updateIndicator->show();
}

void MainWindow::onUpToDate(const QString&)
{
    // An up-to-date result from a background check shows nothing.
    if (!checkRequested)
        return;
    checkRequested = false;
    askUpdateQuestion(
        this, QStringLiteral("updateUpToDate"), tr("Check for Updates"),
        tr("You're up to date. Frayline %1 is the latest version.").arg(QCoreApplication::applicationVersion()),
        QString(), {tr("OK")}, QMessageBox::Information);
}

void MainWindow::onUpdateCheckFailed(const QString& message)
{
    // A failed background check is only logged. A requested check shows an error dialog with the
    // checker's message as detail.
    if (!checkRequested) {
        qInfo("Background update check failed: %s", qUtf8Printable(message));
        return;
    }
    checkRequested = false;
    reportError(QStringLiteral("updateCheckFailed"), tr("Check for Updates"),
                tr("Couldn't contact the update server. Please try again later."), message);
}

void MainWindow::showUpdatePrompt(const update::UpdateInfo& info)
{
    const QString text = info.mandatory ? tr("Frayline %1 is available. This update is required.").arg(info.version)
                                        : tr("Frayline %1 is available.").arg(info.version);
    const int chosen = askUpdateQuestion(this, QStringLiteral("updatePrompt"), tr("Update Available"), text, info.notes,
                                         {tr("Download and Install"), tr("Later")}, QMessageBox::Information);
    // Later or Escape returns 1 and leaves everything as it is. Only the first button hides the
    // indicator and starts the download.
    if (chosen != 0)
        return;
    updateIndicator->hide();
    downloadUpdate(info);
}

void MainWindow::downloadUpdate(const update::UpdateInfo& info)
{
    // Without a digest the file could not be checked, so it is not fetched at all.
    if (!update::isSha256Digest(info.sha256)) {
        reportError(QStringLiteral("updateVerificationFailed"), tr("Update"),
                    tr("The downloaded update failed its integrity check and will not be installed."), QString());
        return;
    }
    // Any earlier download is cancelled, and its downloader is deleted once control returns to the
    // event loop. Its dialog is closed by closeDownloadDialog, which disconnects the cancel signal
    // first.
    if (updateDownloader) {
        updateDownloader->cancel();
        updateDownloader->deleteLater();
    }
    closeDownloadDialog();
    auto* downloader = new update::UpdateDownloader(this);
    updateDownloader = downloader;
    downloadingUpdate = info;

    // A minimum duration of 0 shows the dialog at once. Auto close and auto reset are off, so
    // reaching 100 leaves it open until closeDownloadDialog runs.
    auto* dialog = new QProgressDialog(this);
    dialog->setObjectName(QStringLiteral("updateDownload"));
    dialog->setWindowTitle(tr("Downloading Update"));
    // The version comes from the network: never markup.
    auto* label = new QLabel(dialog);
    label->setTextFormat(Qt::PlainText);
    dialog->setLabel(label);
    dialog->setLabelText(tr("Downloading Frayline %1...").arg(info.version));
    dialog->setCancelButtonText(tr("Cancel"));
    dialog->setRange(0, 100);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    downloadDialog = dialog;
    dialog->show();

    // The downloader is the connection's context, so the cancel handler goes away when the
    // downloader is destroyed.
    connect(dialog, &QProgressDialog::canceled, downloader, [downloader, dialog] {
        downloader->cancel();
        dialog->deleteLater();
    });
    connect(downloader, &update::UpdateDownloader::downloadProgress, dialog,
            [dialog](qlonglong received, qlonglong total) {
                // An unknown or zero total switches to the busy indicator (range 0..0) and avoids
                // a division by zero. Otherwise the percentage is computed in 64 bits: 3 MB of 12
                // MB gives 25.
                if (total < 1) {
                    dialog->setRange(0, 0);
                    return;
                }
                dialog->setRange(0, 100);
                dialog->setValue(int(received * 100 / total));
            });
    // The dialog is closed first, with its cancel signal disconnected, and then the downloader's
    // error is shown as detail.
    connect(downloader, &update::UpdateDownloader::downloadFailed, this, [this](const QString& error) {
        closeDownloadDialog();
        reportError(QStringLiteral("updateDownloadFailed"), tr("Update"), tr("The update could not be downloaded."),
                    error);
    });
    connect(downloader, &update::UpdateDownloader::downloadComplete, this, &MainWindow::onUpdateDownloaded);
    downloader->start(info);
}

void MainWindow::closeDownloadDialog()
{
    if (!downloadDialog)
        return;
    // Closing a progress dialog reports a cancel, which would remove the file.
    disconnect(downloadDialog, &QProgressDialog::canceled, nullptr, nullptr);
    downloadDialog->close();
    downloadDialog->deleteLater();
    // Cleared so that a later call, for example from a failure signal, finds nothing to close.
    downloadDialog = nullptr;
}

void MainWindow::onUpdateDownloaded(const QString& filePath)
{
    closeDownloadDialog();
    // The file is checked again after it arrives. When the check fails or the downloader is gone,
    // the downloader is cancelled so the unverified file is not kept.
    if (!updateDownloader || !updateDownloader->verify()) {
        reportError(QStringLiteral("updateVerificationFailed"), tr("Update"),
                    tr("The downloaded update failed its integrity check and will not be installed."), QString());
        if (updateDownloader)
            updateDownloader->cancel();
        return;
    }
    const QString verified = tr("Frayline %1 has been downloaded and verified.").arg(downloadingUpdate.version);
    // This system has no installer for the file: it is offered in the file manager instead, before anything closes.
    if (!update::installingSupported()) {
        askUpdateQuestion(this, QStringLiteral("updateInstallUnsupported"), tr("Install Update"), verified,
                          tr("Installing updates is not supported on this system. The file is shown in your file "
                             "manager."),
                          {tr("OK")}, QMessageBox::Information);
        revealInExplorer(filePath);
        return;
    }
    const int chosen = askUpdateQuestion(this, QStringLiteral("updateInstall"), tr("Install Update"), verified,
                                         tr("Install it now? Frayline will close so the installer can run."),
                                         {tr("Install Now"), tr("Not Now")}, QMessageBox::Question);
    // If the window refuses to close, the installer is never created and the downloaded file stays
    // where it is.
    if (chosen != 0 || !close())
        return;
    auto* installer = new update::UpdateInstaller(this);
    connect(installer, &update::UpdateInstaller::launchFailed, this, &MainWindow::onInstallerLaunchFailed);
    // The installer gets the same digest that downloadUpdate required to be a SHA-256 value before
    // fetching.
    installer->install(filePath, downloadingUpdate.sha256, true);
}

void MainWindow::onInstallerLaunchFailed(const QString& reason)
{
    // This runs after the window has already closed for the installer, so the message asks the
    // user to start the application again.
    reportError(QStringLiteral("updateInstallFailed"), tr("Update"), tr("The installer could not be started."),
                reason + QStringLiteral("\n\n") + tr("Start Frayline again to keep working."));
}

} // namespace qv::ui
