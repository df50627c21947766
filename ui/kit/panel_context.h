// PanelContext: what the main window hands every panel, and PanelMenuItem, a panel's entry in the window menus.
#pragma once

#include <QString>

#include <functional>

class QAction;
class QWidget;

namespace qv::services {
class Session;
}

namespace qv::ui {

class UiState;

// One value, copied into every panel. Any pointer may be null and any callback empty: callers test first.
struct PanelContext
{
    services::Session* session = nullptr;
    UiState* uiState = nullptr;
    // The main window; parent of the panels' dialogs.
    QWidget* host = nullptr;
    // A short message for the user (a toast).
    std::function<void(const QString& message)> showStatus;
    // Opens a dialog of the application shell by name ("import", "preferences/<page>", "newComposition" ...).
    std::function<void(const QString& name)> openNamed;
    // Shows, raises and focuses the dock of the panel with that id.
    std::function<void(const QString& panelId)> showPanel;
};

// Merged by the main window into its menus, in the order a panel returns them.
struct PanelMenuItem
{
    // The main window's menu key ("Edit", "Composition" ...); not translated.
    QString menu;
    // Translated title; empty: directly in the menu.
    QString submenu;
    // Owned by the panel; null asks for a separator.
    QAction* action = nullptr;
};

} // namespace qv::ui
