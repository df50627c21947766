/*
 * Exercises the timeline panel as a dockable panel and as the owner of a timeline widget: its
 * identity and factory, the widget it builds, rebuilds after deletion and deletes along with
 * itself, timed double presses of reveal keys, keyboard shortcuts, Delete and Cut routed by focus,
 * clicks on a locked layer, and the contents of its context menus. Each test starts from a panel
 * on the TimelineTest context whose reveal clock reads the member now, so a test sets now before
 * each press to fix the gap between presses. Reveal results are compared with what the base
 * fixture's own controller shows after the same reveals, replayed from nothing revealed.
 */
#include "ui/timeline/timeline_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "support/timeline_fixture.h"
#include "support/ui_fixtures.h"
#include "ui/kit/panel_interface.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_widget.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace timeline_panel_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelinePanel;
using ui::TlReveal;

// Builds one panel per test over the sample project, gives the plain layer a mask and selects it;
// the widget pointer owns the panel's widget only after showWidget or a test hands it over.
class TimelinePanelTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // A fatal failure in the base SetUp leaves no usable project, so the panel and the mask
        // are not made.
        if (HasFatalFailure())
            return;
        makePanel();
        // Plain gets a mask, so the mask reveals have something to show; it is the layer every reveal acts on.
        ASSERT_NE(project().addMaskFromPath(sample.mainComp, sample.plainLayer,
                                            model::PathShape::fromRect({0, 0, 50, 50}), QStringLiteral("Mask 1"),
                                            model::MaskModeAdd),
                  0u);
        // Reveals act on the selected layers and revealedBy reads only the plain layer, so this
        // selection is what every reveal result is read from.
        selection().setLayers({sample.plainLayer});
    }

    void TearDown() override
    {
        // The widget goes first: destroying the panel also deletes a widget still alive, so
        // releasing the panel first would leave this pointer holding a deleted widget.
        widget.reset();
        panel.reset();
        TimelineTest::TearDown();
    }

    void makePanel()
    {
        // When makePanel runs again, the previous widget is dropped before the panel it belonged
        // to is replaced.
        widget.reset();
        panel = std::make_unique<TimelinePanel>();
        panel->setContext(context);
        // Reveal timing reads now instead of the wall clock, so presses at now + 449 and now + 450
        // land exactly on either side of the interval.
        panel->setRevealClock([this] { return now; });
    }

    // The panel's widget, shown and active, so that window shortcuts reach its actions.
    QWindow* showWidget()
    {
        // The test takes ownership of the widget here; TearDown releases it before the panel.
        widget.reset(panel->timelineWidget());
        widget->resize(1000, 400);
        widget->show();
        widget->activateWindow();
        // Key events reach the window's shortcuts only once it is active; a failure is recorded
        // but the handle is still returned, and callers assert that it is not null.
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget.get()));
        return widget->windowHandle();
    }

    QStringList revealedBy(const ui::TimelineController& c) const
    {
        // value() gives an empty list when the plain layer has nothing revealed.
        return c.viewState().revealed.value(sample.plainLayer);
    }

    QStringList revealed() const { return revealedBy(*panel->controller()); }

    // What the fixture's own controller shows after the given reveals, starting from nothing revealed.
    QStringList expected(const QList<QPair<TlReveal, bool>>& reveals)
    {
        // Both are cleared so the result depends only on the listed reveals, replayed in order
        // with their add flags; the fixture controller is left in that state for the next call.
        controller->viewState().revealed.clear();
        controller->viewState().expanded.clear();
        for (const auto& [mode, add] : reveals)
            controller->reveal(mode, add);
        return revealedBy(*controller);
    }

    test::ScriptedDialogs dialogs;
    std::unique_ptr<TimelinePanel> panel;
    std::unique_ptr<ui::TimelineWidget> widget;
    // The base time; the press offsets in the double-press cases are added to it.
    qint64 now = 100000;
};

