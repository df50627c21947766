/*
 * Drives the render settings dialog through its widgets and checks what it shows and the
 * RenderSettings that renderSettings() returns. Each widget is reached through child by its object
 * name. It is changed with chooseEntry, typeInto or simulated mouse and key events.
 * setCompositionInfo supplies the frame rate, the composition length and the work area that the
 * span fields show. The tests cover the fresh state, the link between template, resolution and
 * motion blur, the start, end and duration span, and the custom frame rate kept as a rational.
 */
#include "ui/panels/render_settings_dialog.h"

#include "model/frame_rate.h"
#include "services/render_settings.h"
#include "support/dialog_input.h"
#include "support/widget_input.h"
#include "ui/kit/timecode_edit.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace render_settings_dialog_test {
namespace {

using qv::model::FrameRate;
using qv::services::RenderSettings;
using qv::test::child;
using qv::test::chooseEntry;
using qv::ui::RenderSettingsDialog;
using qv::ui::TimecodeEdit;

// The three time fields as a person reads them, and whether they can be edited.
struct Span
{
    double start;
    double end;
    double duration;
    bool enabled;
    // Defaulted equality lets EXPECT_EQ compare whole spans, and the stream operator makes
    // failures readable, for example "0 to 10 (10) disabled".
    friend bool operator==(const Span&, const Span&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Span& s)
    {
        return out << s.start << " to " << s.end << " (" << s.duration << ")" << (s.enabled ? "" : " disabled");
    }
};

// Start, end and duration come from the three TimecodeEdit fields, while enabled comes from the
// start field only.
Span spanOf(RenderSettingsDialog& dialog)
{
    auto* start = child<TimecodeEdit>(&dialog, "rsStart");
    return {start->time(), child<TimecodeEdit>(&dialog, "rsEnd")->time(),
            child<TimecodeEdit>(&dialog, "rsDuration")->time(), start->isEnabled()};
}

QString current(RenderSettingsDialog& dialog, const char* name)
{
    return child<QComboBox>(&dialog, name)->currentText();
}

TEST(RenderSettingsDialogTest, AFreshDialogShowsBestOverTheWorkArea)
{
    RenderSettingsDialog dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("renderSettingsDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Render Settings"));
    EXPECT_EQ(current(dialog, "rsTemplate"), QStringLiteral("Best"));
    EXPECT_EQ(current(dialog, "rsResolution"), QStringLiteral("Full"));
    EXPECT_EQ(current(dialog, "rsRange"), QStringLiteral("Work Area Only"));
    // Before any composition info, the work area range shows 0 to 10 seconds, and the fields are
    // locked.
    EXPECT_EQ(spanOf(dialog), (Span{0, 10, 10, false}));
    auto* rateComp = child<QRadioButton>(&dialog, "rsRateComp");
    EXPECT_TRUE(rateComp->isChecked());
    EXPECT_EQ(rateComp->text(), QStringLiteral("Use the composition's frame rate"));
    auto* fps = child<QDoubleSpinBox>(&dialog, "rsFps");
    EXPECT_FALSE(fps->isEnabled());
    EXPECT_DOUBLE_EQ(fps->value(), 30.0);
    EXPECT_EQ(current(dialog, "rsMotionBlur"), QStringLiteral("On for Checked Layers"));

    RenderSettings expected;
    expected.templateName = QStringLiteral("Best");
    // A default RenderSettings with only the template name set must equal the fresh dialog's
    // result, so the struct's defaults and the dialog's first widget values have to agree.
    EXPECT_EQ(dialog.renderSettings(), expected);

    // The composition's rate names itself; an unusable one counts as 30.
    dialog.setCompositionInfo(FrameRate{30000, 1001}, 20.0, 2.0, 12.0);
    // 30000/1001 is shown rounded as 29.97, and the timecode fields take the same rational rate.
    EXPECT_EQ(rateComp->text(), QStringLiteral("Use the composition's frame rate (29.97 fps)"));
    EXPECT_EQ(child<TimecodeEdit>(&dialog, "rsStart")->frameRate(), (FrameRate{30000, 1001}));
    // A zero numerator is not a usable rate, so the label falls back to 30 fps.
    dialog.setCompositionInfo(FrameRate{0, 1}, 20.0, 2.0, 12.0);
    EXPECT_EQ(rateComp->text(), QStringLiteral("Use the composition's frame rate (30 fps)"));
}

