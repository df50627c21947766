/*
 * Tests the timeline's modal dialogs by building each one directly and driving it as a person
 * would, with key presses and mouse clicks sent through QTest. Each test then reads the result
 * back through the dialog's accessors. Small helpers find a button by its visible text, click a
 * radio button or check box near its indicator, read a field's form label and retype a spin box.
 * Together they let the tests check the layout and labels of each dialog as well as the values it
 * returns. The cases cover how typed input is parsed, how values are clamped, how linked fields
 * update each other, and how values the user never touched come back unchanged even when the
 * fields show them rounded.
 */
#include "model/keyframe.h"
#include "model/property_meta.h"
#include "support/widget_input.h"
#include "ui/kit/color_button.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/timecode_edit.h"
#include "ui/timeline/auto_orient_dialog.h"
#include "ui/timeline/edit_value_dialog.h"
#include "ui/timeline/go_to_time_dialog.h"
#include "ui/timeline/keyframe_interpolation_dialog.h"
#include "ui/timeline/keyframe_velocity_dialog.h"
#include "ui/timeline/marker_dialog.h"
#include "ui/timeline/precompose_dialog.h"
#include "ui/timeline/text_edit_dialog.h"
#include "ui/timeline/time_stretch_dialog.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointF>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace timeline_dialogs_test {
namespace {

using namespace qv;
using ui::TimecodeEdit;

// One frame at 30 fps, in seconds. The tests express times as frame counts multiplied by this
// value.
constexpr double kFrame = 1.0 / 30;
constexpr model::FrameRate kFps30{30, 1};

// The button (push, radio or check) that shows the text, as a person finds it.
template <typename Button = QAbstractButton> Button* button(QWidget* dialog, const QString& text)
{
    // Every descendant of the requested type is searched, and the first one whose text matches
    // exactly is returned.
    for (Button* b : dialog->findChildren<Button*>()) {
        if (b->text() == text)
            return b;
    }
    // A missing button is a non-fatal failure that returns null, so the caller's own `ASSERT_NE`
    // stops the test.
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Radio buttons and check boxes answer only over their indicator and text, not the whole width a layout gives them.
void click(QAbstractButton* button)
{
    // `ASSERT_NE` can be used here because the helper returns void. On a null button it records
    // the failure and returns without clicking.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
}

// The text of the label beside a form field; empty without one.
QString rowLabel(QWidget* dialog, QWidget* field)
{
    // Every form layout in the dialog is checked, because `labelForField` returns null for fields
    // that belong to other layouts.
    for (QFormLayout* form : dialog->findChildren<QFormLayout*>()) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field)))
            return label->text();
    }
    return QString();
}

// Selects the number and types over it, as a person does after a click into the field.
void retype(QDoubleSpinBox* spin, const QString& text)
{
    spin->selectAll();
    QTest::keyClicks(spin, text);
}

model::PropertyMeta numericMeta(model::ValueType type, const char* name)
{
    // The tests give each meta the same id, `test.value`, and a null default. The name passed in
    // appears in the dialog's title and labels, for example "Rotation" becomes "Rotation:". The
    // cases then adjust `min`, `max`, `decimals`, `integer` and `unit` as needed.
    return model::PropertyMeta("test.value", name, type, QVariant());
}

