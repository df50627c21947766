// The viewer's cost per shown frame. The display transform (a channel alone, an exposure) runs on the GUI thread for
// every frame, beside QImage's own one-pass format conversion of the same picture. A paint of a 3840×2160 frame fitted
// into a 1920×1080 viewer canvas with every overlay on, beside a bare image view of the same picture. And the whole
// edit → request → frame → paint path of a 1080p composition of ten layers: requests per edit and GUI-thread time.
// The transform overlay's paint and hover with 1, 10 and 50 selected layers whose positions have 300 keys each, beside
// the bare canvas's paint, and the scene's layer pick through a blurred layer over a nested composition. The guides
// overlay's paint of a grid, safe frames and 50 guides over a 4K composition.
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "services/preview_engine.h"
#include "services/resolution.h"
#include "services/session.h"
#include "services/view_request.h"
#include "ui/kit/image_view.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/ui_state.h"
#include "ui/viewer/display_transform.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_scene.h"
#include "ui/viewer/viewer_widget.h"

#include "project_fixture.h"
#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPointF>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <functional>
#include <memory>

using namespace qv;

namespace {

constexpr int kTimeoutMs = 5000;

// A frame as the renderer hands it over: mostly opaque colour ramps, and a bottom quarter whose alpha falls off, so
// the un-premultiplying paths see partly transparent pixels too.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        const int alpha = y < height * 3 / 4 ? 255 : 255 - (y - height * 3 / 4) * 255 / (height / 4);
        for (int x = 0; x < width; ++x) {
            line[4 * x + 0] = uchar((x & 255) * alpha / 255);
            line[4 * x + 1] = uchar((y & 255) * alpha / 255);
            line[4 * x + 2] = uchar(((x + y) & 255) * alpha / 255);
            line[4 * x + 3] = uchar(alpha);
        }
    }
    return image;
}

void setPixelRate(benchmark::State& state, const QImage& image)
{
    state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * image.width() * image.height() / 1e6,
                                                  benchmark::Counter::kIsRate);
}

// Args: height (1080 or 2160), channel (0 to 5), exposure in stops.
void displayTransform(benchmark::State& state)
{
    const int height = int(state.range(0));
    const QImage source = picture(height * 16 / 9, height);
    const int channel = int(state.range(1));
    const double exposure = double(state.range(2));
    for (auto _ : state) {
        QImage shown = ui::displayImage(source, channel, exposure);
        benchmark::DoNotOptimize(shown.constBits());
    }
    setPixelRate(state, source);
    state.SetLabel(ui::channelName(channel).toStdString());
}

// The anchor: one plain pass over the same pixels, ARGB32 premultiplied to RGBA8888 premultiplied.
void convertToFormat(benchmark::State& state)
{
    const int height = int(state.range(0));
    const QImage source = picture(height * 16 / 9, height).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QImage converted = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        benchmark::DoNotOptimize(converted.constBits());
    }
    setPixelRate(state, source);
}

// Runs the event loop, sleeping between events, until done() holds; false after the timeout.
bool runUntil(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
{
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] { timedOut = true; });
    guard.start(timeoutMs);
    while (!done()) {
        if (timedOut)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One composition of `layers` solids of the composition's size and length, at half opacity so that every layer shows
// and an edit of any of them changes the picture.
model::ProjectSnapshot solidsProject(int layers, const QSize& size)
{
    model::Layer solid = model::schema::makeLayer(model::LayerTypeSolid);
    solid.out = 10.0;
    model::findMutableProperty(solid.transform, u"opacity")->setValue(50.0);
    const model::ProjectSnapshot grid =
        bench::gridProject(1, layers, solid, [](model::Layer&, model::Id, int, model::Id&) {});
    auto data = std::make_shared<model::ProjectData>(grid.data());
    for (auto& item : data->items) {
        auto copy = std::make_shared<model::Item>(*item);
        if (copy->composition) {
            auto composition = std::make_shared<model::Composition>(*copy->composition);
            composition->size = size;
            copy->composition = composition;
        } else {
            copy->solidSize = size;
            copy->solidColor = QColor(200, 80, 40);
        }
        item = copy;
    }
    return model::ProjectSnapshot(data);
}

// Remembers which picture the canvas's last paint showed.
// A 1920×1080 canvas fitting a 1920×1080 picture, wired to the scene the overlays draw from.
void showWholePicture(ui::ViewerCanvas& canvas, ui::ViewerScene& scene, services::Session& session, ui::UiState& uiState,
                      ui::ToolSettings& tools)
{
    canvas.resize(1920, 1080);
    canvas.setImage(picture(1920, 1080), QSize(1920, 1080));
    canvas.setZoomMode(ui::ImageView::Fit);
    scene.session = &session;
    scene.uiState = &uiState;
    scene.toolSettings = &tools;
    scene.canvas = &canvas;
}

class PaintWatch : public QObject
{
public:
    explicit PaintWatch(ui::ImageView* view) : m_view(view) { view->installEventFilter(this); }

    qint64 paintedKey = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::Paint)
            paintedKey = m_view->image().cacheKey();
        return false;
    }

