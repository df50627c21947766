/*
 * Tests ScrubValue, a numeric field that can be typed into, dragged, or stepped with the arrow
 * keys. Typed text is parsed as an expression that may be relative to the current value, then
 * clamped or wrapped to the range and rounded to the shown decimals. Setters neither round nor
 * emit, and they ignore input they cannot use. Drags scale by the keyboard modifiers and keep a
 * running total, so they can turn back at once from a bound and add up steps finer than the
 * display. Text is formatted with fixed decimals, an optional plus sign, and never a negative
 * zero.
 */
#include "ui/kit/scrub_value.h"

#include "support/widget_input.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qv::ui;
using qv::test::drag;
using qv::test::typeInto;

TEST(ScrubValue, typedEntriesAreEvaluatedClampedAndRounded)
{
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {{"150", 100.0}, {"-=200", 0.0}, {"+=5", 35.0},   {"+5", 5.0},     {"*2", 60.0}, {"2*(3+4)", 14.0},
                 {"1,5", 1.5},   {"1,000", 1.0}, {"12.34", 12.3}, {"12.36", 12.4}, {"-1", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QWidget parent;
        auto* field = new ScrubValue(&parent);
        field->setRange(0, 100);
        field->setValue(30);
        QSignalSpy changed(field, &ScrubValue::valueChanged);
        typeInto(field, QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(field->value(), c.expected);
        // Every accepted entry emits exactly one valueChanged, even when clamping leaves the value
        // at a bound.
        ASSERT_EQ(changed.count(), 1);
        EXPECT_DOUBLE_EQ(changed.first().first().toDouble(), c.expected);
    }
}

TEST(ScrubValue, rejectedTextLeavesTheValueAndEmitsNothing)
{
    QWidget parent;
    auto* field = new ScrubValue(&parent);
    field->setRange(0, 100);
    field->setValue(30);
    QSignalSpy started(field, &HotText::editingStarted);
    QSignalSpy changed(field, &ScrubValue::valueChanged);
    QSignalSpy finished(field, &HotText::editingFinished);
    // The operand 1 sits inside 33 levels of parentheses. Like the other texts in the list, this
    // entry must be rejected.
    const QString nested = QString(33, QLatin1Char('(')) + QStringLiteral("1") + QString(33, QLatin1Char(')'));
    // Each text is rejected: "1.2.3" as a malformed number, "/0" for having no left operand, "4/0"
    // as a division by zero, and "abc" and "" as non-numbers.
    for (const QString& text : {QStringLiteral("1.2.3"), QStringLiteral("/0"), QStringLiteral("4/0"),
                                QStringLiteral("abc"), QStringLiteral(""), nested}) {
        SCOPED_TRACE(text.toStdString());
        typeInto(field, text);
        EXPECT_EQ(field->value(), 30.0);
        EXPECT_EQ(field->displayText(), QStringLiteral("30.0"));
    }
    // A rejected entry emits none of the editing signals, so no edit is started or finished.
    EXPECT_EQ(started.count() + changed.count() + finished.count(), 0);
}

TEST(ScrubValue, suffixIsCutWithoutRegardToCaseAndShownWithoutSpace)
{
    ScrubValue field;
    field.setSuffix(QStringLiteral("px"));
    EXPECT_EQ(field.displayText(), QStringLiteral("0.0px"));
    EXPECT_EQ(field.editText(), QStringLiteral("0.0"));
    // The suffix is cut without regard to case and with the surrounding spaces trimmed. It also
    // works after a relative operator: "+=3px" adds 3 to 12, giving 15. Text that is only the
    // suffix leaves nothing to parse, so it is rejected.
    EXPECT_TRUE(field.applyEditText(QStringLiteral(" 12PX ")));
    EXPECT_EQ(field.value(), 12.0);
    EXPECT_TRUE(field.applyEditText(QStringLiteral("+=3px")));
    EXPECT_EQ(field.value(), 15.0);
    EXPECT_FALSE(field.applyEditText(QStringLiteral("px")));
    EXPECT_EQ(field.value(), 15.0);
}

TEST(ScrubValue, wrappingTurnsAroundTheRange)
{
    ScrubValue field;
    field.setRange(0, 360);
    field.setWrapping(true);
    field.setValue(359.5);
    // The Right key adds one step: 359.5 + 1 = 360.5, which wraps to 0.5.
    QTest::keyClick(&field, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(field.value(), 0.5);

    const struct
    {
        const char* text;
        double expected;
    } cases[] = {{"360", 0.0}, {"-90", 270.0}, {"720.5", 0.5}, {"359.99", 0.0}, {"-=361", 359.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        field.setValue(0);
        EXPECT_TRUE(field.applyEditText(QString::fromLatin1(c.text)));
        EXPECT_DOUBLE_EQ(field.value(), c.expected);
    }
    // Setters wrap too, without rounding.
    field.setValue(-0.25);
    EXPECT_DOUBLE_EQ(field.value(), 359.75);
}

TEST(ScrubValue, textShowsFixedDecimalsSignAndNeverNegativeZero)
{
    const struct
    {
        double value;
        int decimals;
        bool plus;
        const char* text;
    } cases[] = {{0, 1, true, "+0.0"},
                 {-0.04, 1, false, "0.0"},
                 {-0.04, 1, true, "+0.0"},
                 {-0.06, 1, false, "-0.1"},
                 {2.5, 0, false, "3"},
                 {-2.5, 0, false, "-3"},
                 {1234567.891, 2, false, "1234567.89"},
                 {0.1234567891, 12, false, "0.123456789"},
                 {5, -3, true, "+5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScrubValue field;
        field.setDecimals(c.decimals);
        field.setShowPlusSign(c.plus);
        field.setValue(c.value);
        EXPECT_EQ(field.valueText(), QString::fromLatin1(c.text));
    }
}

TEST(ScrubValue, settersNeverEmitAndIgnoreWhatTheyCannotTake)
{
    ScrubValue field;
    QSignalSpy started(&field, &HotText::editingStarted);
    QSignalSpy changed(&field, &ScrubValue::valueChanged);
    field.setValue(50);
    // A reversed range is taken with its ends swapped, giving 10 to 100. The current value of 50
    // already fits, so it stays.
    field.setRange(100, 10);
    EXPECT_EQ(field.minimum(), 10.0);
    EXPECT_EQ(field.maximum(), 100.0);
    EXPECT_EQ(field.value(), 50.0);
    field.setValue(1000);
    EXPECT_EQ(field.value(), 100.0);
    field.setValue(std::numeric_limits<double>::quiet_NaN());
    // NaN and minus infinity are both ignored. Had the infinity been accepted, it would have
    // clamped to 10, not left the value at 100.
    field.setValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(field.value(), 100.0);
    field.setStep(0);
    field.setStep(-2);
    // A step of zero and a negative step are both ignored, and the step stays at its default of 1.
    EXPECT_EQ(field.step(), 1.0);
    field.setDecimals(4);
    field.setValue(12.345678);
    EXPECT_EQ(field.value(), 12.345678); // kept unrounded
    EXPECT_EQ(started.count() + changed.count(), 0);
}

TEST(ScrubValue, dragsScaleByModifiersAndTurnBackAtABound)
{
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        double perPixel;
    } cases[] = {{Qt::NoModifier, 1},
                 {Qt::ShiftModifier, 10},
                 {Qt::ControlModifier, 0.1},
                 {Qt::ControlModifier | Qt::ShiftModifier, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        ScrubValue field;
        field.resize(60, 20);
        field.setValue(100);
        drag(&field, {QPointF(10, 10), QPointF(15, 10), QPointF(30, 10)}, c.modifiers);
        // The pointer moves 20 pixels in all, from x=10 to x=30. The value becomes 120 with no
        // modifier, 300 with Shift, and 102 with Control. With both modifiers it stays at one unit
        // per pixel, giving 120.
        EXPECT_NEAR(field.value(), 100 + 20 * c.perPixel, 1e-9);
    }

    // The running value is not held at the bound: reversing the pointer moves away from it at once.
    ScrubValue bounded;
    bounded.resize(60, 20);
    bounded.setRange(0, 10);
    bounded.setValue(8);
    // Starting at 8, 30 pixels to the right would reach 38, which clamps to 10. The next 3 pixels
    // back give 7, counted from the bound and not from 38, so the value moves away from the bound
    // at once.
    drag(&bounded, {QPointF(10, 10), QPointF(40, 10), QPointF(37, 10)});
    EXPECT_EQ(bounded.value(), 7.0);

    // Steps finer than the shown precision still add up.
    ScrubValue fine;
    fine.resize(60, 20);
    fine.setDecimals(0);
    fine.setStep(0.25);
    // The drag moves 6 pixels at 0.25 per pixel, giving 1.5, which rounds to 2 with no decimals.
    // Had each single pixel been rounded on its own, 0.25 would have rounded to 0 every time and
    // the value would never move.
    drag(&fine, {QPointF(10, 10), QPointF(13, 10), QPointF(14, 10), QPointF(15, 10), QPointF(16, 10)});
    EXPECT_EQ(fine.value(), 2.0);
}

TEST(ScrubValue, arrowKeysStepByTheStepAndModifiers)
{
    ScrubValue field;
    field.setStep(2);
    QTest::keyClick(&field, Qt::Key_Up);
    QTest::keyClick(&field, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&field, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Left);
    // Plain keys move one step of 2, Shift moves ten steps and Control a tenth of a step: 2 + 20 -
    // 0.2 - 2 = 19.8.
    EXPECT_NEAR(field.value(), 2 + 20 - 0.2 - 2, 1e-9);
}

} // namespace
