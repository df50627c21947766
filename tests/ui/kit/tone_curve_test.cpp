#include "ui/kit/histogram_data.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/theme.h"
#include "ui/kit/tone_curve.h"
#include "ui/kit/tone_curve_widget.h"

#include "support/widget_input.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qv::ui;
using namespace qv::test;

using Points = QList<QPointF>;

// A double click as Qt delivers it: press, release, double click, release.
void fullDoubleClick(QWidget* widget, QPointF position)
{
    press(widget, position);
    release(widget, position);
    sendMouse(widget, QEvent::MouseButtonDblClick, position, Qt::LeftButton, Qt::LeftButton);
    release(widget, position);
}

TEST(EvaluateCurve, followsTheMonotoneCubicThroughThePoints)
{
    const Points bump{{0, 0}, {0.5, 0.8}, {1, 1}};
    const struct
    {
        const char* name;
        Points points;
        double x;
        double expected;
    } cases[] = {
        {"no points", {}, 0.3, 0.3},
        {"one point", {{0.3, 0.7}}, 0.6, 0.6},
        {"points on the diagonal", {{0, 0}, {0.5, 0.5}, {1, 1}}, 0.1234567, 0.1234567},
        {"bump between points", bump, 0.25, 0.46},
        {"bump at a point", bump, 0.5, 0.8},
        {"flat before the first point", {{0.2, 0.3}, {0.8, 0.9}}, 0.1, 0.3},
        {"flat after the last point", {{0.2, 0.3}, {0.8, 0.9}}, 0.95, 0.9},
        {"out of order as if sorted", {{1, 1}, {0.5, 0.8}, {0, 0}}, 0.25, 0.46},
        // The later of two inputs closer than 1e-6 is dropped.
        {"near-equal inputs count once", {{0, 0}, {0.5, 0.8}, {0.5000005, 0.1}, {1, 1}}, 0.25, 0.46},
        // A peak gets slope 0; its neighbours keep their secants.
        {"peak", {{0, 0}, {0.5, 1}, {1, 0}}, 0.25, 0.625},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(evaluateCurve(c.points, c.x), c.expected, 1e-12) << c.name;
    // The identity shortcut is exact.
    EXPECT_EQ(evaluateCurve({{0, 0}, {0.5, 0.5}, {1, 1}}, 0.1234567), 0.1234567);
    EXPECT_EQ(ToneCurveWidget::evaluateCurve(bump, 0.25), evaluateCurve(bump, 0.25));
}

TEST(EvaluateCurve, neverOvershootsPeaksOrFlats)
{
    const Points flat{{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}};
    const Points peak{{0, 0.1}, {0.3, 0.9}, {0.35, 1}, {0.7, 0.2}, {1, 0.3}};
    double previous = 0;
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        const double y = evaluateCurve(flat, x);
        EXPECT_GE(y, previous - 1e-15) << x;
        if (x >= 0.4 && x <= 0.6) {
            EXPECT_NEAR(y, 0.5, 1e-12) << x;
        }
        previous = y;
        EXPECT_LE(evaluateCurve(peak, x), 1.0 + 1e-12) << x;
        EXPECT_GE(evaluateCurve(peak, x), 0.1 - 1e-12) << x;
    }
    // Prepared once, the curve gives the same values.
    const PreparedCurve prepared(peak);
    for (double x : {-0.5, 0.0, 0.17, 0.3, 0.33, 0.6999, 1.0, 2.0})
        EXPECT_EQ(prepared.value(x), evaluateCurve(peak, x)) << x;
    EXPECT_TRUE(PreparedCurve({{0, 0}, {1, 1}}).isIdentity());
}

struct CurveWidgetTest : ::testing::Test
{
    CurveWidgetTest()
    {
        widget.resize(widget.sizeHint());
        QObject::connect(&widget, &ToneCurveWidget::editingStarted, [this] { events << QStringLiteral("started"); });
        QObject::connect(&widget, &ToneCurveWidget::curveChanged, [this](ToneCurveWidget::Channel channel, Points p) {
            events << QStringLiteral("changed");
            reported.append({channel, p});
        });
        QObject::connect(&widget, &ToneCurveWidget::editingFinished, [this] { events << QStringLiteral("finished"); });
    }

