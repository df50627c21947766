/*
 * Runs one drag scenario over six kit value widgets and four ways of losing the pointer mid-drag.
 * In each scenario the drag is pressed and moved once, and then the mouse release never arrives.
 * kitDragCases describes each widget: how to build it, which child takes the mouse, a three-point
 * path, and how to read its value as text. The test checks that each widget ends the edit exactly
 * once, keeps the value the drag reached, and ignores later pointer motion. Values are compared as
 * strings, so one loop covers widgets whose values have different types.
 */
#include "support/pointer_loss_input.h"
#include "support/widget_input.h"
#include "ui/kit/angle_dial.h"
#include "ui/kit/color_picker.h"
#include "ui/kit/color_picker_p.h"
#include "ui/kit/color_wheel_widget.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/slider_row.h"
#include "ui/kit/tone_curve_widget.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using namespace qv::ui;
using qv::test::PointerLoss;

// One value widget of the kit, built in a window, and a drag on it: press, one move that changes the value, and a
// later pointer position that would change it again if the drag still ran.
struct KitDragCase
{
    const char* name;
    // Builds the widget as a child of the given window, which owns it. The test adds it to the
    // window's layout.
    std::function<QWidget*(QWidget* window)> make;
    // The widget that takes the gesture: the made one or a part of it.
    std::function<QWidget*(QWidget* made)> target;
    // Returns three points in the target's own coordinates: the press point, the move that must
    // change the value, and a later position that would change the value again if the drag were
    // still running.
    std::function<QList<QPointF>(QWidget* made, QWidget* target)> path;
    // Reads the value as text, so that before, during and after can be compared with plain string
    // equality.
    std::function<QString(QWidget* made)> value;
};

QList<KitDragCase> kitDragCases()
{
    // Used by the cases whose gesture lands on the made widget itself rather than on one of its
    // parts.
    const auto itself = [](QWidget* made) { return made; };
    return {
        {"hot-text field",
         [](QWidget* window) {
             auto* field = new ScrubValue(window);
             field->setRange(0, 1000);
             field->setValue(100);
             return field;
         },
         itself,
         [](QWidget*, QWidget* target) {
             const double y = target->height() / 2.0;
             // Starts 4 pixels in from the left edge, then moves 36 pixels and later another 40,
             // all at half the widget's height.
             return QList<QPointF>{{4, y}, {40, y}, {80, y}};
         },
         [](QWidget* made) { return QString::number(static_cast<ScrubValue*>(made)->value()); }},
        {"slider row", [](QWidget* window) { return new SliderRow(QStringLiteral("Amount"), window); }, itself,
         [](QWidget* made, QWidget*) {
             auto* row = static_cast<SliderRow*>(made);
             const double y = row->height() / 2.0;
             const auto at = [row](double f) { return row->trackLeft() + f * row->trackWidth(); };
             // Points are placed as fractions of the track: the press at 25%, the move to 75%, and
             // the later point at 50%. Every point differs from the one before it, so each would
             // be a real change.
             return QList<QPointF>{{at(0.25), y}, {at(0.75), y}, {at(0.5), y}};
         },
         [](QWidget* made) { return QString::number(static_cast<SliderRow*>(made)->value()); }},
        {"angle dial", [](QWidget* window) { return new AngleDial(window); }, itself,
         [](QWidget* made, QWidget*) {
             // The y coordinate (h - 20) / 2 + 10 works out to h / 2. The centre is therefore 10
             // pixels from the left, halfway down. The path goes from 7 pixels above it to 7
             // pixels to its right, a quarter turn, and later to 7 pixels below it.
             const QPointF centre(10, (made->height() - 20) / 2.0 + 10);
             return QList<QPointF>{centre + QPointF(0, -7), centre + QPointF(7, 0), centre + QPointF(0, 7)};
         },
         [](QWidget* made) { return QString::number(static_cast<AngleDial*>(made)->degrees()); }},
        {"colour wheel", [](QWidget* window) { return new ColorWheelWidget(window); }, itself,
         [](QWidget* made, QWidget*) {
             const QRectF wheel = static_cast<ColorWheelWidget*>(made)->wheelRect();
             // The radius of the path is a quarter of the wheel rect's width, which is half the
             // wheel's radius. The points sit right, above and left of the centre, so each step
             // changes the hue.
             const double r = wheel.width() / 4;
             const QPointF c = wheel.center();
             return QList<QPointF>{c + QPointF(r, 0), c + QPointF(0, -r), c + QPointF(-r, 0)};
         },
         [](QWidget* made) {
             const ColorWheel wheel = static_cast<ColorWheelWidget*>(made)->wheel();
             // Hue and amount are joined into one string, so a change in either one counts as a
             // change.
             return QStringLiteral("%1/%2").arg(wheel.hue).arg(wheel.amount);
         }},
        {"tone curve", [](QWidget* window) { return new ToneCurveWidget(window); }, itself,
         [](QWidget* made, QWidget*) {
             auto* curve = static_cast<ToneCurveWidget*>(made);
             // Presses on the curve point at (0.5, 0.5), drags it up to 0.8, and the later
             // position is 0.2. The values are in curve coordinates and are mapped to widget
             // pixels by curveToWidget.
             return QList<QPointF>{curve->curveToWidget({0.5, 0.5}), curve->curveToWidget({0.5, 0.8}),
                                   curve->curveToWidget({0.5, 0.2})};
         },
         [](QWidget* made) {
             QString text;
             for (const QPointF& p : static_cast<ToneCurveWidget*>(made)->displayedPoints())
                 text += QStringLiteral("%1,%2 ").arg(p.x()).arg(p.y());
             return text;
         }},
        {"colour picker square", [](QWidget* window) { return new ColorPicker(window); },
         [](QWidget* made) -> QWidget* { return static_cast<ColorPicker*>(made)->square(); },
         [](QWidget*, QWidget*) {
             // The gesture goes to the picker's square child, so these points are in the square's
             // coordinates, while the value is read from the picker.
             return QList<QPointF>{{20, 20}, {60, 40}, {100, 80}};
         },
         [](QWidget* made) { return static_cast<ColorPicker*>(made)->color().name(); }},
    };
}

