/*
 * Manages the project's item list (folders, compositions, solids and imported footage) through the
 * Project methods that create, delete, move and describe items. Each public method clears
 * lastError, checks its input against a snapshot of the current state, then edits a Draft and
 * hands it to d->commit with the label of one undo step. Failures leave a message in lastError and
 * return 0 or false. Draft copies an item, composition or layer only when it is about to be
 * written, so untouched parts stay shared with earlier states. Helpers in the anonymous namespace
 * work out which items a deletion reaches and which layers still use them.
 */
#include "model/document/project_items.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/property_ref.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

bool isFolderOrTop(const ProjectSnapshot& snapshot, Id folder)
{
    // Id 0 stands for the top level, which counts as a valid destination although no item carries
    // it.
    if (folder == 0)
        return true;
    const Item* item = snapshot.itemById(folder);
    return item && item->type == ItemTypeFolder;
}

QString missingFolderMessage(Id folder)
{
    return QStringLiteral("Folder %1 does not exist.").arg(folder);
}

QString missingItemMessage(Id item)
{
    return QStringLiteral("Item %1 does not exist.").arg(item);
}

bool isValidSolid(const QSize& size, const QColor& color)
{
    // Both sides must lie in 1..30000 inclusive; a 0 x 100 or 30001 x 100 solid is refused.
    const auto within = [](int value) { return value >= 1 && value <= 30000; };
    return within(size.width()) && within(size.height()) && color.isValid();
}

QString invalidSolidMessage()
{
    return QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour.");
}

QString defaultSolidName(const QColor& color)
{
    // QColor::name() gives the #rrggbb form, so pure red becomes "#ff0000 Solid".
    return QStringLiteral("%1 Solid").arg(color.name());
}

// Writes one item of the current project and commits; the caller has made every check.
bool editItem(Project::Private& d, Id id, const QString& label, const std::function<void(Item&)>& fn)
{
    // The draft resolves the id itself, so a missing item is reported here rather than by each
    // caller.
    Draft draft(&d);
    Item* item = draft.item(id);
    if (!item) {
        d.lastError = missingItemMessage(id);
        return false;
    }
    fn(*item);
    return d.commit(label, draft);
}

// A layer that played its footage to the end keeps doing so when the footage's playing length changes (another
// rate, loop count or file): its end side moves to the new end. A layer trimmed short of the old end keeps its
// points unless the new end now falls inside it, where it would hold the last frame; it is cut there. Layers
// reading the source through time remapping keep their points, as does one the move would leave empty.
void followFootageLength(Draft& draft, const ProjectSnapshot& current, Id item, double oldLength, double newLength)
{
    // The negated comparisons also reject NaN lengths; an unchanged length needs no work.
    if (!(oldLength > 0.0) || !(newLength > 0.0) || oldLength == newLength)
        return;
    for (const PropertyRef& use : current.layersUsingItem(item)) {
        const Composition* comp = current.compositionById(use.compId);
        const Layer* layer = current.layerById(use.compId, use.layerId);
        if (!comp || !layer || layer->timeRemapEnabled)
            continue;
        const FrameRate& rate = comp->frameRate;
        // Length of one frame in seconds, used as the tolerance for "at the end": 30000/1001 fps
        // gives about 0.0334 s. An unset rate falls back to 1/30 s.
        const double frame =
            rate.numerator > 0 && rate.denominator > 0 ? double(rate.denominator) / rate.numerator : 1.0 / 30.0;
        const double oldEnd = layer->toCompTime(oldLength);
        const double newEnd = layer->toCompTime(newLength);
        double in = layer->in;
        double out = layer->out;
        // A reversed layer meets its source's end at its in point.
        const bool reversed = oldEnd < layer->toCompTime(0.0);
        double& side = reversed ? in : out;
        const bool atEnd = std::abs(side - oldEnd) < frame;
        // True when the new end cuts into the visible span. For a forward layer with out 8, old
        // end 10 and new end 6, out becomes 6; with new end 12 and out 8, out stays at 8.
        const bool pastNewEnd = reversed ? (side < newEnd && side > oldEnd) : (side > newEnd && side < oldEnd);
        if (!atEnd && !pastNewEnd)
            continue;
        side = newEnd;
        // A move that would leave in at or after out is dropped, and the layer keeps its old
        // points.
        if (!(out > in))
            continue;
        // The layer is cloned only once a change is certain, so layers that keep their points are
        // not copied.
        Layer* target = draft.layer(draft.composition(use.compId), use.layerId);
        if (!target)
            continue;
        target->in = in;
        target->out = out;
    }
}