TEST(EditValueDialog, NumericTypesGetASpinBoxPerComponent)
{
    model::PropertyMeta angle = numericMeta(model::ValueTypeAngle, "Rotation");
    model::PropertyMeta whole = numericMeta(model::ValueTypeScalar, "Offset");
    whole.integer = true;
    whole.decimals = 3;
    model::PropertyMeta bounded = numericMeta(model::ValueTypePercent, "Opacity");
    bounded.min = 0;
    bounded.max = 100;
    model::PropertyMeta position = numericMeta(model::ValueTypeVec2, "Position");
    position.unit = QStringLiteral("px");
    position.min = std::numeric_limits<double>::quiet_NaN();
    model::PropertyMeta scale = numericMeta(model::ValueTypeVec3, "Scale");
    scale.decimals = 4;

    // Each case holds its meta by reference, which works because the metas are locals that outlive
    // the array.
    const struct
    {
        const model::PropertyMeta& meta;
        QVariant value;
        QStringList labels;
        int decimals;
        QString suffix;
        double minimum;
        double maximum;
        QList<double> shown;
    } cases[] = {
        {angle, 45.25, {"Rotation:"}, 2, QStringLiteral(" \u00B0"), -1e9, 1e9, {45.25}},
        {whole, 7.0, {"Offset:"}, 0, QString(), -1e9, 1e9, {7}},
        {bounded, 150.0, {"Opacity:"}, 2, QStringLiteral(" %"), 0, 100, {100}},
        {position, QPointF(3, -4), {"X:", "Y:"}, 2, QStringLiteral(" px"), -1e9, 1e9, {3, -4}},
        // A value with too few components fills the rest with 0.
        {scale, QVariant(), {"X:", "Y:", "Z:"}, 4, QString(), -1e9, 1e9, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta.displayName.toStdString());
        ui::EditValueDialog dialog(c.meta, c.value, nullptr);
        EXPECT_EQ(dialog.windowTitle(), c.meta.displayName);
        EXPECT_TRUE(dialog.isModal());
        const QList<QDoubleSpinBox*> spins = dialog.findChildren<QDoubleSpinBox*>();
        ASSERT_EQ(spins.size(), c.labels.size());
        for (int i = 0; i < spins.size(); ++i) {
            EXPECT_EQ(rowLabel(&dialog, spins[i]), c.labels[i]);
            EXPECT_EQ(spins[i]->decimals(), c.decimals);
            EXPECT_EQ(spins[i]->suffix(), c.suffix);
            EXPECT_EQ(spins[i]->minimum(), c.minimum);
            EXPECT_EQ(spins[i]->maximum(), c.maximum);
            // The spin boxes have no step arrows, so a value changes only by typing.
            EXPECT_EQ(spins[i]->buttonSymbols(), QAbstractSpinBox::NoButtons);
            EXPECT_DOUBLE_EQ(spins[i]->value(), c.shown[i]);
        }
    }
}

TEST(EditValueDialog, TypedComponentsMakeTheValue)
{
    model::PropertyMeta position = numericMeta(model::ValueTypeVec2, "Position");
    ui::EditValueDialog dialog(position, QPointF(3, -4), nullptr);
    const QList<QDoubleSpinBox*> spins = dialog.findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(spins.size(), 2);
    // The first field opens with its number selected, so typing replaces it.
    QTest::keyClicks(spins[0], QStringLiteral("960"));
    // The second field does not open selected, so it is retyped after selecting all of it.
    retype(spins[1], QStringLiteral("-540"));
    EXPECT_EQ(dialog.value(), QVariant(QPointF(960, -540)));

    model::PropertyMeta angle = numericMeta(model::ValueTypeAngle, "Rotation");
    ui::EditValueDialog angleDialog(angle, 10.0, nullptr);
    // The only spin box opens selected, so the typed "-90" replaces the 10 rather than being
    // appended to it.
    QTest::keyClicks(angleDialog.findChild<QDoubleSpinBox*>(), QStringLiteral("-90"));
    EXPECT_EQ(angleDialog.value(), QVariant(-90.0));
}

