/*
 * Checks the timeline panel's action table and how its actions are enabled. Each test builds a
 * fresh TimelinePanel on the inherited context and changes the project, the selection or the
 * controller. It then calls updateActions and reads isEnabled, or triggers an action and checks
 * markers, dialogs and the undo history. The scripted dialogs answer any marker dialog an action
 * opens, so every test runs without user input. The checks look at menu items, object names,
 * shortcuts, predicates per selection, the graph editor's check state and how Add Marker treats a
 * time that already has a marker.
 */
#include "ui/timeline/timeline_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/property_ref.h"
#include "support/model_printers.h"
#include "support/timeline_fixture.h"
#include "support/ui_fixtures.h"
#include "ui/kit/panel_context.h"
#include "ui/timeline/timeline_controller.h"

#include <QAction>
#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QMap>
#include <QPlainTextEdit>
#include <QSet>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace timeline_actions_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelinePanel;

// Fixture shared by every test below. It adds a panel bound to the base fixture's context. It also
// adds a ScriptedDialogs that the tests arm through answer() or close() and count through its
// dialogs list.
class TimelineActionsTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // A fatal failure in the base setup leaves no context to bind to, so the panel is not
        // built. TearDown's reset of an empty unique_ptr is harmless.
        if (HasFatalFailure())
            return;
        panel = std::make_unique<TimelinePanel>();
        // The panel only reflects a composition and a selection once it has a context, so this
        // must come before any test reads an action.
        panel->setContext(context);
    }

    void TearDown() override
    {
        // The panel is released before the base fixture tears down, so it never outlives the
        // context it was given.
        panel.reset();
        TimelineTest::TearDown();
    }

    bool enabled(const char* id) const
    {
        // action() takes the short id, such as "copy". A missing action fails the test here and
        // also counts as disabled, so callers get a plain bool.
        QAction* found = panel->action(QLatin1String(id));
        EXPECT_NE(found, nullptr) << id;
        return found && found->isEnabled();
    }

    // The ids of the enabled actions, without the prefix.
    QSet<QString> enabledIds() const
    {
        QSet<QString> ids;
        for (const ui::PanelMenuItem& item : panel->menuItems()) {
            // Menu items with a null action are separators and are skipped. mid(9) drops the
            // 9-character "timeline." prefix, so "timeline.copy" becomes "copy", matching the ids
            // the tests list.
            if (item.action && item.action->isEnabled())
                ids.insert(item.action->objectName().mid(9));
        }
        return ids;
    }

    test::ScriptedDialogs dialogs;
    std::unique_ptr<TimelinePanel> panel;
};

