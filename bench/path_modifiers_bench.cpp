// The path modifiers on shapes of the size a shape layer or mask has: trim, round corners and offset, per call.
#include "render/path_modifiers.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace detail = qv::render::detail;

namespace {

// Times three path modifiers on a five-point star, a fifty-point star and an ellipse. Each
// benchmark builds its shape once, outside the timed loop, and runs one modifier call per
// iteration. The first benchmark argument picks the shape (0, 1 or 2), and the label repeats its
// name.
constexpr double kMinTime = 0.3;

// A closed star of straight lines around (500, 500).
QPainterPath star(int points)
{
    QPainterPath path;
    for (int i = 0; i < 2 * points; ++i) {
        // Vertex i lies at i/points of half a turn, so the 2*points vertices alternate between
        // outer (400) and inner (180) radii; with 5 points that gives 10 vertices 36 degrees
        // apart.
        const double angle = M_PI * i / points;
        const double radius = i % 2 == 0 ? 400.0 : 180.0;
        const QPointF p(500 + radius * std::sin(angle), 500 - radius * std::cos(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

QPainterPath ellipse()
{
    QPainterPath path;
    path.addEllipse(QRectF(100, 200, 800, 500));
    return path;
}

// Kinds 0 and 1 are stars and any other value is the ellipse; shapeName must keep the same
// mapping.
QPainterPath shape(int kind)
{
    return kind == 0 ? star(5) : kind == 1 ? star(50) : ellipse();
}

const char* shapeName(int kind)
{
    return kind == 0 ? "star5" : kind == 1 ? "star50" : "ellipse";
}

void BM_TrimPath(benchmark::State& state)
{
    const QPainterPath path = shape(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::trimPath(path, 0.1, 0.7, 0.95, false));
    state.SetLabel(shapeName(int(state.range(0))));
}
BENCHMARK(BM_TrimPath)->DenseRange(0, 2)->MinTime(kMinTime);

void BM_RoundCorners(benchmark::State& state)
{
    const QPainterPath path = shape(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::roundCornersPath(path, 20.0));
    state.SetLabel(shapeName(int(state.range(0))));
}
// Only the two stars are rounded: DenseRange(0, 1) leaves the ellipse out.
BENCHMARK(BM_RoundCorners)->DenseRange(0, 1)->MinTime(kMinTime);

// Range 1: 0 miter, 1 round (the mask expansion); range 2: sign of the amount.
void BM_OffsetPath(benchmark::State& state)
{
    const QPainterPath path = shape(int(state.range(0)));
    const Qt::PenJoinStyle join = state.range(1) == 0 ? Qt::SvgMiterJoin : Qt::RoundJoin;
    const double amount = state.range(2) > 0 ? 12.0 : -12.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(detail::offsetPath(path, amount, join, 4.0));
    state.SetLabel(std::string(shapeName(int(state.range(0)))) + (join == Qt::RoundJoin ? " round" : " miter") +
                   (amount > 0 ? " grow" : " shrink"));
}
// The product runs every shape with both joins, all growing; the two extra argument sets add
// shrinking for the ellipse with a round join and for the five-point star with a miter join.
BENCHMARK(BM_OffsetPath)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1}})
    ->Args({2, 1, 0})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(kMinTime);

} // namespace

BENCHMARK_MAIN();
