#pragma once

// A graph editor over the timeline fixture's project, in a window of its own, 1000 x 400 to start.
#include "support/timeline_fixture.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"

#include <QWidget>

#include <memory>

namespace qv::test {

class GraphEditorFixture : public TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        if (HasFatalFailure())
            return;
        window = std::make_unique<QWidget>();
        editor = new ui::GraphEditor(controller.get(), window.get());
        resizeTo(1000, 400);
        window->show();
    }

    void TearDown() override
    {
        window.reset();
        TimelineTest::TearDown();
    }

    // The timeline's viewport follows the editor, so the whole composition fits its width.
    void resizeTo(int width, int height)
    {
        controller->setViewportSize(width, height);
        window->resize(width, height);
        editor->setGeometry(0, 0, width, height);
    }

    std::unique_ptr<QWidget> window;
    ui::GraphEditor* editor = nullptr;
};

} // namespace qv::test
