// The timeline controller's interactive paths. One step of a keyframe drag: the drag restarts from its start state,
// moves the key by the whole offset through the document, and the controller reacts to the change (snapshot, repaint
// scope, rows). A step runs on every mouse move, so it has to stay well inside one frame of a 60 Hz display (16 ms),
// also with many layers. And the rows: rebuilt after every change, search keystroke and expansion. And the outline's
// paint, which runs on every scroll step and time change. And the graph editor's rebuild and paint, which run on every
// change and mouse move while it is shown.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/property_ref.h"
#include "model/property_tree.h"
#include "model/vocabulary.h"
#include "services/session.h"
#include "ui/kit/panel_context.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_row.h"

#include "project_fixture.h"
#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QTemporaryDir>
#include <QVector3D>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>

using namespace qv;

namespace {

model::Layer templateLayer()
{
    model::Layer layer = model::schema::makeLayer(model::LayerTypeSolid);
    layer.out = 10.0;
    model::findMutableProperty(layer.transform, u"position")
        ->setKeyframes(
            {bench::key(0.0, QPointF(0, 0)), bench::key(5.0, QPointF(100, 0)), bench::key(9.0, QPointF(200, 0))});
    model::findMutableProperty(layer.transform, u"opacity")
        ->setKeyframes({bench::key(1.0, 100.0), bench::key(4.0, 25.0)});
    return layer;
}

// A session showing a grid composition of copies of the layer, its controller given the context.
struct Fixture
{
    Fixture(int layers, const model::Layer& base)
    {
        session.project()->reset(
            bench::gridProject(1, layers, base, [](model::Layer& layer, model::Id, int, model::Id& nextId) {
                for (model::Mask& mask : layer.masks)
                    mask.id = nextId++;
            }));
        session.selection()->setActiveComp(1);
        ui::PanelContext context;
        context.session = &session;
        controller.setContext(context);
    }

    const model::Composition& comp() const { return *session.project()->snapshot().compositionById(1); }

    // An expression on every other layer's rotation, and every layer open with its transform, as a user editing
    // them sees the timeline; false when the project refused an expression.
    bool openTransformsWithExpressions()
    {
        // Ids first: every edit replaces the snapshot that comp() points into.
        QList<model::Id> layers;
        for (const auto& layer : comp().layers)
            layers.append(layer->id);
        for (int i = 0; i < layers.size(); i += 2) {
            const model::PropertyRef rotation{1, layers.at(i), QStringLiteral("transform.rotation")};
            if (!session.project()->setExpression(rotation, QStringLiteral("time * 36")))
                return false;
        }
        for (const model::Id layer : layers) {
            controller.viewState().expanded.insert(ui::TimelineController::expansionKey(layer, QString()));
            controller.viewState().expanded.insert(
                ui::TimelineController::expansionKey(layer, QStringLiteral("transform")));
            controller.bumpLayerVersion(layer);
        }
        controller.rebuildRows();
        return true;
    }

    services::Session session;
    ui::TimelineController controller;
};

// Ten masks of four properties each and the transform: about 60 rows per fully opened layer.
model::Layer maskedLayer()
{
    model::Layer layer = templateLayer();
    for (int i = 0; i < 10; ++i)
        layer.masks.append(model::schema::makeMask(model::PathShape::fromRect(QRectF(i, i, 100, 100)),
                                                   QStringLiteral("Mask %1").arg(i)));
    return layer;
}

void openEverything(ui::TimelineController& controller, const model::Composition& comp)
{
    std::function<void(model::Id, const model::PropertyNode&)> openGroups = [&](model::Id layer,
                                                                                const model::PropertyNode& node) {
        for (const model::PropertyNode& child : node.children) {
            if (child.isGroup) {
                controller.viewState().expanded.insert(ui::TimelineController::expansionKey(layer, child.path));
                openGroups(layer, child);
            }
        }
    };
    for (const auto& layer : comp.layers) {
        controller.viewState().expanded.insert(ui::TimelineController::expansionKey(layer->id, QString()));
        openGroups(layer->id, model::buildPropertyTree(*layer));
        controller.bumpLayerVersion(layer->id);
    }
}

// Args: layers; opened: every layer and group open; cold: every layer's block is stale (as after a search keystroke
// or a change of every layer), else nothing changed since the last rebuild.
void rebuildRows(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const bool opened = state.range(1) != 0;
    const bool cold = state.range(2) != 0;
    Fixture fixture(layers, opened ? maskedLayer() : templateLayer());
    if (opened)
        openEverything(fixture.controller, fixture.comp());
    const model::Composition& comp = fixture.comp();
    fixture.controller.rebuildRows();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            for (const auto& layer : comp.layers)
                fixture.controller.bumpLayerVersion(layer->id);
            state.ResumeTiming();
        }
        fixture.controller.rebuildRows();
    }
    state.counters["rows"] = double(fixture.controller.rows().size());
}

