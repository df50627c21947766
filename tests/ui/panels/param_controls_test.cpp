/*
 * Tests each kind of parameter control outside any panel: which control the factory makes for each
 * ParamKind, how NumberControl derives its step, decimals, slider range and unit text, and the
 * order of signals an edit emits. SignalLog records editingStarted, valueEdited, editingFinished,
 * pickRequested and pickCancelled as words, so one user action can be checked against the sequence
 * start, value, finish. Setting a value from code must emit nothing. The file also covers the
 * smaller widgets these controls use, MiniSlider, StopwatchButton and KeyNavigator, through
 * simulated mouse and key events.
 */
#include "ui/panels/param_control.h"

#include "core/effect_descriptor.h"
#include "support/wait_conditions.h"
#include "support/widget_input.h"
#include "ui/kit/angle_dial.h"
#include "ui/kit/color_button.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/point_control.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"
#include "ui/kit/theme.h"
#include "ui/panels/curves_control.h"
#include "ui/panels/gradient_control.h"
#include "ui/panels/key_navigator.h"
#include "ui/panels/mini_slider.h"
#include "ui/panels/simple_param_controls.h"
#include "ui/panels/stopwatch_button.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLayout>
#include <QPointF>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace param_controls_test {
namespace {

using namespace qv::ui;
using qv::core::ParamDescriptor;
using qv::core::ParamKind;

// Number descriptor with key "amount" and the given slider span and decimals; min and max keep
// their defaults unless a test sets them.
ParamDescriptor number(double sliderMin, double sliderMax, int decimals, ParamKind kind = qv::core::ParamKindFloat)
{
    ParamDescriptor d;
    d.key = QStringLiteral("amount");
    d.kind = kind;
    d.sliderMin = sliderMin;
    d.sliderMax = sliderMax;
    d.decimals = decimals;
    return d;
}

// Gives every kind the same three options, so the choice tests have items to pick while other
// kinds have no use for them.
ParamDescriptor ofKind(ParamKind kind)
{
    ParamDescriptor d;
    d.kind = kind;
    d.options = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    return d;
}

// The control's signals in the order they came, as short words.
struct SignalLog
{
    // Connects with lambdas that capture this, so the log must not outlive the control it watches.
    explicit SignalLog(ParamControl* control)
    {
        QObject::connect(control, &ParamControl::editingStarted, [this] { events << QStringLiteral("start"); });
        QObject::connect(control, &ParamControl::valueEdited, [this](const QVariant& v) {
            events << QStringLiteral("value");
            values << v;
        });
        QObject::connect(control, &ParamControl::editingFinished, [this] { events << QStringLiteral("finish"); });
        QObject::connect(control, &ParamControl::pickRequested, [this] { events << QStringLiteral("pick"); });
        QObject::connect(control, &ParamControl::pickCancelled, [this] { events << QStringLiteral("cancel"); });
    }

