/*
 * Table-driven checks of the ui text helpers for byte sizes, durations, frame rates, timecodes,
 * count phrases, item icon and kind names, and mnemonic escaping. Each failing row prints its
 * input.
 */
#include "model/frame_rate.h"
#include "model/item.h"
#include "ui/kit/text_formats.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qv;

// Below 1 MiB sizes show in whole KB, so 1048575 bytes, about 1023.999 KB, rounds up to "1024 KB".
// MB show one decimal below 100 MiB and none from there on; GB show two decimals. Rounding happens
// after the unit is chosen, hence "100.0 MB" and "1024 MB" just below each boundary.
TEST(TextFormatsTest, ByteSizes)
{
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {12897485, "12.3 MB"},
        {104857600 - 1, "100.0 MB"},
        {104857600, "100 MB"},
        {536870912, "512 MB"},
        {1073741824 - 1, "1024 MB"},
        {1073741824, "1.00 GB"},
        {1610612736, "1.50 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::formatByteSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// Seconds round half up, so 0.5 gives 0:01 and 59.5 gives 1:00. The hours field appears only from
// 3600. Negative and NaN inputs show 0:00, and infinity must still give some text.
TEST(TextFormatsTest, Durations)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        {0.49, "0:00"},      {0.5, "0:01"},     {59.5, "1:00"},
        {245, "4:05"},       {3599.4, "59:59"}, {3600, "1:00:00"},
        {43389, "12:03:09"}, {-5, "0:00"},      {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::formatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    EXPECT_FALSE(ui::formatDuration(std::numeric_limits<double>::infinity()).isEmpty());
}

// Whole rates show no decimals. Others show up to three, with trailing zeros dropped: 30000/1001 ≈
// 29.970 gives "29.97" and 25/2 gives "12.5". 48/2 reduces to a whole 24.
TEST(TextFormatsTest, FrameRates)
{
    const struct
    {
        model::FrameRate rate;
        const char* text;
    } cases[] = {
        {{24, 1}, "24 fps"},          {{30, 1}, "30 fps"},           {{30000, 1001}, "29.97 fps"},
        {{60000, 1001}, "59.94 fps"}, {{24000, 1001}, "23.976 fps"}, {{25, 2}, "12.5 fps"},
        {{48, 2}, "24 fps"},          {{1, 3}, "0.333 fps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::formatFrameRate(c.rate), QString::fromLatin1(c.text)) << c.text;
}

// 1.5 s at 30 fps is 45 frames, shown as second 1 plus frame 15; at 24 fps it is frame 12. A zero
// denominator, or a zero or negative numerator, falls back to 30 fps. 3723 s is 1 h 2 min 3 s.
TEST(TextFormatsTest, TimecodesFallBackTo30FramesForUnusableRates)
{
    EXPECT_EQ(ui::timecodeText(1.5, {0, 0}), QStringLiteral("0:00:01:15"));
    EXPECT_EQ(ui::timecodeText(1.5, {25, 0}), QStringLiteral("0:00:01:15"));
    EXPECT_EQ(ui::timecodeText(1.5, {-24, 1}), QStringLiteral("0:00:01:15"));
    EXPECT_EQ(ui::timecodeText(1.5, {24, 1}), QStringLiteral("0:00:01:12"));
    EXPECT_EQ(ui::timecodeText(3723.0, {25, 1}), QStringLiteral("1:02:03:00"));
}

TEST(TextFormatsTest, CountsPickTheSingularOnlyForOne)
{
    const QString one = QStringLiteral("%1 item");
    const QString many = QStringLiteral("%1 items");
    EXPECT_EQ(ui::countText(1, one, many), QStringLiteral("1 item"));
    EXPECT_EQ(ui::countText(0, one, many), QStringLiteral("0 items"));
    // Only exactly 1 takes the singular; 0 and -1 take the plural.
    EXPECT_EQ(ui::countText(-1, one, many), QStringLiteral("-1 items"));
    EXPECT_EQ(ui::countText(3, one, many), QStringLiteral("3 items"));
}

TEST(TextFormatsTest, ItemIconsAndKinds)
{
    const auto item = [](model::ItemType type, int kind = model::FootageKindStill, bool missing = false) {
        model::Item made;
        made.type = type;
        made.footage.kind = model::FootageKind(kind);
        made.footage.missing = missing;
        return made;
    };
    const struct
    {
        model::Item item;
        const char* icon;
        const char* kind;
    } cases[] = {
        {item(model::ItemTypeFolder), "folder", "Folder"},
        {item(model::ItemTypeComposition), "comp", "Composition"},
        {item(model::ItemTypeSolid), "solid", "Solid"},
        {item(model::ItemTypeFootage, model::FootageKindVideo), "footage-video", "Video"},
        {item(model::ItemTypeFootage, model::FootageKindStill), "footage-still", "Still"},
        {item(model::ItemTypeFootage, model::FootageKindSequence), "footage-sequence", "Sequence"},
        {item(model::ItemTypeFootage, model::FootageKindAudio), "footage-audio", "Audio"},
        {item(model::ItemTypeFootage, model::FootageKindAudio, true), "footage-missing", "Audio"},
        {item(model::ItemTypeFootage, 42), "footage-still", ""},
        {item(model::ItemType(9)), "footage-still", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::itemIconName(c.item), QString::fromLatin1(c.icon)) << c.icon;
        EXPECT_EQ(ui::itemKindName(c.item), QString::fromLatin1(c.kind)) << c.icon;
    }
}

TEST(TextFormatsTest, MnemonicsAreDoubled)
{
    EXPECT_EQ(ui::escapeMnemonics(QStringLiteral("Grids & Guides")), QStringLiteral("Grids && Guides"));
    // Every ampersand is doubled, including ones already paired, so "&&a&" becomes "&&&&a&&".
    EXPECT_EQ(ui::escapeMnemonics(QStringLiteral("&&a&")), QStringLiteral("&&&&a&&"));
    EXPECT_EQ(ui::escapeMnemonics(QString()), QString());
}

} // namespace