private:
    ui::ImageView* m_view;
};

// A session showing the composition in a viewer whose canvas is 1920×1080, every request counted on its way to the
// preview engine.
struct ViewerFixture
{
    ViewerFixture(int layers, const QSize& compSize)
    {
        session.project()->reset(solidsProject(layers, compSize));
        session.selection()->setActiveComp(1);
        ui::PanelContext context;
        context.session = &session;
        context.uiState = &uiState;
        widget.setContext(context, &tools);
        widget.requestSink = [this](const services::ViewRequest& request) {
            ++requests;
            session.previewEngine()->request(request);
        };
        widget.show();
        sizeCanvas();
    }

    // The bar and rulers take their share of the widget, so the widget grows by what the canvas lacks.
    void sizeCanvas()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QCoreApplication::processEvents();
            const QSize missing = QSize(1920, 1080) - widget.canvas()->size();
            if (missing.isNull())
                return;
            widget.resize(widget.size() + missing);
        }
        QCoreApplication::processEvents();
    }

    // False when no picture came within the timeout (the widget makes no request or shows nothing).
    bool waitForPicture(const QSize& frameSize)
    {
        return runUntil(
            [&] { return !widget.isWaiting() && widget.frame().size() == frameSize && widget.canvas()->hasImage(); });
    }

    QList<model::Id> layerIds() const
    {
        QList<model::Id> ids;
        for (const auto& layer : session.project()->snapshot().compositionById(1)->layers)
            ids.append(layer->id);
        return ids;
    }

    services::Session session;
    ui::UiState uiState;
    ui::ToolSettings tools;
    ui::ViewerWidget widget;
    int requests = 0;
};

// Args: newFrame: 1 sets a new picture of the same size before each paint, as playback does; 0 repaints the shown one.
void paintViewer(benchmark::State& state)
{
    const bool newFrame = state.range(0) != 0;
    ViewerFixture fixture(1, QSize(3840, 2160));
    fixture.widget.setResolution(services::ResolutionFull);
    fixture.widget.setFitMode(ui::ViewerWidget::fit);
    fixture.widget.setTransparencyGrid(true);
    fixture.widget.setSafeAreasVisible(true);
    fixture.widget.setGridVisible(true);
    fixture.widget.setRulersVisible(true);
    fixture.widget.setGuidesVisible(true);
    fixture.widget.setLayerControlsVisible(true);
    fixture.session.selection()->setLayers(fixture.layerIds());
    fixture.sizeCanvas();
    if (!fixture.waitForPicture(QSize(3840, 2160))) {
        state.SkipWithError("the viewer showed no 3840x2160 picture");
        return;
    }
    ui::ViewerCanvas* canvas = fixture.widget.canvas();
    if (canvas->size() != QSize(1920, 1080)) {
        state.SkipWithError("the canvas is not 1920x1080");
        return;
    }
    // The bare view's picture, given to the canvas as the widget gives it its frames.
    const QImage frames[2] = {picture(3840, 2160), picture(3840, 2160)};
    const QSize canvasSize = canvas->canvasSize();
    const QRectF sourceRect = canvas->sourceRect();
    canvas->setImage(frames[0], canvasSize, sourceRect);
    QImage target(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        if (newFrame)
            canvas->setImage(frames[++i % 2], canvasSize, sourceRect);
        canvas->render(&target);
    }
    benchmark::DoNotOptimize(target.constBits());
}

