// The footage check that runs before every render and every frame the console program answers: a composition of one
// clip in projects of 10 and of 2,000 footage items. The check follows the composition, so both cost the same.
#include "media/file_key.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "services/footage_manager.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Footage items of files that are there and already probed, and one composition showing the first of them.
qv::model::ProjectSnapshot projectOfClips(int clips, const QString& folder)
{
    using namespace qv::model;
    auto data = std::make_shared<ProjectData>();
    auto composition = std::make_shared<Composition>();
    composition->id = 1;
    composition->size = QSize(64, 48);
    auto compItem = std::make_shared<Item>();
    compItem->id = 1;
    compItem->type = ItemTypeComposition;
    compItem->name = QStringLiteral("Comp");
    compItem->composition = composition;
    data->items.append(compItem);
    for (int i = 0; i < clips; ++i) {
        const QString path = folder + QStringLiteral("/clip%1.mp4").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("clip") != 4)
            return ProjectSnapshot();
        file.close();
        const qv::media::FileKey key = qv::media::fileKey(path);
        auto item = std::make_shared<Item>();
        item->id = 100 + i;
        item->type = ItemTypeFootage;
        item->name = QStringLiteral("clip%1.mp4").arg(i);
        item->footage.kind = FootageKindVideo;
        item->footage.path = path;
        item->footage.width = 64;
        item->footage.height = 48;
        item->footage.duration = 1.0;
        item->footage.frameRate = FrameRate{30, 1};
        item->footage.hasVideo = true;
        item->footage.fileSize = key.size;
        item->footage.fileModified = key.modified;
        data->items.append(item);
    }
    Layer layer = schema::makeLayer(LayerTypeFootage);
    layer.id = 10;
    layer.source = 100;
    layer.out = composition->duration;
    composition->layers.append(std::make_shared<const Layer>(layer));
    return ProjectSnapshot(data);
}

void footageCheckBeforeAFrame(benchmark::State& state)
{
    QTemporaryDir folder;
    const qv::model::ProjectSnapshot snapshot = projectOfClips(int(state.range(0)), folder.path());
    if (!folder.isValid() || snapshot->items.size() != state.range(0) + 1) {
        state.SkipWithError("cannot write the clips");
        return;
    }
    qv::model::Project project;
    project.reset(snapshot);
    qv::services::FootageManager footage(&project, nullptr);
    for (auto _ : state) {
        const qv::services::FootageStatus status = footage.refreshFootageFiles({1});
        benchmark::DoNotOptimize(status.missing.size());
    }
    footage.shutdown();
}

} // namespace

BENCHMARK(footageCheckBeforeAFrame)->ArgName("items")->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
