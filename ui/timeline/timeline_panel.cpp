/*
 * Builds the timeline's command actions, then keeps them in step with the app by rebuilding a
 * State snapshot whenever the controller reports a change or the keyboard focus moves, and running
 * each action's enabled and checked predicates over it. The timeline widget is created lazily and
 * receives every action, plus one menu filler that both the outline and the time graph call to
 * build their context menus from the same action table. Edit commands first probe the focused
 * widget with a ShortcutOverride event: a widget that takes the key gets a synthetic press and
 * release instead, and focus inside another item view blocks the command. Reveal shortcuts are
 * timed on a monotonic or injected clock to tell single presses from double presses.
 */
#include "ui/timeline/timeline_panel.h"

#include "model/composition.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "ui/kit/theme.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_widget.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>

#include <utility>

namespace qv::ui {

namespace {

// The four edit keys whose ownership is probed; they are the same combinations the Delete, Cut,
// Paste and Duplicate actions use as shortcuts.
const QKeyCombination deleteKey(Qt::Key_Delete);
const QKeyCombination cutKey(Qt::CTRL | Qt::Key_X);
const QKeyCombination pasteKey(Qt::CTRL | Qt::Key_V);
const QKeyCombination duplicateKey(Qt::CTRL | Qt::Key_D);

// Asks the focused widget, as the shortcut map does before a window shortcut fires, whether it takes the key.
bool focusTakesKey(QWidget* focus, QKeyCombination combination)
{
    // With no focus widget nothing can claim the key, so the probe reports it as free.
    if (!focus)
        return false;
    // A QEvent starts out accepted, so the probe is ignored before sending; it then reports true
    // only when the focused widget accepts the override while handling it.
    QKeyEvent probe(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers());
    probe.ignore();
    QApplication::sendEvent(focus, &probe);
    return probe.isAccepted();
}

void sendKey(QWidget* focus, QKeyCombination combination)
{
    // A full press and release pair, so the focused widget reacts as if the user had typed the
    // key; this replaces the window shortcut that would otherwise have run.
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(focus, &release);
}

// A list or tree of another panel (Render Queue, Effects & Presets, ...) holds its own selection, even when it has
// no command for Delete.
bool inOtherItemView(const QWidget* focus, const QWidget* timeline)
{
    // Focus on the timeline widget or anywhere inside it never counts as another view; with no
    // timeline widget yet, only the ancestor walk below decides.
    if (!focus || (timeline && (timeline == focus || timeline->isAncestorOf(focus))))
        return false;
    // The walk goes up from the focus widget itself, so a widget nested inside a list or tree view
    // also counts.
    for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractItemView*>(widget))
            return true;
    }
    return false;
}

// Text fields, Effect Controls, the Project panel's tree and other panels' lists.
bool focusKeepsSelection(QWidget* focus, const QWidget* timeline)
{
    // Taking any one of the four keys is enough; the focus is then treated as holding its own
    // selection even for commands whose key it does not take.
    for (const QKeyCombination& key : {deleteKey, cutKey, pasteKey, duplicateKey}) {
        if (focusTakesKey(focus, key))
            return true;
    }
    return inOtherItemView(focus, timeline);
}

} // namespace

// Order matters: the timer starts before revealKey can read it, and the controller exists before
// createActions, whose handlers capture it.
TimelinePanel::TimelinePanel(QObject* parent) : QObject(parent)
{
    m_monotonic.start();
    Theme::initResources();
    m_controller = new TimelineController(this);
    createActions();
    connect(m_controller, &TimelineController::selectionChanged, this, &TimelinePanel::updateActions);
    connect(m_controller, &TimelineController::projectChanged, this, &TimelinePanel::updateActions);
    connect(m_controller, &TimelineController::compChanged, this, &TimelinePanel::updateActions);
    connect(m_controller, &TimelineController::stateChanged, this, &TimelinePanel::updateActions);
    connect(m_controller, &TimelineController::playbackChanged, this, &TimelinePanel::updateActions);
    // Delete and Cut follow the keyboard focus from panel to panel.
    connect(qApp, &QApplication::focusChanged, this, &TimelinePanel::updateActions);
    // A QAction starts out enabled, so this first pass gives every action with a predicate its
    // real initial state.
    updateActions();
}

