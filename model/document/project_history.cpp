// Undo history, batches, clean state, reset, load and save of the project document.

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/file/project_json.h"
#include "model/item.h"
#include "model/layer.h"

#include <algorithm>
#include <utility>

namespace qv::model {

namespace {

// Recurses into each node's contents, so nested groups are covered; an empty list yields 0.
Id largestNodeId(const QList<ShapeNode>& nodes)
{
    Id largest = 0;
    for (const ShapeNode& node : nodes)
        largest = std::max({largest, node.id, largestNodeId(node.contents)});
    return largest;
}

// The largest id anything in the project carries: items, layers and every part a layer owns.
Id largestProjectId(const ProjectData& data)
{
    Id largest = 0;
    for (const auto& item : data.items) {
        largest = std::max(largest, item->id);
        // Items without a composition own no layers, so only their own id counts.
        if (!item->composition)
            continue;
        for (const auto& layer : item->composition->layers) {
            largest = std::max({largest, layer->id, largestNodeId(layer->contents)});
            for (const Mask& mask : layer->masks)
                largest = std::max(largest, mask.id);
            for (const Effect& effect : layer->effects)
                largest = std::max(largest, effect.id);
            for (const TextAnimator& animator : layer->text.animators) {
                largest = std::max(largest, animator.id);
                for (const RangeSelector& selector : animator.selectors)
                    largest = std::max(largest, selector.id);
            }
        }
    }
    return largest;
}

} // namespace

// --- History bookkeeping

void Project::Private::appendHistoryEntry(const QString& label)
{
    // Redo steps after the current entry are discarded first. With five entries at index 2,
    // entries 3 and 4 go, and the new entry becomes index 3.
    history.erase(history.begin() + historyIndex + 1, history.end());
    history.append({label, current});
    ++historyIndex;
    // The limit counts undo steps, not entries, so up to undoLimit + 1 entries stay. With limit 2
    // and four entries, the oldest is dropped and the index moves down with it.
    while (undoLimit < history.size() - 1) {
        history.removeFirst();
        --historyIndex;
    }
}

void Project::Private::checkClean()
{
    // Compares object identity, not content: the state is clean only while current is the very
    // object stored by markClean.
    const bool now = cleanSnapshot == current;
    // cleanChanged fires only when the state flips.
    if (now == clean)
        return;
    clean = now;
    emit q->cleanChanged(now);
}

void Project::Private::restoreSnapshot(const std::shared_ptr<const ProjectData>& snapshot, int direction,
                                       const QString& label)
{
    // The diff runs before current is replaced, and listeners hear nothing when the two snapshots
    // differ in no way.
    ChangeSet change = diffSnapshots(ProjectSnapshot(current), ProjectSnapshot(snapshot), &expressionCache);
    current = snapshot;
    if (!change.isEmpty())
        emitChanged(std::move(change), direction, label);
}

// --- Undo and redo

bool Project::undo()
{
    // While a batch is open, history does not move. Index 0 is the opening state, so there is
    // nothing before it to undo.
    if (d->batchDepth > 0 || d->historyIndex == 0)
        return false;
    // An undo reports the step it takes back.
    const QString label = d->history.at(d->historyIndex).label;
    --d->historyIndex;
    d->restoreSnapshot(d->history.at(d->historyIndex).snapshot, ChangeDirectionUndo, label);
    emit undoStateChanged();
    d->checkClean();
    return true;
}

bool Project::redo()
{
    // The entry after the current one must exist.
    if (d->batchDepth > 0 || d->historyIndex + 1 >= d->history.size())
        return false;
    ++d->historyIndex;
    const Private::HistoryEntry entry = d->history.at(d->historyIndex);
    d->restoreSnapshot(entry.snapshot, ChangeDirectionRedo, entry.label);
    emit undoStateChanged();
    d->checkClean();
    return true;
}

bool Project::jumpToHistory(int index)
{
    if (d->batchDepth > 0 || index < 0 || index >= d->history.size())
        return false;
    if (index == d->historyIndex)
        return true;
    // However many entries lie between, one diff from the current state to the target reaches
    // listeners.
    const int direction = index < d->historyIndex ? ChangeDirectionUndo : ChangeDirectionRedo;
    d->historyIndex = index;
    // A jump reports the entry it lands on, also when it goes back.
    const Private::HistoryEntry entry = d->history.at(index);
    d->restoreSnapshot(entry.snapshot, direction, entry.label);
    emit undoStateChanged();
    d->checkClean();
    return true;
}

bool Project::canUndo() const
{
    // Mirrors the checks in undo, so it answers true exactly when undo would act.
    return d->batchDepth == 0 && d->historyIndex >= 1;
}

bool Project::canRedo() const
{
    return d->batchDepth == 0 && d->historyIndex + 1 < d->history.size();
}

QString Project::undoText() const
{
    // The current entry's label names the step an undo would take back.
    return d->historyIndex >= 1 ? d->history.at(d->historyIndex).label : QString();
}

QString Project::redoText() const
{
    return d->historyIndex + 1 < d->history.size() ? d->history.at(d->historyIndex + 1).label : QString();
}

QStringList Project::historyLabels() const
{
    QStringList labels;
    labels.reserve(d->history.size());
    for (const Private::HistoryEntry& entry : std::as_const(d->history))
        labels.append(entry.label);
    return labels;
}

int Project::historyIndex() const
{
    return d->historyIndex;
}

void Project::setUndoLimit(int limit)
{
    // A limit below 1 is raised to 1.
    d->undoLimit = std::max(limit, 1);
    bool removed = false;
    // Drop the oldest steps first; only when the current entry is the oldest do redo steps go.
    while (d->undoLimit < d->history.size() - 1 && d->historyIndex >= 1) {
        d->history.removeFirst();
        --d->historyIndex;
        removed = true;
    }
    // Reached only when the current entry is the first one and too many remain. The redo tail is
    // cut, keeping the current entry plus undoLimit later ones: limit 1 with four entries leaves
    // two.
    if (d->undoLimit < d->history.size() - 1) {
        d->history.resize(d->undoLimit + 1);
        removed = true;
    }
    if (removed)
        emit undoStateChanged();
}

// --- Batches

void Project::beginBatch(const QString& label, int mode)
{
    // Only the outermost begin records the start state, label and mode; labels and modes passed to
    // nested calls are ignored.
    if (d->batchDepth == 0) {
        d->batchStart = d->current;
        d->batchLabel = label;
        d->batchMode = mode;
    }
    ++d->batchDepth;
}

bool Project::endBatch()
{
    if (d->batchDepth < 1)
        return false;
    // Inner ends only unwind one level and report false.
    if (--d->batchDepth > 0)
        return false;
    const std::shared_ptr<const ProjectData> start = std::exchange(d->batchStart, nullptr);
    // Same object as at the start: nothing was written during the batch.
    if (start == d->current)
        return false;
    ChangeSet change = diffSnapshots(ProjectSnapshot(start), ProjectSnapshot(d->current), &d->expressionCache);
    if (change.isEmpty()) {
        // The edits cancelled each other out: keep the start object so the clean check still recognises it.
        d->current = start;
        return false;
    }
    // The whole batch becomes a single history entry under the outermost label.
    d->appendHistoryEntry(d->batchLabel);
    // Only in NotifyAtEnd mode are listeners told here, with the whole batch as one change.
    if (d->batchMode == NotifyAtEnd)
        d->emitChanged(std::move(change), ChangeDirectionEdit, d->batchLabel);
    emit undoStateChanged();
    d->checkClean();
    return true;
}

void Project::cancelBatch()
{
    if (d->batchDepth < 1)
        return;
    // Cancelling unwinds every nesting level at once, and no history entry is added.
    d->batchDepth = 0;
    const std::shared_ptr<const ProjectData> start = std::exchange(d->batchStart, nullptr);
    if (start == d->current)
        return;
    if (d->batchMode == NotifyAtEnd)
        d->current = start; // listeners never saw the steps
    else
        d->restoreSnapshot(start, ChangeDirectionEdit, d->batchLabel);
}

bool Project::isInBatch() const
{
    return d->batchDepth > 0;
}

// --- Clean state

void Project::markClean()
{
    // Remembers the current object itself; isClean and checkClean compare against this pointer.
    d->cleanSnapshot = d->current;
    d->checkClean();
}

bool Project::isClean() const
{
    return d->cleanSnapshot == d->current;
}

void Project::clearUndoHistory()
{
    // Keeps only the current state as the single entry; the clean snapshot is left untouched.
    d->history = {{QStringLiteral("Open"), d->current}};
    d->historyIndex = 0;
    emit undoStateChanged();
}

// --- Footage status outside the history

bool Project::updateFootageFiles(const QHash<Id, ItemFootage>& records, bool probedFacts)
{
    d->lastError.clear();
    const ProjectSnapshot before(d->current);
    // Every record is checked before anything is patched, so a bad record leaves the project
    // unchanged.
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const Item* item = before.itemById(it.key());
        if (!item || item->type != ItemTypeFootage) {
            d->lastError = notFootageMessage(item, it.key());
            return false;
        }
        if (it->path.isEmpty()) {
            d->lastError = QStringLiteral("Footage needs a file path.");
            return false;
        }
    }

