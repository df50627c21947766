/*
 * Builds the small pieces panels share: named command actions, auto-raised tool buttons,
 * theme-coloured palettes and dimmed captions. It also lists the selected layers, checked against
 * a snapshot of the active composition. Each factory parents what it creates to the caller's
 * object, so that parent's lifetime governs it.
 */
#include "ui/kit/panel_helpers.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "services/session.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QToolButton>

namespace qv::ui {

QAction* makePanelAction(QObject* parent, const QString& actionId, const QString& text, const QKeySequence& shortcut)
{
    auto* action = new QAction(text, parent);
    // An actionId of "duplicate" yields the object name "panels.duplicate".
    action->setObjectName(QStringLiteral("panels.") + actionId);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

QList<qint64> selectedLayerIds(services::Session* session)
{
    // A session without a project or a selection gives an empty list rather than dereferencing
    // null.
    if (!session || !session->project() || !session->selection())
        return {};
    const model::ProjectSnapshot snapshot = session->project()->snapshot();
    // No active composition, or one the snapshot does not hold, gives null here and so an empty
    // list.
    const model::Composition* composition = snapshot.compositionById(session->selection()->activeComp());
    if (!composition)
        return {};
    QList<qint64> ids;
    // Ids whose layers are gone from the composition are dropped with order kept: selection [3, 7,
    // 9] with layer 7 deleted gives [3, 9].
    for (model::Id id : session->selection()->layers()) {
        if (composition->layerById(id))
            ids.append(id);
    }
    return ids;
}

QToolButton* makeToolButton(QWidget* parent, const QString& name, const QString& icon, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(Theme::icon(icon));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

void setPaletteColor(QWidget* widget, QPalette::ColorRole role, Theme::Role themeRole)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::All, role, Theme::color(themeRole));
    widget->setPalette(palette);
    // The application style sheet colours labels over their palette; it reads these properties instead.
    if (role == QPalette::WindowText && qobject_cast<QLabel*>(widget)) {
        // Both properties are rewritten on every call, so moving a label back to a normal role
        // clears "dim" and leaves "role" empty.
        widget->setProperty("dim", themeRole == Theme::textDim);
        widget->setProperty("role", themeRole == Theme::warning ? QStringLiteral("warning")
                                    : themeRole == Theme::error ? QStringLiteral("error")
                                                                : QString());
    }
}

QLabel* dimmedCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    setPaletteColor(label, QPalette::WindowText, Theme::textDim);
    return label;
}

} // namespace qv::ui
