// The project panel with a large project: the first fill of the tree, and what the user does most (an edit elsewhere in
// the project, a rename, a search keystroke), each of which has to stay well inside a frame or two. The effect controls
// panel on a layer of 100 parameter rows: one time step of its value update, beside the bare evaluation of the same
// properties.
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/vocabulary.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/search_field.h"
#include "ui/panels/effect_controls_panel.h"
#include "ui/panels/project_panel.h"

#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QSize>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <cmath>
#include <memory>

using namespace qv;

namespace {

constexpr int folderCount = 500;
constexpr int itemCount = 10000;
// Folders 1 .. 500, then solids; the last item is a composition holding one layer of the first solid.
constexpr model::Id firstSolid = folderCount + 1;
constexpr model::Id compId = itemCount;
constexpr model::Id layerId = itemCount + 1;

model::ProjectSnapshot largeProject()
{
    using namespace model;
    auto data = std::make_shared<ProjectData>();
    for (Id id = 1; id <= folderCount; ++id) {
        auto folder = std::make_shared<Item>();
        folder->id = id;
        folder->type = ItemTypeFolder;
        folder->name = QStringLiteral("Folder %1").arg(id);
        data->items.append(folder);
    }
    for (Id id = firstSolid; id < compId; ++id) {
        auto solid = std::make_shared<Item>();
        solid->id = id;
        solid->type = ItemTypeSolid;
        solid->name = QStringLiteral("Solid %1").arg(id);
        solid->parent = 1 + (id - firstSolid) % folderCount;
        solid->solidSize = QSize(1920, 1080);
        data->items.append(solid);
    }
    auto composition = std::make_shared<Composition>();
    composition->id = compId;
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.id = layerId;
    layer.source = firstSolid;
    layer.name = QStringLiteral("Layer");
    layer.out = 10.0;
    composition->layers.append(std::make_shared<const Layer>(std::move(layer)));
    auto comp = std::make_shared<Item>();
    comp->id = compId;
    comp->type = ItemTypeComposition;
    comp->name = QStringLiteral("Comp");
    comp->parent = folderCount;
    comp->composition = composition;
    data->items.append(comp);
    return ProjectSnapshot(data);
}

struct Fixture
{
    Fixture()
    {
        session.project()->reset(largeProject());
        context.session = &session;
    }

    services::Session session;
    ui::PanelContext context;
};

int rowCount(const QTreeWidget* tree, bool visibleOnly)
{
    int count = 0;
    if (!tree)
        return count;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        count += !visibleOnly || !(*it)->isHidden() ? 1 : 0;
    return count;
}

// setContext on a new panel: the whole tree is built from the snapshot.
void firstFill(benchmark::State& state)
{
    Fixture fixture;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<ui::ProjectPanel>();
        state.ResumeTiming();
        panel->setContext(fixture.context);
        state.PauseTiming();
        rows = rowCount(panel->tree(), false);
        panel.reset();
        state.ResumeTiming();
    }
    if (rows != itemCount)
        state.SkipWithError("the tree does not show every item");
    state.counters["rows"] = double(rows);
}

// An opacity edit in the composition: the panel reacts, but no row changes and the tree must not be rebuilt.
void layerEdit(benchmark::State& state)
{
    Fixture fixture;
    ui::ProjectPanel panel;
    panel.setContext(fixture.context);
    QTreeWidgetItem* const before = panel.rowOf(firstSolid);
    if (!before) {
        state.SkipWithError("the tree was not filled");
        return;
    }
    model::Project& project = *fixture.session.project();
    double opacity = 50.0;
    for (auto _ : state) {
        opacity = opacity == 50.0 ? 60.0 : 50.0;
        project.editLayer(compId, layerId, QStringLiteral("Opacity"), [opacity](model::Layer& layer) {
            model::findMutableProperty(layer.transform, u"opacity")->setValue(opacity);
            return true;
        });
    }
    if (panel.rowOf(firstSolid) != before)
        state.SkipWithError("a layer edit rebuilt the tree");
}

