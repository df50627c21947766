/*
 * Hosts one viewer widget as a panel and owns the viewer's actions. addAction and addSeparator
 * fill both the id-keyed action map and the menu item list, and updateActions copies the scene's
 * and the viewer's state into the actions' checked and enabled flags. setContext hands the context
 * to the viewer, builds the actions on the first call, and connects the viewer, ui state and tool
 * settings signals that rerun updateActions. An application-wide filter watches key releases to
 * end a held snapshot view. The open and show calls go to the viewer first and then ask the
 * context to show this panel.
 */
#include "ui/viewer/viewer_panel.h"
#include "model/composition.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_path_commands.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace qv::ui {

ViewerPanel::ViewerPanel(ToolSettings* settings, QObject* parent) : QObject(parent), m_toolSettings(settings)
{
    setObjectName(QStringLiteral("viewerPanel"));
    // Made without a parent; the destructor deletes it only while it still has none.
    m_viewer = new ViewerWidget();
    m_viewer->setObjectName(QStringLiteral("viewer"));
}

ViewerPanel::~ViewerPanel()
{
    // Never docked: nothing else owns it.
    if (m_viewer && !m_viewer->parent())
        delete m_viewer.data();
}

QString ViewerPanel::id() const
{
    return QStringLiteral("viewer");
}

QString ViewerPanel::title() const
{
    return tr("Composition");
}

QWidget* ViewerPanel::widget() const
{
    return m_viewer;
}

int ViewerPanel::defaultArea() const
{
    return 0;
}

QList<PanelMenuItem> ViewerPanel::menuItems() const
{
    return m_menuItems;
}

QObject* ViewerPanel::object()
{
    return this;
}

ViewerWidget* ViewerPanel::viewerWidget() const
{
    return m_viewer;
}

QAction* ViewerPanel::action(const QString& id) const
{
    // Actions are keyed by their object name, which carries the viewer. prefix.
    return m_actions.value(QStringLiteral("viewer.") + id);
}

void ViewerPanel::setContext(const PanelContext& context)
{
    m_context = context;
    if (m_viewer)
        m_viewer->setContext(context, m_toolSettings);
    // The first call is recognised by an empty menu item list.
    const bool first = m_menuItems.isEmpty();
    if (first) {
        buildActions();
        // Shortcuts fire anywhere in the window, so their key releases are watched application-wide.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    // Unique connections: a second context does not make every update run twice.
    if (m_viewer) {
        connect(m_viewer, &ViewerWidget::optionsChanged, this, &ViewerPanel::updateActions, Qt::UniqueConnection);
        connect(m_viewer, &ViewerWidget::commandStateChanged, this, &ViewerPanel::updateActions, Qt::UniqueConnection);
    }
    if (context.uiState)
        connect(context.uiState, &UiState::toolChanged, this, &ViewerPanel::updateActions, Qt::UniqueConnection);
    if (m_toolSettings)
        connect(m_toolSettings, &ToolSettings::penModeChanged, this, &ViewerPanel::updateActions, Qt::UniqueConnection);
    // The actions reflect the new context at once, not only after the next signal.
    updateActions();
}

QAction* ViewerPanel::addAction(const QString& menu, const QString& submenu, const QString& id, const QString& text,
                                const QKeySequence& shortcut, bool checkable)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("viewer.") + id);
    action->setCheckable(checkable);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // With a window context, the shortcut works wherever the focus is inside the viewer's
        // window.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    m_actions.insert(action->objectName(), action);
    // A menu item keeps its menu and submenu names; a null action marks a separator.
    m_menuItems.append({menu, submenu, action});
    return action;
}

void ViewerPanel::addSeparator(const QString& menu, const QString& submenu)
{
    m_menuItems.append({menu, submenu, nullptr});
}

void ViewerPanel::raise()
{
    // Without a showPanel callback, nothing is raised.
    if (m_context.showPanel)
        m_context.showPanel(id());
}

void ViewerPanel::showCompositionViewer()
{
    if (!m_viewer)
        return;
    m_viewer->showCompositionViewer();
    raise();
}

bool ViewerPanel::openLayerViewer(qlonglong layerId)
{
    // The panel is raised only if the viewer actually opened the layer.
    if (!m_viewer || !m_viewer->openLayerViewer(layerId))
        return false;
    raise();
    return true;
}

bool ViewerPanel::openFootageViewer(qlonglong itemId)
{
    if (!m_viewer || !m_viewer->openFootageViewer(itemId))
        return false;
    raise();
    return true;
}

