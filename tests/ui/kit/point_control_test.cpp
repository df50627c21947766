/*
 * Checks that PointControl's pick button switches a pick mode on and off, and that Escape can also
 * end it. pickRequested announces the start and pickCancelled the end, and the button's checked
 * state follows isPicking. The second test checks the point fields: a drag on the X field reports
 * the whole point once through pointChanged, framed by one editingStarted and one editingFinished,
 * while setPoint and setDecimals emit nothing.
 */
#include "ui/kit/chain_button.h"
#include "ui/kit/point_control.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"

#include "support/widget_input.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;
using namespace qv::test;

void clickPick(PointControl& control)
{
    // The helper is given a single point at the button's centre, which the tests here use as a
    // click.
    drag(control.pickButton(), {QRectF(control.pickButton()->rect()).center()});
}

TEST(PointControl, thePickButtonAnnouncesAndCancelsAPick)
{
    PointControl control;
    control.resize(control.sizeHint());
    QSignalSpy requested(&control, &PointControl::pickRequested);
    QSignalSpy cancelled(&control, &PointControl::pickCancelled);

    clickPick(control);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_TRUE(control.isPicking());
    EXPECT_TRUE(control.pickButton()->isChecked());
    // A click on the already checked button cancels the pick; it does not request a new one.
    clickPick(control);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(control.isPicking());
    EXPECT_FALSE(control.pickButton()->isChecked());

    // Escape reaches the control from a child field.
    clickPick(control);
    // The key goes to the X field, not to the control, so a cancel here shows that Escape travels
    // up from a child field.
    QTest::keyClick(control.vector()->fields()[0], Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 2);
    EXPECT_FALSE(control.pickButton()->isChecked());

    // Nothing to cancel: no signal.
    control.cancelPick();
    QTest::keyClick(&control, Qt::Key_Escape);
    // Neither cancelPick nor Escape emits anything when no pick is running. The request count is 2
    // because the click before the Escape started the second pick.
    EXPECT_EQ(cancelled.count(), 2);
    EXPECT_EQ(requested.count(), 2);
}

TEST(PointControl, editsReportThePointAndSettersStaySilent)
{
    PointControl control;
    QSignalSpy started(&control, &PointControl::editingStarted);
    QSignalSpy changed(&control, &PointControl::pointChanged);
    QSignalSpy finished(&control, &PointControl::editingFinished);
    control.setPoint(QPointF(10, 20));
    EXPECT_EQ(control.point(), QPointF(10, 20));
    EXPECT_EQ(changed.count(), 0);

    ScrubValue* x = control.vector()->fields()[0];
    x->resize(60, 20);
    // Moving 4 pixels right, from x=5 to x=9, moves X from 10 to 14 at one unit per pixel, and Y
    // keeps its 20.
    drag(x, {QPointF(5, 10), QPointF(9, 10)});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toPointF(), QPointF(14, 20));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);

    control.setDecimals(0);
    EXPECT_EQ(x->displayText(), QStringLiteral("14"));
    // The control never shows its vector's chain button, so X and Y cannot be linked from this
    // widget.
    EXPECT_FALSE(control.vector()->chainButton()->isVisibleTo(&control));
}

} // namespace
