// What one playback block of a busy composition's sound costs: many footage layers, each fetched, resampled,
// enveloped and summed, then the limiter over the block.
#include "render/audio_mix.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/footage_provider.h"

#include <benchmark/benchmark.h>

#include <QPointF>
#include <QSize>

#include <cmath>
#include <memory>
#include <vector>

using namespace qv;
using namespace qv::model;

namespace {

constexpr Id kCompId = 1;
constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kLayers = 20;

// A 1 kHz sine from a table of one period, so the provider costs no more than a copy.
class SineProvider : public render::FootageProvider
{
public:
    SineProvider()
    {
        for (int i = 0; i < kPeriod; ++i)
            m_period[i] = 0.04f * float(std::sin(2.0 * M_PI * i / kPeriod));
    }

    core::FrameBuffer frame(const Item&, double, const QSize&, const std::atomic<bool>*) override { return {}; }

    void audio(const Item&, qint64 startFrame, int frameCount, int, float* output) override
    {
        qint64 phase = ((startFrame % kPeriod) + kPeriod) % kPeriod;
        for (int i = 0; i < frameCount; ++i) {
            output[2 * i] = m_period[phase];
            output[2 * i + 1] = m_period[phase];
            if (++phase == kPeriod)
                phase = 0;
        }
    }

private:
    static constexpr int kPeriod = 48;
    float m_period[kPeriod];
};

// Layers of their own clips at staggered start times and stretches near 100 %, so every layer resamples.
ProjectSnapshot footageComposition(bool keyedLevels)
{
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = kCompId;
    composition->duration = 600.0;
    for (int i = 0; i < kLayers; ++i) {
        auto clip = std::make_shared<Item>();
        clip->id = 100 + i;
        clip->type = ItemTypeFootage;
        clip->name = QStringLiteral("Clip %1").arg(i);
        clip->footage.kind = FootageKindAudio;
        clip->footage.duration = 600.0;
        clip->footage.hasAudio = true;
        data->items.append(clip);

        Layer layer = schema::makeLayer(LayerTypeFootage);
        layer.id = 1000 + i;
        layer.source = clip->id;
        layer.out = composition->duration;
        layer.startTime = -0.37 * i;
        layer.stretch = 95.0 + i * 0.5;
        Property* levels = layer.property(QStringLiteral("audio.levels"));
        if (keyedLevels) {
            Keyframe from;
            from.t = 0.0;
            from.v = QPointF(-3.0, -6.0);
            Keyframe to = from;
            to.t = 600.0;
            to.v = QPointF(-20.0, 0.0);
            levels->setKeyframes({from, to});
        } else {
            levels->setValue(QPointF(-3.0, -6.0));
        }
        composition->layers.append(std::make_shared<const Layer>(layer));
    }
    auto item = std::make_shared<Item>();
    item->id = kCompId;
    item->type = ItemTypeComposition;
    item->name = QStringLiteral("Comp");
    item->composition = composition;
    data->items.prepend(item); // ids ascend
    return ProjectSnapshot(data);
}

// Argument: levels keyframed (1) or static (0).
void mixBlock(benchmark::State& state)
{
    const ProjectSnapshot snapshot = footageComposition(state.range(0) != 0);
    SineProvider provider;
    std::vector<float> out(std::size_t(kBlock) * 2);
    qint64 block = 0;
    for (auto _ : state) {
        // Blocks follow each other as in playback, over about three minutes of the layers.
        const double time = 10.0 + double(block * kBlock) / kRate;
        block = (block + 1) % 8000;
        render::mixAudio(nullptr, snapshot, kCompId, time, kBlock, kRate, out.data(), &provider);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace

BENCHMARK(mixBlock)->ArgName("keyedLevels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