// One keystroke in the search field: every layer is matched again and the rows rebuilt.
void searchKeystroke(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)), templateLayer());
    const QString texts[] = {QStringLiteral("Layer 5"), QStringLiteral("Layer 50"), QStringLiteral("pos")};
    int i = 0;
    for (auto _ : state)
        fixture.controller.setSearchText(texts[i++ % 3]);
    state.counters["rows"] = double(fixture.controller.rows().size());
}

// Args: layers in the composition; with a second argument of 1, one layer's expression reads the dragged one.
void keyframeDragStep(benchmark::State& state)
{
    const int layers = int(state.range(0));
    services::Session session;
    model::Project& project = *session.project();
    project.reset(bench::gridProject(1, layers, templateLayer(), [](model::Layer&, model::Id, int, model::Id&) {}));
    const model::Composition& comp = *project.snapshot().compositionById(1);
    const model::Id dragged = comp.layers.at(layers / 2)->id;
    if (state.range(1)) {
        const model::PropertyRef reader{1, comp.layers.front()->id, QStringLiteral("transform.position")};
        project.setExpression(reader,
                              QStringLiteral("thisComp.layer(\"Layer %1\").transform.position").arg(layers / 2));
    }
    session.selection()->setActiveComp(1);

    ui::PanelContext context;
    context.session = &session;
    ui::TimelineController controller;
    controller.setContext(context);
    const model::KeyRef key{1, dragged, QStringLiteral("transform.position"), 5.0};

    controller.beginInteraction(QStringLiteral("Move Keyframes"));
    double offset = 0.0;
    for (auto _ : state) {
        offset = offset >= 2.0 ? 0.04 : offset + 0.04;
        controller.restartInteraction();
        if (!project.moveKeyframes({key}, offset)) {
            state.SkipWithError("the key did not move");
            break;
        }
        benchmark::DoNotOptimize(controller.repaintScope());
    }
    controller.cancelInteraction();
}

// Args: device pixel ratio; cold: the painting kit's glyph and icon caches are dropped before every paint (outside
// the timed region; Qt's own font glyph cache stays warm). A 1200 x 800 outline over six layers with their transform
// open, keyed position and opacity, and an expression on every other layer's rotation: 45 rows, the first 36 visible.
void outlinePaint(benchmark::State& state)
{
    const int ratio = int(state.range(0));
    const bool cold = state.range(1) != 0;
    Fixture fixture(6, templateLayer());
    if (!fixture.openTransformsWithExpressions()) {
        state.SkipWithError("the expression was refused");
        return;
    }
    fixture.controller.setCurrentTime(2.5);

    ui::TimelineOutline outline(&fixture.controller);
    outline.resize(1200, 800);
    QImage image(outline.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            ui::Timeline::clearPixmapCache();
            state.ResumeTiming();
        }
        QPainter painter(&image);
        outline.render(&painter);
    }
    int visible = 0;
    for (const ui::TlRow& row : fixture.controller.rows())
        visible += row.y - fixture.controller.scrollY() + ui::TimelineOutline::headerHeight < outline.height();
    state.counters["rows"] = double(fixture.controller.rows().size());
    state.counters["visible"] = double(visible);
    state.counters["pixmaps"] = double(ui::Timeline::pixmapCache().size());
}

