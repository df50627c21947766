/*
 * Checks TlValueEditor, the inline value control of a timeline row, on its own without a timeline
 * around it. The tests cover which controls each value type gets and how numbers, units and angles
 * are shown, as well as the linked scale fields. They also check the edit signals: editingStarted,
 * valueChanged and editingFinished come only from user input, while setValue shows a value
 * silently. The angle tests check that the turns and degrees fields together make one edit, even
 * when the degrees field finishes later on its own.
 */
#include "model/property_meta.h"
#include "support/widget_input.h"
#include "ui/kit/chain_button.h"
#include "ui/kit/color_button.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"
#include "ui/timeline/timeline_value_editor.h"

#include <QColor>
#include <QLineEdit>
#include <QPointF>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

namespace timeline_value_editor_test {
namespace {

using namespace qv;
using ui::ScrubValue;
using ui::TlValueEditor;

// Builds metadata with the fixed label "Value" and a null default. The unit is set only when one
// is given, so an empty unit leaves whatever PropertyMeta starts with.
model::PropertyMeta meta(const char* id, model::ValueType type, const char* unit = "")
{
    model::PropertyMeta m(id, "Value", type, QVariant());
    if (*unit)
        m.unit = QString::fromUtf8(unit);
    return m;
}

// What the fields show, left to right, as a person reads the row.
QStringList shown(const TlValueEditor& editor)
{
    QStringList texts;
    for (const ScrubValue* field : editor.numberFields())
        texts.append(field->displayText());
    return texts;
}

TEST(TlValueEditor, buildsOneControlPerTypeAndShowsValuesWithTheirUnits)
{
    // Each case gives a value and the texts expected in the number fields, left to right.
    const struct
    {
        const char* name;
        model::PropertyMeta meta;
        QVariant value;
        QStringList texts;
    } cases[] = {
        {"percent", meta("opacity", model::ValueTypePercent), 50.0, {"50.0%"}},
        {"pixels show no unit", meta("blur", model::ValueTypeScalar, "px"), 12.25, {"12.3"}},
        {"seconds after a blank", meta("delay", model::ValueTypeScalar, "s"), 1.0, {"1.0 s"}},
        {"vec2 in pixels",
         meta("transform.position", model::ValueTypeVec2, "px"),
         QPointF(960, 540),
         {"960.0", "540.0"}},
        {"unit on the second field only",
         meta("transform.scale", model::ValueTypeVec2, "%"),
         QPointF(100, 50),
         {"100.0", "50.0%"}},
        {"angle above a turn", meta("rotation", model::ValueTypeAngle), 390.0, {"1x", "+30.0\u00B0"}},
        {"negative angle", meta("rotation", model::ValueTypeAngle), -30.0, {"0x", "-30.0\u00B0"}},
        {"negative angle past a turn", meta("rotation", model::ValueTypeAngle), -390.0, {"-1x", "-30.0\u00B0"}},
    };
    // Pixels show no unit, seconds follow a blank and percent follows directly; values round to
    // one decimal, so 12.25 shows as 12.3. Angles split into whole turns toward zero plus the rest
    // in degrees, with the sign of the whole: 390 is 1x +30°, and -390 is -1x -30°.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TlValueEditor::supportsType(c.meta.valueType));
        TlValueEditor editor(c.meta, false);
        QSignalSpy changed(&editor, &TlValueEditor::valueChanged);
        // setValue only shows the value and never sends valueChanged.
        editor.setValue(c.value);
        EXPECT_EQ(shown(editor), c.texts);
        EXPECT_EQ(changed.count(), 0);
        // Every supported editor sets the hotTextRow property to true.
        EXPECT_TRUE(editor.property("hotTextRow").toBool());
    }

