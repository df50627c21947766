/*
 * Exercises the viewer widget's bar: the zoom button's fit modes, presets and wheel, the
 * resolution, channel, exposure and ruler controls, the fast previews menu that writes QSettings,
 * and the region-of-interest button. The fixture builds a composition with one null layer and
 * collects every ViewRequest the widget sends. It sizes the widget so the canvas is 960 by 540,
 * which fits the 1920 by 1080 picture at half size. Menu entries are chosen by text, and buttons
 * are found by object name.
 */
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/resolution.h"
#include "services/settings.h"
#include "services/view_request.h"
#include "support/ui_fixtures.h"
#include "ui/kit/scrub_value.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include <QAction>
#include <QCoreApplication>
#include <QList>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace viewer_bar_test {
namespace {

using qv::services::ViewRequest;
using qv::ui::ViewerWidget;

class ViewerBarTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        comp = addComposition();
        layer = addNullLayer(comp);
        session.selection()->setActiveComp(comp);
        viewer = std::make_unique<ViewerWidget>();
        // Every request is kept in order, so a test reads the latest one with requests.last().
        viewer->requestSink = [this](const ViewRequest& request) { requests.append(request); };
        viewer->show();
        setCanvasSize(QSize(960, 540));
        viewer->setContext(context, nullptr);
        settle();
    }

    void TearDown() override { viewer.reset(); }

    static void settle()
    {
        // Three event passes let queued layout, resize and request work run before any check.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Sizes the widget so that its canvas gets exactly this size. Twice: a narrow viewer's bar is taller by its
    // scroll bar, so the frame around the canvas depends on the width.
    void setCanvasSize(const QSize& size)
    {
        // The first pass measures the frame at the old width. The second measures it again at the
        // new width, since the bar's height can change with it.
        for (int pass = 0; pass < 2; ++pass) {
            settle();
            const QSize frame = viewer->size() - viewer->canvas()->size();
            viewer->resize(size + frame);
        }
        settle();
        ASSERT_EQ(viewer->canvas()->size(), size);
    }

    QToolButton* button(const char* suffix) const
    {
        // Buttons are found by object name under the "viewer.bar." prefix; a missing one comes
        // back as nullptr.
        return viewer->findChild<QToolButton*>(QStringLiteral("viewer.bar.") + QLatin1String(suffix));
    }

    // Chooses a menu entry by its text, as a click on it would.
    static void choose(QToolButton* owner, const QString& text)
    {
        // A fatal assertion here leaves only this helper, not the calling test, which goes on
        // after the failure is recorded.
        ASSERT_NE(owner, nullptr);
        for (QAction* action : owner->menu()->actions()) {
            if (action->text() == text) {
                // Only the first entry with matching text is triggered.
                action->trigger();
                return;
            }
        }
        FAIL() << "no entry " << text.toStdString();
    }

    qv::model::Id comp = 0;
    qv::model::Id layer = 0;
    std::unique_ptr<ViewerWidget> viewer;
    QList<ViewRequest> requests;
};

TEST_F(ViewerBarTest, ZoomButtonFollowsFitPresetsAndTheWheel)
{
    QToolButton* zoom = button("zoom");
    ASSERT_NE(zoom, nullptr);
    // 1920 x 1080 fitted into 960 x 540.
    EXPECT_EQ(viewer->fitMode(), ViewerWidget::fit);
    // 960 / 1920 = 0.5, so the fitted label reads 50%.
    EXPECT_EQ(zoom->text(), QStringLiteral("Fit (50%)"));

    choose(zoom, QStringLiteral("200%"));
    EXPECT_EQ(zoom->text(), QStringLiteral("200%"));
    EXPECT_EQ(viewer->fitMode(), ViewerWidget::manual);

    choose(zoom, QStringLiteral("33.3%"));
    // A third, not 0.333: 33.3 % stands for 100 / 3.
    EXPECT_DOUBLE_EQ(viewer->canvas()->zoomRatio(), 1.0 / 3.0);
    EXPECT_EQ(zoom->text(), QStringLiteral("33.3%"));

    choose(zoom, QStringLiteral("Fit"));
    EXPECT_EQ(zoom->text(), QStringLiteral("Fit (50%)"));

    // A plain wheel zooms and leaves the fit behind.
    const QPointF centre(480, 270);
    // An angle delta of 120 on y is one wheel step away from the user, sent straight to the
    // canvas.
    QWheelEvent wheel(centre, viewer->canvas()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer->canvas(), &wheel);
    EXPECT_EQ(viewer->fitMode(), ViewerWidget::manual);
    EXPECT_FALSE(zoom->text().startsWith(QStringLiteral("Fit")));
    EXPECT_GT(viewer->canvas()->zoomRatio(), 0.5);

    // Up to 100 %: fitted while the canvas is smaller than the picture, never enlarged past 100 %.
    choose(zoom, QStringLiteral("Fit up to 100%"));
    // At the 960 pixel canvas this mode fits at 50%, and the label drops the Fit prefix.
    EXPECT_EQ(zoom->text(), QStringLiteral("50%"));
    setCanvasSize(QSize(2400, 1400));
    // At 2400 by 1400 a fit would reach 1.25, but this mode stops at 1.0 and centres the picture.
    EXPECT_EQ(viewer->canvas()->zoomRatio(), 1.0);
    EXPECT_EQ(zoom->text(), QStringLiteral("100%"));
    EXPECT_EQ(viewer->canvas()->center(), QPointF(0.5, 0.5));
}