// Walks every menu item once. Separators are counted per menu. Each action must have a unique
// object name with the "timeline." prefix and a window-wide shortcut context, and must be
// reachable through action() by that full name. No key sequence may belong to two actions.
TEST_F(TimelineActionsTest, TheTableMakesEveryActionOnceWithItsOwnShortcuts)
{
    QMap<QString, int> actionsPerMenu;
    QMap<QString, int> separatorsPerMenu;
    QSet<QString> names;
    QHash<QKeySequence, QString> owners;
    for (const ui::PanelMenuItem& item : panel->menuItems()) {
        if (!item.action) {
            ++separatorsPerMenu[item.menu];
            continue;
        }
        ++actionsPerMenu[item.menu];
        const QString name = item.action->objectName();
        EXPECT_TRUE(name.startsWith(QLatin1String("timeline."))) << name.toStdString();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        EXPECT_EQ(item.action->shortcutContext(), Qt::WindowShortcut) << name.toStdString();
        EXPECT_EQ(panel->action(name), item.action);
        for (const QKeySequence& sequence : item.action->shortcuts()) {
            // owners maps each sequence to the first action that claimed it, so a clash reports
            // both names.
            EXPECT_FALSE(owners.contains(sequence))
                << sequence.toString().toStdString() << ": " << owners.value(sequence).toStdString() << " and "
                << name.toStdString();
            owners.insert(sequence, name);
        }
    }
    EXPECT_EQ(actionsPerMenu,
              (QMap<QString, int>{{"Edit", 8}, {"Composition", 30}, {"Layer", 100}, {"Animation", 35}}));
    EXPECT_EQ(separatorsPerMenu,
              (QMap<QString, int>{{"Edit", 1}, {"Composition", 1}, {"Layer", 11}, {"Animation", 4}}));
    // The menus hold 8 + 30 + 100 + 35 = 173 actions, and the panel owns 173 QAction children. So
    // no action exists outside the menu table.
    EXPECT_EQ(panel->findChildren<QAction*>().size(), 173);

    // The short id and the prefixed name resolve to the same action, and an unknown id yields null
    // rather than a fallback.
    ASSERT_NE(panel->action(QStringLiteral("copy")), nullptr);
    EXPECT_EQ(panel->action(QStringLiteral("copy")), panel->action(QStringLiteral("timeline.copy")));
    EXPECT_EQ(panel->action(QStringLiteral("copy"))->objectName(), QStringLiteral("timeline.copy"));
    EXPECT_EQ(panel->action(QStringLiteral("nothing")), nullptr);

    // Texts and shortcuts of a few rows of each kind, families included.
    const struct
    {
        const char* id;
        const char* text;
        QList<QKeySequence> shortcuts;
    } rows[] = {
        {"delete", "Delete", {QKeySequence(Qt::Key_Delete)}},
        {"addMarker", "Add Marker", {QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk)}},
        {"compMarker3", "Set Composition Marker 3", {QKeySequence(Qt::SHIFT | Qt::Key_3)}},
        {"revealPosition", "Position", {QKeySequence(Qt::Key_P), QKeySequence(Qt::SHIFT | Qt::Key_P)}},
        {"revealMasks", "Mask Path (twice: all mask properties)", {QKeySequence(Qt::Key_M)}},
        {"maskMode.subtract", "Subtract", {}},
        {"blend.colorBurn", "Color Burn", {}},
        {"blend.alphaAdd", "Alpha Add", {}},
        {"trackMatte.alphaInverted", "Alpha Inverted Matte", {}},
        {"animateText.tracking", "Tracking Amount", {}},
        {"addAnchorPointKey", "Anchor Point", {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_A)}},
        {"graphEditor", "Graph Editor", {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
    };
    // QList comparison is ordered, so revealPosition must list P before Shift+P. The dotted family
    // members, such as maskMode.subtract, must have no shortcut at all.
    for (const auto& row : rows) {
        QAction* found = panel->action(QLatin1String(row.id));
        ASSERT_NE(found, nullptr) << row.id;
        EXPECT_EQ(found->text(), QString::fromUtf8(row.text)) << row.id;
        EXPECT_EQ(found->shortcuts(), row.shortcuts) << row.id;
    }
    // Only checkable actions can carry the on/off state that the graph editor test reads back.
    EXPECT_TRUE(panel->action(QStringLiteral("graphEditor"))->isCheckable());
}

// The expected set is compared as a whole. Any extra enabled action fails, so this is the complete
// list of the 50 actions available with a composition and nothing selected.
TEST_F(TimelineActionsTest, WithoutACompositionAllAreDisabledAndWithOneNothingSelectedOnlyTheCompositionRows)
{
    // An empty composition with a whole-length work area and no locked layer.
    const Id empty = addComposition();
    selection().setActiveComp(empty);
    // The active composition in the selection is what the controller shows, so this proves the
    // panel now has a composition.
    ASSERT_EQ(panel->controller()->compId(), empty);
    selection().setLayers({});
    // Enabled states are only refreshed by updateActions, so it must run after the selection
    // change and before reading them.
    panel->updateActions();
    const QSet<QString> compRows = {"paste",
                                    "splitLayer",
                                    "selectAll",
                                    "addCompMarker",
                                    "play",
                                    "goToStart",
                                    "goToEnd",
                                    "nextFrame",
                                    "previousFrame",
                                    "forward10Frames",
                                    "back10Frames",
                                    "previousKeyframe",
                                    "nextKeyframe",
                                    "goToTime",
                                    "workAreaStart",
                                    "workAreaEnd",
                                    "addMarker",
                                    "compMarker0",
                                    "compMarker1",
                                    "compMarker2",
                                    "compMarker3",
                                    "compMarker4",
                                    "compMarker5",
                                    "compMarker6",
                                    "compMarker7",
                                    "compMarker8",
                                    "compMarker9",
                                    "zoomTimeIn",
                                    "zoomTimeOut",
                                    "zoomToFrames",
                                    "newText",
                                    "newSolid",
                                    "newNull",
                                    "newShape",
                                    "newAdjustment",
                                    "selectPreviousLayer",
                                    "selectNextLayer",
                                    "revealAnchorPoint",
                                    "revealPosition",
                                    "revealScale",
                                    "revealRotation",
                                    "revealOpacity",
                                    "revealMasks",
                                    "revealMaskFeather",
                                    "revealEffects",
                                    "revealAudio",
                                    "revealKeyframes",
                                    "revealAnimation",
                                    "revealModified",
                                    "graphEditor"};
    EXPECT_EQ(enabledIds(), compRows);

    // The tab list is copied first because closeTab changes the controller's list while the loop
    // walks it.
    for (const Id tab : QList<Id>(panel->controller()->tabs()))
        panel->controller()->closeTab(tab);
    ASSERT_EQ(panel->controller()->comp(), nullptr);
    // No updateActions call follows: closing the last tab on its own must leave every action
    // disabled.
    EXPECT_EQ(enabledIds(), QSet<QString>());
}