    // A whole-number entry drops its decimals.
    model::PropertyMeta offset = meta("characterOffset", model::ValueTypeScalar);
    // The integer flag makes the field show 3.0 as 3.
    offset.integer = true;
    TlValueEditor whole(offset, false);
    whole.setValue(3.0);
    EXPECT_EQ(shown(whole), QStringList{"3"});
}

TEST(TlValueEditor, typesWithoutAControlAreRefusedAndStayEmpty)
{
    // These types build no control: there are no fields, no vector and no colour button. setValue
    // is ignored, and the value stays invalid.
    for (const model::ValueType type : {model::ValueTypeVec3, model::ValueTypeBool, model::ValueTypeEnum,
                                        model::ValueTypeText, model::ValueTypeLayer}) {
        SCOPED_TRACE(int(type));
        EXPECT_FALSE(TlValueEditor::supportsType(type));
        TlValueEditor editor(meta("value", type), false);
        editor.setValue(QVariant(1.0));
        EXPECT_TRUE(editor.numberFields().isEmpty());
        EXPECT_EQ(editor.vector(), nullptr);
        EXPECT_EQ(editor.colorButton(), nullptr);
        EXPECT_FALSE(editor.value().isValid());
        EXPECT_FALSE(editor.isEditing());
    }
}

TEST(TlValueEditor, theChainShowsForScaleIdsOnlyAndKeepsProportions)
{
    const struct
    {
        const char* id;
        bool chain;
    } cases[] = {{"transform.scale", true},     {"scale", true},       {"Scale", false}, {"transform.Scale", false},
                 {"transform.position", false}, {"scaleFactor", false}};
    // The chain shows only for the exact ids transform.scale and scale. The match is
    // case-sensitive, and a longer id such as scaleFactor does not count. Where the chain shows,
    // the fields start linked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TlValueEditor editor(meta(c.id, model::ValueTypeVec2), true);
        ASSERT_NE(editor.vector(), nullptr);
        EXPECT_EQ(editor.vector()->chainButton()->isVisibleTo(&editor), c.chain);
        EXPECT_EQ(editor.vector()->isConstrained(), c.chain);
    }

    // With the fields linked, typing 50 into X of (100, 50) halves both: Y follows the ratio to 25
    // within the same single edit.
    TlValueEditor editor(meta("transform.scale", model::ValueTypeVec2, "%"), true);
    editor.setValue(QPointF(100, 50));
    QSignalSpy started(&editor, &TlValueEditor::editingStarted);
    QSignalSpy changed(&editor, &TlValueEditor::valueChanged);
    QSignalSpy finished(&editor, &TlValueEditor::editingFinished);
    QSignalSpy constrained(&editor, &TlValueEditor::constrainedChanged);
    test::typeInto(editor.numberFields()[0], QStringLiteral("50"));
    EXPECT_EQ(editor.value().toPointF(), QPointF(50, 25));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toPointF(), QPointF(50, 25));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    // Clicking the chain is reported; the initial state was not.
    EXPECT_EQ(constrained.count(), 0);
    const QPointF centre = QRectF(editor.vector()->chainButton()->rect()).center();
    // A drag that never leaves the centre acts as a click, which unlinks the fields.
    test::drag(editor.vector()->chainButton(), {centre});
    ASSERT_EQ(constrained.count(), 1);
    EXPECT_FALSE(constrained.first().first().toBool());
}

