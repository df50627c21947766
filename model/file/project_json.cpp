/*
 * Loads and saves a whole project: a top-level object with a format tag, a version, settings, an
 * item list and the next free id. fromJsonBytes parses the text, and fromJson checks the tag and
 * version, reads the settings and reads each item through itemFromJson, which hands footage,
 * solids and compositions to their own readers. It rejects zero or repeated item ids and sorts the
 * items by id. It then runs two repair passes over a ProjectSnapshot that shares the data being
 * repaired: the first fixes folder links and drops broken layers, and the second drops
 * self-nesting layers and clears dangling parents and mattes. Writing goes through
 * projectToJsonObject and itemToJson, which put the unknown keys kept while reading back in first.
 */
#include "model/file/project_json.h"

#include "model/composition.h"
#include "model/file/composition_json.h"
#include "model/file/json_reading.h"
#include "model/file/json_reading_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv::model {

namespace {

// Written on every save and required on every load: fromJson refuses any other value of "format".
const QString kFormatTag = QStringLiteral("qvfray");
// The only version that is read: larger values are refused as newer, and smaller or missing ones
// as invalid.
constexpr int kFormatVersion = 1;

const QString kId = QStringLiteral("id");
const QString kItemType = QStringLiteral("type");
const QString kFootage = QStringLiteral("footage");
const QString kSolid = QStringLiteral("solid");
const QString kComposition = QStringLiteral("composition");
const QString kFootagePath = QStringLiteral("path");
const QString kRelativePath = QStringLiteral("relativePath");

// The label colour of an entry that gives none.
QColor labelGrey()
{
    return QColor(0xa0, 0xa0, 0xa4);
}

QJsonValue frameRateToJson(const FrameRate& rate)
{
    // A frame rate is stored as an integer pair of numerator and denominator.
    return intPairToJson(rate.numerator, rate.denominator);
}

// ---- Reading ----------------------------------------------------------------------------------------------------

void readSettings(const QJsonObject& json, ProjectSettings* settings, Reporter* reporter)
{
    ObjectReader reader(&json, QStringLiteral("settings"), reporter);
    // The default and bounds go to the reader (48000 when absent, between 8000 and 384000), and
    // the result is rounded to an int.
    settings->sampleRate = roundedInt(reader.number(QStringLiteral("sampleRate"), 48000.0, 8000.0, 384000.0));
    settings->stillDuration = reader.number(QStringLiteral("stillDuration"), 0.0, 0.0);
    settings->sequenceFrameRate = readFrameRate(reader, QStringLiteral("sequenceFrameRate"), FrameRate{});

    QJsonArray labels;
    // Only a non-empty array replaces the labels; a missing or empty one leaves the labels the
    // settings already held.
    if (reader.array(QStringLiteral("labels"), &labels) && !labels.isEmpty()) {
        settings->labelNames.clear();
        settings->labelColors.clear();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            // Anything but an object reads as an empty one: a nameless grey label.
            const QJsonObject label = labels.at(i).toObject();
            // Locations here are built by hand as "settings.labels[i]", to match the fixed
            // "settings" location of the outer reader.
            ObjectReader labelReader(&label, QStringLiteral("settings.labels[%1]").arg(i), reporter);
            settings->labelNames.append(labelReader.string(QStringLiteral("name"), QString()));
            settings->labelColors.append(labelReader.color(QStringLiteral("color"), labelGrey()));
            labelReader.checkUnknownKeys(nullptr);
        }
    }
    reader.checkUnknownKeys(nullptr);
}

void readSolid(const QJsonObject& json, Item* item, Reporter* reporter, const QString& location)
{
    ObjectReader reader(&json, location, reporter);
    // Width and height are each bounded to 1..30000 by the reader, with 1920 by 1080 when absent.
    const int height = roundedInt(reader.number(QStringLiteral("height"), 1080.0, 1.0, 30000.0));
    const int width = roundedInt(reader.number(QStringLiteral("width"), 1920.0, 1.0, 30000.0));
    item->solidSize = QSize(width, height);
    item->solidColor = reader.color(QStringLiteral("color"), QColor(Qt::black));
    reader.checkUnknownKeys(nullptr);
}

