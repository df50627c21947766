/*
 * Tests for the timecode helpers. frameRateFromNumber turns a decimal rate into an exact fraction,
 * and formatTimecode writes hours:minutes:seconds:frames with an optional offset and sign.
 * parseTimecode reads one to four separated fields back into seconds. Further checks cover round
 * trips, locale independence and rates that would otherwise divide by zero.
 */
#include "model/timecode.h"

#include "support/qt_printers.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

#include <limits>

using qv::model::formatTimecode;
using qv::model::FrameRate;
using qv::model::frameRateFromNumber;
using qv::model::parseTimecode;

namespace {

const FrameRate fps30{30, 1};
// The exact fraction for a nominal rate of 29.97 frames per second.
const FrameRate ntsc{30000, 1001};

} // namespace

TEST(Timecode, FrameRateFromNumber)
{
    // Rates close to N/1.001 snap to N*1000/1001, and whole numbers become N/1. Others are kept as
    // thousandths over 1000, so 12.5 becomes 12500/1000 and 29.9, too far from 29.97, becomes
    // 29900/1000; 0 becomes 0/1000.
    const struct
    {
        double number;
        int numerator;
        int denominator;
    } cases[] = {
        {29.97, 30000, 1001},  {29.966, 30000, 1001},
        {23.976, 24000, 1001}, {59.94, 60000, 1001},
        {47.952, 48000, 1001}, {119.88, 120000, 1001},
        {30, 30, 1},           {30.0000001, 30, 1},
        {24, 24, 1},           {1, 1, 1},
        {12.5, 12500, 1000},   {0.5, 500, 1000},
        {0, 0, 1000},          {29.9, 29900, 1000},
    };
    for (const auto& c : cases) {
        const FrameRate rate = frameRateFromNumber(c.number);
        EXPECT_EQ(rate.numerator, c.numerator) << c.number;
        EXPECT_EQ(rate.denominator, c.denominator) << c.number;
    }
}

TEST(Timecode, Format)
{
    // The offset is added before formatting, so 10 s with -12 gives -2 s. Frames count at the
    // rounded rate: 60 s at 30000/1001 is 1798.2 frames, floored to 1798, which is 59 timecode
    // seconds and 28 frames at 30 per second. Hours are not padded and can exceed two digits, and
    // at 120 fps the frame field shows 119.
    const struct
    {
        double time;
        FrameRate rate;
        double offset;
        const char* expected;
    } cases[] = {
        {0, fps30, 0, "0:00:00:00"},
        {1.5, fps30, 0, "0:00:01:15"},
        {3725.1, fps30, 0, "1:02:05:03"},
        {-0.5, fps30, 0, "-0:00:00:15"},
        // Negative times floor away from zero before the sign comes off.
        {-0.01, fps30, 0, "-0:00:00:01"},
        {-3725.1, fps30, 0, "-1:02:05:03"},
        {1.001, ntsc, 0, "0:00:01:00"},
        {60, ntsc, 0, "0:00:59:28"},
        {0, FrameRate{25, 1}, 3600, "1:00:00:00"},
        {10, FrameRate{25, 1}, -12, "-0:00:02:00"},
        {36000 * 10, fps30, 0, "100:00:00:00"},
        {0.995, FrameRate{120, 1}, 0, "0:00:00:119"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatTimecode(c.time, c.rate, c.offset), QString::fromLatin1(c.expected))
            << c.time << " at " << c.rate.numerator << "/" << c.rate.denominator << " offset " << c.offset;
    }
}

