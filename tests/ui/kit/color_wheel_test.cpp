/*
 * Tests for ColorWheelWidget: the ColorWheel value type, layout, mouse and keyboard editing, the
 * luminance slider, wrapping and clamping of values, and the cached wheel image. The fixture shows
 * a 208 x 238 widget and records editingStarted, each wheelChanged value as
 * "hue/amount/luminance", and editingFinished in one list. Each test can therefore compare the
 * exact order of signals within an edit. setWheel seeds a value and clears the list, so
 * expectations see only the interaction under test. at() turns a hue and a distance into a widget
 * point, so presses can be aimed by angle.
 */
#include "ui/kit/color_wheel_widget.h"
#include "ui/kit/slider_row.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"

#include "support/qt_printers.h"
#include "support/widget_input.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace qv::ui;
using namespace qv::test;

// 208 x 238: the wheel square is (4, 6, 200, 200) above the 22-pixel luminance slider at y = 212.
const QPointF kCentre(104, 106);
constexpr double kRadius = 100;

// Turns a hue in degrees and a distance in pixels into a widget point; y is negated because widget
// y grows downward, so at(90, 50) gives (104, 56), 50 pixels straight above the centre.
QPointF at(double hue, double distance)
{
    const double theta = hue * std::numbers::pi / 180;
    return kCentre + QPointF(std::cos(theta) * distance, -std::sin(theta) * distance);
}

// Uses QString::arg's default number formatting, so 120.5 prints as "120.5" and 0 as "0"; every
// expected string in these tests depends on that form.
QString describe(const ColorWheel& wheel)
{
    return QStringLiteral("%1/%2/%3").arg(wheel.hue).arg(wheel.amount).arg(wheel.luminance);
}

struct ColorWheelTest : ::testing::Test
{
    ColorWheelTest()
    {
        // Shown, so that resizes reach the widget and place the slider.
        widget.resize(208, 238);
        widget.show();
        // All three signals feed one list in emission order, so a test can check that "started"
        // comes before the changes and "finished" closes each edit.
        QObject::connect(&widget, &ColorWheelWidget::editingStarted, [this] { events << QStringLiteral("started"); });
        QObject::connect(&widget, &ColorWheelWidget::wheelChanged,
                         [this](const ColorWheel& wheel) { events << describe(wheel); });
        QObject::connect(&widget, &ColorWheelWidget::editingFinished, [this] { events << QStringLiteral("finished"); });
    }

    // Sets a value without user input and then clears the list, so later expectations start from
    // an empty history.
    void setWheel(double hue, double amount, double luminance = 0)
    {
        widget.setWheel({hue, amount, luminance});
        events.clear();
    }

    // Polls the event loop in 20 ms steps until count events have arrived or one second has
    // passed; it is needed for signals sent later from a timer, and on timeout the caller's
    // expectation fails.
    void waitFor(qsizetype count)
    {
        QElapsedTimer clock;
        clock.start();
        while (events.size() < count && clock.elapsed() < 1000)
            QTest::qWait(20);
    }

    ColorWheelWidget widget;
    QStringList events;
};

TEST_F(ColorWheelTest, valueIsAMetatypeComparedByAllThreeComponents)
{
    const ColorWheel wheel{120.5, 40, -10};
    const QVariant variant = QVariant::fromValue(wheel);
    EXPECT_EQ(variant.value<ColorWheel>(), wheel);
    EXPECT_NE((ColorWheel{120.5, 40, -9}), wheel);
    EXPECT_EQ(ColorWheel(), (ColorWheel{0, 0, 0}));
}