// Args: selected: every key of the shown properties is selected (handles, transform box), else none. A 1600 x 400
// graph editor showing the value graphs of ten vec3 properties of 100 keys each (30 curves); each iteration rebuilds
// the curves and paints them into a QImage. The layer schema has no vec3 property, so each layer carries one made for
// the benchmark.
void graphEditor(benchmark::State& state)
{
    const bool selected = state.range(0) != 0;
    auto meta = std::make_shared<model::PropertyMeta>("orientation", "Orientation", model::ValueTypeVec3,
                                                      QVariant::fromValue(QVector3D()));
    model::Layer base = templateLayer();
    base.switches.threeD = true;
    model::Property orientation(meta);
    QList<model::Keyframe> frames;
    for (int k = 0; k < 100; ++k)
        frames.append(
            bench::key(k * 0.1, QVariant::fromValue(QVector3D(100 * std::sin(k * 0.3), 100 * std::cos(k * 0.2), k))));
    orientation.setKeyframes(frames);
    base.transform.append(orientation);
    Fixture fixture(10, base);
    QList<model::PropertyRef> refs;
    QList<model::KeyRef> keys;
    for (const auto& layer : fixture.comp().layers) {
        const model::PropertyRef ref{1, layer->id, QStringLiteral("transform.orientation")};
        refs.append(ref);
        for (const model::Keyframe& key : frames)
            keys.append(model::KeyRef{1, layer->id, ref.path, key.t});
    }
    fixture.session.selection()->setProperties(refs);
    if (selected)
        fixture.session.selection()->setKeyframes(keys);
    fixture.controller.setViewportSize(1600, 400);
    fixture.controller.viewState().graphType = 1;

    QWidget window;
    window.resize(1600, 400);
    auto* editor = new ui::GraphEditor(&fixture.controller, &window);
    editor->setGeometry(0, 0, 1600, 400);
    window.show();
    QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        editor->rebuild();
        QPainter painter(&image);
        editor->render(&painter);
    }
    int shownKeys = 0;
    for (const ui::GraphEditor::Curve& curve : editor->curves())
        shownKeys += int(curve.keyTimes.size());
    state.counters["curves"] = double(editor->curves().size());
    state.counters["keys"] = double(shownKeys);
}

} // namespace

