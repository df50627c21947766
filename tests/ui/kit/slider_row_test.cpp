/*
 * Tests SliderRow, a row with a caption, a track and a value, through its setters, simulated key,
 * mouse and wheel input, and rendered pixels. The fixture turns each of the four signals into a
 * text entry in events, so a test can compare the exact order of started, changed, finished and
 * reset. type() takes the same path as a user commit: open the editor, fill it, press Return. The
 * mouse helpers press, release, drag and moveTo send events straight to the widget, so most tests
 * never show a window.
 */
#include "ui/kit/slider_row.h"
#include "ui/kit/theme.h"

#include "support/qt_printers.h"
#include "support/widget_input.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;
using namespace qv::test;

// 262 pixels wide: the track starts at x = 99 and is 100 pixels wide, so on 0..100 a value sits at x = 99 + value.
constexpr int kWidth = 262;
// With the defaults checked in the first test, the track starts at 99 and runs for 262 - 162 = 100
// pixels.
constexpr double kTrackLeft = 99;

// Qt delivers a double click as a press-type event, so the matching release is sent after it, as a
// real double click would end.
void doubleClickAt(QWidget* widget, QPointF position)
{
    sendMouse(widget, QEvent::MouseButtonDblClick, position, Qt::LeftButton, Qt::LeftButton);
    release(widget, position);
}

// Runs the event loop in 20 ms slices until events holds count entries or one second has passed.
// On a timeout it returns quietly, and the caller's next EXPECT reports the miss.
void waitFor(const QStringList& events, qsizetype count)
{
    QElapsedTimer clock;
    clock.start();
    while (events.size() < count && clock.elapsed() < 1000)
        QTest::qWait(20);
}

struct SliderRowTest : ::testing::Test
{
    // The height of 22 puts y = 11 at the vertical centre, which the tests use for every pointer
    // position.
    SliderRowTest()
    {
        row.resize(kWidth, 22);
        QObject::connect(&row, &SliderRow::editingStarted, [this] { events << QStringLiteral("started"); });
        // %1 prints whole doubles without a fraction, so a value of 51.0 is recorded as "changed
        // 51".
        QObject::connect(&row, &SliderRow::valueChanged,
                         [this](double v) { events << QStringLiteral("changed %1").arg(v); });
        QObject::connect(&row, &SliderRow::editingFinished, [this] { events << QStringLiteral("finished"); });
        QObject::connect(&row, &SliderRow::resetRequested, [this] { events << QStringLiteral("reset"); });
    }

    void type(const QString& text)
    {
        row.openEditor();
        // ASSERT_NE in a void helper returns only from the helper, and the test goes on after it.
        ASSERT_NE(row.editor(), nullptr);
        row.editor()->setText(text);
        QTest::keyClick(row.editor(), Qt::Key_Return);
    }

    SliderRow row{QStringLiteral("Opacity")};
    QStringList events;
};

// The size hints are 84 + 48 plus a track of 120 (preferred) or 56 (minimum). A negative label
// width clamps to 0 and a value width of 3 is raised to 16, which moves the track left edge to 7
// and widens the track to 262 - 38 = 224.
TEST_F(SliderRowTest, geometryFollowsTheCaptionAndValueWidths)
{
    EXPECT_EQ(row.trackLeft(), kTrackLeft);
    EXPECT_EQ(row.trackWidth(), kWidth - 162);
    EXPECT_EQ(row.sizeHint(), QSize(84 + 48 + 120, 22));
    EXPECT_EQ(row.minimumSizeHint(), QSize(84 + 48 + 56, 22));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Opacity"));

    row.setLabelWidth(-5);
    row.setValueWidth(3);
    EXPECT_EQ(row.labelWidth(), 0);
    EXPECT_EQ(row.valueWidth(), 16);
    EXPECT_EQ(row.trackLeft(), 7);
    EXPECT_EQ(row.trackWidth(), kWidth - 16 - 6 - 6 - 10);

    // A track narrower than nothing still has a pixel, so fractions stay finite.
    row.resize(20, 22);
    EXPECT_EQ(row.trackWidth(), 1);
}

// No setter emits a signal. Within 0..100, 42.5 rounds to 43 and -42.5 clamps to 0. The reversed
// range 50..-50 is swapped to -50..50, after which -42.5 gives -43. NaN is ignored. Narrowing the
// range to 10..20 pulls the value up to 10, and resetValue also reads 10.
TEST_F(SliderRowTest, settersNormalizeQuietly)
{
    row.setValue(42.5);
    EXPECT_EQ(row.value(), 43); // half away from zero
    row.setValue(-42.5);
    EXPECT_EQ(row.value(), 0);
    row.setRange(50, -50);
    EXPECT_EQ(row.minimum(), -50);
    EXPECT_EQ(row.maximum(), 50);
    row.setValue(-42.5);
    EXPECT_EQ(row.value(), -43);
    row.setValue(std::nan(""));
    EXPECT_EQ(row.value(), -43);
    row.setRange(10, 20);
    EXPECT_EQ(row.value(), 10);
    EXPECT_EQ(row.resetValue(), 10);
    EXPECT_TRUE(events.isEmpty());
}

