// The colour wheel's pixels as a repaint after a resize or theme change computes them: a 200-pixel wheel at device
// pixel ratio 2 (400 x 400 device pixels), and at ratio 1 for comparison.
#include "ui/kit/color_wheel_widget.h"

#include <QImage>
#include <benchmark/benchmark.h>

namespace {

void colorWheelImage(benchmark::State& state)
{
    const int side = int(200 * state.range(0));
    for (auto _ : state) {
        QImage image = qv::ui::ColorWheelWidget::renderWheelImage(side);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

} // namespace

BENCHMARK(colorWheelImage)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