// Each case sets up a state, refreshes the actions and checks only the actions it lists. The
// composition is 10 s long, so a work area from 0.5e-9 to 10 − 0.5e-9 counts as whole within the
// 1e-9 tolerance, which disables trimming.
TEST_F(TimelineActionsTest, PredicatesFollowTheSelectionAndTheComposition)
{
    const Id comp = sample.mainComp;
    const QString position = QStringLiteral("transform.position");
    // Builds a reference to a key on Plain's position at time t, within the main composition.
    const auto key = [&](double t) { return model::KeyRef{comp, sample.plainLayer, position, t}; };
    const struct
    {
        const char* name;
        std::function<void()> setup;
        QMap<const char*, bool> expected;
    } cases[] = {
        {"nothing selected",
         [&] {},
         {{"copy", false},
          {"duplicate", false},
          {"deselectAll", false},
          {"unlockAll", true},
          {"trimCompToWorkArea", true},
          {"convertExpressionToKeyframes", false}}},
        {"one key",
         [&] { selection().setKeyframes({key(1.0)}); },
         {{"toggleHold", true}, {"timeReverseKeyframes", false}, {"copy", true}, {"deselectAll", true}}},
        {"two keys",
         [&] {
             selection().setKeyframes({key(1.0), key(4.0)});
         },
         {{"timeReverseKeyframes", true}}},
        {"property rows without layers",
         [&] {
             panel->controller()->setSelectedProperties({{sample.plainLayer, position}});
         },
         {{"duplicate", true}, {"copy", true}, {"goToLayerIn", false}, {"deselectAll", true}}},
        {"a text layer",
         [&] { selection().setLayers({sample.textLayer}); },
         {{"animateText.tracking", true}, {"openLayerSource", false}, {"resetMask", false}}},
        {"a layer with a source",
         [&] { selection().setLayers({sample.solidLayer}); },
         {{"openLayerSource", true}, {"animateText.tracking", false}, {"layerSettings", true}}},
        {"work area over the whole length within 1e-9",
         [&] { ASSERT_TRUE(project().setWorkArea(comp, 0.5e-9, 10.0 - 0.5e-9)); },
         {{"trimCompToWorkArea", false}}},
        {"work area short of the end",
         [&] { ASSERT_TRUE(project().setWorkArea(comp, 0.0, 9.9)); },
         {{"trimCompToWorkArea", true}}},
        {"no locked layer",
         [&] { ASSERT_TRUE(project().setLayerSwitch(comp, sample.lockedLayer, model::LayerSwitchLocked, false)); },
         {{"unlockAll", false}}},
        {"everything selected",
         [&] {
             panel->controller()->selectAll();
             selection().setKeyframes({key(1.0), key(4.0)});
         },
         {{"convertExpressionToKeyframes", false}, {"copy", true}}},
    };
    // Cases run in table order. The selection is reset after each case, but project edits such as
    // the work area or the lock switch carry over to later cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        panel->updateActions();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(enabled(it.key()), it.value()) << it.key();
        // Layers, keyframes and the controller's property rows are separate parts of the
        // selection, and each one is cleared here.
        selection().setLayers({});
        selection().setKeyframes({});
        panel->controller()->setSelectedProperties({});
    }

    // Triggered anyway, the conversion does nothing.
    project().clearUndoHistory();
    panel->action(QStringLiteral("convertExpressionToKeyframes"))->trigger();
    EXPECT_FALSE(project().canUndo());
}