    QStringList events;
    // Only valueEdited carries a value; values holds them in emission order.
    QVariantList values;
};

// Signal sequence of one complete user edit, such as a click or a typed entry.
const QStringList kWholeEdit = {QStringLiteral("start"), QStringLiteral("value"), QStringLiteral("finish")};

TEST(ParamControls, factoryChoosesTheControlByKind)
{
    QWidget parent;
    const struct
    {
        ParamKind kind;
        // Group markers and an unknown kind value (42) must yield no control, not a fallback
        // widget.
        const char* className; // null: no control
    } cases[] = {
        {qv::core::ParamKindFloat, "qv::ui::NumberControl"},
        {qv::core::ParamKindAngle, "qv::ui::AngleControl"},
        {qv::core::ParamKindPercent, "qv::ui::NumberControl"},
        {qv::core::ParamKindInteger, "qv::ui::NumberControl"},
        {qv::core::ParamKindBool, "qv::ui::BoolControl"},
        {qv::core::ParamKindChoice, "qv::ui::ChoiceControl"},
        {qv::core::ParamKindColor, "qv::ui::ColorControl"},
        {qv::core::ParamKindPoint, "qv::ui::PointParamControl"},
        {qv::core::ParamKindLayer, "qv::ui::LayerControl"},
        {qv::core::ParamKindCurves, "qv::ui::CurvesControl"},
        {qv::core::ParamKindGradient, "qv::ui::GradientControl"},
        {qv::core::ParamKindGroupStart, nullptr},
        {qv::core::ParamKindGroupEnd, nullptr},
        {ParamKind(42), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ParamControl* control = createParamControl(ofKind(c.kind), &parent);
        if (!c.className) {
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), c.className);
        EXPECT_EQ(control->parentWidget(), &parent);
        // Only curves and gradient controls report themselves as wide.
        EXPECT_EQ(control->isWide(), c.kind == qv::core::ParamKindCurves || c.kind == qv::core::ParamKindGradient);
    }
}

// In these cases the step is about a two-hundredth of the span, shown at the given decimals:
// 0..100 gives 0.5, 0..1000 gives 5, 0..20 gives 0.1. An empty span (7..7), a reversed one (5..3)
// and an infinite one all give 1.
TEST(NumberControl, stepFollowsTheSliderSpanAndTheDecimals)
{
    const struct
    {
        double low, high;
        int decimals;
        double step;
    } cases[] = {
        {0, 100, 1, 0.5},  {0, 1, 2, 0.01},    {0, 360, 1, 1}, {0, 20, 1, 0.1}, {0, 4, 2, 0.02}, {0, 1000, 1, 5},
        {-50, 50, 1, 0.5}, {0, 0.5, 3, 0.002}, {7, 7, 2, 1},   {7, 7, 0, 1},    {5, 3, 1, 1},    {0, 1e-3, 6, 5e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " at " << c.decimals);
        // The tolerance scales with the step, so a tiny step such as 5e-6 is compared as tightly
        // as a step of 5.
        EXPECT_NEAR(NumberControl::stepFor(c.low, c.high, c.decimals), c.step, c.step * 1e-9);
        // The same step reaches the value field through the descriptor's slider range.
        NumberControl control(number(c.low, c.high, c.decimals));
        EXPECT_NEAR(control.field()->step(), c.step, c.step * 1e-9);
    }
    EXPECT_EQ(NumberControl::stepFor(0, std::numeric_limits<double>::infinity(), 2), 1.0);

    // Integer kind steps by 1 whatever decimals and span the descriptor gives.
    NumberControl integer(number(0, 1000, 3, qv::core::ParamKindInteger));
    EXPECT_EQ(integer.field()->step(), 1.0);
}

// Float decimals are held to 0..6 (9 shows six places, -2 shows none), integers always show none,
// and the angle and point fields stop at three places.
TEST(NumberControl, decimalsAreClampedPerControl)
{
    QWidget parent;
    const struct
    {
        ParamKind kind;
        int decimals;
        QString shown; // 1.25 as the control shows it
    } cases[] = {
        {qv::core::ParamKindFloat, 9, QStringLiteral("1.250000")},
        {qv::core::ParamKindFloat, -2, QStringLiteral("1")},
        {qv::core::ParamKindFloat, 2, QStringLiteral("1.25")},
        {qv::core::ParamKindInteger, 3, QStringLiteral("1")},
        {qv::core::ParamKindAngle, 9, QStringLiteral("+1.250°")},
        {qv::core::ParamKindPoint, 9, QStringLiteral("1.250")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " at " << c.decimals);
        ParamDescriptor d = number(0, 100, c.decimals, c.kind);
        ParamControl* control = createParamControl(d, &parent);
        ASSERT_NE(control, nullptr);
        QString shown;
        // Each kind shows its number in a different child widget, so the text is read from the
        // field that kind actually uses.
        if (c.kind == qv::core::ParamKindAngle) {
            control->setValue(1.25);
            shown = static_cast<AngleControl*>(control)->dial()->degreesField()->displayText();
        } else if (c.kind == qv::core::ParamKindPoint) {
            control->setValue(QPointF(1.25, 0));
            shown = static_cast<PointParamControl*>(control)->pointControl()->vector()->fields().first()->displayText();
        } else {
            control->setValue(1.25);
            shown = static_cast<NumberControl*>(control)->field()->displayText();
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// The slider spans the descriptor's slider range cut to min and max: with limits 20..1e9 and
// slider 10..100 it spans 20..100.
TEST(NumberControl, sliderSpansTheSliderRangeWithinTheLimits)
{
    const struct
    {
        double min, max, sliderMin, sliderMax;
        double low, high;
    } cases[] = {
        {-1e9, 1e9, 0, 100, 0, 100},
        {20, 1e9, 10, 100, 20, 100},
        {0, 50, 0, 100, 0, 50},
        {30, 30, 0, 100, 30, 31}, // empty: one unit wide so the slider still maps positions
    };
    for (const auto& c : cases) {
        ParamDescriptor d = number(c.sliderMin, c.sliderMax, 1);
        d.min = c.min;
        d.max = c.max;
        NumberControl control(d);
        EXPECT_EQ(control.slider()->minimum(), c.low);
        EXPECT_EQ(control.slider()->maximum(), c.high);
    }
}

TEST(NumberControl, sliderDragShowsAndEmitsTheValueAtTheDecimals)
{
    NumberControl control(number(0, 100, 2));
    // Size and layout are forced so the slider has a real width; press positions are computed from
    // that width.
    control.resize(300, 22);
    control.layout()->activate();
    MiniSlider* slider = control.slider();
    ASSERT_GT(slider->width(), 100);
    SignalLog log(&control);

    // With 5 px margins on each side this x lies 12.3456% along the track, which maps to 12.3456
    // on 0..100 and is shown and reported rounded to 12.35.
    const double x = 5 + 0.123456 * (slider->width() - 10);
    qv::test::press(slider, {x, 11});
    EXPECT_EQ(control.field()->displayText(), QStringLiteral("12.35"));
    EXPECT_EQ(control.value().toDouble(), 12.35);
    qv::test::moveTo(slider, {slider->width() - 1.0, 11});
    qv::test::release(slider, {slider->width() - 1.0, 11});

    // The press emits the first value and the move the second; the release adds no value, only
    // finish. A move past the right end is clamped to 100.
    EXPECT_EQ(log.events, (QStringList{"start", "value", "value", "finish"}));
    ASSERT_EQ(log.values.size(), 2);
    EXPECT_EQ(log.values[0].toDouble(), 12.35);
    EXPECT_EQ(log.values[1].toDouble(), 100.0);
    EXPECT_EQ(slider->value(), 100.0);
}

// A key step on the field starts an edit that ends on its own timer. A slider drag that begins
// during it must merge into one control edit that finishes only on the slider's release.
TEST(NumberControl, aSliderDragDuringAKeyStepsEditIsOneEditThatOutlastsTheSteps)
{
    NumberControl control(number(0, 100, 2));
    control.resize(300, 22);
    control.layout()->activate();
    MiniSlider* slider = control.slider();
    SignalLog log(&control);
    QSignalSpy stepsEnded(control.field(), &HotText::editingFinished);

    // Right arrow on the field steps the value and opens the field's own timed edit.
    QTest::keyClick(control.field(), Qt::Key_Right);
    qv::test::press(slider, {40, 11});
    qv::test::moveTo(slider, {80, 11});
    // The steps' edit ends on its own timer while the slider is still held: the control's edit goes on.
    QV_WAIT_EQ(stepsEnded.count(), 1);
    qv::test::moveTo(slider, {120, 11});
    // Still exactly one start and no finish after the field's edit ended, because the slider press
    // is still held.
    EXPECT_EQ(log.events.count(QStringLiteral("start")), 1);
    EXPECT_EQ(log.events.count(QStringLiteral("finish")), 0);
    qv::test::release(slider, {120, 11});
    EXPECT_EQ(log.events.count(QStringLiteral("start")), 1);
    EXPECT_EQ(log.events.count(QStringLiteral("finish")), 1);
    EXPECT_EQ(log.events.last(), QStringLiteral("finish"));
}

TEST(NumberControl, typedEntryMovesTheSliderAndIsOneEdit)
{
    NumberControl control(number(0, 100, 2));
    SignalLog log(&control);
    // 40.126 typed at two decimals is stored and shown on the slider as 40.13.
    qv::test::typeInto(control.field(), QStringLiteral("40.126"));
    EXPECT_EQ(log.events, kWholeEdit);
    EXPECT_EQ(log.values.value(0).toDouble(), 40.13);
    EXPECT_EQ(control.slider()->value(), 40.13);
}

// 2.5 gives 3 and -2.5 gives -3, but -0.4 gives 0; the reported value stays a double even for the
// integer kind.
TEST(NumberControl, integerValueRoundsHalvesAwayFromZero)
{
    NumberControl control(number(0, 100, 1, qv::core::ParamKindInteger));
    const struct
    {
        double held, reported;
    } cases[] = {{2.5, 3.0}, {-2.5, -3.0}, {2.49, 2.0}, {-0.4, 0.0}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        control.setValue(c.held);
        const QVariant v = control.value();
        EXPECT_EQ(v.typeId(), QMetaType::Double);
        EXPECT_EQ(v.toDouble(), c.reported);
    }
}

// The unit is trimmed before use: " px " shows as "12 px", while "%" and "°" attach with no space.
// A percent kind with an empty or blank unit still shows "%".
TEST(NumberControl, unitFollowsTheNumber)
{
    const struct
    {
        ParamKind kind;
        const char* unit;
        const char* shown;
    } cases[] = {
        {qv::core::ParamKindFloat, " px ", "12 px"},
        {qv::core::ParamKindFloat, "%", "12%"},
        {qv::core::ParamKindFloat, "°", "12°"},
        {qv::core::ParamKindPercent, "", "12%"},
        {qv::core::ParamKindPercent, "  ", "12%"},
        {qv::core::ParamKindFloat, "", "12"},
        {qv::core::ParamKindInteger, "frames", "12 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        ParamDescriptor d = number(0, 100, 0, c.kind);
        d.unit = QString::fromUtf8(c.unit);
        NumberControl control(d);
        control.setValue(12);
        EXPECT_EQ(control.field()->displayText(), QString::fromUtf8(c.shown));
    }
}

// setValue is the path used for updates from the model; any signal it sent would look like a user
// edit and would start a new undo step.
TEST(ParamControls, settingAValueEmitsNothing)
{
    QWidget parent;
    const struct
    {
        ParamKind kind;
        QVariant value;
    } cases[] = {
        {qv::core::ParamKindFloat, 3.5},
        {qv::core::ParamKindAngle, 45.0},
        {qv::core::ParamKindInteger, 4},
        {qv::core::ParamKindBool, true},
        {qv::core::ParamKindChoice, 2},
        {qv::core::ParamKindColor, QColor(10, 20, 30, 40)},
        {qv::core::ParamKindPoint, QPointF(3, 4)},
        {qv::core::ParamKindLayer, QVariant::fromValue<qlonglong>(5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        ParamControl* control = createParamControl(ofKind(c.kind), &parent);
        ASSERT_NE(control, nullptr);
        SignalLog log(control);
        control->setValue(c.value);
        // Each kind must also hand back exactly the value it was given, including the qlonglong
        // layer id.
        EXPECT_EQ(control->value(), c.value);
        EXPECT_TRUE(log.events.isEmpty()) << log.events.join(',').toStdString();
    }
}

TEST(ColorControl, takesAColorNameThroughTheConversion)
{
    ColorControl control(ofKind(qv::core::ParamKindColor));
    EXPECT_TRUE(control.button()->alphaEnabled());
    // A colour name string is accepted in place of a QColor; in #AARRGGBB form 80 is the alpha,
    // which gives 128.
    control.setValue(QStringLiteral("#80ff0000"));
    EXPECT_EQ(control.value().value<QColor>(), QColor(255, 0, 0, 128));
}

TEST(BoolControl, clickIsOneWholeEdit)
{
    BoolControl control(ofKind(qv::core::ParamKindBool));
    control.resize(60, 22);
    control.show();
    SignalLog log(&control);
    QCheckBox* box = control.checkBox();
    // Clicking the checkbox toggles it from false to true, and the edit carries a real bool.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_EQ(log.events, kWholeEdit);
    ASSERT_EQ(log.values.size(), 1);
    EXPECT_EQ(log.values[0].typeId(), QMetaType::Bool);
    EXPECT_TRUE(log.values[0].toBool());
    EXPECT_TRUE(control.value().toBool());
}

TEST(ChoiceControl, indexIsClampedAndAPickIsOneWholeEdit)
{
    ChoiceControl control(ofKind(qv::core::ParamKindChoice));
    SignalLog log(&control);
    // Out-of-range indexes clamp to the nearest end without emitting anything: 7 shows the last
    // item and -1 shows the first.
    control.setValue(7);
    EXPECT_EQ(control.comboBox()->currentText(), QStringLiteral("Three"));
    control.setValue(-1);
    EXPECT_EQ(control.comboBox()->currentText(), QStringLiteral("One"));
    EXPECT_TRUE(log.events.isEmpty());

    // Key down moves from "One" to index 1, emitted as an int.
    QTest::keyClick(control.comboBox(), Qt::Key_Down);
    EXPECT_EQ(log.events, kWholeEdit);
    ASSERT_EQ(log.values.size(), 1);
    EXPECT_EQ(log.values[0].typeId(), QMetaType::Int);
    EXPECT_EQ(log.values[0].toInt(), 1);
}

// The control keeps a layer id that no listed layer has, showing "None" meanwhile, and shows the
// layer once a later list includes that id.
TEST(LayerControl, keepsAnIdThatIsNotListed)
{
    LayerControl control(ofKind(qv::core::ParamKindLayer));
    QComboBox* box = control.comboBox();
    // With no layers given, the box holds only the "None" entry.
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->currentText(), QStringLiteral("None"));
    SignalLog log(&control);

    control.setLayers({{11, QStringLiteral("1. Title")}, {12, QStringLiteral("2. Footage")}});
    control.setValue(QVariant::fromValue<qlonglong>(99));
    EXPECT_EQ(box->currentText(), QStringLiteral("None"));
    EXPECT_EQ(control.value().toLongLong(), 99);
    // The list grows to hold it: now it shows.
    control.setLayers({{11, QStringLiteral("1. Title")}, {99, QStringLiteral("2. Late")}});
    EXPECT_EQ(box->currentText(), QStringLiteral("2. Late"));
    // 12 was dropped by the second setLayers, so the box falls back to "None" while the value
    // stays 12.
    control.setValue(QVariant::fromValue<qlonglong>(12));
    EXPECT_EQ(box->currentText(), QStringLiteral("None"));
    EXPECT_TRUE(log.events.isEmpty());

    // Key down from "None" picks the first listed layer, id 11, which is emitted as a qlonglong.
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(log.events, kWholeEdit);
    ASSERT_EQ(log.values.size(), 1);
    EXPECT_EQ(log.values[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(log.values[0].toLongLong(), 11);
    EXPECT_EQ(control.value().toLongLong(), 11);
}

TEST(PointParamControl, forwardsThePickRequest)
{
    PointParamControl control(ofKind(qv::core::ParamKindPoint));
    SignalLog log(&control);
    QTest::mouseClick(control.pointControl()->pickButton(), Qt::LeftButton);
    EXPECT_TRUE(control.pointControl()->isPicking());
    control.pointControl()->cancelPick();
    // The point control's own pick and cancel reach the parameter control as pickRequested and
    // pickCancelled, in that order.
    EXPECT_EQ(log.events, (QStringList{"pick", "cancel"}));
}

TEST(MiniSlider, onlyALeftPressStartsAnEdit)
{
    MiniSlider slider;
    slider.resize(110, 22);
    QSignalSpy started(&slider, &MiniSlider::editingStarted);
    QSignalSpy changed(&slider, &MiniSlider::valueChanged);
    QSignalSpy finished(&slider, &MiniSlider::editingFinished);

    // A right-button press, a move and a right release must do nothing. The left release that
    // follows arrives with no press before it, so it must not finish an edit either.
    qv::test::sendMouse(&slider, QEvent::MouseButtonPress, {55, 11}, Qt::RightButton, Qt::RightButton);
    qv::test::moveTo(&slider, {80, 11});
    qv::test::sendMouse(&slider, QEvent::MouseButtonRelease, {80, 11}, Qt::RightButton, Qt::NoButton);
    qv::test::release(&slider, {80, 11});
    EXPECT_FALSE(slider.isDragging());
    EXPECT_EQ(started.count() + changed.count() + finished.count(), 0);
    EXPECT_EQ(slider.value(), 0.0);

    // 5 px margins: x 55 is the middle of 0..100, the ends clamp.
    qv::test::press(&slider, {55, 11});
    qv::test::moveTo(&slider, {55, 11});
    qv::test::moveTo(&slider, {200, 11});
    qv::test::moveTo(&slider, {300, 11});
    qv::test::release(&slider, {300, 11});
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0].first().toDouble(), 50.0);
    EXPECT_EQ(changed[1].first().toDouble(), 100.0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(slider.isDragging());
}

TEST(MiniSlider, disablingMidDragEndsTheEdit)
{
    MiniSlider slider;
    slider.resize(110, 22);
    QSignalSpy finished(&slider, &MiniSlider::editingFinished);
    qv::test::press(&slider, {30, 11});
    ASSERT_TRUE(slider.isDragging());
    // A disabled widget gets no release event, so disabling the slider must end the drag and emit
    // finish itself.
    slider.setEnabled(false); // a disabled widget is sent no release
    EXPECT_FALSE(slider.isDragging());
    EXPECT_EQ(finished.count(), 1);
    slider.setEnabled(true);
    qv::test::release(&slider, {30, 11});
    // The later release, once enabled again, must not emit a second finish.
    EXPECT_EQ(finished.count(), 1);
}

// At value 50 the knob sits at x 55; pixel 20 lies in the accent fill and pixel 90 in the bare
// groove.
TEST(MiniSlider, fillsTheTrackLeftOfTheKnobOnlyWhenEnabled)
{
    MiniSlider slider;
    slider.resize(110, 22);
    slider.setValue(50);
    const QColor accent = Theme::color(Theme::accent);
    const QColor groove = Theme::color(Theme::sliderGroove);

    QImage enabled = slider.grab().toImage();
    EXPECT_EQ(enabled.pixelColor(20, 11).rgb(), accent.rgb());
    EXPECT_EQ(enabled.pixelColor(90, 11).rgb(), groove.rgb());
    EXPECT_EQ(enabled.pixelColor(55, 11).rgb(), Theme::color(Theme::sliderHandle).rgb());

    slider.setEnabled(false);
    QImage disabled = slider.grab().toImage();
    // When disabled the fill is drawn in the groove colour and the knob in the disabled text
    // colour.
    EXPECT_EQ(disabled.pixelColor(20, 11).rgb(), groove.rgb());
    EXPECT_EQ(disabled.pixelColor(55, 11).rgb(), Theme::color(Theme::textDisabled).rgb());
}

TEST(StopwatchButton, paintsTheAnimatedStateAndTakesNoFocus)
{
    StopwatchButton button;
    button.resize(button.sizeHint());
    EXPECT_EQ(button.sizeHint(), QSize(18, 22));
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    const QImage off = button.grab().toImage();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    // Only a change in the painted image is checked, not particular pixels.
    EXPECT_NE(button.grab().toImage(), off);
}

TEST(KeyNavigator, clicksReachOnlyTheThreeParts)
{
    KeyNavigator navigator;
    // At 90 px the parts are centred, so x 2 and x 88 fall outside all three parts.
    navigator.resize(90, 22); // wider than its parts: they sit in the middle
    QSignalSpy previous(&navigator, &KeyNavigator::previousClicked);
    QSignalSpy toggle(&navigator, &KeyNavigator::toggleClicked);
    QSignalSpy next(&navigator, &KeyNavigator::nextClicked);
    const QRectF area(navigator.rect());
    auto centre = [&](int part) { return KeyframeGlyphs::navigatorPartRect(area, part).center(); };

    for (const QPointF outside : {QPointF(2, 11), QPointF(88, 11)}) {
        qv::test::press(&navigator, outside);
        qv::test::release(&navigator, outside);
    }
    // A right press on the middle part must not emit either.
    qv::test::sendMouse(&navigator, QEvent::MouseButtonPress, centre(1), Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(previous.count() + toggle.count() + next.count(), 0);

    // Parts 0, 1 and 2 are previous, toggle and next; each emits on the press alone, with no
    // release sent.
    qv::test::press(&navigator, centre(0));
    qv::test::press(&navigator, centre(1));
    qv::test::press(&navigator, centre(2));
    EXPECT_EQ(previous.count(), 1);
    EXPECT_EQ(toggle.count(), 1);
    EXPECT_EQ(next.count(), 1);
}

TEST(KeyNavigator, tracksTheHoveredPart)
{
    KeyNavigator navigator;
    navigator.resize(42, 22);
    const QRectF area(navigator.rect());
    // A move with no button over part 2 sets the hovered part; a Leave event resets it to -1.
    qv::test::sendMouse(&navigator, QEvent::MouseMove, KeyframeGlyphs::navigatorPartRect(area, 2).center(),
                        Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(navigator.hoveredPart(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&navigator, &leave);
    EXPECT_EQ(navigator.hoveredPart(), -1);
}

} // namespace
} // namespace param_controls_test
