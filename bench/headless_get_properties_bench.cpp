// get_properties on a busy text layer: the whole answer per call, against the bare walk of the same values.
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "headless/session.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/preview_engine.h"
#include "services/session.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

// The composition holding the text layer.
constexpr model::Id kComp = 1;
// Id of the text layer named "Title", which get_properties looks up by name.
constexpr model::Id kText = 2;

// A text layer with ten effects, two animators with a range selector each and five expressions.
struct BusyTextLayer
{
    // Builds a 10 s composition with one text layer, then edits it through the project. The edits
    // add up to ten effects, two animators ("Wave" and "Fade", each animating position and
    // opacity) with one range selector each, and five expressions.
    BusyTextLayer()
    {
        session = std::make_unique<headless::Session>();
        auto data = std::make_shared<model::ProjectData>();
        auto composition = std::make_shared<model::Composition>();
        composition->id = kComp;
        composition->duration = 10.0;
        model::Layer text = model::schema::makeLayer(model::LayerTypeText);
        text.id = kText;
        text.name = QStringLiteral("Title");
        text.out = 10.0;
        composition->layers.append(std::make_shared<const model::Layer>(text));
        auto item = std::make_shared<model::Item>();
        item->id = kComp;
        item->type = model::ItemTypeComposition;
        item->name = QStringLiteral("Main");
        item->composition = composition;
        data->items.append(item);
        model::Project& project = *session->project();
        // The reset must come before the edits below, since they all go through this project.
        project.reset(model::ProjectSnapshot(data));

        const QList<core::EffectDescriptor> descriptors = effects::EffectRegistry::instance().descriptors();
        // Takes the registry's first ten descriptors, or all of them when there are fewer.
        for (int i = 0; i < 10 && i < descriptors.size(); ++i)
            project.addEffect(kComp, kText, descriptors.at(i).id, -1);
        for (const char* name : {"Wave", "Fade"}) {
            const model::Id animator = project.addTextAnimator(
                kComp, kText, {QStringLiteral("position"), QStringLiteral("opacity")}, QString::fromLatin1(name));
            project.addRangeSelector(kComp, kText, animator);
        }
        // The layer is read back after the edits, because the layer built above had no effects or
        // animators whose ids could be used. This expects at least one effect with at least one
        // parameter.
        const model::Layer* layer = project.snapshot().layerById(kComp, kText);
        const model::Id firstEffect = layer->effects.constFirst().id;
        const model::Id firstAnimator = layer->text.animators.constFirst().id;
        // With an animator id of 7, the fourth path is "text.animators/7/opacity". The fifth path
        // is the first effect's id followed by its first parameter's id.
        const QStringList expressions = {
            QStringLiteral("transform.rotation"),
            QStringLiteral("transform.opacity"),
            QStringLiteral("transform.position"),
            QStringLiteral("text.animators/%1/opacity").arg(firstAnimator),
            QStringLiteral("effects/%1/%2").arg(firstEffect).arg(layer->effects.constFirst().params.constFirst().id()),
        };
        for (const QString& path : expressions)
            project.setExpression({kComp, kText, path}, QStringLiteral("value"));
    }

    std::unique_ptr<headless::Session> session;
};

BusyTextLayer& fixture()
{
    // Built once on first use, so both benchmarks work on the same session and layer.
    static BusyTextLayer layer;
    return layer;
}

void getPropertiesOfBusyTextLayer(benchmark::State& state)
{
    headless::Session& session = *fixture().session;
    // Finds the layer by name and asks for its values at 1.5 s.
    const QJsonObject arguments{{QStringLiteral("layer"), QStringLiteral("Title")}, {QStringLiteral("time"), 1.5}};
    qint64 bytes = 0;
    for (auto _ : state) {
        const headless::Session::Result result = session.call(QStringLiteral("get_properties"), arguments);
        if (!result.ok()) {
            state.SkipWithError(result.error.toStdString().c_str());
            // The first failed call reports the session's error and stops the loop.
            break;
        }
        // The indented serialisation is inside the timed loop, so it is part of the cost.
        // answerBytes reports the last answer's size.
        bytes = QJsonDocument(result.value).toJson(QJsonDocument::Indented).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answerBytes"] = double(bytes);
}
BENCHMARK(getPropertiesOfBusyTextLayer)->Unit(benchmark::kMillisecond);

// The anchor: every property's value at the time, expressions applied by the same engine, no answer built.
void forEachPropertyValueAtTime(benchmark::State& state)
{
    headless::Session& session = *fixture().session;
    // The snapshot, layer and context are built once, outside the loop, at the same 1.5 s as the
    // get_properties call.
    const model::ProjectSnapshot snapshot = session.project()->snapshot();
    const model::Layer& layer = *snapshot.layerById(kComp, kText);
    model::ExpressionEvaluator* engine = session.services()->previewEngine()->renderer()->expressionEngine();
    const model::EvalContext context(snapshot, kComp, 1.5, engine);
    for (auto _ : state) {
        int count = 0;
        // The walk hands over each property with its path, and each is evaluated; count only keeps
        // the walk from being dropped.
        model::forEachProperty(layer, [&](const QString& path, const model::Property& property) {
            benchmark::DoNotOptimize(context.evaluate(&layer, path, property));
            ++count;
        });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(forEachPropertyValueAtTime)->Unit(benchmark::kMillisecond);

} // namespace
