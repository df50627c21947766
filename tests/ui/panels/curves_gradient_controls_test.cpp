/*
 * Tests two parameter controls: the curves control, which turns a map of per-channel point lists
 * into a tone-curve widget and back, and the gradient control, whose editor changes stops through
 * clicks, drags, fields and a colour picker. ProtocolLog records the editing signals, so each test
 * can check that setValue emits nothing and that each user gesture emits one start, one or more
 * changes, then one finish. GradientControlTest shows a control whose bar is 200 px wide, and its
 * helpers turn bar fractions and stop indices into pixel points. Most checks compare the stops
 * shown after an edit, their order and the selected index.
 */
#include "ui/panels/curves_control.h"
#include "ui/panels/gradient_control.h"
#include "ui/panels/gradient_editor.h"

#include "core/effect_descriptor.h"
#include "model/gradient.h"
#include "support/pointer_loss_input.h"
#include "support/wait_conditions.h"
#include "support/widget_input.h"
#include "ui/kit/color_button.h"
#include "ui/kit/color_picker.h"
#include "ui/kit/recent_colors.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/theme.h"
#include "ui/kit/tone_curve_widget.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace curves_gradient_controls_test {
namespace {

using namespace qv::ui;
using namespace qv::test;
using qv::model::Gradient;
using qv::model::GradientStop;

using Points = QList<QPointF>;

// Each point becomes a two-number list, the form the controls read and write; for example {{0, 0},
// {1, 1}} gives [[0, 0], [1, 1]].
QVariantList pointList(const Points& points)
{
    QVariantList list;
    for (const QPointF& point : points)
        list.append(QVariant(QVariantList{point.x(), point.y()}));
    return list;
}

// The straight curve from (0, 0) to (1, 1); the control is expected to write this for any channel
// whose curve is empty.
const QVariantList identityList = pointList({{0, 0}, {1, 1}});

// The signals of a control in the order they came, with the last value edited.
struct ProtocolLog
{
    // Each signal is stored as a word in arrival order, and valueEdited also keeps its argument,
    // so tests can compare the last edit with value().
    explicit ProtocolLog(ParamControl* control)
    {
        QObject::connect(control, &ParamControl::editingStarted, [this] { events.append(QStringLiteral("start")); });
        QObject::connect(control, &ParamControl::valueEdited, [this](const QVariant& value) {
            events.append(QStringLiteral("changed"));
            last = value;
        });
        QObject::connect(control, &ParamControl::editingFinished, [this] { events.append(QStringLiteral("finish")); });
    }
    // Repeated changes count once, so a drag reads start, changed, finish however many moves it took.
    QStringList collapsed() const
    {
        QStringList list;
        for (const QString& event : events)
            if (list.isEmpty() || list.last() != event || event != QStringLiteral("changed"))
                list.append(event);
        return list;
    }
    QStringList events;
    QVariant last;
};

// The collapsed signal sequence of exactly one complete edit.
const QStringList oneEdit{QStringLiteral("start"), QStringLiteral("changed"), QStringLiteral("finish")};

TEST(CurvesControl, translatesTheMapIntoTheWidgetsCurves)
{
    // Each case feeds one "red" value and gives the points the widget should hold; an empty list
    // stands for the identity, which the widget keeps as no points.
    const struct
    {
        const char* name;
        QVariant red;
        Points expected;
    } cases[] = {
        {"missing key is the identity", QVariant(), {}},
        {"identity written out", identityList, {}},
        {"identity within the fuzzy compare", pointList({{0, 0}, {1, 1 + 1e-13}}), {}},
        {"nearly identity", pointList({{0, 0}, {1, 0.999}}), {{0, 0}, {1, 0.999}}},
        {"three points stay", pointList({{0, 0}, {0.5, 0.6}, {1, 1}}), {{0, 0}, {0.5, 0.6}, {1, 1}}},
        {"one-number point skipped",
         QVariantList{QVariantList{0.0, 0.1}, QVariantList{0.4}, QVariantList{1.0, 0.8}},
         {{0, 0.1}, {1, 0.8}}},
        {"two points left after a skip are the identity",
         QVariantList{QVariantList{0.0, 0.0}, QVariantList{0.5}, QVariantList{1.0, 1.0}},
         {}},
        {"not a list", QVariant(QStringLiteral("curve")), {}},
    };
    // In the skip cases the one-number entry is dropped: [0, 0.1], [1, 0.8] remains a real curve,
    // while [0, 0], [1, 1] collapses to the identity.
    const qv::core::ParamDescriptor descriptor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control and log per case, so no curve or signal carries over between cases.
        CurvesControl control(descriptor);
        ProtocolLog log(&control);
        // A non-identity rgb curve, checked below to show that the red input never disturbs
        // another channel.
        QVariantMap map{{QStringLiteral("rgb"), pointList({{0, 0.2}, {1, 1}})}};
        if (c.red.isValid())
            map.insert(QStringLiteral("red"), c.red);
        control.setValue(map);
        // setValue is a programmatic change, so none of the editing signals fire.
        EXPECT_TRUE(log.events.isEmpty());
        const ToneCurveWidget::Curves& curves = control.curveWidget()->curves();
        EXPECT_EQ(curves[ToneCurveWidget::Red], c.expected);
        EXPECT_EQ(curves[ToneCurveWidget::Rgb], Points({{0, 0.2}, {1, 1}}));
        EXPECT_TRUE(curves[ToneCurveWidget::Alpha].isEmpty());
        // The identity is written back out, every channel present.
        const QVariantMap value = control.value().toMap();
        // On the way out an empty curve is written as the identity and any other curve as its
        // points.
        EXPECT_EQ(value.value(QStringLiteral("red")).toList(),
                  c.expected.isEmpty() ? identityList : pointList(c.expected));
        // Every channel key is present in value(), even though only rgb and sometimes red went in.
        for (const char* key : {"rgb", "red", "green", "blue", "alpha"})
            EXPECT_TRUE(value.contains(QLatin1String(key))) << key;
        EXPECT_EQ(value.value(QStringLiteral("alpha")).toList(), identityList);
    }
}

