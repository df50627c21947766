// The whole window with a layer selected: a focused field, box or value control keeps the navigation keys it uses
// from the window's Nudge and Go To shortcuts, and a text field never acts on Duplicate's Ctrl+D.
#include "app/main_window.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/timeline/timeline_widget.h"

#include "support/main_window_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace focused_control_keys_test {
namespace {

using namespace qv::ui;
using qv::model::Id;

// Ctrl+D as Qt's X11 key bindings have it: the field claims the key and deletes forward.
class ForwardDeletingLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    // Claims exactly Ctrl+D at the ShortcutOverride stage, so the press is delivered to this field
    // as a key press instead of triggering the window's shortcut for the same key. Every other
    // event goes to QLineEdit unchanged.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && isDeleteForward(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

    // On Ctrl+D, del() removes the selected text when there is a selection, else the character
    // after the cursor. The press is accepted so it goes no further. Other keys keep QLineEdit's
    // handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (isDeleteForward(event)) {
            del();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    // Requires Ctrl alone: Ctrl+Shift+D, for one, is not matched and falls through to QLineEdit.
    static bool isDeleteForward(const QKeyEvent* event)
    {
        return event->key() == Qt::Key_D && event->modifiers() == Qt::ControlModifier;
    }
};

// Its events come through the spin box, which hands them straight to the line edit.
class ForwardDeletingSpinBox : public QSpinBox
{
public:
    // The spin box shows and edits its value through a ForwardDeletingLineEdit. A Ctrl+D sent to
    // the spin box therefore meets the same claim and the same forward delete.
    explicit ForwardDeletingSpinBox(QWidget* parent) : QSpinBox(parent) { setLineEdit(new ForwardDeletingLineEdit); }
};

class FocusedControlKeysTest : public qv::test::MainWindowTest
{
protected:
    // Builds a composition holding one null layer, selects that layer and sets the current time to
    // 2.0, which the tests later check has not moved. It then shows the window and waits until it
    // is active, because focus given to a control only counts inside the active window.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A fatal failure in the base SetUp leaves no window or project to build on.
        if (HasFatalFailure())
            return;
        comp = project()->newComposition(qv::model::CompSettings(), 0);
        // An id of 0 means no composition was made.
        ASSERT_NE(comp, 0);
        layer = project()->addNullLayer(comp, qv::model::LayerPlacement());
        selection()->setActiveComp(comp);
        selection()->setLayers({layer});
        selection()->setCurrentTime(comp, 2.0);
        window->uiStateObject()->setToolId(QStringLiteral("selection"));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The panel brought to the front and the named control of it given the keyboard focus.
    template <typename T> T* focusControl(const char* panel, const char* name)
    {
        window->focusPanel(QString::fromLatin1(panel));
        auto* control = window->findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value. The caller asserts on the null that follows.
        EXPECT_NE(control, nullptr) << name;
        if (!control)
            return nullptr;
        control->setFocus(Qt::TabFocusReason);
        // The wait fails the expectation when the focus never arrives; the control is handed back
        // all the same.
        EXPECT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); })) << name;
        return control;
    }

    TimelinePanel* timelinePanel() const
    {
        // Null when no panel is registered as "timeline" or when its object is not a
        // TimelinePanel.
        IPanel* found = window->panel(QStringLiteral("timeline"));
        return found ? qobject_cast<TimelinePanel*>(found->object()) : nullptr;
    }

    qsizetype layerCount() const
    {
        // Gives -1 when the composition is missing from the snapshot, so a lost composition is
        // told apart from an empty one.
        const qv::model::Composition* composition = project()->snapshot().compositionById(comp);
        return composition ? composition->layers.size() : -1;
    }

    Id comp = 0;
    Id layer = 0;
};

// What the control shows as a number: a box's current row, a field's value, a text field's length.
double shownValue(const QWidget* control)
{
    // A field holding "glow" shows 4, its length. A combo box shows its row index. Any other
    // widget shows -1.
    if (const auto* spin = qobject_cast<const QSpinBox*>(control))
        return spin->value();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentIndex();
    if (const auto* scrub = qobject_cast<const ScrubValue*>(control))
        return scrub->value();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return double(edit->text().size());
    return -1;
}

QString fieldText(const QWidget* field)
{
    // Spin boxes are read through QAbstractSpinBox, which also covers ForwardDeletingSpinBox.
    // Other line edits give their text and plain text editors their whole document. Anything else
    // gives an empty string.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(field))
        return spin->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text();
    if (const auto* editor = qobject_cast<const QPlainTextEdit*>(field))
        return editor->toPlainText();
    return QString();
}