TEST_F(ViewerBarTest, MenusAndFieldsSetTheViewOptions)
{
    choose(button("resolution"), QStringLiteral("Half"));
    EXPECT_EQ(button("resolution")->text(), QStringLiteral("Half"));
    // The resolution change reaches requestSink only after the event loop runs.
    settle();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().resolution, qv::services::ResolutionHalf);

    QToolButton* channels = button("channels");
    choose(channels, QStringLiteral("Alpha"));
    // The Alpha entry is stored as channel 4 on the scene.
    EXPECT_EQ(viewer->scene()->channel, 4);
    EXPECT_EQ(channels->toolTip(), QStringLiteral("Show Channel: Alpha"));
    // Choosing the channel on show again keeps it.
    choose(channels, QStringLiteral("Alpha"));
    for (QAction* action : channels->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("Alpha")) << action->text().toStdString();

    auto* exposure = viewer->findChild<qv::ui::ScrubValue*>(QStringLiteral("viewer.bar.exposure"));
    ASSERT_NE(exposure, nullptr);
    const struct
    {
        double stops;
        double stored;
        QString shown;
    } exposures[] = {{12.0, 10.0, QStringLiteral("+10.0")},
                     {-11.0, -10.0, QStringLiteral("-10.0")},
                     {1.5, 1.5, QStringLiteral("+1.5")}};
    // Exposure is clamped to plus or minus 10 stops, and the field shows a sign and one decimal.
    for (const auto& c : exposures) {
        viewer->setExposure(c.stops);
        EXPECT_EQ(viewer->scene()->exposure, c.stored);
        EXPECT_EQ(exposure->displayText(), c.shown);
    }
    // The reset button brings exposure back to 0 and the field to "+0.0".
    QTest::mouseClick(button("exposureReset"), Qt::LeftButton);
    EXPECT_EQ(viewer->scene()->exposure, 0.0);
    EXPECT_EQ(exposure->displayText(), QStringLiteral("+0.0"));

    QToolButton* rulers = button("rulers");
    // One click turns rulers on and shows both ruler widgets.
    QTest::mouseClick(rulers, Qt::LeftButton);
    EXPECT_TRUE(viewer->scene()->showRulers);
    EXPECT_TRUE(viewer->findChild<QWidget*>(QStringLiteral("viewer.rulerTop"))->isVisible());
    EXPECT_TRUE(viewer->findChild<QWidget*>(QStringLiteral("viewer.rulerLeft"))->isVisible());
}

TEST_F(ViewerBarTest, FastPreviewsWriteTheEngineSetting)
{
    QToolButton* fast = button("fastPreviews");
    // Each menu entry is paired with the string written under previews/adaptiveResolution and the
    // resolution that settings::adaptiveResolution reads back. The off entry maps to full
    // resolution.
    const struct
    {
        QString entry;
        QString stored;
        qv::services::Resolution adaptive;
    } cases[] = {
        {QStringLiteral("Off (Final Quality)"), QStringLiteral("off"), qv::services::ResolutionFull},
        {QStringLiteral("Adaptive Resolution"), QStringLiteral("quarter"), qv::services::ResolutionQuarter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        choose(fast, c.entry);
        EXPECT_EQ(QSettings().value(QStringLiteral("previews/adaptiveResolution")).toString(), c.stored);
        EXPECT_EQ(qv::services::settings::adaptiveResolution(), c.adaptive);
        // The entries are exclusive: after each choice only that one is checked.
        for (QAction* action : fast->menu()->actions())
            EXPECT_EQ(action->isChecked(), action->text() == c.entry);
    }
}

TEST_F(ViewerBarTest, RegionOfInterestWithoutARegionWaitsForTheDrag)
{
    QToolButton* roi = button("regionOfInterest");
    ASSERT_TRUE(roi->isEnabled());
    // With no region set, the click only makes the region pending; it is neither enabled nor sent,
    // so the request's roi is null.
    QTest::mouseClick(roi, Qt::LeftButton);
    settle();
    EXPECT_TRUE(roi->isChecked());
    EXPECT_TRUE(viewer->scene()->roiPending);
    EXPECT_FALSE(viewer->scene()->roiEnabled);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_TRUE(requests.last().roi.isNull());

    // A second click unchecks the button and ends the pending mode.
    QTest::mouseClick(roi, Qt::LeftButton);
    EXPECT_FALSE(roi->isChecked());
    EXPECT_FALSE(viewer->scene()->roiPending);

    // The layer kind renders no region and saves no frame.
    const qv::model::Id solid = session.project()->addSolidLayer(comp, QStringLiteral("Solid"), QSize(100, 100),
                                                                 Qt::red, qv::model::LayerPlacement());
    EXPECT_TRUE(button("saveFrame")->isEnabled());
    // Opening a layer viewer for the solid disables both the region button and Save Frame.
    ASSERT_TRUE(viewer->openLayerViewer(solid));
    EXPECT_FALSE(roi->isEnabled());
    EXPECT_FALSE(button("saveFrame")->isEnabled());
}

} // namespace
} // namespace viewer_bar_test