TEST(CurvesControl, keepsUnknownKeysAndReportsTheWholeMapOnAnEdit)
{
    CurvesControl control{qv::core::ParamDescriptor()};
    EXPECT_TRUE(control.isWide());
    // Before it is shown, the height follows heightForWidth(280); after the resize to 300 it
    // follows the new width, and the curve widget fills the whole control.
    EXPECT_EQ(control.height(), control.curveWidget()->heightForWidth(280));
    control.resize(300, control.height());
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    EXPECT_EQ(control.height(), control.curveWidget()->heightForWidth(300));
    EXPECT_EQ(control.curveWidget()->geometry(), QRect(0, 0, 300, control.height()));

    // Keys that name no channel must survive both setValue and an edit.
    const QVariantMap extra{{QStringLiteral("version"), 2}, {QStringLiteral("note"), QStringLiteral("kept")}};
    QVariantMap map = extra;
    map.insert(QStringLiteral("green"), pointList({{0, 0}, {0.5, 0.7}, {1, 1}}));
    control.setValue(map);
    QVariantMap value = control.value().toMap();
    EXPECT_EQ(value.value(QStringLiteral("version")), QVariant(2));
    EXPECT_EQ(value.value(QStringLiteral("note")), QVariant(QStringLiteral("kept")));

    // A click in the middle of the plot adds a point to the RGB curve.
    ProtocolLog log(&control);
    ToneCurveWidget* widget = control.curveWidget();
    // A point inside the plot, away from the end points at its corners.
    const QPointF middle = QRectF(widget->plotRect()).center() + QPointF(0, -20);
    press(widget, middle);
    release(widget, middle);
    QV_WAIT_EQ(log.collapsed(), oneEdit);
    value = log.last.toMap();
    // The identity's two points plus the clicked one.
    EXPECT_EQ(value.value(QStringLiteral("rgb")).toList().size(), 3);
    // The edit reports the whole map, so the untouched green curve and the extra keys come back
    // too.
    EXPECT_EQ(value.value(QStringLiteral("green")).toList(), pointList({{0, 0}, {0.5, 0.7}, {1, 1}}));
    EXPECT_EQ(value.value(QStringLiteral("version")), QVariant(2));
    EXPECT_EQ(value.value(QStringLiteral("note")), QVariant(QStringLiteral("kept")));
    // The value sent with the edit is the one the control keeps afterwards.
    EXPECT_EQ(log.last, control.value());
}