    void setRgb(const Points& points)
    {
        ToneCurveWidget::Curves curves;
        curves[ToneCurveWidget::Rgb] = points;
        widget.setCurves(curves);
    }
    Points rgb() const { return widget.curves()[ToneCurveWidget::Rgb]; }
    QPointF at(QPointF curvePoint) const { return widget.curveToWidget(curvePoint); }
    // The position beyond the plot's right side, level with a curve point.
    QPointF farRight(double y) const { return QPointF(widget.plotRect().right() + 40, at({0, y}).y()); }

    ToneCurveWidget widget;
    QStringList events;
    QList<std::pair<ToneCurveWidget::Channel, Points>> reported;
};

TEST_F(CurveWidgetTest, layoutKeepsTheSquarePlotBelowTheSelector)
{
    const int top = widget.channelSelector()->sizeHint().height() + 10;
    EXPECT_EQ(widget.sizeHint(), QSize(264, top + 272));
    EXPECT_EQ(widget.heightForWidth(20), top + 36);
    EXPECT_EQ(widget.plotRect(), QRect(6, top, 252, 252));
    EXPECT_EQ(widget.channelSelector()->geometry().topLeft(), QPoint(6, 6));

    // A wide, short widget centres a smaller square; a tiny one keeps 16 px.
    widget.resize(400, top + 120);
    EXPECT_EQ(widget.plotRect(), QRect(6 + (388 - 100) / 2, top, 100, 100));
    widget.resize(20, 20);
    EXPECT_EQ(widget.plotRect().size(), QSize(16, 16));
    EXPECT_GE(widget.channelSelector()->width(), 40);
}

TEST_F(CurveWidgetTest, pressAddsAPointOnTheCurveAndDragsItAsOneEdit)
{
    setRgb({{0, 0}, {0.5, 0.8}, {1, 1}});
    // Far below the curve, so no point is hit: the new point sits on the curve at the press's input.
    const QPointF start(at({0.25, 0}).x(), widget.plotRect().bottom() - 2);
    press(&widget, start);
    ASSERT_EQ(rgb().size(), 4);
    EXPECT_EQ(rgb()[1], QPointF(0.25, 0.46));
    EXPECT_EQ(widget.selectedIndex(), 1);
    EXPECT_EQ(events, (QStringList{"started", "changed"}));

    // The grab offset keeps the point where it was relative to the pointer.
    moveTo(&widget, start + QPointF(0, -widget.plotRect().height() * 0.1));
    EXPECT_NEAR(rgb()[1].y(), 0.56, 0.0051);
    EXPECT_EQ(rgb()[1].x(), 0.25);
    // Inputs stay 0.01 from the neighbours.
    moveTo(&widget, at({0.9, 0.5}));
    EXPECT_EQ(rgb()[1].x(), 0.49);
    release(&widget, at({0.9, 0.5}));
    EXPECT_EQ(events.first(), QStringLiteral("started"));
    EXPECT_EQ(events.last(), QStringLiteral("finished"));
    EXPECT_EQ(events.count(QStringLiteral("started")), 1);
    EXPECT_EQ(reported.last().second, rgb());
}

TEST_F(CurveWidgetTest, pressNearAnExistingInputTakesThatPoint)
{
    setRgb({{0, 0}, {0.5, 0.8}, {1, 1}});
    const double bottom = widget.plotRect().bottom() - 2;
    for (double offset : {0.005, -0.005}) {
        press(&widget, QPointF(at({0.5 + offset, 0}).x(), bottom));
        EXPECT_EQ(widget.selectedIndex(), 1) << offset;
        release(&widget, QPointF(at({0.5 + offset, 0}).x(), bottom));
    }
    EXPECT_EQ(rgb(), (Points{{0, 0}, {0.5, 0.8}, {1, 1}}));
    EXPECT_TRUE(events.isEmpty());

    // On the identity the default points are taken without being stored.
    setRgb({});
    press(&widget, QPointF(at({0.004, 0}).x(), bottom - 50));
    EXPECT_EQ(widget.selectedIndex(), 0);
    EXPECT_TRUE(rgb().isEmpty());
    release(&widget, QPointF(at({0.004, 0}).x(), bottom - 50));

    // Outside the plot nothing is added and the selection clears.
    press(&widget, QPointF(2, widget.height() - 2));
    EXPECT_EQ(widget.selectedIndex(), -1);
    EXPECT_TRUE(rgb().isEmpty());
}