// A rename of one solid: its row changes and sorts again within its folder.
void rename(benchmark::State& state)
{
    Fixture fixture;
    ui::ProjectPanel panel;
    panel.setContext(fixture.context);
    if (!panel.rowOf(firstSolid)) {
        state.SkipWithError("the tree was not filled");
        return;
    }
    model::Project& project = *fixture.session.project();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        project.setItemName(firstSolid, flip ? QStringLiteral("Zz renamed") : QStringLiteral("Solid renamed"));
    }
    const QTreeWidgetItem* row = panel.rowOf(firstSolid);
    if (!row || !row->text(ui::ProjectPanel::columnName).endsWith(QStringLiteral("renamed")))
        state.SkipWithError("the rename did not reach the row");
}

// One keystroke in the search field after its typing pause: every row is matched again.
void searchKeystroke(benchmark::State& state)
{
    Fixture fixture;
    ui::ProjectPanel panel;
    panel.setContext(fixture.context);
    auto* search = panel.widget() ? panel.widget()->findChild<ui::SearchField*>() : nullptr;
    if (!search || !panel.rowOf(firstSolid)) {
        state.SkipWithError("the panel has no search field or no rows");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // "Solid 12" then "Solid 123": the keystroke and its undo.
        search->setText(flip ? QStringLiteral("Solid 12") : QStringLiteral("Solid 123"));
        panel.applySearch();
    }
    const int shown = rowCount(panel.tree(), true);
    if (shown == 0 || shown >= itemCount)
        state.SkipWithError("the search did not filter the rows");
    state.counters["shownRows"] = double(shown);
}

// Ten effects of ten number parameters each; every parameter has two keys and the first of each effect an expression.
constexpr int effectCount = 10;
constexpr int paramsPerEffect = 10;
const QString benchEffect = QStringLiteral("bench.tenNumbers");

struct EffectFixture
{
    EffectFixture()
    {
        core::EffectDescriptor descriptor;
        descriptor.id = benchEffect;
        descriptor.displayName = QStringLiteral("Ten Numbers");
        descriptor.category = QStringLiteral("Bench");
        for (int i = 0; i < paramsPerEffect; ++i) {
            core::ParamDescriptor param;
            param.key = QStringLiteral("n%1").arg(i);
            param.label = QStringLiteral("Number %1").arg(i);
            param.defaultValue = double(i);
            param.min = -1000;
            param.max = 1000;
            descriptor.params.append(param);
        }
        effects::EffectRegistry::instance().add(descriptor, {}, {});

        model::Project& project = *session.project();
        model::CompSettings settings;
        settings.name = QStringLiteral("Comp");
        comp = project.newComposition(settings, 0);
        layer = project.addNullLayer(comp, model::LayerPlacement());
        for (int e = 0; e < effectCount; ++e) {
            const model::Id effect = project.addEffect(comp, layer, benchEffect, -1);
            for (int i = 0; i < paramsPerEffect; ++i) {
                const model::PropertyRef ref{comp, layer, QStringLiteral("effects/%1/n%2").arg(effect).arg(i)};
                project.setAnimated(ref, true, 0.0);
                project.setValueAtTime(ref, 5.0, double(100 + i));
                if (i == 0)
                    project.setExpression(ref, QStringLiteral("value + time * 10"));
                paths.append(ref.path);
            }
        }
        session.selection()->setActiveComp(comp);
        session.selection()->setLayers({layer});
        context.session = &session;
    }

    services::Session session;
    ui::PanelContext context;
    model::Id comp = 0;
    model::Id layer = 0;
    QStringList paths;
};

// One step of the current time: the panel hears it and pushes 100 values, 10 of them through the expression engine.
void effectControlsTimeStep(benchmark::State& state)
{
    EffectFixture fixture;
    ui::EffectControlsPanel panel;
    panel.setContext(fixture.context);
    if (panel.rows().size() != effectCount * paramsPerEffect) {
        state.SkipWithError("the panel did not build 100 rows");
        return;
    }
    model::Selection& selection = *fixture.session.selection();
    int frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % 240;
        selection.setCurrentTime(fixture.comp, frame / 24.0);
    }
    state.counters["rows"] = double(panel.rows().size());
}