// A value that rounds to zero never shows a minus sign, and the plus sign appears only for
// positive values. For example, 99.5 rounds to 100 and shows as "+100".
TEST_F(SliderRowTest, valueTextDropsTheSignOfZeroAndCanShowAPlus)
{
    row.setRange(-100, 100);
    const struct
    {
        double value;
        bool plus;
        const char* text;
    } cases[] = {{-0.0, false, "0"}, {-0.4, false, "0"}, {-0.4, true, "0"}, {0, true, "0"},
                 {5, true, "+5"},    {5, false, "5"},    {-5, true, "-5"},  {99.5, true, "+100"}};
    for (const auto& c : cases) {
        row.setShowPlusSign(c.plus);
        row.setValue(c.value);
        EXPECT_EQ(row.valueText(), QString::fromLatin1(c.text)) << c.value << " plus " << c.plus;
    }
}

// Each case starts at 50 with no recorded events, and the editor must close either way. An
// accepted entry is one started, changed, finished triple; a refused one leaves 50 and emits
// nothing. "1,5" reads as 1.5 and rounds to 2; "150" clamps to 100; "-3" clamps to 0; "7.25"
// rounds to 7; "1.000,5" mixes both separators and is refused.
TEST_F(SliderRowTest, typedValuesAcceptADecimalCommaAndNothingElse)
{
    const struct
    {
        const char* typed;
        double value; // -1: refused
    } cases[] = {
        {"1,5", 2},  {"1.000,5", -1}, {" 42 ", 42}, {"150", 100}, {"-3", 0},   {"7.25", 7},
        {"abc", -1}, {"", -1},        {"nan", -1},  {"inf", -1},  {"2*3", -1}, // no arithmetic here, unlike the
                                                                               // hot-text fields
    };
    for (const auto& c : cases) {
        row.setValue(50);
        events.clear();
        type(QString::fromLatin1(c.typed));
        EXPECT_FALSE(row.isEditorOpen());
        if (c.value < 0) {
            EXPECT_EQ(row.value(), 50) << c.typed;
            EXPECT_TRUE(events.isEmpty()) << c.typed;
        } else {
            EXPECT_EQ(row.value(), c.value) << c.typed;
            EXPECT_EQ(events, (QStringList{"started", QStringLiteral("changed %1").arg(c.value), "finished"}))
                << c.typed;
        }
    }

    // Escape leaves the value; a typed digit opens the editor holding just that digit.
    row.openEditor();
    row.editor()->setText(QStringLiteral("9"));
    QTest::keyClick(row.editor(), Qt::Key_Escape);
    EXPECT_EQ(row.value(), 50);
    EXPECT_FALSE(row.isEditorOpen());
    // A digit key on the row itself opens the editor holding that digit. The editor's right edge
    // sits on the row's last column, 261.
    QTest::keyClick(&row, Qt::Key_7);
    ASSERT_TRUE(row.isEditorOpen());
    EXPECT_EQ(row.editor()->text(), QStringLiteral("7"));
    EXPECT_GE(row.editor()->width(), 60);
    EXPECT_EQ(row.editor()->geometry().right(), kWidth - 1);
    QTest::keyClick(row.editor(), Qt::Key_Return);
    EXPECT_EQ(row.value(), 7);
}

// Each case starts at 50. Arrow keys step by 1; Shift+Right and the page keys step by 10.
// Shift+PageDown lands on the minimum, 0, and Home and End jump to the bounds.
TEST_F(SliderRowTest, keysStepClampAndJumpToTheBounds)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double value;
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 51},    {Qt::Key_Up, Qt::NoModifier, 51},
        {Qt::Key_Left, Qt::NoModifier, 49},     {Qt::Key_Down, Qt::NoModifier, 49},
        {Qt::Key_Right, Qt::AltModifier, 51}, // a tenth of a step is raised to the smallest shown step
        {Qt::Key_Right, Qt::ShiftModifier, 60}, {Qt::Key_PageUp, Qt::NoModifier, 60},
        {Qt::Key_PageDown, Qt::NoModifier, 40}, {Qt::Key_PageDown, Qt::ShiftModifier, 0},
        {Qt::Key_Home, Qt::NoModifier, 0},      {Qt::Key_End, Qt::NoModifier, 100},
    };
    for (const auto& c : cases) {
        row.setValue(50);
        QTest::keyClick(&row, c.key, c.modifiers);
        EXPECT_EQ(row.value(), c.value) << c.key << " " << int(c.modifiers);
    }
}