TEST(EditValueDialog, ColourCheckAndChoiceFieldsAndUntypableValues)
{
    model::PropertyMeta color = numericMeta(model::ValueTypeColor, "Fill Color");
    ui::EditValueDialog colorDialog(color, QColor(10, 20, 30, 40), nullptr);
    auto* colorButton = colorDialog.findChild<ui::ColorButton*>();
    ASSERT_NE(colorButton, nullptr);
    // The colour button shows and keeps the alpha channel, so the opening alpha of 40 survives
    // unchanged.
    EXPECT_TRUE(colorButton->alphaEnabled());
    EXPECT_EQ(rowLabel(&colorDialog, colorButton), QStringLiteral("Fill Color:"));
    EXPECT_EQ(colorDialog.value(), QVariant(QColor(10, 20, 30, 40)));
    EXPECT_TRUE(colorDialog.findChildren<QDoubleSpinBox*>().isEmpty());
    // A colour given as text starts from its conversion.
    ui::EditValueDialog namedColor(color, QStringLiteral("#ff0000"), nullptr);
    // The colour value is given as the text "#ff0000" rather than as a colour, and the dialog
    // converts it to red when it opens.
    EXPECT_EQ(namedColor.value().value<QColor>(), QColor(Qt::red));

    model::PropertyMeta flag = numericMeta(model::ValueTypeBool, "Invert");
    ui::EditValueDialog boolDialog(flag, 1, nullptr);
    // The check box is labelled with the bare name, without the colon that form row labels carry.
    QCheckBox* check = button<QCheckBox>(&boolDialog, QStringLiteral("Invert"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    // Pressing Space toggles the check box, so the value returned is a bool.
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_EQ(boolDialog.value(), QVariant(false));

    model::PropertyMeta mode = numericMeta(model::ValueTypeEnum, "Mode");
    mode.choiceLabels = {QStringLiteral("Add"), QStringLiteral("Subtract"), QStringLiteral("Intersect")};
    // The enum value 1 selects the second choice label. Pressing Down moves to index 2, and
    // `value()` returns that index as an int.
    ui::EditValueDialog enumDialog(mode, 1, nullptr);
    auto* combo = enumDialog.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Subtract"));
    EXPECT_EQ(rowLabel(&enumDialog, combo), QStringLiteral("Mode:"));
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(enumDialog.value(), QVariant(2));

    // The path, text and marker types get no editor. Their dialog shows a single label, and
    // `value()` returns the opening value untouched.
    for (const model::ValueType type : {model::ValueTypePath, model::ValueTypeText, model::ValueTypeMarker}) {
        SCOPED_TRACE(int(type));
        const QVariant opened = QStringLiteral("left as it was");
        ui::EditValueDialog dialog(numericMeta(type, "Other"), opened, nullptr);
        QStringList texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_EQ(texts, QStringList{QStringLiteral("This value cannot be typed.")});
        EXPECT_EQ(dialog.value(), opened);
    }
}

// Left alone, each dialog gives back exactly what it was given, though its fields show less: digits past their
// decimals, times between frames, a colour a shade off the button's own, and the text editor's no-break spaces.
TEST(TimelineDialogs, UntouchedFieldsGiveBackWhatTheyWereGiven)
{
    const model::PropertyMeta offset = numericMeta(model::ValueTypeScalar, "Offset");
    const model::PropertyMeta position = numericMeta(model::ValueTypeVec2, "Position");
    const model::PropertyMeta fill = numericMeta(model::ValueTypeColor, "Fill Color");
    const struct
    {
        const model::PropertyMeta& meta;
        QVariant value;
    } values[] = {
        {offset, 0.123456},
        {position, QPointF(1.23456, -7.891011)},
        {fill, QColor::fromRgba64(65534, 65535, 65535)},
    };
    for (const auto& c : values) {
        SCOPED_TRACE(c.value.toString().toStdString());
        ui::EditValueDialog dialog(c.meta, c.value, nullptr);
        EXPECT_EQ(dialog.value(), c.value);
    }
    // Only the typed component takes the box's value.
    ui::EditValueDialog positionDialog(position, QPointF(1.23456, -7.891011), nullptr);
    // Setting the X field replaces only X. The Y component keeps its full precision rather than
    // the two decimals shown.
    positionDialog.findChildren<QDoubleSpinBox*>().at(0)->setValue(5.0);
    EXPECT_EQ(positionDialog.value(), QVariant(QPointF(5.0, -7.891011)));

    // The stretch factor field shows only 4 decimals, yet the dialog returns 33.333… unchanged.
    EXPECT_EQ(ui::TimeStretchDialog(100.0 / 3, 3.0, kFps30, nullptr).stretchFactor(), 100.0 / 3);

    ui::KeyframeVelocityDialog velocity(QString(), nullptr);
    // The influence of 16.666…68 and the speeds go beyond the fields' precision, yet the dialog
    // returns them exactly as given.
    velocity.setValues({12.345678, 16.666666666666668}, {-3.14159265, 33.3333333}, false);
    EXPECT_EQ(velocity.incoming(), (model::Ease{12.345678, 16.666666666666668}));
    EXPECT_EQ(velocity.outgoing(), (model::Ease{-3.14159265, 33.3333333}));

    // 4 s at 29.97 lies within frame 119, which the field names.
    EXPECT_EQ(ui::GoToTimeDialog(4.0, {30000, 1001}, 100.0, true, 0.0, nullptr).time(), 4.0);

    const QString spaced = QStringLiteral("Grand\u00a0Opening");
    EXPECT_EQ(ui::TextEditDialog(spaced, nullptr).text(), spaced);
    // A marker's fields are time, comment, duration and label, as the edited marker in the marker
    // test below confirms.
    const model::Marker marker{2.0, spaced, 0.0, 1};
    EXPECT_EQ(ui::MarkerDialog(marker, kFps30, true, nullptr).marker().comment, spaced);
}

TEST(GoToTimeDialog, TypedEntriesFromFrameThirty)
{
    const struct
    {
        bool timecode;
        const char* typed;
        double expectedFrames;
    } cases[] = {
        {false, "+=10", 40}, {false, "+10", 40}, {false, "-5", 25},        {false, "-=5", 25},
        {false, " -5 ", 25}, {false, "45", 45},  {false, "-45", 0},        {false, "99999", 300},
        {false, "junk", 30}, {false, "", 30},    {false, "--5", 30},       {true, "+10", 40},
        {true, "-1:00", 0},  {true, "-10", 20},  {true, "0:00:02:00", 60}, {true, "1:00:00:00", 300},
        {true, "x:y", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.timecode ? " (timecode)" : " (frames)"));
        // The arguments are the current time (1 s), the frame rate, the duration (10 s), whether
        // to show timecode, and a display offset in seconds.
        ui::GoToTimeDialog dialog(30 * kFrame, kFps30, 300 * kFrame, c.timecode, 0, nullptr);
        auto* edit = dialog.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // The entry opens selected: typing replaces it.
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_NEAR(dialog.time(), c.expectedFrames * kFrame, 1e-9);
    }
}

TEST(GoToTimeDialog, ShowsTheCurrentTimeWithTheOffsetAndAHintPerDisplay)
{
    // The 3600 s offset only changes what is displayed: the current time of 1 s shows as
    // "1:00:01:00".
    ui::GoToTimeDialog timecode(30 * kFrame, kFps30, 300 * kFrame, true, 3600, nullptr);
    EXPECT_EQ(timecode.windowTitle(), QStringLiteral("Go to Time"));
    auto* edit = timecode.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("1:00:01:00"));
    EXPECT_EQ(edit->selectedText(), edit->text());
    EXPECT_GE(edit->minimumWidth(), 160);
    EXPECT_EQ(rowLabel(&timecode, edit), QStringLiteral("Time:"));
    // Typed absolute times are displayed times; relative ones ignore the offset.
    QTest::keyClicks(edit, QStringLiteral("1:00:02:00"));
    // The typed "1:00:02:00" minus the one-hour offset gives 2 s.
    EXPECT_NEAR(timecode.time(), 2.0, 1e-9);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("-=10"));
    // "-=10" steps back ten frames from frame 30, giving frame 20, whatever the offset.
    EXPECT_NEAR(timecode.time(), 20 * kFrame, 1e-9);

    ui::GoToTimeDialog frames(30 * kFrame, kFps30, 300 * kFrame, false, 0, nullptr);
    // In frame mode, frame 30 is shown as a five-digit number padded with zeros.
    EXPECT_EQ(frames.findChild<QLineEdit*>()->text(), QStringLiteral("00030"));

    const struct
    {
        ui::GoToTimeDialog& dialog;
        QString hint;
    } hints[] = {{timecode, QStringLiteral("Timecode, or +N / -N frames from the current time")},
                 {frames, QStringLiteral("Frame number, or +N / -N")}};
    for (const auto& h : hints) {
        const QList<QLabel*> labels = h.dialog.findChildren<QLabel*>();
        // Each hint is found by its exact text among the dialog's labels, and it must be disabled,
        // which gives it a greyed look.
        const auto hint = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == h.hint; });
        ASSERT_NE(hint, labels.end()) << h.hint.toStdString();
        EXPECT_FALSE((*hint)->isEnabled());
    }
}