TEST_F(ColorWheelTest, layoutLeavesRoomForTitleAndSlider)
{
    EXPECT_EQ(widget.wheelRect(), QRect(4, 6, 200, 200));
    EXPECT_EQ(widget.luminanceSlider()->geometry(), QRect(4, 212, 200, 22));
    // The size hints stay the same at the current 208 x 238 size, so they do not follow the
    // widget's actual size.
    EXPECT_EQ(widget.sizeHint(), QSize(104, 130));
    EXPECT_EQ(widget.minimumSizeHint(), QSize(64, 90));
    EXPECT_EQ(widget.accessibleName(), QStringLiteral("Colour wheel"));

    const SliderRow* slider = widget.luminanceSlider();
    EXPECT_EQ(slider->label(), QStringLiteral("Luminance"));
    EXPECT_EQ(slider->toolTip(), QStringLiteral("Luminance"));
    EXPECT_EQ(slider->labelWidth(), 0);
    EXPECT_EQ(slider->valueWidth(), 30);
    EXPECT_EQ(slider->minimum(), -100);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_TRUE(slider->showPlusSign());

    widget.setTitle(QStringLiteral("Shadows"));
    EXPECT_EQ(widget.accessibleName(), QStringLiteral("Shadows"));
    // A title takes room above the wheel, shrinking it from 200 to 188 and moving it down.
    EXPECT_EQ(widget.wheelRect(), QRect(10, 20, 188, 188));
    EXPECT_EQ(widget.sizeHint(), QSize(104, 146));

    widget.setLuminanceVisible(false);
    EXPECT_EQ(widget.sizeHint(), QSize(104, 120));
    EXPECT_EQ(widget.minimumSizeHint(), QSize(64, 80));
    EXPECT_EQ(widget.wheelRect(), QRect(4, 27, 200, 200));

    // Too small for anything still leaves a 16-pixel wheel.
    widget.resize(10, 10);
    // Even at a 10 x 10 size the wheel is kept at 16 x 16 rather than shrinking further.
    EXPECT_EQ(widget.wheelRect().size(), QSize(16, 16));
}

TEST_F(ColorWheelTest, pressesAndDragsPickDirectionAndDistance)
{
    setWheel(45, 30);
    // The centre has no direction: the hue stays.
    drag(&widget, {kCentre});
    // A press exactly at the centre sets the amount to 0 but keeps hue 45, because the centre has
    // no angle.
    EXPECT_EQ(events, (QStringList{"started", "45/0/0", "finished"}));

    // Far outside, the direction is followed and the amount held at 100.
    events.clear();
    // Traced: at(0, 50) is 50 of the 100-pixel radius, giving amount 50; 400 pixels straight down
    // gives hue 270, with the amount clamped to 100; 400 pixels left gives hue 180.
    drag(&widget, {at(0, 50), kCentre + QPointF(0, 400), kCentre + QPointF(-400, 0)});
    EXPECT_EQ(events, (QStringList{"started", "0/50/0", "270/100/0", "180/100/0", "finished"}));

    // Within 4 pixels outside the circle a press grabs the wheel; beyond, nothing starts.
    events.clear();
    // The press is 5 pixels past the rim and misses, so the move to at(90, 20) that follows emits
    // nothing either.
    drag(&widget, {at(90, kRadius + 5), at(90, 20)});
    EXPECT_TRUE(events.isEmpty());
    drag(&widget, {at(90, kRadius + 4)});
    EXPECT_EQ(events, (QStringList{"started", "90/100/0", "finished"}));

    // Shift moves only the amount, Ctrl only the hue (also through the centre).
    setWheel(90, 100);
    // With Shift the press at distance 30 sets amount 30 and leaves hue 90, even though it points
    // at hue 0.
    drag(&widget, {at(0, 30)}, Qt::ShiftModifier);
    EXPECT_EQ(describe(widget.wheel()), QStringLiteral("90/30/0"));
    drag(&widget, {at(270, 60)}, Qt::ControlModifier);
    EXPECT_EQ(describe(widget.wheel()), QStringLiteral("270/30/0"));
    // With Ctrl a press at the centre gives hue 0, while the amount stays at 30.
    drag(&widget, {kCentre}, Qt::ControlModifier);
    EXPECT_EQ(describe(widget.wheel()), QStringLiteral("0/30/0"));
}