// Right, Right, End give 51, 52, 100 under one started. The closing finished arrives only after a
// pause, so waitFor gives it up to a second to appear as the fifth entry.
TEST_F(SliderRowTest, aRunOfKeysIsOneEditEndingAfterAPause)
{
    row.setValue(50);
    events.clear();
    QTest::keyClick(&row, Qt::Key_Right);
    QTest::keyClick(&row, Qt::Key_Right);
    QTest::keyClick(&row, Qt::Key_End);
    EXPECT_EQ(events, (QStringList{"started", "changed 51", "changed 52", "changed 100"}));
    waitFor(events, 5);
    EXPECT_EQ(events.value(4), QStringLiteral("finished"));

    // A press ends a pending key edit before anything else.
    events.clear();
    QTest::keyClick(&row, Qt::Key_Left);
    // x = 2 lies in the caption, away from the track, yet the press still flushes the key edit;
    // the press itself adds no entry.
    press(&row, QPointF(2, 11));
    EXPECT_EQ(events, (QStringList{"started", "changed 99", "finished"}));
    release(&row, QPointF(2, 11));
}

TEST_F(SliderRowTest, pressesOnAndBesideTheTrack)
{
    // Beside the track within 8 pixels the handle jumps under the pointer and follows it.
    row.setValue(50);
    // x = 91 is exactly 8 pixels left of the track. The handle jumps to the clamped 0, then the
    // drag to x = 119 gives 119 - 99 = 20.
    drag(&row, {QPointF(kTrackLeft - 8, 11), QPointF(kTrackLeft + 20, 11)});
    EXPECT_EQ(events, (QStringList{"started", "changed 0", "changed 20", "finished"}));

    // Farther out nothing happens.
    events.clear();
    // x = 90 is 9 pixels out, so neither the press nor the drag to x = 139 changes the value.
    drag(&row, {QPointF(kTrackLeft - 9, 11), QPointF(kTrackLeft + 40, 11)});
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(row.value(), 20);

    // On the handle, off its centre: no jump, and the drag keeps the grab offset.
    row.setValue(50);
    events.clear();
    // At 50 the handle centre is at x = 149, and this press lands 3 pixels to its right. Moving to
    // 162 keeps that offset: 162 - 3 - 99 = 60. Moving past the widget's right edge clamps to 100.
    press(&row, QPointF(kTrackLeft + 53, 11));
    EXPECT_TRUE(events.isEmpty());
    moveTo(&row, QPointF(kTrackLeft + 63, 11));
    EXPECT_EQ(row.value(), 60);
    moveTo(&row, QPointF(kWidth + 50, 11));
    EXPECT_EQ(row.value(), 100);
    release(&row, QPointF(kWidth + 50, 11));
    EXPECT_EQ(events, (QStringList{"started", "changed 60", "changed 100", "finished"}));
}

TEST_F(SliderRowTest, theValueTextScrubsOnlyFromThreePixels)
{
    // 262 - 24 = 238 lies right of the track's end at 199, inside the value area.
    const double x = kWidth - 24; // inside the value area
    row.setValue(50);
    // A 2-pixel move stays below the scrub threshold, so it counts as a click: the editor opens
    // with the whole value selected and nothing is emitted.
    drag(&row, {QPointF(x, 11), QPointF(x + 2, 11)});
    EXPECT_EQ(row.value(), 50);
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(row.isEditorOpen());
    EXPECT_EQ(row.editor()->selectedText(), QStringLiteral("50"));
    QTest::keyClick(row.editor(), Qt::Key_Escape);

    // The whole range over the track width, at least 120 pixels; Shift is ten times finer.
    drag(&row, {QPointF(x, 11), QPointF(x + 3, 11), QPointF(x + 6, 11), QPointF(x - 24, 11)});
    EXPECT_FALSE(row.isEditorOpen());
    ASSERT_EQ(events.size(), 5);
    EXPECT_EQ(events.first(), QStringLiteral("started"));
    EXPECT_EQ(events.mid(2), (QStringList{"changed 55", "changed 30", "finished"}));
    events.clear();
    drag(&row, {QPointF(x, 11), QPointF(x + 60, 11)}, Qt::ShiftModifier);
    EXPECT_EQ(row.value(), 35);
    EXPECT_EQ(events.last(), QStringLiteral("finished"));
}