TEST_F(TimelineActionsTest, GraphEditorCheckFollowsTheViewStateAndTriggeringFlipsIt)
{
    QAction* graph = panel->action(QStringLiteral("graphEditor"));
    ASSERT_NE(graph, nullptr);
    // The action starts unchecked because the graph editor starts hidden in the view state.
    EXPECT_FALSE(graph->isChecked());
    // Triggering changes the controller's view state at once. The check mark only follows after
    // updateActions, which is why each trigger is followed by a refresh.
    graph->trigger();
    // std::as_const selects the const overload of controller(), so the view state is only read
    // here.
    EXPECT_TRUE(std::as_const(*panel->controller()).viewState().graphEditorVisible);
    panel->updateActions();
    EXPECT_TRUE(graph->isChecked());
    graph->trigger();
    EXPECT_FALSE(std::as_const(*panel->controller()).viewState().graphEditorVisible);
    panel->updateActions();
    EXPECT_FALSE(graph->isChecked());
}

TEST_F(TimelineActionsTest, AddMarkerAddsALayerMarkerThatCancellingTheDialogKeeps)
{
    selection().setLayers({sample.plainLayer});
    panel->controller()->setCurrentTime(2.0);
    const int before = int(panel->controller()->layerById(sample.plainLayer)->markers.size());
    // Arms the next dialog to be closed. The marker must still be added, and exactly one dialog
    // must have been shown.
    dialogs.close();
    panel->action(QStringLiteral("addLayerMarker"))->trigger();
    const model::Layer* layer = panel->controller()->layerById(sample.plainLayer);
    ASSERT_EQ(layer->markers.size(), before + 1);
    EXPECT_TRUE(std::any_of(layer->markers.cbegin(), layer->markers.cend(),
                            [](const model::Marker& m) { return qAbs(m.time - 2.0) < 1e-9; }));
    EXPECT_EQ(dialogs.dialogs.size(), 1);

    // Without a selected layer it does nothing.
    selection().setLayers({});
    // With no selected layer there is nowhere to add a marker, so the count stays at before + 1.
    panel->action(QStringLiteral("addLayerMarker"))->trigger();
    EXPECT_EQ(panel->controller()->layerById(sample.plainLayer)->markers.size(), before + 1);
}