BENCHMARK(keyframeDragStep)
    ->ArgNames({"layers", "expression"})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(rebuildRows)
    ->ArgNames({"layers", "opened", "cold"})
    ->Args({1000, 0, 1})
    ->Args({1000, 0, 0})
    ->Args({100, 1, 1})
    ->Args({100, 1, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->ArgName("layers")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(outlinePaint)
    ->ArgNames({"ratio", "cold"})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(graphEditor)->ArgName("selected")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The session keeps its settings and recovery files in private folders, and never shows a window.
    return bench::widgetBenchmarkMain(argc, argv, true);
}

// --- Time graph painting, beside the outline's: a large keyed composition, and the waveform of a long layer.

#include "media/audio_reader.h"
#include "model/item.h"
#include "services/footage_manager.h"
#include "ui/timeline/time_graph.h"

namespace {

// Position and opacity keyed every 0.1 s over the composition's 10 seconds.
model::Layer denselyKeyedLayer()
{
    model::Layer layer = model::schema::makeLayer(model::LayerTypeSolid);
    layer.out = 10.0;
    QList<model::Keyframe> positions;
    QList<model::Keyframe> opacities;
    for (int i = 0; i < 100; ++i) {
        positions.append(bench::key(i * 0.1, QPointF(i, 0)));
        opacities.append(bench::key(i * 0.1, double(i % 2 ? 100 : 20)));
    }
    model::findMutableProperty(layer.transform, u"position")->setKeyframes(positions);
    model::findMutableProperty(layer.transform, u"opacity")->setKeyframes(opacities);
    return layer;
}

// Args: widget (0 outline, 1 time graph); stepping: the current time moves one frame before each paint (in the timed
// region, with the controller's reaction), so the outline evaluates its value and expression rows again. 500 layers
// with their transform open and an expression on every other layer's rotation, 1600 x 900.
void largeCompPaint(benchmark::State& state)
{
    const bool timeGraph = state.range(0) != 0;
    const bool stepping = state.range(1) != 0;
    Fixture fixture(500, denselyKeyedLayer());
    if (!fixture.openTransformsWithExpressions()) {
        state.SkipWithError("the expression was refused");
        return;
    }
    // The rows are shared by both widgets; the time graph's header is the taller one.
    const int header = timeGraph ? ui::TimeGraph::headerHeight : ui::TimelineOutline::headerHeight;
    fixture.controller.setViewportSize(1600, 900 - header);
    fixture.controller.setCurrentTime(2.5);

    std::unique_ptr<QWidget> widget;
    if (timeGraph)
        widget = std::make_unique<ui::TimeGraph>(&fixture.controller);
    else
        widget = std::make_unique<ui::TimelineOutline>(&fixture.controller);
    widget->resize(1600, 900);
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    const double frame = fixture.controller.frameDuration();
    double t = 2.5;
    for (auto _ : state) {
        if (stepping) {
            t = t + frame > 9.5 ? 0.0 : t + frame;
            fixture.controller.setCurrentTime(t);
        }
        QPainter painter(&image);
        widget->render(&painter);
    }
    int visible = 0;
    for (const ui::TlRow& row : fixture.controller.rows())
        visible += row.y - fixture.controller.scrollY() + header < widget->height();
    state.counters["rows"] = double(fixture.controller.rows().size());
    state.counters["visible"] = double(visible);
}

// One 10-minute audio layer whose footage item is never read: the peaks are handed to the time graph through the
// footage manager's waveformReady, as the manager would deliver them.
model::ProjectSnapshot longAudioProject()
{
    auto data = std::make_shared<model::ProjectData>();
    model::Layer layer = model::schema::makeLayer(model::LayerTypeAudio);
    layer.id = 3;
    layer.source = 2;
    layer.out = 600.0;
    auto composition = std::make_shared<model::Composition>();
    composition->id = 1;
    composition->duration = 600.0;
    composition->workArea = {0.0, 600.0};
    composition->layers.append(std::make_shared<const model::Layer>(std::move(layer)));
    auto comp = std::make_shared<model::Item>();
    comp->id = 1;
    comp->type = model::ItemTypeComposition;
    comp->name = QStringLiteral("Comp 1");
    comp->composition = composition;
    auto footage = std::make_shared<model::Item>();
    footage->id = 2;
    footage->type = model::ItemTypeFootage;
    footage->name = QStringLiteral("long.wav");
    footage->footage.kind = model::FootageKindAudio;
    footage->footage.path = QStringLiteral("/nonexistent/long.wav");
    footage->footage.duration = 600.0;
    footage->footage.hasAudio = true;
    footage->footage.audioChannels = 2;
    footage->footage.audioSampleRate = 48000;
    data->items = {comp, footage};
    return model::ProjectSnapshot(data);
}

// Args: zoom (0 fit, 1 the deepest, scrolled to the middle). The whole 1600 x 400 time graph is painted, the waveform
// row being one column of peaks per pixel.
void waveformPaint(benchmark::State& state)
{
    services::Session session;
    session.project()->reset(longAudioProject());
    session.selection()->setActiveComp(1);
    ui::PanelContext context;
    context.session = &session;
    ui::TimelineController controller;
    controller.setContext(context);
    controller.setExpanded(3, QString(), true, false);
    controller.setExpanded(3, QStringLiteral("audio"), true, false);
    controller.rebuildRows();
    controller.setViewportSize(1600, 400 - ui::TimeGraph::headerHeight);
    if (state.range(0) != 0) {
        controller.setZoom(controller.maxPixelsPerSecond(), 0.0);
        controller.setScrollTime(300.0);
    }

    ui::TimeGraph graph(&controller);
    graph.resize(1600, 400);
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The first paint asks for the peaks; 48 kHz at 512 samples a bucket.
        QPainter painter(&image);
        graph.render(&painter);
    }
    QList<media::AudioPeak> peaks(600 * 48000 / 512);
    for (qsizetype i = 0; i < peaks.size(); ++i) {
        const float level = float((i * 7919) % 1000) / 1000.0f;
        peaks[i] = {-level, level};
    }
    emit session.footageManager()->waveformReady(2, 512, peaks);

    for (auto _ : state) {
        QPainter painter(&image);
        graph.render(&painter);
    }
    state.counters["pxPerSecond"] = controller.pixelsPerSecond();
    state.counters["buckets"] = double(peaks.size());
}

} // namespace