// The same picture and size in a bare image view: what the viewer's canvas and overlays add.
void paintImageView(benchmark::State& state)
{
    const bool newFrame = state.range(0) != 0;
    const QImage frames[2] = {picture(3840, 2160), picture(3840, 2160)};
    ui::ImageView view;
    view.resize(1920, 1080);
    view.setImage(frames[0], QSize(3840, 2160));
    view.show();
    QCoreApplication::processEvents();
    if (view.size() != QSize(1920, 1080)) {
        state.SkipWithError("the view is not 1920x1080");
        return;
    }
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        if (newFrame)
            view.setImage(frames[++i % 2], QSize(3840, 2160));
        view.render(&target);
    }
    benchmark::DoNotOptimize(target.constBits());
}

// One position edit through the project, then the event loop until the viewer has asked for the frame, received it
// and painted it. Wall time is the whole round trip (the render included); gui_ms is this thread's CPU time.
void editToPaint(benchmark::State& state)
{
    ViewerFixture fixture(10, QSize(1920, 1080));
    if (!fixture.waitForPicture(QSize(1920, 1080))) {
        state.SkipWithError("the viewer showed no 1920x1080 picture");
        return;
    }
    ui::ViewerCanvas* canvas = fixture.widget.canvas();
    PaintWatch watch(canvas);
    const QList<model::Id> layers = fixture.layerIds();
    const int requestsBefore = fixture.requests;
    double guiMs = 0;
    int edit = 0;
    for (auto _ : state) {
        const int requests = fixture.requests;
        const qint64 shownKey = canvas->image().cacheKey();
        const double cpuStart = threadCpuMs();
        const model::PropertyRef position{1, layers.at(edit % layers.size()), QStringLiteral("transform.position")};
        // A new value each time and never the default place, so every edit changes the picture.
        if (!fixture.session.project()->setValueAtTime(position, 0.0, QPointF(1000 + edit % 500, 600 + edit / 500))) {
            state.SkipWithError("the project refused the edit");
            break;
        }
        ++edit;
        const bool shown = runUntil([&] {
            const qint64 key = canvas->image().cacheKey();
            return fixture.requests > requests && !fixture.widget.isWaiting() && key != shownKey &&
                   watch.paintedKey == key;
        });
        guiMs += threadCpuMs() - cpuStart;
        if (!shown) {
            state.SkipWithError("the edit brought no request or no new picture");
            break;
        }
    }
    if (state.iterations() > 0) {
        state.counters["requests/edit"] = double(fixture.requests - requestsBefore) / double(state.iterations());
        state.counters["gui_ms"] = guiMs / double(state.iterations());
    }
}

// A 1080p composition of `layers` small solids whose positions wander through 300 keys each (one every 2 frames), all
// selected, on a 1920×1080 canvas showing the composition at 100 %, the transform overlay on it with the selection
// tool: what the viewer paints and asks on every hover with layer controls on.
struct OverlayFixture
{
    explicit OverlayFixture(int layers)
    {
        model::Project& project = *session.project();
        model::CompSettings settings;
        settings.duration = 20.0;
        comp = project.newComposition(settings);
        session.selection()->setActiveComp(comp);
        QList<model::Id> ids;
        for (int i = 0; i < layers; ++i) {
            const model::Id id = project.addSolidLayer(comp, QStringLiteral("Solid"), QSize(120, 80),
                                                       QColor(40 + i * 4, 120, 200), model::LayerPlacement());
            QList<model::Keyframe> keys;
            for (int k = 0; k < 300; ++k) {
                model::Keyframe key;
                key.t = k / 15.0;
                key.v = QPointF(100 + 1700 * (0.5 + 0.5 * std::sin(k * 0.21 + i)),
                                100 + 880 * (0.5 + 0.5 * std::cos(k * 0.13 + i * 0.7)));
                key.spatialAuto = true;
                keys.append(key);
            }
            project.setKeyframes({comp, id, QStringLiteral("transform.position")}, keys);
            ids.append(id);
        }
        session.selection()->setLayers(ids);
        session.selection()->setCurrentTime(comp, 5.0);
        uiState.setToolId(ui::ToolIds::selection);
        showWholePicture(canvas, scene, session, uiState, tools);
        canvas.show();
        QCoreApplication::processEvents();
    }

    ~OverlayFixture() { canvas.removeOverlay(&overlay); }

    services::Session session;
    ui::UiState uiState;
    ui::ToolSettings tools;
    ui::ViewerScene scene;
    ui::ViewerCanvas canvas;
    ui::TransformOverlay overlay{&scene};
    model::Id comp = 0;
};

