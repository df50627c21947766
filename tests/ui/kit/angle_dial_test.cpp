/*
 * Drives AngleDial with synthetic pointer drags, typed field text and arrow keys, and checks its
 * total angle, the text of its revolutions and degrees fields, its size hint and the order of its
 * editingStarted, degreesChanged and editingFinished signals. The fixture sizes the dial to its
 * hint and turns each signal into a word in a list, so a test can compare a whole edit against one
 * expected sequence.
 */
#include "ui/kit/angle_dial.h"
#include "ui/kit/scrub_value.h"

#include "support/widget_input.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace qv::ui;
using namespace qv::test;

// A point on the dial at that angle (0 at the top, clockwise), 8 pixels from the centre.
QPointF onDial(const AngleDial& dial, double degrees)
{
    // (height - 20) / 2 + 10 is just half the height, so the centre is (10, height / 2): for a
    // height of 22 it is (10, 11).
    const QPointF centre(10, (dial.height() - 20) / 2.0 + 10);
    const double theta = degrees * std::numbers::pi / 180;
    // Sine for x and minus cosine for y put 0 degrees straight up and 90 to the right: at 90 the
    // point is the centre plus (8, 0).
    return centre + QPointF(8 * std::sin(theta), -8 * std::cos(theta));
}

QString shown(const AngleDial& dial)
{
    // Revolutions come first, then a space, then the degrees, giving texts such as "2x +0.0°".
    return dial.revolutionsField()->displayText() + QLatin1Char(' ') + dial.degreesField()->displayText();
}

struct DialTest : ::testing::Test
{
    DialTest()
    {
        dial.resize(dial.sizeHint());
        // Each signal appends its word, so one list holds the order of starts, changes and
        // finishes across the whole test.
        QObject::connect(&dial, &AngleDial::editingStarted, [this] { events << QStringLiteral("started"); });
        QObject::connect(&dial, &AngleDial::degreesChanged, [this] { events << QStringLiteral("changed"); });
        QObject::connect(&dial, &AngleDial::editingFinished, [this] { events << QStringLiteral("finished"); });
    }
    AngleDial dial;
    QStringList events;
};