    // One patched copy per stored object, so states that were one object (current, clean, an entry) stay one.
    QHash<const ProjectData*, std::shared_ptr<const ProjectData>> patched;
    const auto patch = [&](const std::shared_ptr<const ProjectData>& state) -> std::shared_ptr<const ProjectData> {
        // A missing state, such as no open batch start, passes through as it is.
        if (!state)
            return state;
        // A state already seen gets the same result, keeping shared objects shared.
        if (const auto found = patched.constFind(state.get()); found != patched.cend())
            return *found;
        // The project copy is made lazily, only once an item really changes. Other items stay
        // shared with the original.
        std::shared_ptr<ProjectData> copy;
        for (qsizetype i = 0; i < state->items.size(); ++i) {
            const Item& item = *state->items.at(i);
            const auto record = records.constFind(item.id);
            if (record == records.cend() || item.type != ItemTypeFootage)
                continue;
            // A state pointing the item at another file (before a relink, say) says nothing about this one.
            if (item.footage.path != before.itemById(item.id)->footage.path)
                continue;
            ItemFootage footage = item.footage;
            footage.path = record->path;
            footage.missing = record->missing;
            footage.unreadable = record->unreadable;
            footage.fileSize = record->fileSize;
            footage.fileModified = record->fileModified;
            if (probedFacts)
                copyProbedFacts(footage, *record);
            // Status equal to what is stored produces no copy.
            if (footage == item.footage)
                continue;
            if (!copy)
                copy = std::make_shared<ProjectData>(*state);
            auto clone = std::make_shared<Item>(item);
            clone->footage = std::move(footage);
            copy->items[i] = std::move(clone);
        }
        std::shared_ptr<const ProjectData> result = copy ? std::shared_ptr<const ProjectData>(copy) : state;
        patched.insert(state.get(), result);
        return result;
    };