TEST(RenderSettingsDialogTest, TemplatesSetResolutionAndMotionBlurOnly)
{
    RenderSettingsDialog dialog;
    // Composition length is 20 s and the work area is 2 to 12 s, at 25 fps, as the spans in the
    // next test confirm.
    dialog.setCompositionInfo(FrameRate{25, 1}, 20.0, 2.0, 12.0);
    RenderSettings custom;
    custom.range = qv::services::RangeCustom;
    custom.customStart = 4.0;
    custom.customEnd = 8.0;
    custom.useCompFrameRate = false;
    custom.frameRate = FrameRate{24, 1};
    custom.guideLayers = true;
    // custom sets no template name, yet Best is shown, because its default Full resolution and
    // motion blur match Best.
    dialog.setRenderSettings(custom);
    EXPECT_EQ(current(dialog, "rsTemplate"), QStringLiteral("Best"));

    chooseEntry(child<QComboBox>(&dialog, "rsTemplate"), QStringLiteral("Draft"));
    EXPECT_EQ(current(dialog, "rsResolution"), QStringLiteral("Half"));
    EXPECT_EQ(current(dialog, "rsMotionBlur"), QStringLiteral("Off for All Layers"));
    // Draft changes only resolution and motion blur, so the custom range of 4 to 8 s stays
    // editable.
    EXPECT_EQ(spanOf(dialog), (Span{4, 8, 4, true}));
    RenderSettings result = dialog.renderSettings();
    EXPECT_EQ(result.templateName, QStringLiteral("Draft"));
    EXPECT_EQ(result.frameRate, (FrameRate{24, 1}));
    EXPECT_FALSE(result.useCompFrameRate);
    EXPECT_TRUE(result.guideLayers);

    // Choices by hand find the template they match, or none.
    struct Step
    {
        const char* combo;
        const char* entry;
        const char* quality;
    };
    // Traced from Draft (Half, blur off): Full alone matches nothing, Half again is Draft, blur on
    // with Half matches nothing, Full with blur on is Best, and Quarter matches nothing.
    const Step steps[] = {
        {"rsResolution", "Full", "Custom"},
        {"rsResolution", "Half", "Draft"},
        {"rsMotionBlur", "On for Checked Layers", "Custom"},
        {"rsResolution", "Full", "Best"},
        {"rsResolution", "Quarter", "Custom"},
    };
    for (const Step& s : steps) {
        chooseEntry(child<QComboBox>(&dialog, s.combo), QLatin1String(s.entry));
        EXPECT_EQ(current(dialog, "rsTemplate"), QLatin1String(s.quality)) << s.entry;
    }
    // Custom reaches the settings as an empty template name, while the resolution chosen by hand
    // is kept.
    EXPECT_TRUE(dialog.renderSettings().templateName.isEmpty());
    EXPECT_EQ(dialog.renderSettings().resolution, qv::services::ResolutionQuarter);

    // A stored name wins over what the settings match.
    RenderSettings named;
    named.templateName = QStringLiteral("Draft");
    // named keeps the default Full resolution, which is not Draft's Half, yet the stored name
    // decides the template combo and the resolution is left alone.
    dialog.setRenderSettings(named);
    EXPECT_EQ(current(dialog, "rsTemplate"), QStringLiteral("Draft"));
    EXPECT_EQ(current(dialog, "rsResolution"), QStringLiteral("Full"));
}

