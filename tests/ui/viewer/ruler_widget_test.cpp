/*
 * Tests for the viewer's rulers: the major step picked for each zoom, tick positions and labels as
 * the picture is zoomed and panned, pointer markers and when they repaint, what is painted with no
 * picture, and guides pulled from a ruler onto the canvas. Each fixture test turns the rulers on
 * and finds the top and left ruler widgets by object name; the geometry tests show a picture
 * first.
 */
#include "viewer_widget_fixture.h"

#include "model/composition.h"
#include "support/widget_input.h"
#include "support/wait_conditions.h"
#include "ui/kit/theme.h"
#include "ui/viewer/ruler_widget.h"
#include "ui/viewer/viewer_scene.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

namespace ruler_widget_test {
namespace {

using qv::ui::RulerWidget;

class RulerWidgetTest : public qv::test::ViewerWidgetTest
{
protected:
    void SetUp() override
    {
        ViewerWidgetTest::SetUp();
        viewer->setRulersVisible(true);
        top = viewer->findChild<RulerWidget*>(QStringLiteral("viewer.rulerTop"));
        left = viewer->findChild<RulerWidget*>(QStringLiteral("viewer.rulerLeft"));
        // The top ruler is found as viewer.rulerTop and the left as viewer.rulerLeft; every test
        // below uses both.
        ASSERT_TRUE(top && left);
    }

    // A canvas point as the ruler sees it.
    QPointF onRuler(RulerWidget* ruler, QPointF canvasPoint) const
    {
        QWidget* window = viewer->window();
        // Goes through the window since the canvas and the ruler are separate widgets; toPoint
        // rounds the point to whole pixels.
        return QPointF(ruler->mapFrom(window, viewer->canvas()->mapTo(window, canvasPoint.toPoint())));
    }

    QList<qv::model::Guide> compGuides() const { return session.project()->snapshot().compositionById(comp)->guides; }