// Items given in a deletion, then everything inside the folders among them, breadth first; a missing id is
// returned through missing and ends the walk.
QList<Id> itemsToDelete(const ProjectSnapshot& snapshot, const QList<Id>& items, Id* missing)
{
    QList<Id> doomed;
    QSet<Id> seen;
    // Duplicates keep their first position; an unknown id stops the walk at once and returns an
    // empty list.
    for (Id id : items) {
        if (!snapshot.itemById(id)) {
            *missing = id;
            return {};
        }
        if (!seen.contains(id)) {
            seen.insert(id);
            doomed.append(id);
        }
    }
    // The list grows while it is read, so children of children are reached without recursion; seen
    // keeps an item from being added twice when it was also named directly.
    for (qsizetype i = 0; i < doomed.size(); ++i) {
        for (const Item* child : snapshot.childItems(doomed.at(i))) {
            if (!seen.contains(child->id)) {
                seen.insert(child->id);
                doomed.append(child->id);
            }
        }
    }
    return doomed;
}

struct UseReport
{
    QList<ItemUse> uses;
    QStringList lines;
    // The items with at least one use, in deletion order.
    QList<Id> used;
};

// Layers that show the doomed items from compositions that survive: those not doomed, and the kept ones.
UseReport findUses(const ProjectSnapshot& snapshot, const QList<Id>& doomed, const QSet<Id>& doomedSet,
                   const QSet<Id>& kept)
{
    UseReport report;
    for (Id id : doomed) {
        int count = 0;
        QStringList compNames;
        for (const PropertyRef& ref : snapshot.layersUsingItem(id)) {
            // A use from inside a composition that is itself going away does not count, unless
            // that composition is being kept.
            if (doomedSet.contains(ref.compId) && !kept.contains(ref.compId))
                continue;
            report.uses.append({id, ref.compId, ref.layerId});
            ++count;
            // The name of the composition holding the layer, listed once per item however many of
            // its layers use it.
            const QString name = snapshot.itemById(ref.compId)->name;
            if (!compNames.contains(name))
                compNames.append(name);
        }
        if (count > 0) {
            report.lines.append(QStringLiteral("'%1' is used by %2 layer(s) in %3.")
                                    .arg(snapshot.itemById(id)->name)
                                    .arg(count)
                                    .arg(compNames.join(QStringLiteral(", "))));
            report.used.append(id);
        }
    }
    return report;
}

bool refersToAny(const Layer& layer, const QSet<Id>& ids)
{
    if (ids.contains(layer.parent) || ids.contains(layer.matte))
        return true;
    for (const Effect& effect : layer.effects) {
        for (const Property& param : effect.params) {
            // Effect parameters of layer type hold a layer id as an integer, so they count as
            // references too.
            if (param.meta().valueType == ValueTypeLayer && ids.contains(param.value.toLongLong()))
                return true;
        }
    }
    return false;
}

} // namespace

QString notFootageMessage(const Item* item, Id id)
{
    // Quotes the item's name when it exists, and falls back to the bare id otherwise.
    return item ? QStringLiteral("\"%1\" is not footage.").arg(item->name)
                : QStringLiteral("Item %1 is not footage.").arg(id);
}

// --- Draft operations

Item* Draft::insertItem(const Item& item)
{
    auto copy = std::make_shared<Item>(item);
    // The new item and any composition copy are recorded in cloned.
    cloned.insert(copy.get());
    if (copy->composition) {
        auto comp = std::make_shared<Composition>(*copy->composition);
        // The composition copy takes the item's id so the two stay paired.
        comp->id = copy->id;
        cloned.insert(comp.get());
        copy->composition = std::move(comp);
    }
    // Items stay sorted by id; lower_bound puts the new entry before any entry with an equal id.
    const auto at = std::lower_bound(data->items.begin(), data->items.end(), copy->id,
                                     [](const std::shared_ptr<const Item>& entry, Id id) { return entry->id < id; });
    data->items.insert(at, copy);
    return copy.get();
}