// A double click on the caption at x = 10 emits reset, then moves to the reset value 0 as one
// edit.
TEST_F(SliderRowTest, doubleClickOnCaptionOrHandleIsOneResetEdit)
{
    row.setValue(50);
    doubleClickAt(&row, QPointF(10, 11));
    EXPECT_EQ(events, (QStringList{"reset", "started", "changed 0", "finished"}));
    EXPECT_EQ(row.value(), 0);

    // At the reset value only the request is made.
    events.clear();
    doubleClickAt(&row, QPointF(10, 11));
    EXPECT_EQ(events, QStringList{"reset"});

    // On the handle, too; elsewhere on the track it is a press.
    row.setValue(30);
    events.clear();
    // With the value at 30 the handle centre is at x = 129, so a double click 2 pixels off it
    // still counts as on the handle.
    doubleClickAt(&row, row.handleCentre() + QPointF(2, 0));
    EXPECT_EQ(events, (QStringList{"reset", "started", "changed 0", "finished"}));
    events.clear();
    // x = 169 is away from the handle at 129, so the double click acts as a press that jumps to
    // 70.
    doubleClickAt(&row, QPointF(kTrackLeft + 70, 11));
    EXPECT_EQ(events, (QStringList{"started", "changed 70", "finished"}));
}

// The wheel is sent directly to the row, and its accepted flag shows whether the row handled it.
// While the line edit has focus, the row ignores the event and keeps 50. A 15-unit turn, an eighth
// of a notch, still steps once, to 51. The Shift turn of -720 takes 51 down to 41. A zero delta is
// accepted but changes nothing.
TEST_F(SliderRowTest, theWheelStepsOnlyAFocusedRow)
{
    QWidget window;
    auto* focused = new SliderRow(QStringLiteral("Mix"), &window);
    auto* other = new QLineEdit(&window);
    focused->setGeometry(0, 0, kWidth, 22);
    other->setGeometry(0, 30, 100, 22);
    focused->setValue(50);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto wheel = [focused](int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(QPointF(150, 11), focused->mapToGlobal(QPointF(150, 11)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(focused, &event);
        return event.isAccepted();
    };
    other->setFocus();
    EXPECT_FALSE(wheel(120));
    EXPECT_EQ(focused->value(), 50);

    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    EXPECT_TRUE(wheel(15));
    EXPECT_EQ(focused->value(), 51);
    EXPECT_TRUE(wheel(-720, Qt::ShiftModifier));
    EXPECT_EQ(focused->value(), 41);
    EXPECT_TRUE(wheel(0));
    EXPECT_EQ(focused->value(), 41);

    // An editor left by moving the focus applies its text; a row deleted with one open goes quietly.
    QSignalSpy finished(focused, &SliderRow::editingFinished);
    focused->openEditor();
    ASSERT_TRUE(focused->isEditorOpen());
    // Clearing the spy here counts only the commit caused by moving the focus away.
    finished.clear();
    focused->editor()->setText(QStringLiteral("12"));
    other->setFocus();
    EXPECT_FALSE(focused->isEditorOpen());
    EXPECT_EQ(focused->value(), 12);
    EXPECT_EQ(finished.count(), 1);
    focused->openEditor();
    delete focused;
}

// Over -100..100 on a 100-pixel track, 50 sits at x = 99 + 75 = 174 and the middle is at 149. So x
// = 161 lies in the fill and x = 139 lies in the groove on the other side. -50 mirrors this, and 0
// fills neither side.
TEST_F(SliderRowTest, aCentredRangeFillsFromItsMiddle)
{
    row.setRange(-100, 100);
    // Renders the row off screen and samples the vertical centre, which passes through the track.
    const auto pixel = [this](double x) { return row.grab().toImage().pixelColor(int(x), 11); };
    const QColor accent = Theme::color(Theme::accent);
    const QColor groove = Theme::color(Theme::sliderGroove);

    // At 50 the handle sits at three quarters of the track; the fill spans from the middle to it.
    row.setValue(50);
    EXPECT_EQ(pixel(kTrackLeft + 62), accent);
    EXPECT_EQ(pixel(kTrackLeft + 40), groove);
    row.setValue(-50);
    EXPECT_EQ(pixel(kTrackLeft + 38), accent);
    EXPECT_EQ(pixel(kTrackLeft + 62), groove);
    row.setValue(0);
    EXPECT_EQ(pixel(kTrackLeft + 38), groove);
    EXPECT_EQ(pixel(kTrackLeft + 62), groove);

    // Disabled rows show no fill.
    row.setValue(50);
    row.setEnabled(false);
    EXPECT_EQ(pixel(kTrackLeft + 62), groove);
}

} // namespace