TEST(RenderSettingsDialogTest, TheTimeSpanFollowsTheRangeAndTheEdits)
{
    RenderSettingsDialog dialog;
    dialog.show();
    dialog.setCompositionInfo(FrameRate{25, 1}, 20.0, 2.0, 12.0);
    dialog.setRenderSettings(RenderSettings());
    // With the composition set, the work area range gives 2 to 12.
    EXPECT_EQ(spanOf(dialog), (Span{2, 12, 10, false}));

    auto* range = child<QComboBox>(&dialog, "rsRange");
    chooseEntry(range, QStringLiteral("Length of Comp"));
    EXPECT_EQ(spanOf(dialog), (Span{0, 20, 20, false}));
    chooseEntry(range, QStringLiteral("Custom"));
    // Custom keeps the span last shown and only unlocks the fields.
    EXPECT_EQ(spanOf(dialog), (Span{0, 20, 20, true}));

    // Each edit keeps start <= end and the duration in line with both.
    struct Edit
    {
        const char* field;
        const char* typed;
        Span after;
    };
    // At 25 fps the last timecode field counts frames, so 0:00:02:10 is 2 + 10/25 = 2.4 s. An end
    // before the start pulls the start down (3 to 3). A start past the end pushes the end up (12
    // to 12). A duration is cut at the composition's 20 s, so 30 s from 12 gives end 20 and
    // duration 8.
    const Edit edits[] = {
        {"rsStart", "0:00:05:00", {5, 20, 15, true}},    {"rsEnd", "0:00:03:00", {3, 3, 0, true}},
        {"rsEnd", "0:00:09:00", {3, 9, 6, true}},        {"rsStart", "0:00:12:00", {12, 12, 0, true}},
        {"rsDuration", "0:00:30:00", {12, 20, 8, true}}, {"rsDuration", "0:00:02:10", {12, 14.4, 2.4, true}},
    };
    for (const Edit& e : edits) {
        qv::test::typeInto(child<TimecodeEdit>(&dialog, e.field), QLatin1String(e.typed));
        const Span shown = spanOf(dialog);
        // Compared within 1e-9, so rounding in converting frames to seconds does not fail the
        // check.
        EXPECT_NEAR(shown.start, e.after.start, 1e-9) << e.field << " " << e.typed;
        EXPECT_NEAR(shown.end, e.after.end, 1e-9) << e.field << " " << e.typed;
        EXPECT_NEAR(shown.duration, e.after.duration, 1e-9) << e.field << " " << e.typed;
    }
    const RenderSettings result = dialog.renderSettings();
    EXPECT_EQ(result.range, qv::services::RangeCustom);
    EXPECT_NEAR(result.customStart, 12.0, 1e-9);
    EXPECT_NEAR(result.customEnd, 14.4, 1e-9);

    // Shown again, a custom span comes back as it was.
    dialog.setRenderSettings(result);
    // The custom end of 14.4 survives a round trip through setRenderSettings, and the fields stay
    // editable.
    EXPECT_NEAR(spanOf(dialog).end, 14.4, 1e-9);
    EXPECT_TRUE(spanOf(dialog).enabled);
}

TEST(RenderSettingsDialogTest, TheChosenFrameRateIsKeptAsARational)
{
    RenderSettingsDialog dialog;
    dialog.show();
    auto* fps = child<QDoubleSpinBox>(&dialog, "rsFps");
    auto* custom = child<QRadioButton>(&dialog, "rsRateCustom");
    // Choosing the custom rate button is what enables the fps box.
    QTest::mouseClick(custom, Qt::LeftButton);
    EXPECT_TRUE(custom->isChecked());
    EXPECT_TRUE(fps->isEnabled());

    struct Case
    {
        const char* typed;
        FrameRate rate;
    };
    // Typed decimals become rationals. 29.97 and 23.976 map to a denominator of 1001, 24 maps to a
    // denominator of 1, and 12.5 maps to 12500/1000, which is not reduced.
    const Case cases[] = {
        {"29.97", {30000, 1001}}, {"24", {24, 1}}, {"23.976", {24000, 1001}}, {"12.5", {12500, 1000}}};
    for (const Case& c : cases) {
        // Selecting all makes the typed text replace the previous value, and Return commits it.
        fps->selectAll();
        QTest::keyClicks(fps, QLatin1String(c.typed));
        QTest::keyClick(fps, Qt::Key_Return);
        EXPECT_EQ(dialog.renderSettings().frameRate, c.rate) << c.typed;
        EXPECT_FALSE(dialog.renderSettings().useCompFrameRate);
    }

    // Back on the composition's rate, the result still carries the one shown.
    QTest::mouseClick(child<QRadioButton>(&dialog, "rsRateComp"), Qt::LeftButton);
    EXPECT_FALSE(fps->isEnabled());
    EXPECT_TRUE(dialog.renderSettings().useCompFrameRate);
    // Switching back sets only the flag, and frameRate still holds the last custom value,
    // 12500/1000.
    EXPECT_EQ(dialog.renderSettings().frameRate, (FrameRate{12500, 1000}));
}

} // namespace
} // namespace render_settings_dialog_test