Gradient gradientOf(const QList<GradientStop>& stops)
{
    Gradient gradient;
    gradient.stops = stops;
    return gradient;
}

// Positions in stored order, so tests can see whether and when stops were re-sorted.
QList<double> positionsOf(const Gradient& gradient)
{
    QList<double> positions;
    for (const GradientStop& stop : gradient.stops)
        positions.append(stop.position);
    return positions;
}

// A shown gradient control whose bar is 200 px wide.
class GradientControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A width of 212 gives a bar from x 6 to 206, 200 px wide and 18 high; the assertion below
        // guards the pixel arithmetic of the helpers.
        control.resize(212, 55);
        control.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
        editor = control.editor();
        ASSERT_EQ(editor->barRect(), QRectF(6, 0, 200, 18));
    }

    void setStops(const QList<GradientStop>& stops) { control.setValue(QVariant::fromValue(gradientOf(stops))); }
    Gradient shown() const { return control.value().value<Gradient>(); }
    Gradient edited() const { return log.last.value<Gradient>(); }
    // Inside the marker, under the bar.
    QPointF marker(int index) const { return QPointF(editor->markerX(index), 24); }
    // y 8 lies within the bar's height; for example t = 0.5 gives x 6 + 100 = 106.
    QPointF barAt(double t) const { return QPointF(editor->barRect().left() + 200 * t, 8); }
    // Clicks a marker and asserts that the selection moved there, so later steps start from a
    // known stop.
    void selectStop(int index)
    {
        press(editor, marker(index));
        release(editor, marker(index));
        ASSERT_EQ(editor->selectedStop(), index);
    }

    GradientControl control{qv::core::ParamDescriptor()};
    GradientEditor* editor = nullptr;
    // Declared after the control, so the control exists when the log connects to it.
    ProtocolLog log{&control};
};

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