// Every case is run against every kind of pointer loss, each in a fresh window. One widget's state
// therefore cannot leak into the next combination.
TEST(KitValueDrags, EndAsOneEditWhenTheReleaseCannotCome)
{
    const PointerLoss losses[] = {PointerLoss::modalDialog, PointerLoss::otherWindow, PointerLoss::hidden,
                                  PointerLoss::disabled};
    for (const KitDragCase& c : kitDragCases()) {
        for (const PointerLoss loss : losses) {
            // Names the widget and the kind of loss in any failure message, because the loops give
            // no other way to tell the combinations apart.
            SCOPED_TRACE(std::string(c.name) + ", " + qv::test::pointerLossName(loss));
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            QWidget* made = c.make(&window);
            layout->addWidget(made);
            window.resize(360, 300);
            window.show();
            window.activateWindow();
            // The window must be active before the press, or the synthetic mouse events might not
            // be handled the way a real drag would be.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

            QWidget* target = c.target(made);
            const QList<QPointF> path = c.path(made, target);
            // The spies use the string-based SIGNAL macro because made is only known as a
            // QWidget*. The signal is then looked up by name on whatever class was built.
            QSignalSpy started(made, SIGNAL(editingStarted()));
            QSignalSpy finished(made, SIGNAL(editingFinished()));
            const QString before = c.value(made);
            qv::test::press(target, path[0]);
            qv::test::moveTo(target, path[1]);
            const QString dragged = c.value(made);
            // These assertions stop this combination early if the move did not start an edit or
            // change the value. Otherwise the checks after the pointer loss would prove nothing.
            ASSERT_NE(dragged, before);
            ASSERT_EQ(started.count(), 1);
            ASSERT_EQ(finished.count(), 0);

            qv::test::losePointer(made, loss);
            EXPECT_EQ(finished.count(), 1);
            // Losing the pointer ends the edit without rolling the value back to where it was
            // before the press.
            EXPECT_EQ(c.value(made), dragged) << "the drag keeps what it did";

            // Passing over the widget afterwards, with no button down, changes nothing.
            qv::test::sendMouse(target, QEvent::MouseMove, path[2], Qt::NoButton, Qt::NoButton);
            EXPECT_EQ(c.value(made), dragged);
            EXPECT_EQ(started.count(), 1);
            // A second loss, of the hidden kind, must not emit editingFinished again once the edit
            // has already ended.
            qv::test::losePointer(made, PointerLoss::hidden);
            EXPECT_EQ(finished.count(), 1) << "the edit ends once";
        }
    }
}

} // namespace
