#pragma once

// Timeline tests: a controller on a UI session (auto-save off, silent audio) whose host holds a recording viewer
// panel, and the sample project with every layer kind.
#include "support/timeline_project.h"
#include "support/ui_fixtures.h"
#include "support/viewer_panel_stub.h"
#include "ui/timeline/timeline_controller.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace qv::ui {
class TimeGraph;
}

namespace qv::test {

class TimelineTest : public UiSessionTest
{
protected:
    TimelineTest();
    ~TimelineTest() override;

    // Builds the sample project, makes its main composition the active one and hands the context to the controller.
    void SetUp() override;

    model::Project& project();
    model::Selection& selection();

    // The controller's row of the layer (empty path) or of the path under it; -1, reported as a failure, when none.
    int rowOf(model::Id layer, const QString& path = QString(), int kind = ui::TlRow::Layer) const;

    // A time graph filling a window of that size, the controller's viewport set to its rows' area.
    ui::TimeGraph* addTimeGraph(QWidget* window, int width, int height);

    // The sample's media, written once per test program.
    static QString mediaFolder();

    QWidget host;
    ViewerPanelStub* viewerPanel = nullptr;
    TimelineProject sample;
    std::unique_ptr<ui::TimelineController> controller;
};

} // namespace qv::test