Id Draft::findOrCreateSolid(const QString& name, const QSize& size, const QColor& color)
{
    Id solidsFolder = 0;
    // An existing solid with the same size and colour is reused wherever it sits, as long as the
    // name matches or none was given. Among several top-level folders named Solids, the last one
    // in id order is used.
    for (const std::shared_ptr<const Item>& item : std::as_const(data->items)) {
        if (item->type == ItemTypeSolid && item->solidSize == size && item->solidColor == color &&
            (name.isEmpty() || item->name == name))
            return item->id;
        if (item->type == ItemTypeFolder && item->parent == 0 && item->name == QLatin1String("Solids"))
            solidsFolder = item->id;
    }
    if (solidsFolder == 0) {
        Item folder;
        folder.id = newId();
        folder.type = ItemTypeFolder;
        folder.name = QStringLiteral("Solids");
        // insertItem stores a copy, so the local folder's id is read afterwards instead of the
        // returned pointer.
        insertItem(folder);
        solidsFolder = folder.id;
    }
    Item solid;
    solid.id = newId();
    solid.type = ItemTypeSolid;
    solid.name = name.isEmpty() ? defaultSolidName(color) : name;
    solid.parent = solidsFolder;
    solid.solidSize = size;
    solid.solidColor = color;
    insertItem(solid);
    return solid.id;
}

void removeLayers(Draft& draft, Composition& comp, const QList<Id>& layers)
{
    const QSet<Id> gone(layers.cbegin(), layers.cend());
    // Walks backwards so removing an entry does not shift the ones still to be checked.
    for (qsizetype i = comp.layers.size() - 1; i >= 0; --i) {
        if (gone.contains(comp.layers.at(i)->id))
            comp.layers.removeAt(i);
    }
    // A second pass clears references to the removed layers; only layers that hold one are cloned
    // through the draft.
    for (qsizetype i = 0; i < comp.layers.size(); ++i) {
        const Layer& published = *comp.layers.at(i);
        if (!refersToAny(published, gone))
            continue;
        Layer* layer = draft.layer(&comp, published.id);
        // The child keeps its own transform: it no longer follows anything.
        if (gone.contains(layer->parent))
            layer->parent = 0;
        if (gone.contains(layer->matte)) {
            layer->matte = 0;
            // Without a matte layer, the matte type would point at nothing, so it is reset too.
            layer->matteType = TrackMatteTypeNone;
        }
        // Read through const access and write by index, so only the lists that change are detached.
        for (qsizetype e = 0; e < layer->effects.size(); ++e) {
            for (qsizetype p = 0; p < std::as_const(layer->effects).at(e).params.size(); ++p) {
                const Property& param = std::as_const(layer->effects).at(e).params.at(p);
                if (param.meta().valueType == ValueTypeLayer && gone.contains(param.value.toLongLong()))
                    layer->effects[e].params[p].value = QVariant::fromValue(qint64(0));
            }
        }
    }
}

// --- Creating items

Id Project::newFolder(const QString& name, Id parentFolder)
{
    d->lastError.clear();
    if (!isFolderOrTop(snapshot(), parentFolder)) {
        d->lastError = missingFolderMessage(parentFolder);
        return 0;
    }
    Draft draft(d.get());
    Item folder;
    folder.id = draft.newId();
    folder.type = ItemTypeFolder;
    // An empty name gets a default, so a folder never carries an empty name.
    folder.name = name.isEmpty() ? QStringLiteral("Untitled Folder") : name;
    folder.parent = parentFolder;
    draft.insertItem(folder);
    d->commit(QStringLiteral("New Folder"), draft);
    return folder.id;
}

Id Project::newComposition(const CompSettings& settings, Id folder)
{
    d->lastError.clear();
    if (!isFolderOrTop(snapshot(), folder)) {
        d->lastError = missingFolderMessage(folder);
        return 0;
    }
    // An empty string means the settings passed validation; anything else is the message to
    // report.
    const QString invalid = validateCompSettings(settings);
    if (!invalid.isEmpty()) {
        d->lastError = invalid;
        return 0;
    }
    Draft draft(d.get());
    Item item;
    item.id = draft.newId();
    item.type = ItemTypeComposition;
    item.name = settings.name.isEmpty() ? QStringLiteral("Comp") : settings.name;
    item.parent = folder;
    auto comp = std::make_shared<Composition>();
    // The composition shares the item's id, as insertItem also enforces for copies.
    comp->id = item.id;
    comp->applySettings(settings);
    item.composition = std::move(comp);
    draft.insertItem(item);
    d->commit(QStringLiteral("New Composition"), draft);
    return item.id;
}