TEST(TlValueEditor, typingWholeTurnsKeepsTheDegrees)
{
    TlValueEditor editor(meta("transform.rotation", model::ValueTypeAngle), false);
    // Starting at 30 degrees, one field holds the turns and the other holds the remaining degrees.
    editor.setValue(30.0);
    EXPECT_EQ(editor.value().toDouble(), 30.0);
    QSignalSpy started(&editor, &TlValueEditor::editingStarted);
    QSignalSpy changed(&editor, &TlValueEditor::valueChanged);
    QSignalSpy finished(&editor, &TlValueEditor::editingFinished);

    ScrubValue* turns = editor.numberFields()[0];
    // Opening the turns field's text editor already counts as editing.
    turns->openEditor();
    EXPECT_TRUE(editor.isEditing());
    ASSERT_NE(turns->editor(), nullptr);
    // Typing 2 turns keeps the 30 degrees: 2 × 360 + 30 = 750, sent as one valueChanged between
    // one start and one finish.
    turns->editor()->setText(QStringLiteral("2"));
    QTest::keyClick(turns->editor(), Qt::Key_Return);

    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(editor.value().toDouble(), 750.0);
    EXPECT_EQ(shown(editor), (QStringList{"2x", "+30.0\u00B0"}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toDouble(), 750.0);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST(TlValueEditor, bothAngleFieldsReportingMakeOneEditAndShowingAValueEmitsNothing)
{
    TlValueEditor editor(meta("transform.rotation", model::ValueTypeAngle), false);
    editor.resize(200, 20);
    editor.setValue(30.0);
    ScrubValue* turns = editor.numberFields()[0];
    ScrubValue* degrees = editor.numberFields()[1];
    // The turns field gets a real size so the mouse positions below fall inside it.
    turns->resize(60, 20);
    QSignalSpy started(&editor, &TlValueEditor::editingStarted);
    QSignalSpy changed(&editor, &TlValueEditor::valueChanged);
    QSignalSpy finished(&editor, &TlValueEditor::editingFinished);
    QSignalSpy degreesDone(degrees, &ui::HotText::editingFinished);

    // The turns field is dragged while the degrees field is stepped with a key.
    test::press(turns, QPointF(5, 10));
    test::moveTo(turns, QPointF(10, 10));
    // This 5-pixel drag adds 5 turns to the 30 degrees, 1830 in all. The Up key then adds one
    // degree, giving 1831 within the same edit, so editingStarted fires only once.
    EXPECT_EQ(editor.value().toDouble(), 5 * 360.0 + 30.0);
    QTest::keyClick(degrees, Qt::Key_Up);
    EXPECT_EQ(editor.value().toDouble(), 5 * 360.0 + 31.0);
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(editor.isEditing());

    // The outline shows the document's value back mid-edit: nothing is echoed.
    const int changes = int(changed.count());
    EXPECT_EQ(changes, 2);
    // -30 is shown as 0x -30° and is not echoed as a change.
    editor.setValue(-30.0);
    EXPECT_EQ(changed.count(), changes);
    EXPECT_EQ(shown(editor), (QStringList{"0x", "-30.0\u00B0"}));

    // Releasing the turns field ends the shared edit once.
    test::release(turns, QPointF(10, 10));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(editor.isEditing());

    // The degrees field's own finish comes later, when its key steps pause, and ends nothing more.
    EXPECT_TRUE(degreesDone.count() == 1 || degreesDone.wait(5000));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST(TlValueEditor, aColourShowsConvertedValuesAndMarksOnlyNumbersAsExpressions)
{
    // A colour property gets a 34 by 16 button with alpha enabled.
    TlValueEditor editor(meta("fillColor", model::ValueTypeColor), false);
    ASSERT_NE(editor.colorButton(), nullptr);
    EXPECT_EQ(editor.colorButton()->size(), QSize(34, 16));
    EXPECT_TRUE(editor.colorButton()->alphaEnabled());
    QSignalSpy changed(&editor, &TlValueEditor::valueChanged);
    // setValue accepts a colour as a hex string or as a QColor, alpha included, without sending
    // valueChanged.
    editor.setValue(QStringLiteral("#ff0000"));
    EXPECT_EQ(editor.value().value<QColor>(), QColor(255, 0, 0));
    editor.setValue(QColor(0, 0, 255, 128));
    EXPECT_EQ(editor.value().value<QColor>(), QColor(0, 0, 255, 128));
    EXPECT_EQ(changed.count(), 0);
    // Marking a colour as coming from an expression does not start an edit.
    editor.setFromExpression(true);
    EXPECT_FALSE(editor.isEditing());

    TlValueEditor angle(meta("rotation", model::ValueTypeAngle), false);
    // For an angle, the expression mark shows on both the turns and the degrees field, and
    // clearing it removes the mark from the degrees field.
    angle.setFromExpression(true);
    for (const ScrubValue* field : angle.numberFields())
        EXPECT_TRUE(field->isExpressionActive());
    angle.setFromExpression(false);
    EXPECT_FALSE(angle.numberFields()[1]->isExpressionActive());
}

} // namespace
} // namespace timeline_value_editor_test
