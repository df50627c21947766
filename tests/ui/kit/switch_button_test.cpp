/*
 * Checks SwitchButton's defaults: checkable, starting checked, a 26×16 size hint and tab-only
 * focus. It also checks that each click flips the state and reports the new state through clicked,
 * and that the painted track colour comes from accent, groove or borderLight depending on the
 * enabled and checked state.
 */
#include "ui/kit/switch_button.h"
#include "ui/kit/theme.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

TEST(SwitchButton, StartsOnAndAClickToggles)
{
    SwitchButton button;
    EXPECT_TRUE(button.isCheckable());
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(button.sizeHint(), QSize(26, 16));
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(&button, &SwitchButton::clicked);
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isChecked());
    ASSERT_EQ(clicked.size(), 1);
    // clicked carries the state after the toggle, so the first click reports false.
    EXPECT_FALSE(clicked.at(0).at(0).toBool());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
}

TEST(SwitchButton, TrackColourFollowsStateAndDisabledIsAlwaysBorderLight)
{
    const struct
    {
        bool enabled;
        bool on;
        Theme::Role track;
    } cases[] = {
        {true, true, Theme::accent},
        {true, false, Theme::sliderGroove},
        {false, true, Theme::borderLight},
        {false, false, Theme::borderLight},
    };
    for (const auto& c : cases) {
        // A fresh button for each case keeps state from one case out of the next.
        SwitchButton button;
        button.resize(button.sizeHint());
        button.setEnabled(c.enabled);
        button.setChecked(c.on);
        const QImage image = button.grab().toImage();
        // (13, 8) lies inside the track and beside the knob in both positions.
        EXPECT_EQ(image.pixelColor(13, 8).rgb(), Theme::color(c.track).rgb())
            << "enabled " << c.enabled << " on " << c.on;
    }
}

} // namespace
