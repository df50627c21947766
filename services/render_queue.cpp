/*
 * Keeps the queue's list of render items on its owner thread and answers questions about their
 * output paths, frame ranges and problems, each time against a fresh project snapshot. Each edit
 * finds its item by id with indexOf and refuses busy items (those rendering or in the current
 * run's set). It then re-derives the composition name, output size and queued/needs-output status
 * with refreshItem, sets the modified flag and emits itemsChanged. Project changes refresh idle
 * items the same way. Ids come from a counter that insertItem advances and loadJson moves past the
 * highest loaded id.
 */
#include "services/render_queue.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "services/output_module_templates.h"
#include "services/output_paths.h"
#include "services/preview_engine.h"
#include "services/render_item_json.h"
#include "services/render_queue_p.h"
#include "services/services_text_p.h"
#include "services/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace qv::services {

namespace {

// The item's range against the snapshot; an invalid one when its composition is gone.
RenderRange rangeIn(const RenderItem& item, const model::ProjectSnapshot& snapshot)
{
    if (const model::Composition* composition = snapshot.compositionById(item.comp))
        return computeRenderRange(item, *composition);
    return {};
}

// Wipes whatever an earlier run left on the item, so an inserted or duplicated copy starts as a
// fresh queued item (refreshItem may still turn it into needs-output).
void resetRunState(RenderItem& item)
{
    item.status = StatusQueued;
    item.resolvedPath.clear();
    item.log.clear();
    item.started = QDateTime();
    item.finished = QDateTime();
    item.framesTotal = 0;
    item.framesDone = 0;
    item.elapsedSeconds = 0.0;
}

} // namespace

QString itemOutputPath(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& folder,
                       const QString& projectName, const QDateTime& time)
{
    // The name is looked up only when the id still names a composition; otherwise the item's
    // remembered compName is used.
    const model::Item* compItem = snapshot.compositionById(item.comp) ? snapshot.itemById(item.comp) : nullptr;
    const RenderRange range = rangeIn(item, snapshot);
    OutputPathContext context;
    context.compName = compItem ? compItem->name : item.compName;
    context.projectName = projectName;
    context.baseFolder = folder;
    // The output size wins when valid, so path placeholders see the resized size rather than the
    // render size.
    context.size = range.outputSize.isValid() ? range.outputSize : range.renderSize;
    context.frameRate = range.frameRate;
    context.time = time;
    return resolveOutputPath(item.path, item.output, context);
}

RenderQueue::RenderQueue(model::Project* project, FootageManager* footage, PreviewEngine* preview, TaskManager* tasks,
                         QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this))
{
    qRegisterMetaType<RenderProgress>();
    qRegisterMetaType<QueueReport>();
    d->project = project;
    d->footage = footage;
    d->preview = preview;
    d->tasks = tasks;
    // Fixed for the queue's life: a run must not change its parallelism halfway.
    d->framesInFlight = std::max(1, preview ? preview->previewThreads() : settings::previewThreads());
    workerPool(d->framesInFlight + 2);
    // Without a project nothing refreshes items on changes, and snapshot() hands back an empty
    // snapshot.
    if (project) {
        connect(project, &model::Project::changed, this,
                [this](const model::ChangeSet& change) { d->onProjectChanged(change); });
    }
}

RenderQueue::~RenderQueue()
{
    // Runs while d is still alive, before the unique_ptr destroys Private.
    shutdown();
}

model::ProjectSnapshot RenderQueue::Private::snapshot() const
{
    // An empty snapshot finds no composition, so addComposition returns 0 and every range comes
    // back invalid.
    return project ? project->snapshot() : model::ProjectSnapshot();
}

// Touches only the queued and needs-output statuses; done, failed and others stay as they are.
// Example: path "  " trims to empty, so Queued becomes NeedsOutput; setting "out.mp4" later turns
// it back to Queued. A deleted composition leaves the last known name and size in place. Returns
// whether anything changed.
bool RenderQueue::Private::refreshItem(RenderItem& item, const model::ProjectSnapshot& snapshot)
{
    // A whole copy, so the final comparison catches a change to any field.
    const RenderItem before = item;
    if (const model::Composition* composition = snapshot.compositionById(item.comp)) {
        item.compName = snapshot.itemById(item.comp)->name;
        item.outputSize = computeRenderRange(item, *composition).outputSize;
    }
    const bool blank = item.path.trimmed().isEmpty();
    if (blank && item.status == StatusQueued)
        item.status = StatusNeedsOutput;
    else if (!blank && item.status == StatusNeedsOutput)
        item.status = StatusQueued;
    return !(item == before);
}

bool RenderQueue::Private::isBusy(const RenderItem& item) const
{
    // An item of a running run counts as busy even before the run reaches it.
    return item.status == StatusRendering || (running && runSet.contains(item.id));
}