Id Project::newCompositionFromFootage(Id item, Id folder)
{
    d->lastError.clear();
    const ProjectSnapshot current = snapshot();
    const Item* source = current.itemById(item);
    if (!source || (source->type != ItemTypeFootage && source->type != ItemTypeSolid)) {
        d->lastError = notFootageMessage(source, item);
        return 0;
    }

    CompSettings settings;
    // completeBaseName drops only the last suffix: "shot.v2.mov" becomes "shot.v2". A name such as
    // ".mov" leaves it empty, and then the full name is used.
    const QString baseName = QFileInfo(source->name).completeBaseName();
    settings.name = baseName.isEmpty() ? source->name : baseName;
    if (source->type == ItemTypeSolid) {
        settings.size = source->solidSize;
    } else {
        const ItemFootage& footage = source->footage;
        // Unknown footage dimensions leave the default composition size in place.
        if (footage.width > 0 && footage.height > 0)
            settings.size = QSize(footage.width, footage.height);
        if (footage.kind == FootageKindVideo || footage.kind == FootageKindSequence)
            settings.frameRate = footage.frameRateOverridden ? footage.frameRateOverride : footage.frameRate;
        const double length = footageDuration(footage);
        if (length > 0.0)
            settings.duration = length;
    }

    // Read before beginBatch, so it tells whether this call opened the outermost batch.
    const int depth = d->batchDepth;
    // Creating the composition and its layer becomes a single undo step, and listeners hear of it
    // once at the end.
    beginBatch(QStringLiteral("New Composition from Footage"), NotifyAtEnd);
    const Id comp = newComposition(settings, folder);
    if (comp != 0 && addLayerFromItem(comp, item, LayerPlacement{0.0, 0}) != 0) {
        endBatch();
        return comp;
    }
    // Saved because the batch calls that follow might otherwise leave a different message behind;
    // it is restored afterwards.
    const QString error = d->lastError;
    // Nested in someone else's batch, what was done stays theirs to keep or cancel.
    if (depth == 0)
        cancelBatch();
    else
        endBatch();
    d->lastError = error;
    return 0;
}

Id Project::newSolid(const QString& name, const QSize& size, const QColor& color, Id folder)
{
    d->lastError.clear();
    if (!isFolderOrTop(snapshot(), folder)) {
        d->lastError = missingFolderMessage(folder);
        return 0;
    }
    // The size and colour checks are shared with setSolidSettings.
    if (!isValidSolid(size, color)) {
        d->lastError = invalidSolidMessage();
        return 0;
    }
    Draft draft(d.get());
    Item solid;
    solid.id = draft.newId();
    solid.type = ItemTypeSolid;
    solid.name = name.isEmpty() ? defaultSolidName(color) : name;
    solid.parent = folder;
    solid.solidSize = size;
    solid.solidColor = color;
    draft.insertItem(solid);
    d->commit(QStringLiteral("New Solid"), draft);
    return solid.id;
}

Id Project::importFootage(const ItemFootage& footage, const QString& name, Id folder)
{
    d->lastError.clear();
    if (!isFolderOrTop(snapshot(), folder)) {
        d->lastError = missingFolderMessage(folder);
        return 0;
    }
    if (footage.path.isEmpty()) {
        d->lastError = QStringLiteral("Footage needs a file path.");
        return 0;
    }
    Draft draft(d.get());
    Item item;
    item.id = draft.newId();
    item.type = ItemTypeFootage;
    // Without a name, the item takes the file name with its extension.
    item.name = name.isEmpty() ? QFileInfo(footage.path).fileName() : name;
    item.parent = folder;
    item.footage = footage;
    // A loop count below 1, such as 0, is stored as 1.
    item.footage.loopCount = std::max(1, footage.loopCount);
    draft.insertItem(item);
    d->commit(QStringLiteral("Import"), draft);
    return item.id;
}

