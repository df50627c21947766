#pragma once

// A shown 800x520 viewer widget on a 1920x1080 composition holding one full-size red solid; its frame requests can
// be recorded and answered by hand.
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/view_request.h"
#include "support/ui_fixtures.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QObject>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv::test {

// Counts paints of a widget, so a repaint without a request shows.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class ViewerWidgetTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        comp = addComposition();
        solid = session.project()->addSolidLayer(comp, QStringLiteral("Red Solid"), QSize(1920, 1080), Qt::red,
                                                 qv::model::LayerPlacement());
        ASSERT_NE(solid, 0);
        session.selection()->setActiveComp(comp);
        viewer = std::make_unique<ui::ViewerWidget>();
        viewer->resize(800, 520);
        viewer->show();
    }

    void TearDown() override { viewer.reset(); }

    // Requests are kept instead of rendered.
    void recordRequests()
    {
        viewer->requestSink = [this](const services::ViewRequest& request) { requests.append(request); };
    }

    // Lets the zero-interval request timer run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // A frame that answers the request exactly.
    services::ViewFrame answer(const services::ViewRequest& request, const QColor& color = Qt::green) const
    {
        const qv::model::FrameRate rate = session.project()->snapshot().compositionById(comp)->frameRate;
        services::ViewFrame frame;
        frame.clientId = request.clientId;
        frame.compId = request.compId;
        frame.time = request.time;
        frame.frame = qint64(std::floor(request.time * rate.numerator / rate.denominator + 1e-6));
        frame.resolution = 2;
        frame.layerId = request.layerId;
        frame.region = request.roi;
        frame.renderMs = 5.0;
        frame.image = QImage(96, 54, QImage::Format_RGBA8888_Premultiplied);
        frame.image.fill(color);
        return frame;
    }

    void deliver(const services::ViewFrame& frame) { emit session.previewEngine()->frameReady(frame); }

    // Connected, with the answer to its first request on the canvas.
    void showPicture()
    {
        recordRequests();
        viewer->setContext(context, nullptr);
        settle();
        ASSERT_FALSE(requests.isEmpty());
        deliver(answer(requests.last()));
        ASSERT_TRUE(viewer->canvas()->hasImage());
    }

    QColor centrePixel() const
    {
        const QImage shot = viewer->canvas()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }

    qv::model::Id comp = 0;
    qv::model::Id solid = 0;
    std::unique_ptr<ui::ViewerWidget> viewer;
    QList<services::ViewRequest> requests;
};

} // namespace qv::test
