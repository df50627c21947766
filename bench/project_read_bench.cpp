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
#include "project_fixture.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QPointF>

#include <memory>

using namespace qv::model;

namespace {

// A solid with keyed position and rotation: about 2.8 KB of indented text, as in a working project.
Layer templateLayer()
{
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.out = 10.0;
    QList<Keyframe> position;
    QList<Keyframe> rotation;
    for (int i = 0; i <= 2; ++i) {
        position.append(bench::key(i * 5.0, QPointF(100 * i, 50 * (i % 3))));
        rotation.append(bench::key(i * 5.0, 15.0 * i));
    }
    findMutableProperty(layer.transform, u"position")->setKeyframes(position);
    findMutableProperty(layer.transform, u"rotation")->setKeyframes(rotation);
    return layer;
}

QByteArray projectBytes(int compositions, int layers)
{
    Id nextId = 0;
    const ProjectSnapshot snapshot = bench::gridProject(
        compositions, layers, templateLayer(), [](Layer&, Id, int, Id&) {}, &nextId);
    return toJson(snapshot, QString(), nextId);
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