// The dock owns the widget; the controller goes with the panel's children.
// The widget reads the controller that goes with the panel; one still alive (docked or not) goes first.
TimelinePanel::~TimelinePanel()
{
    // QPointer turns null once the dock has already destroyed the widget, so only a widget that is
    // still alive is deleted here; deleting null does nothing.
    delete m_widget.data();
}

QString TimelinePanel::id() const
{
    return QStringLiteral("timeline");
}

QString TimelinePanel::title() const
{
    return tr("Timeline");
}

QWidget* TimelinePanel::widget() const
{
    // widget() is const in the interface, but the widget is built on first request, so constness
    // is cast away here.
    return const_cast<TimelinePanel*>(this)->timelineWidget();
}

int TimelinePanel::defaultArea() const
{
    return Qt::BottomDockWidgetArea;
}

void TimelinePanel::setContext(const PanelContext& context)
{
    m_controller->setContext(context);
    updateActions();
}

QList<PanelMenuItem> TimelinePanel::menuItems() const
{
    return m_menuItems;
}

QObject* TimelinePanel::object()
{
    return this;
}

TimelineWidget* TimelinePanel::timelineWidget()
{
    // The QPointer turns null when the widget is destroyed, which makes the next call build a new
    // one.
    if (!m_widget) {
        auto* widget = new TimelineWidget(m_controller);
        m_widget = widget;
        m_focusArea = widget;
        // The actions stay owned by the panel; adding them to the widget is what lets their
        // window-context shortcuts fire in the widget's window.
        widget->addActions(QList<QAction*>(m_actions.cbegin(), m_actions.cend()));
        // One filler, capturing the panel, serves both views; the kind string they pass chooses
        // the item set in populateContextMenu.
        const auto filler = [this](QMenu* menu, const QString& kind) { populateContextMenu(menu, kind); };
        if (TimelineOutline* outline = widget->outline())
            outline->menuFiller = filler;
        if (TimeGraph* graph = widget->timeGraph())
            graph->menuFiller = filler;
    }
    return m_widget;
}

QAction* TimelinePanel::action(const QString& id) const
{
    // Example: "copy" becomes "timeline.copy", and "timeline.copy" is used unchanged; an unknown
    // id gives null from QHash::value.
    static const QString prefix = QStringLiteral("timeline.");
    return m_actions.value(id.startsWith(prefix) ? id : prefix + id);
}

QAction* TimelinePanel::createAction(const QString& id, const QString& menu, const QString& submenu,
                                     const QString& text, const QList<QKeySequence>& shortcuts,
                                     std::function<void()> handler, Predicate enabledWhen)
{
    // Parented to the panel, so every action lives exactly as long as the panel. The object name
    // doubles as the key in m_actions, so registering an id twice leaves the later action in the
    // hash while both stay in the menu list.
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("timeline.") + id);
    if (!shortcuts.isEmpty())
        action->setShortcuts(shortcuts);
    // Window context: the shortcut fires whenever the window holding the widget is active, not
    // only while the timeline has focus.
    action->setShortcutContext(Qt::WindowShortcut);
    // A null handler leaves the action unconnected, so triggering it does nothing.
    if (handler)
        connect(action, &QAction::triggered, this, std::move(handler));
    m_menuItems.append({menu, submenu, action});
    m_actions.insert(action->objectName(), action);
    // An action with no predicate is never enabled or disabled by updateActions.
    if (enabledWhen)
        m_enabledWhen.insert(action, std::move(enabledWhen));
    return action;
}

void TimelinePanel::addMenuSeparator(const QString& menu, const QString& submenu)
{
    // A null action marks a separator; addMenuItems turns it into a menu separator at that
    // position.
    m_menuItems.append({menu, submenu, nullptr});
}

