// Update checks and the update indicator.
#include "app/main_window.h"

namespace qv::ui {

void MainWindow::setUpdateChecksAllowed(bool allowed)
{
    updatesAllowed = allowed;
}

// Filled by the update work that follows.
void MainWindow::checkForUpdates() {}
void MainWindow::applyUpdateSchedule() {}
void MainWindow::applyUpdateFeed() {}
void MainWindow::onUpdateAvailable() {}
void MainWindow::onUpToDate() {}
void MainWindow::onUpdateCheckFailed(const QString&) {}
void MainWindow::showUpdatePrompt(const QString&) {}

} // namespace qv::ui
