/*
 * Checks TimecodeEdit: the static formatTime and parseTime for both displays, how typed text
 * commits, setters that snap and clamp without signals, drag and key steps measured in frames,
 * Ctrl-click switching the display, and painting at slow frame rates. Times are written as frame
 * counts times kFrame, one frame at 30 fps, and a rejected rate leaves the field at 30/1. Widget
 * input goes through the typeInto and drag helpers.
 */
#include "ui/kit/timecode_edit.h"

#include "support/widget_input.h"

#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qv::ui;
using qv::model::FrameRate;
using qv::test::drag;
using qv::test::typeInto;

// One frame at 30 fps, in seconds.
constexpr double kFrame = 1.0 / 30;

TEST(TimecodeEdit, formatsTimecodeAndFrameNumbers)
{
    const FrameRate fps30{30, 1};
    // 394 frames = 13 s + 4 frames, giving 0:00:13:04. Hours are not padded.
    EXPECT_EQ(TimecodeEdit::formatTime(394 * kFrame, fps30, false, 0), QStringLiteral("0:00:13:04"));
    EXPECT_EQ(TimecodeEdit::formatTime(0, fps30, false, 3600), QStringLiteral("1:00:00:00"));
    EXPECT_EQ(TimecodeEdit::formatTime(42 * kFrame, fps30, true, 0), QStringLiteral("00042"));
    // Frame numbers are padded to five digits, and a minus sign goes before the padding.
    EXPECT_EQ(TimecodeEdit::formatTime(-42 * kFrame, fps30, true, 0), QStringLiteral("-00042"));
    // The offset is added first: (1 + 3600) s × 30 = 108030.
    EXPECT_EQ(TimecodeEdit::formatTime(1, fps30, true, 3600), QStringLiteral("108030"));
    // Uses the exact 30000/1001 ratio, so 7 frames of that rate print as 7.
    EXPECT_EQ(TimecodeEdit::formatTime(1001.0 / 30000 * 7, FrameRate{30000, 1001}, true, 0), QStringLiteral("00007"));
    // Unusable rates and absurd times still print.
    EXPECT_EQ(TimecodeEdit::formatTime(2, FrameRate{0, 1}, true, 0), QStringLiteral("00002"));
    EXPECT_FALSE(TimecodeEdit::formatTime(1e300, fps30, true, 0).isEmpty());
    EXPECT_FALSE(TimecodeEdit::formatTime(std::numeric_limits<double>::quiet_NaN(), fps30, true, 0).isEmpty());
}