TEST_F(CurveWidgetTest, draggingOffRemovesInteriorPointsOnly)
{
    setRgb({{0, 0}, {0.5, 0.8}, {1, 1}});
    // Onto the diagonal: three points stay.
    drag(&widget, {at({0.5, 0.8}), at({0.5, 0.5})});
    EXPECT_EQ(rgb(), (Points{{0, 0}, {0.5, 0.5}, {1, 1}}));

    // Off and back in: removing the middle leaves the identity, reported empty; the point comes back with its ends.
    events.clear();
    reported.clear();
    press(&widget, at({0.5, 0.5}));
    moveTo(&widget, farRight(0.5));
    EXPECT_TRUE(rgb().isEmpty());
    EXPECT_EQ(reported.last().second, Points());
    EXPECT_EQ(widget.selectedIndex(), -1);
    moveTo(&widget, at({0.5, 0.6}));
    EXPECT_EQ(rgb(), (Points{{0, 0}, {0.5, 0.6}, {1, 1}}));
    EXPECT_EQ(widget.selectedIndex(), 1);
    // Released outside, it stays removed.
    moveTo(&widget, farRight(0.5));
    release(&widget, farRight(0.5));
    EXPECT_TRUE(rgb().isEmpty());
    EXPECT_EQ(widget.selectedIndex(), -1);
    EXPECT_EQ(events.count(QStringLiteral("started")), 1);
    EXPECT_EQ(events.last(), QStringLiteral("finished"));

    // End points survive dragging off, Delete and double clicks.
    const Points curve{{0, 0.1}, {0.5, 0.8}, {1, 0.9}};
    setRgb(curve);
    drag(&widget, {at({1, 0.9}), farRight(0.9), farRight(0.9) + QPointF(0, 400)});
    EXPECT_EQ(rgb().size(), 3);
    EXPECT_EQ(rgb().last(), QPointF(1, 0));
    setRgb(curve);
    for (QPointF end : {QPointF(0, 0.1), QPointF(1, 0.9)}) {
        press(&widget, at(end));
        release(&widget, at(end));
        QTest::keyClick(&widget, Qt::Key_Delete);
        fullDoubleClick(&widget, at(end));
    }
    EXPECT_EQ(rgb(), curve);

    // A double click removes an interior point.
    fullDoubleClick(&widget, at({0.5, 0.8}));
    EXPECT_EQ(rgb(), (Points{{0, 0.1}, {1, 0.9}}));
}