// ---- Repair passes ----------------------------------------------------------------------------------------------

Id largestShapeNodeId(const QList<ShapeNode>& nodes)
{
    // Recurses through group contents, so a child at any depth counts; an empty list gives 0.
    Id largest = 0;
    for (const ShapeNode& node : nodes)
        largest = std::max({largest, node.id, largestShapeNodeId(node.contents)});
    return largest;
}

// The largest id a layer carries, its own and those of its parts.
Id largestLayerId(const Layer& layer)
{
    Id largest = layer.id;
    for (const Mask& mask : layer.masks)
        largest = std::max(largest, mask.id);
    for (const Effect& effect : layer.effects)
        largest = std::max(largest, effect.id);
    for (const TextAnimator& animator : layer.text.animators) {
        largest = std::max(largest, animator.id);
        for (const RangeSelector& selector : animator.selectors)
            largest = std::max(largest, selector.id);
    }
    return std::max(largest, largestShapeNodeId(layer.contents));
}

// Layers and items are named as the user knows them; their ids mean nothing to the user.
QString layerContext(const ProjectSnapshot& view, const Layer& layer, const Item& item)
{
    const QString name = view.layerDisplayName(layer);
    if (name.isEmpty())
        return QStringLiteral("an unnamed layer of '%1'").arg(item.name);
    return QStringLiteral("layer '%1' of '%2'").arg(name, item.name);
}

bool isFolderLink(const ProjectSnapshot& view, Id child, Id parent)
{
    // A zero parent means the top level, and an item cannot be its own folder, so neither counts
    // as a link.
    if (parent == 0 || parent == child)
        return false;
    const Item* folder = view.itemById(parent);
    return folder && folder->type == ItemTypeFolder;
}

// Whether following the folders up from `start` comes back to it. `rooted` remembers items whose chain is known to
// reach the top level; repairs only ever move items to the top, so that stays true.
bool closesFolderCycle(const ProjectSnapshot& view, Id start, QSet<Id>* rooted)
{
    QList<Id> walked{start};
    Id current = start;
    for (;;) {
        // A missing item ends the walk with parent 0, which isFolderLink refuses.
        const Item* item = view.itemById(current);
        const Id parent = item ? item->parent : 0;
        // The walk stops at the top level, at a parent that is not a folder, or at a folder
        // already known to reach the top; in each case the whole walked chain is marked as rooted.
        if (!isFolderLink(view, current, parent) || rooted->contains(parent))
            break;
        if (parent == start)
            return true;
        // A loop further up that does not pass through `start`: its own lowest id breaks it.
        if (walked.contains(parent))
            return false;
        walked.append(parent);
        current = parent;
    }
    // Only a chain that ends is marked. A chain that returns to start, or meets an outside loop,
    // stays unmarked, so its members are checked again when their turn comes.
    for (Id id : walked)
        rooted->insert(id);
    return false;
}

