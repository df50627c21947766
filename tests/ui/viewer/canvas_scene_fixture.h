#pragma once

// A 960x540 viewer canvas showing a 1920x1080 composition (fitted: half size, picture at the widget's origin) with a
// viewer scene over it, wired as the viewer widget wires it, and the selection tool chosen. Overlays are the
// deriving fixture's.
#include "model/document/project.h"
#include "model/document/selection.h"
#include "support/ui_fixtures.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

class CanvasSceneTest : public UiSessionTest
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
    }

    model::Project& project() { return *session.project(); }

    model::Id comp = 0;
    ui::ToolSettings tools;
    ui::ViewerScene scene;
    std::unique_ptr<ui::ViewerCanvas> canvas;
};

} // namespace qv::test
