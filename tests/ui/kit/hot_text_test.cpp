/*
 * Checks a numeric field that scrubs its value when dragged and opens a line editor over itself,
 * placed in its parent, on a short click or certain keys. Edits arrive as editingStarted,
 * valueChanged and editingFinished signals, logged in order. The cases cover when an edit begins
 * and ends, and how typed text, Escape, Tab and lost focus close the editor. They also cover how
 * Tab walks the fields of a marked row in screen order, and the editor's placement and lifetime.
 */
#include "ui/kit/hot_text.h"
#include "ui/kit/scrub_value.h"

#include "support/widget_input.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;
using qv::test::drag;

// The field's edit signals in the order they came.
struct EditLog
{
    // Values are formatted with arg, so whole numbers show without decimals, as in "changed 33".
    explicit EditLog(ScrubValue* field)
    {
        QObject::connect(field, &HotText::editingStarted, [this] { events << QStringLiteral("started"); });
        QObject::connect(field, &ScrubValue::valueChanged,
                         [this](double v) { events << QStringLiteral("changed %1").arg(v); });
        QObject::connect(field, &HotText::editingFinished, [this] { events << QStringLiteral("finished"); });
    }
    QStringList events;
};

ScrubValue* fieldAt(QWidget* parent, int x, int y, double value)
{
    auto* field = new ScrubValue(parent);
    field->setValue(value);
    field->setGeometry(x, y, 50, 20);
    return field;
}

TEST(HotText, aDragBelowThreePixelsIsAClickThatOpensTheEditor)
{
    QWidget parent;
    parent.resize(300, 100);
    ScrubValue* field = fieldAt(&parent, 10, 10, 30);
    EditLog log(field);
    drag(field, {QPointF(20, 10), QPointF(22, 10)});
    ASSERT_TRUE(field->isEditorOpen());
    // A child of the parent, over the field, at least 56 pixels wide, holding the edit text all selected.
    QLineEdit* editor = field->editor();
    EXPECT_EQ(editor->parentWidget(), &parent);
    EXPECT_EQ(editor->x(), 10);
    EXPECT_EQ(editor->width(), 58);
    EXPECT_EQ(editor->text(), QStringLiteral("30.0"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("30.0"));
    // Opening the editor emits none of the edit signals.
    EXPECT_TRUE(log.events.isEmpty());
}

TEST(HotText, aDragScrubsTheWholeDistanceAsOneEdit)
{
    ScrubValue field;
    field.resize(50, 20);
    field.setValue(30);
    EditLog log(&field);
    drag(&field, {QPointF(20, 10), QPointF(22, 10), QPointF(23, 10)});
    EXPECT_FALSE(field.isEditorOpen());
    // The value moves one unit per pixel from the press, counting the first two pixels: x 20 to 23
    // gives 30 + 3 = 33.
    EXPECT_EQ(log.events, (QStringList{"started", "changed 33", "finished"}));

    log.events.clear();
    drag(&field, {QPointF(20, 10), QPointF(25, 10), QPointF(21, 10), QPointF(30, 10)});
    // From 33 each move is measured from the press at x 20, not from the previous move: 25 gives
    // 38, back to 21 gives 34, and 30 gives 43, all within one edit.
    EXPECT_EQ(log.events, (QStringList{"started", "changed 38", "changed 34", "changed 43", "finished"}));
}

TEST(HotText, typingIsOneEditAndEscapeOrAnUnchangedTextChangesNothing)
{
    QWidget parent;
    ScrubValue* field = fieldAt(&parent, 0, 0, 30);
    EditLog log(field);

    field->openEditor();
    field->editor()->setText(QStringLiteral("42"));
    QTest::keyClick(field->editor(), Qt::Key_Return);
    // Return applies the typed text and emits the whole edit at once.
    EXPECT_EQ(log.events, (QStringList{"started", "changed 42", "finished"}));

    log.events.clear();
    field->openEditor();
    field->editor()->setText(QStringLiteral("99"));
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    EXPECT_FALSE(field->isEditorOpen());
    // Escape closes without applying, so the value stays 42 and nothing is logged.
    EXPECT_EQ(field->value(), 42.0);

    // Confirming the shown text must not round a finer value to the shown precision.
    field->setDecimals(1);
    field->setValue(12.345678);
    field->openEditor();
    QTest::keyClick(field->editor(), Qt::Key_Enter);
    // The shown text is 12.3, but since it was not edited, Enter keeps 12.345678 and logs nothing.
    EXPECT_EQ(field->value(), 12.345678);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST(HotText, keysOpenTheEditorOrStepAsOneEditThatEndsAfterAPause)
{
    QWidget parent;
    ScrubValue* field = fieldAt(&parent, 0, 0, 30);
    EditLog log(field);
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Down);
    // Each arrow steps by one from 30, and all three steps share one editingStarted.
    EXPECT_EQ(log.events, (QStringList{"started", "changed 31", "changed 32", "changed 31"}));
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms, for at most 3 seconds, until editingFinished arrives.
    while (log.events.size() < 4 + 1 && clock.elapsed() < 3000)
        QTest::qWait(20);
    EXPECT_EQ(log.events.value(4), QStringLiteral("finished"));
    // The pause before the edit finishes is at least 300 ms.
    EXPECT_GE(clock.elapsed(), 300);

    // A typed digit or operator starts the editor with just that character.
    QTest::keyClick(field, '*');
    ASSERT_TRUE(field->isEditorOpen());
    EXPECT_EQ(field->editor()->text(), QStringLiteral("*"));
    // Closed again, so the next keys are tried against a closed editor.
    field->closeEditor(false);
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_5, Qt::ControlModifier);
    // A letter and a digit held with Ctrl both leave the editor closed, while F2 below opens it.
    EXPECT_FALSE(field->isEditorOpen());
    QTest::keyClick(field, Qt::Key_F2);
    EXPECT_TRUE(field->isEditorOpen());
}