void TimelinePanel::updateActions()
{
    // Built fresh each time, so every field keeps its default (false or 0) when there is no comp
    // or no selection.
    State s;
    const model::Composition* comp = m_controller->comp();
    s.hasComp = comp != nullptr;
    model::Selection* selection = m_controller->selection();
    if (comp && selection) {
        const QList<model::Id> layerIds = m_controller->selectedLayerIds();
        const QList<TimelineController::SelectedProperty>& rows = m_controller->propertySelection();
        s.selectedLayers = int(layerIds.size());
        s.selectedKeys = int(m_controller->selectedKeys().size());
        s.selectedProperties = int(m_controller->selectedPropertyRefs().size());
        s.selectedRows = int(rows.size());
        s.hasFocusSelection = m_controller->selectionFocus() != 0;
        s.graphEditorVisible = std::as_const(*m_controller).viewState().graphEditorVisible;
        // One walk over the stack; the first selected layer in stack order is the first of layerIds.
        const QSet<model::Id> chosen(layerIds.cbegin(), layerIds.cend());
        bool first = true;
        for (const auto& layer : comp->layers) {
            if (!layer)
                continue;
            // Lock state is collected from every layer in the comp, selected or not, for Unlock
            // All Layers.
            s.anyLayerLocked = s.anyLayerLocked || layer->switches.locked;
            if (!chosen.contains(layer->id))
                continue;
            s.textLayerSelected = s.textLayerSelected || layer->type == model::LayerTypeText;
            s.maskedLayerSelected = s.maskedLayerSelected || !layer->masks.isEmpty();
            // The source id 0 stands for no source; only the first selected layer in stack order
            // decides this flag.
            if (first)
                s.firstLayerHasSource = layer->source != 0;
            first = false;
        }
        for (const TimelineController::SelectedProperty& row : rows) {
            const int kind = Timeline::pathKind(row.path);
            s.maskRowSelected = s.maskRowSelected || kind == Timeline::PathKindMask;
            s.animatorRowSelected = s.animatorRowSelected || kind == Timeline::PathKindTextAnimator;
        }
        // This counts selection entries that have no row in the outline as well (properties,
        // keyframes, masks, path vertices), so Deselect All stays enabled for them.
        s.anythingSelected = s.selectedLayers >= 1 || s.selectedRows >= 1 || !selection->properties().isEmpty() ||
                             !selection->keyframes().isEmpty() || !selection->masks().isEmpty() ||
                             !selection->pathVertices().isEmpty();
        // The 1e-9 margin absorbs floating-point noise. Example: with a duration of 10, a work
        // area of (0, 10) counts as untrimmed, while (0.5, 10) counts as trimmed.
        s.workAreaTrimmed = comp->workArea.first > 1e-9 || comp->workArea.second < comp->duration - 1e-9;
    }
    // The focus checks run even without a comp, so the edit commands can still hand their keys to
    // a text field.
    QWidget* focus = QApplication::focusWidget();
    s.focusTakesDelete = focusTakesKey(focus, deleteKey);
    s.focusTakesCut = focusTakesKey(focus, cutKey);
    s.focusTakesPaste = focusTakesKey(focus, pasteKey);
    s.focusTakesDuplicate = focusTakesKey(focus, duplicateKey);
    s.focusKeepsSelection = focusKeepsSelection(focus, m_focusArea.data());
    // Stored before the predicates run, so state() always matches the enabled states set below.
    m_state = s;

    for (auto it = m_enabledWhen.cbegin(); it != m_enabledWhen.cend(); ++it) {
        const bool enabled = it.value()(s);
        if (enabled != it.key()->isEnabled())
            it.key()->setEnabled(enabled);
    }
    // Checked states are applied on every pass, whatever their current value.
    for (auto it = m_checkedWhen.cbegin(); it != m_checkedWhen.cend(); ++it)
        it.key()->setChecked(it.value()(s));
}

// Example: M at 1000 ms, then again at 1300 ms: 300 < 450, so the second press uses doubleMode.
// The stored key is then cleared, so a third press at 1500 ms counts as a single press again.
void TimelinePanel::revealKey(const QString& key, int mode, int doubleMode)
{
    // A monotonic clock: a wall-clock step must not turn two presses into one double press.
    const qint64 now = m_clock ? m_clock() : m_monotonic.elapsed();
    const bool isDouble = doubleMode >= 0 && key == m_lastRevealKey && now - m_lastRevealTime < doublePressInterval;
    m_lastRevealKey = isDouble ? QString() : key;
    m_lastRevealTime = now;
    // Shift makes only a single press additive; a double press always replaces what is shown.
    const bool additive = !isDouble && QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    m_controller->reveal(TlReveal(isDouble ? doubleMode : mode), additive);
}

