// The image view's picture paint: an 8K frame fitted into a 1000-pixel view, first paint (the halved copies and the
// cached pixmap built) and repeat paint (only the cached pixmap drawn); the 800 % crisp path; and 60 frames of one
// canvas handed to setImage, as a playing preview does, which must emit no view signal. Beside the first paint, the
// two halvings done with Qt's smooth scaling.
#include "ui/kit/image_view.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace qv::ui;

constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 563;

class PaintableView : public ImageView
{
public:
    PaintableView() { resize(kViewWidth, kViewHeight); }
    using ImageView::paintImage;
};

// A gradient with some detail, so neither scaling nor drawing meets a flat colour.
QImage frame(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x + seed) & 255, (y * 3) & 255, ((x ^ y) + seed) & 255);
    }
    return image;
}

const QImage& picture8k()
{
    static const QImage image = frame(7680, 4320, 0);
    return image;
}

QImage target()
{
    QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

void imageViewFirstPaint(benchmark::State& state)
{
    PaintableView view;
    QImage into = target();
    picture8k();
    for (auto _ : state) {
        // A new frame drops the halved copies and the cached pixmap.
        view.setImage(picture8k(), picture8k().size());
        QPainter painter(&into);
        view.paintImage(&painter);
    }
}

// What the first paint's two halvings would cost through Qt's smooth scaling (8K to 4K to 1920).
void qtSmoothHalvings(benchmark::State& state)
{
    const QImage& picture = picture8k();
    for (auto _ : state) {
        const QImage half = picture.scaled(3840, 2160, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(half.scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

void imageViewRepeatPaint(benchmark::State& state)
{
    PaintableView view;
    view.setImage(picture8k(), picture8k().size());
    QImage into = target();
    {
        QPainter painter(&into);
        view.paintImage(&painter);
    }
    for (auto _ : state) {
        QPainter painter(&into);
        view.paintImage(&painter);
    }
}

void imageViewCrispPaint(benchmark::State& state)
{
    PaintableView view;
    view.setImage(picture8k(), picture8k().size());
    view.setZoomRatio(8);
    QImage into = target();
    for (auto _ : state) {
        QPainter painter(&into);
        view.paintImage(&painter);
    }
}

void imageViewSetImageStream(benchmark::State& state)
{
    PaintableView view;
    const QImage frames[2] = {frame(1920, 1080, 0), frame(1920, 1080, 7)};
    view.setImage(frames[1], frames[1].size());
    view.setZoomRatio(1);
    qint64 emitted = 0;
    QObject::connect(&view, &ImageView::viewChanged, [&emitted] { ++emitted; });
    QObject::connect(&view, &ImageView::zoomChanged, [&emitted] { ++emitted; });
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i)
            view.setImage(frames[i % 2], QSize(1920, 1080));
    }
    state.counters["signals"] = double(emitted);
    if (emitted != 0)
        state.SkipWithError("setImage of one canvas size emitted view signals");
}

} // namespace

BENCHMARK(imageViewFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(qtSmoothHalvings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(imageViewRepeatPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(imageViewCrispPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(imageViewSetImageStream)->Unit(benchmark::kMicrosecond);