int RenderQueue::Private::indexOf(model::Id id) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    // -1 is what every caller tests for "not in the queue".
    return -1;
}

void RenderQueue::Private::onProjectChanged(const model::ChangeSet& change)
{
    // Reset-direction changes are skipped, and a closed or empty queue has nothing to refresh.
    if (closed || items.isEmpty() || change.direction == model::ChangeDirectionReset)
        return;
    const model::ProjectSnapshot current = snapshot();
    bool changed = false;
    for (RenderItem& item : items) {
        if (item.status == StatusRendering || (running && runSet.contains(item.id)))
            continue;
        // refreshItem comes first so it still runs for every item once changed is already true.
        changed = refreshItem(item, current) || changed;
    }
    if (changed)
        emit q->itemsChanged();
}

QString RenderQueue::Private::defaultOutputFolder() const
{
    const QString folder = settings::outputDefaultFolder();
    // An absolute setting is used as it stands.
    if (!folder.isEmpty() && !QDir::isRelativePath(folder))
        return folder;
    QString beside;
    if (!projectPath.isEmpty()) {
        beside = QFileInfo(projectPath).absolutePath();
    } else {
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        beside = movies.isEmpty() ? QDir::homePath() : movies;
    }
    // A relative folder lies where an empty one would put the output, never in the folder the program started in.
    return folder.isEmpty() ? beside : QDir::cleanPath(QDir(beside).filePath(folder));
}

QString RenderQueue::Private::projectName() const
{
    // completeBaseName keeps inner dots: "clip.v2.qv" gives "clip.v2".
    return projectPath.isEmpty() ? serviceText("Untitled") : QFileInfo(projectPath).completeBaseName();
}

const QList<RenderItem>& RenderQueue::items() const
{
    return d->items;
}

const RenderItem* RenderQueue::item(model::Id id) const
{
    const int index = d->indexOf(id);
    // The pointer points into the list, so a later insert or removal may invalidate it.
    return index < 0 ? nullptr : &d->items.at(index);
}

model::Id RenderQueue::insertItem(const RenderItem& item, int index)
{
    RenderItem copy = item;
    // Always a new id, even when the given item carries one, so duplicates never share an id.
    copy.id = d->nextId++;
    resetRunState(copy);
    copy.output.normalize();
    Private::refreshItem(copy, d->snapshot());
    // Example: index -1, or 9 in a queue of 3, appends at position 3.
    if (index < 0 || index > d->items.size())
        index = int(d->items.size());
    d->items.insert(index, copy);
    d->modified = true;
    emit itemsChanged();
    return copy.id;
}

model::Id RenderQueue::addComposition(model::Id comp, const QString& moduleTemplate, const QString& fileName)
{
    // 0 is the id that signals failure to callers.
    if (!d->snapshot().compositionById(comp))
        return 0;
    RenderItem item;
    item.comp = comp;
    renderSettingsTemplate(QStringLiteral("Best"), item.settings);
    // An empty or unknown template name falls back to the H.264 template.
    if (moduleTemplate.isEmpty() || !outputModuleTemplate(moduleTemplate, item.output))
        outputModuleTemplate(QStringLiteral("H.264 High Quality"), item.output);
    item.path = fileName.isEmpty() ? QStringLiteral("{comp}") : fileName;
    item.conflict = ConflictIncrement;
    return insertItem(item);
}

model::Id RenderQueue::duplicateItem(model::Id id)
{
    const int index = d->indexOf(id);
    if (index < 0)
        return 0;
    // The copy lands right after the original; busy items may be duplicated.
    return insertItem(d->items.at(index), index + 1);
}

bool RenderQueue::removeItem(model::Id id)
{
    const int index = d->indexOf(id);
    if (index < 0 || d->isBusy(d->items.at(index)))
        return false;
    d->items.removeAt(index);
    d->modified = true;
    emit itemsChanged();
    return true;
}

bool RenderQueue::moveItem(model::Id id, int index)
{
    const int from = d->indexOf(id);
    if (from < 0)
        return false;
    // Example: with 5 items, index 9 becomes 4 and -2 becomes 0; a move to the same place returns
    // true without marking the queue modified.
    const int to = std::clamp(index, 0, int(d->items.size()) - 1);
    if (to == from)
        return true;
    d->items.move(from, to);
    d->modified = true;
    emit itemsChanged();
    return true;
}

