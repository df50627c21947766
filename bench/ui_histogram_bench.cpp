// Histogram and tone curve: computeHistogram of a 4K frame at step 12 (as the effect controls sample it) for a
// format read in place and one converted row by row, beside a plain loop over the same sampled pixels of an RGBA8888
// copy and beside converting the whole frame first; the tone curve widget's paint at 264 px and device pixel ratio 2
// with five curves (with and without a histogram behind them), and the curve samples of that paint through
// PreparedCurve and through evaluateCurve.
#include "ui/kit/histogram_data.h"
#include "ui/kit/tone_curve.h"
#include "ui/kit/tone_curve_widget.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace qv::ui;

constexpr int kStep = 12;

// Smooth gradients with grain and a partly transparent edge, so the histogram is as full as a photograph's.
QImage frame4k(QImage::Format format)
{
    QImage image(3840, 2160, QImage::Format_ARGB32);
    quint32 seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            const int alpha = x < 256 ? x : 255;
            line[x] = qRgba(std::clamp(x * 255 / 3839 + grain, 0, 255), std::clamp(y * 255 / 2159 + grain, 0, 255),
                            std::clamp((x + y) * 255 / 5998 + grain, 0, 255), alpha);
        }
    }
    return image.convertToFormat(format);
}

void computeHistogram4k(benchmark::State& state)
{
    const QImage image = frame4k(QImage::Format(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(computeHistogram(image, kStep));
    const QImage::Format format = QImage::Format(state.range(0));
    state.SetLabel(format == QImage::Format_ARGB32_Premultiplied ? "ARGB32 premultiplied"
                   : format == QImage::Format_ARGB32             ? "ARGB32"
                                                                 : "RGB888");
}

// What sampling costs at its plainest: the same pixels of a straight RGBA8888 copy made outside the timing.
void plainLoopOverRgba8888Copy(benchmark::State& state)
{
    const QImage rgba = frame4k(QImage::Format_ARGB32_Premultiplied).convertToFormat(QImage::Format_RGBA8888);
    for (auto _ : state) {
        HistogramData data;
        for (int y = 0; y < rgba.height(); y += kStep) {
            const uchar* line = rgba.constScanLine(y);
            for (int x = 0; x < rgba.width(); x += kStep) {
                const uchar* p = line + x * 4;
                ++data.alpha[p[3]];
                ++data.sampleCount;
                if (p[3] == 0)
                    continue;
                ++data.red[p[0]];
                ++data.green[p[1]];
                ++data.blue[p[2]];
                ++data.luma[(54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8];
                ++data.opaqueCount;
            }
        }
        benchmark::DoNotOptimize(data);
    }
}

// The whole frame converted before sampling, as computeHistogram first did.
void convertWholeThenSample(benchmark::State& state)
{
    const QImage image = frame4k(QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        benchmark::DoNotOptimize(computeHistogram(rgba, kStep));
    }
}

ToneCurveWidget::Curves fiveCurves()
{
    ToneCurveWidget::Curves curves;
    curves[ToneCurveWidget::Rgb] = {{0, 0.04}, {0.25, 0.18}, {0.5, 0.52}, {0.75, 0.84}, {1, 1}};
    curves[ToneCurveWidget::Red] = {{0, 0}, {0.45, 0.55}, {1, 0.95}};
    curves[ToneCurveWidget::Green] = {{0, 0.05}, {0.3, 0.2}, {0.7, 0.8}, {1, 1}};
    curves[ToneCurveWidget::Blue] = {{0, 0.1}, {1, 0.9}};
    curves[ToneCurveWidget::Alpha] = {{0, 0}, {0.2, 0.4}, {1, 1}};
    return curves;
}

void toneCurvePaint(benchmark::State& state)
{
    ToneCurveWidget widget;
    widget.resize(264, widget.heightForWidth(264));
    widget.setCurves(fiveCurves());
    widget.setHistogram(computeHistogram(frame4k(QImage::Format_ARGB32_Premultiplied), kStep));
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    if (state.range(0) == 0)
        widget.setHistogram(HistogramData());
    state.SetLabel(state.range(0) ? "with histogram" : "no histogram");
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image);
    }
}

// The curve samples of one paint (five curves, 504 samples each at 252 px and ratio 2).
template <bool prepared> void toneCurveSamples(benchmark::State& state)
{
    const ToneCurveWidget::Curves curves = fiveCurves();
    constexpr int samples = 504;
    for (auto _ : state) {
        double sum = 0;
        for (const QList<QPointF>& points : curves) {
            if constexpr (prepared) {
                const PreparedCurve curve(points);
                for (int i = 0; i <= samples; ++i)
                    sum += curve.value(double(i) / samples);
            } else {
                for (int i = 0; i <= samples; ++i)
                    sum += evaluateCurve(points, double(i) / samples);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(computeHistogram4k)
    ->Arg(QImage::Format_ARGB32)
    ->Arg(QImage::Format_ARGB32_Premultiplied)
    ->Arg(QImage::Format_RGB888)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(plainLoopOverRgba8888Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(convertWholeThenSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(toneCurvePaint)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(toneCurveSamples, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(toneCurveSamples, false)->Unit(benchmark::kMicrosecond);
