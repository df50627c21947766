#pragma once

// A 960x540 viewer canvas showing a 1920x1080 composition (fitted: half size, picture at the widget's origin) with
// the guides overlay, its input and the hand and zoom overlay added in the viewer's order.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/project_data.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/view_tool_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class ViewOverlaysTest : public UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        comp = addComposition();
        session.selection()->setActiveComp(comp);
        uiState.setToolId(ui::ToolIds::selection);
        canvas = std::make_unique<ui::ViewerCanvas>();
        canvas->resize(960, 540);
        QImage picture(960, 540, QImage::Format_RGBA8888_Premultiplied);
        picture.fill(Qt::black);
        canvas->setImage(picture, QSize(1920, 1080));
        canvas->setZoomMode(ui::ImageView::Fit);
        scene.session = &session;
        scene.uiState = &uiState;
        scene.toolSettings = &tools;
        scene.canvas = canvas.get();
        guides = std::make_unique<ui::GuidesOverlay>(&scene);
        viewTool = std::make_unique<ui::ViewToolOverlay>(&scene);
        canvas->addOverlay(guides.get());
        canvas->addOverlay(guides->input());
        canvas->addOverlay(viewTool.get());
        canvas->show();
        ASSERT_DOUBLE_EQ(scene.viewScale(), 0.5);
    }

    void TearDown() override
    {
        viewTool.reset();
        guides.reset();
        canvas.reset();
    }

    model::Project& project() { return *session.project(); }
    QList<model::Guide> compGuides() const { return session.project()->snapshot().compositionById(comp)->guides; }

    // Zoomed to a ratio about the widget centre: the picture is centred and, below 1/2, smaller than the canvas.
    void zoomTo(double ratio)
    {
        canvas->setZoomRatio(ratio);
        ASSERT_DOUBLE_EQ(canvas->zoomRatio(), ratio);
    }

    model::Id comp = 0;
    ui::ToolSettings tools;
    ui::ViewerScene scene;
    std::unique_ptr<ui::ViewerCanvas> canvas;
    std::unique_ptr<ui::GuidesOverlay> guides;
    std::unique_ptr<ui::ViewToolOverlay> viewTool;
};

} // namespace qv::test
