// Reading a large project file (100 compositions of 100 keyed, masked layers) beside a bare QJsonDocument parse of
// the same bytes, run turn about in one benchmark.
#include "model/composition.h"
#include "model/file/project_json.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include "interleaved.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QPointF>

#include <memory>

using namespace qv::model;

namespace {

Keyframe key(double t, const QVariant& v)
{
    Keyframe k;
    k.t = t;
    k.v = v;
    return k;
}

// A solid with keyed position and rotation: about 2.8 KB of indented text, as in a working project.
Layer templateLayer()
{
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.out = 10.0;
    QList<Keyframe> position;
    QList<Keyframe> rotation;
    for (int i = 0; i <= 2; ++i) {
        position.append(key(i * 5.0, QPointF(100 * i, 50 * (i % 3))));
        rotation.append(key(i * 5.0, 15.0 * i));
    }
    findMutableProperty(layer.transform, u"position")->setKeyframes(position);
    findMutableProperty(layer.transform, u"rotation")->setKeyframes(rotation);
    return layer;
}

QByteArray projectBytes(int compositions, int layers)
{
    const Layer base = templateLayer();
    auto data = std::make_shared<ProjectData>();
    Id nextId = compositions + 2;
    const Id solidId = compositions + 1;
    for (Id compId = 1; compId <= compositions; ++compId) {
        auto composition = std::make_shared<Composition>();
        composition->id = compId;
        for (int i = 0; i < layers; ++i) {
            Layer layer = base;
            layer.id = nextId++;
            layer.source = solidId;
            layer.name = QStringLiteral("Layer %1").arg(i);
            composition->layers.append(std::make_shared<const Layer>(std::move(layer)));
        }
        auto item = std::make_shared<Item>();
        item->id = compId;
        item->type = ItemTypeComposition;
        item->name = QStringLiteral("Comp %1").arg(compId);
        item->composition = composition;
        data->items.append(item);
    }
    auto solid = std::make_shared<Item>();
    solid->id = solidId;
    solid->type = ItemTypeSolid;
    solid->solidSize = QSize(1920, 1080);
    data->items.append(solid);
    return toJson(ProjectSnapshot(data), QString(), nextId);
}

void readProject(benchmark::State& state)
{
    const QByteArray bytes = projectBytes(100, 100);
    bool ok = true;
    // Reading runs on the calling thread alone: its processor time is its cost, also on a loaded machine.
    bench::interleaved<bench::ThreadCpuClock>(
        state, [] {},
        [&] {
            ProjectSnapshot snapshot;
            QStringList messages;
            qint64 nextId = 0;
            ok = ok && fromJsonBytes(bytes, &snapshot, &messages, Strictness::Lenient, QString(), &nextId) &&
                 messages.isEmpty();
            benchmark::DoNotOptimize(snapshot);
        },
        [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes)); });
    if (!ok)
        state.SkipWithError("the project did not read back cleanly");
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

} // namespace

BENCHMARK(readProject)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