TEST_F(CurveWidgetTest, keysSelectNudgeInsertAndDelete)
{
    setRgb({{0, 0}, {0.5, 0.8}, {1, 1}});
    widget.setFocus();
    // Without a selection an arrow selects the first interior point.
    QTest::keyClick(&widget, Qt::Key_Up);
    EXPECT_EQ(widget.selectedIndex(), 1);
    EXPECT_TRUE(events.isEmpty());

    QTest::keyClick(&widget, Qt::Key_Right);
    QTest::keyClick(&widget, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&widget, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(rgb()[1], QPointF(0.5039, 0.8353));
    EXPECT_EQ(events, (QStringList{"started", "changed", "changed", "changed"}));
    QElapsedTimer clock;
    clock.start();
    while (events.size() < 5 && clock.elapsed() < 3000)
        QTest::qWait(20);
    EXPECT_EQ(events.value(4), QStringLiteral("finished"));

    // Ctrl+arrows walk the points, clamped at the ends.
    QTest::keyClick(&widget, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(&widget, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(widget.selectedIndex(), 2);

    // Insert splits the widest gap (the first on a tie) on the curve, as one edit of its own.
    events.clear();
    setRgb({{0, 0}, {0.4, 0.6}, {0.8, 0.9}, {1, 1}});
    QTest::keyClick(&widget, Qt::Key_Insert);
    EXPECT_EQ(rgb()[1].x(), 0.2);
    EXPECT_EQ(rgb()[1].y(), std::round(evaluateCurve({{0, 0}, {0.4, 0.6}, {0.8, 0.9}, {1, 1}}, 0.2) * 1e4) / 1e4);
    EXPECT_EQ(widget.selectedIndex(), 1);
    EXPECT_EQ(events, (QStringList{"started", "changed", "finished"}));

    // Delete removes the selection and reports the identity when only the ends are left.
    events.clear();
    setRgb({{0, 0}, {0.5, 0.5}, {1, 1}});
    QTest::keyClick(&widget, Qt::Key_Delete);
    EXPECT_TRUE(rgb().isEmpty());
    EXPECT_EQ(reported.last().second, Points());
    EXPECT_EQ(events, (QStringList{"started", "changed", "finished"}));

    // Every gap narrower than 0.02: nothing is added and nothing stored.
    Points dense;
    for (int i = 0; i <= 100; ++i)
        dense << QPointF(i / 100.0, i / 100.0 * 0.9);
    setRgb(dense);
    events.clear();
    QTest::keyClick(&widget, Qt::Key_Insert);
    EXPECT_EQ(rgb(), dense);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(CurveWidgetTest, settersAndChannelsEmitOnlyForUserChanges)
{
    ToneCurveWidget::Curves curves;
    curves[ToneCurveWidget::Red] = {{0, 0}, {0.3, 0.5}, {0.6, 0.7}, {1, 1}};
    widget.setCurves(curves);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    widget.setHistogram(computeHistogram(picture, 1));
    EXPECT_EQ(widget.curves(), curves);

    QList<ToneCurveWidget::Channel> channels;
    QObject::connect(&widget, &ToneCurveWidget::channelChanged,
                     [&channels](ToneCurveWidget::Channel channel) { channels << channel; });
    SegmentedControl* selector = widget.channelSelector();
    press(selector, selector->segmentRect(ToneCurveWidget::Red).center());
    release(selector, selector->segmentRect(ToneCurveWidget::Red).center());
    EXPECT_EQ(channels, QList<ToneCurveWidget::Channel>{ToneCurveWidget::Red});
    EXPECT_EQ(widget.displayedPoints().size(), 4);

    // Selecting the last point, then a set with fewer points drops the selection; an unchanged set keeps it.
    widget.setFocus();
    QTest::keyClick(&widget, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(&widget, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(&widget, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(&widget, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(widget.selectedIndex(), 3);
    widget.setCurves(curves);
    EXPECT_EQ(widget.selectedIndex(), 3);
    curves[ToneCurveWidget::Red] = {{0, 0.2}, {0.5, 0.5}, {1, 1}};
    widget.setCurves(curves);
    EXPECT_EQ(widget.selectedIndex(), -1);

    // An edit on the red channel reports the red channel; switching channels closes the edit.
    QTest::keyClick(&widget, Qt::Key_Up);
    QTest::keyClick(&widget, Qt::Key_Up);
    EXPECT_EQ(reported.last().first, ToneCurveWidget::Red);
    EXPECT_TRUE(widget.curves()[ToneCurveWidget::Rgb].isEmpty());
    press(selector, selector->segmentRect(ToneCurveWidget::Rgb).center());
    EXPECT_EQ(events, (QStringList{"started", "changed", "finished"}));
    EXPECT_EQ(widget.selectedIndex(), -1);
    EXPECT_EQ(channels.last(), ToneCurveWidget::Rgb);
}

TEST_F(CurveWidgetTest, paintsTheCurrentCurveInItsChannelColour)
{
    ToneCurveWidget::Curves curves;
    curves[ToneCurveWidget::Rgb] = {{0, 1}, {1, 0}};
    curves[ToneCurveWidget::Blue] = {{0, 0.3}, {1, 0.3}};
    widget.setCurves(curves);
    const QImage shot = widget.grab().toImage();
    const QRect plot = widget.plotRect();
    // The falling RGB curve crosses the centre; the blue one is a faint line at 0.3.
    const QPointF centre = at({0.5, 0.5});
    auto near = [&](QPointF p, const QColor& colour, int tolerance) {
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = shot.pixelColor(int(p.x()), int(p.y()) + dy);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(near(centre + QPointF(3, 3), Theme::color(Theme::text), 40));
    const QPointF quarter = at({0.4, 0.3});
    const QColor input = Theme::color(Theme::input);
    const QColor bluePixel = shot.pixelColor(quarter.toPoint());
    EXPECT_GT(bluePixel.blue(), input.blue() + 20);
    // Frame in the border colour without focus.
    EXPECT_EQ(shot.pixelColor(plot.left(), plot.center().y()), Theme::color(Theme::borderLight));

    // An even histogram fills the plot's lower nine tenths behind the curves, and follows a new histogram.
    QImage ramp(256, 1, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        ramp.setPixel(x, 0, qRgb(x, x, x));
    widget.setHistogram(computeHistogram(ramp, 1));
    const QPoint low = at({0.4, 0.05}).toPoint();
    const QPoint high = at({0.4, 0.97}).toPoint();
    QImage withHistogram = widget.grab().toImage();
    EXPECT_NE(withHistogram.pixelColor(low), input);
    EXPECT_EQ(withHistogram.pixelColor(high), input);
    widget.setHistogram(qv::ui::HistogramData());
    withHistogram = widget.grab().toImage();
    EXPECT_EQ(withHistogram.pixelColor(low), input);
}

} // namespace