TEST_F(FocusedControlKeysTest, NavigationKeysActOnTheFocusedControlAndNeverNudgeOrMoveTheTime)
{
    // change is the difference shownValue must show after one press. 0 means the control keeps its
    // value.
    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double change;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // A box lists upward: Up and PageUp go to the row before.
    const QList<Press> boxKeys{{Qt::Key_Up, none, -1},   {Qt::Key_Down, none, 1},    {Qt::Key_Up, shift, -1},
                               {Qt::Key_Down, shift, 1}, {Qt::Key_PageUp, none, -1}, {Qt::Key_PageDown, none, 1}};
    // Each case names a panel to bring forward, the objectName of one of its controls and the
    // presses it must take.
    const struct
    {
        const char* name;
        const char* panel;
        const char* control;
        QList<Press> presses;
    } cases[] = {
        {"Skip spin box",
         "preview",
         "previewSkip",
         {{Qt::Key_Up, none, 1},
          {Qt::Key_Down, none, -1},
          {Qt::Key_Up, shift, 1},
          {Qt::Key_Down, shift, -1},
          {Qt::Key_PageUp, none, 10},
          {Qt::Key_PageDown, none, -10}}},
        {"editable font family box", "character", "charFontFamily", boxKeys},
        {"Range box", "preview", "previewRange",
         boxKeys + QList<Press>{{Qt::Key_Home, none, -1}, {Qt::Key_End, none, 2}}},
        // The value fields step with the four arrows and leave the page keys to the window.
        {"Font Size field",
         "character",
         "charSize",
         {{Qt::Key_Up, none, 1},
          {Qt::Key_Down, none, -1},
          {Qt::Key_Up, shift, 10},
          {Qt::Key_Down, shift, -10},
          {Qt::Key_Left, none, -1},
          {Qt::Key_Right, none, 1}}},
        {"search field",
         "project",
         "projectSearch",
         {{Qt::Key_Up, none, 0},
          {Qt::Key_Down, none, 0},
          {Qt::Key_Up, shift, 0},
          {Qt::Key_Down, shift, 0},
          {Qt::Key_PageUp, none, 0},
          {Qt::Key_PageDown, none, 0}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QWidget* control = focusControl<QWidget>(row.panel, row.control);
        ASSERT_NE(control, nullptr);
        // The spin box starts at 15 and is not reset between presses, so its presses chain: 15,
        // 16, 15, 16, 15, 25, 15.
        if (auto* spin = qobject_cast<QSpinBox*>(control))
            spin->setValue(15);
        // A line edit holds "glow", length 4. The search field's presses must leave that length at
        // 4.
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(QStringLiteral("glow"));
        // Each press starts the box on row 1. End's expected change of +2 then means the last row
        // is index 3, so the Range box must hold exactly four rows.
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            ASSERT_GE(combo->count(), 4);
        }
        for (const Press& press : row.presses) {
            SCOPED_TRACE(QKeySequence(QKeyCombination(press.modifiers, press.key)).toString().toStdString());
            if (auto* combo = qobject_cast<QComboBox*>(control))
                combo->setCurrentIndex(1);
            // The time is put back before every press, so each press is judged on its own.
            selection()->setCurrentTime(comp, 2.0);
            // The history is taken before the press to show that no undoable step, such as a
            // Nudge, was recorded by it.
            const QStringList history = project()->historyLabels();
            const double before = shownValue(control);
            QTest::keyClick(control, press.key, press.modifiers);
            QCoreApplication::processEvents();
            // Exact comparison is sound here: every value and change is a whole number.
            EXPECT_EQ(shownValue(control), before + press.change);
            EXPECT_EQ(project()->historyLabels(), history);
            EXPECT_EQ(selection()->currentTime(comp), 2.0);
            // ASSERT, so that a control which lost the focus does not send the remaining presses
            // elsewhere.
            ASSERT_TRUE(control->hasFocus());
        }
    }

    // The same keys still reach the layer and the time from the viewer.
    auto* canvas = window->findChild<QWidget*>(QStringLiteral("viewer.canvas"));
    // The viewer canvas shows the same keys are still live outside a field. Up records a "Nudge"
    // step, and PageDown moves the current time past 2.0.
    ASSERT_NE(canvas, nullptr);
    canvas->setFocus();
    QV_WAIT_TRUE(canvas->hasFocus());
    QTest::keyClick(canvas, Qt::Key_Up);
    EXPECT_EQ(project()->undoText(), QStringLiteral("Nudge"));
    QTest::keyClick(canvas, Qt::Key_PageDown);
    EXPECT_GT(selection()->currentTime(comp), 2.0);
}

// Where Qt's X11 bindings make Ctrl+D delete forward, a field with its text selected emptied at the press of
// Duplicate. Whatever the platform, the field neither claims nor handles the key.
TEST_F(FocusedControlKeysTest, CtrlDInATextFieldChangesNothing)
{
    // The expression "50" gives the expression editor text to open with, which the check that the
    // text is not empty needs.
    ASSERT_TRUE(project()->setExpression({comp, layer, QStringLiteral("transform.opacity")}, QStringLiteral("50")));
    TimelinePanel* timeline = timelinePanel();
    ASSERT_NE(timeline, nullptr);
    // The two fields made by the test are parented to the preview panel's widget, so they sit
    // inside the window where its shortcuts apply.
    QWidget* host = window->panel(QStringLiteral("preview"))->widget();
    ASSERT_NE(host, nullptr);

    enum Field { expressionEditor, renameField, searchField, deletingLineEdit, deletingSpinBox };
    const struct
    {
        const char* name;
        Field field;
    } cases[] = {
        {"layer rename field", renameField},
        {"expression editor", expressionEditor},
        {"Project search field", searchField},
        {"line edit that deletes forward on Ctrl+D", deletingLineEdit},
        {"spin box whose line edit deletes forward on Ctrl+D", deletingSpinBox},
    };
    QAction* duplicate = window->action(QStringLiteral("timeline.duplicate"));
    ASSERT_NE(duplicate, nullptr);
    // The history is taken once: after every case it must still match, so no case may record a
    // step.
    const QStringList history = project()->historyLabels();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The layer is selected again before each case, so Duplicate would have a layer to copy if
        // it ever fired.
        selection()->setLayers({layer});
        // Owns a field the test made. It is deleted at the end of the pass, which also removes it
        // from the host.
        std::unique_ptr<QWidget> made;
        QWidget* field = nullptr;
        switch (row.field) {
        case expressionEditor: {
            window->focusPanel(QStringLiteral("timeline"));
            timeline->controller()->beginExpressionEdit({comp, layer, QStringLiteral("transform.opacity")});
            TimeGraph* graph = timeline->timelineWidget()->timeGraph();
            QV_WAIT_TRUE(graph->expressionEditor() && graph->expressionEditor()->hasFocus());
            field = graph->expressionEditor();
            break;
        }
        case renameField: {
            window->focusPanel(QStringLiteral("timeline"));
            TimelineOutline* outline = timeline->timelineWidget()->outline();
            outline->setFocus();
            QV_WAIT_TRUE(outline->hasFocus());
            // Return on the focused outline opens the rename editor for the selected layer.
            QTest::keyClick(outline, Qt::Key_Return);
            QV_WAIT_TRUE(outline->renameEditor() && outline->renameEditor()->hasFocus());
            field = outline->renameEditor();
            break;
        }
        case searchField: {
            auto* search = focusControl<QLineEdit>("project", "projectSearch");
            ASSERT_NE(search, nullptr);
            search->setText(QStringLiteral("glow"));
            // With all the text selected, a forward delete would empty the field, so any handling
            // of Ctrl+D shows in the text.
            search->selectAll();
            field = search;
            break;
        }
        case deletingLineEdit:
        case deletingSpinBox: {
            window->focusPanel(QStringLiteral("preview"));
            if (row.field == deletingLineEdit) {
                auto* edit = new ForwardDeletingLineEdit(QStringLiteral("glow"), host);
                edit->selectAll();
                made.reset(edit);
            } else {
                auto* spin = new ForwardDeletingSpinBox(host);
                spin->setValue(15);
                spin->selectAll();
                made.reset(spin);
            }
            made->show();
            made->setFocus();
            QV_WAIT_TRUE(made->hasFocus());
            field = made.get();
            break;
        }
        }
        // Stops the test when a fatal failure came from the setup of this case, leaving no field.
        if (HasFatalFailure())
            return;
        ASSERT_NE(field, nullptr);
        // The probe and the press below must reach the widget that actually holds the focus.
        ASSERT_EQ(QApplication::focusWidget(), field);
        const QString text = fieldText(field);
        ASSERT_FALSE(text.isEmpty());

        // The probe the timeline sends finds the key unclaimed, so Duplicate is greyed out.
        QKeyEvent probe(QEvent::ShortcutOverride, Qt::Key_D, Qt::ControlModifier);
        // A QEvent starts out accepted. Ignoring it first means only the field's own claim can
        // accept it.
        probe.ignore();
        QApplication::sendEvent(field, &probe);
        EXPECT_FALSE(probe.isAccepted());
        EXPECT_FALSE(duplicate->isEnabled());

        // A real press now reaches the field. Because the key was unclaimed and Duplicate is
        // disabled, neither acts: the text, the layer count of one and the history all stay the
        // same.
        QTest::keyClick(field, Qt::Key_D, Qt::ControlModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(fieldText(field), text);
        EXPECT_EQ(layerCount(), 1);
        EXPECT_EQ(project()->historyLabels(), history);

        // Escape closes the rename and expression editors, so the next case starts with them shut.
        // The final history check shows this records nothing either.
        if (row.field == expressionEditor || row.field == renameField)
            QTest::keyClick(field, Qt::Key_Escape);
    }
    EXPECT_EQ(project()->historyLabels(), history);
}

} // namespace
} // namespace focused_control_keys_test
