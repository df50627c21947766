// A 10,000-character box text layer: laying it out, and drawing the laid-out glyphs into a 1920×1080 frame.
#include "core/frame_buffer.h"
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "render/text_animators.h"
#include "render/text_layout.h"
#include "render/vector_items.h"

#include <QGuiApplication>
#include <QRect>
#include <QStringList>
#include <QTransform>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace detail = qv::render::detail;
namespace model = qv::model;

namespace {

// Both benchmarks report kCharacters items per iteration, so their rate reads as characters per
// second.
constexpr int kCharacters = 10000;

// Paragraphs of lorem-ipsum-like words, cut to exactly kCharacters characters.
QString loremText()
{
    // The two literals join into one string of 22 words, because the first ends in a space.
    const QStringList words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "
                                             "tempor incididunt ut labore et dolore magna aliqua enim minim veniam")
                                  .split(QLatin1Char(' '));
    QString text;
    int i = 0;
    // Whole words are appended until the length reaches kCharacters, so the text overshoots and
    // left() cuts it back.
    while (text.size() < kCharacters) {
        text += words.at(i % words.size());
        ++i;
        // i is incremented before the test, so a newline follows every 60th word (i = 60, 120, …)
        // and a space follows all the others.
        text += (i % 60 == 0) ? QStringLiteral("\n") : QStringLiteral(" ");
    }
    return text.left(kCharacters);
}

struct Scene
{
    model::ProjectSnapshot snapshot;
    model::Layer layer;

    Scene()
    {
        model::CharacterStyle style;
        style.font = QStringLiteral("Liberation Sans");
        style.fontSize = 18;
        model::TextDocument document = model::schema::makeTextDocument(loremText(), style);
        // With BM_DrawText's 30 px offset, the box spans 30 to 1890 across and 30 to 1070 down,
        // inside the 1920 × 1080 frame.
        document.boxSize = QSizeF(1860, 1040);
        layer = model::schema::makeLayer(model::LayerTypeText);
        layer.id = 2;
        layer.out = 10;
        // The text is set before the layer is copied into the composition, so scene.layer, which
        // the benchmarks pass to layoutText, matches the layer in the snapshot.
        model::setPropertyValue(layer.text.properties, u"sourceText", QVariant::fromValue(document));

        auto composition = std::make_shared<model::Composition>();
        composition->id = 1;
        composition->size = QSize(1920, 1080);
        composition->duration = 10;
        composition->layers.append(std::make_shared<model::Layer>(layer));
        auto item = std::make_shared<model::Item>();
        item->id = 1;
        item->type = model::ItemTypeComposition;
        item->composition = composition;
        auto data = std::make_shared<model::ProjectData>();
        data->items.append(item);
        snapshot = model::ProjectSnapshot(std::move(data));
    }
};

void BM_LayoutText(benchmark::State& state)
{
    const Scene scene;
    const model::EvalContext context(scene.snapshot, 1, 0.0);
    for (auto _ : state) {
        detail::TextLayout layout = detail::layoutText(context, scene.layer);
        benchmark::DoNotOptimize(layout.glyphs.data());
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    // One extra layout after the loop, outside the timed region, supplies the line count.
    state.counters["lines"] = detail::layoutText(context, scene.layer).lineCount;
}

void BM_DrawText(benchmark::State& state)
{
    const Scene scene;
    const model::EvalContext context(scene.snapshot, 1, 0.0);
    // The text is laid out once, so each iteration times only building the glyphs' vector items
    // and rasterising them.
    const detail::TextLayout layout = detail::layoutText(context, scene.layer);
    const QRect target(0, 0, 1920, 1080);
    const QTransform toGrid = QTransform::fromTranslate(30, 30);
    for (auto _ : state) {
        const detail::VectorItems items = detail::textVectorItems(layout);
        qv::core::FrameBuffer frame = detail::rasterizeVectorItems(items, toGrid, target);
        benchmark::DoNotOptimize(&frame);
    }
    // One more call after the loop, outside the timing, supplies the item count.
    state.counters["items"] = double(detail::textVectorItems(layout).size());
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

} // namespace

BENCHMARK(BM_LayoutText)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_DrawText)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv)
{
    // Fonts need the application object; no window is shown.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // It is constructed before benchmark::Initialize, so Qt removes its own options from argv
    // first, and it stays alive through every run.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