TEST_F(TimelinePanelTest, IsTheBottomTimelinePanelAndRebuildsADestroyedWidgetWithActionsAndMenuFillers)
{
    // The panel is reached through its IPanel interface, as the main window does, by qobject_cast
    // on its object.
    ui::IPanel* asPanel = qobject_cast<ui::IPanel*>(panel->object());
    ASSERT_NE(asPanel, nullptr);
    EXPECT_EQ(asPanel->id(), QStringLiteral("timeline"));
    EXPECT_EQ(asPanel->title(), QStringLiteral("Timeline"));
    // The area 8 is Qt::BottomDockWidgetArea, as the next line checks.
    EXPECT_EQ(asPanel->defaultArea(), 8);
    EXPECT_EQ(asPanel->defaultArea(), int(Qt::BottomDockWidgetArea));

    // A QPointer notices when the widget is deleted from outside the panel.
    QPointer<QWidget> first = asPanel->widget();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(asPanel->widget(), first.data()) << "asked again, the same widget";
    // Deleting the widget behind the panel's back must leave the panel able to build another one.
    delete first.data();
    ASSERT_TRUE(first.isNull());

    // timelineWidget builds a fresh widget after the deletion, and the test owns it from here on.
    widget.reset(panel->timelineWidget());
    ASSERT_NE(widget, nullptr);
    // The rebuilt widget carries the panel's actions, so their shortcuts work in it; the count
    // pins the whole set, and contains checks that copy is the same QAction object the panel hands
    // out.
    EXPECT_EQ(widget->actions().size(), 173);
    EXPECT_TRUE(widget->actions().contains(panel->action(QStringLiteral("copy"))));
    // Both the outline and the time graph get a filler, and for the edit kind each fills a menu
    // with the same five actions, whose object names carry the timeline. prefix.
    for (const auto& filler : {widget->outline()->menuFiller, widget->timeGraph()->menuFiller}) {
        ASSERT_TRUE(filler);
        QMenu menu;
        filler(&menu, QStringLiteral("edit"));
        QStringList names;
        for (QAction* entry : menu.actions())
            names << entry->objectName();
        EXPECT_EQ(names, QStringList({"timeline.copy", "timeline.cut", "timeline.paste", "timeline.duplicate",
                                      "timeline.delete"}));
    }

    // The main window's factory: one panel, a child of the window.
    QWidget window;
    // The factory builds one panel parented to the window it is given, so the window's lifetime
    // bounds the panel's.
    const QList<ui::IPanel*> made = ui::createTimelinePanels(&window);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->object()->parent(), &window);
    EXPECT_EQ(made.first()->id(), QStringLiteral("timeline"));
}

// Panels go with the main window, possibly before the docks holding their widgets: the widget reads the panel's
// controller, so it goes with the panel.
TEST_F(TimelinePanelTest, AWidgetStillAliveGoesWithThePanel)
{
    // The QPointer turns null when the widget is deleted, which is how the test sees the panel
    // take it away.
    QPointer<ui::TimelineWidget> shown = panel->timelineWidget();
    ASSERT_FALSE(shown.isNull());
    QWidget dock;
    // Even with a parent other than the panel, the widget is deleted when the panel goes; the
    // dock, destroyed afterwards, then has no such child left.
    shown->setParent(&dock);
    panel.reset();
    EXPECT_TRUE(shown.isNull());
}