    const std::shared_ptr<const ProjectData> current = patch(d->current);
    // Nothing changed in the current state, so history, clean state and listeners are left alone.
    if (current == d->current)
        return true;
    // Patching every entry keeps undo and redo from bringing back an older file status, and no new
    // entry is added for this update.
    for (Private::HistoryEntry& entry : d->history)
        entry.snapshot = patch(entry.snapshot);
    d->cleanSnapshot = patch(d->cleanSnapshot);
    // An open batch's start too: its step then holds the batch's own edits only.
    d->batchStart = patch(d->batchStart);
    d->restoreSnapshot(current, ChangeDirectionEdit, QStringLiteral("Update Footage Status"));
    // Current and clean state were patched through the same map, so a clean project stays clean.
    d->checkClean();
    return true;
}

// --- Reset, load and save

void Project::reset(const ProjectSnapshot& snapshot)
{
    // Kept so listeners can be told what differs from the project being replaced.
    const ProjectSnapshot before(d->current);
    // An open batch is dropped without being committed.
    d->batchDepth = 0;
    d->batchStart.reset();
    d->current = snapshot.shared();
    const QString label = d->current->items.isEmpty() ? QStringLiteral("New Project") : QStringLiteral("Open");
    d->history = {{label, d->current}};
    d->historyIndex = 0;
    d->cleanSnapshot = d->current;
    // nextId never goes down and ends at least one past every id in the new data: with a largest
    // id of 41 and nextId 10, it becomes 42.
    d->nextId = std::max(d->nextId, largestProjectId(*d->current) + 1);

    // The keys are copied before clearing, so each stored error gets a cleared signal.
    const QList<PropertyRef> errors = d->expressionErrors.keys();
    d->expressionErrors.clear();
    for (const PropertyRef& ref : errors)
        emit expressionErrorChanged(ref, QString());

    // projectReset is emitted before the change describing the new content.
    emit projectReset();
    ChangeSet change = diffSnapshots(before, snapshot, &d->expressionCache);
    // Nothing of the old project is diffed again; its remembered objects can go.
    d->expressionCache.clear();
    // Listeners see a reset with no undo label, whatever the diff set.
    change.direction = ChangeDirectionReset;
    change.label.clear();
    emit changed(change);
    emit undoStateChanged();
    d->checkClean();
}

bool Project::loadFromJson(const QByteArray& json, QStringList* warnings, const QString& baseFolder)
{
    d->lastError.clear();
    QStringList ownWarnings;
    // When the caller passes no list, the reader's messages go to a local one.
    QStringList* messages = warnings ? warnings : &ownWarnings;
    // Counts the caller's existing entries, so only messages added by the reader are considered.
    const qsizetype known = messages->size();
    ProjectSnapshot loaded;
    qint64 counter = 0;
    if (!fromJsonBytes(json, &loaded, messages, Strictness::Lenient, baseFolder, &counter)) {
        // The reader appends its error last; the caller's earlier warnings are not ours to report.
        d->lastError = messages->size() > known ? messages->last() : QStringLiteral("The project could not be read.");
        return false;
    }
    // The counter from the file raises nextId, and reset then also raises it past the largest id
    // found in the data.
    d->nextId = std::max(d->nextId, counter);
    reset(loaded);
    return true;
}

QByteArray Project::saveToJson(const QString& baseFolder) const
{
    // nextId is written out, so ids handed out after loading continue from it.
    return toJson(snapshot(), baseFolder, d->nextId);
}

} // namespace qv::model