BENCHMARK(largeCompPaint)
    ->ArgNames({"timeGraph", "stepping"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(waveformPaint)->ArgName("deepZoom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- A time graph keyframe drag, end to end.

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Args: layers. One mouse move of a keyframe drag in a 1600 x 900 time graph: the event, the key's move inside the
// drag's open interaction, the controller's and the graph's reactions, and the whole graph painted into an image.
void timeGraphKeyDragMove(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)), templateLayer());
    ui::TimelineController& controller = fixture.controller;
    const model::Id first = fixture.comp().layers.front()->id;
    controller.setExpanded(first, QString(), true, false);
    controller.setExpanded(first, QStringLiteral("transform"), true, false);
    controller.rebuildRows();
    controller.setViewportSize(1600, 900 - ui::TimeGraph::headerHeight);
    ui::TimeGraph graph(&controller);
    graph.resize(1600, 900);
    controller.setZoom(0.0, 0.0);
    controller.setScrollTime(0.0);
    const int row = controller.rowIndex(first, QStringLiteral("transform.position"), ui::TlRow::PropertyRow);
    if (row < 0) {
        state.SkipWithError("no position row");
        return;
    }
    const QPoint key(qRound(controller.timeToX(5.0)), graph.rowRect(row).top() + 10);
    sendMouse(graph, QEvent::MouseButtonPress, key, Qt::LeftButton, Qt::LeftButton);
    sendMouse(graph, QEvent::MouseMove, key + QPoint(10, 0), Qt::NoButton, Qt::LeftButton);
    if (controller.interactionDepth() == 0) {
        state.SkipWithError("the drag did not start");
        return;
    }
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 40;
        sendMouse(graph, QEvent::MouseMove, key + QPoint(12 + 3 * step, 0), Qt::NoButton, Qt::LeftButton);
        QPainter painter(&image);
        graph.render(&painter);
    }
    const QList<model::KeyRef> moved = controller.selectedKeys();
    if (moved.size() != 1 || std::abs(moved.first().time - 5.0) < 1e-9)
        state.SkipWithError("the key did not follow the pointer");
    sendMouse(graph, QEvent::MouseButtonRelease, key + QPoint(12 + 3 * step, 0), Qt::LeftButton, Qt::NoButton);
    state.counters["rows"] = double(controller.rows().size());
}

} // namespace

BENCHMARK(timeGraphKeyDragMove)->ArgName("layers")->Arg(1000)->Unit(benchmark::kMillisecond);

// --- The timeline panel's command states, recomputed after every selection, project, view and playback change.

#include "ui/timeline/timeline_panel.h"

namespace {

// Args: layers, selected. Every other layer selected (each carries ten masks), with a key of its position: one update
// counts them and sets the states of the 173 commands.
void panelUpdateActions(benchmark::State& state)
{
    const int layers = int(state.range(0));
    const int selected = int(state.range(1));
    Fixture fixture(layers, maskedLayer());
    ui::TimelinePanel panel;
    ui::PanelContext context;
    context.session = &fixture.session;
    panel.setContext(context);
    model::Selection& selection = *fixture.session.selection();
    int chosen = 0;
    int index = 0;
    for (const auto& layer : fixture.comp().layers) {
        if (chosen == selected)
            break;
        if (index++ % 2 != 0)
            continue;
        selection.selectLayer(layer->id, true);
        selection.selectKeyframe({1, layer->id, QStringLiteral("transform.position"), 5.0}, true);
        ++chosen;
    }
    panel.updateActions();
    if (panel.state().selectedLayers != selected) {
        state.SkipWithError("the selection did not reach the panel");
        return;
    }
    for (auto _ : state)
        panel.updateActions();
    state.counters["selectedKeys"] = double(panel.state().selectedKeys);
}

} // namespace

BENCHMARK(panelUpdateActions)
    ->ArgNames({"layers", "selected"})
    ->Args({1000, 0})
    ->Args({1000, 500})
    ->Unit(benchmark::kMicrosecond);
