// TimelinePanel: the dockable timeline. Owns the timeline's controller and its table of commands (one QAction per
// command, "timeline." + id), keeps their enabled states in step with the controller, fills the views' context
// menus from them and turns the reveal shortcuts into reveal requests, pressed once or twice.
#pragma once

#include "ui/kit/panel_interface.h"

#include <QElapsedTimer>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;

namespace qv::ui {

class TimelineController;
class TimelineWidget;

class TimelinePanel : public QObject, public IPanel
{
    Q_OBJECT
    Q_INTERFACES(qv::ui::IPanel)

public:
    // What the enabled and checked predicates see; built anew for each update.
    struct State
    {
        bool hasComp = false;
        int selectedLayers = 0;
        int selectedKeys = 0;
        int selectedProperties = 0;
        int selectedRows = 0;
        bool hasFocusSelection = false;
        bool textLayerSelected = false;
        bool maskedLayerSelected = false;
        bool maskRowSelected = false;
        bool animatorRowSelected = false;
        bool firstLayerHasSource = false;
        bool graphEditorVisible = false;
        bool anythingSelected = false;
        bool anyLayerLocked = false;
        bool workAreaTrimmed = false;
        // The keyboard focus takes Delete, Cut, Paste or Duplicate itself (a text field, another panel's own
        // selection).
        bool focusTakesDelete = false;
        bool focusTakesCut = false;
        bool focusTakesPaste = false;
        bool focusTakesDuplicate = false;
        // The focus is in a place that keeps a selection of its own: the timeline's edit commands stay out.
        bool focusKeepsSelection = false;
    };
    using Predicate = std::function<bool(const State&)>;
    // Milliseconds on a monotonic clock; tests inject their own.
    using Clock = std::function<qint64()>;

    // Presses of the same reveal shortcut closer than this form a double press.
    static constexpr qint64 doublePressInterval = 450;

    explicit TimelinePanel(QObject* parent = nullptr);
    ~TimelinePanel() override;

    // --- IPanel

    QString id() const override;
    QString title() const override;
    QWidget* widget() const override;
    int defaultArea() const override;
    void setContext(const PanelContext& context) override;
    QList<PanelMenuItem> menuItems() const override;
    QObject* object() override;

    // --- The panel's own

    TimelineController* controller() const { return m_controller; }
    // Created on the first call and again after the widget was destroyed, with every action and both menu fillers.
    TimelineWidget* timelineWidget();
    // "copy" and "timeline.copy" name the same action; null when there is none.
    QAction* action(const QString& id) const;
    QAction* createAction(const QString& id, const QString& menu, const QString& submenu, const QString& text,
                          const QList<QKeySequence>& shortcuts, std::function<void()> handler, Predicate enabledWhen);
    void addMenuSeparator(const QString& menu, const QString& submenu);
    void updateActions();
    // The state the last update computed.
    const State& state() const { return m_state; }
    // mode on a single press, doubleMode (when >= 0) on a second press of the same key within the interval.
    void revealKey(const QString& key, int mode, int doubleMode);
    // kind: "layer", "edit", "keyframe", "ruler" or "new"; any other adds nothing.
    void populateContextMenu(QMenu* menu, const QString& kind);
    // The menu items of one window menu, optionally of one submenu, into menu; flat puts submenu items straight in.
    void addMenuItems(QMenu* menu, const QString& title, const QString& submenuFilter, bool flat);
    void setRevealClock(Clock clock);
    // Edit > Delete, Cut, Paste and Duplicate: the focused widget gets the key when it takes it itself; while the
    // focus is in a place with a selection of its own, nothing happens; otherwise the timeline's command runs.
    void deleteFromFocus();
    void cutFromFocus();
    void pasteFromFocus();
    void duplicateFromFocus();

private:
    // The command table, in menu order (timeline_panel_actions.cpp).
    void createActions();
    void createEditActions();
    void createCompositionActions();
    void createLayerActions();
    void createAnimationActions();
    void addLayerMarker();
    // Adds the listed actions by id; an empty id adds a separator, an unknown one nothing.
    void addActionsById(QMenu* menu, const QStringList& ids);
    // Hands the key to the focused widget when it takes it; true when the timeline's own command is to run.
    bool timelineTakesKey(QKeyCombination combination) const;

    TimelineController* m_controller = nullptr;
    QPointer<TimelineWidget> m_widget;
    // The same widget for the focus checks: focus changes while it is being destroyed, when it is no longer a
    // TimelineWidget but still a QWidget.
    QPointer<QWidget> m_focusArea;
    QList<PanelMenuItem> m_menuItems;
    QHash<QString, QAction*> m_actions;
    QHash<QAction*, Predicate> m_enabledWhen;
    QHash<QAction*, Predicate> m_checkedWhen;
    QString m_lastRevealKey;
    qint64 m_lastRevealTime = 0;
    State m_state;
    QElapsedTimer m_monotonic;
    Clock m_clock;
};

// The main window's factory: one timeline panel, parented to the main window.
QList<IPanel*> createTimelinePanels(QWidget* mainWindow);

} // namespace qv::ui
