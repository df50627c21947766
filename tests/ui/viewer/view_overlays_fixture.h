#pragma once

// The guides overlay, its input and the hand and zoom overlay on the fitted canvas, added in the viewer's order.
#include "canvas_scene_fixture.h"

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

class ViewOverlaysTest : public CanvasSceneTest
{
protected:
    void SetUp() override
    {
        CanvasSceneTest::SetUp();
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

    QList<model::Guide> compGuides() const { return session.project()->snapshot().compositionById(comp)->guides; }

    // Zoomed to a ratio about the widget centre: the picture is centred and, below 1/2, smaller than the canvas.
    void zoomTo(double ratio)
    {
        canvas->setZoomRatio(ratio);
        ASSERT_DOUBLE_EQ(canvas->zoomRatio(), ratio);
    }

    std::unique_ptr<ui::GuidesOverlay> guides;
    std::unique_ptr<ui::ViewToolOverlay> viewTool;
};

} // namespace qv::test