TEST(Timecode, Parse)
{
    // Fields fill from the right, so a lone "15" is 15 frames, or 0.5 s at 30 fps. Colons,
    // semicolons and dots all separate fields, fields may exceed their usual range, a leading
    // minus negates the whole value and surrounding spaces are ignored. At 30000/1001, 30 frames
    // is 1.001 s.
    const struct
    {
        const char* text;
        FrameRate rate;
        double seconds;
    } valid[] = {
        {"1:15", fps30, 1.5},
        {"15", fps30, 0.5},
        {"0;0;1.15", fps30, 1.5},
        {"-1:00", fps30, -1},
        {"0:75:00", fps30, 75},
        {"10.5", fps30, 10 + 5.0 / 30},
        {"0:00:00:40", fps30, 40.0 / 30},
        {"1:00:00:00", fps30, 3600},
        {"  0:01:00  ", fps30, 1},
        {"0:00:01:00", ntsc, 1.001},
    };
    for (const auto& c : valid) {
        // The sentinel shows that a successful parse overwrites the output.
        double seconds = -99;
        EXPECT_TRUE(parseTimecode(QString::fromLatin1(c.text), c.rate, &seconds)) << c.text;
        EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
    // A null output pointer is accepted, so the call can serve as a plain validity check.
    EXPECT_TRUE(parseTimecode(QStringLiteral("1:00"), fps30, nullptr));

    // These are rejected: more than four fields, empty fields, blank text, a minus sign that is
    // alone, doubled or placed inside a field, letters, commas and hex prefixes. The loop also
    // checks that the output stays untouched on failure.
    const char* invalid[] = {
        "1:2:3:4:5", "1::2", ":1", "1:", "", "   ", "-", "--1", "1:-2", "a", "1:x", "1,5", "0x10",
    };
    for (const char* text : invalid) {
        double seconds = 42;
        EXPECT_FALSE(parseTimecode(QString::fromLatin1(text), fps30, &seconds)) << '"' << text << '"';
        EXPECT_EQ(seconds, 42) << "untouched after " << text;
    }
}

TEST(Timecode, ParsingIgnoresTheLocale)
{
    const QLocale previous;
    // A non-Latin default locale must not change the digits that are read or written. The old
    // default is restored at the end, and the EXPECT checks do not return early, so the restore
    // always runs.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    double seconds = 0;
    EXPECT_TRUE(parseTimecode(QStringLiteral("0:01:15"), fps30, &seconds));
    EXPECT_DOUBLE_EQ(seconds, 1.5);
    EXPECT_EQ(formatTimecode(1.5, fps30), QStringLiteral("0:00:01:15"));
    QLocale::setDefault(previous);
}

TEST(Timecode, FormattedTimesParseBackToTheStartOfTheirFrame)
{
    // Formatting floors a time to its frame and parsing returns that frame's start. The parsed
    // value therefore lies in (time - one frame, time], and formatting it again gives the same
    // text, including for a negative time.
    for (const FrameRate& rate : {fps30, ntsc, FrameRate{24000, 1001}, FrameRate{25, 1}, FrameRate{12500, 1000}}) {
        for (double time : {0.0, 0.04, 1.0, 59.99, 3725.1, -2.5}) {
            const QString text = formatTimecode(time, rate);
            double seconds = 0;
            ASSERT_TRUE(parseTimecode(text, rate, &seconds)) << text.toStdString();
            const double frame = 1.0 / rate.fps();
            EXPECT_LE(seconds, time + 1e-9) << text.toStdString();
            EXPECT_GT(seconds, time - frame - 1e-9) << text.toStdString();
            EXPECT_EQ(formatTimecode(seconds, rate), text);
        }
    }
}

TEST(Timecode, SlowAndBrokenRatesNeverDivideByZero)
{
    // A third of a frame per second rounds to no whole frame; one timecode second then holds one frame.
    const FrameRate third{1, 3};
    // With a third of a frame per second, 3 s is one frame and shows as one timecode second.
    EXPECT_EQ(formatTimecode(0, third), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(formatTimecode(3, third), QStringLiteral("0:00:01:00"));
    EXPECT_EQ(formatTimecode(-3, third), QStringLiteral("-0:00:01:00"));
    double seconds = 0;
    // Two timecode seconds are two frames, and at a third of a frame per second that is 6 s.
    ASSERT_TRUE(parseTimecode(QStringLiteral("0:00:02:00"), third, &seconds));
    EXPECT_DOUBLE_EQ(seconds, 6);
    ASSERT_TRUE(parseTimecode(formatTimecode(9, third), third, &seconds));
    EXPECT_DOUBLE_EQ(seconds, 9);

    // Non-positive numerators or denominators format as 1 fps and never parse.
    for (const FrameRate& broken : {FrameRate{0, 1}, FrameRate{30, 0}, FrameRate{-30, 1}, FrameRate{30, -1}}) {
        // A broken rate formats 2 s as two whole seconds, and parsing fails without writing the
        // output.
        EXPECT_EQ(formatTimecode(2, broken), QStringLiteral("0:00:02:00"));
        seconds = 7;
        EXPECT_FALSE(parseTimecode(QStringLiteral("1:00"), broken, &seconds));
        EXPECT_EQ(seconds, 7);
    }

    // Times far outside any timeline still give text instead of undefined conversions.
    EXPECT_FALSE(formatTimecode(std::numeric_limits<double>::quiet_NaN(), fps30).isEmpty());
    EXPECT_FALSE(formatTimecode(std::numeric_limits<double>::infinity(), fps30).isEmpty());
    EXPECT_FALSE(formatTimecode(-1e300, fps30).isEmpty());
}