bool RenderQueue::setOutputModule(model::Id id, const OutputModule& module)
{
    const int index = d->indexOf(id);
    if (index < 0 || d->isBusy(d->items.at(index)))
        return false;
    OutputModule normalized = module;
    // Normalised before comparing, so a module that normalises to the stored one is no change.
    normalized.normalize();
    RenderItem& item = d->items[index];
    if (item.output == normalized)
        return true;
    item.output = normalized;
    // Any real edit puts even a done or failed item back to queued; refreshItem then demotes it to
    // needs-output if its path is blank.
    item.status = StatusQueued;
    Private::refreshItem(item, d->snapshot());
    d->modified = true;
    emit itemsChanged();
    return true;
}

bool RenderQueue::setOutput(model::Id id, const QString& path, ConflictPolicy conflict)
{
    const int index = d->indexOf(id);
    if (index < 0 || d->isBusy(d->items.at(index)))
        return false;
    RenderItem& item = d->items[index];
    // Unchanged values succeed without setting modified or emitting.
    if (item.path == path && item.conflict == conflict)
        return true;
    item.path = path;
    item.conflict = conflict;
    item.status = StatusQueued;
    Private::refreshItem(item, d->snapshot());
    d->modified = true;
    emit itemsChanged();
    return true;
}

bool RenderQueue::setRenderSettings(model::Id id, const RenderSettings& settings)
{
    const int index = d->indexOf(id);
    if (index < 0 || d->isBusy(d->items.at(index)))
        return false;
    RenderSettings stored = settings;
    if (stored.resolution == ResolutionAuto)
        stored.resolution = ResolutionFull;
    RenderItem& item = d->items[index];
    if (item.settings == stored)
        return true;
    item.settings = stored;
    item.status = StatusQueued;
    Private::refreshItem(item, d->snapshot());
    d->modified = true;
    emit itemsChanged();
    return true;
}

bool RenderQueue::setStatus(model::Id id, RenderStatus status)
{
    const int index = d->indexOf(id);
    // Only a run may mark an item rendering.
    if (index < 0 || status == StatusRendering || d->isBusy(d->items.at(index)))
        return false;
    RenderItem& item = d->items[index];
    if (item.status == status)
        return true;
    item.status = status;
    // Refreshing afterwards means setting Queued on an item with a blank path ends as NeedsOutput.
    Private::refreshItem(item, d->snapshot());
    d->modified = true;
    emit itemsChanged();
    emit itemChanged(id);
    return true;
}

void RenderQueue::clear()
{
    // A running queue keeps its items; the call does nothing.
    if (d->running)
        return;
    const bool hadItems = !d->items.isEmpty();
    d->items.clear();
    // An empty queue has nothing to save, so it counts as clean.
    d->modified = false;
    if (hadItems)
        emit itemsChanged();
}

bool RenderQueue::isModified() const
{
    return d->modified;
}

void RenderQueue::setClean()
{
    d->modified = false;
}

void RenderQueue::setProjectPath(const QString& path)
{
    d->projectPath = path;
}

QString RenderQueue::defaultOutputFolder() const
{
    return d->defaultOutputFolder();
}

QString RenderQueue::projectName() const
{
    return d->projectName();
}

QString RenderQueue::resolvedOutputPath(const RenderItem& item) const
{
    // A null time: the path resolves without a render start time.
    return itemOutputPath(item, d->snapshot(), d->defaultOutputFolder(), d->projectName(), QDateTime());
}

RenderRange RenderQueue::renderRange(const RenderItem& item) const
{
    return rangeIn(item, d->snapshot());
}

QStringList RenderQueue::checkItem(const RenderItem& item) const
{
    // One snapshot serves both the path and the problem check, so they see the same project.
    const model::ProjectSnapshot snapshot = d->snapshot();
    const QString path = itemOutputPath(item, snapshot, d->defaultOutputFolder(), d->projectName(), QDateTime());
    // The folder check writes and removes a temporary file, so this touches the disk.
    return renderProblems(item, snapshot, path);
}

QStringList RenderQueue::itemProblems(model::Id id) const
{
    const RenderItem* found = item(id);
    // A missing item reports a problem, so an empty list still means the item can render.
    if (!found)
        return {serviceText("The item is not in the queue.")};
    return checkItem(*found);
}

QJsonArray RenderQueue::toJson() const
{
    return renderQueueToJson(d->items);
}

bool RenderQueue::loadJson(const QJsonArray& array, QStringList* warnings)
{
    if (d->running)
        return false;
    const model::ProjectSnapshot snapshot = d->snapshot();
    // Replaces the whole list; loaded items keep their ids.
    d->items = renderQueueFromJson(array, warnings);
    d->nextId = 1;
    for (RenderItem& item : d->items) {
        Private::refreshItem(item, snapshot);
        // Example: loaded ids 3 and 7 leave nextId at 8, so new items cannot collide.
        d->nextId = std::max(d->nextId, item.id + 1);
    }
    // Freshly loaded items match their source, so the queue starts clean.
    d->modified = false;
    emit itemsChanged();
    return true;
}

} // namespace qv::services
