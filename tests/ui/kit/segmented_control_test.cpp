/*
 * Tests SegmentedControl's layout and selection. segmentSpans shares any spare width among the
 * segments, rounding at the edges so they tile, and a fixture control checks the natural widths
 * built from icon, gap and text. The first segment added becomes current without a signal.
 * segmentClicked fires on each activation, while currentChanged fires only when the index changes.
 * Clicks and arrow keys skip disabled segments, but disabling the current segment does not move
 * the selection.
 */
#include "ui/kit/segmented_control.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

TEST(SegmentedControl, spareWidthIsSharedAndTheLastSegmentReachesTheEdge)
{
    using Spans = QList<std::pair<int, int>>;
    // The natural widths sum to 140. The 60 pixels of spare width are shared 20 per segment,
    // giving widths of 60, 80 and 60.
    EXPECT_EQ(SegmentedControl::segmentSpans({40, 60, 40}, 200), (Spans{{0, 60}, {60, 140}, {140, 200}}));
    // Too narrow: no share, and the last segment still ends at the natural sum.
    EXPECT_EQ(SegmentedControl::segmentSpans({40, 60, 40}, 100), (Spans{{0, 40}, {40, 100}, {100, 140}}));
    // Fractional shares are rounded at the edges, so the segments tile the width.
    EXPECT_EQ(SegmentedControl::segmentSpans({10, 10, 10}, 31), (Spans{{0, 10}, {10, 21}, {21, 31}}));
    EXPECT_TRUE(SegmentedControl::segmentSpans({}, 100).isEmpty());
}

struct SegmentedControlTest : ::testing::Test
{
    SegmentedControlTest()
    {
        control.addSegment(QStringLiteral("One"));
        control.addSegment(QStringLiteral("Two"), QStringLiteral("grid"));
        // The third segment has no text, only an icon and a third string.
        control.addSegment(QString(), QStringLiteral("eye"), QStringLiteral("Eye"));
        // The 30 extra pixels give the layout spare width to share.
        control.resize(control.sizeHint().width() + 30, 24);
        control.show();
    }

    QPoint centreOf(int index) const { return control.segmentRect(index).center(); }

    SegmentedControl control;
};

TEST_F(SegmentedControlTest, firstSegmentBecomesCurrentSilentlyAndClearingLeavesNone)
{
    SegmentedControl fresh;
    QSignalSpy changed(&fresh, &SegmentedControl::currentChanged);
    EXPECT_EQ(fresh.currentIndex(), -1);
    // With no segments the size hint is 24 by 24.
    EXPECT_EQ(fresh.sizeHint(), QSize(24, 24));
    EXPECT_EQ(fresh.addSegment(QStringLiteral("A")), 0);
    EXPECT_EQ(fresh.addSegment(QStringLiteral("B")), 1);
    EXPECT_EQ(fresh.currentIndex(), 0);
    fresh.setCurrentIndex(1);
    fresh.setCurrentIndex(7);
    // An index with no segment clears the selection to -1. This and the earlier change to 1 happen
    // without a signal, like every setter here.
    EXPECT_EQ(fresh.currentIndex(), -1);
    EXPECT_EQ(changed.count(), 0);
    fresh.clearSegments();
    EXPECT_EQ(fresh.currentIndex(), -1);
    EXPECT_EQ(fresh.count(), 0);
    // Asking for the text of a missing index returns an empty string rather than failing.
    EXPECT_TRUE(fresh.segmentText(0).isEmpty());
}

TEST_F(SegmentedControlTest, naturalWidthsCountIconGapAndText)
{
    const QFontMetrics metrics(control.font());
    const int one = 16 + metrics.horizontalAdvance(QStringLiteral("One"));
    // Each segment takes 16 pixels beyond its content. An icon adds 16 more, and a gap of 4
    // separates the icon from the text. The icon-only segment has no gap.
    const int two = 16 + 16 + 4 + metrics.horizontalAdvance(QStringLiteral("Two"));
    const int eye = 16 + 16;
    EXPECT_EQ(control.sizeHint(), QSize(one + two + eye, 24));
    EXPECT_EQ(control.minimumSizeHint(), control.sizeHint());
    EXPECT_EQ(control.segmentRect(0).left(), 0);
    // right() is the last pixel inside the rect, so adding one must equal the widget's width. The
    // last segment reaches the edge.
    EXPECT_EQ(control.segmentRect(2).right() + 1, control.width());
    EXPECT_EQ(control.segmentAt(QPoint(control.width() + 5, 5)), -1);
}

TEST_F(SegmentedControlTest, clickingEmitsClickedAlwaysAndChangedOnlyOnChange)
{
    QSignalSpy changed(&control, &SegmentedControl::currentChanged);
    QSignalSpy clicked(&control, &SegmentedControl::segmentClicked);

    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(0));
    // Clicking the segment that is already current still emits segmentClicked but not
    // currentChanged.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(clicked.count(), 1);

    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(2));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(clicked.count(), 2);

    // A disabled segment cannot be chosen, but stays current when it was.
    control.setSegmentEnabled(1, false);
    QTest::mouseClick(&control, Qt::LeftButton, {}, centreOf(1));
    EXPECT_EQ(control.currentIndex(), 2);
    // A click on a disabled segment emits nothing at all, not even segmentClicked.
    EXPECT_EQ(clicked.count(), 2);
    control.setSegmentEnabled(2, false);
    // Disabling the current segment leaves it current.
    EXPECT_EQ(control.currentIndex(), 2);
}

TEST_F(SegmentedControlTest, arrowsSkipDisabledSegmentsAndStopAtTheEnds)
{
    QSignalSpy changed(&control, &SegmentedControl::currentChanged);
    QSignalSpy clicked(&control, &SegmentedControl::segmentClicked);
    const struct
    {
        Qt::Key key;
        int disabled;
        int current;
        int changes;
        int clicks;
    } steps[] = {
        {Qt::Key_Right, -1, 1, 1, 1},
        {Qt::Key_Right, -1, 2, 2, 2},
        // Right on the last segment activates it again.
        {Qt::Key_Right, -1, 2, 2, 3},
        {Qt::Key_Home, -1, 0, 3, 4},
        {Qt::Key_Right, 1, 2, 4, 5},
        {Qt::Key_Left, 1, 0, 5, 6},
        {Qt::Key_End, 2, 0, 5, 7},
        // Only disabled segments to the right: nothing happens.
        {Qt::Key_Right, 2, 0, 5, 7},
    };
    for (const auto& step : steps) {
        for (int i = 0; i < control.count(); ++i)
            control.setSegmentEnabled(i, i != step.disabled && !(step.disabled == 2 && i == 1));
        QTest::keyClick(&control, step.key);
        EXPECT_EQ(control.currentIndex(), step.current) << step.key;
        EXPECT_EQ(changed.count(), step.changes) << step.key;
        EXPECT_EQ(clicked.count(), step.clicks) << step.key;
    }
}

} // namespace