// Drops layers with a repeated or zero id and layers without a usable source; null when nothing changed.
std::shared_ptr<const Composition> dropBrokenLayers(const ProjectSnapshot& view, const Item& item, Reporter* reporter,
                                                    Id* maxId)
{
    const Composition& composition = *item.composition;
    QSet<Id> seen;
    QList<std::shared_ptr<const Layer>> kept;
    bool changed = false;
    // Bottom to top, so that of two layers with one id the higher one goes.
    for (qsizetype i = composition.layers.size() - 1; i >= 0; --i) {
        const std::shared_ptr<const Layer>& shared = composition.layers.at(i);
        // A null layer entry is dropped without a message but still counts as a change.
        if (!shared) {
            changed = true;
            continue;
        }
        const Layer& layer = *shared;
        *maxId = std::max(*maxId, largestLayerId(layer));
        if (layer.id == 0 || seen.contains(layer.id)) {
            reporter->warning(layerContext(view, layer, item),
                              QStringLiteral("layer ids must be unique and greater than 0; the layer was dropped"));
            changed = true;
            continue;
        }
        seen.insert(layer.id);
        // Only these layer types need a source item, and that item may not be a folder; layers of
        // other types keep whatever source they name.
        if (layer.type == LayerTypeFootage || layer.type == LayerTypeSolid || layer.type == LayerTypeAudio) {
            const Item* source = view.itemById(layer.source);
            if (!source || source->type == ItemTypeFolder) {
                reporter->warning(layerContext(view, layer, item),
                                  QStringLiteral("its source item does not exist; the layer was dropped"));
                changed = true;
                continue;
            }
        }
        kept.append(shared);
    }
    // A null result tells the caller to keep the composition shared as it was.
    if (!changed)
        return nullptr;
    // The loop collected layers from the end, so reversing them restores the file's order.
    std::reverse(kept.begin(), kept.end());
    // The composition is copied with only its layer list replaced, because the input is shared and
    // const.
    auto repaired = std::make_shared<Composition>(composition);
    repaired->layers = std::move(kept);
    return repaired;
}

void firstRepairPass(ProjectData* data, const ProjectSnapshot& view, Reporter* reporter, Id* maxId)
{
    QSet<Id> rooted;
    for (qsizetype i = 0; i < data->items.size(); ++i) {
        // Held by value: the list entry is replaced below.
        const std::shared_ptr<const Item> shared = data->items.at(i);
        const Item& item = *shared;
        *maxId = std::max(*maxId, item.id);
        // Set only when something differs; otherwise the item stays the same shared object.
        std::optional<Item> changed;
        const QString context = QStringLiteral("item '%1'").arg(item.name);

        // A parent that is missing, is not a folder or is the item itself sends the item to the
        // top level.
        if (item.parent != 0 && !isFolderLink(view, item.id, item.parent)) {
            reporter->warning(context, QStringLiteral("its folder does not exist"));
            changed = item;
            changed->parent = 0;
        } else if (item.parent != 0 && closesFolderCycle(view, item.id, &rooted)) {
            // Folders that hold each other would make every walk up the folders loop.
            reporter->warning(context,
                              QStringLiteral("its folder '%1' is inside it; the folder was moved to the top level")
                                  .arg(view.itemById(item.parent)->name));
            changed = item;
            changed->parent = 0;
        }

        if (item.type == ItemTypeComposition && item.composition) {
            if (auto repaired = dropBrokenLayers(view, item, reporter, maxId)) {
                if (!changed)
                    changed = item;
                // Both repairs can apply at once: the new layer list goes into the copy that
                // already has the cleared parent.
                changed->composition = std::move(repaired);
            }
        }
        if (changed)
            data->items[i] = std::make_shared<const Item>(std::move(*changed));
    }
}

// Clears parents and track mattes that name no layer left in the composition.
bool clearDanglingReferences(const ProjectSnapshot& view, const Item& item, QList<std::shared_ptr<const Layer>>* layers,
                             Reporter* reporter)
{
    // Built once from the surviving layers; the repairs below change only parents and mattes,
    // never ids.
    QSet<Id> present;
    for (const std::shared_ptr<const Layer>& layer : *layers)
        present.insert(layer->id);
    bool changed = false;
    for (qsizetype i = layers->size() - 1; i >= 0; --i) {
        const Layer& layer = *layers->at(i);
        std::optional<Layer> repaired;
        // A layer that names itself counts as dangling, just like one that names an absent layer.
        if (layer.parent != 0 && (layer.parent == layer.id || !present.contains(layer.parent))) {
            reporter->warning(layerContext(view, layer, item), QStringLiteral("its parent layer does not exist"));
            repaired = layer;
            repaired->parent = 0;
        }
        if (layer.matte != 0 && (layer.matte == layer.id || !present.contains(layer.matte))) {
            reporter->warning(layerContext(view, layer, item), QStringLiteral("its track matte layer does not exist"));
            if (!repaired)
                repaired = layer;
            repaired->matte = 0;
            // The matte type is reset together with the matte, so no layer keeps a matte mode
            // without a matte layer.
            repaired->matteType = TrackMatteTypeNone;
        }
        if (repaired) {
            (*layers)[i] = std::make_shared<const Layer>(std::move(*repaired));
            changed = true;
        }
    }
    return changed;
}