TEST(HotText, tabMovesBetweenTheFieldsOfARowInReadingOrder)
{
    QWidget window;
    window.resize(300, 200);
    auto* row = new QWidget(&window);
    // The property marks this widget as the row whose fields Tab walks; the field placed directly
    // on the window is no neighbour.
    row->setProperty("hotTextRow", true);
    row->setGeometry(0, 0, 300, 100);
    // Created out of order: navigation follows the screen, rows first.
    ScrubValue* d = fieldAt(row, 80, 32, 4);
    ScrubValue* a = fieldAt(row, 0, 0, 1);
    ScrubValue* c = fieldAt(row, 0, 30, 3);
    ScrubValue* b = fieldAt(row, 80, 2, 2);
    ScrubValue* hidden = fieldAt(row, 40, 0, 9);
    hidden->hide();
    ScrubValue* disabled = fieldAt(row, 40, 30, 9);
    disabled->setEnabled(false);
    fieldAt(&window, 0, 150, 9); // outside the row

    // b lies 2 px lower than a yet counts on the same line, ahead of c at y 30; the hidden and
    // disabled fields are skipped.
    EXPECT_EQ(a->neighbourInRow(true), b);
    EXPECT_EQ(b->neighbourInRow(true), c);
    EXPECT_EQ(c->neighbourInRow(true), d);
    // The last field wraps to the first, and going backwards the first wraps to the last.
    EXPECT_EQ(d->neighbourInRow(true), a);
    EXPECT_EQ(a->neighbourInRow(false), d);

    // Tab in the last field applies its text and opens the first field's editor, with its text selected.
    d->openEditor();
    d->editor()->setText(QStringLiteral("40"));
    QTest::keyClick(d->editor(), Qt::Key_Tab);
    EXPECT_EQ(d->value(), 40.0);
    EXPECT_FALSE(d->isEditorOpen());
    ASSERT_TRUE(a->isEditorOpen());
    EXPECT_EQ(a->editor()->selectedText(), QStringLiteral("1.0"));

    QTest::keyClick(a->editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(d->isEditorOpen());
    // Tab held with Shift also moves backwards, from d to c.
    QTest::keyClick(d->editor(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(c->isEditorOpen());

    // A lone field has no neighbour: Tab only applies.
    QWidget lonely;
    // Its parent has no row property, so there is no row to move within.
    ScrubValue* only = fieldAt(&lonely, 0, 0, 1);
    EXPECT_EQ(only->neighbourInRow(true), nullptr);
    only->openEditor();
    only->editor()->setText(QStringLiteral("7"));
    QTest::keyClick(only->editor(), Qt::Key_Tab);
    EXPECT_FALSE(only->isEditorOpen());
    EXPECT_EQ(only->value(), 7.0);
}

TEST(HotText, theEditorStaysInsideTheParentAndDiesWithTheField)
{
    QWidget parent;
    parent.resize(100, 40);
    ScrubValue* field = fieldAt(&parent, 70, 10, 1);
    field->openEditor();
    QLineEdit* editor = field->editor();
    // A 58-pixel editor at the field's x 70 would pass the 100-pixel parent, so it is shifted left
    // until its right edge is 99.
    EXPECT_EQ(editor->geometry().right(), 99);
    EXPECT_EQ(editor->width(), 58);
    EXPECT_NEAR(editor->geometry().center().y(), field->geometry().center().y(), 1);

    // Disabling closes without applying.
    editor->setText(QStringLiteral("50"));
    field->setEnabled(false);
    EXPECT_FALSE(field->isEditorOpen());
    EXPECT_EQ(field->value(), 1.0);
    field->openEditor();
    EXPECT_FALSE(field->isEditorOpen());

    field->setEnabled(true);
    field->openEditor();
    QPointer<QLineEdit> open = field->editor();
    // The editor is a child of the parent, not of the field, yet deleting the field deletes it
    // too, as the cleared QPointer shows.
    delete field;
    EXPECT_TRUE(open.isNull());
}

TEST(HotText, losingTheFocusAppliesTheEditor)
{
    QWidget window;
    window.resize(200, 60);
    ScrubValue* field = fieldAt(&window, 0, 0, 1);
    auto* other = new QLineEdit(&window);
    other->setGeometry(0, 30, 100, 20);
    // Focus only moves within a shown, active window, so the test waits for activation first.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    field->openEditor();
    ASSERT_TRUE(field->editor()->hasFocus());
    field->editor()->setText(QStringLiteral("5"));
    other->setFocus();
    EXPECT_FALSE(field->isEditorOpen());
    EXPECT_EQ(field->value(), 5.0);
}

TEST(HotText, sizeFollowsTheText)
{
    ScrubValue field;
    const QSize small = field.sizeHint();
    EXPECT_GE(small.height(), 18);
    // The minimum hint is the full hint, so layouts are told the field needs its whole text.
    EXPECT_EQ(field.minimumSizeHint(), small);
    field.setSuffix(QStringLiteral(" pixels wide"));
    EXPECT_GT(field.sizeHint().width(), small.width() + 30);
    EXPECT_EQ(field.sizeHint().height(), small.height());
}

} // namespace