TEST_F(ColorWheelTest, valuesWrapRoundAndClamp)
{
    const struct
    {
        ColorWheel given;
        const char* stored;
    } cases[] = {
        {{359.96, 10, 0}, "0/10/0"},           {{-0.5, 10, 0}, "359.5/10/0"}, {{720.04, 10, 0}, "0/10/0"},
        {{12.34, 150, -300}, "12.3/100/-100"}, {{12, -5, 33.3}, "12/0/33.3"},
    };
    for (const auto& c : cases) {
        widget.setWheel(c.given);
        EXPECT_EQ(describe(widget.wheel()), QString::fromLatin1(c.stored));
    }
    // Setting values from code emits no signals.
    EXPECT_TRUE(events.isEmpty());
    // A NaN hue rejects the whole value, so the amount of 1 and luminance of 1 are not applied
    // either.
    widget.setWheel({std::nan(""), 1, 1});
    EXPECT_EQ(describe(widget.wheel()), QStringLiteral("12/0/33.3"));
    // The integer slider shows 33 for a luminance of 33.3.
    EXPECT_EQ(widget.luminanceSlider()->value(), 33);
}

TEST_F(ColorWheelTest, keysStepAsOneEditAndResetAsAnother)
{
    const struct
    {
        ColorWheel from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* to;
    } cases[] = {
        {{359.5, 10, 0}, Qt::Key_Left, Qt::NoModifier, "0.5/10/0"},
        {{0, 10, 0}, Qt::Key_Right, Qt::NoModifier, "359/10/0"},
        {{0, 10, 0}, Qt::Key_Right, Qt::ShiftModifier, "350/10/0"},
        {{0, 95, 0}, Qt::Key_Up, Qt::ShiftModifier, "0/100/0"},
        {{0, 0.5, 0}, Qt::Key_Down, Qt::NoModifier, "0/0/0"},
    };
    for (const auto& c : cases) {
        widget.setWheel(c.from);
        QTest::keyClick(&widget, c.key, c.modifiers);
        EXPECT_EQ(describe(widget.wheel()), QString::fromLatin1(c.to));
    }

    // Losing the focus ends the last key edit at once.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    events.clear();
    QApplication::sendEvent(&widget, &focusOut);
    EXPECT_EQ(events, QStringList{"finished"});

    setWheel(10, 20, 5);
    QTest::keyClick(&widget, Qt::Key_Left);
    QTest::keyClick(&widget, Qt::Key_Up);
    QTest::keyClick(&widget, Qt::Key_Down, Qt::ShiftModifier);
    // Three key presses make one edit: a single "started" and no "finished" yet. Shift+Down takes
    // 10 off an amount of 21, giving 11.
    EXPECT_EQ(events, (QStringList{"started", "11/20/5", "11/21/5", "11/11/5"}));
    // The key edit's "finished" comes later from a timer, so the test waits for a fifth event.
    waitFor(5);
    EXPECT_EQ(events.value(4), QStringLiteral("finished"));

    // Delete closes a pending key edit, then resets all three as an edit of its own; at zero it says nothing.
    events.clear();
    QTest::keyClick(&widget, Qt::Key_Up);
    QTest::keyClick(&widget, Qt::Key_Delete);
    // Delete first finishes the pending Up edit, then runs its reset as a separate
    // started/changed/finished edit.
    EXPECT_EQ(events, (QStringList{"started", "11/12/5", "finished", "started", "0/0/0", "finished"}));
    events.clear();
    QTest::keyClick(&widget, Qt::Key_Backspace);
    // Backspace on an all-zero value emits nothing, not even an empty edit.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ColorWheelTest, doubleClickIsAResetEditOfItsOwn)
{
    setWheel(200, 40, 25);
    const QPointF point = at(90, 50);
    press(&widget, point);
    release(&widget, point);
    // The first press and release make a normal edit to at(90, 50); the double-click then resets
    // all three values as a second edit.
    sendMouse(&widget, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    release(&widget, point);
    EXPECT_EQ(events, (QStringList{"started", "90/50/25", "finished", "started", "0/0/0", "finished"}));
    EXPECT_EQ(widget.luminanceSlider()->value(), 0);
}

TEST_F(ColorWheelTest, aSliderDragHoldsTheEditOpenUntilItEnds)
{
    SliderRow* slider = widget.luminanceSlider();
    // The slider's track starts at x = 7 and is 148 pixels wide over -100..100.
    const QPointF half(7 + 148 * 0.75, 11);
    QTest::keyClick(&widget, Qt::Key_Up);
    press(slider, half);
    // The slider press joins the edit the Up key opened, so no second "started" appears.
    EXPECT_EQ(events, (QStringList{"started", "0/1/0", "0/1/50"}));

    // Neither the key edit's timer nor a focus loss closes the edit while the slider drags.
    QTest::qWait(700);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&widget, &focusOut);
    moveTo(slider, half + QPointF(37, 0));
    // Four events mean no "finished" slipped in during the wait or on focus loss; only the drag's
    // change was added.
    EXPECT_EQ(events.size(), 4);
    EXPECT_EQ(events.value(3), QStringLiteral("0/1/100"));
    release(slider, half + QPointF(37, 0));
    EXPECT_EQ(events.value(4), QStringLiteral("finished"));
    EXPECT_EQ(events.size(), 5);

    // The wheel's own changes move the slider without a signal from it.
    QSignalSpy sliderChanges(slider, &SliderRow::valueChanged);
    QTest::keyClick(&widget, Qt::Key_Delete);
    EXPECT_EQ(slider->value(), 0);
    // Changes made by the wheel are pushed into the slider without making the slider emit
    // valueChanged.
    EXPECT_EQ(sliderChanges.count(), 0);
}

TEST_F(ColorWheelTest, theWheelImageIsBuiltOnlyForANewSizeOrTheme)
{
    widget.grab();
    // wheelImageBuilds counts how often the wheel image is rendered. A value change, a focus
    // change and repeated grabs only repaint from the cached image.
    EXPECT_EQ(widget.wheelImageBuilds(), 1);
    widget.setWheel({90, 50, 0});
    widget.setFocus();
    widget.grab();
    widget.grab();
    EXPECT_EQ(widget.wheelImageBuilds(), 1);

    widget.resize(300, 300);
    widget.grab();
    EXPECT_EQ(widget.wheelImageBuilds(), 2);
    // Emitting the theme notifier's changed signal directly stands for a theme switch, which
    // forces a rebuild.
    emit Theme::notifier()->changed();
    widget.grab();
    EXPECT_EQ(widget.wheelImageBuilds(), 3);
}

TEST_F(ColorWheelTest, wheelPixelsAreHueBySaturationWithASmoothEdge)
{
    // Rendered by a static function, so the pixels can be checked without a widget; corners
    // outside the circle are fully transparent.
    const QImage image = ColorWheelWidget::renderWheelImage(100);
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(99, 99)), 0);

    // Hue grows counter-clockwise from the right; saturation with the distance, up to 0.85; value 0.82.
    const struct
    {
        int x, y;
    } points[] = {{97, 50}, {50, 2}, {2, 49}, {49, 97}, {50, 50}, {70, 30}, {20, 80}};
    for (const auto& p : points) {
        // Sampling at pixel centres (+0.5) with dy negated gives angles counter-clockwise on
        // screen. For example, (50, 2) gives dx = 0.5 and dy = -47.5, so the hue is about 89.4 and
        // the saturation is 47.5/50 * 0.85, about 0.81.
        const double dx = p.x + 0.5 - 50, dy = p.y + 0.5 - 50;
        double hue = std::atan2(-dy, dx) * 180 / std::numbers::pi;
        if (hue < 0)
            hue += 360;
        const QColor expected =
            QColor::fromHsvF(float(hue / 360), float(std::min(std::hypot(dx, dy) / 50, 1.0) * 0.85), 0.82f);
        const QColor actual = QColor::fromRgba(image.pixel(p.x, p.y));
        EXPECT_EQ(actual.alpha(), 255) << p.x << "," << p.y;
        // A tolerance of 1 per channel absorbs rounding between the renderer and QColor's HSV
        // conversion.
        EXPECT_NEAR(actual.red(), expected.red(), 1) << p.x << "," << p.y;
        EXPECT_NEAR(actual.green(), expected.green(), 1) << p.x << "," << p.y;
        EXPECT_NEAR(actual.blue(), expected.blue(), 1) << p.x << "," << p.y;
    }

    // The rim is partly covered, stored premultiplied.
    const QRgb rim = image.pixel(99, 50);
    EXPECT_GT(qAlpha(rim), 0);
    EXPECT_LT(qAlpha(rim), 255);
    // In premultiplied storage no colour channel can exceed alpha, so a red value at or below
    // alpha shows the rim is stored premultiplied.
    EXPECT_LE(qRed(rim), qAlpha(rim));
}

} // namespace