// Removes layers that would show their own composition, then checks parents and mattes against the layers that
// survived every removal, so a dropped layer is never referenced again.
void secondRepairPass(ProjectData* data, const ProjectSnapshot& view, Reporter* reporter)
{
    for (qsizetype i = 0; i < data->items.size(); ++i) {
        const std::shared_ptr<const Item> shared = data->items.at(i);
        const Item& item = *shared;
        if (item.type != ItemTypeComposition || !item.composition)
            continue;
        QList<std::shared_ptr<const Layer>> kept;
        bool changed = false;
        const QList<std::shared_ptr<const Layer>>& layers = item.composition->layers;
        for (qsizetype j = layers.size() - 1; j >= 0; --j) {
            const Layer& layer = *layers.at(j);
            // A layer is dropped when its source is a composition that, according to
            // compositionContains, holds this composition.
            if (view.compositionById(layer.source) && view.compositionContains(layer.source, item.id)) {
                reporter->warning(layerContext(view, layer, item),
                                  QStringLiteral("it would nest the composition inside itself; the layer was dropped"));
                changed = true;
                continue;
            }
            kept.append(layers.at(j));
        }
        // The same end-first collection and reversal as in dropBrokenLayers, which keeps the
        // file's order.
        std::reverse(kept.begin(), kept.end());
        // The call sits on the left of the || so that it always runs, even when a drop has already
        // set changed.
        changed = clearDanglingReferences(view, item, &kept, reporter) || changed;
        if (!changed)
            continue;
        auto composition = std::make_shared<Composition>(*item.composition);
        composition->layers = std::move(kept);
        auto repaired = std::make_shared<Item>(item);
        repaired->composition = std::move(composition);
        // The view reads the same data, so later items are checked against this repaired one.
        data->items[i] = std::move(repaired);
    }
}

// ---- Writing ----------------------------------------------------------------------------------------------------

QJsonObject settingsToJson(const ProjectSettings& settings)
{
    QJsonArray labels;
    for (qsizetype i = 0; i < settings.labelNames.size(); ++i) {
        // A name with no colour at the same index is written with a default-constructed QColor;
        // colours past the last name are not written.
        const QColor color = i < settings.labelColors.size() ? settings.labelColors.at(i) : QColor();
        labels.append(QJsonObject{
            {QStringLiteral("name"), settings.labelNames.at(i)},
            {QStringLiteral("color"), colorToJson(color)},
        });
    }
    // All four settings keys are written, even at their defaults.
    return QJsonObject{
        {QStringLiteral("sampleRate"), settings.sampleRate},
        {QStringLiteral("stillDuration"), settings.stillDuration},
        {QStringLiteral("sequenceFrameRate"), frameRateToJson(settings.sequenceFrameRate)},
        {QStringLiteral("labels"), labels},
    };
}

} // namespace

bool parseProjectText(const QByteArray& text, QJsonObject* object, QJsonParseError* parseError)
{
    const QJsonDocument document = QJsonDocument::fromJson(text, parseError);
    // Text that parses but is not an object returns false with no error set, which fromJsonBytes
    // reports as "expected an object".
    if (parseError->error == QJsonParseError::NoError) {
        if (!document.isObject())
            return false;
        *object = document.object();
        return true;
    }
    // A lone value parses once it is the only element of an array; only then is the text JSON after all.
    QJsonParseError wrappedError;
    // For example, "42" fails the first parse, but "[42]" parses as one element, so the error is
    // cleared and the caller reports a non-object. For "1, 2" the wrapped array has two elements,
    // and the original error stands.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + text + ']', &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        *parseError = wrappedError;
    return false;
}

