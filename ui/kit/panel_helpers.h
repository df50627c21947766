// Helpers every panel shares: its command actions and the selected layers of the active composition.
#pragma once

#include <QList>
#include <QPalette>
#include <QtGlobal>

class QAction;
class QKeySequence;
class QLabel;
class QObject;
class QString;
class QToolButton;
class QWidget;

namespace qv::services {
class Session;
}

namespace qv::ui {

namespace Theme {
enum Role : int;
}

// Owned by the parent, named "panels.<actionId>"; an empty key sequence sets no shortcut.
QAction* makePanelAction(QObject* parent, const QString& actionId, const QString& text, const QKeySequence& shortcut);

// The selected layers that the active composition still has, in selection order; empty without one.
QList<qint64> selectedLayerIds(services::Session* session);

// An auto-raised tool button with a themed icon.
QToolButton* makeToolButton(QWidget* parent, const QString& name, const QString& icon, const QString& toolTip);
// Sets one palette role in every colour group to a theme colour. A label's dim, warning or error text colour
// also holds under the application style sheet.
void setPaletteColor(QWidget* widget, QPalette::ColorRole role, Theme::Role themeRole);
// A word-wrapped label in the theme's dim text colour, owned by the parent: the explanatory lines of dialogs and
// panels.
QLabel* dimmedCaption(const QString& text, QWidget* parent);

} // namespace qv::ui