TEST_F(TimelinePanelTest, ASecondPressOfTheSameRevealWithinTheIntervalRevealsTheDoubleMode)
{
    // One press: the key name and the mode and double mode passed to revealKey, its time in ms
    // after 100000, and the reveal the panel should show after it.
    struct Press
    {
        const char* key;
        int mode;
        int doubleMode;
        qint64 at;
        TlReveal expected;
    };
    // A second press of the same key counts as a double only when it comes less than 450 ms after
    // the first (449 doubles, 450 does not); the press after a double starts over, a double mode
    // of -1 never doubles, and a different key in between breaks the pair.
    const struct
    {
        const char* name;
        QList<Press> presses;
    } cases[] = {
        {"449 ms apart", {{"revealMasks", 5, 6, 0, TlReveal::MaskPath}, {"revealMasks", 5, 6, 449, TlReveal::Masks}}},
        {"450 ms apart",
         {{"revealMasks", 5, 6, 0, TlReveal::MaskPath}, {"revealMasks", 5, 6, 450, TlReveal::MaskPath}}},
        {"a third quick press is a first press",
         {{"revealMasks", 5, 6, 0, TlReveal::MaskPath},
          {"revealMasks", 5, 6, 200, TlReveal::Masks},
          {"revealMasks", 5, 6, 400, TlReveal::MaskPath}}},
        {"double mode -1 never doubles",
         {{"revealPosition", 1, -1, 0, TlReveal::Position},
          {"revealPosition", 1, -1, 1, TlReveal::Position},
          {"revealPosition", 1, -1, 2, TlReveal::Position}}},
        {"another key between is no double press",
         {{"revealMasks", 5, 6, 0, TlReveal::MaskPath},
          {"revealEffects", 8, 9, 100, TlReveal::Effects},
          {"revealMasks", 5, 6, 200, TlReveal::MaskPath}}},
        {"the keyframes reveal", {{"u", 10, 11, 0, TlReveal::Animated}, {"u", 10, 11, 300, TlReveal::Modified}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel for each case, so the last press of the previous case cannot pair with the
        // first of this one.
        makePanel();
        QList<QPair<TlReveal, bool>> reveals;
        for (const Press& press : c.presses) {
            now = 100000 + press.at;
            panel->revealKey(QLatin1String(press.key), press.mode, press.doubleMode);
            // No Shift is held here, so every expected reveal replaces rather than adds.
            reveals.append({press.expected, false});
            // expected replays every press so far on the fixture controller; since each one
            // replaces the last, only the latest reveal decides the result.
            EXPECT_EQ(revealed(), expected(reveals)) << "press at " << press.at;
        }
    }
    // The cases differ: a mask path alone, then every mask property.
    EXPECT_NE(expected({{TlReveal::MaskPath, false}}), expected({{TlReveal::Masks, false}}));
}

TEST_F(TimelinePanelTest, ShiftAddsOnASinglePressOnly)
{
    // Real key clicks go through the window's shortcuts, which need the widget shown and active.
    QWindow* window = showWidget();
    ASSERT_NE(window, nullptr);
    now = 100000;
    QTest::keyClick(window, Qt::Key_A);
    // A second later, so the P press cannot pair with the A press.
    now += 1000;
    QTest::keyClick(window, Qt::Key_P, Qt::ShiftModifier);
    EXPECT_EQ(revealed(), expected({{TlReveal::AnchorPoint, false}, {TlReveal::Position, true}}));

    // Held Shift: the first press of M adds, the second within the interval replaces.
    now += 1000;
    // keyPress keeps Shift down until keyRelease, so revealKey sees it in the application's
    // keyboard modifiers.
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    // Called directly with the mask pair of modes; with Shift held and no earlier M press, this
    // single press adds the mask path.
    panel->revealKey(QStringLiteral("revealMasks"), 5, 6);
    const QStringList added =
        expected({{TlReveal::AnchorPoint, false}, {TlReveal::Position, true}, {TlReveal::MaskPath, true}});
    EXPECT_EQ(revealed(), added);
    // 100 ms later, inside the interval: the double press replaces everything with all mask
    // properties, Shift or not.
    now += 100;
    panel->revealKey(QStringLiteral("revealMasks"), 5, 6);
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(revealed(), expected({{TlReveal::Masks, false}}));
    EXPECT_NE(revealed(), added);
}

TEST_F(TimelinePanelTest, RevealAndMarkerShortcutsWorkFromTheKeyboard)
{
    QWindow* window = showWidget();
    ASSERT_NE(window, nullptr);
    now = 100000;
    // Three M presses 300 ms apart: the first shows the mask path, the second pairs with it and
    // shows every mask property, and the third, coming after a double, is a first press again.
    QTest::keyClick(window, Qt::Key_M);
    EXPECT_EQ(revealed(), expected({{TlReveal::MaskPath, false}}));
    now += 300;
    QTest::keyClick(window, Qt::Key_M);
    EXPECT_EQ(revealed(), expected({{TlReveal::Masks, false}}));
    now += 300;
    QTest::keyClick(window, Qt::Key_M);
    EXPECT_EQ(revealed(), expected({{TlReveal::MaskPath, false}}));

    // The numbered marker goes at the current time, so 2.0 is set first and read back from the
    // marker.
    panel->controller()->setCurrentTime(2.0);
    // Shift with 3 adds a composition marker whose comment is the digit.
    QTest::keyClick(window, Qt::Key_3, Qt::ShiftModifier);
    const model::Composition* comp = panel->controller()->comp();
    ASSERT_NE(comp, nullptr);
    const auto numbered = std::find_if(comp->markers.cbegin(), comp->markers.cend(),
                                       [](const model::Marker& m) { return m.comment == QLatin1String("3"); });
    ASSERT_NE(numbered, comp->markers.cend());
    EXPECT_DOUBLE_EQ(numbered->time, 2.0);
}

// Delete and Cut follow the keyboard focus, from the key and from the Edit menu alike: a text field of another panel
// takes them itself, another panel's list keeps them away from the layers, and the timeline's own views delete the
// selected layers.
TEST_F(TimelinePanelTest, DeleteAndCutFollowTheKeyboardFocus)
{
    // One window holds a text field, another panel's list with one item, and the timeline widget,
    // so mouse clicks can move the focus among them.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* list = new QTreeWidget(&window);
    new QTreeWidgetItem(list, {QStringLiteral("Item")});
    layout->addWidget(field);
    layout->addWidget(list);
    ui::TimelineWidget* timeline = panel->timelineWidget();
    layout->addWidget(timeline);
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* outline = timeline->outline();
    ASSERT_NE(outline, nullptr);

    const QKeyCombination deleteKey(Qt::Key_Delete);
    const QKeyCombination cutKey(Qt::CTRL | Qt::Key_X);
    // Per row: where the focus goes, which key, whether the command comes from the action instead
    // of the key, whether the action is enabled there, and whether the plain layer is deleted or
    // the field's text removed.
    const struct
    {
        const char* name;
        QWidget* focus;
        QKeyCombination key;
        bool fromMenu;
        bool enabled;
        bool layerGoes;
        bool fieldEmptied;
    } cases[] = {
        {"Delete key in a text field", field, deleteKey, false, true, false, true},
        {"Edit > Delete in a text field", field, deleteKey, true, true, false, true},
        {"Edit > Cut in a text field", field, cutKey, true, true, false, true},
        {"Delete key in another panel's list", list, deleteKey, false, false, false, false},
        {"Edit > Delete in another panel's list", list, deleteKey, true, false, false, false},
        {"Cut key in another panel's list", list, cutKey, false, false, false, false},
        {"Delete key in the timeline", outline, deleteKey, false, true, true, false},
        {"Edit > Cut in the timeline", outline, cutKey, true, true, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The field is refilled and its text selected on every row, so a Delete or Cut that takes
        // the text shows up as an empty field.
        field->setText(QStringLiteral("Title"));
        field->selectAll();
        QTest::mouseClick(row.focus, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(row.focus->hasFocus());
        // The plain layer is selected again because a row that deleted it has undone the deletion.
        selection().setLayers({sample.plainLayer});
        // The click that focused the field may have cleared its text selection, so the text is
        // selected again.
        if (row.focus == field)
            field->selectAll();

        // Delete and Cut are the panel's own actions; with another panel's list focused they are
        // disabled, so neither the key nor the menu reaches the layers.
        QAction* action = panel->action(row.key == deleteKey ? QStringLiteral("delete") : QStringLiteral("cut"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), row.enabled);
        // A menu entry can only be chosen while it is enabled.
        if (!row.fromMenu)
            QTest::keyClick(row.focus, row.key.key(), row.key.keyboardModifiers());
        else if (action->isEnabled())
            action->trigger();

        EXPECT_EQ(project().snapshot().layerById(sample.mainComp, sample.plainLayer) == nullptr, row.layerGoes);
        EXPECT_EQ(field->text().isEmpty(), row.fieldEmptied);
        if (row.layerGoes) {
            // Undo brings the layer back so that the next row starts from the same project.
            ASSERT_TRUE(project().undo());
        }
    }
}

// A locked layer takes no selection from a click; after a plain click on its name or its bar no other layer stays
// selected either, so the next command cannot land on a layer the user did not just click. Ctrl and Shift clicks only
// add to a selection, and a locked layer adds nothing.
TEST_F(TimelinePanelTest, APlainClickOnALockedLayerLeavesNoOtherLayerSelected)
{
    // The widget is made larger so the locked layer's name and bar lie inside the views; the click
    // points are asserted to be inside further down.
    ASSERT_NE(showWidget(), nullptr);
    widget->resize(1400, 900);
    ui::TimelineOutline* outline = widget->outline();
    ui::TimeGraph* graph = widget->timeGraph();
    ui::TimelineController* c = panel->controller();
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(graph, nullptr);
    const model::Layer* locked = c->layerById(sample.lockedLayer);
    ASSERT_NE(locked, nullptr);
    ASSERT_TRUE(locked->switches.locked);

    // The index of the locked layer's row among the visible rows, or -1 when it has no layer row.
    const auto lockedRow = [c, this] {
        const QList<ui::TlRow>& rows = c->rows();
        for (int index = 0; index < rows.size(); ++index) {
            if (rows.at(index).kind == ui::TlRow::Layer && rows.at(index).layerId == sample.lockedLayer)
                return index;
        }
        return -1;
    };
    // The centre of the locked layer's name cell in the outline.
    const auto onName = [&] {
        const int row = lockedRow();
        return std::pair<QWidget*, QPoint>(
            outline,
            outline->columnRect(c->rows().at(row), ui::TimelineOutline::columnName, outline->layout()).center());
    };
    // A point on the locked layer's bar: halfway between its in and out points, clipped to the
    // composition, 10 pixels below the row's top. With in at -2, out at 12 and a 10 s composition,
    // the click lands at 5 s.
    const auto onBar = [&] {
        const int row = lockedRow();
        const model::Layer* layer = c->layerById(sample.lockedLayer);
        const double middle = (std::max(layer->in, 0.0) + std::min(layer->out, c->comp()->duration)) / 2.0;
        return std::pair<QWidget*, QPoint>(graph, QPoint(qRound(c->timeToX(middle)), graph->rowRect(row).top() + 10));
    };
    const QList<Id> plainAlone = {sample.plainLayer};
    const struct
    {
        const char* name;
        std::function<std::pair<QWidget*, QPoint>()> where;
        Qt::KeyboardModifiers modifiers;
        QList<Id> after;
    } cases[] = {
        {"name", onName, Qt::NoModifier, {}},
        {"bar", onBar, Qt::NoModifier, {}},
        {"Ctrl on the name", onName, Qt::ControlModifier, plainAlone},
        {"Shift on the name", onName, Qt::ShiftModifier, plainAlone},
        {"Ctrl on the bar", onBar, Qt::ControlModifier, plainAlone},
        {"Shift on the bar", onBar, Qt::ShiftModifier, plainAlone},
    };
    // The layer count before any click; a Delete that removed a layer would change it.
    const qsizetype layers = c->comp()->layers.size();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(lockedRow(), 0);
        // Each row starts with only the plain layer selected, the layer a stray command would hit.
        selection().setLayers({sample.plainLayer});
        // Positions are computed again on every row, after the previous row's clicks and any undo.
        const auto [target, point] = row.where();
        ASSERT_TRUE(target->rect().contains(point)) << point.x() << "," << point.y();
        QTest::mouseClick(target, Qt::LeftButton, row.modifiers, point);
        EXPECT_EQ(selection().layers(), row.after);
        // After a Ctrl or Shift click the plain layer stays selected, so a Delete there would
        // rightly remove it; only the plain clicks go on to press Delete.
        if (!row.after.isEmpty())
            continue;
        // Delete goes to whichever view took the focus from the click; with no layer selected, it
        // must remove nothing.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        EXPECT_NE(c->layerById(sample.plainLayer), nullptr) << "a layer selected out of sight was deleted";
        EXPECT_EQ(c->comp()->layers.size(), layers);
        // Undo restores the project if a layer did go, so later rows start from the same project.
        if (c->comp()->layers.size() != layers) {
            ASSERT_TRUE(project().undo());
        }
    }
}

// The menu's entry texts in order, with "-" for each separator.
QStringList entries(const QMenu& menu)
{
    QStringList texts;
    for (QAction* entry : menu.actions())
        texts << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    return texts;
}

TEST_F(TimelinePanelTest, ContextMenusHoldTheirCommandsInOrder)
{
    const struct
    {
        const char* kind;
        QStringList objectNames; // "-": a separator
    } cases[] = {
        {"edit", {"copy", "cut", "paste", "duplicate", "delete"}},
        {"keyframe",
         {"keyframeInterpolation", "keyframeVelocity", "toggleHold", "-", "easyEase", "easyEaseIn", "easyEaseOut",
          "timeReverseKeyframes"}},
        {"ruler", {"addCompMarker", "trimCompToWorkArea", "goToTime", "-", "workAreaStart", "workAreaEnd"}},
        {"new", {"newText", "newSolid", "newNull", "newShape", "newAdjustment", "-", "paste"}},
        {"unknown", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QMenu menu;
        // Each kind fills the menu with the panel's actions; an unknown kind adds nothing.
        panel->populateContextMenu(&menu, QLatin1String(c.kind));
        QStringList names;
        for (QAction* entry : menu.actions())
            names << (entry->isSeparator() ? QStringLiteral("-") : entry->objectName().mid(9));
        EXPECT_EQ(names, c.objectNames);
    }
    QMenu newMenu;
    panel->populateContextMenu(&newMenu, QStringLiteral("new"));
    EXPECT_EQ(entries(newMenu),
              QStringList({"Text", "Solid…", "Null Object", "Shape Layer", "Adjustment Layer", "-", "Paste"}));

    QMenu layerMenu;
    panel->populateContextMenu(&layerMenu, QStringLiteral("layer"));
    QStringList submenus;
    QMenu* transform = nullptr;
    QMenu* blending = nullptr;
    // Only entries that carry a submenu are collected; Transform and Blending Mode are kept for
    // their own checks.
    for (QAction* entry : layerMenu.actions()) {
        if (QMenu* sub = entry->menu()) {
            submenus << sub->title();
            if (sub->title() == QLatin1String("Transform"))
                transform = sub;
            if (sub->title() == QLatin1String("Blending Mode"))
                blending = sub;
        }
    }
    EXPECT_EQ(submenus, QStringList({"New", "Mask", "Mask Mode", "Quality", "Switches", "Transform", "Time",
                                     "Blending Mode", "Track Matte", "Markers", "Arrange", "Select", "Reveal"}));
    // The last seven entries: a separator, then the edit commands, with Split Layer just before
    // Delete.
    const QStringList tail = entries(layerMenu).mid(entries(layerMenu).size() - 7);
    EXPECT_EQ(tail, QStringList({"-", "Copy", "Cut", "Paste", "Duplicate", "Split Layer", "Delete"}));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(entries(*transform), QStringList({"Reset", "Auto-Orient…"}));

    // Seven groups of blending modes, split after Dissolve, Darker Color, Lighter Color, Hard Mix, Divide and
    // Luminosity.
    ASSERT_NE(blending, nullptr);
    // Counting starts with one open group; each separator closes it, records the entry just before
    // it and opens the next, so six separators give the seven counts.
    QList<int> groups = {0};
    QStringList lastOfGroup;
    QString previous;
    for (const QString& text : entries(*blending)) {
        if (text == QLatin1String("-")) {
            groups.append(0);
            lastOfGroup << previous;
        } else {
            ++groups.last();
            previous = text;
        }
    }
    EXPECT_EQ(groups, QList<int>({2, 5, 6, 7, 4, 4, 5}));
    EXPECT_EQ(lastOfGroup,
              QStringList({"Dissolve", "Darker Color", "Lighter Color", "Hard Mix", "Divide", "Luminosity"}));
}

} // namespace
} // namespace timeline_panel_test