bool fromJsonBytes(const QByteArray& text, ProjectSnapshot* out, QStringList* messages, Strictness strictness,
                   const QString& baseFolder, qint64* nextId)
{
    QJsonParseError error;
    QJsonObject object;
    if (parseProjectText(text, &object, &error))
        return fromJson(object, out, messages, strictness, baseFolder, nextId);
    // A real parse error is reported with Qt's message and its character offset. A cleared error
    // means the text was JSON but not an object.
    if (error.error != QJsonParseError::NoError) {
        if (messages) {
            messages->append(QStringLiteral("The project is not valid JSON: %1 (at character %2).")
                                 .arg(error.errorString())
                                 .arg(error.offset));
        }
        return false;
    }
    if (messages)
        messages->append(QStringLiteral("The project is not valid JSON: expected an object."));
    return false;
}

bool fromJson(const QJsonObject& object, ProjectSnapshot* out, QStringList* messages, Strictness strictness,
              const QString& baseFolder, qint64* nextId)
{
    Reporter reporter;
    reporter.messages = messages;
    reporter.strictness = strictness;
    // The location is empty, so top-level keys are reported by their bare names.
    ObjectReader reader(&object, QString(), &reporter);

    // The tag is checked first, so an object in another format gets this single error and no
    // unknown-key messages.
    if (reader.string(QStringLiteral("format"), QString()) != kFormatTag) {
        reporter.error(QString(),
                       QStringLiteral("This is not a Frayline project (\"format\" must be \"%1\").").arg(kFormatTag));
        return false;
    }
    // The value is bounded to the 32-bit range and then rounded: 1.4 reads as 1 and is accepted,
    // while 1.6 rounds to 2 and is refused as newer. A missing version reads as 0 and is refused
    // below.
    const double version = std::round(reader.number(QStringLiteral("version"), 0.0, -2147483648.0, 2147483647.0));
    if (version > kFormatVersion) {
        reporter.error(QString(),
                       QStringLiteral("This project was saved by a newer version of Frayline (format "
                                      "version %1; this version reads up to %2). Update Frayline to open it.")
                           .arg(qint64(version))
                           .arg(kFormatVersion));
        return false;
    }
    if (version < kFormatVersion) {
        reporter.error(QString(), QStringLiteral("The project has no valid \"version\"."));
        return false;
    }

    // Built up here and handed to the snapshot only after every read and repair has succeeded.
    auto data = std::make_shared<ProjectData>();

    QJsonObject settings;
    // Without a "settings" object, the settings keep their constructed values.
    if (reader.object(QStringLiteral("settings"), &settings))
        readSettings(settings, &data->settings, &reporter);

    QJsonArray items;
    if (reader.array(QStringLiteral("items"), &items)) {
        QSet<Id> ids;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString location = QStringLiteral("items[%1]").arg(i);
            if (!items.at(i).isObject()) {
                reporter.warning(location, QStringLiteral("expected an item object"));
                continue;
            }
            Item item;
            const bool ok = itemFromJson(items.at(i).toObject(), &item, &reporter, location, baseFolder);
            // Under Strict, a false result skips the item. Because the result reflects the whole
            // reporter, every later item is skipped as well once one has failed.
            if (!ok && strictness == Strictness::Strict)
                continue;
            // Checked here, after the item reader, which only reports a zero id. Of two items with
            // the same id, the later one is left out, with an error.
            if (item.id == 0 || ids.contains(item.id)) {
                reporter.error(keyLocation(location, kId),
                               QStringLiteral("item ids must be unique and greater than 0"));
                continue;
            }
            ids.insert(item.id);
            data->items.append(std::make_shared<const Item>(std::move(item)));
        }
    }

    const Id fileNextId = readId(reader, QStringLiteral("nextId"));
    // Top-level keys the reader did not consume are kept in data->extra and written back by
    // projectToJsonObject.
    reader.checkUnknownKeys(&data->extra);
    // Reading errors end the load before any repair, so the repairs only ever see items with
    // unique, positive ids.
    if (reporter.failed)
        return false;

    // Sorting by id makes both repair passes visit items in ascending id order, which the
    // folder-cycle handling relies on to decide which item moves.
    std::stable_sort(
        data->items.begin(), data->items.end(),
        [](const std::shared_ptr<const Item>& a, const std::shared_ptr<const Item>& b) { return a->id < b->id; });

    // The view reads the data being repaired, so every lookup sees the repairs made so far.
    const ProjectSnapshot view(data);
    // Collects the largest id among items, layers and layer parts, including those that the
    // repairs drop.
    Id maxId = 0;
    firstRepairPass(data.get(), view, &reporter, &maxId);
    secondRepairPass(data.get(), view, &reporter);
    if (reporter.failed)
        return false;

    // For example, a file nextId of 5 with a largest id of 12 gives 13, while a file nextId of 40
    // is kept.
    if (nextId)
        *nextId = std::max(fileNextId, maxId + 1);
    // With a null out, the file is still read, checked and repaired, but no snapshot is handed
    // back.
    if (out)
        *out = ProjectSnapshot(std::move(data));
    return true;
}