TEST(TextEditDialog, EditsThePlainText)
{
    // The markup is plain text to this editor, so it is shown and returned literally.
    ui::TextEditDialog dialog(QStringLiteral("<b>old</b>\nsecond line"), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Source Text"));
    auto* field = dialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dialog.text(), QStringLiteral("<b>old</b>\nsecond line"));
    EXPECT_GE(field->minimumWidth(), 360);
    EXPECT_GE(field->minimumHeight(), 140);
    // All of it opens selected.
    QTest::keyClicks(field, QStringLiteral("new & <i>"));
    EXPECT_EQ(dialog.text(), QStringLiteral("new & <i>"));
}

class MarkerDialogTest : public ::testing::Test
{
protected:
    // The marker sits at 2 s with comment "cue", a duration of 0.5 s and label 3. With `false` as
    // the third argument, the dialog is titled "Layer Marker".
    const model::Marker marker{2.0, QStringLiteral("cue"), 0.5, 3};
    ui::MarkerDialog dialog{marker, kFps30, false, nullptr};
};

TEST_F(MarkerDialogTest, ShowsTheMarkerAndReadsTheEditedOne)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Layer Marker"));
    EXPECT_EQ(ui::MarkerDialog(marker, kFps30, true, nullptr).windowTitle(), QStringLiteral("Composition Marker"));
    const QList<TimecodeEdit*> fields = dialog.findChildren<TimecodeEdit*>();
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(rowLabel(&dialog, fields[0]), QStringLiteral("Time:"));
    EXPECT_EQ(rowLabel(&dialog, fields[1]), QStringLiteral("Duration:"));
    // The time field allows negative times, down to −36000 s, while the duration field cannot go
    // below 0.
    EXPECT_EQ(fields[0]->minimum(), -36000);
    EXPECT_EQ(fields[1]->minimum(), 0);
    EXPECT_EQ(dialog.marker(), marker);
    EXPECT_FALSE(dialog.deleteRequested());

    // At 30 fps, "0:00:04:15" is 4 s plus 15 frames, which is 4.5 s.
    test::typeInto(fields[0], QStringLiteral("0:00:04:15"));
    test::typeInto(fields[1], QStringLiteral("0:00:01:00"));
    auto* comment = dialog.findChild<QPlainTextEdit*>();
    ASSERT_NE(comment, nullptr);
    comment->selectAll();
    QTest::keyClicks(comment, QStringLiteral("new cue"));
    // Tab leaves the comment instead of typing into it.
    QTest::keyClick(comment, Qt::Key_Tab);
    // The label is set directly on the button rather than through a click.
    dialog.findChild<ui::LabelColorButton*>()->setLabel(9);
    EXPECT_EQ(dialog.marker(), (model::Marker{4.5, QStringLiteral("new cue"), 1.0, 9}));
}