// --- Deleting and moving

DeleteItemsResult Project::deleteItems(const QList<Id>& items, bool force)
{
    d->lastError.clear();
    DeleteItemsResult result;
    const ProjectSnapshot current = snapshot();

    Id missing = 0;
    // Folders pull in everything inside them; an unknown id aborts before anything is touched.
    QList<Id> doomed = itemsToDelete(current, items, &missing);
    if (missing != 0) {
        result.message = missingItemMessage(missing);
        d->lastError = result.message;
        return result;
    }
    const QSet<Id> doomedSet(doomed.cbegin(), doomed.cend());

    // Keeping an item can keep a composition, whose layers then use further items: repeat until nothing more stays.
    QList<Id> keep;
    QSet<Id> kept;
    UseReport report;
    // Without force this runs to a fixed point. Each pass may keep more items, and kept
    // compositions count as users in the next pass. With force, the first report is final, and its
    // uses are removed as layers below.
    for (;;) {
        report = findUses(current, doomed, doomedSet, kept);
        if (force)
            break;
        const qsizetype before = keep.size();
        for (Id id : std::as_const(report.used)) {
            if (!kept.contains(id)) {
                kept.insert(id);
                keep.append(id);
            }
        }
        // The folders holding a kept item stay as well.
        for (qsizetype i = 0; i < keep.size(); ++i) {
            // Only a folder that was itself to be deleted needs keeping; a parent outside the
            // deletion stays anyway.
            const Id parent = current.itemById(keep.at(i))->parent;
            if (parent != 0 && doomedSet.contains(parent) && !kept.contains(parent)) {
                kept.insert(parent);
                keep.append(parent);
            }
        }
        // Stops once a pass adds nothing new to keep.
        if (keep.size() == before)
            break;
    }
    if (!keep.isEmpty()) {
        // Whatever is still unused gets deleted, so a request can succeed in part while ok stays
        // false.
        doomed.removeIf([&](Id id) { return kept.contains(id); });
        report.lines.append(QStringLiteral("Items in use were not deleted."));
    }

    result.deleted = doomed;
    result.uses = report.uses;
    // Succeeds only when something was deleted and nothing had to be kept; deleting nothing also
    // counts as failure.
    result.ok = !doomed.isEmpty() && keep.isEmpty();
    result.message = report.lines.join(QLatin1Char('\n'));

    if (!doomed.isEmpty()) {
        Draft draft(d.get());
        if (force) {
            QList<Id> comps;
            QHash<Id, QList<Id>> usingLayers;
            // Groups the using layers by composition, keeping the order in which compositions were
            // first seen.
            for (const ItemUse& use : std::as_const(result.uses)) {
                if (!usingLayers.contains(use.comp))
                    comps.append(use.comp);
                usingLayers[use.comp].append(use.layer);
            }
            for (Id comp : std::as_const(comps))
                removeLayers(draft, *draft.composition(comp), usingLayers.value(comp));
        }
        const QSet<Id> gone(doomed.cbegin(), doomed.cend());
        // The items leave the list in the same draft, so layer removal and deletion undo as one
        // step.
        draft.data->items.removeIf([&](const std::shared_ptr<const Item>& item) { return gone.contains(item->id); });
        d->commit(doomed.size() == 1 ? QStringLiteral("Delete Item")
                                     : QStringLiteral("Delete %1 Items").arg(doomed.size()),
                  draft);
    }
    if (!result.ok)
        d->lastError = result.message;
    return result;
}

bool Project::moveItems(const QList<Id>& items, Id folder)
{
    d->lastError.clear();
    const ProjectSnapshot current = snapshot();
    if (!isFolderOrTop(current, folder)) {
        d->lastError = missingFolderMessage(folder);
        return false;
    }
    Draft draft(d.get());
    for (Id id : items) {
        const Item* item = current.itemById(id);
        if (!item) {
            d->lastError = missingItemMessage(id);
            return false;
        }
        // Moving a folder into itself or into one of its own descendants would form a cycle.
        if (folder == id || current.isInsideFolder(folder, id)) {
            d->lastError = QStringLiteral("A folder cannot be moved into itself.");
            return false;
        }
        // Only items that actually change folder are cloned. An error on a later id returns before
        // commit, so nothing is moved.
        if (item->parent != folder)
            draft.item(id)->parent = folder;
    }
    return d->commit(QStringLiteral("Move Items"), draft);
}

