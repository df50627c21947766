// The colour picker's saturation/brightness square as a hue drag redraws it: the cached image of a 216×128 square
// at device pixel ratio 2 (432×256 pixels) rebuilt for a new hue on every run, beside the same image converted pixel
// by pixel through QColor's HSV model.
#include "ui/kit/color_picker_p.h"

#include <QColor>
#include <QImage>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kWidth = 216;
constexpr int kHeight = 128;
constexpr qreal kRatio = 2.0;

QImage squareImage()
{
    QImage image(int(kWidth * kRatio), int(kHeight * kRatio), QImage::Format_RGB32);
    image.setDevicePixelRatio(kRatio);
    return image;
}

// The argument caps the global pool's threads (0: as configured), to show what the rows' split gains on this size.
void squareImagePerHue(benchmark::State& state)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    if (state.range(0) > 0)
        pool->setMaxThreadCount(int(state.range(0)));
    QImage image = squareImage();
    double hue = 0;
    for (auto _ : state) {
        hue = std::fmod(hue + 7.3, 360.0);
        qv::ui::fillSaturationBrightness(image, hue);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * image.width() * image.height());
    pool->setMaxThreadCount(threads);
}

void squareImagePerHueThroughQColor(benchmark::State& state)
{
    QImage image = squareImage();
    const int w = image.width();
    const int h = image.height();
    double hue = 0;
    for (auto _ : state) {
        hue = std::fmod(hue + 7.3, 360.0);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const float v = 1.0f - float(y) / float(h - 1);
            for (int x = 0; x < w; ++x)
                row[x] = QColor::fromHsvF(float(hue / 360.0), float(x) / float(w - 1), v).rgb();
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

} // namespace

BENCHMARK(squareImagePerHue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(squareImagePerHueThroughQColor)->Unit(benchmark::kMicrosecond);