TEST_F(MarkerDialogTest, DeleteMarkerAcceptsWithTheFlagSet)
{
    const struct
    {
        QString button;
        int result;
        bool deleteRequested;
    } cases[] = {{QStringLiteral("Delete Marker"), QDialog::Accepted, true},
                 {QStringLiteral("Cancel"), QDialog::Rejected, false},
                 {QStringLiteral("OK"), QDialog::Accepted, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        ui::MarkerDialog shown(marker, kFps30, true, nullptr);
        shown.show();
        QPushButton* b = button<QPushButton>(&shown, c.button);
        ASSERT_NE(b, nullptr);
        // The result is cleared to −1 first, so the check sees the result this click set rather
        // than a leftover from an earlier one.
        shown.setResult(-1);
        click(b);
        EXPECT_EQ(shown.result(), c.result);
        EXPECT_EQ(shown.deleteRequested(), c.deleteRequested);
    }
}

TEST(TimeStretchDialog, FactorAndDurationFollowEachOther)
{
    // -50 % over 4 s: 8 s unstretched.
    ui::TimeStretchDialog dialog(-50, 4, kFps30, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Time Stretch"));
    auto* factor = dialog.findChild<QDoubleSpinBox*>();
    auto* duration = dialog.findChild<TimecodeEdit*>();
    ASSERT_NE(factor, nullptr);
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(rowLabel(&dialog, factor), QStringLiteral("Stretch Factor:"));
    EXPECT_EQ(rowLabel(&dialog, duration), QStringLiteral("New Duration:"));
    EXPECT_EQ(factor->suffix(), QStringLiteral(" %"));
    EXPECT_EQ(factor->decimals(), 4);
    EXPECT_DOUBLE_EQ(duration->minimum(), kFrame);
    EXPECT_DOUBLE_EQ(duration->time(), 4);

    test::typeInto(duration, QStringLiteral("0:00:02:00"));
    // A 2 s duration over the 8 s unstretched length is 25 %. The negative sign of the −50 %
    // factor is kept, giving −25.
    EXPECT_DOUBLE_EQ(dialog.stretchFactor(), -25);
    retype(factor, QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(dialog.stretchFactor(), 200);
    // A factor of 200 % turns the 8 s unstretched length into a duration of 16 s.
    EXPECT_DOUBLE_EQ(duration->time(), 16);
    test::typeInto(duration, QStringLiteral("0:00:04:00"));
    // 4 s over 8 s gives 50 %, positive now because the 200 % factor before it was positive.
    EXPECT_DOUBLE_EQ(dialog.stretchFactor(), 50);

    // At 0 % the duration itself counts as unstretched.
    ui::TimeStretchDialog still(0, 4, kFps30, nullptr);
    test::typeInto(still.findChild<TimecodeEdit*>(), QStringLiteral("0:00:02:00"));
    // At 0 %, the 4 s duration itself is the unstretched length, so 2 s gives 50 %.
    EXPECT_DOUBLE_EQ(still.stretchFactor(), 50);
}

TEST(TimeStretchDialog, HoldInPlaceFollowsTheRadioButtons)
{
    ui::TimeStretchDialog dialog(100, 4, kFps30, nullptr);
    dialog.show();
    // The dialog opens holding the in-point, index 0. The cases click the out-point first, so
    // every click changes the value.
    EXPECT_EQ(dialog.holdInPlace(), 0);
    const struct
    {
        QString text;
        int hold;
    } cases[] = {{QStringLiteral("Layer Out-point"), 2},
                 {QStringLiteral("Current Frame"), 1},
                 {QStringLiteral("Layer In-point"), 0}};
    for (const auto& c : cases) {
        QRadioButton* radio = button<QRadioButton>(&dialog, c.text);
        ASSERT_NE(radio, nullptr);
        click(radio);
        EXPECT_EQ(dialog.holdInPlace(), c.hold) << c.text.toStdString();
    }
}

TEST(KeyframeInterpolationDialog, ChoicesAndTheUnavailableSpatialSide)
{
    for (const bool spatial : {true, false}) {
        SCOPED_TRACE(spatial);
        ui::KeyframeInterpolationDialog dialog(spatial, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Keyframe Interpolation"));
        const QList<QComboBox*> combos = dialog.findChildren<QComboBox*>();
        ASSERT_EQ(combos.size(), 3);
        // The combos are found in the order temporal, spatial, roving.
        QComboBox* temporal = combos[0];
        QComboBox* spatialCombo = combos[1];
        QComboBox* roving = combos[2];
        EXPECT_EQ(rowLabel(&dialog, temporal), QStringLiteral("Temporal Interpolation:"));
        EXPECT_EQ(rowLabel(&dialog, spatialCombo), QStringLiteral("Spatial Interpolation:"));
        EXPECT_EQ(temporal->count(), 6);
        EXPECT_EQ(temporal->itemText(5), QStringLiteral("Hold"));
        EXPECT_EQ(spatialCombo->count(), 5);
        EXPECT_EQ(spatialCombo->itemText(4), QStringLiteral("Auto Bezier"));
        // The roving combo stays disabled whether or not the spatial side is available.
        EXPECT_FALSE(roving->isEnabled());
        EXPECT_EQ(roving->toolTip(), QStringLiteral("Roving keyframes are not available in this version."));
        EXPECT_EQ(dialog.temporalIndex(), 0);
        EXPECT_EQ(dialog.spatialIndex(), 0);
        EXPECT_EQ(spatialCombo->isEnabled(), spatial);

        // Typing the item's text selects it through the combo's keyboard search, which lands on
        // Hold at index 5.
        QTest::keyClicks(temporal, QStringLiteral("Hold"));
        EXPECT_EQ(dialog.temporalIndex(), 5);
        // Whatever the disabled combo shows, an unavailable side stays as it is.
        spatialCombo->setCurrentIndex(3);
        EXPECT_EQ(dialog.spatialIndex(), spatial ? 3 : 0);
    }
}

TEST(KeyframeVelocityDialog, SpeedSuffixCarriesTheUnit)
{
    const struct
    {
        QString unit;
        QString suffix;
    } cases[] = {{QString(), QStringLiteral(" /sec")}, {QStringLiteral("px"), QStringLiteral(" px/sec")}};
    for (const auto& c : cases) {
        ui::KeyframeVelocityDialog dialog(c.unit, nullptr);
        const QList<QDoubleSpinBox*> spins = dialog.findChildren<QDoubleSpinBox*>();
        ASSERT_EQ(spins.size(), 4);
        // The spin boxes come in the order incoming speed, incoming influence, outgoing speed,
        // outgoing influence. The speed suffix appends "/sec" to the unit, or stands alone with no
        // unit.
        EXPECT_EQ(spins[0]->suffix(), c.suffix);
        EXPECT_EQ(rowLabel(&dialog, spins[0]), QStringLiteral("Speed:"));
        EXPECT_EQ(spins[1]->suffix(), QStringLiteral(" %"));
        EXPECT_EQ(rowLabel(&dialog, spins[1]), QStringLiteral("Influence:"));
    }
}

class KeyframeVelocityDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The field pointers rely on the order of the four spin boxes: speed and influence for
        // incoming, then the same for outgoing.
        const QList<QDoubleSpinBox*> spins = dialog.findChildren<QDoubleSpinBox*>();
        ASSERT_EQ(spins.size(), 4);
        inSpeed = spins[0];
        outSpeed = spins[2];
        continuous = button<QCheckBox>(&dialog, QStringLiteral("Continuous (lock outgoing to incoming)"));
        ASSERT_NE(continuous, nullptr);
        // The dialog is shown so that the mouse clicks sent by `click` land on visible widgets.
        dialog.show();
    }

    ui::KeyframeVelocityDialog dialog{QStringLiteral("px"), nullptr};
    QDoubleSpinBox* inSpeed = nullptr;
    QDoubleSpinBox* outSpeed = nullptr;
    QCheckBox* continuous = nullptr;
};

TEST_F(KeyframeVelocityDialogTest, ContinuousLocksTheOutgoingSpeedToTheIncoming)
{
    dialog.setValues({10, 30}, {-3, 40}, false);
    EXPECT_TRUE(outSpeed->isEnabled());
    // The 77 typed into the outgoing speed is discarded once the continuous box locks that field
    // to the incoming speed of 10.
    retype(outSpeed, QStringLiteral("77"));
    click(continuous);
    ASSERT_TRUE(dialog.isContinuous());
    EXPECT_FALSE(outSpeed->isEnabled());
    EXPECT_DOUBLE_EQ(outSpeed->value(), 10);

    retype(inSpeed, QStringLiteral("120"));
    // While continuous, typing an incoming speed updates the locked outgoing field at once. The
    // two influences (30 and 40) stay separate.
    EXPECT_DOUBLE_EQ(outSpeed->value(), 120);
    EXPECT_EQ(dialog.incoming(), (model::Ease{120, 30}));
    EXPECT_EQ(dialog.outgoing(), (model::Ease{120, 40}));

    click(continuous);
    EXPECT_TRUE(outSpeed->isEnabled());
    retype(inSpeed, QStringLiteral("5"));
    // After unlocking, the outgoing speed keeps the last locked value of 120 rather than following
    // the new incoming speed.
    EXPECT_DOUBLE_EQ(dialog.outgoing().speed, 120);
}

TEST_F(KeyframeVelocityDialogTest, SetValuesClampsInfluencesAndShowsTheLockedSpeed)
{
    // The influences are clamped to 0.1–100, so 0.05 becomes 0.1 and 150 becomes 100. With
    // continuous on, the outgoing speed takes the incoming 10 and the given −3 is ignored.
    dialog.setValues({10, 0.05}, {-3, 150}, true);
    EXPECT_EQ(dialog.incoming(), (model::Ease{10, 0.1}));
    EXPECT_EQ(dialog.outgoing(), (model::Ease{10, 100}));
    EXPECT_TRUE(dialog.isContinuous());
    EXPECT_FALSE(outSpeed->isEnabled());

    // Already continuous, the box does not toggle; the locked field still shows the incoming speed.
    dialog.setValues({25, 50}, {-8, 50}, true);
    EXPECT_DOUBLE_EQ(outSpeed->value(), 25);
    EXPECT_EQ(dialog.outgoing(), (model::Ease{25, 50}));

    dialog.setValues({25, 50}, {-8, 50}, false);
    EXPECT_TRUE(outSpeed->isEnabled());
    // Turning continuous off through `setValues` restores the given outgoing speed of −8 and
    // re-enables the field.
    EXPECT_EQ(dialog.outgoing(), (model::Ease{-8, 50}));
}

TEST(AutoOrientDialog, OnlyModeOneOpensOrientedAlongThePath)
{
    // Only mode 1 opens oriented along the path. Modes 0 and 2 and the out-of-range −1 all open
    // with Off checked. Exactly one button is checked, and clicking the other one flips the
    // result.
    for (const int mode : {0, 1, 2, -1}) {
        SCOPED_TRACE(mode);
        ui::AutoOrientDialog dialog(mode, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Auto-Orientation"));
        dialog.show();
        QRadioButton* off = button<QRadioButton>(&dialog, QStringLiteral("Off"));
        QRadioButton* along = button<QRadioButton>(&dialog, QStringLiteral("Orient Along Path"));
        ASSERT_TRUE(off && along);
        EXPECT_EQ(dialog.orientAlongPath(), mode == 1);
        EXPECT_NE(off->isChecked(), along->isChecked());
        click(mode == 1 ? off : along);
        EXPECT_EQ(dialog.orientAlongPath(), mode != 1);
    }
}

TEST(PrecomposeDialog, LeavingOnlyWhenPossibleAndTheNameTrimmed)
{
    // With moving disallowed (`false`), the leave option is disabled and the move option is
    // checked. "Open New Composition" starts unchecked.
    ui::PrecomposeDialog fixed(QStringLiteral("Solid 1 Comp 1"), false, nullptr);
    EXPECT_EQ(fixed.windowTitle(), QStringLiteral("Pre-compose"));
    fixed.show();
    QRadioButton* leave =
        button<QRadioButton>(&fixed, QStringLiteral("Leave all attributes in the current composition"));
    QRadioButton* move = button<QRadioButton>(&fixed, QStringLiteral("Move all attributes into the new composition"));
    ASSERT_TRUE(leave && move);
    EXPECT_FALSE(leave->isEnabled());
    EXPECT_TRUE(move->isChecked());
    EXPECT_TRUE(fixed.moveAllAttributes());
    EXPECT_FALSE(fixed.openNewComposition());
    auto* name = fixed.findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(rowLabel(&fixed, name), QStringLiteral("New composition name:"));
    EXPECT_EQ(fixed.name(), QStringLiteral("Solid 1 Comp 1"));
    // The proposed name opens selected.
    QTest::keyClicks(name, QStringLiteral("   "));
    // The name is trimmed, so a name of only spaces comes back empty.
    EXPECT_EQ(fixed.name(), QString());

    ui::PrecomposeDialog movable(QStringLiteral("Comp"), true, nullptr);
    movable.show();
    leave = button<QRadioButton>(&movable, QStringLiteral("Leave all attributes in the current composition"));
    move = button<QRadioButton>(&movable, QStringLiteral("Move all attributes into the new composition"));
    ASSERT_TRUE(leave && move);
    // When moving is allowed, the leave option is the default. Both the move option and the open
    // check box change only when clicked.
    EXPECT_TRUE(leave->isChecked());
    EXPECT_FALSE(movable.moveAllAttributes());
    click(move);
    EXPECT_TRUE(movable.moveAllAttributes());
    click(button<QCheckBox>(&movable, QStringLiteral("Open New Composition")));
    EXPECT_TRUE(movable.openNewComposition());
    QTest::keyClicks(movable.findChild<QLineEdit*>(), QStringLiteral("  Intro  "));
    // Leading and trailing spaces are removed from the typed name.
    EXPECT_EQ(movable.name(), QStringLiteral("Intro"));
}

} // namespace
} // namespace timeline_dialogs_test