TEST_F(GradientControlTest, startsBlackToWhiteAndSetValueClampsTheSelection)
{
    EXPECT_TRUE(control.isWide());
    EXPECT_EQ(shown(), Gradient(Qt::black, Qt::white));
    EXPECT_EQ(editor->selectedStop(), 0);
    EXPECT_EQ(editor->findChild<QToolButton*>(QStringLiteral("gradientStopRemove")), editor->removeButton());
    // The remove button sits 28 px from the right edge, at x 184, in a row below the bar and
    // markers.
    EXPECT_EQ(editor->removeButton()->geometry(), QRect(212 - 28, 33, 22, 22));
    EXPECT_EQ(editor->positionField()->geometry(), QRect(50, 33, 64, 22));

    setStops({{0, Qt::black}, {0.2, red}, {0.4, blue}, {0.6, Qt::green}, {1, Qt::white}});
    selectStop(4);
    // Stop 4 was selected; with only three stops the selection is clamped to the last index, 2,
    // and the fields show that white stop at 100 %.
    setStops({{0, Qt::black}, {0.3, red}, {1, Qt::white}});
    EXPECT_EQ(editor->selectedStop(), 2);
    EXPECT_EQ(editor->colorButton()->color(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(editor->positionField()->value(), 100.0);
    EXPECT_TRUE(editor->removeButton()->isEnabled());

    // With no stops nothing is selected and every field is disabled.
    setStops({});
    EXPECT_EQ(editor->selectedStop(), -1);
    EXPECT_FALSE(editor->colorButton()->isEnabled());
    EXPECT_FALSE(editor->positionField()->isEnabled());
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    // A value that is no gradient shows none.
    setStops({{0, red}, {1, blue}});
    control.setValue(QStringLiteral("not a gradient"));
    EXPECT_TRUE(shown().stops.isEmpty());

    // Stops come back with the first one selected, in the order given.
    setStops({{0.7, red}, {0.1, blue}});
    EXPECT_EQ(editor->selectedStop(), 0);
    EXPECT_EQ(positionsOf(shown()), QList<double>({0.7, 0.1}));
    EXPECT_EQ(editor->colorButton()->color(), red);
    EXPECT_DOUBLE_EQ(editor->positionField()->value(), 70.0);
    // Two stops are the minimum, so removing is disabled.
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(GradientControlTest, aClickOnTheBarAddsTheShownColourAsOneEdit)
{
    press(editor, barAt(0.5));
    // The press alone completes the edit: start, changed and finish all arrive before the release,
    // and the following move adds nothing.
    EXPECT_EQ(log.events, oneEdit);
    release(editor, barAt(0.5));
    moveTo(editor, barAt(0.8));
    EXPECT_EQ(log.events, oneEdit);

    const Gradient before(Qt::black, Qt::white);
    ASSERT_EQ(edited().stops.size(), 3);
    EXPECT_EQ(positionsOf(edited()), QList<double>({0, 0.5, 1}));
    // The new stop takes the colour the old gradient showed at that position, so adding it leaves
    // the look unchanged.
    EXPECT_EQ(edited().stops.at(1).color, before.colorAt(0.5));
    EXPECT_EQ(edited(), shown());
    EXPECT_EQ(editor->selectedStop(), 1);
    EXPECT_DOUBLE_EQ(editor->positionField()->value(), 50.0);
    EXPECT_TRUE(editor->removeButton()->isEnabled());

    // Just under the bar still adds; below that, nothing.
    log.events.clear();
    // y 26.4 is below the bar's bottom at 18, yet still close enough to add a stop; y 30 and a
    // right-button press add nothing.
    press(editor, QPointF(barAt(0.25).x(), 26.4));
    EXPECT_EQ(log.events, oneEdit);
    EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.25, 0.5, 1}));
    log.events.clear();
    press(editor, QPointF(barAt(0.75).x(), 30));
    sendMouse(editor, QEvent::MouseButtonPress, barAt(0.75), Qt::RightButton, Qt::RightButton);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(shown().stops.size(), 4);
}

TEST_F(GradientControlTest, twoStopsCannotLoseOne)
{
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    // With two stops the disabled button does nothing when clicked.
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(shown().stops.size(), 2);

    // Dragged far below the widget, the marker only moves.
    drag(editor, {marker(1), QPointF(barAt(0.7).x(), editor->height() + 40)});
    EXPECT_EQ(log.collapsed(), oneEdit);
    EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.7}));
    EXPECT_EQ(editor->selectedStop(), 1);
}