// "layer" lists the whole Layer menu with its submenus, then the edit commands after a separator;
// "new" lists only the items of the New submenu, flattened.
void TimelinePanel::populateContextMenu(QMenu* menu, const QString& kind)
{
    if (!menu)
        return;
    if (kind == QLatin1String("layer")) {
        addMenuItems(menu, QStringLiteral("Layer"), QString(), false);
        // The leading empty id puts a separator between the Layer menu items and the edit
        // commands.
        addActionsById(menu, {QString(), QStringLiteral("copy"), QStringLiteral("cut"), QStringLiteral("paste"),
                              QStringLiteral("duplicate"), QStringLiteral("splitLayer"), QStringLiteral("delete")});
    } else if (kind == QLatin1String("edit")) {
        addActionsById(menu, {QStringLiteral("copy"), QStringLiteral("cut"), QStringLiteral("paste"),
                              QStringLiteral("duplicate"), QStringLiteral("delete")});
    } else if (kind == QLatin1String("keyframe")) {
        addActionsById(menu, {QStringLiteral("keyframeInterpolation"), QStringLiteral("keyframeVelocity"),
                              QStringLiteral("toggleHold"), QString(), QStringLiteral("easyEase"),
                              QStringLiteral("easyEaseIn"), QStringLiteral("easyEaseOut"),
                              QStringLiteral("timeReverseKeyframes")});
    } else if (kind == QLatin1String("ruler")) {
        addActionsById(menu, {QStringLiteral("addCompMarker"), QStringLiteral("trimCompToWorkArea"),
                              QStringLiteral("goToTime"), QString(), QStringLiteral("workAreaStart"),
                              QStringLiteral("workAreaEnd")});
    } else if (kind == QLatin1String("new")) {
        addMenuItems(menu, QStringLiteral("Layer"), tr("New"), true);
        addActionsById(menu, {QString(), QStringLiteral("paste")});
    }
}

void TimelinePanel::addMenuItems(QMenu* menu, const QString& title, const QString& submenuFilter, bool flat)
{
    // All items of one submenu title land in one submenu, placed where the first of them appeared.
    QHash<QString, QMenu*> submenus;
    for (const PanelMenuItem& item : std::as_const(m_menuItems)) {
        if (item.menu != title || (!submenuFilter.isEmpty() && item.submenu != submenuFilter))
            continue;
        QMenu* target = menu;
        if (!item.submenu.isEmpty() && !flat) {
            // A reference into the hash: the first item with a given submenu title creates that
            // submenu, and later items with the same title reuse it.
            QMenu*& sub = submenus[item.submenu];
            if (!sub)
                sub = menu->addMenu(item.submenu);
            target = sub;
        }
        if (item.action)
            target->addAction(item.action);
        else
            target->addSeparator();
    }
}

// Returns false after forwarding the key, so the widget handles it and the timeline command does
// not also run.
bool TimelinePanel::timelineTakesKey(QKeyCombination combination) const
{
    QWidget* focus = QApplication::focusWidget();
    if (focusTakesKey(focus, combination)) {
        sendKey(focus, combination);
        return false;
    }
    // Reached only when the focus does not take the key; inside another panel's list, tree or text
    // field the command is dropped.
    return !focusKeepsSelection(focus, m_focusArea.data());
}

void TimelinePanel::deleteFromFocus()
{
    if (timelineTakesKey(deleteKey))
        m_controller->deleteSelected();
}

void TimelinePanel::cutFromFocus()
{
    if (timelineTakesKey(cutKey))
        m_controller->cut();
}

void TimelinePanel::pasteFromFocus()
{
    if (timelineTakesKey(pasteKey))
        m_controller->paste();
}

void TimelinePanel::duplicateFromFocus()
{
    if (timelineTakesKey(duplicateKey))
        m_controller->duplicate();
}

// An empty clock makes revealKey fall back to the panel's own elapsed timer.
void TimelinePanel::setRevealClock(Clock clock)
{
    m_clock = std::move(clock);
}

void TimelinePanel::addActionsById(QMenu* menu, const QStringList& ids)
{
    for (const QString& id : ids) {
        if (id.isEmpty())
            menu->addSeparator();
        else if (QAction* found = action(id))
            menu->addAction(found);
    }
}

// Parented to the main window, so the panel and the actions it owns are destroyed with it.
QList<IPanel*> createTimelinePanels(QWidget* mainWindow)
{
    return {new TimelinePanel(mainWindow)};
}

} // namespace qv::ui
