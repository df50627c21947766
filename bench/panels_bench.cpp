// The project panel with a large project: the first fill of the tree, and what the user does most (an edit elsewhere in
// the project, a rename, a search keystroke), each of which has to stay well inside a frame or two.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/vocabulary.h"
#include "services/session.h"
#include "ui/kit/panel_context.h"
#include "ui/kit/search_field.h"
#include "ui/panels/project_panel.h"

#include "widget_bench_main.h"

#include <benchmark/benchmark.h>

#include <QSize>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QWidget>

#include <memory>

using namespace qv;

namespace {

constexpr int folderCount = 500;
constexpr int itemCount = 10000;
// Folders 1 .. 500, then solids; the last item is a composition holding one layer of the first solid.
constexpr model::Id firstSolid = folderCount + 1;
constexpr model::Id compId = itemCount;
constexpr model::Id layerId = itemCount + 1;

model::ProjectSnapshot largeProject()
{
    using namespace model;
    auto data = std::make_shared<ProjectData>();
    for (Id id = 1; id <= folderCount; ++id) {
        auto folder = std::make_shared<Item>();
        folder->id = id;
        folder->type = ItemTypeFolder;
        folder->name = QStringLiteral("Folder %1").arg(id);
        data->items.append(folder);
    }
    for (Id id = firstSolid; id < compId; ++id) {
        auto solid = std::make_shared<Item>();
        solid->id = id;
        solid->type = ItemTypeSolid;
        solid->name = QStringLiteral("Solid %1").arg(id);
        solid->parent = 1 + (id - firstSolid) % folderCount;
        solid->solidSize = QSize(1920, 1080);
        data->items.append(solid);
    }
    auto composition = std::make_shared<Composition>();
    composition->id = compId;
    Layer layer = schema::makeLayer(LayerTypeSolid);
    layer.id = layerId;
    layer.source = firstSolid;
    layer.name = QStringLiteral("Layer");
    layer.out = 10.0;
    composition->layers.append(std::make_shared<const Layer>(std::move(layer)));
    auto comp = std::make_shared<Item>();
    comp->id = compId;
    comp->type = ItemTypeComposition;
    comp->name = QStringLiteral("Comp");
    comp->parent = folderCount;
    comp->composition = composition;
    data->items.append(comp);
    return ProjectSnapshot(data);
}

struct Fixture
{
    Fixture()
    {
        session.project()->reset(largeProject());
        context.session = &session;
    }

    services::Session session;
    ui::PanelContext context;
};

int rowCount(const QTreeWidget* tree, bool visibleOnly)
{
    int count = 0;
    if (!tree)
        return count;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        count += !visibleOnly || !(*it)->isHidden() ? 1 : 0;
    return count;
}

// setContext on a new panel: the whole tree is built from the snapshot.
void firstFill(benchmark::State& state)
{
    Fixture fixture;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<ui::ProjectPanel>();
        state.ResumeTiming();
        panel->setContext(fixture.context);
        state.PauseTiming();
        rows = rowCount(panel->tree(), false);
        panel.reset();
        state.ResumeTiming();
    }
    if (rows != itemCount)
        state.SkipWithError("the tree does not show every item");
    state.counters["rows"] = double(rows);
}

// An opacity edit in the composition: the panel reacts, but no row changes and the tree must not be rebuilt.
void layerEdit(benchmark::State& state)
{
    Fixture fixture;
    ui::ProjectPanel panel;
    panel.setContext(fixture.context);
    QTreeWidgetItem* const before = panel.rowOf(firstSolid);
    if (!before) {
        state.SkipWithError("the tree was not filled");
        return;
    }
    model::Project& project = *fixture.session.project();
    double opacity = 50.0;
    for (auto _ : state) {
        opacity = opacity == 50.0 ? 60.0 : 50.0;
        project.editLayer(compId, layerId, QStringLiteral("Opacity"), [opacity](model::Layer& layer) {
            model::findMutableProperty(layer.transform, u"opacity")->setValue(opacity);
            return true;
        });
    }
    if (panel.rowOf(firstSolid) != before)
        state.SkipWithError("a layer edit rebuilt the tree");
}

// A rename of one solid: its row changes and sorts again within its folder.
void rename(benchmark::State& state)
{
    Fixture fixture;
    ui::ProjectPanel panel;
    panel.setContext(fixture.context);
    if (!panel.rowOf(firstSolid)) {
        state.SkipWithError("the tree was not filled");
        return;
    }
    model::Project& project = *fixture.session.project();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        project.setItemName(firstSolid, flip ? QStringLiteral("Zz renamed") : QStringLiteral("Solid renamed"));
    }
    const QTreeWidgetItem* row = panel.rowOf(firstSolid);
    if (!row || !row->text(ui::ProjectPanel::columnName).endsWith(QStringLiteral("renamed")))
        state.SkipWithError("the rename did not reach the row");
}

// One keystroke in the search field after its typing pause: every row is matched again.
void searchKeystroke(benchmark::State& state)
{
    Fixture fixture;
    ui::ProjectPanel panel;
    panel.setContext(fixture.context);
    auto* search = panel.widget() ? panel.widget()->findChild<ui::SearchField*>() : nullptr;
    if (!search || !panel.rowOf(firstSolid)) {
        state.SkipWithError("the panel has no search field or no rows");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // "Solid 12" then "Solid 123": the keystroke and its undo.
        search->setText(flip ? QStringLiteral("Solid 12") : QStringLiteral("Solid 123"));
        panel.applySearch();
    }
    const int shown = rowCount(panel.tree(), true);
    if (shown == 0 || shown >= itemCount)
        state.SkipWithError("the search did not filter the rows");
    state.counters["shownRows"] = double(shown);
}

} // namespace

BENCHMARK(firstFill)->Unit(benchmark::kMillisecond);
BENCHMARK(layerEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(rename)->Unit(benchmark::kMillisecond);
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The session keeps its settings and recovery files in private folders, and never shows a window.
    return bench::widgetBenchmarkMain(argc, argv, true);
}