TEST_F(GradientControlTest, aFarDragRemovesTheStopAndEndsTheEdit)
{
    setStops({{0, Qt::black}, {0.2, red}, {0.6, blue}, {1, Qt::white}});
    // Pressing a marker only selects it; the edit starts once the pointer moves.
    press(editor, marker(2));
    EXPECT_TRUE(log.events.isEmpty());
    moveTo(editor, QPointF(barAt(0.65).x(), 30));
    // Past 25 px below the widget the dragged stop at 0.6 is removed and the edit finishes at
    // once; the selection lands on index 2, the white stop.
    moveTo(editor, QPointF(barAt(0.65).x(), editor->height() + 25));
    EXPECT_EQ(log.collapsed(), oneEdit);
    EXPECT_EQ(positionsOf(edited()), QList<double>({0, 0.2, 1}));
    EXPECT_EQ(editor->selectedStop(), 2);
    // The gesture is over: the rest of it does nothing.
    moveTo(editor, barAt(0.3));
    release(editor, barAt(0.3));
    EXPECT_EQ(log.collapsed(), oneEdit);
    EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.2, 1}));
}

TEST_F(GradientControlTest, draggingPastAnotherStopResortsAndKeepsTheSelection)
{
    setStops({{0, Qt::black}, {0.2, red}, {0.6, blue}, {1, Qt::white}});
    press(editor, marker(1));
    EXPECT_EQ(editor->selectedStop(), 1);
    // The red stop moves from 0.2 to 0.8, past the blue one at 0.6, so the list is re-sorted and
    // the selection follows red to index 2.
    moveTo(editor, barAt(0.8));
    // Re-sorted during the drag already.
    EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.6, 0.8, 1}));
    EXPECT_EQ(editor->selectedStop(), 2);
    EXPECT_EQ(shown().stops.at(2).color, red);
    EXPECT_DOUBLE_EQ(editor->positionField()->value(), 80.0);
    // No finish yet, because the drag is still open until release.
    EXPECT_EQ(log.collapsed(), QStringList({QStringLiteral("start"), QStringLiteral("changed")}));
    // Beyond the bar's end it stops at 1, after the white stop of the same position.
    moveTo(editor, QPointF(500, 10));
    EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.6, 1, 1}));
    EXPECT_EQ(editor->selectedStop(), 3);
    release(editor, QPointF(500, 10));
    EXPECT_EQ(log.collapsed(), oneEdit);
    EXPECT_EQ(edited(), shown());

    // A press that arrives without the release of a drag still closes the drag's edit first.
    log.events.clear();
    press(editor, marker(1));
    moveTo(editor, barAt(0.5));
    press(editor, marker(1));
    EXPECT_EQ(log.collapsed(), oneEdit);
    release(editor, marker(1));
    EXPECT_EQ(log.collapsed(), oneEdit);
}

TEST_F(GradientControlTest, aMarkerDragWhoseReleaseGoesElsewhereIsOneEdit)
{
    // Each way of losing the pointer mid-drag must close the edit at the last dragged position,
    // and later pointer motion must move nothing.
    for (const PointerLoss loss :
         {PointerLoss::modalDialog, PointerLoss::otherWindow, PointerLoss::hidden, PointerLoss::disabled}) {
        SCOPED_TRACE(pointerLossName(loss));
        setStops({{0, Qt::black}, {0.5, red}, {1, Qt::white}});
        // Re-enabled, shown and activated each round, because the previous loss may have left the
        // control disabled, hidden or without focus.
        control.setEnabled(true);
        control.show();
        control.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&control));
        log.events.clear();
        press(editor, marker(1));
        moveTo(editor, barAt(0.7));
        losePointer(editor, loss);
        EXPECT_EQ(log.collapsed(), oneEdit);
        EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.7, 1}));
        // The pointer passing over the bar later moves no stop.
        sendMouse(editor, QEvent::MouseMove, barAt(0.2), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.7, 1}));
        EXPECT_EQ(log.collapsed(), oneEdit);
        // The disabled and hidden losses act on the editor itself, so it is restored before the
        // next round.
        editor->setEnabled(true);
        editor->show();
    }
}