// Args: selected layers; overlay: 0 paints the bare canvas (picture only), 1 with the transform overlay; change: 0
// repaints an unchanged scene (the overlay's painted paths are reused), 1 moves a key of the first layer before each
// paint (untimed), so the paths are built and painted again.
void paintTransformOverlay(benchmark::State& state)
{
    OverlayFixture fixture(int(state.range(0)));
    if (state.range(1) != 0)
        fixture.canvas.addOverlay(&fixture.overlay);
    const bool change = state.range(2) != 0;
    if (fixture.canvas.size() != QSize(1920, 1080) || fixture.scene.viewScale() != 1.0) {
        state.SkipWithError("the canvas does not show the composition at 100 %");
        return;
    }
    const model::PropertyRef moved{fixture.comp, fixture.session.selection()->layers().value(0),
                                   QStringLiteral("transform.position")};
    QImage target(fixture.canvas.size(), QImage::Format_ARGB32_Premultiplied);
    fixture.canvas.render(&target);
    int i = 0;
    for (auto _ : state) {
        if (change) {
            state.PauseTiming();
            const bool edited =
                fixture.session.project()->setValueAtTime(moved, 2.0, QPointF(600 + 40 * (i++ % 2), 500));
            state.ResumeTiming();
            if (!edited) {
                state.SkipWithError("the project refused the key move");
                break;
            }
        }
        fixture.canvas.render(&target);
    }
    benchmark::DoNotOptimize(target.constBits());
    const QList<ui::TransformOverlay::MotionPath> paths =
        fixture.overlay.motionPaths(fixture.scene.currentContext(), true);
    qsizetype dots = 0;
    for (const auto& path : paths)
        dots += path.dots.size();
    state.counters["dots"] = double(dots);
}

// Args: selected layers. One pointer move over the canvas without a button: the overlay's hit test (motion paths,
// handles, rotation zones) and cursor, as the canvas asks on every hover.
void hoverTransformOverlay(benchmark::State& state)
{
    OverlayFixture fixture(int(state.range(0)));
    fixture.canvas.addOverlay(&fixture.overlay);
    int i = 0;
    for (auto _ : state) {
        const QPointF at(200 + (i * 37) % 1500, 150 + (i * 23) % 800);
        QMouseEvent move(QEvent::MouseMove, at, fixture.canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&fixture.canvas, &move);
        ++i;
    }
    benchmark::DoNotOptimize(fixture.canvas.cursor().shape());
}

// A layer with a 40 px Gaussian blur over a layer showing a nested composition of ten solids; the pick lands where
// only the blur's spread covers the point, then where the nested composition shows.
void pickLayer(benchmark::State& state)
{
    services::Session session;
    model::Project& project = *session.project();
    const model::Id comp = project.newComposition(model::CompSettings());
    session.selection()->setActiveComp(comp);
    QList<model::Id> inner;
    for (int i = 0; i < 10; ++i) {
        const model::Id id = project.addSolidLayer(comp, QStringLiteral("Inner"), QSize(300, 200),
                                                   QColor(20 * i, 100, 160), model::LayerPlacement());
        project.setValueAtTime({comp, id, QStringLiteral("transform.position")}, 0.0,
                               QPointF(200 + 150 * i, 300 + 50 * i));
        inner.append(id);
    }
    const model::Id nested = project.precompose(comp, inner, QStringLiteral("Nested"), true);
    const model::Id blurred = project.addSolidLayer(comp, QStringLiteral("Blurred"), QSize(400, 400),
                                                    QColor(250, 200, 40), model::LayerPlacement());
    const model::Id effect = project.addEffect(comp, blurred, QStringLiteral("fy.gaussianBlur"), -1);
    const bool blurSet =
        project.setValueAtTime({comp, blurred, QStringLiteral("effects/%1/blurriness").arg(effect)}, 0.0, 40.0);
    if (!nested || !effect || !blurSet) {
        state.SkipWithError("the project refused the set-up");
        return;
    }
    ui::ViewerScene scene;
    scene.session = &session;
    const QPointF points[2] = {QPointF(960 + 215, 540), QPointF(1500, 740)};
    int i = 0;
    model::Id picked = 0;
    for (auto _ : state) {
        // A fresh context each time, as a press takes one.
        picked = scene.pickLayer(scene.currentContext(), points[i++ % 2]);
        benchmark::DoNotOptimize(picked);
    }
    state.SetLabel(picked ? "picked" : "nothing picked");
}

} // namespace