QByteArray toJson(const ProjectSnapshot& snapshot, const QString& baseFolder, qint64 nextId)
{
    // QJsonObject keeps its keys sorted, so every object comes out in ascending key order.
    return QJsonDocument(projectToJsonObject(snapshot, baseFolder, nextId)).toJson(QJsonDocument::Indented);
}

QJsonObject projectToJsonObject(const ProjectSnapshot& snapshot, const QString& baseFolder, qint64 nextId)
{
    const ProjectData& data = snapshot.data();
    // Starting from the kept unknown keys lets the fixed keys below overwrite any key that shares
    // a name.
    QJsonObject json = data.extra;
    json.insert(QStringLiteral("format"), kFormatTag);
    json.insert(QStringLiteral("version"), kFormatVersion);
    json.insert(QStringLiteral("settings"), settingsToJson(data.settings));
    QJsonArray items;
    for (const std::shared_ptr<const Item>& item : data.items)
        items.append(itemToJson(*item, baseFolder));
    json.insert(QStringLiteral("items"), items);
    // A non-positive nextId leaves the key out, and the reader then derives the next id from the
    // ids it finds.
    if (nextId > 0)
        json.insert(QStringLiteral("nextId"), nextId);
    return json;
}

bool itemFromJson(const QJsonObject& object, Item* item, Reporter* reporter, const QString& location,
                  const QString& baseFolder)
{
    ObjectReader reader(&object, location, reporter);

    item->id = readId(reader, kId);
    // Reading goes on after this error, so the item's other problems are reported too.
    if (item->id == 0)
        reporter->error(reader.location(kId), QStringLiteral("an item needs an \"id\" greater than 0"));
    if (!object.contains(kItemType)) {
        reporter->error(reader.location(kItemType),
                        QStringLiteral("an item needs a \"type\": %1").arg(itemTypeNames().join(QStringLiteral(", "))));
    }
    // When the type is missing, the error has already been raised and the item is read as a
    // folder, so no type-specific record is read.
    item->type = ItemType(reader.choice(kItemType, ItemTypeFolder, itemTypeNames()));
    item->name = reader.string(QStringLiteral("name"), QString());
    // Bounded by the reader to 0..1000 and rounded; 0 is also the value the writer leaves out.
    item->label = roundedInt(reader.number(QStringLiteral("label"), 0.0, 0.0, 1000.0));
    item->comment = reader.string(QStringLiteral("comment"), QString());
    item->parent = readId(reader, QStringLiteral("parent"));

    // Each record is read only for its own type; the others are accepted and ignored.
    QJsonObject part;
    if (item->type == ItemTypeFootage) {
        if (reader.object(kFootage, &part))
            footageFromJson(part, &item->footage, reporter, reader.location(kFootage), baseFolder);
    } else {
        // Records that do not match the type are accepted so they draw no unknown-key message, and
        // because they are not kept in extra, they are not written back.
        reader.accept(kFootage);
    }
    if (item->type == ItemTypeSolid) {
        if (reader.object(kSolid, &part))
            readSolid(part, item, reporter, reader.location(kSolid));
    } else {
        reader.accept(kSolid);
    }
    if (item->type == ItemTypeComposition) {
        // Every composition item gets a composition with the item's id, even when the JSON has
        // none, which is only a warning.
        auto composition = std::make_shared<Composition>();
        composition->id = item->id;
        if (reader.object(kComposition, &part)) {
            compositionFromJson(part, composition.get(), reporter, reader.location(kComposition));
        } else {
            reporter->warning(reader.location(kComposition),
                              QStringLiteral("a composition item needs a \"composition\" object"));
        }
        item->composition = std::move(composition);
    } else {
        reader.accept(kComposition);
    }

    reader.checkUnknownKeys(&item->extra);
    return !reporter->failed;
}