// The same 100 properties at the same times through an evaluation context alone, the expression engine only for the
// ten with expressions: what the values themselves cost.
void evaluateSameProperties(benchmark::State& state)
{
    EffectFixture fixture;
    model::Project& project = *fixture.session.project();
    const model::ProjectSnapshot snapshot = project.snapshot();
    const model::Layer* layer = snapshot.layerById(fixture.comp, fixture.layer);
    model::ExpressionEvaluator* engine = fixture.session.previewEngine()->renderer()->expressionEngine();
    {
        // The expressions must really run: value + time * 10 at 1 s.
        const model::Property* first = layer->property(fixture.paths.first());
        const model::EvalContext check(snapshot, fixture.comp, 1.0, engine);
        const double keyed = first->valueAtTime(1.0).toDouble();
        if (std::abs(check.evaluate(layer, fixture.paths.first(), *first).toDouble() - (keyed + 10.0)) > 1e-9) {
            state.SkipWithError("the expression did not run");
            return;
        }
    }
    int frame = 0;
    double sum = 0.0;
    for (auto _ : state) {
        frame = (frame + 1) % 240;
        model::EvalContext evaluation(snapshot, fixture.comp, frame / 24.0);
        for (const QString& path : std::as_const(fixture.paths)) {
            const model::Property* property = layer->property(path);
            const bool expression = property->expressionEnabled && !property->expression.isEmpty();
            evaluation.evaluator = expression ? engine : nullptr;
            sum += evaluation.evaluate(layer, path, *property).toDouble();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["properties"] = double(fixture.paths.size());
}

} // namespace

BENCHMARK(effectControlsTimeStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(evaluateSameProperties)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(layerEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(rename)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The session keeps its settings and recovery files in private folders, and never shows a window.
    return bench::widgetBenchmarkMain(argc, argv, true);
}

// The render queue panel's rows after one project change, with 200 and 1,000 queue items: an edit that changes no row
// (a layer edit, what the timeline sends many times a second) and a rename of the composition every item renders,
// which changes every row's name. Beside them, one deep copy of the queue's items: a pass that touches every item and
// nothing else.
#include "model/document/layer_placement.h"
#include "services/render_queue.h"
#include "ui/panels/render_queue_panel.h"

namespace {

struct RenderQueueRows
{
    explicit RenderQueueRows(int items)
    {
        model::CompSettings settings;
        settings.name = QStringLiteral("Main");
        comp = session.project()->newComposition(settings, 0);
        layer = session.project()->addNullLayer(comp, model::LayerPlacement());
        for (int i = 0; i < items; ++i)
            session.renderQueue()->addComposition(comp);
        context.session = &session;
        panel.setContext(context);
        // refreshRows alone is timed: the panel no longer hears the changes the benchmark makes.
        QObject::disconnect(session.project(), nullptr, &panel, nullptr);
        QObject::disconnect(session.renderQueue(), nullptr, &panel, nullptr);
    }

    bool filled(int items) const { return panel.rowItemIds().size() == items; }

    services::Session session;
    ui::PanelContext context;
    ui::RenderQueuePanel panel;
    model::Id comp = 0;
    model::Id layer = 0;
};

void renderQueueRefreshAfterLayerEdit(benchmark::State& state)
{
    const int items = int(state.range(0));
    RenderQueueRows rows(items);
    if (!rows.filled(items)) {
        state.SkipWithError("the rows were not made");
        return;
    }
    QTreeWidgetItem* const first = rows.panel.rowOf(rows.panel.rowItemIds().first());
    double opacity = 50.0;
    for (auto _ : state) {
        state.PauseTiming();
        opacity = opacity == 50.0 ? 60.0 : 50.0;
        rows.session.project()->editLayer(rows.comp, rows.layer, QStringLiteral("Opacity"), [opacity](model::Layer& l) {
            model::findMutableProperty(l.transform, u"opacity")->setValue(opacity);
            return true;
        });
        state.ResumeTiming();
        rows.panel.refreshRows();
    }
    if (rows.panel.rowOf(rows.panel.rowItemIds().first()) != first)
        state.SkipWithError("a refresh rebuilt the rows");
    state.SetItemsProcessed(state.iterations() * items);
}

void renderQueueRefreshAfterRename(benchmark::State& state)
{
    const int items = int(state.range(0));
    RenderQueueRows rows(items);
    if (!rows.filled(items)) {
        state.SkipWithError("the rows were not made");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        rows.session.project()->setItemName(rows.comp, flip ? QStringLiteral("Renamed") : QStringLiteral("Main"));
        state.ResumeTiming();
        rows.panel.refreshRows();
    }
    QTreeWidgetItem* const row = rows.panel.rowOf(rows.panel.rowItemIds().last());
    if (!row || row->text(2) != (flip ? QStringLiteral("Renamed") : QStringLiteral("Main")))
        state.SkipWithError("the rename did not reach the rows");
    state.SetItemsProcessed(state.iterations() * items);
}

void renderQueueItemsCopy(benchmark::State& state)
{
    const int items = int(state.range(0));
    RenderQueueRows rows(items);
    const QList<services::RenderItem>& source = rows.session.renderQueue()->items();
    for (auto _ : state) {
        // Element by element: a plain QList copy would only share the data.
        QList<services::RenderItem> copy(source.cbegin(), source.cend());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * items);
}

} // namespace

BENCHMARK(renderQueueRefreshAfterLayerEdit)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderQueueRefreshAfterRename)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(renderQueueItemsCopy)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The character panel's refill on ten selected text layers of 50 runs each, every run in its own size: what follows
// every project change and every time step while the panel is shown. The font style list is the same each time, so
// the combo is not refilled.
#include "model/document/selection.h"
#include "model/text_document.h"
#include "ui/panels/character_panel.h"

namespace {

void characterPanelUpdate(benchmark::State& state)
{
    constexpr int layers = 10;
    constexpr int runs = 50;
    services::Session session;
    model::CompSettings settings;
    settings.name = QStringLiteral("Text");
    const model::Id comp = session.project()->newComposition(settings, 0);
    QList<model::Id> ids;
    for (int l = 0; l < layers; ++l) {
        model::TextDocument document;
        document.text = QString(runs * 2, QLatin1Char('x'));
        for (int r = 0; r < runs; ++r) {
            model::CharacterStyle style;
            style.fontSize = 20 + r;
            document.runs.append({r * 2, 2, style});
        }
        ids.append(session.project()->addTextLayer(comp, document, model::LayerPlacement()));
    }
    session.selection()->setActiveComp(comp);
    session.selection()->setLayers(ids);
    ui::PanelContext context;
    context.session = &session;
    ui::CharacterPanel panel;
    panel.setContext(context);
    if (panel.targets().size() != layers) {
        state.SkipWithError("the layers are not the panel's targets");
        return;
    }
    for (auto _ : state)
        panel.updateControls();
    state.SetItemsProcessed(state.iterations() * layers * runs);
}

} // namespace

BENCHMARK(characterPanelUpdate)->Unit(benchmark::kMicrosecond);

// Playback from the preview panel: a 1080p30 composition whose two-second work area is cached first, played in a loop
// for 10 s on a null audio output. With one composition viewer connected: the frames delivered per second, the frames
// the clock skipped, and this thread's CPU time per delivered frame (the engine's tick, the viewer's acceptance,
// display transform and paint). Without a viewer, the same run measures the engine's own frameReady rate.
#include "services/null_audio_output.h"
#include "services/preview_playback.h"
#include "ui/kit/ui_state.h"
#include "ui/panels/preview_panel.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_widget.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <ctime>
#include <functional>

namespace {

constexpr double playbackSeconds = 10.0;

double guiThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct PlaybackFixture
{
    explicit PlaybackFixture(bool withViewer)
    {
        // The panel reads its options when it is made: the work area at full size, cached before it plays.
        QSettings settings;
        settings.setValue(QStringLiteral("previewPanel/range"), 0);
        settings.setValue(QStringLiteral("previewPanel/resolution"), 1);
        settings.setValue(QStringLiteral("previewPanel/loop"), true);
        settings.setValue(QStringLiteral("previewPanel/cacheBeforePlayback"), true);
        settings.sync();

        session.previewEngine()->setAudioOutputFactory([] { return std::make_unique<services::NullAudioOutput>(); });
        model::Project& project = *session.project();
        model::CompSettings comp;
        comp.name = QStringLiteral("Playback");
        comp.frameRate = {30, 1};
        comp.duration = 10.0;
        compId = project.newComposition(comp, 0);
        project.addSolidLayer(compId, QStringLiteral("Solid"), QSize(1920, 1080), QColor(200, 80, 40),
                              model::LayerPlacement());
        project.setWorkArea(compId, 0.0, 2.0);
        session.selection()->setActiveComp(compId);

        context.session = &session;
        context.uiState = &uiState;
        panel.setContext(context);
        if (withViewer) {
            viewer = std::make_unique<ui::ViewerWidget>();
            viewer->setContext(context, &tools);
            viewer->resize(1280, 800);
            viewer->show();
            paints = std::make_unique<PaintCounter>(viewer->canvas());
        }
    }

    ~PlaybackFixture() { session.previewEngine()->stop(); }

    // Runs the event loop until done() holds or the time is up.
    static bool runFor(double seconds, const std::function<bool()>& done)
    {
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&timedOut] { timedOut = true; });
        guard.start(int(seconds * 1000));
        while (!done() && !timedOut)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return done();
    }

    services::Session session;
    ui::UiState uiState;
    ui::ToolSettings tools;
    ui::PanelContext context;
    ui::PreviewPanel panel;
    std::unique_ptr<ui::ViewerWidget> viewer;
    std::unique_ptr<PaintCounter> paints;
    model::Id compId = 0;
};