// Args: the zoom's denominator (16 is 1/16, 1 is 100 %). The guides overlay alone painting over a 1920×1080 canvas
// that shows a 3840×2160 composition: the grid every 100 pixels, the safe frames, a region of interest and 50 guides.
void paintGuidesOverlay(benchmark::State& state)
{
    services::Session session;
    ui::UiState uiState;
    ui::ViewerScene scene;
    ui::ViewerCanvas canvas;
    model::CompSettings settings;
    settings.size = QSize(3840, 2160);
    const model::Id comp = session.project()->newComposition(settings);
    session.selection()->setActiveComp(comp);
    QList<model::Guide> guides;
    for (int i = 0; i < 50; ++i)
        guides.append({i % 2 == 0 ? 1 : 2, 70.0 * i});
    session.project()->setGuides(comp, guides);
    canvas.resize(1920, 1080);
    canvas.setImage(picture(480, 270), settings.size);
    canvas.setZoomRatio(1.0 / double(state.range(0)));
    scene.session = &session;
    scene.uiState = &uiState;
    scene.canvas = &canvas;
    scene.showGrid = true;
    scene.titleActionSafe = true;
    scene.roiEnabled = true;
    scene.roi = QRect(400, 300, 2000, 1200);
    ui::GuidesOverlay overlay(&scene);
    if (overlay.guides().size() != 50) {
        state.SkipWithError("the composition lost its guides");
        return;
    }
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&target);
        overlay.paint(&painter, &canvas);
    }
    benchmark::DoNotOptimize(target.constBits());
}

BENCHMARK(displayTransform)
    ->ArgNames({"height", "channel", "stops"})
    ->ArgsProduct({{1080, 2160}, {0, 1, 2, 3, 4, 5}, {-2, 0, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(convertToFormat)->ArgName("height")->Arg(1080)->Arg(2160)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paintViewer)->ArgName("newFrame")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paintImageView)->ArgName("newFrame")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(editToPaint)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paintTransformOverlay)
    ->ArgNames({"layers", "overlay", "change"})
    ->ArgsProduct({{1, 10, 50}, {0, 1}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(hoverTransformOverlay)
    ->ArgName("layers")
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pickLayer)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paintGuidesOverlay)->ArgName("zoomDiv")->Arg(16)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The session keeps its settings and recovery files in private folders, and never shows a window.
    return bench::widgetBenchmarkMain(argc, argv, true);
}

// --- Text tool: one keystroke into a long box text

#include "model/text_document.h"
#include "render/text_layout.h"
#include "ui/viewer/text_overlay.h"

#include <QKeyEvent>

