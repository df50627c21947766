// Helpers every panel shares: its command actions and the selected layers of the active composition.
#pragma once

#include <QList>
#include <QtGlobal>

class QAction;
class QKeySequence;
class QObject;
class QString;

namespace qv::services {
class Session;
}

namespace qv::ui {

// Owned by the parent, named "panels.<actionId>"; an empty key sequence sets no shortcut.
QAction* makePanelAction(QObject* parent, const QString& actionId, const QString& text, const QKeySequence& shortcut);

// The selected layers that the active composition still has, in selection order; empty without one.
QList<qint64> selectedLayerIds(services::Session* session);

} // namespace qv::ui
