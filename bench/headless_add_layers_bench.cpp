// addLayersFromSpec of 500 layer specs in one edit, against reading the same 500 specs alone.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/file/json_reading.h"
#include "model/file/layer_json.h"
#include "model/file/layer_spec.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "project_fixture.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

// Id of the composition that both benchmarks add into or read against.
constexpr model::Id kComp = 1;
// 500 specs: 125 of each of the four kinds built below.
constexpr int kSpecCount = 500;

// "Comp 1" with no layers yet.
model::ProjectSnapshot emptyComposition()
{
    return bench::gridProject(1, 0, model::schema::makeLayer(model::LayerTypeNull), [](auto&&...) {});
}

// A mix an agent might send: named nulls parented along a chain, shapes, texts and solids of a few colours.
QJsonArray makeSpecs()
{
    QJsonArray specs;
    const QStringList colors = {QStringLiteral("#ff0000"), QStringLiteral("#00ff00"), QStringLiteral("#0000ff")};
    for (int i = 0; i < kSpecCount; ++i) {
        QJsonObject spec;
        // i % 4 picks the kind, so nulls fall on 0, 4, 8 and so on.
        switch (i % 4) {
        case 0:
            spec = {{QStringLiteral("type"), QStringLiteral("null")},
                    {QStringLiteral("name"), QStringLiteral("Rig %1").arg(i)}};
            // Each null after the first names the previous null as parent, e.g. "Rig 8" gets "Rig
            // 4". The parent is a spec in the same array, not a layer already in the composition.
            if (i > 0)
                spec.insert(QStringLiteral("parent"), QStringLiteral("Rig %1").arg(i - 4));
            break;
        case 1:
            // Cases 1 and 2 carry no "type" key.
            spec = {{QStringLiteral("d"), QStringLiteral("M0 0 L100 0 L100 50 L0 50 Z")},
                    {QStringLiteral("fill"), QStringLiteral("#336699")},
                    {QStringLiteral("position"), QJsonArray{double(i), 200.0}}};
            break;
        case 2:
            spec = {{QStringLiteral("text"), QStringLiteral("Line %1").arg(i)},
                    {QStringLiteral("in"), 0.5},
                    {QStringLiteral("out"), 4.0}};
            break;
        default:
            spec = {{QStringLiteral("type"), QStringLiteral("solid")},
                    {QStringLiteral("color"), colors.at(i % colors.size())},
                    {QStringLiteral("width"), 320},
                    {QStringLiteral("height"), 180},
                    {QStringLiteral("opacity"), 50}};
            break;
        }
        specs.append(spec);
    }
    return specs;
}

void addLayersFromSpec500(benchmark::State& state)
{
    const model::ProjectSnapshot start = emptyComposition();
    const QJsonArray specs = makeSpecs();
    model::Project project;
    for (auto _ : state) {
        // The reset is left out of the timing. Without it, each round would add 500 more layers to
        // those of earlier rounds.
        state.PauseTiming();
        project.reset(start);
        state.ResumeTiming();
        const QList<model::Id> ids = project.addLayersFromSpec(kComp, specs);
        // Anything but one id per spec counts as a failure: the project's last error is reported
        // and the loop stops.
        if (ids.size() != kSpecCount) {
            state.SkipWithError(project.lastError().toStdString().c_str());
            break;
        }
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(addLayersFromSpec500)->Unit(benchmark::kMillisecond);

// The anchor: the layer reader alone over the same specs, against the same composition, nothing stored.
void layerFromJson500(benchmark::State& state)
{
    const model::ProjectSnapshot snapshot = emptyComposition();
    const QJsonArray specs = makeSpecs();
    for (auto _ : state) {
        for (qsizetype i = 0; i < specs.size(); ++i) {
            // A fresh result, context, message list and reporter for each spec, so nothing carries
            // from one spec to the next. The context keeps a pointer to this result.
            model::LayerSpecResult result;
            model::LayerSpecContext context{snapshot, kComp, &result};
            QList<QString> messages;
            model::Reporter reporter{&messages, model::Strictness::Strict};
            // The label names the spec in messages, e.g. "layers[7]". The first failing spec ends
            // the benchmark with all its messages joined.
            const bool ok = model::layerFromJson(specs.at(i).toObject(), &result.layer, &reporter,
                                                 QStringLiteral("layers[%1]").arg(i), &context);
            if (!ok) {
                state.SkipWithError(messages.join(QLatin1Char('\n')).toStdString().c_str());
                return;
            }
            benchmark::DoNotOptimize(result);
        }
    }
}
BENCHMARK(layerFromJson500)->Unit(benchmark::kMillisecond);

} // namespace
