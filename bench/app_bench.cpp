// The main window from nothing to its first show, step by step: the session, the three panel factories, the whole
// construction, and construction with the first show and paint; then switching workspaces on it.
#include "app/main_window.h"
#include "services/session.h"
#include "ui/kit/panel_interface.h"
#include "ui/timeline/timeline_panel.h"
#include "ui/viewer/viewer_panel_factory.h"
#include "widget_bench_main.h"

#include <QMainWindow>

namespace {

void BM_AppSession(benchmark::State& state)
{
    for (auto _ : state) {
        qv::services::Session session;
        session.close();
    }
}
BENCHMARK(BM_AppSession)->Unit(benchmark::kMillisecond);

// One factory's panels with a window as parent, handed a context with a session as the window does.
template <typename Factory>
void runFactory(benchmark::State& state, Factory factory)
{
    qv::services::Session session;
    for (auto _ : state) {
        QMainWindow window;
        qv::ui::PanelContext context;
        context.session = &session;
        context.host = &window;
        for (qv::ui::IPanel* created : factory(&window))
            created->setContext(context);
    }
    session.close();
}

void BM_AppViewerPanels(benchmark::State& state)
{
    runFactory(state, [](QMainWindow* window) { return qv::ui::createViewerPanels(window); });
}
BENCHMARK(BM_AppViewerPanels)->Unit(benchmark::kMillisecond);

void BM_AppPanels(benchmark::State& state)
{
    runFactory(state, [](QMainWindow* window) { return qv::ui::createPanels(window); });
}
BENCHMARK(BM_AppPanels)->Unit(benchmark::kMillisecond);

void BM_AppTimelinePanels(benchmark::State& state)
{
    runFactory(state, [](QMainWindow* window) { return qv::ui::createTimelinePanels(window); });
}
BENCHMARK(BM_AppTimelinePanels)->Unit(benchmark::kMillisecond);

void BM_AppMainWindow(benchmark::State& state)
{
    for (auto _ : state)
        qv::ui::MainWindow window;
}
BENCHMARK(BM_AppMainWindow)->Unit(benchmark::kMillisecond);

void BM_AppMainWindowFirstShow(benchmark::State& state)
{
    for (auto _ : state) {
        qv::ui::MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
}
BENCHMARK(BM_AppMainWindowFirstShow)->Unit(benchmark::kMillisecond);

// One switch per iteration, back and forth between two built-in workspaces on a shown window with all twelve panels;
// after the first round each side comes back from its remembered state.
void BM_AppSwitchWorkspace(benchmark::State& state)
{
    qv::ui::MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    if (window.registeredEntries().size() != 12) {
        state.SkipWithError("the window does not have twelve panels");
        return;
    }
    const QString names[2] = {QStringLiteral("Animation"), QStringLiteral("Default")};
    int next = 0;
    for (auto _ : state) {
        window.switchWorkspace(names[next]);
        QCoreApplication::processEvents();
        next = 1 - next;
    }
}
BENCHMARK(BM_AppSwitchWorkspace)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::widgetBenchmarkMain(argc, argv, true);
}