TEST_F(GradientControlTest, theFieldsEditTheSelectedStop)
{
    setStops({{0, Qt::black}, {0.2, red}, {0.6, blue}, {1, Qt::white}});
    selectStop(1);

    // The red stop moves from 0.2 to 0.9, past 0.6, so it ends at index 2 with its colour kept.
    typeInto(editor->positionField(), QStringLiteral("90"));
    EXPECT_EQ(log.collapsed(), oneEdit);
    EXPECT_EQ(positionsOf(shown()), QList<double>({0, 0.6, 0.9, 1}));
    EXPECT_EQ(editor->selectedStop(), 2);
    EXPECT_EQ(shown().stops.at(2).color, red);

    // A colour typed into the popup's hex box.
    log.events.clear();
    // The shared recent-colours list is saved and restored, so this test leaves it as it found it.
    const QList<QColor> savedRecent = recentColors();
    editor->colorButton()->openPopup();
    ColorPicker* picker = editor->colorButton()->picker();
    ASSERT_NE(picker, nullptr);
    picker->hexBox()->selectAll();
    QTest::keyClicks(picker->hexBox(), QStringLiteral("#1fb8a6"));
    QTest::keyClick(picker->hexBox(), Qt::Key_Return);
    recentColors() = savedRecent;
    EXPECT_EQ(log.collapsed(), oneEdit);
    // Opaque alpha followed by the typed hex digits.
    EXPECT_EQ(shown().stops.at(2).color.rgba(), 0xff1fb8a6u);
    EXPECT_EQ(edited(), shown());

    log.events.clear();
    // Removing the selected stop at 0.9 leaves index 2 selected, which is now the white stop.
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(log.events, oneEdit);
    EXPECT_EQ(positionsOf(edited()), QList<double>({0, 0.6, 1}));
    EXPECT_EQ(editor->selectedStop(), 2);
    EXPECT_EQ(editor->colorButton()->color(), QColor(Qt::white));
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(shown().stops.size(), 2);
    EXPECT_FALSE(editor->removeButton()->isEnabled());
    // At two stops the button is disabled, so a third click removes nothing.
    QTest::mouseClick(editor->removeButton(), Qt::LeftButton);
    EXPECT_EQ(shown().stops.size(), 2);
}

TEST_F(GradientControlTest, paintsTheStopsOverACheckerboard)
{
    // Half transparent, a hard edge at the middle, then opaque blue.
    const QColor clear(255, 0, 0, 0);
    // Two stops at 0.5 make a hard edge; the first quarter is fully transparent red, showing the
    // checkerboard.
    setStops({{0, clear}, {0.25, clear}, {0.5, red}, {0.5, blue}, {1, blue}});
    const QImage image = editor->grab().toImage();
    const auto at = [&](double t, int y) { return image.pixelColor(barAt(t).toPoint().x(), y).rgb(); };
    const QColor light = Theme::color(Theme::transparencyLight);
    const QColor dark = Theme::color(Theme::transparencyDark);
    // Cells of 6 px from the bar's corner: (0, 0) light, (1, 0) dark.
    EXPECT_EQ(image.pixelColor(8, 3).rgb(), light.rgb());
    EXPECT_EQ(image.pixelColor(14, 3).rgb(), dark.rgb());
    EXPECT_EQ(image.pixelColor(14, 9).rgb(), light.rgb());
    // The later stop of a hard edge takes over only after it.
    const QColor beforeEdge = image.pixelColor(barAt(0.48).toPoint().x(), 8);
    // Just before the edge the colour is still mostly the red stop's.
    EXPECT_GT(beforeEdge.red(), 200);
    EXPECT_LT(beforeEdge.blue(), 60);
    EXPECT_EQ(at(0.6, 8), QColor(blue).rgb());
    // Markers are filled opaque, the transparent stops' too.
    EXPECT_EQ(image.pixelColor(editor->markerX(0) + 1, 24).rgb(), QColor(255, 0, 0).rgb());
    EXPECT_EQ(image.pixelColor(editor->markerX(4) - 1, 24).rgb(), QColor(blue).rgb());
}

} // namespace
} // namespace curves_gradient_controls_test