QJsonObject itemToJson(const Item& item, const QString& baseFolder)
{
    // Kept unknown keys go in first, and the known fields below replace any key of the same name.
    QJsonObject json = item.extra;
    json.insert(kId, item.id);
    json.insert(kItemType, nameOf(itemTypeNames(), item.type));
    json.insert(QStringLiteral("name"), item.name);
    // Fields at the reader's defaults (label 0, empty comment, parent 0) are left out.
    if (item.label != 0)
        json.insert(QStringLiteral("label"), item.label);
    if (!item.comment.isEmpty())
        json.insert(QStringLiteral("comment"), item.comment);
    if (item.parent != 0)
        json.insert(QStringLiteral("parent"), item.parent);
    if (item.type == ItemTypeFootage)
        json.insert(kFootage, footageToJson(item.footage, baseFolder));
    if (item.type == ItemTypeSolid) {
        // A solid record always writes all three fields.
        json.insert(kSolid, QJsonObject{
                                {QStringLiteral("width"), item.solidSize.width()},
                                {QStringLiteral("height"), item.solidSize.height()},
                                {QStringLiteral("color"), colorToJson(item.solidColor)},
                            });
    }
    if (item.type == ItemTypeComposition && item.composition)
        json.insert(kComposition, compositionToJson(*item.composition));
    return json;
}

void footageFromJson(const QJsonObject& object, ItemFootage* footage, Reporter* reporter, const QString& location,
                     const QString& baseFolder)
{
    ObjectReader reader(&object, location, reporter);
    // Enumerated fields fall back to still image and straight alpha; numeric fields get the bounds
    // given here from the reader and are rounded where the model holds ints.
    footage->kind = FootageKind(reader.choice(QStringLiteral("kind"), FootageKindStill, footageKindNames()));
    footage->path = reader.string(kFootagePath, QString());
    footage->relativePath = reader.string(kRelativePath, QString());
    footage->width = roundedInt(reader.number(QStringLiteral("width"), 0.0, 0.0, 100000.0));
    footage->height = roundedInt(reader.number(QStringLiteral("height"), 0.0, 0.0, 100000.0));
    footage->duration = reader.number(QStringLiteral("duration"), 0.0, 0.0);
    footage->frameRate = readFrameRate(reader, QStringLiteral("frameRate"), FrameRate{});
    footage->hasVideo = reader.boolean(QStringLiteral("hasVideo"), false);
    footage->hasAudio = reader.boolean(QStringLiteral("hasAudio"), false);
    footage->hasAlpha = reader.boolean(QStringLiteral("hasAlpha"), false);
    footage->audioChannels = roundedInt(reader.number(QStringLiteral("audioChannels"), 0.0, 0.0, 64.0));
    footage->audioSampleRate = roundedInt(reader.number(QStringLiteral("audioSampleRate"), 0.0, 0.0, 768000.0));
    footage->sequenceFrameCount =
        roundedInt(reader.number(QStringLiteral("sequenceFrameCount"), 0.0, 0.0, 2147483647.0));
    footage->frameRateOverridden = reader.boolean(QStringLiteral("frameRateOverridden"), false);
    footage->frameRateOverride = readFrameRate(reader, QStringLiteral("frameRateOverride"), FrameRate{});
    footage->alphaMode = AlphaMode(reader.choice(QStringLiteral("alphaMode"), AlphaModeStraight, alphaModeNames()));
    footage->matteColor = reader.color(QStringLiteral("matteColor"), QColor(Qt::black));
    // The bounds keep the loop count at 1 or more, and 1 is also the default that the writer
    // leaves out.
    footage->loopCount = roundedInt(reader.number(QStringLiteral("loopCount"), 1.0, 1.0, 9999.0));
    footage->startTimecode = reader.number(QStringLiteral("startTimecode"), 0.0);
    footage->missing = reader.boolean(QStringLiteral("missing"), false);
    reader.checkUnknownKeys(nullptr);

    // Only a warning: footage with neither path is still loaded.
    if (footage->path.isEmpty() && footage->relativePath.isEmpty())
        reporter->warning(reader.location(kFootagePath), QStringLiteral("footage needs a \"path\""));

    // A project moved together with its footage finds the files again next to it.
    if (!baseFolder.isEmpty() && !footage->relativePath.isEmpty() && !QFileInfo::exists(footage->path)) {
        // For example, with baseFolder /work/show and relativePath media/a.mov, the candidate is
        // /work/show/media/a.mov. It replaces path and clears missing only if that file exists.
        const QString candidate = QDir::cleanPath(QDir(baseFolder).absoluteFilePath(footage->relativePath));
        if (QFileInfo::exists(candidate)) {
            footage->path = candidate;
            footage->missing = false;
        }
    }
}