bool ViewerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyRelease || !m_viewer)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Auto-repeat releases arrive while the key is still held, so they must not end the snapshot
    // view.
    if (key->isAutoRepeat())
        return false;
    // For snapshots 1 to 4, a checked show action whose first shortcut key matches the released
    // key is unchecked and the viewer gets showSnapshot(-1). Returning false lets the release
    // continue to its target.
    for (int n = 1; n <= 4; ++n) {
        QAction* show = action(QStringLiteral("showSnapshot%1").arg(n));
        if (!show || !show->isChecked() || show->shortcut().isEmpty() ||
            show->shortcut()[0].key() != Qt::Key(key->key()))
            continue;
        show->setChecked(false);
        m_viewer->showSnapshot(-1);
        updateActions();
    }
    return false;
}

void ViewerPanel::updateActions()
{
    // Nothing can be updated before the actions exist.
    if (m_menuItems.isEmpty() || !m_viewer)
        return;
    ViewerWidget& viewer = *m_viewer;
    const ViewerScene& scene = *viewer.scene();
    // A composition counts as shown with a session and a nonzero active composition;
    // compositionView also requires viewer kind 0.
    const bool compositionShown = m_context.session && scene.activeCompId() != 0;
    const bool compositionView = compositionShown && scene.viewerKind == 0;
    const QString toolId = m_context.uiState ? m_context.uiState->toolId() : QString();

    for (const char* id : {"zoomIn", "zoomOut", "zoom100", "zoomFit", "zoomFitUpTo100"})
        action(QString::fromLatin1(id))->setEnabled(compositionShown);

    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QAction* a = it.value();
        // mid(7) strips the 7-character viewer. prefix.
        const QString id = it.key().mid(7);
        const QVariant data = a->data();
        // Prefix tests pick the action family, and each family reads its value from data(): a
        // resolution, a channel, a snapshot number or a tool id.
        if (id.startsWith(QLatin1String("resolution"))) {
            a->setChecked(data.toInt() == scene.resolution);
        } else if (id.startsWith(QLatin1String("channel"))) {
            a->setChecked(data.toInt() == scene.channel);
        } else if (id.startsWith(QLatin1String("showSnapshot"))) {
            a->setEnabled(viewer.hasSnapshot(data.toInt()));
            a->setChecked(viewer.shownSnapshot() == data.toInt());
        } else if (id.startsWith(QLatin1String("takeSnapshot"))) {
            a->setEnabled(compositionShown);
        } else if (id.startsWith(QLatin1String("nudge"))) {
            a->setEnabled(viewer.canNudge());
        } else if (id == QLatin1String("toolShape")) {
            a->setChecked(isShapeTool(toolId));
        } else if (id.startsWith(QLatin1String("tool"))) {
            a->setChecked(data.toString() == toolId);
        }
    }

    // The view option flags are copied straight from the scene into the matching checkable
    // actions.
    const std::pair<const char*, bool> options[] = {
        {"transparencyGrid", scene.transparencyGrid},
        {"safeAreas", scene.titleActionSafe},
        {"grid", scene.showGrid},
        {"snapToGrid", scene.snapToGrid},
        {"rulers", scene.showRulers},
        {"guides", scene.showGuides},
        {"snapToGuides", scene.snapToGuides},
        {"lockGuides", scene.lockGuides},
        {"layerControls", scene.showLayerControls},
    };
    for (const auto& [id, on] : options)
        action(QString::fromLatin1(id))->setChecked(on);

    QAction* roi = action(QStringLiteral("regionOfInterest"));
    // Checked while a region is enabled or still waiting to be drawn.
    roi->setChecked(scene.roiEnabled || scene.roiPending);
    roi->setEnabled(compositionView);
    action(QStringLiteral("clearGuides"))
        ->setEnabled(compositionView && viewer.guidesOverlay() && !viewer.guidesOverlay()->guides().isEmpty());

    const bool editable = viewer.hasEditableLayers();
    for (const char* id : {"centerInView", "centerAnchorPoint", "fitToComp", "fitToCompWidth", "fitToCompHeight",
                           "flipHorizontal", "flipVertical", "resetTransform"})
        action(QString::fromLatin1(id))->setEnabled(editable);

    PathOverlay* paths = viewer.pathOverlay();
    // Path commands need a shown composition and targets from the path overlay.
    const bool pathFlag = compositionShown && PathCommands::hasCommandTargets(paths);
    QAction* closed = action(QStringLiteral("pathClosed"));
    closed->setEnabled(pathFlag);
    closed->setChecked(pathFlag && PathCommands::allCommandTargetsClosed(paths));
    action(QStringLiteral("setFirstVertex"))->setEnabled(compositionShown && PathCommands::canSetFirstVertex(paths));
    QAction* freeTransform = action(QStringLiteral("freeTransformPoints"));
    freeTransform->setEnabled(pathFlag);
    // Free transform's checked state follows the overlay even while the action is disabled.
    freeTransform->setChecked(PathCommands::isFreeTransform(paths));

    // Saving a frame is offered only in the composition viewer.
    action(QStringLiteral("saveFrame"))->setEnabled(compositionView);
}

} // namespace qv::ui