namespace {

// A 1080p composition holding one box text of 5,000 characters (words of 3 to 9 letters over many lines), edited
// with the caret in its middle.
struct TextEditFixture
{
    TextEditFixture()
    {
        model::Project& project = *session.project();
        model::CompSettings settings;
        settings.duration = 10.0;
        comp = project.newComposition(settings);
        session.selection()->setActiveComp(comp);
        QString text;
        for (int word = 0; text.size() < 5000; ++word) {
            text += QString(3 + word % 7, QChar(u'a' + word % 26));
            text += word % 12 == 11 ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        text.truncate(5000);
        model::CharacterStyle style;
        style.fontSize = 24;
        model::TextDocument document = model::schema::makeTextDocument(text, style);
        document.boxSize = QSizeF(1600, 1000);
        layer = project.addTextLayer(comp, document, model::LayerPlacement());
        uiState.setToolId(ui::ToolIds::text);
        showWholePicture(canvas, scene, session, uiState, tools);
        canvas.addOverlay(&overlay);
        overlay.connectSession();
        canvas.show();
        QCoreApplication::processEvents();
    }

    ~TextEditFixture()
    {
        overlay.resetEditing();
        canvas.removeOverlay(&overlay);
    }

    services::Session session;
    ui::UiState uiState;
    ui::ToolSettings tools;
    ui::ViewerScene scene;
    ui::ViewerCanvas canvas;
    ui::TextOverlay overlay{&scene, nullptr};
    model::Id comp = 0;
    model::Id layer = 0;
};

// Args: paint: 0 the key alone (insert, write, caret), 1 with the canvas paint that shows it. Each iteration types
// one letter at the caret and, with paint, renders the canvas with the selection, box and caret.
void textKeystroke(benchmark::State& state)
{
    TextEditFixture fixture;
    if (!fixture.layer || !fixture.overlay.beginEditing(fixture.layer, 2500)) {
        state.SkipWithError("no text layer to edit");
        return;
    }
    const bool paint = state.range(0) != 0;
    QImage target(fixture.canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        fixture.overlay.keyPress(&key, &fixture.canvas);
        if (paint)
            fixture.canvas.render(&target);
    }
    benchmark::DoNotOptimize(target.constBits());
    state.counters["caret"] = fixture.overlay.caretPosition();
}

// The glyph boxes of the same text alone: what each keystroke lays out at least once.
void textGeometry(benchmark::State& state)
{
    TextEditFixture fixture;
    const model::EvalContext context = fixture.scene.currentContext();
    const model::Layer* layer = context.composition ? context.composition->layerById(fixture.layer) : nullptr;
    if (!layer) {
        state.SkipWithError("no text layer");
        return;
    }
    qsizetype glyphs = 0;
    for (auto _ : state) {
        glyphs = render::textLayerGeometry(context, *layer).glyphs.size();
        benchmark::DoNotOptimize(glyphs);
    }
    state.counters["glyphs"] = double(glyphs);
}

} // namespace

BENCHMARK(textKeystroke)->ArgName("paint")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(textGeometry)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- Path tools: the editable paths and their nearest points, as every pointer move over masks asks.

#include "model/path_shape.h"
#include "model/vocabulary.h"
#include "ui/viewer/path_geometry.h"
#include "ui/viewer/path_overlay.h"

#include <algorithm>

namespace {

// 20 selected masks of 500 vertices each on one full-frame solid, shown at 100 %. One iteration is one pointer move:
// the path targets rebuilt from a fresh context, then the nearest point of every outline in widget pixels. Arg
// culled: 0 searches every outline in full, 1 as the path tools do, only outlines whose control boxes are within
// the 5 px segment reach.
void pathTargetsAndNearestPoint(benchmark::State& state)
{
    const bool culled = state.range(0) != 0;
    services::Session session;
    ui::UiState uiState;
    ui::ToolSettings tools;
    ui::ViewerScene scene;
    ui::ViewerCanvas canvas;
    model::Project& project = *session.project();
    const model::Id comp = project.newComposition(model::CompSettings());
    session.selection()->setActiveComp(comp);
    const model::Id solid = project.addSolidLayer(comp, QStringLiteral("Solid"), QSize(1920, 1080), QColor(30, 60, 90),
                                                  model::LayerPlacement());
    QList<model::MaskRef> masks;
    for (int m = 0; m < 20; ++m) {
        QList<QPointF> points;
        for (int k = 0; k < 500; ++k) {
            const double a = k * 2.0 * M_PI / 500.0;
            const double r = 150.0 + 20.0 * std::sin(a * 9.0 + m);
            points.append(QPointF(960 + 40 * (m - 10) + r * std::cos(a), 540 + r * std::sin(a)));
        }
        const model::Id mask = project.addMaskFromPath(comp, solid, model::PathShape::fromPoints(points, true),
                                                       QString(), model::MaskModeAdd);
        masks.append({solid, mask});
    }
    session.selection()->setLayers({solid});
    session.selection()->setMasks(masks);
    uiState.setToolId(ui::ToolIds::selection);
    showWholePicture(canvas, scene, session, uiState, tools);
    if (masks.size() != 20 || masks.contains(model::MaskRef{solid, 0})) {
        state.SkipWithError("the project refused a mask");
        return;
    }
    int i = 0;
    double nearest = 0.0;
    for (auto _ : state) {
        const QPointF at(300 + (i * 37) % 1300, 200 + (i * 23) % 700);
        const QTransform compToWidget = scene.compToWidget();
        nearest = 1e30;
        for (const ui::PathTarget& target : scene.pathTargets(scene.currentContext())) {
            const QTransform toWidget = target.transform * compToWidget;
            const ui::SegmentHit hit = culled ? ui::PathOverlay::nearestSegment(target, toWidget, at, 5.0)
                                              : ui::nearestPointOnPath(target.path, toWidget, at);
            if (hit.segment >= 0)
                nearest = std::min(nearest, hit.distance);
        }
        benchmark::DoNotOptimize(nearest);
        ++i;
    }
    state.counters["targets"] = double(scene.pathTargets(scene.currentContext()).size());
}

} // namespace

BENCHMARK(pathTargetsAndNearestPoint)->ArgName("culled")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
