// Workspaces: the named arrangements of the docks.
#include "app/main_window.h"

namespace qv::ui {

QStringList MainWindow::builtInWorkspaces()
{
    return {QStringLiteral("Default")};
}

// Filled by the workspace work that follows: for now there is only the arrangement the docks got.
QStringList MainWindow::userWorkspaces() const
{
    return {};
}
QStringList MainWindow::allWorkspaces() const
{
    return builtInWorkspaces() + userWorkspaces();
}
void MainWindow::applyWorkspace(const QString&) {}
void MainWindow::arrangeBuiltin(const QString&) {}
void MainWindow::applyWorkspaceSizes(const QString&) {}
QByteArray MainWindow::workspaceState() const
{
    return {};
}
QByteArray MainWindow::currentWorkspaceState() const
{
    return {};
}
bool MainWindow::restoreWorkspaceState(const QByteArray&)
{
    return false;
}
void MainWindow::switchWorkspace(const QString&) {}
bool MainWindow::saveWorkspaceAs(const QString&)
{
    return false;
}
void MainWindow::promptSaveWorkspace() {}
void MainWindow::resetWorkspace() {}
bool MainWindow::deleteWorkspace(const QString&)
{
    return false;
}
void MainWindow::buildWorkspaceSwitcher() {}
void MainWindow::refreshWorkspaceUi() {}

} // namespace qv::ui