TEST(TimecodeEdit, parsesTypedTimesInBothDisplays)
{
    const FrameRate fps30{30, 1};
    const struct
    {
        const char* text;
        TimecodeEdit::Display display;
        double current;
        double offset;
        double expectedFrames;
    } cases[] = {
        {"1234", TimecodeEdit::Timecode, 0, 0, 394},
        {"5", TimecodeEdit::Timecode, 0, 0, 5},
        {"123", TimecodeEdit::Timecode, 0, 0, 53},
        {"123456", TimecodeEdit::Timecode, 0, 0, 12 * 1800 + 34 * 30 + 56},
        {"1000000", TimecodeEdit::Timecode, 0, 0, 108000},
        {"45", TimecodeEdit::Frames, 0, 0, 45},
        {"1:00", TimecodeEdit::Frames, 0, 0, 30},
        {"+=10", TimecodeEdit::Timecode, 60, 0, 70},
        {"+=10", TimecodeEdit::Frames, 60, 0, 70},
        {"-=1:00", TimecodeEdit::Timecode, 60, 0, 30},
        {"+5", TimecodeEdit::Timecode, 60, 0, 65},
        {"-5", TimecodeEdit::Frames, 60, 0, -5},
        {"+-5", TimecodeEdit::Frames, 60, 0, 55},
        {"1:00:01:00", TimecodeEdit::Timecode, 0, 3600, 30},
        {"108030", TimecodeEdit::Frames, 0, 3600, 30},
        {" 2;10 ", TimecodeEdit::Timecode, 0, 0, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double seconds = -1;
        ASSERT_TRUE(TimecodeEdit::parseTime(QString::fromLatin1(c.text), fps30, c.display, c.current * kFrame, c.offset,
                                            &seconds));
        EXPECT_NEAR(seconds, c.expectedFrames * kFrame, 1e-9);
    }

    // Covers doubled signs, mixed relative signs, five fields, non-digit fields and negative
    // fields. After a rejection, seconds must still hold -1.
    const char* rejected[] = {"", " ", "--5", "+=-+5", "1:2:3:4:5", "1:x", "abc", "1:-2"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        double seconds = -1;
        EXPECT_FALSE(TimecodeEdit::parseTime(QString::fromLatin1(text), fps30, TimecodeEdit::Frames, 0, 0, &seconds));
        EXPECT_FALSE(TimecodeEdit::parseTime(QString::fromLatin1(text), fps30, TimecodeEdit::Timecode, 0, 0, &seconds));
        EXPECT_EQ(seconds, -1);
    }
    double seconds = -1;
    // Twenty digits exceed a 64-bit frame count and are rejected instead of wrapping.
    EXPECT_FALSE(
        TimecodeEdit::parseTime(QStringLiteral("99999999999999999999"), fps30, TimecodeEdit::Frames, 0, 0, &seconds));
    EXPECT_FALSE(TimecodeEdit::parseTime(QStringLiteral("5"), FrameRate{0, 1}, TimecodeEdit::Frames, 0, 0, &seconds));
    EXPECT_FALSE(TimecodeEdit::parseTime(QStringLiteral("5"), FrameRate{30, 0}, TimecodeEdit::Frames, 0, 0, &seconds));
    // A null result pointer makes the call fail.
    EXPECT_FALSE(TimecodeEdit::parseTime(QStringLiteral("5"), fps30, TimecodeEdit::Frames, 0, 0, nullptr));
}

TEST(TimecodeEdit, typedEntriesSnapToFramesWithinTheRange)
{
    TimecodeEdit field;
    QSignalSpy changed(&field, &TimecodeEdit::timeChanged);
    typeInto(&field, QStringLiteral("1234"));
    EXPECT_EQ(field.displayText(), QStringLiteral("0:00:13:04"));
    EXPECT_NEAR(field.time(), 394 * kFrame, 1e-9);
    // "-5" is an absolute negative time and clamps to the range start 0. changed counts 2, one for
    // each accepted entry.
    typeInto(&field, QStringLiteral("-5"));
    EXPECT_EQ(field.time(), 0.0);
    EXPECT_EQ(changed.count(), 2);

    field.setDisplay(TimecodeEdit::Frames);
    typeInto(&field, QStringLiteral("45"));
    EXPECT_EQ(field.displayText(), QStringLiteral("00045"));
    // 45 frames / 30 = 1.5 s.
    EXPECT_DOUBLE_EQ(field.time(), 1.5);
    typeInto(&field, QStringLiteral("1:00"));
    EXPECT_EQ(field.displayText(), QStringLiteral("00030"));
    // 30 + 10 = 40, then +5 = 45. Then 45 - 30 = 15.
    typeInto(&field, QStringLiteral("+=10"));
    typeInto(&field, QStringLiteral("+5"));
    EXPECT_EQ(field.displayText(), QStringLiteral("00045"));
    typeInto(&field, QStringLiteral("-=1:00"));
    EXPECT_EQ(field.displayText(), QStringLiteral("00015"));

    // Offsets are displayed time: typing the displayed start gives 0.
    TimecodeEdit offset;
    offset.setDisplayOffset(3600);
    EXPECT_EQ(offset.displayText(), QStringLiteral("1:00:00:00"));
    typeInto(&offset, QStringLiteral("1:00:01:00"));
    EXPECT_DOUBLE_EQ(offset.time(), 1.0);

    // Rejected text, including a frame count beyond 64 bits, changes and emits nothing.
    QSignalSpy started(&field, &HotText::editingStarted);
    // Taken after the valid entries above, so each rejected text must leave this exact value.
    const double before = field.time();
    for (const char* text : {"garbage", "--1", "99999999999999999999", ""}) {
        typeInto(&field, QString::fromLatin1(text));
        EXPECT_EQ(field.time(), before);
    }
    EXPECT_EQ(started.count(), 0);
}

TEST(TimecodeEdit, settersNormaliseSilently)
{
    TimecodeEdit field;
    QSignalSpy changed(&field, &TimecodeEdit::timeChanged);
    QSignalSpy display(&field, &TimecodeEdit::displayChanged);

    field.setRange(0.51, 10);
    // 0.51 s × 30 = 15.3 frames, so frame 16 (0.533 s) is the first frame at or after the minimum.
    // 0.55 s = 16.5 frames snaps back to 16.
    EXPECT_NEAR(field.time(), 16 * kFrame, 1e-12); // the first frame starting at or after the minimum
    field.setTime(0.55);
    EXPECT_NEAR(field.time(), 16 * kFrame, 1e-12);
    field.setTime(100);
    EXPECT_NEAR(field.time(), 10.0, 1e-12);
    // NaN is ignored and the clamped 10 s stays.
    field.setTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(field.time(), 10.0, 1e-12);

    field.setFrameRate(FrameRate{0, 1});
    field.setFrameRate(FrameRate{24, 0});
    EXPECT_EQ(field.frameRate(), (FrameRate{30, 1}));
    field.setRange(0, 100);
    // 31/30 s × 24 = 24.8, so the rate change snaps the time to frame 24 = 1.0 s.
    field.setTime(31 * kFrame); // lies in frame 24 at 24 fps
    field.setFrameRate(FrameRate{24, 1});
    EXPECT_DOUBLE_EQ(field.time(), 1.0);

    field.setDisplay(TimecodeEdit::Frames);
    EXPECT_EQ(field.display(), TimecodeEdit::Frames);
    // None of the setters above may emit either signal.
    EXPECT_EQ(changed.count() + display.count(), 0);
}

TEST(TimecodeEdit, dragsAndStepsMoveByFrames)
{
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        int pixels;
        double frames;
    } drags[] = {{Qt::NoModifier, 10, 5}, {Qt::ShiftModifier, 10, 50}, {Qt::ControlModifier, 40, 2}};
    for (const auto& c : drags) {
        SCOPED_TRACE(int(c.modifiers));
        TimecodeEdit field;
        field.resize(80, 20);
        field.setTime(100 * kFrame);
        QSignalSpy started(&field, &HotText::editingStarted);
        QSignalSpy finished(&field, &HotText::editingFinished);
        drag(&field, {QPointF(10, 10), QPointF(10 + c.pixels, 10)}, c.modifiers);
        EXPECT_NEAR(field.time(), (100 + c.frames) * kFrame, 1e-9);
        EXPECT_EQ(started.count(), 1);
        EXPECT_EQ(finished.count(), 1);
    }

    // A drag past the start turns back at once when the pointer reverses.
    TimecodeEdit bounded;
    bounded.resize(80, 20);
    bounded.setTime(2 * kFrame);
    // 40 pixels left would be -20 frames from frame 2, but the time stops at 0. The 4-pixel return
    // adds 2 frames straight back, so movement past the bound is not stored.
    drag(&bounded, {QPointF(50, 10), QPointF(10, 10), QPointF(14, 10)});
    EXPECT_NEAR(bounded.time(), 2 * kFrame, 1e-9);

    TimecodeEdit stepped;
    stepped.setTime(3 * kFrame);
    // Shift+Left from frame 3 clamps at 0. The next two steps together reach 11 frames.
    QTest::keyClick(&stepped, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(stepped.time(), 0.0);
    QTest::keyClick(&stepped, Qt::Key_Up);
    QTest::keyClick(&stepped, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_NEAR(stepped.time(), 11 * kFrame, 1e-9);
}

TEST(TimecodeEdit, ctrlClickSwitchesTheDisplayInsteadOfOpeningTheEditor)
{
    TimecodeEdit field;
    field.resize(80, 20);
    QSignalSpy display(&field, &TimecodeEdit::displayChanged);
    // A single-point drag is a click. With Control it switches Timecode to Frames and reports the
    // new display.
    drag(&field, {QPointF(10, 10)}, Qt::ControlModifier);
    EXPECT_FALSE(field.isEditorOpen());
    ASSERT_EQ(display.count(), 1);
    EXPECT_EQ(display.first().first().value<TimecodeEdit::Display>(), TimecodeEdit::Frames);
    EXPECT_EQ(field.displayText(), QStringLiteral("00000"));

    // A plain click opens the editor and leaves the display as it is.
    drag(&field, {QPointF(10, 10)});
    EXPECT_TRUE(field.isEditorOpen());
    EXPECT_EQ(display.count(), 1);
}

TEST(TimecodeEdit, slowRatesPaintInBothDisplays)
{
    TimecodeEdit field;
    // One frame every 3 seconds. Setting 7 s snaps to frame 2 = 6 s.
    field.setFrameRate(FrameRate{1, 3});
    field.setRange(0, 100);
    field.setTime(7);
    EXPECT_DOUBLE_EQ(field.time(), 6.0);
    for (TimecodeEdit::Display display : {TimecodeEdit::Timecode, TimecodeEdit::Frames}) {
        field.setDisplay(display);
        EXPECT_FALSE(field.displayText().isEmpty());
        field.resize(field.sizeHint());
        QPixmap canvas(field.size());
        // Both displays are rendered to confirm they paint at this rate.
        field.render(&canvas);
    }
    EXPECT_EQ(field.displayText(), QStringLiteral("00002"));
}

} // namespace