    RulerWidget* top = nullptr;
    RulerWidget* left = nullptr;
};

TEST(RulerStepTest, MajorStepIsTheFirstThatSpansFiftySixPixels)
{
    const std::tuple<double, double> cases[] = {
        {1.0, 100}, {0.25, 500}, {1.0 / 16, 1000}, {8.0, 10}, {56.0, 1}, {0.5, 200}, {0.001, 20000}, {0.0, 20000},
    };
    for (const auto& [scale, step] : cases)
        EXPECT_EQ(RulerWidget::majorStep(scale), step) << "scale " << scale;
}

TEST_F(RulerWidgetTest, TicksFollowZoomAndPanWithNegativeLabelsLeftOfThePicture)
{
    showPicture();
    // At zoom 0.25, majorStep gives 500, so majors fall every 500 composition pixels and minors
    // every 100, which is 25 widget pixels.
    viewer->canvas()->setZoomRatio(0.25);
    // The 480 px picture is centred in the wider canvas, so the ruler starts left of the composition.
    const QRectF picture = viewer->canvas()->imageRect();
    ASSERT_GT(picture.left(), 100);
    for (RulerWidget* ruler : {top, left}) {
        SCOPED_TRACE(ruler->objectName().toStdString());
        const QList<RulerWidget::Tick> ticks = ruler->ticks();
        ASSERT_GT(ticks.size(), 10);
        QStringList labels;
        for (int i = 0; i < ticks.size(); ++i) {
            // Minor ticks every 100 composition pixels, a major one with its label every 500. Positions round half
            // away from zero, so a pair straddling the ruler's start may be a pixel further apart.
            if (i > 0) {
                EXPECT_NEAR(ticks[i].position - ticks[i - 1].position, 25, 1);
            }
            // Only major ticks carry a label.
            EXPECT_EQ(ticks[i].major, !ticks[i].label.isEmpty());
            if (ticks[i].major)
                labels << ticks[i].label;
            if (ticks[i].label == QStringLiteral("0")) {
                // The "0" tick sits at the picture's edge, rounded to a whole pixel.
                EXPECT_EQ(ticks[i].position, qRound(ruler == top ? picture.left() : picture.top()));
            }
        }
        EXPECT_TRUE(labels.contains(QStringLiteral("500")));
        // The canvas is wider than tall: only the top ruler reaches 500 pixels left of the composition.
        if (ruler == top) {
            EXPECT_TRUE(labels.contains(QStringLiteral("-500"))) << labels.join(' ').toStdString();
        }
    }
}

TEST_F(RulerWidgetTest, MarkersFollowThePointerAndTheSameMarkerRepaintsOnce)
{
    showPicture();
    // The top ruler's marker takes the pointer's x and the left ruler's takes its y, in canvas
    // coordinates.
    qv::test::sendMouse(viewer->canvas(), QEvent::MouseMove, {120, 70}, Qt::NoButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(top->marker(), 120);
    EXPECT_DOUBLE_EQ(left->marker(), 70);

    qv::test::PaintCounter counter;
    top->installEventFilter(&counter);
    // Waits for at least one paint, then clears the count so only the marker changes below are
    // counted.
    QV_WAIT_TRUE(counter.paints >= 1);
    counter.paints = 0;
    // Only x counts on the top ruler.
    top->setMarker({120, 90});
    // Gives any pending repaint a chance to run before the count is checked.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    // A new x on the top ruler triggers a repaint.
    top->setMarker({121, 90});
    QV_WAIT_TRUE(counter.paints >= 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewer->canvas(), &leave);
    // Leaving the canvas sets both markers below zero.
    EXPECT_LT(top->marker(), 0);
    EXPECT_LT(left->marker(), 0);
}

TEST_F(RulerWidgetTest, WithoutAPictureOnlyTheBackgroundAndTheEdgeArePainted)
{
    top->setMarker({50, 50});
    // With no picture there are no ticks, and the marker set just before is not painted either.
    EXPECT_TRUE(top->ticks().isEmpty());
    const QImage shot = top->grab().toImage();
    const QSet<QRgb> allowed{qv::ui::Theme::color(qv::ui::Theme::panelHeader).rgb(),
                             qv::ui::Theme::color(qv::ui::Theme::border).rgb()};
    QSet<QRgb> seen;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            seen.insert(shot.pixel(x, y));
    // Every pixel is either the panel header colour or the border colour, and both colours appear.
    EXPECT_EQ(seen, allowed);
}

TEST_F(RulerWidgetTest, GuidePulledOntoTheCanvasIsAddedAtTheRoundedPosition)
{
    showPicture();
    // Guides start hidden; pulling one out must turn them back on and report that through
    // optionsChanged.
    viewer->setGuidesVisible(false);
    QSignalSpy options(viewer.get(), &qv::ui::ViewerWidget::optionsChanged);
    qv::ui::ViewerScene* scene = viewer->scene();
    const QPointF target(301, 203);

    // The drag starts inside the top ruler's strip, crosses the canvas and ends over the target
    // given in ruler coordinates.
    qv::test::drag(top, {{300, 9}, onRuler(top, {300, 100}), onRuler(top, target)});
    EXPECT_TRUE(scene->showGuides);
    EXPECT_GE(options.count(), 1);
    EXPECT_FALSE(top->isDragging());
    // The guide's position is the target's composition y rounded to a whole pixel.
    const double y = std::round(scene->widgetToComp(target).y());
    ASSERT_EQ(compGuides(), (QList<qv::model::Guide>{{Qt::Horizontal, y}}));
    EXPECT_EQ(session.project()->undoText(), QStringLiteral("Change Guides"));

    // The left ruler pulls vertical guides.
    qv::test::drag(left, {{9, 300}, onRuler(left, target)});
    const double x = std::round(scene->widgetToComp(target).x());
    // New guides are appended after the existing ones.
    EXPECT_EQ(compGuides(), (QList<qv::model::Guide>{{Qt::Horizontal, y}, {Qt::Vertical, x}}));

    // Released back over the ruler: nothing.
    qv::test::drag(top, {{300, 9}, onRuler(top, target), {310, 9}});
    EXPECT_EQ(compGuides().size(), 2);

    // A single layer shown: nothing either.
    ASSERT_TRUE(viewer->openLayerViewer(solid));
    qv::test::drag(top, {{300, 9}, onRuler(top, target)});
    EXPECT_EQ(compGuides().size(), 2);
}

} // namespace
} // namespace ruler_widget_test