// --- Describing items

bool Project::setItemName(Id item, const QString& name)
{
    d->lastError.clear();
    // A name of only spaces is refused, but an accepted name is stored untrimmed.
    if (name.trimmed().isEmpty()) {
        d->lastError = QStringLiteral("A name cannot be empty.");
        return false;
    }
    return editItem(*d, item, QStringLiteral("Rename"), [&](Item& target) { target.name = name; });
}

bool Project::setItemComment(Id item, const QString& comment)
{
    d->lastError.clear();
    return editItem(*d, item, QStringLiteral("Change Comment"), [&](Item& target) { target.comment = comment; });
}

bool Project::setItemLabel(Id item, int label)
{
    d->lastError.clear();
    // Labels are indexes into the project's label name list, so they must lie within it.
    if (label < 0 || label >= d->current->settings.labelNames.size()) {
        d->lastError = QStringLiteral("Label %1 does not exist.").arg(label);
        return false;
    }
    return editItem(*d, item, QStringLiteral("Change Label"), [&](Item& target) { target.label = label; });
}

bool Project::interpretFootage(Id item, const ItemFootage& footage)
{
    d->lastError.clear();
    const ProjectSnapshot current = snapshot();
    const Item* target = current.itemById(item);
    if (!target || target->type != ItemTypeFootage) {
        d->lastError = notFootageMessage(target, item);
        return false;
    }
    if (footage.path.isEmpty()) {
        d->lastError = QStringLiteral("Footage needs a file path.");
        return false;
    }
    if (footage.frameRateOverridden &&
        (footage.frameRateOverride.numerator <= 0 || footage.frameRateOverride.denominator <= 0)) {
        d->lastError = QStringLiteral("The frame rate must be greater than zero.");
        return false;
    }
    // Besides the range check, this rejects a loop count of 0 even though importFootage would
    // quietly raise it to 1.
    if (footage.loopCount < 1 || footage.loopCount > 9999) {
        d->lastError = QStringLiteral("The loop count must be between 1 and 9999.");
        return false;
    }
    Draft draft(d.get());
    draft.item(item)->footage = footage;
    // The old length is taken from the snapshot before the edit, and layers are moved in the same
    // draft, so one undo restores both.
    followFootageLength(draft, current, item, footageDuration(target->footage), footageDuration(footage));
    return d->commit(QStringLiteral("Interpret Footage"), draft);
}

bool Project::setProjectSettings(const ProjectSettings& settings)
{
    d->lastError.clear();
    if (settings.sampleRate < 8000 || settings.sampleRate > 384000) {
        d->lastError = QStringLiteral("The sample rate must be between 8000 and 384000 Hz.");
        return false;
    }
    // Names and colours pair up by index, so their counts must match, and at least one label must
    // remain.
    if (settings.labelNames.size() != settings.labelColors.size() || settings.labelNames.isEmpty()) {
        d->lastError = QStringLiteral("Label names and colours must have the same, non-zero count.");
        return false;
    }
    Draft draft(d.get());
    draft.data->settings = settings;
    return d->commit(QStringLiteral("Project Settings"), draft);
}

bool Project::setSolidSettings(Id item, const QSize& size, const QColor& color)
{
    d->lastError.clear();
    const ProjectSnapshot current = snapshot();
    const Item* target = current.itemById(item);
    if (!target || target->type != ItemTypeSolid) {
        // Quotes the item's name when it exists but is not a solid, and falls back to the bare id
        // when it does not exist.
        d->lastError = target ? QStringLiteral("\"%1\" is not a solid.").arg(target->name)
                              : QStringLiteral("Item %1 is not a solid.").arg(item);
        return false;
    }
    if (!isValidSolid(size, color)) {
        d->lastError = invalidSolidMessage();
        return false;
    }
    // The name stays, even one made from the old colour.
    return editItem(*d, item, QStringLiteral("Solid Settings"), [&](Item& target) {
        target.solidSize = size;
        target.solidColor = color;
    });
}

} // namespace qv::model