// Args: viewer: 0 without one (the engine's own rate), 1 with one composition viewer.
void previewPlaybackDelivery(benchmark::State& state)
{
    PlaybackFixture fixture(state.range(0) != 0);
    services::PreviewEngine* engine = fixture.session.previewEngine();

    // The first play caches the work area, then plays; stopping leaves the cache filled.
    fixture.panel.togglePlayback();
    if (!PlaybackFixture::runFor(120.0, [engine] { return engine->playbackState() == services::PlaybackPlaying; })) {
        state.SkipWithError("the work area was not cached");
        return;
    }
    // The first playback of the process pays for more than its frames: two untimed seconds of it.
    PlaybackFixture::runFor(2.0, [] { return false; });
    fixture.panel.togglePlayback();

    qint64 delivered = 0;
    qint64 missed = 0;
    qint64 previous = -1;
    qint64 first = 0;
    qint64 last = 0;
    QElapsedTimer wall;
    double firstFrameMs = -1.0;
    QObject::connect(engine, &services::PreviewEngine::frameReady, engine, [&](const services::ViewFrame& frame) {
        if (!frame.playback)
            return;
        if (firstFrameMs < 0.0)
            firstFrameMs = wall.nsecsElapsed() / 1e6;
        if (previous >= 0) {
            // The loop wraps from the last frame to the first.
            const qint64 span = last - first + 1;
            missed += (frame.frame - previous - 1 + span) % span;
        }
        previous = frame.frame;
        ++delivered;
    });

    double seconds = 0.0;
    double guiMs = 0.0;
    int paintsBefore = fixture.paints ? fixture.paints->paints : 0;
    for (auto _ : state) {
        fixture.panel.togglePlayback();
        first = 0;
        last = 59;
        wall.start();
        const double cpuStart = guiThreadCpuMs();
        QEventLoop loop;
        QTimer::singleShot(int(playbackSeconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        guiMs += guiThreadCpuMs() - cpuStart;
        seconds += wall.nsecsElapsed() / 1e9;
        fixture.panel.togglePlayback();
    }
    if (delivered == 0) {
        state.SkipWithError("no frame was delivered");
        return;
    }
    state.counters["delivered_fps"] = double(delivered) / seconds;
    state.counters["missed"] = double(missed);
    state.counters["first_ms"] = firstFrameMs;
    state.counters["cached"] = double(engine->cacheStats().frameCount);
    state.counters["gui_ms/frame"] = guiMs / double(delivered);
    if (fixture.paints)
        state.counters["painted_fps"] = double(fixture.paints->paints - paintsBefore) / seconds;
}

} // namespace

BENCHMARK(previewPlaybackDelivery)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
