/*
 * Tests UiState defaults and the rule that each setter signals only on a real change. The covered
 * state is the tool id, fill and stroke colours, stroke width, draw target, text-editing position,
 * timecode display, a point-pick request and finish pair, and the dynamic property that carries
 * text defaults.
 */
#include "model/text_document.h"
#include "ui/kit/ui_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using qv::model::PropertyRef;
using qv::ui::UiState;

TEST(UiStateTest, StartsWithTheSelectionToolABlueFillAndNoStroke)
{
    const UiState state;
    EXPECT_EQ(state.toolId(), QStringLiteral("selection"));
    EXPECT_EQ(state.drawTarget(), UiState::DrawAutomatic);
    EXPECT_EQ(state.fillColor(), QColor::fromRgb(76, 154, 255));
    // No stroke is an invalid QColor, not a transparent one.
    EXPECT_FALSE(state.strokeColor().isValid());
    EXPECT_EQ(state.strokeWidth(), 4.0);
    EXPECT_EQ(state.textLayer(), 0);
    EXPECT_FALSE(state.isPickingPoint());
    EXPECT_TRUE(state.showTimecode());
}

TEST(UiStateTest, ToolIdIgnoresEmptyAndRepeatedIds)
{
    UiState state;
    QSignalSpy spy(&state, &UiState::toolChanged);
    // An empty id is rejected and the current id is not re-announced, so neither call signals.
    state.setToolId(QString());
    state.setToolId(QStringLiteral("selection"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(state.toolId(), QStringLiteral("selection"));

    state.setToolId(QStringLiteral("pen"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("pen"));
    EXPECT_EQ(state.toolId(), QStringLiteral("pen"));
}

TEST(UiStateTest, ColoursAndWidthSignalOnlyRealChanges)
{
    UiState state;
    QSignalSpy spy(&state, &UiState::colorsChanged);

    // Re-setting the default values signals nothing.
    state.setFillColor(QColor::fromRgb(76, 154, 255));
    state.setStrokeWidth(4.0);
    // A relative difference of 1e-14 counts as equal, whereas 4.001 later does signal.
    state.setStrokeWidth(4.0 * (1.0 + 1e-14));
    // Invalid to invalid is no change.
    state.setStrokeColor(QColor());
    EXPECT_EQ(spy.count(), 0);

    state.setStrokeColor(Qt::black);
    EXPECT_EQ(spy.count(), 1);
    state.setStrokeColor(QColor());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(state.strokeColor().isValid());

    // A width of 0 is accepted; setting 0 again is recognised as equal and stays silent.
    state.setStrokeWidth(0.0);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(state.strokeWidth(), 0.0);
    state.setStrokeWidth(0.0);
    EXPECT_EQ(spy.count(), 3);
    state.setStrokeWidth(4.001);
    EXPECT_EQ(spy.count(), 4);
}

TEST(UiStateTest, PlainSettersSignalWhenAnyValueChanges)
{
    UiState state;
    QSignalSpy target(&state, &UiState::drawTargetChanged);
    QSignalSpy text(&state, &UiState::textEditingChanged);
    QSignalSpy time(&state, &UiState::timeDisplayChanged);

    state.setDrawTarget(UiState::DrawAutomatic);
    state.setTextEditing(0, 0, 0);
    state.setShowTimecode(true);
    EXPECT_EQ(target.count() + text.count() + time.count(), 0);

    state.setDrawTarget(UiState::DrawMask);
    // Any change in the three values signals: (7,0,0) then (7,0,3) give two reports, and the
    // repeat gives none. The third value reads back as textSelectionEnd.
    state.setTextEditing(7, 0, 0);
    state.setTextEditing(7, 0, 3);
    state.setTextEditing(7, 0, 3);
    state.setShowTimecode(false);
    EXPECT_EQ(target.count(), 1);
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(time.count(), 1);
    EXPECT_EQ(state.drawTarget(), UiState::DrawMask);
    EXPECT_EQ(state.textLayer(), 7);
    EXPECT_EQ(state.textSelectionEnd(), 3);
    EXPECT_FALSE(state.showTimecode());
}

TEST(UiStateTest, EveryPickRequestSignalsAndOnlyARunningPickFinishes)
{
    UiState state;
    QSignalSpy requested(&state, &UiState::pointPickRequested);
    QSignalSpy finished(&state, &UiState::pointPickFinished);

    // With no pick running there is nothing to finish, so no signal fires.
    state.finishPointPick();
    EXPECT_EQ(finished.count(), 0);

    const PropertyRef anchor{1, 2, QStringLiteral("transform.anchorPoint")};
    const PropertyRef centre{1, 2, QStringLiteral("effects/3/center")};
    state.requestPointPick(anchor);
    // Each request signals even while a pick is running, and the latest property replaces the
    // earlier one.
    state.requestPointPick(centre);
    ASSERT_EQ(requested.count(), 2);
    EXPECT_EQ(requested.at(1).at(0).value<PropertyRef>(), centre);
    EXPECT_TRUE(state.isPickingPoint());
    EXPECT_EQ(state.pickProperty(), centre);

    state.finishPointPick();
    // Only the first finish ends the running pick and signals. The picked property stays readable
    // afterwards.
    state.finishPointPick();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(state.isPickingPoint());
    EXPECT_EQ(state.pickProperty(), centre);
}

TEST(UiStateTest, TextDefaultsTravelAsADynamicProperty)
{
    UiState state;
    qv::model::TextDocument defaults;
    defaults.text = QStringLiteral("unused");
    // textDefaultsProperty names the dynamic property. Reading it back by the literal
    // "qv.textDefaults" checks the constant's value, and the TextDocument round-trips through
    // QVariant.
    state.setProperty(UiState::textDefaultsProperty, QVariant::fromValue(defaults));
    const QVariant stored = state.property("qv.textDefaults");
    ASSERT_TRUE(stored.canConvert<qv::model::TextDocument>());
    EXPECT_EQ(stored.value<qv::model::TextDocument>().text, QStringLiteral("unused"));
}

} // namespace
