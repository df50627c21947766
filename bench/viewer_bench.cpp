// The viewer's cost per shown frame. The display transform (a channel alone, an exposure) runs on the GUI thread for
// every frame, beside QImage's own one-pass format conversion of the same picture. A paint of a 3840×2160 frame fitted
// into a 1920×1080 viewer canvas with every overlay on, beside a bare image view of the same picture. And the whole
// edit → request → frame → paint path of a 1080p composition of ten layers: requests per edit and GUI-thread time.
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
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
#include "ui/viewer/tool_settings.h"
#include "ui/viewer/viewer_canvas.h"
#include "ui/viewer/viewer_widget.h"

#include "project_fixture.h"
#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QTemporaryDir>
#include <QTimer>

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

} // namespace

BENCHMARK(displayTransform)
    ->ArgNames({"height", "channel", "stops"})
    ->ArgsProduct({{1080, 2160}, {0, 1, 2, 3, 4, 5}, {-2, 0, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(convertToFormat)->ArgName("height")->Arg(1080)->Arg(2160)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paintViewer)->ArgName("newFrame")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paintImageView)->ArgName("newFrame")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(editToPaint)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The session keeps its settings and recovery files in private folders, and never shows a window.
    return bench::widgetBenchmarkMain(argc, argv, true);
}
