/*
 * Sets up TimelineTest. The constructor turns auto-save off, gives the preview engine a silent
 * audio output and places a viewer stub on the host window. SetUp builds the sample project into
 * the session and makes Main the active composition. Only after that does it create the
 * controller, so the context the controller receives already has that composition selected.
 */
#include "support/timeline_fixture.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "services/settings.h"
#include "ui/timeline/time_graph.h"

#include <QTemporaryDir>

namespace qv::test {

TimelineTest::TimelineTest()
{
    services::settings::setAutosaveEnabled(false);
    session.applySettings();
    if (services::PreviewEngine* engine = session.previewEngine())
        engine->setAudioOutputFactory([] { return std::make_unique<services::NullAudioOutput>(); });
    viewerPanel = new ViewerPanelStub(&host);
    host.resize(1200, 700);
    context.host = &host;
}

TimelineTest::~TimelineTest()
{
    controller.reset();
}

void TimelineTest::SetUp()
{
    UiSessionTest::SetUp();
    const QString media = mediaFolder();
    ASSERT_FALSE(media.isEmpty());
    QString error;
    ASSERT_TRUE(buildTimelineProject(project(), media, &sample, &error)) << error.toStdString();
    selection().setActiveComp(sample.mainComp);
    controller = std::make_unique<ui::TimelineController>();
    controller->setContext(context);
}

QString TimelineTest::mediaFolder()
{
    // Function-local static: one temporary folder per test program, created on the first call and
    // removed at exit, so media written for one test are reused by later tests.
    static QTemporaryDir folder;
    return folder.isValid() ? folder.path() : QString();
}

int TimelineTest::rowOf(model::Id layer, const QString& path, int kind) const
{
    const int index = controller->rowIndex(layer, path, kind);
    EXPECT_NE(index, -1) << path.toStdString();
    return index;
}

model::Project& TimelineTest::project()
{
    return *session.project();
}

model::Selection& TimelineTest::selection()
{
    return *session.selection();
}

ui::TimeGraph* TimelineTest::addTimeGraph(QWidget* window, int width, int height)
{
    window->resize(width, height);
    auto* graph = new ui::TimeGraph(controller.get(), window);
    graph->setGeometry(0, 0, width, height);
    // The viewport leaves out the graph's header. For example, a 400-pixel-high window gives the
    // rows 400 - headerHeight pixels.
    controller->setViewportSize(width, height - ui::TimeGraph::headerHeight);
    return graph;
}

} // namespace qv::test