TEST_F(DialTest, turningThePointerAroundAddsWholeTurns)
{
    QList<QPointF> path;
    // The path has 25 points, 0 to 720 in 30-degree steps; the test expects one change for each of
    // the 24 steps after the press, and two whole turns rather than a wrapped 0.
    for (int a = 0; a <= 720; a += 30)
        path << onDial(dial, a);
    drag(&dial, path);
    EXPECT_EQ(dial.degrees(), 720.0);
    EXPECT_EQ(shown(dial), QStringLiteral("2x +0.0°"));
    EXPECT_EQ(events.count(QStringLiteral("started")), 1);
    EXPECT_EQ(events.count(QStringLiteral("changed")), 24);
    EXPECT_EQ(events.last(), QStringLiteral("finished"));

    // A press goes the shorter way round from the current angle.
    dial.setDegrees(350);
    // From 350, the point at 90 is 100 degrees on clockwise but 260 back, so the dial adds 100 and
    // reaches 450, one turn plus 90.
    drag(&dial, {onDial(dial, 90)});
    EXPECT_EQ(dial.degrees(), 450.0);
    EXPECT_EQ(shown(dial), QStringLiteral("1x +90.0°"));

    // Shift snaps to 15 degrees; the centre itself is ignored.
    dial.setDegrees(0);
    // With Shift, 20 snaps to the nearest multiple of 15, which is 15, and 50 snaps to 45.
    press(&dial, onDial(dial, 20), Qt::ShiftModifier);
    EXPECT_EQ(dial.degrees(), 15.0);
    moveTo(&dial, onDial(dial, 50), Qt::ShiftModifier);
    EXPECT_EQ(dial.degrees(), 45.0);
    // One pixel below the centre counts as the centre, so the angle stays at 45.
    moveTo(&dial, QPointF(10, (dial.height() - 20) / 2.0 + 11));
    EXPECT_EQ(dial.degrees(), 45.0);
    release(&dial, onDial(dial, 50));

    // Presses outside the dial do nothing.
    events.clear();
    // Both points are near the top-right corner, away from the dial at the left.
    drag(&dial, {QPointF(dial.width() - 2, 2), QPointF(dial.width() - 20, 2)});
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(DialTest, fieldsShowRevolutionsAndTheSignedPartWithinTheTurn)
{
    const struct
    {
        double degrees;
        const char* text;
    } cases[] = {{-400, "-1x -40.0°"}, {-30, "0x -30.0°"}, {0, "0x +0.0°"}, {400, "1x +40.0°"}, {1125, "3x +45.0°"}};
    for (const auto& c : cases) {
        dial.setDegrees(c.degrees);
        EXPECT_EQ(shown(dial), QString::fromUtf8(c.text));
    }
    // setDegrees emits none of the three signals.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(DialTest, typedFieldsReplaceTheirPartAsOneEdit)
{
    typeInto(dial.degreesField(), QStringLiteral("400"));
    EXPECT_EQ(dial.degrees(), 400.0);
    EXPECT_EQ(shown(dial), QStringLiteral("1x +40.0°"));
    EXPECT_EQ(events, (QStringList{"started", "changed", "finished"}));

    dial.setDegrees(45);
    events.clear();
    // With 45 within the turn, 3 revolutions give 3 × 360 + 45 = 1125.
    typeInto(dial.revolutionsField(), QStringLiteral("3"));
    EXPECT_EQ(dial.degrees(), 1125.0);
    EXPECT_EQ(events, (QStringList{"started", "changed", "finished"}));

    // User changes keep four decimals; the setter keeps what it is given.
    dial.setDecimals(9);
    dial.setDegrees(0);
    typeInto(dial.degreesField(), QStringLiteral("10.00001"));
    EXPECT_EQ(dial.degrees(), 10.0);
    dial.setDegrees(10.00001);
    EXPECT_EQ(dial.degrees(), 10.00001);
}

TEST_F(DialTest, arrowKeysStepAsOneEditEndingAfterAPause)
{
    QTest::keyClick(&dial, Qt::Key_Right);
    QTest::keyClick(&dial, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&dial, Qt::Key_Down);
    QTest::keyClick(&dial, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(dial.degrees(), 0.0);
    // Right, Shift+Up, Down and Shift+Left cancel out to 0, yet each gives a change and the edit
    // stays open until its timer ends it.
    EXPECT_EQ(events, (QStringList{"started", "changed", "changed", "changed", "changed"}));
    QElapsedTimer clock;
    clock.start();
    // Polls in 20 ms waits for up to three seconds for the timer's finished signal.
    while (events.size() < 6 && clock.elapsed() < 3000)
        QTest::qWait(20);
    EXPECT_EQ(events.value(5), QStringLiteral("finished"));

    // A press on the dial ends a pending key edit before it starts its own.
    events.clear();
    QTest::keyClick(&dial, Qt::Key_Right);
    drag(&dial, {onDial(dial, 90)});
    EXPECT_EQ(events, (QStringList{"started", "changed", "finished", "started", "changed", "finished"}));
}

TEST_F(DialTest, sizeHintHoldsTheDialAndBothFields)
{
    const QSize hint = dial.sizeHint();
    // The hint is both fields' widths plus 29 pixels more.
    EXPECT_EQ(hint.width(), dial.degreesField()->sizeHint().width() + dial.revolutionsField()->sizeHint().width() + 29);
    EXPECT_GE(hint.height(), 22);
    // A longer text widens the hint: -123456 shows as -342x -336.0°, since 342 × 360 = 123120.
    dial.setDegrees(-123456);
    EXPECT_GT(dial.sizeHint().width(), hint.width());
    dial.resize(dial.sizeHint());
    EXPECT_LE(dial.degreesField()->geometry().right(), dial.width());
    // The revolutions field starts at x 26 or more, clear of the dial.
    EXPECT_GE(dial.revolutionsField()->x(), 26);
}

} // namespace