QJsonObject footageToJson(const ItemFootage& footage, const QString& baseFolder)
{
    // The frame rate override and the matte colour are compared against a default-constructed
    // ItemFootage rather than against fixed values.
    const ItemFootage defaults;
    QJsonObject json{
        {QStringLiteral("kind"), nameOf(footageKindNames(), footage.kind)},
        {kFootagePath, footage.path},
        {QStringLiteral("width"), footage.width},
        {QStringLiteral("height"), footage.height},
        {QStringLiteral("duration"), footage.duration},
        {QStringLiteral("frameRate"), frameRateToJson(footage.frameRate)},
        {QStringLiteral("hasVideo"), footage.hasVideo},
        {QStringLiteral("hasAudio"), footage.hasAudio},
        {QStringLiteral("hasAlpha"), footage.hasAlpha},
    };
    QString relativePath = footage.relativePath;
    // With a base folder, the relative path is recomputed from the absolute one, so
    // /work/show/media/a.mov under /work/show becomes media/a.mov. Without a base folder, the
    // stored relative path is written unchanged.
    if (!baseFolder.isEmpty() && !footage.path.isEmpty())
        relativePath = QDir(baseFolder).relativeFilePath(footage.path);
    if (!relativePath.isEmpty())
        json.insert(kRelativePath, relativePath);
    if (footage.audioChannels != 0)
        json.insert(QStringLiteral("audioChannels"), footage.audioChannels);
    if (footage.audioSampleRate != 0)
        json.insert(QStringLiteral("audioSampleRate"), footage.audioSampleRate);
    if (footage.sequenceFrameCount != 0)
        json.insert(QStringLiteral("sequenceFrameCount"), footage.sequenceFrameCount);
    if (footage.frameRateOverridden)
        json.insert(QStringLiteral("frameRateOverridden"), true);
    if (footage.frameRateOverride != defaults.frameRateOverride)
        json.insert(QStringLiteral("frameRateOverride"), frameRateToJson(footage.frameRateOverride));
    if (footage.alphaMode != AlphaModeStraight)
        json.insert(QStringLiteral("alphaMode"), nameOf(alphaModeNames(), footage.alphaMode));
    if (footage.matteColor != defaults.matteColor)
        json.insert(QStringLiteral("matteColor"), colorToJson(footage.matteColor));
    if (footage.loopCount != 1)
        json.insert(QStringLiteral("loopCount"), footage.loopCount);
    if (footage.startTimecode != 0.0)
        json.insert(QStringLiteral("startTimecode"), footage.startTimecode);
    if (footage.missing)
        json.insert(QStringLiteral("missing"), true);
    return json;
}

} // namespace qv::model
