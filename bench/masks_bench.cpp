// Mask coverage of a 4K layer: one big ellipse, hard-edged and with a 100-pixel feather, in ms per call.
#include "model/vocabulary.h"
#include "render/masks.h"

#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <vector>

namespace detail = qv::render::detail;

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// One add-mode mask: an ellipse inset 200 px left and right and 150 px top and bottom, which is
// 3440 x 1860 inside the 3840 x 2160 layer, with the same feather on both axes.
std::vector<detail::PreparedMask> bigEllipse(double feather)
{
    detail::PreparedMask mask;
    mask.mode = qv::model::MaskModeAdd;
    mask.path.addEllipse(QRectF(200, 150, kWidth - 400, kHeight - 300));
    mask.path.setFillRule(Qt::WindingFill);
    mask.feather = QPointF(feather, feather);
    return {mask};
}

// The scale shrinks both the coverage grid and the mask's transform, so at 0.5 the ellipse still
// fills the same share of a 1920 x 1080 grid, a quarter of the cells.
void rasterize(benchmark::State& state, double feather, double scale)
{
    const std::vector<detail::PreparedMask> masks = bigEllipse(feather);
    const QRect target(0, 0, int(kWidth * scale), int(kHeight * scale));
    const QTransform toGrid = QTransform::fromScale(scale, scale);
    for (auto _ : state) {
        // The coverage vector is returned fresh on every call, so its allocation is part of each
        // measured call.
        std::vector<float> coverage = detail::rasterizeMasks(masks, toGrid, target);
        benchmark::DoNotOptimize(coverage.data());
    }
}

void BM_RasterizeFeathered(benchmark::State& state)
{
    rasterize(state, 100.0, 1.0);
}

void BM_RasterizeHardEdge(benchmark::State& state)
{
    rasterize(state, 0.0, 1.0);
}

void BM_RasterizeFeatheredHalfScale(benchmark::State& state)
{
    rasterize(state, 100.0, 0.5);
}

} // namespace

// Each case runs for at least one second, and its time is wall time.
BENCHMARK(BM_RasterizeFeathered)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_RasterizeHardEdge)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_RasterizeFeatheredHalfScale)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

BENCHMARK_MAIN();