// Adding at a time that already has a marker never overwrites it: the plain command leaves it, the dialogs edit it.
TEST_F(TimelineActionsTest, AddMarkerAtAnOccupiedTimeKeepsOrEditsTheMarkerThere)
{
    using Markers = QList<model::Marker>;
    ui::TimelineController* c = panel->controller();
    // Puts a marker named "Hit" at 2.0 s on Plain, so that time is occupied for the layer cases.
    // The composition already has Start, Cut and Outro at 1, 3 and 6 s.
    ASSERT_TRUE(project().setLayerMarkers(sample.mainComp, sample.plainLayer, {{2.0, QStringLiteral("Hit")}}));
    const auto compMarkers = [c] { return c->comp()->markers; };
    const auto plainMarkers = [this, c] { return c->layerById(sample.plainLayer)->markers; };
    const auto solidMarkers = [this, c] { return c->layerById(sample.solidLayer)->markers; };
    const auto m = [](double t, const char* comment) { return model::Marker{t, QString::fromLatin1(comment)}; };
    // Answers a marker dialog: notes the comment it shows, then appends to it (or cancels).
    QString shown;
    // Builds a dialog answer. It stores the comment the dialog shows in shown, appends " again"
    // and accepts or rejects. shown is captured by reference, so the loop can compare it after
    // each trigger.
    const auto appendToComment = [&shown](bool accept) {
        return [&shown, accept](QDialog* dialog) {
            auto* comment = dialog->findChild<QPlainTextEdit*>();
            shown = comment->toPlainText();
            comment->setPlainText(shown + QStringLiteral(" again"));
            return int(accept ? QDialog::Accepted : QDialog::Rejected);
        };
    };

    // An empty answer means no dialog is expected, and an empty label means no undo entry.
    // Example: addCompMarker at 3.0 s shows "Cut" and, when accepted, turns it into "Cut again"
    // under an "Edit Marker" entry. Plain Add Marker at 3.0 s leaves "Cut" alone and records
    // nothing.
    const struct
    {
        const char* name;
        const char* action;
        double time;
        QList<Id> selected;
        std::function<int(QDialog*)> answer; // empty: no dialog expected
        QString shownComment;
        QString label; // empty: no undo entry
        std::function<Markers()> markers;
        Markers expected;
        std::function<Markers()> otherMarkers = {};
        Markers otherExpected = {};
    } cases[] = {
        {"composition Add Marker",
         "addMarker",
         3.0,
         {},
         {},
         {},
         {},
         compMarkers,
         {m(1.0, "Start"), m(3.0, "Cut"), m(6.0, "Outro")}},
        {"layer Add Marker on an occupied and a free layer",
         "addMarker",
         2.0,
         {sample.plainLayer, sample.solidLayer},
         {},
         {},
         QStringLiteral("Add Marker"),
         plainMarkers,
         {m(2.0, "Hit")},
         solidMarkers,
         {m(2.0, "")}},
        {"composition Add Marker…",
         "addCompMarker",
         3.0,
         {},
         appendToComment(true),
         QStringLiteral("Cut"),
         QStringLiteral("Edit Marker"),
         compMarkers,
         {m(1.0, "Start"), m(3.0, "Cut again"), m(6.0, "Outro")}},
        {"layer Add Marker…",
         "addLayerMarker",
         2.0,
         {sample.plainLayer},
         appendToComment(true),
         QStringLiteral("Hit"),
         QStringLiteral("Edit Marker"),
         plainMarkers,
         {m(2.0, "Hit again")}},
        {"layer Add Marker… cancelled",
         "addLayerMarker",
         2.0,
         {sample.plainLayer},
         appendToComment(false),
         QStringLiteral("Hit"),
         {},
         plainMarkers,
         {m(2.0, "Hit")}},
    };
    // Each case ends with an undo when it made an entry, so the next case starts from the same
    // markers. Case four edits "Hit", and the undo restores it for case five to show again.
    for (const auto& e : cases) {
        SCOPED_TRACE(e.name);
        selection().setLayers(e.selected);
        c->setCurrentTime(e.time);
        const Markers before = e.markers();
        const Markers otherBefore = e.otherMarkers ? e.otherMarkers() : Markers();
        const int history = project().historyIndex();
        shown.clear();
        // The dialog list grows across cases, so each case counts from its own baseline.
        const qsizetype dialogCount = dialogs.dialogs.size();
        // The answer is armed only when a dialog is expected. The cases without one must open no
        // dialog at all.
        if (e.answer)
            dialogs.answer(e.answer);
        panel->action(QLatin1String(e.action))->trigger();

        EXPECT_EQ(dialogs.dialogs.size(), dialogCount + (e.answer ? 1 : 0));
        EXPECT_EQ(shown, e.shownComment);
        EXPECT_EQ(e.markers(), e.expected);
        if (e.otherMarkers) {
            EXPECT_EQ(e.otherMarkers(), e.otherExpected);
        }
        // Without a label, the history index must not move and there is nothing to undo.
        if (e.label.isEmpty()) {
            EXPECT_EQ(project().historyIndex(), history);
            continue;
        }
        EXPECT_EQ(project().historyIndex(), history + 1);
        EXPECT_EQ(project().undoText(), e.label);
        // The undo must restore the markers of both layers. In the second case that removes
        // Solid's new empty marker as well.
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(e.markers(), before);
        if (e.otherMarkers) {
            EXPECT_EQ(e.otherMarkers(), otherBefore);
        }
    }
}

} // namespace
} // namespace timeline_actions_test
