// What common expressions cost per property and frame: the library's object model, its vector maths and its
// noise, each on a composition of animated layers evaluated frame after frame (no result is cached across frames).
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/expressions/expression_engine.h"

#include "expression_projects.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

using namespace qv::model;

namespace {

constexpr Id kCompId = qv::bench::kExpressionCompId;
using qv::bench::layersRunning;
constexpr int kLayers = 100;
const QString kRotation = QStringLiteral("transform.rotation");

// Each iteration stands for one frame: it evaluates the rotation of all kLayers layers at the
// current time, then moves time on by one 25 fps frame.
void expressionPerProperty(benchmark::State& state, const char* expression)
{
    const ProjectSnapshot snapshot = layersRunning(QString::fromLatin1(expression), kLayers);
    const Composition* composition = snapshot.compositionById(kCompId);
    qv::render::ExpressionEngine engine(1000);
    double time = 0.0;
    for (auto _ : state) {
        // The context is built inside the loop, so its construction is paid in every frame's time.
        const EvalContext context(snapshot, kCompId, time, &engine);
        for (const auto& layer : composition->layers)
            benchmark::DoNotOptimize(context.evaluate(layer.get(), kRotation, *layer->property(kRotation)));
        // Time-dependent expressions such as linear and wiggle get a new input on every iteration.
        time += 1.0 / 25.0;
    }
    // Errors are read only after timing. The first message marks the run as skipped, so an
    // expression that failed is not reported as a fast one.
    if (!engine.errors().isEmpty())
        state.SkipWithError(qPrintable(engine.errors().values().first()));
    // Items are counted per layer evaluation, so the rate reads as properties per second.
    state.SetItemsProcessed(state.iterations() * kLayers);
}

} // namespace

// The second argument names the case, and the third is the expression each layer's rotation runs.
BENCHMARK_CAPTURE(expressionPerProperty, value, "value");
BENCHMARK_CAPTURE(expressionPerProperty, linear, "linear(time, 0, 10, 0, 360)");
BENCHMARK_CAPTURE(expressionPerProperty, vectorMaths, "length(sub(position, [0, 0])) + dot(normalize([1, 2]), [3, 4])");
BENCHMARK_CAPTURE(expressionPerProperty, wiggle, "wiggle(2, 10)");
BENCHMARK_CAPTURE(expressionPerProperty, wiggleOctaves, "wiggle(2, 10, 3, 0.5)");
BENCHMARK_CAPTURE(expressionPerProperty, loopOut, "loopOut('pingpong')");
BENCHMARK_CAPTURE(expressionPerProperty, random, "seedRandom(index, true); random(-10, 10)");
BENCHMARK_CAPTURE(expressionPerProperty, otherLayer, "thisComp.layer('Leader').transform.position[1] + value");
BENCHMARK_CAPTURE(expressionPerProperty, statements, "var a = value; if (a > 45) { a - 45 } else { a }");

// The script engine needs an application object.
int main(int argc, char** argv)
{
    // The application object is built before any benchmark runs and lives until main returns, so
    // it outlasts every engine created in the runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
